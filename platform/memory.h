// Memory the engine is about to draw into for the first time.
#pragma once

#include <cstddef>
#include <vector>

namespace orvik {

struct MemoryBlock {
  const void* start = nullptr;
  std::size_t bytes = 0;
};

// Has the system supply the pages of these blocks on a helper thread, so
// that the first drawing into them does not take them one fault at a time
// (a few microseconds each on some machines: a millisecond for a plane).
// The helper only asks for the pages and never reads or writes the memory;
// a block freed meanwhile makes the request fail harmlessly. Returns at once.
void SupplyPagesAhead(std::vector<MemoryBlock> blocks);

}  // namespace orvik
