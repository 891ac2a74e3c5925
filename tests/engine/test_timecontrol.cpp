// Time allocation of the root driver, judged by what it does to a clock.
// A GUI is modelled playing one side's game with the engine the way the
// engine lives it: "go" shows the clock, the search begins (the game's
// clock takes what the clocks showed), the plan is made, the move lasts
// what the model says and the GUI charges it with its lag. On every kind
// of clock, under the lag it sees, a game never runs the clock out, even
// when every move takes the longest time the plan allows; the reserve
// kept for the moves to come shrinks as they are played; short clocks are
// spent; a ponder miss, an analysis or a new game leaves the plan as a
// player expects; one odd clock never decides a move. And the stopwatches
// that time the game and the search.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "engine/board/board.h"
#include "engine/search/game_clock.h"
#include "engine/search/timecontrol.h"
#include "platform/clock.h"

using namespace engine;

namespace {

// The lag of a GUI driven over pipes with nothing between (a tester's GUI,
// the project's referee).
constexpr int64_t LittleLagMs = 1;
constexpr int32_t FirstMoveNumber = 21;

// How long a move is taken to last: the target (a usual move), the first
// timer (a move whose last iteration ran long) or the maximum (a fail low
// that the extension let run to its end).
enum class Spend { Target, Timer, Maximum };
constexpr Spend EverySpend[] = {Spend::Target, Spend::Timer, Spend::Maximum};

int64_t spentMs(const TimeAllocation& a, Spend how) {
  return how == Spend::Target ? a.targetTime : how == Spend::Timer ? a.timerTime : a.maxTime;
}

const char* spendName(Spend how) { return how == Spend::Target ? "target" : how == Spend::Timer ? "timer" : "maximum"; }

// A clock as "go" gives it: whole seconds and the milliseconds past them,
// the increment in milliseconds.
TimeControl clockControl(int64_t leftMs, int32_t movesToGo, int32_t incrementMs = 0) {
  return {TimeLeftMovesToGo, int32_t(leftMs / 1000), movesToGo, incrementMs, int32_t(leftMs % 1000)};
}

// A GUI's game: the clock it starts, its increment, the moves of a period
// that it refills (0: sudden death) and what it charges a reply beyond the
// engine's time (given the engine's time and the move's index from 0).
struct Gui {
  const char* what;
  int64_t baseMs;
  int32_t incrementMs;
  int32_t periodMoves;
  std::function<int64_t(int64_t thinkMs, int32_t index)> lag;
};

Gui steadyLag(const char* what, int64_t baseMs, int32_t incrementMs, int64_t lagMs, int32_t periodMoves = 0) {
  return {what, baseMs, incrementMs, periodMoves, [=](int64_t, int32_t) { return lagMs; }};
}

// One move of a played game: the clock "go" showed, the plan and the
// time the engine took.
struct PlayedMove {
  int64_t clockMs;
  TimeAllocation plan;
  int64_t thinkMs;
};
struct PlayedGame {
  std::vector<PlayedMove> moves;
  int64_t leastLeft;  // after a move; 0 or less: the clock ran out
  double spentShare;  // of all the clock gave
};

// What happens between two moves of the game besides the GUI's clock: a
// search that is not charged or not on the clock, called with the move's
// clock.
using Between = std::function<void(int32_t index, const TimeControl& clock, int32_t number, int32_t* nowMs)>;

// Plays `moves` moves of the engine's side (White) on `gui`, each lasting
// what `how` says, from a new game. The move numbers follow each other
// unless `numberOf` says otherwise (a GUI that sends the position as a
// text each move restarts them).
PlayedGame playGame(const Gui& gui, Spend how, int32_t moves, const Between& between = nullptr,
                    const std::function<int32_t(int32_t index)>& numberOf = nullptr) {
  newGameClock();
  PlayedGame game = {{}, INT64_MAX, 0};
  int64_t clock = gui.baseMs, given = gui.baseMs;
  int32_t nowMs = 1000000;
  for (int32_t index = 0; index < moves; ++index) {
    const int32_t movesToGo = gui.periodMoves > 0 ? gui.periodMoves - index % gui.periodMoves : 0;
    const TimeControl control = clockControl(clock, movesToGo, gui.incrementMs);
    const int32_t number = numberOf ? numberOf(index) : FirstMoveNumber + index;
    if (between) between(index, control, number, &nowMs);
    clockSearchBegins(control, White, number, true, nowMs);
    const TimeAllocation plan = planSearchTime(control, number, 0, clockPlan());
    const int64_t think = spentMs(plan, how);
    nowMs += int32_t(think);
    clockSearchEnds(nowMs);
    game.moves.push_back({clock, plan, think});
    clock -= think + gui.lag(think, index);
    game.leastLeft = std::min(game.leastLeft, clock);
    if (clock <= 0) {
      ADD_FAILURE() << gui.what << ", every move lasting its " << spendName(how) << ": the clock ran out at move "
                    << index + 1;
      break;
    }
    clock += gui.incrementMs;
    given += gui.incrementMs;
    if (movesToGo == 1) {
      clock += gui.baseMs;
      given += gui.baseMs;
    }
    nowMs += 5000;  // the opponent's move
  }
  game.spentShare = double(given - clock) / double(given);
  return game;
}

// The plans of one game, for comparing two ways of playing it.
std::vector<int32_t> targetsOf(const PlayedGame& game) {
  std::vector<int32_t> targets;
  for (const PlayedMove& move : game.moves) targets.push_back(move.plan.targetTime);
  return targets;
}

// The plan of a fresh process's first move on a clock.
TimeAllocation freshPlan(const TimeControl& control) {
  newGameClock();
  clockSearchBegins(control, White, FirstMoveNumber, true, 0);
  return planSearchTime(control, FirstMoveNumber, 0, clockPlan());
}

// The lag budgeted after a GUI charged these lags on consecutive moves of
// a 10-minute game, at the search of the move after them.
int32_t budgetAfter(const std::vector<int64_t>& lags) {
  newGameClock();
  int64_t clock = 600000;
  int32_t now = 0;
  int32_t number = FirstMoveNumber;
  for (int64_t lag : lags) {
    clockSearchBegins(clockControl(clock, 0), White, number++, true, now);
    now += 100;
    clockSearchEnds(now);
    clock -= 100 + lag;
  }
  clockSearchBegins(clockControl(clock, 0), White, number, true, now);
  return clockPlan().lagMs;
}

}  // namespace

