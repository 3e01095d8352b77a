// Loading and restoring a saved game for the screens. The save files are
// read and written by save/; rebuilding the running game from a record
// (fonts, planes, sounds and threads again) is not part of this build yet,
// so a load is refused with a word to the player and the game goes on as it
// was.
#include "screens/restore.h"

#include "core/core.h"

namespace orvik {

namespace {
void ReportNoRestore() {
  ReportErrorF("保存したゲームを再開する機能がこの版にはまだありません");
}
}  // namespace

bool LoadGameFromSlot(int /*n*/) {
  ReportNoRestore();
  return false;
}

bool RestoreGame(StateImage& /*source*/) {
  ReportNoRestore();
  return false;
}

void PausePlayTime() {}

}  // namespace orvik
