// Private to screens/: the three things the screens need from the restoring
// of a saved game, in one place: loading slot n, rebuilding the live state
// from a copy in memory (quick load, the previous choice) and pausing the
// play-time clock while a save or load screen is up.
#pragma once

#include "state/state.h"

namespace orvik {

// True when slot n was loaded and the live state rebuilt from it.
bool LoadGameFromSlot(int n);
// True when the live state was rebuilt from `source` (which the rebuild may
// mark, as a restore marks its source).
bool RestoreGame(StateImage& source);
void PausePlayTime();

}  // namespace orvik