// A game of 120 moves a side, on the clocks GUIs give, with the lag a GUI
// with an adapter charges: sudden death (50 ms a move costs 6 s of 10
// over the game; a plan that spends a share of the whole clock each move
// leaves nothing for it), increments below and above the lag, and
// moves-to-go clocks that a GUI refills (40 moves in 10 s under 100 ms of
// lag reach the control).
TEST(TimeControl, EveryClockKindSurvivesALongGameUnderTheLagItSees) {
  const Gui guis[] = {
      steadyLag("10 s sudden death", 10000, 0, 50),
      steadyLag("60 s sudden death", 60000, 0, 110),
      steadyLag("3 s sudden death, little lag", 3000, 0, LittleLagMs),
      steadyLag("5 s + 100 ms", 5000, 100, 50),
      steadyLag("1 s + 10 ms, little lag", 1000, 10, LittleLagMs),
      steadyLag("1 s + 1 s", 1000, 1000, 110),
      steadyLag("40 moves in 10 s, repeated", 10000, 0, 100, 40),
      steadyLag("1 move in 2 s, repeated", 2000, 0, 300, 1),
  };
  for (Spend how : EverySpend)
    for (const Gui& gui : guis) playGame(gui, how, 120);
}

// The engine's own whole-game and period clocks (a host may send them in
// place of the clock "go" shows): the game clock counts what the side
// used, the lag included.
TEST(TimeControl, TheEnginesOwnClocksSurviveALongGame) {
  constexpr int64_t LagMs = 50;
  struct Own {
    const char* what;
    TimeControl control;
    std::function<int64_t(int32_t number, int64_t used)> left;
  };
  const Own owns[] = {
      {"whole game of 10 s", {TimeWholeGame, 10, 0, 0, 0}, [](int32_t, int64_t used) { return 10000 - used; }},
      // The increment is added once per move played.
      {"whole game of 10 s + 1 s",
       {TimeWholeGameIncrement, 10, 1, 0, 0},
       [](int32_t number, int64_t used) { return 10000 + (number - 1) * 1000 - used; }},
      {"40 moves in 20 s, then 20 in 10 s",
       {TimeMovesPerPeriod, 20, 40, 10, 20},
       [](int32_t number, int64_t used) {
         const int64_t periods = number <= 40 ? 0 : (number - 40 + 19) / 20;
         return 20000 + periods * 10000 - used;
       }},
  };
  for (Spend how : EverySpend)
    for (const Own& own : owns) {
      int64_t used = 0;
      for (int32_t number = 1; number <= 120; ++number) {
        // These clocks show no lag to sample: the plan is given the lag.
        const ClockPlan plan = {int32_t(LagMs), number - 1, own.control.time * 1000, 1};
        used += spentMs(planSearchTime(own.control, number, int32_t(used), plan), how) + LagMs;
        ASSERT_GT(own.left(number, used), 0) << own.what << ", every move lasting its " << spendName(how)
                                             << ": the clock ran out at move " << number;
      }
    }
}

