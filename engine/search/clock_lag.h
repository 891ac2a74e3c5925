// The lag the clocks show: what a reply costs the side to move beyond the
// engine's own time.
//
// A GUI cannot tell the engine how much it, its adapter and the pipes
// charge each reply, but its clocks show it: between two searches of one
// side in one game, the clock "go" shows drops by the time the engine was
// charged for (from "go", or from "ponderhit", to its reply), less the
// increment, plus that lag. Each side keeps what its last timed search
// left (`ClockRecord`); the next search of that side in the same game
// compares the clocks. The estimate is the second highest of the recent
// samples: high, since a lag underestimated loses on time, yet deaf to a
// single stall of the GUI or the machine, which would otherwise have a
// short clock kept back whole for a lag that never comes again. Until the
// clocks have shown a lag, a small one is assumed.
//
// The worker thread runs the search and writes all of it, except the
// start of the charged time, which "ponderhit" sets from the main thread
// (a relaxed atomic: the worker reads it once the search is over).
#pragma once
#include <cstdint>

#include "engine/control/control.h"

namespace engine {

// One side's last timed search: the clock and increment "go" showed, the
// move number it was made at and how long the engine was charged for it.
struct ClockRecord {
  int32_t valid;
  int32_t moveNumber;
  int32_t clockMs;
  int32_t incrementMs;
  int32_t chargedMs;
};

// The lag a plan budgets per move, in milliseconds: the estimate with a
// margin, or the assumed lag before any was seen.
int32_t lagBudgetMs();

// The clock `side` had at its first move of this game as far as the
// clocks can tell (the first of its moves that followed each other), for
// a reserve in proportion to the game's time.
int32_t gameClockMs(int32_t side);

// The side's clock runs from now: at the start of a search on the clock,
// or at "ponderhit" (the first call of a search counts).
void startChargedTime();
// A new search: forget when the last one's clock started.
void clearChargedTime();

// At the start of a timed search of `side` at move `number`: when that
// side's last search was its previous move of this game, take the sample.
void observeLag(const TimeControl& control, int32_t side, int32_t number);

// At the end of a search: what the next search of `side` compares with. A
// search never charged (a ponder that missed, a search without a clock)
// leaves nothing to compare.
void recordChargedSearch(const TimeControl& control, int32_t side, int32_t number);

// The recent samples, the oldest replaced first.
constexpr int32_t RecentLagSamples = 8;
struct LagSamples {
  int32_t samples[RecentLagSamples];
  int32_t count;  // taken so far
};
void addLagSample(LagSamples* recent, int32_t sample);
// The lag the recent samples show: the second highest of them (the only
// one, when there is one).
int32_t lagEstimate(const LagSamples& recent);

// The sample a pair of searches gives, or -1 when the two are not one
// side's consecutive moves of one game on a clock.
int32_t lagSample(const ClockRecord& last, const TimeControl& control, int32_t number);

// Forgets every sample and record: the lag is assumed again.
void resetClockLag();

}  // namespace engine
