// quillon_uci with the real engine module over pipes: depth, move-time and
// clock searches, sudden-death games under a GUI's lag, an odd clock and a
// new game after a laggy one, "Clear_hash" on a
// large table, promotions written in lower case, a stop after every kind of
// "go" answered at once with no command left waiting behind a search, with
// every best move (and every current move, with its number) checked against
// the plain 8x8 reference's legal moves.
// The build makes the module: when it does not load, these tests fail with
// the loader's reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/control/move.h"
#include "helpers/reference_legal.h"
#include "helpers/start_real_engine.h"
#include "helpers/uci_session.h"

using testing_uci::bestMoveText;
using testing_uci::countPrefix;
using testing_uci::finishUci;
using testing_uci::lastLine;
using testing_uci::ModuleChoice;
using testing_uci::nowMs;
using testing_uci::readFor;
using testing_uci::readLine;
using testing_uci::readUntil;
using testing_uci::sendLine;
using testing_uci::startUci;
using testing_uci::UciProcess;

namespace {

constexpr int ReplyMs = 30000;
const char* startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// How soon "bestmove" must follow a "stop" (and the program end after
// "quit"). The sanitizer and 32-bit builds run slower and share the machine
// with the other test programs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__i386__)
constexpr long long PromptMs = 1000;
#else
constexpr long long PromptMs = 250;
#endif
// Long enough to see that a search does not end by itself.
constexpr int RunningMs = 300;
// The least reply time a clock is held to: the pipes, the process switches
// and the search's start. They take a few milliseconds, but a single reply
// was seen at 102 ms on a shared machine running the whole suite: a clock
// below this time is held to it in the median of its replies, and each
// reply only to the prompt answer of a stop. More in the slow builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__i386__)
constexpr long long TypicalLatencyMs = 100;
#else
constexpr long long TypicalLatencyMs = 25;
#endif

// The engine Move of a "bestmove" text for the side to move of `grid`.
engine::Move moveOfText(const reference::Grid& grid, const std::string& text) {
  if (text.size() < 4) return engine::noMove;
  int32_t from = (text[1] - '1') * 16 + (text[0] - 'a');
  int32_t to = (text[3] - '1') * 16 + (text[2] - 'a');
  int32_t piece = engine::PromoteQueen;
  if (text.size() == 5) {
    if (text[4] == 'r') piece = engine::PromoteRook;
    if (text[4] == 'b') piece = engine::PromoteBishop;
    if (text[4] == 'n') piece = engine::PromoteKnight;
  }
  int32_t toByte = piece == engine::PromoteQueen ? to : engine::underPromotionByte(to, piece, grid.side);
  return engine::makeMove16(from, toByte);
}

// The reference's grid after the start position and `moves` (coordinate
// texts, one blank between them).
reference::Grid gridAfter(const std::string& moves) {
  reference::Grid grid = reference::gridFromFullFen(startFen);
  for (size_t at = 0; at + 4 <= moves.size(); at += 5)
    grid = reference::playOnGrid(grid, moveOfText(grid, moves.substr(at, 4)));
  return grid;
}

// The node count of the last line that scores the search.
long long lastNodeCount(const std::vector<std::string>& lines) {
  long long nodes = -1;
  for (const std::string& line : lines)
    if (line.find(" score ") != std::string::npos) nodes = testing_uci::infoNumber(line, "nodes", -1);
  return nodes;
}

// Expects one legal "bestmove" for `grid` at the end of `lines`, and no
// other "bestmove" before it.
void expectOneLegalBestMove(const std::vector<std::string>& lines, const reference::Grid& grid,
                            const std::string& what) {
  ASSERT_FALSE(lines.empty()) << what;
  EXPECT_EQ(countPrefix(lines, "bestmove "), 1) << what;
  EXPECT_TRUE(reference::isLegal(grid, moveOfText(grid, bestMoveText(lines)))) << what << ": " << lines.back();
}

}  // namespace

