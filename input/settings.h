// Private to input/: the user settings the input subsystem reads, from the
// settings block of the global record (byte offsets of the block).
#pragma once

#include "state/state.h"

namespace orvik {

inline int UserSettingAt(int byteOffset) { return LiveGlobal().settings.values[byteOffset / 4]; }

// 0 scroll-key compatible, 1 the arrows move the pointer.
inline int CursorKeyMode() { return UserSettingAt(64); }
// 0 slow, 1 middle, 2 fast.
inline int CpuLevel() { return UserSettingAt(4); }

}  // namespace orvik
