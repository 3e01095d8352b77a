// The system screens: the rules they share as tables, and the real screens
// run on a thread of their own over pictures written into a temporary game
// folder, driven through the input state the way a player drives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "input/input.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/thread.h"
#include "save/save.h"
#include "screens/internal.h"
#include "screens/screens.h"
#include "script/registers.h"
#include "state/state.h"
#include "tests/support/test_support.h"
#include "text/text.h"

namespace orvik::test {
namespace {

// Source literals are UTF-8 while the slot captions come back in Shift-JIS, so expected captions
// pass through here first. Dialog and error texts are compared further down as plain UTF-8,
// without this call.
std::string Sjis(const char* utf8) { return Utf8ToSjis(utf8); }

// ---- The rules, as tables -------------------------------------------------------------

TEST(ScreenRules, FunctionKeysStandForTheirCodes) {
  // Entry f - 1 belongs to key f, so F5, F6 and F9 give 130, 120 and 60, and F12 gives 230. The
  // screen tests below rely on these four.
  const int expected[] = {170, 160, 100, 110, 130, 120, 180, 70, 60, 240, 220, 230};
  for (int f = 1; f <= 12; ++f) EXPECT_EQ(FunctionKeyCode(f), expected[f - 1]) << "F" << f;
  // One step outside F1 to F12 on either side gives 0, a code that no function key has.
  EXPECT_EQ(FunctionKeyCode(0), 0);
  EXPECT_EQ(FunctionKeyCode(13), 0);
}

TEST(ScreenRules, PagesOfTheSlotScreens) {
  // 160 and 150 step one page forward and back and stop at their ends. The direct jumps in the
  // table fit 80 + 5 * page: 80 leads to page 0, 95 to page 3 and 125 to page 9.
  struct Case {
    int page, code, next;
  } cases[] = {
      {8, 160, 8},   // the next-page button stops at page 8 ...
      {7, 160, 8},
      {8, 125, 9},   // ... while page 9 has its own button
      {9, 160, 9},
      {0, 150, 0},   // no page before the first
      {3, 150, 2},
      {9, 80, 0},
      {2, 95, 3},
      {4, 30, 4},    // other codes keep the page
  };
  for (const Case& c : cases) EXPECT_EQ(SlotPageAfter(c.page, c.code), c.next) << c.page << " " << c.code;
}

TEST(ScreenRules, ChoiceKeys) {
  // Slots left out of an initialiser are false, so exactly three slots are shown here however
  // large kChoiceSlots is.
  const bool allShown[kChoiceSlots] = {true, true, true};
  const bool firstHidden[kChoiceSlots] = {false, true, true};
  // Slots 0, 3 and 5 are shown. Up from -1 still gives 3 - 1 = 2, a hidden slot, because that case
  // counts the shown slots instead of searching for one.
  const bool gaps[kChoiceSlots] = {true, false, false, true, false, true};
  struct Case {
    const bool* shown;
    int selection;
    bool down;
    int next;
  } cases[] = {
      {firstHidden, -1, true, 0},   // Down with nothing selected selects slot 0, even hidden
      {firstHidden, 0, true, 1},    // and the next Down the first shown slot after it
      {allShown, -1, false, 2},     // Up: the number of shown slots less one
      {gaps, -1, false, 2},         // (an index, whether shown or not)
      {gaps, 0, true, 3},
      {gaps, 3, true, 5},
      {gaps, 5, true, 5},           // nothing after the last
      {gaps, 5, false, 3},
      {gaps, 0, false, 0},          // nothing before the first
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChoiceKeyStep(c.selection, c.down, c.shown), c.next) << c.selection << (c.down ? " down" : " up");
  }
}

TEST(ScreenRules, ChoiceFadeInSteps) {
  // FadeTime 10 and a trial composition of 25 ms: 20 steps.
  EXPECT_EQ(ChoiceFadeSteps(10, 25), 20);
  // The loop asks for steps 1 to 19 of 20, hence 19 values. They are pinned at both ends, so a
  // change in rounding shows up at the faint end as well as near full opacity.
  std::vector<int> opacities;
  for (int i = 1; i < 20; ++i) opacities.push_back(ChoiceFadeOpacity(i, 20));
  ASSERT_EQ(opacities.size(), 19u);
  EXPECT_EQ(opacities.front(), 11);
  EXPECT_EQ(opacities[1], 24);
  EXPECT_EQ(opacities.back(), 242);
  EXPECT_EQ(ChoiceFadeSteps(500, 300), 0) << "a machine slower than the fade shows the choices at once";
}

TEST(ScreenRules, HistoryScrollRepeat) {
  // A held button: one step at once, none for 300 ms, then one every frame.
  ScrollRepeat r;
  // The same r goes through all the rows, so they must stay in time order. The delay counts from
  // the first step at 1000: 1299 is 299 ms later and still waits, 1300 is exactly 300 ms later and
  // scrolls, and 1307 needs no further delay.
  struct Step {
    std::uint32_t at;
    bool scrolls;
  } steps[] = {{1000, true}, {1010, false}, {1150, false}, {1299, false}, {1300, true}, {1307, true}, {1314, true}};
  for (const Step& s : steps) EXPECT_EQ(ScrollRepeatStep(r, s.at), s.scrolls) << s.at;
}

TEST(ScreenRules, HistoryThumb) {
  // Bar 60..420, thumb 40 high: its top edge moves from 60 to 380.
  struct Case {
    // The newest page starts at count - 3, which is why a single entry has first = -2. For the
    // last row 3 * 53.33 = 160 and 60 + 160 = 220; a step cut to 53 would give 219, so the
    // fraction has to survive until the end.
    int first, count, top;
  } cases[] = {
      {-2, 1, 380},  // one entry: the bottom end
      {0, 3, 380},   // three entries still fill one page
      {0, 10, 60},
      {7, 10, 380},  // the newest entries
      {3, 9, 220},   // step (420 - 60 - 40) / 6 = 53.3
  };
  for (const Case& c : cases) EXPECT_EQ(HistoryThumbTop(c.first, c.count, 60, 420, 40), c.top) << c.first << "/" << c.count;
}

TEST(ScreenRules, SlotCaptions) {
  // Slot numbers count from 0 in code and from 1 on screen, so slot 4 reads No.05 and slot 57
  // reads No.58. The (E) marks separate the parts of a caption.
  EXPECT_EQ(EmptySlotCaption(4), Sjis("No.05(E)--/--/--　--：--(E)NO DATA"));
  auto image = std::make_unique<StateImage>();
  // Year and month come first, and the 9 and 5 are hour and minute. The caption pads month, day,
  // hour and minute to two digits and shows no seconds.
  const std::uint16_t when[8] = {2010, 3, 1, 1, 9, 5, 0, 0};
  std::memcpy(image->saveTime, when, sizeof when);
  std::snprintf(image->saveTitle, sizeof image->saveTitle, "%s", Sjis("第一章").c_str());
  std::snprintf(image->lastMessage, sizeof image->lastMessage, "%s", Sjis("海辺の駅").c_str());
  EXPECT_EQ(SlotCaption(57, *image), Sjis("No.58(E)2010/03/01 09：05(E)第一章(E)海辺の駅"));
  // Only a fragment of the broken caption is checked, so the rest of its wording may change
  // without failing here.
  EXPECT_NE(BrokenSlotCaption(3).find(Sjis("壊れ")), std::string::npos);
}

// ---- The real screens ----------------------------------------------------------------------

constexpr int kW = 320, kH = 240;

// A 32-bit bitmap file: every pixel from `at` (blue, green, red, alpha).
using PixelFn = std::function<std::array<std::uint8_t, 4>(int x, int y)>;
// Builds a whole BMP in memory: a 14-byte file header, a 40-byte info header, then four bytes per
// pixel. Rows of 32-bit pixels are already multiples of four bytes, so no row padding is needed.
std::string Bitmap(int w, int h, const PixelFn& at) {
  // All bytes start at zero, so header fields not set below, such as the compression type, keep
  // the value that means plain pixels. The size is widened before multiplying; 320 by 240 gives 54
  // + 307200 = 307254 bytes.
  std::string bytes(54 + static_cast<std::size_t>(w) * h * 4, '\0');
  // BMP numbers are little-endian, so the lowest byte goes first whatever the byte order of the
  // machine.
  auto put32 = [&](std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[off + i] = static_cast<char>(v >> (8 * i));
  };
  bytes[0] = 'B', bytes[1] = 'M';
  put32(2, static_cast<std::uint32_t>(bytes.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  // Plane count and bits per pixel are 16-bit fields. Setting the low byte is enough because the
  // high byte is already zero.
  bytes[26] = 1;
  bytes[28] = 32;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // A positive height means the file stores the bottom row first, so file row 0 asks for
      // picture row h - 1. Callers can therefore think in window coordinates with y growing
      // downwards.
      const auto p = at(x, h - 1 - y);
      const std::size_t off = 54 + (static_cast<std::size_t>(y) * w + x) * 4;
      for (int i = 0; i < 4; ++i) bytes[off + i] = static_cast<char>(p[i]);
    }
  }
  return bytes;
}

// The right and bottom edges are exclusive: a rectangle from 10 to 90 covers x = 10 up to 89.
struct CodeRect {
  int x0, y0, x1, y1, code;
};
// A code mask: the codes of the rectangles, 0 elsewhere.
std::string CodeMask(int w, int h, std::vector<CodeRect> rects) {
  // The code goes into the fourth byte, alpha, and the colour stays black. It is cut to eight
  // bits, so codes must fit 0 to 255. Where rectangles overlap, the first in the list wins.
  return Bitmap(w, h, [rects](int x, int y) {
    for (const CodeRect& r : rects) {
      if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) return std::array<std::uint8_t, 4>{0, 0, 0, static_cast<std::uint8_t>(r.code)};
    }
    return std::array<std::uint8_t, 4>{0, 0, 0, 0};
  });
}
// One grey and one alpha over the whole picture; the callers give the variants of a screen
// different greys.
std::string Picture(int w, int h, std::uint8_t grey, std::uint8_t alpha) {
  return Bitmap(w, h, [grey, alpha](int, int) { return std::array<std::uint8_t, 4>{grey, grey, grey, alpha}; });
}