// Every move the engine writes in coordinate form carries its promotion
// letter in lower case, as the protocol has it: the best move and the
// ponder move, the moves of a principal variation and the current moves
// (all four promotions of the pawn among them). A GUI that forwards the
// move to another program, or a board library that checks it, refuses an
// upper-case letter.
TEST(UciEngine, PromotionsAreWrittenInLowerCase) {
  UciProcess p;
  START_REAL_ENGINE(p, ReplyMs);
  // White promotes; Black's best reply is a promotion with check.
  sendLine(&p, "position fen 8/4P3/8/8/8/8/k2p4/7K w - - 0 1");
  sendLine(&p, "go depth 8");
  std::vector<std::string> lines = readUntil(&p, "bestmove", ReplyMs);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "bestmove e7e8q ponder d2d1q");
  std::vector<std::string> currentPromotions;
  bool variationPromotes = false;
  for (const std::string& line : lines) {
    std::vector<std::string> texts;  // the move texts of the line
    if (line.rfind("info currmove ", 0) == 0) {
      texts.push_back(line.substr(14, line.find(' ', 14) - 14));
      if (texts.back().size() == 5) currentPromotions.push_back(texts.back());
    } else if (line.find(" pv ") != std::string::npos) {
      std::string rest = line.substr(line.find(" pv ") + 4);
      for (size_t at = 0; at < rest.size();) {
        size_t end = rest.find(' ', at);
        if (end == std::string::npos) end = rest.size();
        if (end > at) texts.push_back(rest.substr(at, end - at));
        at = end + 1;
      }
      variationPromotes = variationPromotes || rest.find("e7e8q d2d1q") != std::string::npos;
    }
    for (const std::string& text : texts) {
      if (text.size() == 5) {
        EXPECT_NE(std::string("qrbn").find(text[4]), std::string::npos) << line;
      }
    }
  }
  EXPECT_TRUE(variationPromotes);
  std::sort(currentPromotions.begin(), currentPromotions.end());
  currentPromotions.erase(std::unique(currentPromotions.begin(), currentPromotions.end()), currentPromotions.end());
  EXPECT_EQ(currentPromotions, (std::vector<std::string>{"e7e8b", "e7e8n", "e7e8q", "e7e8r"}));
  EXPECT_EQ(finishUci(&p, ReplyMs), 1);
}

// Every "info currmove" names a legal move of the searched position, and a
// search counts its moves from 1, never beyond the legal move count, also
// when the search before it was of another position. The positions have
// pinned pieces and king moves onto attacked squares, moves that are
// pseudo-legal but leave the king in check.
TEST(UciEngine, CurrentMovesAreLegalAndCountedFromOneInEverySearch) {
  UciProcess p;
  START_REAL_ENGINE(p, ReplyMs);
  const char* fens[] = {"4k3/4r3/8/8/1b6/8/3NB3/4K3 w - - 0 1", "3k4/8/8/3q4/8/2B5/3R4/3K2r1 w - - 0 1",
                        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                        "8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1", "4k3/8/8/8/8/2n5/3q4/R3K2R w KQ - 0 1"};
  for (int run = 0; run < 10; ++run) {
    const std::string fen = fens[run % 5];
    const reference::Grid grid = reference::gridFromFullFen(fen);
    const int legalCount = int(reference::legalMoves(grid).size());
    sendLine(&p, "position fen " + fen);
    sendLine(&p, "go depth " + std::to_string(5 + run % 3));
    bool first = true;
    for (const std::string& line : readUntil(&p, "bestmove", ReplyMs)) {
      if (line.rfind("info currmove ", 0) != 0) continue;
      char text[8] = {};
      int number = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "info currmove %7s currmovenumber %d", text, &number), 2) << line;
      EXPECT_TRUE(reference::isLegal(grid, moveOfText(grid, text))) << fen << ": " << line;
      if (first) {
        EXPECT_EQ(number, 1) << fen << ": the first " << line;
      }
      EXPECT_GE(number, 1) << fen << ": " << line;
      EXPECT_LE(number, legalCount) << fen << ": " << line;
      first = false;
    }
    EXPECT_FALSE(first) << fen << ": no current move shown";
  }
  EXPECT_EQ(finishUci(&p, ReplyMs), 1);
}

// The deepest iteration that reported a principal variation.
static int deepestPvDepth(const std::vector<std::string>& lines) {
  int deepest = 0;
  for (const std::string& line : lines)
    if (line.rfind("info depth ", 0) == 0 && line.find(" pv ") != std::string::npos)
      deepest = std::max(deepest, std::atoi(line.c_str() + 11));
  return deepest;
}

