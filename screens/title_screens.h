// The title's own screens: the three galleries (pictures, scenes, music) and
// the extra screens the title menu, the button bar and the menu reach (card
// selection, scene sequence, style selection, nickname entry, the graph, the
// "MDR" and "Option" screens and the character screen).
//
// They run as the system screens do (screens/screens.h): on the script
// thread that opened them, with :AutoIntLayer set, drawing into work planes
// and the screen plane, every control found through a code mask. What each
// screen shows comes from pictures the title supplies (named in
// docs/title_screens.md); what the galleries list is the title's content,
// one data table per gallery (cg_table.cpp, scene_table.cpp,
// music_table.cpp).
//
// What has been seen is never stored by the galleries: a scenario unlocks an
// item by creating the global register "@" + its name (the value does not
// matter). Global registers travel in "GlobalSave.sav", so unlocks survive
// between runs and deleting save slots leaves them.
//
// Who calls what: the commands 130 to 132 open the galleries, 139, 142, 143
// and 147 the extra screens, 140 ends a replayed scene; start-up installs
// ShowTitleExtraScreen as the dispatcher's hook for the ids 6, 10, 11 and 14
// to 18 (ScreenHooks::titleExtraScreen).
#pragma once

#include <string>

namespace orvik {

// ---- Unlocks ----------------------------------------------------------------------

// The variant suffixes a picture of the CG gallery may carry: "" first,
// then "r1" to "r16".
inline constexpr int kCgVariantCount = 17;
// The suffix of variant v (0..16); "" outside.
const char* CgVariantSuffix(int v);
// Whether the global register "@" + name exists.
bool ItemUnlocked(const std::string& name);
// Whether a CG entry shows: "@" + base + any of the 17 suffixes exists.
bool CgEntryUnlocked(const std::string& base);
// The entries of all 14 page tables whose base register ("@" + base name,
// without a suffix) exists.
int CountUnlockedCgs();

// ---- The galleries (each returns 1 when left normally) -----------------------------

int ShowCgGallery();
// Also returns 1 after it has started a scene on thread 0 (the interpreter
// resumes there).
int ShowSceneGallery();
int ShowMusicRoom();

// The music room's knob: the volume at knob position x (322..658), and the
// knob position of a volume (0..100).
int MusicVolumeAtKnob(int x);
int MusicKnobAt(int volume);
// The track the previous (110) and next (140) buttons go to from `current`
// (0..11, -1 when nothing has been played yet), skipping tracks that
// `playable` refuses; -1 when none is playable.
int MusicPreviousTrack(int current, bool (*playable)(int track));
int MusicNextTrack(int current, bool (*playable)(int track));

// ---- The extra screens ---------------------------------------------------------------

// The screens of the dispatcher ids 6, 10 ("MDR"), 11 ("Option") and 14 to
// 18 (card selection, scene sequence, style selection, nickname entry, the
// graph). Returns 0 to leave the dispatcher, else 1.
int ShowTitleExtraScreen(int id);
// Command 139: the "MDR" screen of type 0..3 with a value; command 143 is
// type 0 with value 0. Returns the screen's answer (0 leave, 1 back).
int ShowMdrScreen(int type, int value);
// Command 142: the "FPRS" character screen. The character chosen (0..), -1
// when none could be chosen, 255 when the engine is stopping.
int ShowCharacterScreen();
// Command 140 with :SceneFlg 140: the scene-sequence screen's next step: 1
// when it started the next scene of the sequence (the replay goes on), 0
// when the sequence is over.
int SceneSequenceStep();

}  // namespace orvik
