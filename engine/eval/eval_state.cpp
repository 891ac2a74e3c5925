// The engine-wide evaluation state that the root driver and the search set
// around the evaluation entry.
#include "engine/eval/evaluate.h"

namespace engine {

int32_t openingOffset = 0;
std::atomic<int32_t> futilityMargin{10};

void setOpeningOffset(int32_t offset) { openingOffset = offset; }

void setFutilityMargin(int32_t margin) { futilityMargin.store(margin, std::memory_order_relaxed); }

}  // namespace engine