// Slot 1 and 2 of a page, the delete switch, back.
const std::vector<CodeRect> kSlotCodes = {{10, 10, 90, 50, 35}, {10, 60, 90, 100, 40}, {200, 200, 250, 230, 130},
                                          {10, 200, 60, 230, 30}};
// 50 is yes and 100 is no. Codes have meaning only within their own mask: the history screen uses
// 100 for close and the bar uses it for save.
const std::vector<CodeRect> kCheckCodes = {{50, 100, 120, 140, 50}, {200, 100, 270, 140, 100}};
const std::vector<CodeRect> kHistoryCodes = {{250, 200, 310, 230, 100}};
// The bar (placed at the window's corner, 0, 200): a button of code 100 and
// plain bar beside it.
const std::vector<CodeRect> kBarCodes = {{0, 0, 40, 20, 100}};

// Gives each test a fresh game folder and a zeroed engine, then plays the player from the test
// thread while a screen blocks on another. The live state is shared by the whole process, so
// whatever a test changes there must be reset in SetUp or TearDown.
class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<TempDir>();
    // The window size must agree with kW and kH, which size the planes and the pictures.
    // SaveDataPut1 and SaveDataPut2 place the same two slots that kSlotCodes makes clickable.
    dir_->Write("ORVIK.INI",
                "[WindowState]\r\nWindowXsize=320\r\nWindowYsize=240\r\n[CharState]\r\n[GameState]\r\n"
                "SaveDataPut1=100,10,300,50\r\nSaveDataPut2=100,60,300,100\r\nSaveCheckDataPut=10,10,300,60\r\n"
                "HistoryScrollBarState=300,10,0,190\r\nHistoryMesWnd1=10,10,280,60\r\n");
    MakeDirectory("Save");
    // Both images outlive a test, so they are wiped first. The default settings have to follow,
    // since wiping later would erase them, and the overrides for effect speed and sound come after
    // the defaults.
    std::memset(static_cast<void*>(&LiveState()), 0, sizeof(StateImage));
    std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
    SettingDefaultsInput in{};
    SetDefaultUserSettings(LiveGlobal().settings, in);
    LiveGlobal().settings.effectSpeed = kEffectSpeedInstant;  // transitions cut: the tests need no waiting
    LiveGlobal().settings.soundOn = 0;
    PlaneTableSettings s;
    s.windowWidth = kW, s.windowHeight = kH;
    s.maxPlane = 8, s.maxFlipPlane = 1, s.largePlane = 1;
    s.lastWindowWidth = 256, s.lastWindowHeight = 256;
    s.maxLayer = 4, s.maxChildLayer = 2, s.maxCharLayer = 4;
    // A failed assertion in SetUp makes googletest skip the test body but still run TearDown, so
    // the shutdown calls can follow a setup that stopped halfway.
    ASSERT_EQ(InitGraphics(s), 1);
    SetImageSources(dir_->path().c_str(), nullptr);
    ASSERT_EQ(InitFonts(), 1);
    EnableInput();
    ClearInputState();
    ClearEngineStop();
    StartScreens();
    // Stands in for the message box: it notes each question as caption:text and answers at once
    // with answer_, so no test waits for a real dialog. It captures this, so TearDown must remove
    // it before the fixture is destroyed.
    SetDialogResponder([this](const std::string& caption, const std::string& text, const std::vector<std::string>&) {
      asked_.push_back(caption + ":" + text);
      return answer_;
    });
  }
  void TearDown() override {
    SetDialogResponder(nullptr);
    // Screens stop before the fonts and graphics they draw with are shut down.
    StopScreens();
    ShutdownFonts();
    TeardownGraphics();
    DisableInput();
    ClearEngineStop();
  }

  void WritePicture(const std::string& name, const std::string& bytes) { dir_->Write("CG/" + name + ".bmp", bytes); }
  // The mask has its own parameter, while the other names come from the base: "SAVE" writes SAVE,
  // SAVEC and SAVEP next to the mask SAVEM.
  void WriteSlotScreen(const char* base, const char* codes) {
    WritePicture(base, Picture(kW, kH, 60, 255));
    WritePicture(std::string(base) + "C", Picture(kW, kH, 200, 255));
    WritePicture(codes, CodeMask(kW, kH, kSlotCodes));
    WritePicture(std::string(base) + "P", Picture(kW, kH, 255, 255));
  }
  void WriteConfirmScreen() {
    WritePicture("CHECK", Picture(kW, kH, 30, 128));
    WritePicture("CHECKC", Picture(kW, kH, 220, 128));
    WritePicture("CHECKM", CodeMask(kW, kH, kCheckCodes));
    WritePicture("CHECKP", Picture(kW, kH, 255, 255));
  }
  // Loads the bar into plane 2 and shows a text window whose corner is (0, 200). Bar pixel (x, y)
  // then lies at window (x, 200 + y), so a click at (20, 210) hits button 100 and one at (120,
  // 210) hits plain bar. A failed assertion here leaves only this helper, not the calling test.
  void ShowBar() {
    WritePicture("bar", CodeMask(200, 20, kBarCodes));
    ASSERT_EQ(LoadWndPlaneImage(2, "bar"), 1);
    TextDisplayState& d = LiveState().textDisplay;
    d.windowRect = TextRectRecord{0, 200, 320, 240};
    d.windowShown = 1;
  }

  // Runs a screen on a thread of its own, as the script thread would.
  std::future<int> Open(std::function<int()> screen) {
    // launch::async is required: a deferred call would not start until get(), and WaitFor would
    // time out. The future's destructor waits for the thread, so a screen has to be closed before
    // its future goes out of scope.
    return std::async(std::launch::async, [screen] {
      SetScreenThread(0);
      return screen();
    });
  }
  // Until `kind` is up and waiting for the player.
  bool WaitFor(ScreenKind kind, int timeoutMs = 5000) {
    const std::uint32_t start = TickCount();
    for (;;) {
      // The kind alone may be set while a screen is still loading, or left from before the last
      // click. Demanding that the poll count grows during the sleep shows that the screen has gone
      // round its input loop since this call began.
      const std::uint64_t polls = ScreenWaitPolls();
      SleepMs(10);
      if (ActiveScreen() == kind && ScreenWaitPolls() > polls) return true;
      // The unsigned subtraction gives the right elapsed time even if the tick counter wraps round
      // in between.
      if (static_cast<int>(TickCount() - start) > timeoutMs) return false;
    }
  }
  static void Click(int x, int y) {
    OnMouseMove(x, y);
    OnMouseDown(1, x, y);
    // A screen takes a press by clearing the latch. The release waits for that, so the press is
    // seen first; after about 1000 tries it is sent anyway, so an ignored press cannot hang the
    // test.
    for (int waited = 0; Input().pressLatch[kAnySlot].load() != 0 && waited < 1000; ++waited) SleepMs(1);
    OnMouseUp(1);
  }
  static void RightClick() {
    // The point (5, 5) lies outside every rectangle of the slot, confirm and history masks, so
    // only the right button itself can have an effect.
    OnMouseDown(3, 5, 5);
    for (int waited = 0; Input().rightLatch.load() != 0 && waited < 1000; ++waited) SleepMs(1);
    OnMouseUp(3);
  }
  static bool Ready(std::future<int>& f, int timeoutMs = 5000) {
    // Waiting does not consume the result, so get() can follow, and after true it returns without
    // blocking.
    return f.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
  }

  std::unique_ptr<TempDir> dir_;
  ErrorCapture errors_;
  std::vector<std::string> asked_;
  int answer_ = 1;  // cancel
};