// Clocks from a millisecond to two seconds, with and without increment, on
// both sides, the positions searched again and again so that the table
// warms up: no reply comes later than the side's clock (a clock of a few
// milliseconds is held to the usual latency of the pipes and the process).
// Without moves to go such a clock is what the lag of the game's coming
// moves will cost, and the move is played at once; with moves to go a
// clock under a second is used, not answered at the first depths.
TEST(UciEngine, ShortClocksAreUsedAndNeverOverrun) {
  UciProcess p;
  START_REAL_ENGINE(p, ReplyMs);
  sendLine(&p, "setoption name Threads value 1");
  const char* games[] = {"", "e2e4 e7e5 g1f3 b8c6 f1b5", "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6"};
  const int clocks[] = {1, 20, 100, 200, 900, 1999};
  std::vector<double> shares;  // time used / clock, for clocks under a second
  std::vector<long long> tiny;  // reply times for clocks under the typical latency
  // The second round finds the table warm, and has an increment.
  for (int increment : {0, 100}) {
    for (const char* moves : games) {
      const std::string list = moves;
      const reference::Grid grid = gridAfter(list);
      for (int clock : clocks) {
        sendLine(&p, "position startpos" + (list.empty() ? std::string() : " moves " + list));
        const std::string go = "go wtime " + std::to_string(clock) + " btime " + std::to_string(clock) + " winc " +
                               std::to_string(increment) + " binc " + std::to_string(increment);
        long long elapsed = 0;
        std::vector<std::string> lines = sendAndRead(&p, go, "bestmove", ReplyMs, &elapsed);
        const std::string what = go + " after \"" + list + "\"";
        expectOneLegalBestMove(lines, grid, what);
        EXPECT_LT(elapsed, clock < TypicalLatencyMs ? PromptMs : clock) << what;
        if (clock < TypicalLatencyMs) tiny.push_back(elapsed);
        if (clock != 200 && clock != 900) continue;
        const std::string toGo = go + " movestogo 2";
        lines = sendAndRead(&p, toGo, "bestmove", ReplyMs, &elapsed);
        expectOneLegalBestMove(lines, grid, toGo);
        EXPECT_LT(elapsed, clock) << toGo;
        shares.push_back(double(elapsed) / clock);
      }
    }
  }
  std::sort(tiny.begin(), tiny.end());
  EXPECT_LT(tiny[tiny.size() / 2], TypicalLatencyMs);
  // Two moves to go leave a good part of the clock to this one.
  std::sort(shares.begin(), shares.end());
  EXPECT_GE(shares[shares.size() / 2], 0.05);
  EXPECT_EQ(finishUci(&p, ReplyMs), 1);
}

// A depth search ends at its depth; a move time is kept (the reply comes
// before it ends, with room for the GUI's lag, yet uses most of it); a
// clock is not spent on one move. A depth beside a clock limits the
// iterations and keeps the clock's timer; a move time is the move's time
// whatever clocks come with it, and a depth beside a move time limits it as
// well. (Either order of the words reaches the engine alike: the stand-in's
// "go" transcript checks that.)
TEST(UciEngine, DepthAndMoveTimeCombineWithClocks) {
  UciProcess p;
  START_REAL_ENGINE(p, ReplyMs);
  sendLine(&p, "setoption name Threads value 1");
  const reference::Grid start = reference::gridFromFullFen(startFen);
  struct Combined {
    const char* go;
    int fewestPlies, mostPlies;  // of the deepest iteration
    long long leastMs, mostMs;   // of the reply
  };
  const Combined searches[] = {
      {"go depth 5", 5, 5, 0, ReplyMs},
      {"go movetime 500", 1, 60, 250, 500 + 150},
      {"go wtime 10000 btime 10000", 1, 60, 0, 4300 + 150},
      {"go wtime 2000 btime 2000 depth 30", 3, 30, 0, 1999},
      {"go wtime 600000 btime 600000 depth 4", 4, 4, 0, 1999},
      {"go movetime 5000 depth 4", 4, 4, 0, 1999},
      {"go wtime 60000 btime 60000 movetime 200", 1, 60, 100, 200 + PromptMs},
  };
  for (const Combined& search : searches) {
    sendLine(&p, "position startpos");
    long long elapsed = 0;
    std::vector<std::string> lines = sendAndRead(&p, search.go, "bestmove", ReplyMs, &elapsed);
    expectOneLegalBestMove(lines, start, search.go);
    EXPECT_GE(deepestPvDepth(lines), search.fewestPlies) << search.go;
    EXPECT_LE(deepestPvDepth(lines), search.mostPlies) << search.go;
    EXPECT_GE(elapsed, search.leastMs) << search.go;
    EXPECT_LE(elapsed, search.mostMs) << search.go;
  }
  EXPECT_EQ(finishUci(&p, ReplyMs), 1);
}

