// The game's clock as the engine sees it: what planning a move needs
// beyond the clock "go" shows. That is the lag each reply costs the side
// beyond the engine's own time, how many moves of this game the side has
// played, and the clock it began the game with.
//
// A GUI cannot tell the engine how much it, its adapter and the pipes
// charge each reply, but its clocks show it: between two searches of one
// side at its consecutive moves, the clock drops by the time the engine
// was charged for (from "go", or from "ponderhit", to its reply), less the
// increment, plus that lag. The estimate is the second highest of the
// recent samples: high, since a lag underestimated loses on time, yet deaf
// to a single stall of the GUI or the machine. Until two samples exist the
// lag is assumed, so one odd clock never plans a move.
//
// The life cycle, in order:
// - `newGameClock`: a new game ("ucinewgame"); the lag and the game are
//   forgotten.
// - `clockSearchBegins`: a search begins. A search of the side's next move
//   on a clock takes its sample. A clock that rose, or fell by more than
//   any reply could cost, is a clock set anew: the side's game starts again
//   from it.
// - `clockChargedFrom`: the GUI charges the side from now ("ponderhit").
// - `clockSearchEnds`: a search ends. A charged search on a clock is a move
//   of the game and what the next one compares with. A search never
//   charged leaves the game as it was: a ponder search that missed, an
//   analysis, a search to a fixed time or depth.
//
// The worker thread runs the search and calls all of them except
// `clockChargedFrom`, which "ponderhit" calls from the main thread; both
// hold `controlLock`, so no two of them run at once.
#pragma once
#include <cstdint>

#include "engine/control/control.h"

namespace engine {

void newGameClock();
// `charged`: the GUI runs the side's clock from `nowMs` (a search on the
// clock, or a ponder search whose ponderhit came before it began).
void clockSearchBegins(const TimeControl& control, int32_t side, int32_t number, bool charged, int32_t nowMs);
void clockChargedFrom(int32_t nowMs);
void clockSearchEnds(int32_t nowMs);

// What the plan of the searching side's move needs.
struct ClockPlan {
  int32_t lagMs;        // the lag budgeted for each reply
  int32_t movesPlayed;  // the side's charged moves of this game so far
  int32_t gameClockMs;  // the clock the side began this game with
  int32_t lagShown;     // 1 once the clocks have shown the lag, 0 while it is assumed
};
ClockPlan clockPlan();

}  // namespace engine
