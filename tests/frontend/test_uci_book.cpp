// The opening book over pipes: a book file written beside the program
// answers "go" at once with one information line and "bestmove" (a
// promotion in lower case), holds its move back in ponder mode until
// "ponderhit" or "stop", is skipped in infinite analysis, and a book
// switched off or missing lets the engine search; a long "Book_file" is
// used whole. A book switched on is used whatever the order of the options
// that name it and switch it on, and a book named anew while switched off
// is read from its new file once switched on again; one that cannot be
// opened is named in an "info string" line and switches "OwnBook" off.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/board/setup.h"
#include "engine/hash/hash.h"
#include "frontend/game_position.h"
#include "helpers/book_file.h"
#include "helpers/uci_process.h"
#include "helpers/uci_session.h"

using testing_book::bookEntryBytes;
using testing_uci::bestMoveText;
using testing_uci::countPrefix;
using testing_uci::finishUci;
using testing_uci::ModuleChoice;
using testing_uci::readAvailable;
using testing_uci::readUntil;
using testing_uci::sendLine;
using testing_uci::startUci;
using testing_uci::UciProcess;
using testing_uci::writeFileInDirectory;

namespace {

constexpr int ReplyMs = 10000;
constexpr int QuietMs = 300;

// The book entry that names `move` in the start position (key 0x5610748B,
// lock 0x46CE).
std::string startPositionEntry(uint16_t move) { return bookEntryBytes(0x5610748B, 0x46CE, move, 10); }

// The start position names e2e4; after 1.e4 (0xA5943AEB / 0x6FE9) the book
// names e7e5. In byte order the start position's entry comes first.
std::string openingBook() { return startPositionEntry(0x3414) + bookEntryBytes(0xA5943AEB, 0x6FE9, 0x4464, 10); }

// The program with that book named before the start.
void startWithBook(UciProcess* p) {
  ASSERT_TRUE(startUci(p, ModuleChoice::StubModule));
  writeFileInDirectory(p, "opening.bin", openingBook());
  sendLine(p, "setoption name Book_file value opening.bin");
  sendLine(p, "isready");
  std::vector<std::string> lines = readUntil(p, "readyok", ReplyMs);
  for (const std::string& line : lines) ASSERT_NE(line, "No such file or directory");
}

const char* bookLine = "info depth 0 score cp 0 nodes 0 nps 0 tbhits 0 time 0 hashfull 0 multipv 1 pv  e2e4";

// Whether an "info string" line names the file and the system's reason.
bool namesFileAndReason(const std::vector<std::string>& lines, const std::string& file, const std::string& reason) {
  for (const std::string& line : lines)
    if (line.rfind("info string ", 0) == 0 && line.find(file) != std::string::npos &&
        line.find(reason) != std::string::npos)
      return true;
  return false;
}

// The output of a short "go" from the start position, up to "bestmove".
std::vector<std::string> goFromStart(UciProcess* p) {
  sendLine(p, "position startpos");
  sendLine(p, "go movetime 50");
  return readUntil(p, "bestmove", ReplyMs);
}

}  // namespace

TEST(UciBook, BookMoveAnswersAtOnceWithoutASearch) {
  UciProcess p;
  startWithBook(&p);
  sendLine(&p, "go wtime 10000 btime 10000");
  std::vector<std::string> expected = {"stub setTimeControl 6 10 0 0 0", bookLine, "bestmove e2e4"};
  EXPECT_EQ(readUntil(&p, "bestmove", ReplyMs), expected);
  EXPECT_EQ(finishUci(&p, ReplyMs), 1);
}

TEST(UciBook, PonderModeHoldsTheBookMoveUntilPonderHitOrStop) {
  UciProcess p;
  startWithBook(&p);
  sendLine(&p, "go ponder");
  std::vector<std::string> lines = readAvailable(&p, QuietMs);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), bookLine);
  sendLine(&p, "ponderhit");
  lines = readUntil(&p, "bestmove", ReplyMs);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "bestmove e2e4");
  sendLine(&p, "go ponder");
  readAvailable(&p, QuietMs);
  sendLine(&p, "stop");
  lines = readUntil(&p, "bestmove", ReplyMs);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "bestmove e2e4");
  EXPECT_EQ(finishUci(&p, ReplyMs), 1);
}