// Where the increment pays each move's lag, the clock still keeps a
// cushion for a stall of the GUI or the machine, however long the game and
// however long each move runs: a clock planned down to a few milliseconds
// loses on the first stall.
TEST(TimeControl, AnIncrementKeepsACushionForAStall) {
  const Gui guis[] = {
      steadyLag("1 s + 10 ms", 1000, 10, LittleLagMs),
      steadyLag("1 s + 1 s", 1000, 1000, LittleLagMs),
      steadyLag("5 s + 100 ms under 50 ms of lag", 5000, 100, 50),
  };
  for (Spend how : EverySpend)
    for (const Gui& gui : guis) EXPECT_GE(playGame(gui, how, 240).leastLeft, 50) << gui.what << ", " << spendName(how);
}

// No move is planned so long that its reply, with the lag, comes after the
// flag: a clock set to 200 ms with 2 s of increment, under the 100 ms of
// lag the moves before showed.
TEST(TimeControl, AReplyWithItsLagComesBeforeTheFlag) {
  constexpr int64_t LagMs = 100;
  newGameClock();
  int32_t now = 0;
  int64_t clock = 5000;
  for (int32_t number = FirstMoveNumber; number < FirstMoveNumber + 3; ++number) {
    const TimeControl control = clockControl(clock, 0, 2000);
    clockSearchBegins(control, White, number, true, now);
    const TimeAllocation plan = planSearchTime(control, number, 0, clockPlan());
    now += plan.targetTime;
    clockSearchEnds(now);
    clock += 2000 - plan.targetTime - LagMs;
  }
  const TimeControl low = clockControl(200, 0, 2000);
  clockSearchBegins(low, White, FirstMoveNumber + 3, true, now);
  const TimeAllocation plan = planSearchTime(low, FirstMoveNumber + 3, 0, clockPlan());
  EXPECT_LT(plan.maxTime + LagMs, 200);
  EXPECT_GT(plan.targetTime, 20);
}

// xboard through polyglot charges a move of seconds only its own time but
// one played at once about 75 ms, so the lag the clocks show in a game's
// long moves is nothing like what its last moves will cost. A one-minute
// game under such a GUI still lasts 100 moves.
TEST(TimeControl, AMinuteLastsWhereShortRepliesCostMoreThanTheLongOnesShowed) {
  const Gui xboard = {"xboard through polyglot", 60000, 0, 0,
                      [](int64_t thinkMs, int32_t) { return std::max<int64_t>(75 - thinkMs, 0); }};
  for (Spend how : EverySpend) playGame(xboard, how, 100);
}

// With the little lag of a GUI over plain pipes, the short clocks of
// engine testing are spent: over a game of 80 moves most of the clock goes
// to thinking, as a player expects, and a game of 90 moves still thinks
// on most of its last moves.
TEST(TimeControl, ShortClocksWithLittleLagAreSpent) {
  const Gui guis[] = {
      steadyLag("1 s + 10 ms", 1000, 10, LittleLagMs), steadyLag("3 s", 3000, 0, LittleLagMs),
      steadyLag("5 s", 5000, 0, LittleLagMs),          steadyLag("10 s", 10000, 0, LittleLagMs),
      steadyLag("1 s + 1 s", 1000, 1000, LittleLagMs),
  };
  for (const Gui& gui : guis) EXPECT_GE(playGame(gui, Spend::Target, 80).spentShare, 0.7) << gui.what;
  // A long game on a short clock is not played at once in its last third.
  const PlayedGame longGame = playGame(steadyLag("3 s", 3000, 0, LittleLagMs), Spend::Target, 90);
  int32_t atOnce = 0;
  for (const PlayedMove& move : longGame.moves) atOnce += move.thinkMs <= 10;
  EXPECT_LE(atOnce, 13);
}