// Sudden-death self-play over pipes: the engine plays both sides, from one
// opening after another on the same two clocks of `clockMs`, each reply
// charged what it took plus a GUI's lag, until each side has made
// `movesEach` replies. Every reply must be a legal move of the reference
// ("0000" only where there is none) and come before its side's flag. A
// finished game (the program reports its result) is followed by a new one
// on the clocks as they stand. The smaller share of its clock a side spent.
namespace {

double playSuddenDeath(UciProcess* p, long long clockMs, long long lagMs, int movesEach) {
  const char* openings[] = {"", "e2e4 c7c5", "d2d4 g8f6", "c2c4", "e2e4 e7e5", "b2b3", "f2f4", "g1f3"};
  long long clock[2] = {clockMs, clockMs};  // White's, Black's
  int replies[2] = {0, 0};
  int games = 0;
  std::string moves = openings[0];
  reference::Grid grid = reference::gridFromFullFen(startFen);
  while (replies[0] < movesEach || replies[1] < movesEach) {
    const int mover = grid.side > 0 ? 0 : 1;
    sendLine(p, "position startpos" + (moves.empty() ? std::string() : " moves " + moves));
    const std::string go = "go wtime " + std::to_string(clock[0]) + " btime " + std::to_string(clock[1]);
    long long elapsed = 0;
    std::vector<std::string> lines = sendAndRead(p, go, "bestmove", ReplyMs, &elapsed);
    clock[mover] -= elapsed + lagMs;
    replies[mover] += 1;
    if (clock[mover] <= 0) {
      ADD_FAILURE() << (mover == 0 ? "White" : "Black") << " ran out at its move " << replies[mover];
      return 0;
    }
    const std::string text = bestMoveText(lines);
    const bool noMoves = reference::legalMoves(grid).empty();
    if (!noMoves) {
      const engine::Move move = moveOfText(grid, text);
      if (!reference::isLegal(grid, move)) {
        ADD_FAILURE() << "after \"" << moves << "\": " << lastLine(lines);
        return 0;
      }
      grid = reference::playOnGrid(grid, move);
    } else if (text != "0000") {
      ADD_FAILURE() << "after \"" << moves << "\", which has no move: " << lastLine(lines);
      return 0;
    }
    if (noMoves || countPrefix(lines, "info string result") > 0) {
      moves = openings[++games % 8];
      grid = gridAfter(moves);
      continue;
    }
    moves += (moves.empty() ? "" : " ") + text;
  }
  return 1.0 - double(std::max(clock[0], clock[1])) / double(clockMs);
}

}  // namespace

// Sudden-death games of 120 moves a side on a 10-second clock, each reply
// charged a GUI's lag of 50 ms (what xboard with polyglot, or a referee,
// charges): neither clock ever runs out. The lag alone costs 6 s of the
// 10; a plan that spends a share of the whole clock each move, blind to
// the lag its clocks show, loses on time in the sixties.
TEST(UciEngine, SuddenDeathUnderAGuiLagNeverRunsTheClockOutAndPlaysLegalMoves) {
  UciProcess p;
  START_REAL_ENGINE(p, ReplyMs);
  sendLine(&p, "setoption name Threads value 1");
  playSuddenDeath(&p, 10000, 50, 120);
  EXPECT_EQ(finishUci(&p, ReplyMs), 1);
}

// A short clock under the little lag of a tester's GUI (2 ms a reply) is
// spent: over 60 moves a side on 3 seconds, most of it goes to thinking,
// and neither clock runs out.
TEST(UciEngine, ShortSuddenDeathWithLittleLagIsSpent) {
  UciProcess p;
  START_REAL_ENGINE(p, ReplyMs);
  sendLine(&p, "setoption name Threads value 1");
  EXPECT_GT(playSuddenDeath(&p, 3000, 2, 60), 0.5);
  EXPECT_EQ(finishUci(&p, ReplyMs), 1);
}

