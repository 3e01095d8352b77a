// Private to input/: the user settings the input subsystem reads, from the
// settings block of the global record.
#pragma once

#include "state/state.h"

namespace orvik {

// 0 scroll-key compatible, 1 the arrows move the pointer.
inline int CursorKeyMode() { return LiveGlobal().settings.cursorKeys; }
// kCpuLevelSlow, kCpuLevelMiddle or kCpuLevelFast.
inline int CpuLevel() { return LiveGlobal().settings.cpuLevel; }

}  // namespace orvik
