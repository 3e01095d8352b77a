// Restoring a game from a saved state record, the quick copies, the save
// thumbnail, and the global record at start-up.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/core.h"
#include "core/locks.h"
#include "core/setting_keys.h"
#include "graphics/graphics.h"
#include "movie/movie.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/files.h"
#include "save/internal.h"
#include "save/save.h"
#include "script/registers.h"
#include "script/script.h"
#include "sound/sound.h"
#include "state/state.h"
#include "text/text.h"

namespace orvik {
namespace {

constexpr char kSaveFolder[] = "Save";
constexpr std::size_t kThumbnailBytes = sizeof(StateImage::thumbnail);

void ClearMessagePlaneMask() {
  Plane& mp = GetSpecialPlane(SpecialPlane::kMessage);
  ScopedSection lock(Locks().layer);
  if (mp.MaskBits) std::memset(mp.MaskBits, 0, static_cast<std::size_t>(mp.Width) * mp.Height);
}

}  // namespace

void SetDefaultSettings() {
  SettingDefaultsInput in;
  // The machine information block is gathered at this moment; without the
  // gatherer (tools, tests) the processor is asked directly.
  MachineInfo& machine = LiveGlobal().machine;
  if (SurveyMachine(machine, MachineSurvey::kDefaults)) {
    in.clockMHz = machine.clockMHz;
    in.mmx = machine.mmx != 0;
    in.sse = machine.sse != 0;
  } else {
    const ProcessorBasics basics = ReadProcessorBasics();
    in.clockMHz = basics.clockMHz;
    in.mmx = basics.mmx;
    in.sse = basics.sse;
  }
  in.soundDeviceMode = ReadSetting(SettingId::SoundOperationMode);
  SetDefaultUserSettings(LiveGlobal().settings, in);
}

int OpenSaveFolder() {
  LiveGlobal().systemMenuFlg = 0;
  const std::string folder = GamePath(CurrentDirectory(), kSaveFolder);
  if (!folder.empty()) MakeDirectory(folder);  // a folder that cannot be made fails the write below

  const std::string path = GlobalSavePath();
  SaveDefect defect = SaveDefect::kNone;
  KeepUnreadableGlobalSave(false);
  SaveRead read;
  if (!TakePrefetchedGlobalSave(path, &read, &defect)) read = ReadGlobalSaveQuietly(&defect);
  if (read == SaveRead::kOk) {
    LiveGlobal().sceneSeqReturn = 0;
    return 1;
  }
  const bool unreadable = read == SaveRead::kBroken && defect == SaveDefect::kUnreadable;
  if (unreadable) {
    // Not damaged, only closed to us: the game goes on with the defaults,
    // and the first write below reports that the file cannot be made.
    KeepUnreadableGlobalSave(true);
  } else if (read == SaveRead::kBroken) {
    // The broken file may still hold what the player unlocked: it is kept
    // beside the new one rather than overwritten.
    const std::string kept = path + ".broken";
    const bool moved = RenameFile(path, kept);
    ReportGlobalSaveReplaced(defect, moved);
  }
  GlobalImage& g = LiveGlobal();
  std::memset(g.readMarks, 0, sizeof g.readMarks);
  SetDefaultSettings();
  g.gameCount = 0;
  g.sceneSeqReturn = 0;
  WriteNewGlobalSave();  // reported there when the file cannot be made
  return 0;
}

void RestoreState(const StateImage& source) {
  // 2. Nothing may keep drawing the old game's text or mouths.
  ClearMessagePlaneMask();
  StopAllLipSync();
  // 3. No other script thread runs while the live state is replaced.
  EndScriptThreadsForRestore();
  // 5. The copy, taken whole under the locks of the shared game state, so
  // that neither a frame nor a register lookup sees half of it.
  {
    const bool system = EnterSystemLock();
    {
      ScopedSection state(Locks().scriptState);
      ScopedSection registers(Locks().registers);
      StateImage& live = LiveState();
      // The flags the system and main threads read at any moment are written
      // as atomics.
      if (&source != &live) ReplaceLiveRecord(source);
      // 1. The periodic frame update stays off until the caller's transition.
      live.frameUpdateSuspended = 1;
    }
    if (system) LeaveSystemLock();
  }
  // 4. The fonts of the restored slots (their faces live outside the record).
  RebuildFontsAfterLoad();
  // 6.
  SleepMs(1);
  // 7., 8. and 10. Planes, overlay masks and window planes from their names.
  ReloadPlanesAfterRestore();
  // 9. Character layers draw their text again.
  RedrawCharacterLayers();
  // 11. and 12. Effects and the voice stop; the music and looping effects
  // that were playing start again.
  RestartSoundAfterLoad();
  // 13.
  RenderLayers(FramePlane(), 1);
  // 14. The threads resume: thread 0 at its save point, 1 to 4 from the start.
  RestartScriptThreadsAfterRestore();
  // 15. The movies the restored resume records describe (started here, or
  // by the screens' return when they are suspended).
  RestoreMovieChannels();
  // 16.
  SetLiveFlag(LiveFlag::kSkip, 0);
  LiveState().restoreMarker = 1;
  SetLiveFlag(LiveFlag::kAuto, 0);
  StopAllLipSync();
}

int LoadSlot(int n) {
  auto savePoint = std::unique_ptr<StateImage>(new (std::nothrow) StateImage);
  auto choice = std::unique_ptr<StateImage>(new (std::nothrow) StateImage);
  if (!savePoint || !choice) {
    ReportNoInMemory();
    return 0;
  }
  SaveDefect defect = SaveDefect::kNone;
  switch (ReadSlot(n, savePoint.get(), choice.get(), &defect)) {
    case SaveRead::kAbsent: return 0;
    case SaveRead::kBroken:
      ReportBrokenSlot(n, defect);
      return 0;
    case SaveRead::kOk: break;
  }
  {
    ScopedSection lock(Locks().scriptState);
    std::memcpy(static_cast<void*>(&ChoiceCopy()), choice.get(), sizeof(StateImage));
  }
  RestoreState(*savePoint);
  TakeRestoredSavePoint();
  return 1;
}

void TakeRestoredSavePoint() {
  ScopedSection lock(Locks().scriptState);
  ScopedSection registers(Locks().registers);
  StateImage& copy = SavePointCopy();
  CopyLiveRecord(0, copy);
  CopyRestartedThreadRecords(copy);
}

void TakeQuickCopies(QuickSoundChannels channels) {
  {
    ScopedSection lock(Locks().scriptState);
    StateImage& quick = QuickCopy();
    std::memcpy(static_cast<void*>(&quick), &SavePointCopy(), sizeof(StateImage));
    std::memcpy(static_cast<void*>(&QuickChoiceCopy()), &ChoiceCopy(), sizeof(StateImage));
    if (channels == QuickSoundChannels::kFromLiveState) {
      const StateImage& live = LiveState();
      std::memcpy(quick.channelNames, live.channelNames, sizeof quick.channelNames);
      std::memcpy(quick.channelStates, live.channelStates, sizeof quick.channelStates);
      std::memcpy(quick.channelStreamArgs, live.channelStreamArgs, sizeof quick.channelStreamArgs);
    }
  }
  SetQuickSaveAvailable(true);
}

bool RestoreQuickCopies() {
  if (!QuickSaveAvailable()) return false;
  RestoreState(QuickCopy());
  {
    ScopedSection lock(Locks().scriptState);
    std::memcpy(static_cast<void*>(&ChoiceCopy()), &QuickChoiceCopy(), sizeof(StateImage));
  }
  TakeRestoredSavePoint();
  return true;
}

void TakeSaveThumbnail() {
  StateImage& live = LiveState();
  if (live.fixedThumbnail != 1) {
    Plane& thumb = GetSpecialPlane(SpecialPlane::kThumbnail);
    {
      // The screen as it was composed last; no composition runs meanwhile.
      ScopedSection frame(Locks().image);
      const Plane& screen = ScreenPlane();
      ThumbnailCopy(thumb, 0, 0, kThumbnailWidth, kThumbnailHeight, screen, 0, 0, screen.LogicalWidth(),
                    screen.LogicalHeight());
    }
    ScopedSection lock(Locks().layer);
    if (thumb.ColorBits) std::memcpy(live.thumbnail, thumb.ColorBits, kThumbnailBytes);
  }
  ScopedSection lock(Locks().scriptState);
  std::memcpy(SavePointCopy().thumbnail, live.thumbnail, kThumbnailBytes);
}

int SetFixedThumbnail(bool on, const char* image) {
  StateImage& live = LiveState();
  if (!on) {
    live.fixedThumbnail = 0;
    return 1;
  }
  Plane work = CreatePlane(kDecodePlaneSize, kDecodePlaneSize);
  if (!work.ValidFlg) return 0;
  // A picture that does not load leaves the record as it was: no size.
  work.ColorHeader.biWidth = work.ColorHeader.biHeight = 0;
  const Plane loaded = LoadCG(image ? image : "", work);
  const bool ok = loaded.LogicalWidth() > 0 && loaded.LogicalHeight() > 0;
  if (ok) {
    // The first 128 x 96 x 3 bytes of the picture as they lie in the plane.
    const std::size_t have = static_cast<std::size_t>(loaded.LogicalWidth()) * loaded.LogicalHeight() * 3;
    std::memset(live.thumbnail, 0, kThumbnailBytes);
    std::memcpy(live.thumbnail, loaded.ColorBits, std::min(have, kThumbnailBytes));
    live.fixedThumbnail = 1;
  }
  ReleasePlane(work);
  return ok ? 1 : 0;
}

}  // namespace orvik
