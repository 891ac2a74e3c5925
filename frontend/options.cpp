/*
 * Keeps the UCI option values as heap text behind one mutex and turns them into numbers, flags or
 * strings for readers. resetOptions checks that each row's id matches its index, then gives every
 * row a copy of its default; setOptionString replaces one value, and the readers hold the lock
 * only while they read or copy the current text. The Threads row's default and range point at this
 * file's writable buffers, so setThreadsOptionTexts has to run before listOptions for them to show
 * the processor count.
 */
#include "frontend/options.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "frontend/console.h"

namespace frontend {

namespace {

// Room for the processor count in the Threads row's texts.
constexpr int32_t ThreadsTextBytes = 32;
// The Threads row points at these arrays, so rewriting them changes what the row shows without
// touching the table.
char threadsDefaultText[ThreadsTextBytes] = "1";
char threadsRangeText[ThreadsTextBytes] = "min 1 max 1";

// Guards every value pointer and the text it points at.
std::mutex optionLock;

char* copyText(const char* text) {
  size_t length = std::strlen(text);
  // One byte more than strlen, so the terminator is copied too.
  char* copy = static_cast<char*>(std::malloc(length + 1));
  FRONTEND_CHECK(copy != nullptr);
  std::memcpy(copy, text, length + 1);
  return copy;
}

// Frees the old value and stores a copy of the text (caller holds the lock).
void replaceString(char** slot, const char* text) {
  // The copy is made before the old value is freed, so passing a slot's own current text as `text`
  // still copies live memory.
  char* fresh = copyText(text);
  std::free(*slot);
  *slot = fresh;
}

}  // namespace

// Rows must stand in OptionId order, because readers index by id; resetOptions checks this.
OptionEntry optionTable[OptionCount + 1] = {
    {OptionHash, "Hash", "16", "spin", "min 4 max 4095", nullptr},
    {OptionPonder, "Ponder", "false", "check", "", nullptr},
    {OptionOwnBook, "OwnBook", "true", "check", "", nullptr},
    {OptionMultiPV, "MultiPV", "1", "spin", "min 1 max 50", nullptr},
    {OptionBookFile, "Book_file", "ql12.bin", "string", "", nullptr},
    {OptionBookSelectivity, "Book_selectivity", "5", "spin", "min 0 max 30", nullptr},
    {OptionContempt, "Contempt", "0", "spin", "min -500 max 500", nullptr},
    {OptionUseTablebases, "Use_tablebases", "true", "check", "", nullptr},
    {OptionNalimovPath, "NalimovPath", "C:\\TBs", "string", "", nullptr},
    {OptionNalimovCache, "NalimovCache", "32", "spin", "min 1 max 256", nullptr},
    {OptionLimitStrength, "UCI_LimitStrength", "false", "check", "", nullptr},
    {OptionElo, "UCI_ELO", "3000", "spin", "min 1200 max 3000", nullptr},
    {OptionClearHash, "Clear_hash", "false", "check", "", nullptr},
    {OptionThreads, "Threads", threadsDefaultText, "spin", threadsRangeText, nullptr},
    {OptionCount, nullptr, nullptr, nullptr, nullptr, nullptr},
};

void setThreadsOptionTexts(int32_t processorCount) {
  // snprintf stops at the 32-byte buffer, and "min 1 max " plus any int fits within it.
  std::snprintf(threadsDefaultText, sizeof(threadsDefaultText), "%d", static_cast<int>(processorCount));
  std::snprintf(threadsRangeText, sizeof(threadsRangeText), "min 1 max %d", static_cast<int>(processorCount));
}

bool sameTextNoCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  // Only true when both texts ended together, so "Hash" and "HashX" differ at '\0' against 'X'.
  return *a == *b;
}

OptionEntry* findOption(const char* name) {
  // A linear scan up to the null-name row; if two rows had the same name, the first would win.
  for (OptionEntry* row = optionTable; row->name != nullptr; ++row)
    if (sameTextNoCase(row->name, name)) return row;
  return nullptr;
}

void resetOptions() {
  // A row out of its place would give every reader another option's value.
  for (int32_t index = 0; index <= OptionCount; ++index) FRONTEND_CHECK(optionTable[index].id == index);
  std::lock_guard<std::mutex> guard(optionLock);
  for (OptionEntry* row = optionTable; row->name != nullptr; ++row) replaceString(&row->value, row->defaultText);
}

void setOptionString(OptionId option, const char* text) {
  std::lock_guard<std::mutex> guard(optionLock);
  replaceString(&optionTable[option].value, text);
}

int32_t textToNumber(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' || *text == '\f') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // Accumulate in 64 bits and stop growing at the bound, so any digit
  // string gives a defined result.
  const int64_t bound = negative ? int64_t(INT32_MAX) + 1 : int64_t(INT32_MAX);
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // With "99999999999", value is held at 2147483647; with "-2147483648", the bound 2147483648 is
    // reached exactly.
    if (value > bound) value = bound;
  }
  // Negation happens in 64 bits, so -2147483648 is formed before the cast and fits.
  return static_cast<int32_t>(negative ? -value : value);
}

int32_t optionNumber(OptionId option) {
  std::lock_guard<std::mutex> guard(optionLock);
  const char* value = optionTable[option].value;
  return value != nullptr ? textToNumber(value) : 0;
}

int32_t optionSpinNumber(OptionId option) {
  const OptionEntry& row = optionTable[option];
  int32_t value = optionNumber(option);
  int least = 0;
  int most = 0;
  // A missing or unparsable range gives the raw value; otherwise Hash "5000" gives 4095 and "2"
  // gives 4.
  if (row.range == nullptr || std::sscanf(row.range, "min %d max %d", &least, &most) != 2) return value;
  return value < least ? least : (value > most ? most : value);
}

bool optionIsTrue(OptionId option) {
  std::lock_guard<std::mutex> guard(optionLock);
  const char* value = optionTable[option].value;
  return value != nullptr && sameTextNoCase(value, "true");
}

std::string optionText(OptionId option) {
  std::lock_guard<std::mutex> guard(optionLock);
  const char* value = optionTable[option].value;
  return value != nullptr ? std::string(value) : std::string();
}

void listOptions() {
  for (OptionEntry* row = optionTable; row->name != nullptr; ++row) {
    // The lock is taken once per row, so a change can fall between two printed rows but never
    // inside one.
    std::lock_guard<std::mutex> guard(optionLock);
    const char* value = row->value != nullptr ? row->value : "";
    if (row->range != nullptr && row->range[0] != '\0')
      printLine("option name %s type %s default %s %s", row->name, row->type, value, row->range);
    else
      printLine("option name %s type %s default %s", row->name, row->type, value);
  }
}

}  // namespace frontend
