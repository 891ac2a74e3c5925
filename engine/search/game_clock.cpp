#include "engine/search/game_clock.h"

#include <algorithm>

#include "engine/board/stopwatch.h"

namespace engine {

namespace {

// Before two samples exist: what a tester's GUI over plain pipes charges.
// A GUI with an adapter charges more, and its clocks show that after two
// moves.
constexpr int32_t AssumedLagMs = 5;
// A clock that fell this much more than the engine was charged for, per
// move between the two searches, is no reply's lag: the GUI set the clock
// anew (an analysis on a huge clock, then the game's own clock). The
// slowest GUIs seen charge about 300 ms.
constexpr int64_t LagCeilingMs = 1000;
// The budget adds a share of the estimate (a reciprocal) and a little
// more, for the jitter of the pipes and the scheduler and for a lag that
// creeps up between two samples.
constexpr int32_t MarginShare = 8;
constexpr int32_t MarginMs = 1;
constexpr int32_t RecentLagSamples = 8;

// One side's last charged search on a clock: the clock and increment "go"
// showed, the move number it was made at and how long it was charged.
struct ClockRecord {
  bool valid;
  int32_t moveNumber;
  int64_t clockMs;
  int32_t incrementMs;
  int32_t chargedMs;
};

struct SideGame {
  int32_t gameClockMs;  // 0 until the side's first move on a clock
  int32_t movesPlayed;
  ClockRecord last;
};

struct LagSamples {
  int32_t samples[RecentLagSamples];
  int32_t count;  // taken so far; the oldest is replaced first
};

// All of it is guarded by `controlLock`, which every caller holds: the
// charge start alone is written by "ponderhit" on the main thread.
SideGame games[2];  // White, Black
LagSamples recent;
TimeControl searchControl;
int32_t searchSide;
int32_t searchNumber;
bool charging;
int32_t chargedFromMs;

SideGame& gameOf(int32_t side) { return games[side > 0 ? 0 : 1]; }

bool runsAClock(const TimeControl& control) {
  return control.type == TimeWholeGame || control.type == TimeWholeGameIncrement ||
         control.type == TimeMovesPerPeriod || control.type == TimeLeftMovesToGo;
}

void addLagSample(int32_t sample) {
  recent.samples[recent.count % RecentLagSamples] = sample;
  recent.count += 1;
}

// The second highest of the samples kept.
int32_t lagEstimate() {
  const int32_t kept = std::min(recent.count, RecentLagSamples);
  int32_t highest = 0, second = 0;
  for (int32_t i = 0; i < kept; ++i) {
    const int32_t sample = recent.samples[i];
    if (sample > highest) {
      second = highest;
      highest = sample;
    } else if (sample > second) {
      second = sample;
    }
  }
  return second;
}

int32_t lagBudgetMs() {
  if (recent.count < 2) return AssumedLagMs;  // the second highest of one sample is none
  const int32_t estimate = lagEstimate();
  return estimate + estimate / MarginShare + MarginMs;
}

// What the side's clock says since its last charged search.
enum class ClockChange { Sample, NoSample, SetAnew };
ClockChange judgeClock(const ClockRecord& last, const TimeControl& control, int32_t number, int32_t* sample) {
  if (!last.valid || control.type != TimeLeftMovesToGo) return ClockChange::NoSample;
  const int64_t drop = last.clockMs + last.incrementMs - clockShownMs(control);
  if (drop < 0) return ClockChange::SetAnew;  // it rose: another game or a new period
  const int64_t moves = std::max(number - last.moveNumber, 1);
  const int64_t unexplained = drop - last.chargedMs;
  if (unexplained > moves * LagCeilingMs) return ClockChange::SetAnew;
  if (number != last.moveNumber + 1) return ClockChange::NoSample;
  // A GUI may charge less than the engine measured (clocks kept in
  // coarser units): no lag then.
  *sample = int32_t(std::max<int64_t>(unexplained, 0));
  return ClockChange::Sample;
}

int32_t clockMsOf(const TimeControl& control) {
  if (control.type != TimeLeftMovesToGo) return control.time * MillisecondsPerSecond;
  return int32_t(std::clamp<int64_t>(clockShownMs(control), 0, INT32_MAX));
}

}  // namespace

void newGameClock() {
  games[0] = games[1] = SideGame{};
  recent = LagSamples{};
}

void clockSearchBegins(const TimeControl& control, int32_t side, int32_t number, bool charged, int32_t nowMs) {
  searchControl = control;
  searchSide = side;
  searchNumber = number;
  charging = charged;
  chargedFromMs = nowMs;
  if (!runsAClock(control)) return;
  SideGame& game = gameOf(side);
  int32_t sample = 0;
  switch (judgeClock(game.last, control, number, &sample)) {
    case ClockChange::Sample:
      // A record gives one sample: a ponder search that missed and the
      // search of the same move after it see the same clocks.
      addLagSample(sample);
      game.last.valid = false;
      break;
    case ClockChange::SetAnew:
      game = SideGame{};
      break;
    case ClockChange::NoSample:
      break;
  }
  if (game.gameClockMs == 0) game.gameClockMs = std::max(clockMsOf(control), 1);
}

void clockChargedFrom(int32_t nowMs) {
  // The first start of a search counts: a second ponderhit changes nothing.
  if (charging) return;
  charging = true;
  chargedFromMs = nowMs;
}

void clockSearchEnds(int32_t nowMs) {
  if (!charging || !runsAClock(searchControl)) return;
  SideGame& game = gameOf(searchSide);
  game.movesPlayed += 1;
  game.last.valid = searchControl.type == TimeLeftMovesToGo;
  game.last.moveNumber = searchNumber;
  game.last.clockMs = clockShownMs(searchControl);
  game.last.incrementMs = searchControl.increment;
  game.last.chargedMs = std::max(clockDifference(nowMs, chargedFromMs), 0);
}

ClockPlan clockPlan() {
  const SideGame& game = gameOf(searchSide);
  return {lagBudgetMs(), game.movesPlayed, game.gameClockMs, recent.count >= 2 ? 1 : 0};
}

}  // namespace engine
