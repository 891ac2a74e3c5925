// Time allocation of the root driver, judged by what it does to a clock:
// a game played on each kind of clock, with the lag the clocks show
// charged on every reply, never runs the clock out, even when every move
// takes the longest time the allocation allows; a short clock with little
// lag is spent; more time left never gives less time to think, more lag
// never more; an increment is time to think with; a fixed move time is
// used to its end and never overrun. The lag that a GUI's clocks show. And
// the stopwatches that time the game and the search.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "engine/search/clock_lag.h"
#include "engine/search/timecontrol.h"
#include "platform/clock.h"

using namespace engine;

namespace {

constexpr int32_t GameMoves = 120;
// The lag of a GUI driven over pipes with nothing between (a tester's GUI,
// the project's referee): what the clocks show of it with the margin the
// engine adds.
constexpr int32_t LittleLagMs = 4;

// How long a move is taken to last: the target (a usual move), the first
// timer (a move whose last iteration ran long) or the maximum (a fail low
// that the extension let run to its end).
enum class Spend { Target, Timer, Maximum };

int64_t spentMs(const TimeAllocation& a, Spend how) {
  return how == Spend::Target ? a.targetTime : how == Spend::Timer ? a.timerTime : a.maxTime;
}

const char* spendName(Spend how) { return how == Spend::Target ? "target" : how == Spend::Timer ? "timer" : "maximum"; }

// A clock as "go" gives it: whole seconds and the milliseconds past them,
// the increment in milliseconds.
TimeControl clockControl(int64_t leftMs, int32_t movesToGo, int32_t incrementMs = 0) {
  return {TimeLeftMovesToGo, int32_t(leftMs / 1000), movesToGo, incrementMs, int32_t(leftMs % 1000)};
}

// A kind of clock: the time control and the milliseconds used so far (the
// game clock's reading) for a move number and the time the side has used,
// and the clock the GUI shows after that much use.
struct Clock {
  const char* what;
  int64_t lagMs;
  std::function<TimeControl(int32_t number, int64_t used)> control;
  std::function<int64_t(int32_t number, int64_t used)> left;
};

// One side's game of `moves` moves on `clock`, each move lasting what `how`
// says plus the lag. The least clock left over the game (negative: the move
// that ran out is named in a failure) and the share of all the clock gave
// that was spent.
struct GameOutcome {
  int64_t leastLeft;
  double spentShare;
};
GameOutcome playClock(const Clock& clock, Spend how, int32_t moves) {
  int64_t used = 0;
  int64_t least = INT64_MAX;
  for (int32_t number = 1; number <= moves; ++number) {
    TimeAllocation a = computeTimeAllocation(clock.control(number, used), number, int32_t(used), int32_t(clock.lagMs));
    used += spentMs(a, how) + clock.lagMs;
    least = std::min(least, clock.left(number, used));
    if (least <= 0) {
      ADD_FAILURE() << clock.what << ", every move lasting its " << spendName(how) << ": the clock ran out at move "
                    << number;
      break;
    }
  }
  return {least, double(used) / double(used + least)};
}

constexpr Spend EverySpend[] = {Spend::Target, Spend::Timer, Spend::Maximum};

// Sudden death as "go" gives it, with an increment in milliseconds.
Clock suddenDeath(const char* what, int64_t baseMs, int32_t incrementMs, int64_t lagMs) {
  return {what, lagMs,
          [=](int32_t number, int64_t used) {
            return clockControl(baseMs + (number - 1) * incrementMs - used, 0, incrementMs);
          },
          [=](int32_t number, int64_t used) { return baseMs + number * incrementMs - used; }};
}

}  // namespace