namespace {

// How long White's "go" on both clocks at `clockMs` after `moves` took.
long long replyOnClock(UciProcess* p, const std::string& moves, long long clockMs) {
  sendLine(p, "position startpos" + (moves.empty() ? std::string() : " moves " + moves));
  const std::string clock = std::to_string(clockMs);
  long long elapsed = 0;
  sendAndRead(p, "go wtime " + clock + " btime " + clock, "bestmove", ReplyMs, &elapsed);
  return elapsed;
}

}  // namespace

// One odd clock never decides a move: a GUI's analysis with a clock of
// 2^31 - 1 ms (or 10^9 ms), stopped, then the game's own 10 seconds at the
// side's next move. That move and the next are planned as a fresh process
// plans them: a few hundred milliseconds, neither the seconds that a drop
// of two billion milliseconds read as lag would give nor the moves at once
// it would leave after.
TEST(UciEngine, OneOddClockNeverDecidesAMove) {
  UciProcess p;
  START_REAL_ENGINE(p, ReplyMs);
  sendLine(&p, "setoption name Threads value 1");
  sendLine(&p, "setoption name OwnBook value false");
  for (const char* odd : {"2147483647", "1000000000"}) {
    sendLine(&p, "ucinewgame");
    sendLine(&p, "position startpos");
    sendLine(&p, std::string("go wtime ") + odd + " btime " + odd);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    long long elapsed = 0;
    sendAndRead(&p, "stop", "bestmove", ReplyMs, &elapsed);
    const long long first = replyOnClock(&p, "e2e4 e7e5", 10000);
    const long long second = replyOnClock(&p, "e2e4 e7e5 g1f3 b8c6", 10000 - first);
    EXPECT_GE(first, 40) << odd;
    EXPECT_LE(first, 1500) << odd;
    EXPECT_GE(second, 40) << odd;
  }
  EXPECT_EQ(finishUci(&p, ReplyMs), 1);
}

// "ucinewgame" starts the plan anew: after a game whose clocks showed
// 300 ms of lag a move, a new game on 20 seconds under no lag thinks on
// its first moves as a fresh process does (a few hundred milliseconds),
// where the old game's lag would have it play them at once.
TEST(UciEngine, ANewGameForgetsTheLastGamesLag) {
  UciProcess p;
  START_REAL_ENGINE(p, ReplyMs);
  sendLine(&p, "setoption name Threads value 1");
  sendLine(&p, "setoption name OwnBook value false");
  const char* const moves[] = {"", "e2e4 e7e5", "e2e4 e7e5 g1f3 b8c6", "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6",
                               "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6"};
  sendLine(&p, "ucinewgame");
  long long clock = 20000;
  for (const char* line : moves) clock -= replyOnClock(&p, line, clock) + 300;
  sendLine(&p, "ucinewgame");
  clock = 20000;
  std::vector<long long> replies;
  for (int i = 0; i < 3; ++i) {
    replies.push_back(replyOnClock(&p, moves[i], clock));
    clock -= replies.back();
  }
  for (size_t i = 0; i < replies.size(); ++i) EXPECT_GE(replies[i], 100) << "move " << i + 1;
  EXPECT_EQ(finishUci(&p, ReplyMs), 1);
}

// The first move of a fresh engine, before any lag has been seen: a move
// time is used to its end and never overrun; a second of increment beside
// a second of clock is largely thought with.
TEST(UciEngine, MoveTimeAndIncrementAreThoughtWith) {
  UciProcess p;
  START_REAL_ENGINE(p, ReplyMs);
  sendLine(&p, "setoption name Threads value 1");
  struct Timed {
    const char* go;
    long long leastMs, mostMs;  // the median reply of five
  };
  const Timed timed[] = {
      {"go movetime 100", 90, 105},
      {"go wtime 1000 btime 1000 winc 1000 binc 1000", 250, 999},
  };
  for (const Timed& t : timed) {
    std::vector<long long> replies;
    for (int i = 0; i < 5; ++i) {
      sendLine(&p, "ucinewgame");
      sendLine(&p, i % 2 == 0 ? "position startpos" : "position startpos moves e2e4");
      long long elapsed = 0;
      sendAndRead(&p, t.go, "bestmove", ReplyMs, &elapsed);
      replies.push_back(elapsed);
    }
    std::sort(replies.begin(), replies.end());
    EXPECT_GE(replies[2], t.leastMs) << t.go;
    EXPECT_LE(replies[2], t.mostMs) << t.go;
  }
  EXPECT_EQ(finishUci(&p, ReplyMs), 1);
}

