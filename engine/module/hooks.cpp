/*
 * Connects the search's report and tablebase hooks to the host's callbacks: information lines,
 * current-move announcements and endgame probes. Reports from any search thread pass one at a time
 * through a single mutex, so the node count sent just before a line belongs to it. Each hook
 * returns at once when the host left its callback null.
 */
#include "engine/module/hooks.h"

#include <algorithm>
#include <mutex>

#include "engine/hash/hash.h"
#include "engine/search/rootsearch.h"
#include "engine/control/shared_word.h"
#include "engine/search/threads.h"
#include "engine/search/timecontrol.h"

namespace engine {

// Reports come from every search thread; one at a time, so that the host's
// node count and line belong together and lines arrive in the order they
// were made.
static std::mutex reportLock;

constexpr int32_t PerMille = 1000;
// A table this small has no buckets.
constexpr uint64_t MinEntryCount = 4;

// The master board's own count, read atomically since its thread may be writing it, plus the total
// the helpers add.
uint64_t searchNodeCount(const ThreadBoard* board) {
  uint64_t own = std::atomic_ref<uint64_t>(const_cast<uint64_t&>(board->nodeCount)).load(std::memory_order_relaxed);
  return own + helperNodeCount.load(std::memory_order_relaxed);
}

void reportSearchInfo(int32_t depth, int32_t score, const Move* pv, int32_t mark) {
  if (hostCallbacks.reportPv == nullptr) return;
  std::lock_guard<std::mutex> guard(reportLock);
  if (hostCallbacks.setNodeCount != nullptr) hostCallbacks.setNodeCount(searchNodeCount(rootPosition.board));
  // The node count is still sent for a variation with no first move (from-square NoSquare); only
  // the line is dropped.
  if (moveFrom(pv[0]) == NoSquare) return;
  SearchInfo info;
  info.lineIndex = lineIndex;
  info.depth = depth;
  info.score = score;
  info.time = stopwatchElapsed(&searchStopwatch);
  // Claimed entries in per mille of the table, e.g. 250 of 1000 gives 250.
  info.hashFill = entryCount >= MinEntryCount ? int32_t(claimedCount() * PerMille / entryCount) : 0;
  info.pv = pv;
  info.boundMark = mark;
  linesReported.fetch_add(1, std::memory_order_relaxed);
  hostCallbacks.reportPv(&info);
}

int32_t currentMoveFlags(const Position* child, int32_t flag) {
  // The thread id halved less two, never negative: ids 0 to 5 give 0, id 8 gives 2.
  int32_t flags = std::max(child->board->threadId / 2 - 2, 0);
  if (flag != 0) flags += CurrMoveDoNotCount;
  if (child->searchFlags & SearchSpecialMove) {
    const PieceRecord* piece = squareAt(child->board, moveTo(child->lastMove));
    flags += piece->kind->letter << CurrMoveLetterShift;
  }
  return flags;
}

void announceCurrentMove(int32_t depth, Position* child, int32_t flag) {
  if (hostCallbacks.reportCurrMove == nullptr) return;
  std::lock_guard<std::mutex> guard(reportLock);
  // A null child marks a new depth: noMove with no flags.
  if (child == nullptr) {
    hostCallbacks.reportCurrMove(depth, noMove, 0);
    return;
  }
  hostCallbacks.reportCurrMove(depth, child->lastMove, currentMoveFlags(child, flag));
}

void buildProbeBoard(const ThreadBoard* board, int8_t out[64]) {
  int32_t index = 0;
  // Only squares that pass isOnBoard fill the 64 bytes, in rising square order.
  for (int32_t square = 0; square < 128; ++square) {
    if (!isOnBoard(square)) continue;
    const PieceRecord* piece = squareAt(board, square);
    // The codes of the host's probe (tablebases/probe.h, `tbProbe`).
    int32_t code = EmptyCode;
    if (piece->colour > 0) code = piece->kind->code;
    // A black piece's code is mirrored about EmptyCode, so the two colours' codes fall on either
    // side of EmptyCode.
    if (piece->colour < 0) code = 2 * EmptyCode - piece->kind->code;
    out[index++] = int8_t(code);
  }
}

int32_t probeEndgameTable(ThreadBoard* board, int32_t side, int32_t epSquare, int32_t* outScore) {
  // Without the host's probe there are no tablebases.
  if (hostCallbacks.tbProbe == nullptr) return 0;
  int8_t probeBoard[64];
  buildProbeBoard(board, probeBoard);
  // Both 0 and NoSquare mean no en-passant square; otherwise the high nibble (rank) times 8 plus
  // the file, e.g. 0x52 gives 42.
  int32_t ep = epSquare == 0 || epSquare == NoSquare ? 0 : (epSquare >> 4) * 8 + (epSquare & 7);
  return hostCallbacks.tbProbe(probeBoard, side, ep, outScore);
}

}  // namespace engine