// A game of 120 moves a side, on every kind of clock, with the lag a GUI
// with an adapter charges: sudden death as "go" gives it (50 ms a move
// costs 6 s of 10 over the game; a plan that spends a share of the whole
// clock each move leaves nothing for it and loses on time), the engine's
// own whole-game clocks (the game clock counts what the side used, the lag
// included), increments below and above the lag, and moves-to-go clocks
// that a GUI refills (40 moves in 10 s under 100 ms of lag reach the
// control).
TEST(TimeControl, EveryClockKindSurvivesALongGameUnderTheLagItSees) {
  const Clock clocks[] = {
      suddenDeath("10 s sudden death", 10000, 0, 50),
      suddenDeath("60 s sudden death", 60000, 0, 110),
      suddenDeath("3 s sudden death, little lag", 3000, 0, LittleLagMs),
      suddenDeath("5 s + 100 ms", 5000, 100, 50),
      suddenDeath("1 s + 10 ms, little lag", 1000, 10, LittleLagMs),
      suddenDeath("1 s + 1 s", 1000, 1000, 110),
      {"whole game of 10 s", 50,
       [](int32_t, int64_t) {
         return TimeControl{TimeWholeGame, 10, 0, 0, 0};
       },
       [](int32_t, int64_t used) { return 10000 - used; }},
      // The increment is added once per move played.
      {"whole game of 10 s + 1 s", 50,
       [](int32_t, int64_t) {
         return TimeControl{TimeWholeGameIncrement, 10, 1, 0, 0};
       },
       [](int32_t number, int64_t used) { return 10000 + (number - 1) * 1000 - used; }},
      {"40 moves in 20 s, then 20 in 10 s", 50,
       [](int32_t, int64_t) {
         return TimeControl{TimeMovesPerPeriod, 20, 40, 10, 20};
       },
       [](int32_t number, int64_t used) {
         int64_t periods = number <= 40 ? 0 : (number - 40 + 19) / 20;
         return 20000 + periods * 10000 - used;
       }},
      // "movestogo" counts down to the control, where the clock gets as
      // much again.
      {"40 moves in 10 s, repeated", 100,
       [](int32_t number, int64_t used) {
         int32_t period = (number - 1) / 40;
         return clockControl(10000 * (period + 1) - used, 40 - (number - 1) % 40);
       },
       [](int32_t number, int64_t used) { return 10000 * ((number - 1) / 40 + 1) - used; }},
  };
  for (Spend how : EverySpend)
    for (const Clock& clock : clocks) playClock(clock, how, GameMoves);
}

// Where the increment pays each move's lag, the clock still keeps a
// cushion for a stall of the GUI or the machine, however long the game and
// however long each move runs: a clock planned down to a few milliseconds
// loses on the first stall.
TEST(TimeControl, AnIncrementKeepsACushionForAStall) {
  const Clock clocks[] = {
      suddenDeath("1 s + 10 ms", 1000, 10, LittleLagMs),
      suddenDeath("1 s + 1 s", 1000, 1000, LittleLagMs),
      suddenDeath("5 s + 100 ms under 50 ms of lag", 5000, 100, 50),
  };
  for (Spend how : EverySpend)
    for (const Clock& clock : clocks)
      EXPECT_GE(playClock(clock, how, 2 * GameMoves).leastLeft, 50) << clock.what << ", " << spendName(how);
}

// xboard through polyglot charges a move of seconds only its own time but
// one played at once about 75 ms, so the lag the clocks showed in a game's
// long moves is nothing like what its last moves will cost. A one-minute
// game under such a GUI still lasts 100 moves, every move lasting its
// timer, when the plan knows the clock the game began with.
TEST(TimeControl, AMinuteLastsWhereShortRepliesCostMoreThanTheLongOnesShowed) {
  constexpr int64_t ShortReplyMs = 75;
  constexpr int64_t BaseMs = 60000;
  int64_t used = 0;
  for (int32_t number = 1; number <= 100; ++number) {
    const TimeAllocation a =
        computeTimeAllocation(clockControl(BaseMs - used, 0), number, 0, LittleLagMs, int32_t(BaseMs));
    used += std::max<int64_t>(a.timerTime, ShortReplyMs);
    ASSERT_LT(used, BaseMs) << "ran out at move " << number;
  }
}

// With the little lag of a GUI over plain pipes, the short clocks of
// engine testing are spent: over a game of 60 moves most of the clock goes
// to thinking, as a player expects, and none runs out.
TEST(TimeControl, ShortClocksWithLittleLagAreSpent) {
  const Clock clocks[] = {
      suddenDeath("1 s + 10 ms", 1000, 10, LittleLagMs), suddenDeath("3 s", 3000, 0, LittleLagMs),
      suddenDeath("5 s", 5000, 0, LittleLagMs),          suddenDeath("10 s", 10000, 0, LittleLagMs),
      suddenDeath("1 s + 1 s", 1000, 1000, LittleLagMs),
  };
  for (const Clock& clock : clocks) {
    const GameOutcome outcome = playClock(clock, Spend::Target, 60);
    EXPECT_GE(outcome.spentShare, 0.6) << clock.what;
  }
}

