// The configuration window, the calibration dialogs and the debug window in
// a real window on an X server (Xvfb, started by CTest through xvfb-run),
// each page compared with its stored picture, and every label's characters
// in the dialog font (no missing-glyph boxes).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "config/config.h"
#include "core/core.h"
#include "diag/debug_window.h"
#include "display/display.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "platform/clock.h"
#include "platform/dialog_window.h"
#include "platform/display.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/main_thread.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "script/registers.h"
#include "state/state.h"
#include "tests/support/golden.h"
#include "tests/support/test_support.h"
#include "tests/support/window_pump.h"

namespace orvik {
namespace {

// Opens the dialogs through their own entry points, drives them with made-up events or direct
// control calls, and compares what the window then presents. The fixture zeroes the shared state,
// writes a fixed INI file and replaces the machine description, so a picture depends on the
// drawing alone. The test thread owns the window: a dialog that blocks its caller runs on a second
// thread while this one pumps. ExpectPicture is the common end of the path: present, check glyphs,
// read back, compare.
constexpr int kTolerance = 8;
// Half a percent of a 640x480 picture: 307200 / 200 = 1536 pixels.
constexpr int kAllowedPixels = 640 * 480 / 200;

class DialogPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once, but gtest still calls TearDown, which is why the same
    // test of DISPLAY stands there.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run through xvfb-run)";
    MarkMainThread();
    // Both images are zeroed before the default settings go in, because those are written into the
    // global image.
    std::memset(static_cast<void*>(&LiveState()), 0, sizeof(StateImage));
    std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
    SetDefaultUserSettings(LiveGlobal().settings, {2400.0f, true, true, kSoundDeviceAutomatic});
    ClearEngineStop();
    OpenMainThreadRequests();
    std::string why;
    ASSERT_TRUE(StartVideo(false, &why)) << why;
    // Window and screen are both 640x480 at scale 1, the size that kAllowedPixels is worked out
    // from. The file is in place before the window is created.
    dir_.Write("ORVIK.INI", "[WindowState]\nWindowXsize=640\nWindowYsize=480\nScreenXsize=640\nScreenYsize=480\n"
                            "MaxPlane=4\nMaxFlipPlane=1\nMaxLayer=5\nWindowScale=1\n");
    ASSERT_EQ(CreateMainWindow("orvik-dialog-pictures", "", ""), 1);
    SetWindowProcedure(DisplayWindowProcedure);
    EnableInput();
    // A machine that is the same on every machine.
    ConfigHooks hooks;
    hooks.machineLines = [] {
      return MachinePageLines{
          Utf8ToSjis("[2400.00]MHz Type[0]  Family[6]  Model[15]  Stepping[11]  Brand[0]"),
          Utf8ToSjis("MMX[1]  SSE[1]  SSE2[1]  SSE3[1]  3DNow[0]  3DNowExt[0]"),
          Utf8ToSjis("メモリ総容量  [8000]MByte メモリ使用可能量  [6000]MByte"),
          Utf8ToSjis("Debian GNU/Linux 12 (bookworm) [Linux 6.1.0-18-amd64 x86_64]")};
    };
    SetConfigHooks(hooks);
    ASSERT_TRUE(MakeDirectory(dir_.File("Save")));
  }
  void TearDown() override {
    // After a skipped SetUp there is no window, video or request queue to take down.
    if (!std::getenv("DISPLAY")) return;
    SetConfigHooks({});
    StopConfigWindow();
    CloseDebugWindow();
    RequestEngineStop();
    CloseMainThreadRequests();
    ReleaseDisplay(nullptr);
    DisableInput();
    StopVideo();
    // The stop requested above is withdrawn last, so that the next test does not start with it
    // set.
    ClearEngineStop();
  }
  bool Pump(const std::function<bool()>& done, int timeoutMs) { return test::PumpWindow(done, timeoutMs); }
  // The window's picture with the dialogs, compared with its golden picture.
  void ExpectPicture(const std::string& name) {
    // Presented before the glyph check and the read-back, so that both see the page just chosen.
    PresentFrontBuffer(true);
    PresentFrontBuffer(true);
    EXPECT_EQ(DialogGlyphsMissing(), std::u32string()) << name << ": a label shows a missing-glyph box";
    BgrImage shown;
    // A fatal failure here leaves only this helper; the calling test goes on to its next picture.
    ASSERT_TRUE(ReadPresentedPixels(&shown)) << name;
    test::ExpectMatchesGolden(name, shown, "tests/config/golden", "dialog-golden-failures", kTolerance,
                              kAllowedPixels);
  }

  test::TempDir dir_;
  test::ErrorCapture errors_;  // no real message box may wait for a player
};