TEST_F(ScreensTest, FunctionKeysFiveSixAndNineDoNothingAndTwelveAsksForTheTitle) {
  ShowBar();
  struct Case {
    int key, code;
  } cases[] = {{kKeyF1 + 4, 130}, {kKeyF1 + 5, 120}, {kKeyF1 + 8, 60}};
  auto before = std::make_unique<StateImage>();
  // The snapshot comes after ShowBar, which itself writes to the live state. A byte copy also
  // carries any padding, which memcmp compares too.
  std::memcpy(before.get(), &LiveState(), sizeof(StateImage));
  for (const Case& c : cases) {
    // The key is pressed and released before the poll, so this also shows that a short tap is
    // remembered until someone asks for it.
    OnKeyDown(c.key);
    OnKeyUp(c.key);
    EXPECT_EQ(PollSystemButtons(true), c.code) << c.key;
    EXPECT_EQ(ActiveScreen(), ScreenKind::kNone);
  }
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(std::memcmp(before.get(), &LiveState(), sizeof(StateImage)), 0) << "nothing of the game changed";
  OnKeyDown(kKeyF12);
  OnKeyUp(kKeyF12);
  EXPECT_EQ(PollSystemButtons(true), 230) << "cancelled: the game goes on";
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0], "確認:タイトルへ戻ります　よろしいですか？");
  // Polling again shows that F12 was used up by the first poll and does not ask the question
  // twice.
  EXPECT_EQ(PollSystemButtons(true), kButtonNothing) << "every function key was forgotten";
  EXPECT_TRUE(errors_.messages().empty());
}