TEST(TimeControl, MoreTimeLeftNeverGivesLessTimeToThink) {
  // For each kind of clock, the allocation at a growing amount of time.
  struct Kind {
    const char* what;
    std::function<TimeAllocation(int64_t ms)> at;
  };
  const Kind kinds[] = {
      {"no moves to go", [](int64_t ms) { return computeTimeAllocation(clockControl(ms, 0), 40, 0, LittleLagMs); }},
      {"one move to go", [](int64_t ms) { return computeTimeAllocation(clockControl(ms, 1), 40, 0, LittleLagMs); }},
      {"30 moves to go", [](int64_t ms) { return computeTimeAllocation(clockControl(ms, 30), 40, 0, LittleLagMs); }},
      {"increment of 2 s",
       [](int64_t ms) { return computeTimeAllocation(clockControl(ms, 0, 2000), 40, 0, LittleLagMs); }},
      {"move time",
       [](int64_t ms) {
         return computeTimeAllocation({TimePerMoveMs, int32_t(ms), 0, 0, 0}, 40, 0, LittleLagMs);
       }},
      {"seconds per move",
       [](int64_t ms) {
         return computeTimeAllocation({TimePerMoveSeconds, int32_t(ms / 1000), 0, 0, 0}, 40, 0, LittleLagMs);
       }},
      // The whole-game forms: less used of the same game is more time left.
      {"whole game, early",
       [](int64_t ms) {
         return computeTimeAllocation({TimeWholeGame, 400, 0, 0, 0}, 10, int32_t(400000 - ms), LittleLagMs);
       }},
      {"whole game, late",
       [](int64_t ms) {
         return computeTimeAllocation({TimeWholeGame, 400, 0, 0, 0}, 50, int32_t(400000 - ms), LittleLagMs);
       }},
      {"whole game + 2 s",
       [](int64_t ms) {
         return computeTimeAllocation({TimeWholeGameIncrement, 400, 2, 0, 0}, 50, int32_t(400000 + 100000 - ms),
                                      LittleLagMs);
       }},
      {"moves per period",
       [](int64_t ms) {
         return computeTimeAllocation({TimeMovesPerPeriod, 400, 40, 100, 20}, 30, int32_t(400000 - ms), LittleLagMs);
       }},
  };
  for (const Kind& kind : kinds) {
    TimeAllocation before = kind.at(0);
    for (int64_t ms = 0; ms <= 400000; ms += ms < 20000 ? 7 : 997) {
      TimeAllocation a = kind.at(ms);
      ASSERT_GE(a.timerTime, before.timerTime) << kind.what << " at " << ms << " ms";
      ASSERT_GE(a.maxTime, before.maxTime) << kind.what << " at " << ms << " ms";
      ASSERT_GE(a.targetTime, before.targetTime) << kind.what << " at " << ms << " ms";
      ASSERT_LE(a.targetTime, std::max(a.timerTime, 1)) << kind.what << " at " << ms << " ms";
      ASSERT_LE(a.timerTime, a.maxTime) << kind.what << " at " << ms << " ms";
      before = a;
    }
  }
}

// Under more lag a clock keeps more back and thinks less, whatever the
// kind of clock.
TEST(TimeControl, MoreLagNeverGivesMoreTimeToThink) {
  const TimeControl controls[] = {
      clockControl(1000, 0),      clockControl(3000, 0),        clockControl(60000, 0),
      clockControl(10000, 40),    clockControl(2000, 1),        clockControl(1000, 0, 1000),
      clockControl(5000, 0, 100), {TimeWholeGame, 10, 0, 0, 0}, {TimeMovesPerPeriod, 20, 40, 10, 20}};
  for (const TimeControl& control : controls) {
    TimeAllocation before = computeTimeAllocation(control, 21, 0, 0);
    for (int32_t lag = 1; lag <= 400; ++lag) {
      TimeAllocation a = computeTimeAllocation(control, 21, 0, lag);
      ASSERT_LE(a.timerTime, before.timerTime) << control.type << " " << control.time << " lag " << lag;
      ASSERT_LE(a.maxTime, before.maxTime) << control.type << " " << control.time << " lag " << lag;
      ASSERT_LE(a.targetTime, before.targetTime) << control.type << " " << control.time << " lag " << lag;
      before = a;
    }
  }
}