TEST_F(DialogPictures, EveryPageOfTheConfigurationWindow) {
  ASSERT_TRUE(OpenConfigWindow());
  // The order is that of the page indices: index 3 is config_system, the page chosen again below
  // for its warning box.
  const char* names[] = {"config_screen", "config_text", "config_sound", "config_system", "config_information",
                         "config_machine"};
  for (int page = 0; page < 6; ++page) {
    ASSERT_TRUE(SelectDialogPage(TopDialogWindow(), page));
    ExpectPicture(names[page]);
  }
  // A warning box of the system page over the window.
  SelectDialogPage(TopDialogWindow(), 3);
  PresentFrontBuffer(true);
  PresentFrontBuffer(true);
  DialogControlView reset;
  ASSERT_TRUE(FindDialogControl(1067, "", &reset));
  Event e;
  // The middle of the control's own rectangle, so the click follows the control if the layout
  // moves.
  e.x = reset.x + reset.width / 2;
  e.y = reset.y + reset.height / 2;
  // A whole click at one point: the pointer arrives with button 0, then button 1 goes down and up.
  for (EventKind k : {EventKind::kMouseMove, EventKind::kMouseDown, EventKind::kMouseUp}) {
    e.kind = k;
    e.button = k == EventKind::kMouseMove ? 0 : 1;
    DisplayWindowProcedure(e);
  }
  EXPECT_EQ(DialogCaption(TopDialogWindow()), "Config設定変更確認");
  ExpectPicture("config_reset_question");
}

TEST_F(DialogPictures, TheCalibrationDialogs) {
  // Command 141's question and, answered "by hand", the manual dialog.
  std::atomic<bool> done{false};
  // The setup does not return until its questions are answered, so it runs beside the test thread,
  // which must pump the window and send the answers.
  std::thread script([&] {
    RunPerformanceSetup([](int ms) { return SleepUnlessStopped(static_cast<std::uint32_t>(ms)); });
    done.store(true);
  });
  ASSERT_TRUE(Pump([] { return DialogCaption(TopDialogWindow()) == "確認"; }, 5000));
  ExpectPicture("calibration_question");
  Event esc;
  esc.kind = EventKind::kKeyDown;
  esc.key = kKeyEscape;
  DisplayWindowProcedure(esc);
  // The caption is waited for because the script thread opens the next dialog some time after the
  // key is handled.
  ASSERT_TRUE(Pump([] { return DialogCaption(TopDialogWindow()) == "パフォーマンス手動取得・設定"; }, 5000))
      << "Esc answers by hand";
  ExpectPicture("calibration_manual");
  Event enter;
  enter.kind = EventKind::kKeyDown;
  enter.key = kKeyReturn;
  DisplayWindowProcedure(enter);  // "終了", the default button
  EXPECT_TRUE(Pump([&] { return done.load(); }, 5000));
  script.join();
  // The automatic run's please-wait dialog, as it opens.
  bool finished = false;
  // The call returns with its dialog still up; the callback sets finished later, while the pump
  // below runs for up to 60 s.
  RunAutomaticCalibration([&finished] { finished = true; });
  ExpectPicture("calibration_automatic");
  EXPECT_TRUE(Pump([&] { return finished; }, 60000)) << "the dialog closes when all is measured";
  EXPECT_FALSE(AnyDialogWindowOpen());
}

TEST_F(DialogPictures, TheDebugWindow) {
  // Names with both prefixes and of both kinds, so the register page has a sample of each to draw.
  CreateRegister("_alpha", kRegisterKindInt);
  CreateRegister("_zeta", kRegisterKindInt);
  CreateRegister("_name", kRegisterKindChar);
  CreateRegister("@glob", kRegisterKindInt);
  CreateRegister("@gchar", kRegisterKindChar);
  std::snprintf(PlaneName(2), kPlaneNameSize, "bg_station");
  Layer& l = LayerTables().pending[3];
  l.kind = kLayerAlpha;
  // Points at plane 2, the one named just above, and thereby ties the layer to bg_station.
  l.GraLayerPlaneNum = 2;
  l.DstWidth = l.SrcWidth = 640;
  l.DstHeight = l.SrcHeight = 480;
  l.Alpha = 255;
  OpenDebugWindow();
  ASSERT_TRUE(DebugWindowOpen());
  ExpectPicture("debug_registers");
  SelectDialogPage(TopDialogWindow(), 1);
  // The newly chosen page is presented before one of its controls is driven.
  PresentFrontBuffer(true);
  PresentFrontBuffer(true);
  ASSERT_TRUE(DriveDialogControl(1092, 3));
  ExpectPicture("debug_layers");
  SelectDialogPage(TopDialogWindow(), 2);
  PresentFrontBuffer(true);
  PresentFrontBuffer(true);
  ASSERT_TRUE(DriveDialogControl(1094, 3));
  ExpectPicture("debug_system");
}

}  // namespace
}  // namespace orvik