TEST_F(ScreensTest, AClickOnTheBarOutsideEveryButtonIsConsumed) {
  ShowBar();
  // Bar pixel (120, 10) has code 0 but still lies on the bar. The result is therefore
  // kButtonOutside, which differs from kButtonNothing in that the press is taken and does not
  // reach the game.
  OnMouseMove(120, 210);
  OnMouseDown(1, 120, 210);
  EXPECT_EQ(PollSystemButtons(false), kButtonOutside);
  EXPECT_EQ(Input().pressLatch[kAnySlot].load(), 0) << "the press was taken";
  OnMouseUp(1);
  EXPECT_EQ(PollSystemButtons(false), kButtonNothing);
  OnMouseMove(20, 210);
  EXPECT_EQ(PollSystemButtons(false), kButtonNothing) << "hovering a button is no click";
  EXPECT_EQ(HighlightedButton(), 100);
}

TEST_F(ScreensTest, AScreenWithoutItsPicturesSaysSoAndTheGameGoesOn) {
  ShowBar();
  // Code 100 opens the save screen, whose pictures were never written. The poll runs on its own
  // thread so that a screen that fails to return shows as a timeout instead of blocking the whole
  // run.
  auto f = Open([] {
    OnMouseMove(20, 210);
    OnMouseDown(1, 20, 210);
    const int r = PollSystemButtons(false);
    OnMouseUp(1);
    return r;
  });
  ASSERT_TRUE(Ready(f)) << "the save button never came back";
  EXPECT_EQ(f.get(), 100);
  EXPECT_TRUE(errors_.Contains("SAVE")) << "the missing picture is named";
  EXPECT_EQ(LiveState().autoIntLayer, 0) << "the game composes its frames again";
  EXPECT_EQ(ScreenPlanesAlive(), 0);
}

