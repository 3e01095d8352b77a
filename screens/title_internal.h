// Private to screens/: what the galleries and the title's extra screens
// share beyond the loop (screens/code_screen.h): starting a replayed scene
// and the registers the screens read and write.
#pragma once

#include <string>

#include "screens/title_tables.h"

namespace orvik {

// Thread 0 continues in the scene's script file (its name with ".Dat") at
// its label, as a restored game starts: no calls or blocks pending. False
// (reported by the loader) when the file or the label cannot be had; thread
// 0 is then left as it was.
bool StartSceneReplay(const SceneEntry& scene);
// What comes before a replay and after leaving the scene gallery: the
// layers are rendered one last time and cleared, the history is emptied,
// :SceneFlg takes `sceneFlg` and :AutoIntLayer is cleared.
void ClearGameForReplay(int sceneFlg);

// The scene-sequence screen (dispatcher id 15): 0 to leave, else 1.
int ShowSceneSequenceScreen();

// Element `index` of an Int register ("_" local, "@" global); `fallback`
// when there is no such register.
int IntElement(const std::string& name, int index, int fallback);
// Sets it, creating the register first when there is none.
void SetIntElement(const std::string& name, int index, int value);
// A Char register's text (Shift-JIS); "" when there is none.
std::string CharValue(const std::string& name);
// Sets it, creating the register first when there is none.
void SetCharValue(const std::string& name, const std::string& sjis);

}  // namespace orvik
