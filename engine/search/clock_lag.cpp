#include "engine/search/clock_lag.h"

#include <algorithm>
#include <atomic>

#include "engine/board/stopwatch.h"

namespace engine {

namespace {

// Before the clocks have shown a lag: what a tester's GUI charges. A GUI
// with an adapter charges more, and its clocks show that after one move.
constexpr int32_t AssumedLagMs = 5;
// The budget adds a share of the estimate (a reciprocal) and a little more,
// for the jitter of the pipes and the scheduler.
constexpr int32_t MarginShare = 8;
constexpr int32_t MarginMs = 1;

ClockRecord lastSearch[2];  // White, Black
int32_t firstClock[2];      // White, Black
LagSamples samples = {};
std::atomic<int32_t> chargedFrom{0};
std::atomic<int32_t> charged{0};

int32_t sideIndex(int32_t side) { return side > 0 ? 0 : 1; }

}  // namespace

void addLagSample(LagSamples* recent, int32_t sample) {
  recent->samples[recent->count % RecentLagSamples] = sample;
  recent->count += 1;
}

int32_t lagEstimate(const LagSamples& recent) {
  // The highest and the second highest of the samples kept.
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
  return kept == 1 ? highest : second;
}

int32_t lagBudgetMs() {
  if (samples.count == 0) return AssumedLagMs;
  const int32_t estimate = lagEstimate(samples);
  return estimate + estimate / MarginShare + MarginMs;
}

void startChargedTime() {
  if (charged.load(std::memory_order_relaxed) != 0) return;
  chargedFrom.store(readClockMs(), std::memory_order_relaxed);
  charged.store(1, std::memory_order_relaxed);
}

void clearChargedTime() { charged.store(0, std::memory_order_relaxed); }

int32_t lagSample(const ClockRecord& last, const TimeControl& control, int32_t number) {
  if (!last.valid || control.type != TimeLeftMovesToGo || number != last.moveNumber + 1) return -1;
  const int64_t clockNow = clockShownMs(control);
  const int64_t drop = int64_t(last.clockMs) + last.incrementMs - clockNow;
  // A clock that rose is another game's (or a GUI that set it anew).
  if (drop < 0) return -1;
  // A GUI may charge less than the engine measured (clocks kept in
  // coarser units): no lag then. More than the whole clock cannot be.
  return int32_t(std::clamp<int64_t>(drop - last.chargedMs, 0, last.clockMs));
}

void observeLag(const TimeControl& control, int32_t side, int32_t number) {
  const int32_t sample = lagSample(lastSearch[sideIndex(side)], control, number);
  if (sample < 0) {
    // Not the next move of the same game: a game of its own from here.
    firstClock[sideIndex(side)] = int32_t(std::clamp<int64_t>(clockShownMs(control), 0, INT32_MAX));
    return;
  }
  addLagSample(&samples, sample);
}

int32_t gameClockMs(int32_t side) { return firstClock[sideIndex(side)]; }

void recordChargedSearch(const TimeControl& control, int32_t side, int32_t number) {
  ClockRecord& record = lastSearch[sideIndex(side)];
  record.valid = 0;
  if (control.type != TimeLeftMovesToGo || charged.load(std::memory_order_relaxed) == 0) return;
  record.moveNumber = number;
  record.clockMs = int32_t(std::min<int64_t>(clockShownMs(control), INT32_MAX));
  record.incrementMs = control.increment;
  record.chargedMs = std::max(clockDifference(readClockMs(), chargedFrom.load(std::memory_order_relaxed)), 0);
  record.valid = 1;
}

void resetClockLag() {
  lastSearch[0] = lastSearch[1] = ClockRecord{};
  firstClock[0] = firstClock[1] = 0;
  samples = LagSamples{};
  clearChargedTime();
}

}  // namespace engine