TEST_F(ScreensTest, QuickLoadBeforeAnyQuickSaveReturnsSilently) {
  SetQuickSaveAvailable(false);
  auto before = std::make_unique<StateImage>();
  std::memcpy(before.get(), &LiveState(), sizeof(StateImage));
  // Called on the test thread, unlike most screens here, because it is expected to return without
  // waiting for the player.
  EXPECT_EQ(OpenSystemScreen(kScreenQuickLoad, false, true), kScreenResultBack);
  EXPECT_TRUE(errors_.messages().empty());
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(std::memcmp(before.get(), &LiveState(), sizeof(StateImage)), 0);
}

TEST_F(ScreensTest, TheDispatcherNeverHangs) {
  struct Case {
    int id, result;
  } cases[] = {
      {77, kScreenResultBack},      // outside the table: back to the game
      {kScreenGame, kScreenResultBack},
      {kScreenLeave, kScreenResultLeft},
      {kScreenNone, kScreenResultLeft},
      {kScreenReplaced, kScreenResultReplaced},
      {kScreenPreviousChoice, kScreenResultBack},  // no choice point yet
  };
  // Sets up the last row: with no valid copy of an earlier choice point, the request ends as a
  // plain return to the game.
  SetChoiceCopyValid(false);
  for (const Case& c : cases) {
    // The id is copied into the lambda, so the thread does not depend on the loop variable.
    auto f = Open([id = c.id] { return OpenSystemScreen(id, false, true); });
    ASSERT_TRUE(Ready(f, 3000)) << c.id;
    EXPECT_EQ(f.get(), c.result) << c.id;
    EXPECT_EQ(LiveState().autoIntLayer, 0) << c.id;
  }
  EXPECT_EQ(ScreenPlanesAlive(), 0);
}

