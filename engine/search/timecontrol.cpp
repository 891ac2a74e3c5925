#include "engine/search/timecontrol.h"

#include <algorithm>
#include <climits>

#include "engine/board/setup.h"
#include "engine/search/clock_lag.h"

namespace engine {

Stopwatch searchStopwatch = {0, 0, 0};

int32_t timerTime = 0;
int32_t maxTime = 0;
int32_t targetTime = 1;

namespace {

// Every reply costs the side to move its lag beyond the engine's own time
// (`lagMs`, what the clocks showed, clock_lag.h). Without moves to go, the
// clock keeps back what this many moves still to come cost when each is
// played at once, so that a long game's last moves still have their lag
// paid (a 10-second game at 50 ms a move, 120 moves long, spends 6 s on
// lag). With the few milliseconds a GUI over plain pipes charges, that is
// well under a second, and a short clock is spent thinking.
constexpr int64_t SuddenDeathHorizonMoves = 120;
// A GUI may charge a short reply far more than a long one shows (xboard
// through polyglot: about 75 ms for a move of 2 ms, nothing beyond the
// time of a move of seconds), so the lag a game's long moves showed can
// be far below what its moves played at once will cost. Without moves to
// go, the clock keeps back at least this share (a reciprocal) of what the
// side had at the start of the game: for a minute, 80 moves at 75 ms.
constexpr int64_t GameClockReserveShare = 10;
// However well an increment pays each move, the clock keeps back at least
// this much for a stall of the GUI or the machine (replies 60-85 ms late
// were seen in a thousand short searches on a machine running two other
// engines): a clock planned down to a few milliseconds loses on the first
// stall.
constexpr int64_t StallReserveMs = 150;
// Whole-game controls keep at least this much back.
constexpr int64_t WholeGameReserveMs = 2000;
// The share of the time above the reserve that a clock without moves to
// go aims at (a 32nd) and may reach at the timer (a sixth) or, after a
// fail low, at most (two fifths).
constexpr int64_t SuddenDeathTargetShare = 32;
constexpr int64_t SuddenDeathTimerShare = 6;
// The timer may reach this many increments beyond the share.
constexpr int64_t TimerIncrements = 4;
// No move takes more than this share of the clock (a reciprocal), nor
// what the clock less the lag and the time from the timer to the reply
// leaves.
constexpr int64_t MoveShareOfClock = 2;
constexpr int64_t StopToReplyMs = 10;
// A move played at once still takes a few milliseconds of the engine's
// own; such a move gets them (a search of several plies rather than its
// first iteration alone), never more than a quarter of the clock.
constexpr int64_t ImmediateReplyMs = 2;
constexpr int64_t ImmediateShareOfClock = 4;
// A fixed move time is the move's: the reply leaves this much of it for
// its own way out (at most half of it, so that a very short move time
// still searches).
constexpr int64_t MoveTimeReplyMs = 8;
// The timer of a time per move in seconds is a backstop at this many move
// times; the target ends the search.
constexpr int64_t SecondsTimerFactor = 8;

int32_t clampToInt32(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// What the clock keeps back for the moves to come, each played at once and
// charged its lag: every move up to the next control (`movesToControl`),
// or, when there is no next control (0 or less), the horizon and at least
// a share of the game's clock; never less than a stall. The increment pays
// for each move first.
int64_t lagReserve(int64_t movesToControl, int64_t lagMs, int64_t incrementMs, int64_t gameClockMs) {
  const int64_t unpaid = std::max<int64_t>(lagMs + ImmediateReplyMs - incrementMs, 0);
  if (movesToControl > 0) return std::max(movesToControl * unpaid, StallReserveMs);
  return std::max({SuddenDeathHorizonMoves * unpaid, gameClockMs / GameClockReserveShare, StallReserveMs});
}

// The three times of a plan, held within what the clock can pay this move:
// at most a share of it, never so much that the reply with its lag comes
// after the flag, and never more than the time above the reserve and the
// increment that comes back (`spendable`), so that the reserve is there for
// the moves it was kept for. A move always gets the little an immediate
// reply takes.
TimeAllocation withinClock(int64_t timer, int64_t maximum, int64_t target, int64_t spendable, int64_t clockMs,
                           int64_t lagMs) {
  const int64_t limit =
      std::min({clockMs / MoveShareOfClock, clockMs - lagMs - StopToReplyMs, std::max<int64_t>(spendable, 0)});
  const int64_t least = std::clamp<int64_t>(clockMs / ImmediateShareOfClock, 1, ImmediateReplyMs);
  timer = std::max(std::min(timer, limit), least);
  maximum = std::max(std::min(std::max(maximum, timer), limit), timer);
  target = std::max(std::min(target, timer), least);
  return {clampToInt32(timer), clampToInt32(maximum), clampToInt32(target)};
}

TimeAllocation fixedSeconds(int64_t seconds) {
  const int64_t target = seconds * MillisecondsPerSecond - MoveTimeReplyMs;
  const int64_t timer = SecondsTimerFactor * seconds * MillisecondsPerSecond - MoveTimeReplyMs;
  return {clampToInt32(timer), clampToInt32(timer), clampToInt32(target)};
}

TimeAllocation fixedMilliseconds(int64_t ms) {
  // A move time of nothing or less would arm no timer and search to the
  // depth limit: it is read as one millisecond.
  ms = std::max<int64_t>(ms, 1);
  const int64_t time = ms - std::min(MoveTimeReplyMs, ms / 2);
  return {clampToInt32(time), clampToInt32(time), clampToInt32(3 * time / 4)};
}

// Whole game, with or without an increment (`incrementMs` 0), `used` being
// the game clock's reading.
TimeAllocation wholeGame(int64_t seconds, int64_t incrementMs, int64_t number, int64_t used, int64_t lagMs) {
  const int64_t usable = std::max<int64_t>(incrementMs - lagMs, 0);
  const int64_t u = used - number * incrementMs;
  const int64_t m = seconds * MillisecondsPerSecond - u;  // the time left
  const int64_t reserve = lagReserve(0, lagMs, incrementMs, seconds * MillisecondsPerSecond);
  const int64_t o = m - std::max(WholeGameReserveMs, reserve);
  // The move number is at most 30 in the second form, so the divisor is
  // at least 2.
  const int64_t r = number > 30 ? o / 32 : std::min(o / 20, (seconds * 500 - u) / (32 - number));
  const int64_t maximum = 2 * o / 5;
  const int64_t timer = std::min(o / SuddenDeathTimerShare + TimerIncrements * usable, maximum);
  return withinClock(timer, maximum, std::min(timer, r + usable), o + usable, m, lagMs);
}

// The rule of the clocks that a GUI shows and of the period forms: the
// time above the lag reserve is shared over the moves to the control (`e`,
// 0: unknown), and the increment beyond its lag adds to every move's share.
TimeAllocation periodRule(int64_t clockMs, int64_t e, int64_t incrementMs, int64_t lagMs, int64_t gameClockMs) {
  const int64_t usable = std::max<int64_t>(incrementMs - lagMs, 0);
  const int64_t f = std::max<int64_t>(clockMs - lagReserve(e, lagMs, incrementMs, gameClockMs), 0);
  int64_t timer, c;
  if (e > 0) {
    timer = f * (e + 2) / (5 * e);
    c = f / (e + 1);
  } else {
    timer = f / SuddenDeathTimerShare;
    c = f / SuddenDeathTargetShare;
  }
  timer += TimerIncrements * usable;
  return withinClock(timer, 2 * f / 5, c + usable, f + usable, clockMs, lagMs);
}

// Moves per period: the period's time and the moves left in it.
TimeAllocation movesPerPeriod(const TimeControl& control, int64_t number, int64_t used, int64_t lagMs) {
  const int64_t time = control.time, moves = control.moves, increment = control.increment, extra = control.extra;
  int64_t period, e;
  if (moves == 0) {
    period = time;
    e = 0;
  } else if (number <= moves) {
    period = time;
    e = moves - number + 1;
  } else if (extra <= 0) {
    period = time + increment;
    e = 0;
  } else {
    const int64_t k = number - moves;
    period = time + ((k + extra - 1) / extra) * increment;
    e = extra - (k - 1) % extra;
  }
  return periodRule(period * MillisecondsPerSecond - used, e, 0, lagMs, period * MillisecondsPerSecond);
}

}  // namespace

TimeAllocation computeTimeAllocation(const TimeControl& control, int32_t moveNumberNow, int32_t used, int32_t lagMs,
                                     int32_t gameClockMs) {
  TimeAllocation allocation = {0, 0, 0};
  switch (control.type) {
    case TimePerMoveSeconds:
      allocation = fixedSeconds(control.time);
      break;
    case TimePerMoveMs:
      allocation = fixedMilliseconds(control.time);
      break;
    case TimeWholeGame:
      allocation = wholeGame(control.time, 0, moveNumberNow, used, lagMs);
      break;
    case TimeWholeGameIncrement:
      allocation = wholeGame(control.time, int64_t(control.moves) * MillisecondsPerSecond, moveNumberNow, used, lagMs);
      break;
    case TimeMovesPerPeriod:
      allocation = movesPerPeriod(control, moveNumberNow, used, lagMs);
      break;
    case TimeLeftMovesToGo:
      // The extra word carries the milliseconds past the whole seconds, so
      // a clock under a second or two is planned with what it really shows;
      // the increment is in milliseconds.
      allocation =
          periodRule(std::max<int64_t>(clockShownMs(control), 0), control.moves, control.increment, lagMs, gameClockMs);
      break;
    default:  // fixed depth and unknown types: no timer
      break;
  }
  // A timed search always arms its timer, however little time is left:
  // without one only the depth limit would end it.
  if (control.type >= TimePerMoveSeconds && control.type <= TimeLeftMovesToGo) {
    allocation.timerTime = std::max(allocation.timerTime, 1);
    allocation.maxTime = std::max(allocation.maxTime, allocation.timerTime);
  }
  allocation.targetTime = std::max(allocation.targetTime, 1);
  return allocation;
}

void allocateTime(int32_t used) {
  TimeAllocation allocation =
      computeTimeAllocation(timeControl, moveNumber, used, lagBudgetMs(), gameClockMs(engineSide));
  timerTime = allocation.timerTime;
  maxTime = allocation.maxTime;
  targetTime = allocation.targetTime;
}

}  // namespace engine
