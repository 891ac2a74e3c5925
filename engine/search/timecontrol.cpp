#include "engine/search/timecontrol.h"

#include <algorithm>
#include <climits>

#include "engine/board/setup.h"

namespace engine {

Stopwatch searchStopwatch = {0, 0, 0};

int32_t timerTime = 0;
int32_t maxTime = 0;
int32_t targetTime = 1;

namespace {

// Every reply costs the side its lag beyond the engine's own time (what
// the clocks showed, game_clock.h). The clock keeps back what the moves
// still to come cost when each is played at once, so that the last moves
// of a long game still have their lag paid. Without moves to go, the game
// is taken to last to a horizon of this many moves of the side, each move
// played freeing one move's reserve, yet the clock never keeps less than
// the lag of this many moves more (and a stall). A 10-second game at 50 ms
// a move lasts its 120 moves with a few to spare; with the few
// milliseconds of a GUI over plain pipes the reserve is well under a
// second and shrinks as the game goes on.
constexpr int64_t HorizonMoves = 125;
constexpr int64_t LeastMovesToCome = 20;
// A move played at once costs the lag and the few milliseconds the engine
// takes for it (a search of several plies rather than its first iteration
// alone, never more than a quarter of the clock).
constexpr int64_t ImmediateReplyMs = 2;
constexpr int64_t ImmediateShareOfClock = 4;
// A GUI may charge a move played at once far more than its long moves
// showed (xboard through polyglot was seen charging about 75 ms for a move
// of 2 ms and nothing beyond the time of a move of seconds). Without moves
// to go, each move still to come is reserved at least a thousandth of the
// game's clock, up to this much: a short clock is still spent.
constexpr int64_t SlowGuiReplyMs = 100;
constexpr int64_t SlowGuiShareOfGame = 1000;
// When the game's clock cannot pay the horizon's lag, the reserve takes
// at most this share of it (numerator, denominator), each move to come
// counted at what that share pays: the rest is thought with rather than
// every move played at once.
constexpr int64_t HorizonLagShareTimes = 2;
constexpr int64_t HorizonLagShareParts = 3;
// However far the game has gone and however well an increment pays each
// move, the clock keeps back this much for a stall of the GUI or the
// machine beside the lag of the least moves to come (replies 60-85 ms late
// were seen in a thousand short searches on a machine running two other
// engines): a clock planned down to a few milliseconds loses on the first
// stall.
constexpr int64_t StallReserveMs = 150;
// The engine's own whole-game clocks keep at least this much back.
constexpr int64_t WholeGameReserveMs = 2000;
// Without moves to go, a move aims at the time above the reserve shared
// over the moves the game may still last: this many at the first move, two
// fewer for every three moves played, never fewer than the last figure.
// The early moves get less than a steady 32nd would give them and the late
// ones more, so that a game of 60 to 90 moves is not played at once in its
// last third.
constexpr int64_t FirstMoveShare = 64;
constexpr int64_t ShareStepParts = 2;
constexpr int64_t ShareStepMoves = 3;
constexpr int64_t LeastShare = 12;
// The timer fires at this share of the time above the reserve, and after
// a fail low a move may run to this share (times, parts).
constexpr int64_t SuddenDeathTimerShare = 6;
constexpr int64_t LongestMoveTimes = 2;
constexpr int64_t LongestMoveParts = 5;
// With moves to go, a move aims at an even share of the moves to the
// control and the control itself (moves + 1), and the timer fires at a
// fifth of the time over the moves, stretched by this many moves.
constexpr int64_t ControlTimerParts = 5;
constexpr int64_t ControlTimerStretch = 2;
// The timer may reach this many increments beyond the share.
constexpr int64_t TimerIncrements = 4;
// The engine's whole-game clocks: a move aims at this share of the time
// above the reserve; up to this move number at a larger share, but at most
// an even share of half the game's time over the moves up to the move
// number that ends that half.
constexpr int64_t WholeGameTargetShare = 32;
constexpr int64_t OpeningMoves = 30;
constexpr int64_t OpeningTargetShare = 20;
constexpr int64_t HalfGameMoves = 32;
// No move takes more than this share of the clock (a reciprocal), nor
// what the clock less the lag and the time from the timer to the reply
// leaves.
constexpr int64_t MoveShareOfClock = 2;
constexpr int64_t StopToReplyMs = 10;
// A fixed move time is the move's: the reply leaves this much of it for
// its own way out (at most half of it, so that a very short move time
// still searches); a move aims at this share of the move time (times,
// parts).
constexpr int64_t MoveTimeReplyMs = 8;
constexpr int64_t MoveTimeTargetTimes = 3;
constexpr int64_t MoveTimeTargetParts = 4;
// The timer of a time per move in seconds is a backstop at this many move
// times; the target ends the search.
constexpr int64_t SecondsTimerFactor = 8;

int32_t clampToInt32(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// The increment that the lag leaves to think with.
int64_t usableIncrement(int64_t incrementMs, int64_t lagMs) { return std::max<int64_t>(incrementMs - lagMs, 0); }

// What the clock keeps back for the moves up to a control: each played at
// once, charged its lag and paid first by the increment; never less than
// a stall.
int64_t controlReserve(int64_t movesToGo, int64_t lagMs, int64_t incrementMs) {
  return std::max(movesToGo * std::max<int64_t>(lagMs + ImmediateReplyMs - incrementMs, 0), StallReserveMs);
}

// Without moves to go: what a move still to come costs when it is played
// at once (beyond the increment), and how many are left to the horizon.
int64_t immediateMoveCost(const ClockPlan& plan, int64_t gameClockMs, int64_t incrementMs) {
  const int64_t slowGui = std::min(gameClockMs / SlowGuiShareOfGame, SlowGuiReplyMs);
  const int64_t payable = gameClockMs * HorizonLagShareTimes / (HorizonLagShareParts * HorizonMoves);
  const int64_t cost = std::min(std::max<int64_t>(plan.lagMs + ImmediateReplyMs, slowGui), payable);
  return std::max<int64_t>(cost - incrementMs, 0);
}
int64_t movesToHorizon(const ClockPlan& plan) { return std::max(HorizonMoves - plan.movesPlayed, int64_t(0)); }
int64_t movesToShareOver(const ClockPlan& plan) {
  return std::max(FirstMoveShare - ShareStepParts * plan.movesPlayed / ShareStepMoves, LeastShare);
}

// What the clock keeps back without moves to go: the moves still to come,
// each played at once; never less than the least moves to come and a
// stall. `gameClockMs` is the clock the side began the game with (the
// clock now when the plan knows none).
int64_t suddenDeathReserve(const ClockPlan& plan, int64_t gameClockMs, int64_t incrementMs) {
  const int64_t cost = immediateMoveCost(plan, gameClockMs, incrementMs);
  return std::max(movesToHorizon(plan) * cost, LeastMovesToCome * cost + StallReserveMs);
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
  return {clampToInt32(time), clampToInt32(time), clampToInt32(MoveTimeTargetTimes * time / MoveTimeTargetParts)};
}

// The engine's whole-game clocks, with or without an increment
// (`incrementMs` 0), `used` being the game clock's reading.
TimeAllocation wholeGame(int64_t seconds, int64_t incrementMs, int64_t number, int64_t used, const ClockPlan& plan) {
  const int64_t gameMs = seconds * MillisecondsPerSecond;
  const int64_t usable = usableIncrement(incrementMs, plan.lagMs);
  // What the game clock shows used, less the increments it was given, and
  // what is left of the game's time.
  const int64_t netUsed = used - number * incrementMs;
  const int64_t left = gameMs - netUsed;
  const int64_t spendable = left - std::max(WholeGameReserveMs, suddenDeathReserve(plan, gameMs, incrementMs));
  int64_t share = spendable / WholeGameTargetShare;
  if (number <= OpeningMoves)  // the divisor is at least 2
    share = std::min(spendable / OpeningTargetShare, (gameMs / 2 - netUsed) / (HalfGameMoves - number));
  const int64_t longest = LongestMoveTimes * spendable / LongestMoveParts;
  const int64_t timer = std::min(spendable / SuddenDeathTimerShare + TimerIncrements * usable, longest);
  return withinClock(timer, longest, std::min(timer, share + usable), spendable + usable, left, plan.lagMs);
}

// The rule of the clocks that a GUI shows and of the period forms: the
// time above the reserve is shared over the moves to the control
// (`movesToGo`, 0: none), and the increment beyond its lag adds to every
// move's share. `gameClockMs` is what a game without a control began with.
TimeAllocation shareTheClock(int64_t clockMs, int64_t movesToGo, int64_t incrementMs, const ClockPlan& plan,
                             int64_t gameClockMs) {
  const int64_t usable = usableIncrement(incrementMs, plan.lagMs);
  const int64_t reserve = movesToGo > 0 ? controlReserve(movesToGo, plan.lagMs, incrementMs)
                                        : suddenDeathReserve(plan, gameClockMs, incrementMs);
  const int64_t spendable = std::max<int64_t>(clockMs - reserve, 0);
  int64_t timer, target;
  if (movesToGo > 0) {
    timer = spendable * (movesToGo + ControlTimerStretch) / (ControlTimerParts * movesToGo);
    target = spendable / (movesToGo + 1);
  } else {
    timer = spendable / SuddenDeathTimerShare;
    target = spendable / movesToShareOver(plan);
  }
  const int64_t longest = LongestMoveTimes * spendable / LongestMoveParts;
  return withinClock(timer + TimerIncrements * usable, longest, target + usable, spendable + usable, clockMs,
                     plan.lagMs);
}

// Moves per period: the period's time and the moves left in it.
TimeAllocation movesPerPeriod(const TimeControl& control, int64_t number, int64_t used, const ClockPlan& plan) {
  const int64_t time = control.time, moves = control.moves, increment = control.increment, extra = control.extra;
  int64_t period, movesToGo;
  if (moves == 0) {
    period = time;
    movesToGo = 0;
  } else if (number <= moves) {
    period = time;
    movesToGo = moves - number + 1;
  } else if (extra <= 0) {
    period = time + increment;
    movesToGo = 0;
  } else {
    const int64_t later = number - moves;  // moves into the later periods
    period = time + ((later + extra - 1) / extra) * increment;
    movesToGo = extra - (later - 1) % extra;
  }
  const int64_t periodMs = period * MillisecondsPerSecond;
  return shareTheClock(periodMs - used, movesToGo, 0, plan, periodMs);
}

}  // namespace

TimeAllocation planSearchTime(const TimeControl& control, int32_t number, int32_t used, const ClockPlan& plan) {
  TimeAllocation allocation = {0, 0, 0};
  switch (control.type) {
    case TimePerMoveSeconds:
      allocation = fixedSeconds(control.time);
      break;
    case TimePerMoveMs:
      allocation = fixedMilliseconds(control.time);
      break;
    case TimeWholeGame:
      allocation = wholeGame(control.time, 0, number, used, plan);
      break;
    case TimeWholeGameIncrement:
      allocation = wholeGame(control.time, int64_t(control.moves) * MillisecondsPerSecond, number, used, plan);
      break;
    case TimeMovesPerPeriod:
      allocation = movesPerPeriod(control, number, used, plan);
      break;
    case TimeLeftMovesToGo: {
      // The extra word carries the milliseconds past the whole seconds, so
      // a clock under a second or two is planned with what it really shows;
      // the increment is in milliseconds.
      const int64_t clockMs = std::max<int64_t>(clockShownMs(control), 0);
      const int64_t gameClockMs = plan.gameClockMs > 0 ? plan.gameClockMs : clockMs;
      allocation = shareTheClock(clockMs, control.moves, control.increment, plan, gameClockMs);
      // Until the clocks have shown the GUI's lag, a fail low does not run
      // past the timer: under an adapter's lag, the first moves would
      // otherwise spend what the later ones need for it.
      if (!plan.lagShown) allocation.maxTime = allocation.timerTime;
      break;
    }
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
  const TimeAllocation allocation = planSearchTime(timeControl, moveNumber, used, clockPlan());
  timerTime = allocation.timerTime;
  maxTime = allocation.maxTime;
  targetTime = allocation.targetTime;
}

}  // namespace engine
