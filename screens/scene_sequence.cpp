// The scene-sequence screen: five slots, each holding one of the scenes the
// player has unlocked (kept in the scene-sequence files "SceneSelData0..4"),
// played one after the other with :SceneFlg 140; command 140 at each scene's
// end moves on to the next.
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "save/save.h"
#include "screens/code_screen.h"
#include "screens/internal.h"
#include "screens/screens.h"
#include "screens/title_internal.h"
#include "screens/title_screens.h"
#include "screens/title_tables.h"
#include "state/state.h"
#include "text/text.h"

namespace orvik {
namespace {

constexpr int kSequenceSlots = kSceneSelFileCount;  // 5
constexpr int kSequenceSceneFlg = 140;
constexpr int kCodeFirstSlot = 10;
constexpr int kCodePlay = 20;
constexpr int kCodeClear = 30;
constexpr int kCodeBack = 45;
constexpr const char kPlayingRegister[] = "_SEM";  // element 0: the slot playing now
// Where each slot's scene is written: a line per slot.
constexpr int kSlotTextLeft = 200, kSlotTextTop = 126, kSlotTextRight = 520, kSlotStep = 56, kSlotTextHeight = 28;
constexpr std::uint32_t kSlotTextColour = 0xFFFFFF, kSlotTextEdge = 0x010101;
constexpr std::uint32_t kLoopSleepMs = 5;
constexpr int kShowKind = 1;
constexpr int kShowMs = 300;

// A slot's file: the scene's name, script and label, the rest zero.
static_assert(sizeof(SceneEntry) <= kSceneSelDataSize);

bool ReadSlot(int k, SceneEntry* out) {
  std::uint8_t data[kSceneSelDataSize] = {};
  std::memset(out, 0, sizeof *out);
  if (ReadSceneSelData(data, k) != SaveRead::kOk) return false;
  std::memcpy(out, data, sizeof *out);
  out->name[kSceneTextSize - 1] = out->script[kSceneTextSize - 1] = out->label[kSceneTextSize - 1] = '\0';
  return out->name[0] != '\0';
}

void WriteSlot(int k, const SceneEntry& entry) {
  std::uint8_t data[kSceneSelDataSize] = {};
  std::memcpy(data, &entry, sizeof entry);
  WriteSceneSelData(data, k);
}

// Every scene of the scene gallery the player has unlocked, in its order.
std::vector<SceneEntry> UnlockedScenes() {
  std::vector<SceneEntry> out;
  ScenePageTable table;
  for (int page = 0; page < ScenePagesInUse(); ++page) {
    FillScenePage(page, &table);
    for (const SceneEntry& e : table.entries) {
      if (e.name[0] != '\0' && ItemUnlocked(e.name)) out.push_back(e);
    }
  }
  return out;
}

// Starts slot k's scene; false when it cannot be started.
bool PlaySlot(int k, const SceneEntry& entry) {
  ClearGameForReplay(kSequenceSceneFlg);
  if (!StartSceneReplay(entry)) return false;
  LiveGlobal().sceneSeqReturn = k + 1;
  SetIntElement(kPlayingRegister, 0, k);
  return true;
}

}  // namespace

int ShowSceneSequenceScreen() {
  if (!ScreenAvailable()) return 1;
  WorkPlanes p(4);
  if (!p.Valid()) return 1;
  enum { kBase, kLit, kShown, kSaved };
  CopyWhole(p[kSaved], ScreenPlane());
  if (!LoadScreenImage("SEMMain", &p[kBase])) return 1;
  LoadScreenImage("SEMMainC", &p[kLit]);
  SceneEntry slots[kSequenceSlots];
  for (int k = 0; k < kSequenceSlots; ++k) ReadSlot(k, &slots[k]);
  const std::vector<SceneEntry> scenes = UnlockedScenes();
  CodeScreen loop(ScreenKind::kTitleExtra);
  auto compose = [&] {
    CopyWhole(p[kShown], p[kBase]);
    for (int k = 0; k < kSequenceSlots; ++k) {
      if (slots[k].name[0] == '\0') continue;
      const int top = kSlotTextTop + k * kSlotStep;
      DrawTextBlended(p[kShown], TextRect{kSlotTextLeft, top, kSlotTextRight, top + kSlotTextHeight}, kSlotTextColour,
                      kSlotTextEdge, FontSetSize() - 1, slots[k].name, 0);
    }
    loop.Use(p[kShown], p[kLit], p[kBase]);
  };
  loop.Accept([](int code) {
    return code == kCodePlay || code == kCodeClear || code == kCodeBack ||
           (code >= kCodeFirstSlot && code < kCodeFirstSlot + kSequenceSlots);
  });
  compose();
  loop.Show(kShowKind, kShowMs);
  ForgetClicks();
  int result = 1;
  for (;;) {
    const int code = loop.Pass(kLoopSleepMs);
    if (code == kLoopStopping) return 0;
    if (code == kLoopRightClick || code == kCodeBack) break;
    if (code <= 0) continue;
    if (code >= kCodeFirstSlot && code < kCodeFirstSlot + kSequenceSlots) {
      // The slot takes the next unlocked scene, after the last one none.
      const int k = code - kCodeFirstSlot;
      int current = -1;
      for (std::size_t i = 0; i < scenes.size(); ++i) {
        if (std::strcmp(scenes[i].name, slots[k].name) == 0) current = static_cast<int>(i);
      }
      const std::size_t next = static_cast<std::size_t>(current + 1);
      slots[k] = next < scenes.size() ? scenes[next] : SceneEntry{};
      WriteSlot(k, slots[k]);
    } else if (code == kCodeClear) {
      for (int k = 0; k < kSequenceSlots; ++k) {
        slots[k] = SceneEntry{};
        WriteSlot(k, slots[k]);
      }
    } else if (code == kCodePlay) {
      for (int k = 0; k < kSequenceSlots; ++k) {
        if (slots[k].name[0] != '\0' && PlaySlot(k, slots[k])) {
          NoteGameReplaced();
          return result;
        }
      }
    }
    compose();
    loop.Show();
    ForgetClicks();
  }
  CopyWhole(ScreenPlane(), p[kSaved]);
  PresentScreenPlane();
  return result;
}

int SceneSequenceStep() {
  GlobalImage& g = LiveGlobal();
  if (g.sceneSeqReturn <= 0) return 0;  // no sequence is playing
  for (int k = g.sceneSeqReturn; k >= 0 && k < kSequenceSlots; ++k) {
    SceneEntry entry;
    if (ReadSlot(k, &entry) && PlaySlot(k, entry)) return 1;
  }
  g.sceneSeqReturn = 0;
  return 0;
}

}  // namespace orvik