// With "Clear_hash" on a table of 4 GB, every search starts on an empty
// table: the same search counts the same nodes as on the fresh table, also
// after other searches filled it (and without "Clear_hash" it finds their
// results and counts far fewer). And the reply still comes within the
// GUI's clock, also for a "go" sent the moment the last "bestmove" came:
// zeroing the table takes longer than a move of 5 or 20 ms. A fixed depth of six
// plies never splits, so one helper beside the main thread changes nothing.
TEST(UciEngine, ClearHashEmptiesALargeTableWithinTheClock) {
  UciProcess p;
  START_REAL_ENGINE(p, ReplyMs);
  sendLine(&p, "setoption name Threads value 1");
  sendLine(&p, "setoption name Hash value 4095");
  sendLine(&p, "setoption name Clear_hash value true");
  long long elapsed = 0;
  ASSERT_EQ(lastLine(sendAndRead(&p, "isready", "readyok", ReplyMs, &elapsed)), "readyok");
  // The pipes' share of a reply, in the median of a "go"'s four replies; a
  // single reply may meet a stall of the machine, but zeroing the table
  // takes far longer than this bound.
  constexpr long long PipeSlackMs = 25;
  constexpr long long StallMs = 250;
  sendLine(&p, "position startpos moves e2e4 e7e5 g1f3");
  sendLine(&p, "go depth 6");
  const long long freshNodes = lastNodeCount(readUntil(&p, "bestmove", ReplyMs));
  ASSERT_GT(freshNodes, 0);
  const char* shortGos[] = {"go movetime 20", "go wtime 300 btime 300", "go movetime 5"};
  std::vector<long long> replies[3];
  for (int run = 0; run < 4; ++run) {
    const std::string what = "run " + std::to_string(run);
    sendLine(&p, run % 2 == 0 ? "go movetime 300" : "go depth 9");
    ASSERT_FALSE(bestMoveText(readUntil(&p, "bestmove", ReplyMs)).empty()) << what;
    for (int i = 0; i < 3; ++i) {
      ASSERT_FALSE(bestMoveText(sendAndRead(&p, shortGos[i], "bestmove", ReplyMs, &elapsed)).empty())
          << what << ": " << shortGos[i];
      EXPECT_LE(elapsed, StallMs) << what << ": " << shortGos[i];
      replies[i].push_back(elapsed);
    }
    sendLine(&p, "go depth 6");
    EXPECT_EQ(lastNodeCount(readUntil(&p, "bestmove", ReplyMs)), freshNodes) << what;
  }
  for (int i = 0; i < 3; ++i) {
    std::sort(replies[i].begin(), replies[i].end());
    const long long clockMs = std::atoll(std::strrchr(shortGos[i], ' ') + 1);
    EXPECT_LE(replies[i][replies[i].size() / 2], clockMs + PipeSlackMs) << shortGos[i];
  }
  sendLine(&p, "setoption name Clear_hash value false");
  sendLine(&p, "go depth 6");
  EXPECT_LT(lastNodeCount(readUntil(&p, "bestmove", ReplyMs)), freshNodes / 2);
  EXPECT_EQ(finishUci(&p, ReplyMs), 1);
}