TEST_F(ScreensTest, DeleteModeAlwaysConfirms) {
  WriteSlotScreen("SAVE", "SAVEM");
  WriteConfirmScreen();
  // Turns off the question for ordinary saves, so a confirm screen seen below can only come from
  // delete mode.
  LiveGlobal().settings.confirmSave = 0;
  ASSERT_EQ(SaveSlot(0), 1);
  ASSERT_TRUE(FileExists(SlotPath(0)));
  // The screen's lambda holds entry by reference. It is declared before the future, so it is
  // destroyed after the future has waited for the thread.
  const Plane entry = ScreenPlane();
  auto f = Open([&entry] { return ShowSaveScreen(entry); });
  ASSERT_TRUE(WaitFor(ScreenKind::kSave));
  Click(210, 210);  // delete mode on
  // Waiting for the same kind again is not redundant: it lets the screen poll once more after the
  // click, so the next click meets delete mode already on.
  ASSERT_TRUE(WaitFor(ScreenKind::kSave));
  Click(20, 20);  // slot 0: asked even though the switch is off
  ASSERT_TRUE(WaitFor(ScreenKind::kConfirm));
  Click(210, 110);  // no
  ASSERT_TRUE(WaitFor(ScreenKind::kSave));
  EXPECT_TRUE(FileExists(SlotPath(0)));
  Click(20, 20);
  ASSERT_TRUE(WaitFor(ScreenKind::kConfirm));
  Click(60, 110);  // yes
  ASSERT_TRUE(WaitFor(ScreenKind::kSave));
  EXPECT_FALSE(FileExists(SlotPath(0)));
  Click(20, 70);  // an empty slot: nothing, not even the question
  // Something that must not happen cannot be waited for, so the screen gets a fixed 100 ms in
  // which a confirm screen could appear.
  SleepMs(100);
  EXPECT_EQ(ActiveScreen(), ScreenKind::kSave);
  RightClick();
  ASSERT_TRUE(Ready(f));
  EXPECT_EQ(f.get(), kScreenGame);
  EXPECT_EQ(ScreenPlanesAlive(), 0);
  // The streamed front() is evaluated only when the check fails, which means the list has at least
  // one message.
  EXPECT_TRUE(errors_.messages().empty()) << errors_.messages().front();
}

