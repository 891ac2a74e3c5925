#include "tablebases/probe.h"

#include "tablebases/block_cache.h"
#include "tablebases/endgame_table.h"
#include "tablebases/registration.h"

namespace tablebases {

std::atomic<uint32_t> tbHits{0};

void resetTbHits() { tbHits.store(0, std::memory_order_relaxed); }

namespace {

// The board codes of the probe (probe.h): the empty square and the kinds k
// of a man 6 + k or 6 - k.
constexpr int32_t emptyCode = 6;
constexpr int32_t pawnKind = 1;
constexpr int32_t kingKind = 6;
constexpr uint32_t boardSquares = 64;
// The first squares of the second and of the last rank: a pawn stands on
// one of the squares from the one up to the other.
constexpr uint32_t secondRankFirst = 8;
constexpr uint32_t lastRankFirst = 56;

// The square lists the index functions take: three words for each kind but
// the king, in counter order, and the king's square in the last word.
constexpr int32_t listWords = 16;
constexpr int32_t menPerKind = 3;
constexpr int32_t kingWord = listWords - 1;
constexpr int32_t kindsPerColour = tbCounterCount / 2;

// Entries per block: 8192 one-byte entries, or 4096 of two bytes (low byte
// first).
constexpr uint32_t byteEntriesLog = 13;
constexpr uint32_t wordEntriesLog = 12;
constexpr uint32_t wordEntryBytes = 2;
static_assert((1 << byteEntriesLog) == tbBlockBytes && (1 << wordEntriesLog) * wordEntryBytes == tbBlockBytes,
              "a block holds whole entries");

// A value code v stands for a win in winValueTop - v moves when positive,
// a loss in v - lossValueBottom moves when negative, and a draw at 0; the
// largest code means unknown instead. A stored byte e codes 0 (a draw),
// e + byteValueOffset (a win), e - byteValueOffset (a loss), or one of the
// three bytes below.
constexpr int32_t unknownValue = 32767;
constexpr int32_t winValueTop = 32767;
constexpr int32_t lossValueBottom = -32768;
constexpr int32_t byteValueOffset = 32640;
constexpr int32_t unknownByte = 127;
constexpr int32_t longestWinByte = -128;   // a win in 127
constexpr int32_t longestLossByte = -127;  // a loss in 128
// No real table holds a distance to mate this long; a longer one is a
// broken entry, and the search would turn it into a score of the wrong sign.
constexpr int32_t longestDistance = 1000;

// kppkp with Black to move: seven entries whose stored byte is replaced by
// a loss longer than a byte can say.
constexpr int32_t longLossRow = 36;
constexpr int32_t longLossMoves = 129;
constexpr int32_t longLossValue = lossValueBottom + longLossMoves;
constexpr uint64_t longLossIndex[7] = {71071628, 67775659, 59592489, 56858640, 56849992, 56811076, 56802428};

// The value code of a stored byte.
int32_t byteValue(int32_t e) {
  if (e == 0) return 0;
  if (e == unknownByte) return unknownValue;
  if (e == longestWinByte) return byteValueOffset;
  if (e == longestLossByte) return -byteValueOffset;
  return e > 0 ? e + byteValueOffset : e - byteValueOffset;
}

}  // namespace

const TbIndexFunction& tbIndexFunction(int32_t id, int32_t side) { return tbDesc[id].indexFunction[side]; }

int32_t tbReadValue(int32_t id, int32_t side, uint64_t index) {
  const TbDesc& row = tbDesc[id];
  // A symmetric row has only the White-to-move table.
  if (row.flags & tbSymmetric) side = 0;
  // Indices past the table (positions outside the scheme) are unknown.
  if (row.buckets[side] == nullptr || index >= row.positions[side]) return unknownValue;
  if (row.flags & tbSixteenBit) {
    uint32_t block = uint32_t(index >> wordEntriesLog);
    uint32_t offset = uint32_t(index & ((1u << wordEntriesLog) - 1)) * wordEntryBytes;
    int32_t low = tbCacheGetBlock(id, side, block, offset);
    if (low == tbCacheBlockMissing) return unknownValue;
    int32_t high = tbCacheGetBlock(id, side, block, offset + 1);
    if (high == tbCacheBlockMissing) return unknownValue;
    return int32_t(int16_t(uint16_t((low & 0xFF) | ((high & 0xFF) << 8))));
  }
  if (id == longLossRow && side == 1)
    for (uint64_t special : longLossIndex)
      if (index == special) return longLossValue;
  uint32_t block = uint32_t(index >> byteEntriesLog);
  int32_t e = tbCacheGetBlock(id, side, block, uint32_t(index & ((1u << byteEntriesLog) - 1)));
  return e == tbCacheBlockMissing ? unknownValue : byteValue(e);
}

int32_t tbProbe(const int8_t* board, int32_t side, uint32_t enPassant, int32_t* score) {
  if (board == nullptr || score == nullptr) return 0;

  // Step 1. One pass over the board: check it (codes 0..12, one king a
  // side, no pawn on the first or last rank), count the men and fill the
  // square lists in ascending square order. No row has more than three men
  // of one kind on a side, which also bounds the lists.
  int32_t counts[tbCounterCount] = {};
  uint32_t lists[2][listWords] = {};
  int32_t kings[2] = {0, 0};
  for (uint32_t s = 0; s < boardSquares; ++s) {
    int32_t code = board[s];
    if (code == emptyCode) continue;
    if (code < 0 || code > 2 * emptyCode) return 0;
    int32_t colour = code > emptyCode ? 0 : 1;
    int32_t kind = colour == 0 ? code - emptyCode : emptyCode - code;
    if (kind == kingKind) {
      kings[colour]++;
      lists[colour][kingWord] = s;
      continue;
    }
    if (kind == pawnKind && (s < secondRankFirst || s >= lastRankFirst)) return 0;
    int32_t placed = counts[kindsPerColour * colour + kind - 1]++;
    if (placed >= menPerKind) return 0;
    lists[colour][menPerKind * (kind - 1) + placed] = s;
  }
  if (kings[0] != 1 || kings[1] != 1) return 0;
  int32_t id = tbFindEndgame(counts);
  if (id == 0) return 0;

  // Step 2. Colour-swapped material reads the row with the lists exchanged.
  bool whiteToMove = side > 0;
  const uint32_t* first = lists[0];
  const uint32_t* second = lists[1];
  int32_t sideIndex = whiteToMove ? 0 : 1, invert = 0;
  if (id < 0) {
    id = -id;
    first = lists[1];
    second = lists[0];
    sideIndex = whiteToMove ? 1 : 0;
    invert = 1;
  }
  if (!tbIsAvailable(id, sideIndex)) return 0;

  // Step 3. Index, entry, distance to mate.
  uint64_t index = tbIndexFunction(id, sideIndex)(first, second, enPassant == 0 ? tbNoEnPassant : enPassant, invert);
  if (index == tbOutsideScheme) return 0;
  int32_t v = tbReadValue(id, sideIndex, index);
  if (v == unknownValue) return 0;
  int32_t distance = v > 0 ? winValueTop - v : v < 0 ? lossValueBottom - v : 0;
  if (distance > longestDistance || distance < -longestDistance) return 0;
  *score = distance;
  tbHits.fetch_add(1, std::memory_order_relaxed);
  return 1;
}

}  // namespace tablebases