// Without moves to go, the reserve pays the lag of the moves still to
// come and shrinks as they are played, so that what it held is thought
// with: a 10-minute game thinks at least 100 ms a move while 20 s remain,
// a minute thinks past 10 ms while 3 s remain, and a 20-second game under
// 100 ms of lag thinks on each of its first 60 moves (a reserve that
// stood to the end would have the lag eat the rest and play from move 40
// at once).
TEST(TimeControl, TheReserveShrinksAsTheGameGoesOn) {
  struct Case {
    Gui gui;
    int64_t whileAboveMs, leastThinkMs;
  };
  const Case cases[] = {
      {steadyLag("10 minutes under 5 ms", 600000, 0, 5), 20000, 100},
      {steadyLag("1 minute", 60000, 0, LittleLagMs), 3000, 11},
  };
  for (const Case& c : cases) {
    const PlayedGame game = playGame(c.gui, Spend::Target, 150);
    for (size_t i = 0; i < game.moves.size(); ++i) {
      if (game.moves[i].clockMs <= c.whileAboveMs) continue;
      EXPECT_GE(game.moves[i].thinkMs, c.leastThinkMs) << c.gui.what << ", move " << i + 1;
    }
  }
  const PlayedGame lagged = playGame(steadyLag("20 s under 100 ms", 20000, 0, 100), Spend::Target, 60);
  for (size_t i = 0; i < lagged.moves.size(); ++i) EXPECT_GE(lagged.moves[i].thinkMs, 50) << "20 s, move " << i + 1;
}

// When the game's clock cannot pay the lag of the moves to the horizon
// (20 s at 300 ms a move), the plan is for the moves it can pay for: it
// goes on thinking rather than playing every move at once, and still
// lasts a game of 55 moves.
TEST(TimeControl, AClockThatCannotPayTheHorizonStillThinks) {
  const PlayedGame game = playGame(steadyLag("20 s under 300 ms", 20000, 0, 300), Spend::Target, 55);
  int32_t thought = 0;
  for (size_t i = 0; i < 20; ++i) thought += game.moves[i].thinkMs >= 50;
  EXPECT_GE(thought, 12);
}