// An increment beyond the lag is time to think with: a second of clock and
// a second of increment gives the move a good part of the second, and any
// increment gives at least what the clock alone gives.
TEST(TimeControl, AnIncrementIsTimeToThink) {
  EXPECT_GE(computeTimeAllocation(clockControl(1000, 0, 1000), 40, 0, LittleLagMs).targetTime, 400);
  for (int64_t ms : {200, 1000, 3000, 60000})
    for (int32_t increment : {10, 100, 1000, 5000}) {
      const TimeAllocation without = computeTimeAllocation(clockControl(ms, 0), 40, 0, LittleLagMs);
      const TimeAllocation with = computeTimeAllocation(clockControl(ms, 0, increment), 40, 0, LittleLagMs);
      EXPECT_GE(with.targetTime, without.targetTime) << ms << " + " << increment;
      EXPECT_LE(with.maxTime, ms / 2) << ms << " + " << increment;
    }
}

TEST(TimeControl, MoreMovesToGoNeverGiveMoreTimeForThisOne) {
  for (int64_t ms : {800, 5000, 60000, 900000}) {
    int32_t before = INT32_MAX;
    for (int32_t moves = 1; moves <= 80; ++moves) {
      int32_t target = computeTimeAllocation(clockControl(ms, moves), 40, 0, LittleLagMs).targetTime;
      EXPECT_LE(target, before) << ms << " ms, " << moves << " to go";
      before = target;
    }
  }
}

// A fixed move time is the move's: the timer fires a few milliseconds
// before it ends, for the reply's own way out, and never after it.
TEST(TimeControl, MoveTimeIsUsedToItsEnd) {
  for (int32_t ms : {1, 2, 3, 20, 45, 100, 1000, 5000, 100000}) {
    TimeAllocation a = computeTimeAllocation({TimePerMoveMs, ms, 0, 0, 0}, 40, 0, 100);
    EXPECT_LE(a.timerTime, ms) << ms;
    EXPECT_EQ(a.maxTime, a.timerTime) << ms;  // no extension past it
    EXPECT_GE(a.timerTime, std::max({ms / 2, ms - 10, 1})) << ms;
    if (ms >= 20) {
      EXPECT_LT(a.timerTime, ms) << ms;
    }
  }
  // Nothing or less is the shortest search the timer can end.
  for (int32_t ms : {0, -5000}) {
    TimeAllocation a = computeTimeAllocation({TimePerMoveMs, ms, 0, 0, 0}, 40, 0, LittleLagMs);
    EXPECT_EQ(a.timerTime, 1);
    EXPECT_EQ(a.targetTime, 1);
  }
}

TEST(TimeControl, FixedDepthAndUnknownTypesArmNoTimer) {
  for (int32_t type : {TimeFixedDepth, 7, -1, 1000}) {
    TimeAllocation a = computeTimeAllocation({type, 8, 0, 0, 0}, 21, 0, LittleLagMs);
    EXPECT_EQ(a.timerTime, 0) << type;
    EXPECT_EQ(a.maxTime, 0) << type;
    // The time ratio divides by the target.
    EXPECT_EQ(a.targetTime, 1) << type;
  }
}

// Clocks with nothing left still arm a timer (without one only the depth
// limit would end the search), and huge clocks overflow nothing: every
// time stays positive and within the clock.
TEST(TimeControl, EmptyAndHugeClocks) {
  const TimeControl empty[] = {clockControl(0, 0),
                               clockControl(0, 5),
                               {TimeWholeGame, 1, 0, 0, 0},
                               {TimePerMoveSeconds, 0, 0, 0, 0},
                               {TimeMovesPerPeriod, 1, 40, 1, 20}};
  for (const TimeControl& control : empty) {
    TimeAllocation a = computeTimeAllocation(control, 21, 5000, LittleLagMs);
    EXPECT_EQ(a.timerTime, 1) << control.type;
    EXPECT_GE(a.maxTime, 1) << control.type;
    EXPECT_EQ(a.targetTime, 1) << control.type;
  }
  struct Huge {
    TimeControl control;
    int64_t clockMs;
  };
  const Huge huge[] = {{clockControl(2000000000LL, 50), 2000000000LL},
                       {clockControl(2000000000LL, 0), 2000000000LL},
                       {{TimeWholeGame, 2000000, 0, 0, 0}, 2000000000LL},
                       {{TimePerMoveMs, INT32_MAX, 0, 0, 0}, INT32_MAX}};
  for (const Huge& h : huge) {
    TimeAllocation a = computeTimeAllocation(h.control, 21, 0, LittleLagMs);
    EXPECT_GT(a.targetTime, 1) << h.control.type;
    EXPECT_LE(a.targetTime, a.timerTime) << h.control.type;
    EXPECT_LE(a.timerTime, a.maxTime) << h.control.type;
    EXPECT_LE(a.maxTime, h.clockMs) << h.control.type;
  }
  // Eight times a huge move time is clamped, never wrapped.
  TimeAllocation a = computeTimeAllocation({TimePerMoveSeconds, 1000000, 0, 0, 0}, 21, 0, LittleLagMs);
  EXPECT_EQ(a.timerTime, INT32_MAX);
  EXPECT_GT(a.targetTime, 0);
}