TEST_F(ScreensTest, ABrokenSlotShowsAsBrokenAndLoadingItChangesNothing) {
  WriteSlotScreen("LOAD", "LOADM");
  // 300 bytes of filler stand for a damaged save. File Save1.sav is slot 1 counted from 0, which
  // the message calls No.02.
  dir_->Write("Save/Save1.sav", std::string(300, 'x'));
  // A mark in the otherwise zeroed state, so a load that wiped the live image would fail the
  // comparison at the end.
  LiveState().saveTitle[0] = 'A';
  auto before = std::make_unique<StateImage>();
  std::memcpy(before.get(), &LiveState(), sizeof(StateImage));
  auto f = Open([] { return ShowLoadScreen(true); });
  ASSERT_TRUE(WaitFor(ScreenKind::kLoad));
  Click(20, 70);  // slot 1
  // Clicking a broken slot changes no screen that WaitFor could detect, so the message itself is
  // polled for, up to about a second.
  for (int i = 0; i < 100 && !errors_.Contains("壊れている"); ++i) SleepMs(10);
  EXPECT_TRUE(errors_.Contains("セーブデータ No.02 は壊れているため読み込めません"));
  EXPECT_EQ(ActiveScreen(), ScreenKind::kLoad) << "the screen stays open";
  RightClick();
  ASSERT_TRUE(Ready(f));
  EXPECT_EQ(f.get(), kScreenGame);
  EXPECT_EQ(std::memcmp(before.get(), &LiveState(), sizeof(StateImage)), 0) << "the game is as it was";
}

TEST_F(ScreensTest, AHistoryWhoseScriptIsGoneSaysSoOnce) {
  WritePicture("HISTMAIN_A", Picture(kW, kH, 40, 200));
  WritePicture("HISTMAINC_A", Picture(kW, kH, 90, 200));
  WritePicture("HISTMAINM", CodeMask(kW, kH, kHistoryCodes));
  InterpreterState& st = LiveState().interpreter;
  st.historyCount = 2;
  // Both entries name the same absent file, so a report made per entry would be counted twice
  // below.
  for (int i = 0; i < 2; ++i) {
    st.history[i].position = 0;
    std::snprintf(st.history[i].fileName, sizeof st.history[i].fileName, "gone.dat");
  }
  LiveState().mesHistoryFlg = 1;
  auto f = Open([] { return ShowHistory(); });
  ASSERT_TRUE(WaitFor(ScreenKind::kHistory));
  Click(260, 210);  // close
  ASSERT_TRUE(Ready(f));
  EXPECT_EQ(f.get(), 1);
  std::vector<std::string> said = errors_.messages();
  const std::string report = "メッセージ履歴のシナリオファイルgone.datが読み込めませんでした";
  EXPECT_EQ(std::count(said.begin(), said.end(), report), 1) << "once, not for every entry";
  EXPECT_EQ(ScreenPlanesAlive(), 0);
}

TEST_F(ScreensTest, AHistoryWithNothingInItDoesNotOpen) {
  LiveState().mesHistoryFlg = 1;
  // First the history is enabled but has no entries, then it has an entry but is disabled. Either
  // alone keeps it shut, with the same 1 that a normally closed history returns. No history
  // pictures exist here, so an attempt to open it should leave an error message.
  EXPECT_EQ(ShowHistory(), 1);
  LiveState().interpreter.historyCount = 1;
  LiveState().mesHistoryFlg = 0;
  EXPECT_EQ(ShowHistory(), 1);
  EXPECT_TRUE(errors_.messages().empty()) << "nothing to draw, nothing to say";
}

TEST_F(ScreensTest, AChoiceWithoutLabelsSaysWhyAndEndsOnAStop) {
  // With no slot shown, no click can end the screen. The engine stop is its way out, and it
  // returns 255.
  for (ChoiceSlot& s : LiveState().choices) s.shown = 0;
  auto f = Open([] { return ShowChoiceScreen("", 0, 0, -1); });
  ASSERT_TRUE(WaitFor(ScreenKind::kChoice));
  EXPECT_TRUE(errors_.Contains("選択肢が一つも表示されていません"));
  RequestEngineStop();
  ASSERT_TRUE(Ready(f));
  EXPECT_EQ(f.get(), 255);
  ClearEngineStop();
  // Leaving through a stop must still clear the overlay and free the planes, as a normal end
  // would.
  EXPECT_EQ(LiveState().display.overlayAlpha[1], 0);
  EXPECT_EQ(ScreenPlanesAlive(), 0);
}