TEST(TimeControl, MoreTimeLeftNeverGivesLessTimeToThink) {
  // For each kind of clock, the allocation at a growing amount of time,
  // in a game that began with 400 s and has played 20 moves.
  const ClockPlan plan = {int32_t(LittleLagMs), 20, 400000, 1};
  struct Kind {
    const char* what;
    std::function<TimeAllocation(int64_t ms)> at;
  };
  const Kind kinds[] = {
      {"no moves to go", [&](int64_t ms) { return planSearchTime(clockControl(ms, 0), 40, 0, plan); }},
      {"one move to go", [&](int64_t ms) { return planSearchTime(clockControl(ms, 1), 40, 0, plan); }},
      {"30 moves to go", [&](int64_t ms) { return planSearchTime(clockControl(ms, 30), 40, 0, plan); }},
      {"increment of 2 s", [&](int64_t ms) { return planSearchTime(clockControl(ms, 0, 2000), 40, 0, plan); }},
      {"move time", [&](int64_t ms) { return planSearchTime({TimePerMoveMs, int32_t(ms), 0, 0, 0}, 40, 0, plan); }},
      {"seconds per move",
       [&](int64_t ms) { return planSearchTime({TimePerMoveSeconds, int32_t(ms / 1000), 0, 0, 0}, 40, 0, plan); }},
      // The whole-game forms: less used of the same game is more time left.
      {"whole game, early",
       [&](int64_t ms) { return planSearchTime({TimeWholeGame, 400, 0, 0, 0}, 10, int32_t(400000 - ms), plan); }},
      {"whole game, late",
       [&](int64_t ms) { return planSearchTime({TimeWholeGame, 400, 0, 0, 0}, 50, int32_t(400000 - ms), plan); }},
      {"whole game + 2 s",
       [&](int64_t ms) {
         return planSearchTime({TimeWholeGameIncrement, 400, 2, 0, 0}, 50, int32_t(400000 + 100000 - ms), plan);
       }},
      {"moves per period",
       [&](int64_t ms) {
         return planSearchTime({TimeMovesPerPeriod, 400, 40, 100, 20}, 30, int32_t(400000 - ms), plan);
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
// kind of clock and however far the game has gone.
TEST(TimeControl, MoreLagNeverGivesMoreTimeToThink) {
  const TimeControl controls[] = {
      clockControl(1000, 0),      clockControl(3000, 0),        clockControl(60000, 0),
      clockControl(10000, 40),    clockControl(2000, 1),        clockControl(1000, 0, 1000),
      clockControl(5000, 0, 100), {TimeWholeGame, 10, 0, 0, 0}, {TimeMovesPerPeriod, 20, 40, 10, 20}};
  for (const TimeControl& control : controls)
    for (int32_t played : {0, 30, 90, 150}) {
      const int32_t game = std::max(int32_t(clockShownMs(control)), control.time * 1000);
      TimeAllocation before = planSearchTime(control, 21, 0, {0, played, game, 1});
      for (int32_t lag = 1; lag <= 400; ++lag) {
        TimeAllocation a = planSearchTime(control, 21, 0, {lag, played, game, 1});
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
  EXPECT_GE(freshPlan(clockControl(1000, 0, 1000)).targetTime, 400);
  for (int64_t ms : {200, 1000, 3000, 60000})
    for (int32_t increment : {10, 100, 1000, 5000}) {
      const TimeAllocation without = freshPlan(clockControl(ms, 0));
      const TimeAllocation with = freshPlan(clockControl(ms, 0, increment));
      EXPECT_GE(with.targetTime, without.targetTime) << ms << " + " << increment;
      EXPECT_LE(with.maxTime, ms / 2) << ms << " + " << increment;
    }
}

TEST(TimeControl, MoreMovesToGoNeverGiveMoreTimeForThisOne) {
  for (int64_t ms : {800, 5000, 60000, 900000}) {
    int32_t before = INT32_MAX;
    for (int32_t moves = 1; moves <= 80; ++moves) {
      int32_t target = freshPlan(clockControl(ms, moves)).targetTime;
      EXPECT_LE(target, before) << ms << " ms, " << moves << " to go";
      before = target;
    }
  }
}

// A fixed move time is the move's: the timer fires a few milliseconds
// before it ends, for the reply's own way out, and never after it.
TEST(TimeControl, MoveTimeIsUsedToItsEnd) {
  for (int32_t ms : {1, 2, 3, 20, 45, 100, 1000, 5000, 100000}) {
    TimeAllocation a = freshPlan({TimePerMoveMs, ms, 0, 0, 0});
    EXPECT_LE(a.timerTime, ms) << ms;
    EXPECT_EQ(a.maxTime, a.timerTime) << ms;  // no extension past it
    EXPECT_GE(a.timerTime, std::max({ms / 2, ms - 10, 1})) << ms;
    if (ms >= 20) {
      EXPECT_LT(a.timerTime, ms) << ms;
    }
  }
  // Nothing or less is the shortest search the timer can end.
  for (int32_t ms : {0, -5000}) {
    TimeAllocation a = freshPlan({TimePerMoveMs, ms, 0, 0, 0});
    EXPECT_EQ(a.timerTime, 1);
    EXPECT_EQ(a.targetTime, 1);
  }
}

TEST(TimeControl, FixedDepthAndUnknownTypesArmNoTimer) {
  for (int32_t type : {TimeFixedDepth, 7, -1, 1000}) {
    TimeAllocation a = freshPlan({type, 8, 0, 0, 0});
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
    newGameClock();
    clockSearchBegins(control, White, FirstMoveNumber, true, 0);
    TimeAllocation a = planSearchTime(control, FirstMoveNumber, 5000, clockPlan());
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
                       {clockControl(2147483647LL, 0), 2147483647LL},
                       {{TimeWholeGame, 2000000, 0, 0, 0}, 2000000000LL},
                       {{TimePerMoveMs, INT32_MAX, 0, 0, 0}, INT32_MAX}};
  for (const Huge& h : huge) {
    TimeAllocation a = freshPlan(h.control);
    EXPECT_GT(a.targetTime, 1) << h.control.type;
    EXPECT_LE(a.targetTime, a.timerTime) << h.control.type;
    EXPECT_LE(a.timerTime, a.maxTime) << h.control.type;
    EXPECT_LE(a.maxTime, h.clockMs) << h.control.type;
  }
  // Eight times a huge move time is clamped, never wrapped.
  TimeAllocation a = freshPlan({TimePerMoveSeconds, 1000000, 0, 0, 0});
  EXPECT_EQ(a.timerTime, INT32_MAX);
  EXPECT_GT(a.targetTime, 0);
}

// What a GUI's clocks show: one side's clock drops between its two moves
// by what the engine was charged, less the increment, plus the GUI's lag.
// Only one side's consecutive moves of one game on a clock are compared.
TEST(GameClock, ConsecutiveMovesOfOneSideShowTheLag) {
  // A first sample of 80 ms (moves 29 and 30), then the search at move
  // 30 charged 400 ms on 10 s with 100 ms of increment, and one more.
  struct Pair {
    const char* what;
    TimeControl now;
    int32_t number;
    std::vector<int64_t> sameAs;  // the lags of a chain with the same budget
  };
  const Pair pairs[] = {
      {"the next move, 80 ms of lag", clockControl(10000 + 100 - 400 - 80, 0, 100), 31, {80, 80}},
      {"no lag", clockControl(10000 + 100 - 400, 0, 100), 31, {80, 0}},
      // A GUI that charged less than the engine measured shows no lag.
      {"charged less", clockControl(10000 + 100 - 300, 0, 100), 31, {80, 0}},
      {"the same move again", clockControl(9000, 0, 100), 30, {80}},
      {"two moves on", clockControl(9000, 0, 100), 32, {80}},
      {"a clock that rose", clockControl(60000, 0, 100), 31, {80}},
      {"a move time", {TimePerMoveMs, 500, 0, 0, 0}, 31, {80}},
  };
  for (const Pair& pair : pairs) {
    newGameClock();
    const TimeControl first = clockControl(20000, 0, 100);
    clockSearchBegins(first, White, 29, true, 0);
    clockSearchEnds(1000);
    clockSearchBegins(clockControl(20000 + 100 - 1000 - 80, 0, 100), White, 30, true, 5000);
    clockSearchEnds(5000);
    clockSearchBegins(clockControl(10000, 0, 100), White, 30, true, 10000);
    clockSearchEnds(10400);
    clockSearchBegins(pair.now, White, pair.number, true, 20000);
    EXPECT_EQ(clockPlan().lagMs, budgetAfter(pair.sameAs)) << pair.what;
  }
}

// The budget stays high for a GUI whose lag varies (an adapter's 75 to
// 110 ms), keeps ahead of a lag that creeps up a millisecond a move,
// follows a GUI that turns slow after two moves and back when it
// recovers, and is deaf to a single stall among replies of no lag. A
// single sample is no estimate: the plan stays a fresh process's.
TEST(GameClock, LagBudgetIsHighYetDeafToASingleStall) {
  struct Run {
    const char* what;
    std::vector<int64_t> lags;
    int32_t least, most;  // of the budget after the last move
  };
  const int32_t fresh = budgetAfter({});
  const Run runs[] = {
      {"an adapter", {90, 75, 110, 80, 76, 95, 78, 79, 81, 77, 75, 76}, 90, 130},
      {"one stall", {1, 2, 1, 300, 2, 1, 2, 0, 1}, 0, fresh},
      {"turning slow", {1, 2, 1, 2, 100, 101}, 100, 130},
      {"slow, then quick again", {100, 100, 100, 2, 1, 2, 2, 1, 1, 2, 1}, 0, fresh},
      {"a single stall on the first move", {900}, fresh, fresh},
  };
  for (const Run& run : runs) {
    EXPECT_GE(budgetAfter(run.lags), run.least) << run.what;
    EXPECT_LE(budgetAfter(run.lags), run.most) << run.what;
  }
  std::vector<int64_t> creeping;
  for (int64_t lag = 40; lag < 200; ++lag) {
    if (creeping.size() >= 2) {
      EXPECT_GE(budgetAfter(creeping), lag) << "before a lag of " << lag;
    }
    creeping.push_back(lag);
  }
}

// Until the clocks show a lag, a small one is assumed: a GUI that sends
// the position as a text each move (pychess: the move numbers restart, so
// no two moves follow each other) shows none, and under its few
// milliseconds a 3-second game still lasts 120 moves, a game of 80 moves
// spends the clock and the first move thinks.
TEST(GameClock, TheAssumedLagCarriesAGuiThatShowsNone) {
  const Gui pychess = steadyLag("a GUI sending texts, 5 ms", 3000, 0, 5);
  const auto restarted = [](int32_t index) { return FirstMoveNumber + index % 2; };
  for (Spend how : EverySpend) playGame(pychess, how, 120, nullptr, restarted);
  EXPECT_GE(playGame(pychess, Spend::Target, 80, nullptr, restarted).spentShare, 0.7);
  // A fresh process thinks on its first move of a 3-second game.
  EXPECT_GE(freshPlan(clockControl(3000, 0)).targetTime, 30);
}

// Between two moves of the game a GUI may ponder and miss, analyse, or
// search to a fixed time or depth; none of them is a move of the game, and
// the plan of every move stays what it is without them. A ponder that hit
// is the move itself, charged from the ponderhit.
TEST(GameClock, SearchesBetweenMovesLeaveThePlanAlone) {
  const Gui gui = steadyLag("10 s under 50 ms", 10000, 0, 50);
  const std::vector<int32_t> plain = targetsOf(playGame(gui, Spend::Target, 60));
  const auto search = [](const TimeControl& control, bool charged, int32_t ms) {
    return [=](int32_t index, const TimeControl&, int32_t number, int32_t* now) {
      if (index % 3 != 1) return;
      clockSearchBegins(control, White, number, charged, *now);
      *now += ms;
      clockSearchEnds(*now);
    };
  };
  struct Kind {
    const char* what;
    Between between;
  };
  const Kind kinds[] = {
      {"a ponder search that missed",
       [](int32_t index, const TimeControl& clock, int32_t number, int32_t* now) {
         if (index % 3 != 1) return;
         clockSearchBegins(clock, White, number, false, *now);
         *now += 700;
         clockSearchEnds(*now);
       }},
      {"an analysis", search({TimePerMoveSeconds, 60, 0, 0, 0}, false, 3000)},
      {"a search to a fixed time", search({TimePerMoveMs, 300, 0, 0, 0}, true, 300)},
      {"a search to a fixed depth", search({TimeFixedDepth, 8, 0, 0, 0}, true, 40)},
  };
  for (const Kind& kind : kinds)
    EXPECT_EQ(targetsOf(playGame(gui, Spend::Target, 60, kind.between)), plain) << kind.what;
}

// "ucinewgame" starts the plan anew: after a game under 300 ms of lag, a
// game under little lag plans its moves as a fresh process does.
TEST(GameClock, ANewGameForgetsTheLastGamesLag) {
  const Gui quiet = steadyLag("20 s, little lag", 20000, 0, LittleLagMs);
  const std::vector<int32_t> fresh = targetsOf(playGame(quiet, Spend::Target, 10));
  playGame(steadyLag("20 s under 300 ms", 20000, 0, 300), Spend::Target, 30);
  EXPECT_EQ(targetsOf(playGame(quiet, Spend::Target, 10)), fresh);
}

// One odd clock never decides a move: after a search on a clock of
// 2^31 - 1 ms or 10^9 ms (a GUI's analysis on a clock), the game's own
// clock of 10 s is planned as a fresh process plans it, and so are the
// moves after it.
TEST(GameClock, OneOddClockNeverDecidesAMove) {
  const Gui gui = steadyLag("10 s, little lag", 10000, 0, LittleLagMs);
  const std::vector<int32_t> fresh = targetsOf(playGame(gui, Spend::Target, 20));
  for (int64_t odd : {int64_t(INT32_MAX), int64_t(1000000000)}) {
    const Between oddFirst = [=](int32_t index, const TimeControl&, int32_t number, int32_t* now) {
      if (index != 0) return;
      clockSearchBegins(clockControl(odd, 0), White, number - 1, true, *now);
      *now += 300;
      clockSearchEnds(*now);
    };
    EXPECT_EQ(targetsOf(playGame(gui, Spend::Target, 20, oddFirst)), fresh) << odd;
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