// Every "stop" reaches the engine at once: "bestmove" follows promptly for
// every kind of "go", also a fixed depth whose single iteration could take
// minutes and a stop that comes before any line; searches that only a stop
// or a ponderhit can end do not end by themselves; no command waits behind
// a search (each stops it first); "quit" ends the program at once.
TEST(UciEngine, EveryStopIsAnsweredAtOnceAndNothingWaitsBehindASearch) {
  UciProcess p;
  START_REAL_ENGINE(p, ReplyMs);
  // One search thread, so that the bound measures the stop and not the
  // scheduling of helpers on a machine shared with other tests.
  sendLine(&p, "setoption name Threads value 1");
  const reference::Grid start = reference::gridFromFullFen(startFen);
  long long elapsed = 0;

  // Searches that only a stop ends, and searches stopped 10 or 50 ms after
  // they began. "nodes" and "mate" are not supported and run as a search on
  // an empty clock, which may end before its stop.
  struct StoppedGo {
    const char* go;
    int stopAfterMs;  // 0: after RunningMs, checking that it is still running
  };
  const StoppedGo searches[] = {
      {"go infinite", 0},           {"go depth 40", 0},          {"go movetime 100000", 0},
      {"go wtime 600000 btime 600000", 0}, {"go ponder wtime 600000 btime 600000", 0},
      {"go depth 25", 50},          {"go infinite", 10},         {"go depth 30", 10},
      {"go nodes 1000", 10},        {"go mate 3", 10},
  };
  for (const StoppedGo& search : searches) {
    sendLine(&p, "position startpos");
    sendLine(&p, search.go);
    std::vector<std::string> before;
    if (search.stopAfterMs == 0) {
      before = readFor(&p, RunningMs);
      EXPECT_EQ(countPrefix(before, "bestmove"), 0) << search.go << " ended without a stop";
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(search.stopAfterMs));
    }
    std::vector<std::string> lines = sendAndRead(&p, "stop", "bestmove", ReplyMs, &elapsed);
    EXPECT_LE(elapsed, PromptMs) << search.go;
    lines.insert(lines.begin(), before.begin(), before.end());
    expectOneLegalBestMove(lines, start, search.go);
  }

  // A ponder search goes on past its time until "ponderhit" gives it the
  // clock; it then ends by itself.
  sendLine(&p, "go ponder wtime 2000 btime 2000");
  EXPECT_EQ(countPrefix(readFor(&p, RunningMs), "bestmove"), 0);
  sendLine(&p, "ponderhit");
  expectOneLegalBestMove(readUntil(&p, "bestmove", ReplyMs), start, "ponderhit");

  // The fixed-depth transcript that froze: the stop after the iteration's
  // first line, then a new position and "isready".
  sendLine(&p, "go depth 30");
  readUntil(&p, "info depth 30 nodes", ReplyMs);
  expectOneLegalBestMove(sendAndRead(&p, "stop", "bestmove", ReplyMs, &elapsed), start, "go depth 30");
  EXPECT_LE(elapsed, PromptMs);
  sendLine(&p, "position startpos moves e2e4");
  EXPECT_EQ(lastLine(sendAndRead(&p, "isready", "readyok", ReplyMs, &elapsed)), "readyok");
  EXPECT_LE(elapsed, PromptMs);

  // Commands that change what a search reads stop it first: each search
  // ends with its move at once, and the command is carried out. A "go"
  // during a search ends it too; the new search's move may come before or
  // after "readyok".
  const reference::Grid afterE4 = reference::playOnGrid(start, 0x3414);
  const char* runningGo[] = {"go depth 40", "go infinite", "go ponder wtime 600000 btime 600000", "go infinite"};
  const char* nextCommand[] = {"position startpos moves e2e4", "setoption name Hash value 32", "ucinewgame",
                               "go depth 1"};
  for (int i = 0; i < 4; ++i) {
    const std::string what = std::string(runningGo[i]) + ", then " + nextCommand[i];
    sendLine(&p, runningGo[i]);
    readUntil(&p, "info depth", ReplyMs);
    // The running search's move comes as promptly as after a "stop"; the
    // command's own work (a new table, say) is then done before "readyok".
    std::vector<std::string> lines = sendAndRead(&p, nextCommand[i], "bestmove", ReplyMs, &elapsed);
    EXPECT_LE(elapsed, PromptMs) << what;
    sendLine(&p, "isready");
    for (const std::string& line : readUntil(&p, "readyok", ReplyMs)) lines.push_back(line);
    EXPECT_EQ(lastLine(lines), "readyok") << what;
    const int moves = i == 3 ? 2 : 1;
    if (countPrefix(lines, "bestmove") < moves)
      for (const std::string& line : readUntil(&p, "bestmove", ReplyMs)) lines.push_back(line);
    EXPECT_EQ(countPrefix(lines, "bestmove"), moves) << what;
    for (const std::string& line : lines) {
      if (line.rfind("bestmove ", 0) != 0) continue;
      EXPECT_TRUE(reference::isLegal(afterE4, moveOfText(afterE4, bestMoveText({line})))) << what << ": " << line;
    }
  }

  // "quit" during a search that only a stop could end.
  sendLine(&p, "go depth 40");
  readUntil(&p, "info depth", ReplyMs);
  const long long quitAt = nowMs();
  sendLine(&p, "quit");
  EXPECT_EQ(finishUci(&p, ReplyMs), 1);
  EXPECT_LE(nowMs() - quitAt, PromptMs);
}