// What a GUI's clocks show: one side's clock drops between its two moves
// by what the engine was charged, less the increment, plus the GUI's lag.
// Only one side's consecutive moves of one game on a clock are compared.
TEST(ClockLag, ConsecutiveMovesOfOneSideShowTheLag) {
  // The last search: at move 30, the clock at 10 s and 100 ms increment,
  // charged 400 ms.
  const ClockRecord last = {1, 30, 10000, 100, 400};
  struct Pair {
    const char* what;
    TimeControl now;
    int32_t number;
    int32_t sample;  // -1: no sample
  };
  const Pair pairs[] = {
      {"the next move, 80 ms of lag", clockControl(10000 + 100 - 400 - 80, 0, 100), 31, 80},
      {"no lag", clockControl(10000 + 100 - 400, 0, 100), 31, 0},
      // A GUI that charged less than the engine measured shows no lag.
      {"charged less", clockControl(10000 + 100 - 300, 0, 100), 31, 0},
      {"the same move again", clockControl(9000, 0, 100), 30, -1},
      {"two moves on", clockControl(9000, 0, 100), 32, -1},
      // A clock that rose is another game's.
      {"a new game", clockControl(60000, 0, 100), 31, -1},
      {"a move time", {TimePerMoveMs, 500, 0, 0, 0}, 31, -1},
  };
  for (const Pair& pair : pairs) EXPECT_EQ(lagSample(last, pair.now, pair.number), pair.sample) << pair.what;
  EXPECT_EQ(lagSample({0, 30, 10000, 100, 400}, pairs[0].now, 31), -1) << "no last search";
}

// The estimate stays high for a GUI whose lag varies (an adapter's 75 to
// 110 ms), follows a GUI that turns slow after two moves and back when it
// recovers, and is deaf to a single stall among replies of no lag.
TEST(ClockLag, EstimateIsHighYetDeafToASingleStall) {
  struct Run {
    const char* what;
    std::vector<int32_t> samples;
    int32_t least, most;  // of the estimate after the last sample
  };
  const Run runs[] = {
      {"an adapter", {90, 75, 110, 80, 76, 95, 78, 79, 81, 77, 75, 76}, 80, 110},
      {"one stall", {1, 2, 1, 300, 2, 1, 2, 0, 1}, 0, 2},
      {"turning slow", {1, 2, 1, 2, 100, 101}, 100, 101},
      {"slow, then quick again", {100, 100, 100, 2, 1, 2, 2, 1, 1, 2, 1}, 0, 2},
  };
  for (const Run& run : runs) {
    LagSamples recent = {};
    for (int32_t sample : run.samples) addLagSample(&recent, sample);
    EXPECT_GE(lagEstimate(recent), run.least) << run.what;
    EXPECT_LE(lagEstimate(recent), run.most) << run.what;
  }
}

TEST(Stopwatch, AccumulatesOnlyWhileRunning) {
  Stopwatch watch;
  clearStopwatch(&watch);
  EXPECT_EQ(stopStopwatch(&watch), 0);  // not running
  EXPECT_EQ(watch.accumulated, 0);
  startStopwatch(&watch);
  platform::sleepMilliseconds(30);
  EXPECT_NE(stopStopwatch(&watch), 0);
  int32_t first = watch.accumulated;
  EXPECT_GE(first, 25);
  EXPECT_LT(first, 1000);
  platform::sleepMilliseconds(30);  // stopped: nothing added
  EXPECT_EQ(stopwatchElapsed(&watch), first);
  startStopwatch(&watch);
  platform::sleepMilliseconds(20);
  EXPECT_GE(stopwatchElapsed(&watch), first + 15);
  clearStopwatch(&watch);
  EXPECT_EQ(stopwatchElapsed(&watch), 0);
}

TEST(Stopwatch, DifferencesSurviveClockWrap) {
  EXPECT_EQ(clockDifference(int32_t(5), int32_t(-5)), 10);
  EXPECT_EQ(clockDifference(INT32_MIN + 4, INT32_MAX - 5), 10);
}
