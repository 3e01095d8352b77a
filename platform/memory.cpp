#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

#include "platform/thread.h"

namespace orvik {

void SupplyPagesAhead(std::vector<MemoryBlock> blocks) {
#ifdef MADV_POPULATE_WRITE
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || (page & (page - 1)) != 0) return;
  const auto mask = ~static_cast<std::uintptr_t>(page - 1);
  // Dropping the handle leaves the helper to finish on its own.
  StartThread("memory pages", ThreadPriority::kNormal, [blocks = std::move(blocks), mask] {
    for (const MemoryBlock& b : blocks) {
      if (b.start == nullptr || b.bytes == 0) continue;
      const auto start = reinterpret_cast<std::uintptr_t>(b.start);
      const std::uintptr_t begin = start & mask;
      // Older kernels refuse the request; the pages then come as they are
      // first drawn into, as always.
      madvise(reinterpret_cast<void*>(begin), start + b.bytes - begin, MADV_POPULATE_WRITE);
    }
  });
#else
  (void)blocks;
#endif
}

}  // namespace orvik