TEST(UciBook, InfiniteAnalysisAndOwnBookOffSearch) {
  UciProcess p;
  startWithBook(&p);
  sendLine(&p, "go infinite");
  std::vector<std::string> lines = readUntil(&p, "stub think", ReplyMs);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "stub think 1 2");
  sendLine(&p, "stop");
  readUntil(&p, "bestmove", ReplyMs);
  sendLine(&p, "setoption name OwnBook value false");
  sendLine(&p, "go depth 1");
  lines = readUntil(&p, "bestmove", ReplyMs);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "bestmove g1f3 ponder g8f6");
  EXPECT_EQ(finishUci(&p, ReplyMs), 1);
}

// A book move that promotes is written in lower case like the search's:
// White's pawn on e7 under-promotes to a knight (to-byte e8 + 0x30).
TEST(UciBook, PromotionFromTheBookIsWrittenInLowerCase) {
  const char* fen = "8/4P3/8/8/8/8/8/k3K3 w - - 0 1";
  engine::initHashAndKeys(1u << 20);
  frontend::initMirror();
  ASSERT_EQ(engine::setUpGame(&frontend::gamePosition, fen), 0);
  UciProcess p;
  ASSERT_TRUE(startUci(&p, ModuleChoice::StubModule));
  writeFileInDirectory(&p, "promotion.bin",
                       bookEntryBytes(frontend::gamePosition.key, frontend::gamePosition.lock, 0xA464, 10));
  sendLine(&p, "setoption name Book_file value promotion.bin");
  sendLine(&p, std::string("position fen ") + fen);
  sendLine(&p, "go wtime 10000 btime 10000");
  std::vector<std::string> lines = readUntil(&p, "bestmove", ReplyMs);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "bestmove e7e8n");
  EXPECT_EQ(finishUci(&p, ReplyMs), 1);
}

// "Book_file" is used whole, however long. The first 3,999 characters of
// this name ("./" again and again, then the book's name) name the book;
// the whole names a file that does not exist: the system's error text
// comes, "OwnBook" turns false and the engine searches.
TEST(UciBook, LongBookFileIsUsedWhole) {
  UciProcess p;
  startWithBook(&p);
  std::string name;
  while (name.size() + 2 + std::string("opening.bin").size() <= 3999) name += "./";
  name += "opening.bin";
  ASSERT_EQ(name.size(), 3999u);
  sendLine(&p, "setoption name Book_file value " + name + "x");
  sendLine(&p, "isready");
  std::vector<std::string> lines = readUntil(&p, "readyok", ReplyMs);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "No such file or directory"), lines.end());
  sendLine(&p, "uci");
  lines = readUntil(&p, "uciok", ReplyMs);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "option name OwnBook type check default false"), lines.end());
  sendLine(&p, "go depth 1");
  lines = readUntil(&p, "bestmove", ReplyMs);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "bestmove g1f3 ponder g8f6");
  EXPECT_EQ(finishUci(&p, ReplyMs), 1);
}

// A book switched on is used, whether the controller names the file before
// or after switching it on, and after a start whose default book was
// missing (which switched it off): the game's first "go" plays the book's
// move without a search.
TEST(UciBook, BookSwitchedOnIsUsedInEitherOrderOfTheOptions) {
  struct Start {
    const char* name;
    std::vector<std::string> lines;  // sent before "isready"
    const char* missingText;         // the start's error text, or null
  };
  const Start starts[] = {
      {"switched off", {"setoption name OwnBook value false"}, nullptr},
      {"default book missing", {}, "No such file or directory"},
  };
  const std::vector<std::vector<std::string>> orders = {
      {"setoption name Book_file value opening.bin", "setoption name OwnBook value true"},
      {"setoption name OwnBook value true", "setoption name Book_file value opening.bin"},
  };
  for (const Start& start : starts)
    for (const std::vector<std::string>& order : orders) {
      SCOPED_TRACE(std::string(start.name) + ", then " + order[0]);
      UciProcess p;
      ASSERT_TRUE(startUci(&p, ModuleChoice::StubModule));
      for (const std::string& line : start.lines) sendLine(&p, line);
      sendLine(&p, "isready");
      std::vector<std::string> lines = readUntil(&p, "readyok", ReplyMs);
      if (start.missingText != nullptr) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), start.missingText), lines.end());
        EXPECT_TRUE(namesFileAndReason(lines, "ql12.bin", start.missingText));
      }
      writeFileInDirectory(&p, "opening.bin", openingBook());
      for (const std::string& line : order) sendLine(&p, line);
      sendLine(&p, "ucinewgame");
      sendLine(&p, "position startpos");
      sendLine(&p, "go depth 3");
      lines = readUntil(&p, "bestmove", ReplyMs);
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(lines[lines.size() - 2], bookLine);
      EXPECT_EQ(lines.back(), "bestmove e2e4");
      EXPECT_EQ(finishUci(&p, ReplyMs), 1);
    }
}

