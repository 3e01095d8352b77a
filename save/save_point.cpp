/*
 * Snapshots the live script state into the save-point copy, which slot saves later write out.
 */
#include <cstring>

#include "host/locks.h"
#include "save/save.h"

namespace orvik {

void TakeSavePoint(int thread, std::int32_t position) {
  if (thread < 0 || thread >= kScriptThreads) return;
  ScopedSection lock(Locks().scriptState);
  // Set before the copy so the snapshot includes it.
  LiveState().threads[thread].savePos = position;
  std::memcpy(&SavePointCopy(), &LiveState(), sizeof(StateImage));
}

}  // namespace orvik