// Opening and closing every screen a thousand times: the resident memory
// stays within a megabyte and no plane is left behind. Long (minutes): run
// with --gtest_also_run_disabled_tests --gtest_filter=*Thousand*.
std::int64_t ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // rfind from position 0 tests for a prefix. The number starts after the six characters of the
    // label; atoll skips the blanks before it and stops at the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
  }
  return -1;
}

TEST_F(ScreensTest, DISABLED_ThousandOpeningsOfEveryScreenKeepMemoryFlat) {
  WriteSlotScreen("SAVE", "SAVEM");
  WriteSlotScreen("LOAD", "LOADM");
  WriteConfirmScreen();
  WritePicture("HISTMAIN_A", Picture(kW, kH, 40, 200));
  WritePicture("HISTMAINC_A", Picture(kW, kH, 90, 200));
  WritePicture("HISTMAINM", CodeMask(kW, kH, kHistoryCodes));
  WritePicture("menu", Picture(kW, kH, 80, 255));
  WritePicture("menucodes", CodeMask(kW, kH, {{0, 0, 40, 20, 105}}));
  // The menu needs its picture in plane 3 and its code mask in plane 4, both loaded before it
  // opens.
  ASSERT_EQ(LoadWndPlaneImage(3, "menu"), 1);
  ASSERT_EQ(LoadWndPlaneImage(4, "menucodes"), 1);
  ShowBar();
  ASSERT_EQ(SaveSlot(0), 1);
  LiveState().mesHistoryFlg = 1;
  LiveState().interpreter.historyCount = 1;
  for (ChoiceSlot& s : LiveState().choices) s.shown = 0;
  LiveState().choices[0].shown = 1;
  const Plane entry = ScreenPlane();
  auto cycle = [&] {
    // Each opener is paired with the kind it must bring up, so the loop knows what to wait for
    // before it sends any input.
    std::vector<std::pair<ScreenKind, std::function<int()>>> screens = {
        {ScreenKind::kMenu, [] { return ShowMenuScreen(0); }},
        {ScreenKind::kSave, [&entry] { return ShowSaveScreen(entry); }},
        {ScreenKind::kLoad, [] { return ShowLoadScreen(true); }},
        {ScreenKind::kConfirm, [] { return ShowConfirmScreen(3, 0, LiveState()); }},
        {ScreenKind::kHistory, [] { return ShowHistory(); }},
        {ScreenKind::kChoice, [] { return ShowChoiceScreen("", 1, 1, -1); }},
    };
    for (auto& [kind, open] : screens) {
      auto f = Open(open);
      // Fatal googletest assertions need a function returning void, so the lambda reports failure
      // as false and the caller asserts on it.
      if (!WaitFor(kind)) return false;
      if (kind == ScreenKind::kChoice) {
        Click(5, 5);  // the choice ends by its slot; a right click opens the save screen
        RequestEngineStop();
      } else {
        RightClick();
      }
      if (!Ready(f)) return false;
      f.get();
      // The stop request would end the next screen at once if it stayed set, and the choice slot
      // is shown again so that every cycle starts from the same state.
      ClearEngineStop();
      LiveState().choices[0].shown = 1;
    }
    return true;
  };
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(cycle());  // what the first openings allocate for good
  const std::int64_t before = ResidentKilobytes();
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(cycle()) << "opening " << i;
  const std::int64_t after = ResidentKilobytes();
  std::printf("resident memory: %lld kB before, %lld kB after 1000 openings of each screen (%+lld kB)\n",
              static_cast<long long>(before), static_cast<long long>(after), static_cast<long long>(after - before));
  // Six screens opened 1000 times make 6000 openings, so a steady loss of about 175 bytes per
  // opening is enough to pass the 1024 kB limit.
  EXPECT_LE(after - before, 1024);
  EXPECT_EQ(ScreenPlanesAlive(), 0);
}

}  // namespace
}  // namespace orvik::test