// A book switched off, named anew and switched on again is read from its
// new file: while it is off the engine searches, and once it is on "go"
// plays the new book's move without a search. The two books, used in
// turn, name moves the stand-in's search never plays (it plays g1f3), so
// each answer shows which book, if any, gave it.
TEST(UciBook, BookRenamedWhileSwitchedOffIsReadFromTheNewFile) {
  const char* files[] = {"first.bin", "second.bin"};
  const std::string moves[] = {"a2a3", "h2h3"};
  UciProcess p;
  ASSERT_TRUE(startUci(&p, ModuleChoice::StubModule));
  writeFileInDirectory(&p, files[0], startPositionEntry(0x2010));
  writeFileInDirectory(&p, files[1], startPositionEntry(0x2717));
  sendLine(&p, std::string("setoption name Book_file value ") + files[0]);
  std::vector<std::string> lines = goFromStart(&p);
  EXPECT_EQ(bestMoveText(lines), moves[0]);
  for (int round = 1; round <= 4; ++round) {
    const int fresh = round % 2;
    SCOPED_TRACE(std::string("round ") + std::to_string(round) + ", switched to " + files[fresh]);
    sendLine(&p, "setoption name OwnBook value false");
    lines = goFromStart(&p);
    EXPECT_EQ(countPrefix(lines, "stub think"), 1);
    EXPECT_NE(bestMoveText(lines), "");
    EXPECT_NE(bestMoveText(lines), moves[0]);
    EXPECT_NE(bestMoveText(lines), moves[1]);
    sendLine(&p, std::string("setoption name Book_file value ") + files[fresh]);
    sendLine(&p, "setoption name OwnBook value true");
    lines = goFromStart(&p);
    EXPECT_EQ(countPrefix(lines, "stub think"), 0);
    EXPECT_EQ(bestMoveText(lines), moves[fresh]);
  }
  EXPECT_EQ(finishUci(&p, ReplyMs), 1);
}

// A book switched on whose file is missing: before the search, the
// system's error text and a line naming the file; "OwnBook" turns false,
// the engine searches, and the next search tries the file no more.
TEST(UciBook, BookSwitchedOnButMissingIsNamedAndSwitchedOff) {
  UciProcess p;
  ASSERT_TRUE(startUci(&p, ModuleChoice::StubModule));
  sendLine(&p, "setoption name OwnBook value false");
  sendLine(&p, "isready");
  readUntil(&p, "readyok", ReplyMs);
  sendLine(&p, "setoption name Book_file value absent.bin");
  sendLine(&p, "setoption name OwnBook value true");
  sendLine(&p, "go depth 1");
  std::vector<std::string> lines = readUntil(&p, "bestmove", ReplyMs);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "No such file or directory"), lines.end());
  EXPECT_TRUE(namesFileAndReason(lines, "absent.bin", "No such file or directory"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "bestmove g1f3 ponder g8f6");
  sendLine(&p, "uci");
  lines = readUntil(&p, "uciok", ReplyMs);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "option name OwnBook type check default false"), lines.end());
  sendLine(&p, "go depth 1");
  lines = readUntil(&p, "bestmove", ReplyMs);
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "No such file or directory"), lines.end());
  EXPECT_EQ(finishUci(&p, ReplyMs), 1);
}
