// The display under SDL's dummy video driver: presenting with the offset and
// the suspend counter, uploads only on change, the close dialog answered by
// clicks through the window procedure, Alt+Enter, cursor files good and bad,
// and events after the display is released.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display/display.h"
#include "input/input.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "state/state.h"
#include "sound/sound.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

using test::Le16;
using test::Le32;

// A 32 x 32 cursor image of 32-bit pixels with its hot spot.
std::string CursorFile(int hotX, int hotY) {
  const int n = 32;
  std::string dib;
  // 40 is the size of the bitmap header, and the fields written here must add up to it: 4 + 4 + 4
  // for size, width and height, 2 + 2 for planes and bit depth, and the six zero words of the loop
  // for the last 24.
  Le32(dib, 40);
  Le32(dib, n);
  Le32(dib, 2 * n);  // colour rows and the AND mask
  Le16(dib, 1);
  Le16(dib, 32);
  for (int i = 0; i < 6; ++i) Le32(dib, 0);
  // Both colours have 0xFF in the top byte, so every pixel is fully opaque. As 32 is not a
  // multiple of 3, the pattern shifts from row to row.
  for (int i = 0; i < n * n; ++i) Le32(dib, i % 3 == 0 ? 0xFFFF0000u : 0xFF00FF00u);
  // The AND mask has one bit per pixel: 32 * 32 / 8 = 128 bytes. A row is exactly 4 bytes wide, so
  // it needs no padding, and zero bits leave the colour pixels visible.
  dib.append(static_cast<std::size_t>(n * n / 8), '\0');
  std::string f;
  // File header: a reserved zero, type 2 for a cursor, and one image in the directory.
  Le16(f, 0);
  Le16(f, 2);
  Le16(f, 1);
  f.push_back(static_cast<char>(n));
  f.push_back(static_cast<char>(n));
  f.push_back(0);
  f.push_back(0);
  // In a cursor's directory entry these two fields hold the hot spot; an icon would have planes
  // and bit depth in their place.
  Le16(f, hotX);
  Le16(f, hotY);
  Le32(f, static_cast<std::uint32_t>(dib.size()));
  // The image starts right after the 6-byte header and the single 16-byte entry: 6 + 16 = 22.
  Le32(f, 22);
  return f + dib;
}

// Builds one RIFF chunk: a four-character id, the body's size and the body. An odd body gets a pad
// byte that the size does not count, so 5 bytes store a size of 5 and take 4 + 4 + 5 + 1 = 14. The
// id must have at least four characters, since exactly four are read from it.
std::string Chunk(const char* id, const std::string& body) {
  std::string c(id, 4);
  Le32(c, static_cast<std::uint32_t>(body.size()));
  c += body;
  if (body.size() % 2) c.push_back('\0');
  return c;
}

// An animated cursor with two frames.
std::string AnimatedCursorFile() {
  std::string anih;
  // 36 is the size of the whole header, this word included: nine 32-bit words.
  Le32(anih, 36);
  Le32(anih, 2);  // frames
  Le32(anih, 2);  // steps
  for (int i = 0; i < 4; ++i) Le32(anih, 0);
  Le32(anih, 10);  // rate in 1/60 s
  Le32(anih, 1);   // flags: frames are icons
  // Each frame is a complete cursor file in its own "icon" chunk. The list's type "fram" stands in
  // front of them and is counted in the LIST size.
  std::string fram = "fram" + Chunk("icon", CursorFile(1, 1)) + Chunk("icon", CursorFile(2, 2));
  std::string body = "ACON" + Chunk("anih", anih) + Chunk("LIST", fram);
  std::string riff = "RIFF";
  // The RIFF size counts all that follows it, so the four letters of "ACON" are included and the
  // eight bytes before the body are not.
  Le32(riff, static_cast<std::uint32_t>(body.size()));
  return riff + body;
}

// Each test starts with zeroed live state and video running but no window, so that it can write
// its own files before it calls Open(). Events are passed straight to the window procedure on the
// test's thread, which means their effect can be checked on the next line.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MarkMainThread();
    // Both images live as long as the process, so what one test leaves in them would reach the
    // next.
    std::memset(static_cast<void*>(&LiveState()), 0, sizeof(StateImage));
    std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
    std::string why;
    ASSERT_TRUE(StartVideo(true, &why)) << why;
  }
  void TearDown() override {
    // A test may already have released the display and disabled the input itself, so both calls
    // have to bear being made twice.
    ReleaseDisplay(nullptr);
    DisableInput();
    StopVideo();
  }
  // The extra text follows the [WindowState] entries, so it must bring its own section header
  // unless it adds to that section. Files it names must be written before the call. An ASSERT that
  // fails in here leaves only this helper, not the test that called it.
  void Open(const std::string& ini = "") {
    dir_.Write("ORVIK.INI", "[WindowState]\nWindowXsize=400\nWindowYsize=300\nScreenXsize=400\nScreenYsize=300\n"
                            "MaxPlane=4\nMaxFlipPlane=0\n" + ini);
    ASSERT_EQ(CreateMainWindow("test", "", ""), 1);
    ClearInputState();
    EnableInput();
  }
  // The arguments are positional: a key event has to fill x, y and button with zeros before it
  // gets to the key.
  static void Send(EventKind kind, int x = 0, int y = 0, int button = 0, int key = 0, bool alt = false) {
    Event e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = button;
    e.key = key;
    e.alt = alt;
    DisplayWindowProcedure(e);
  }
  // Asks the dialog for the button's rectangle and clicks its middle, so the tests hold no layout
  // numbers: x = 100 and w = 80 would give 140. True picks OK, false picks cancel.
  static void ClickDialogButton(bool ok) {
    int x, y, w, h;
    ASSERT_TRUE(ConfirmDialogButtonRect(ok, &x, &y, &w, &h));
    const int cx = x + w / 2, cy = y + h / 2;
    Send(EventKind::kMouseMove, cx, cy);
    Send(EventKind::kMouseMove, cx, cy);
    Send(EventKind::kMouseDown, cx, cy, 1);
    Send(EventKind::kMouseUp, cx, cy, 1);
  }
  // Drains the queue; true when a quit message was among the events.
  static bool QuitPosted() {
    // The loop goes on after a quit is found, so the queue is empty on return and the next call
    // reports only what was posted since.
    Event e;
    bool quit = false;
    while (WaitForEvent(&e, 0)) quit = quit || e.kind == EventKind::kQuit;
    return quit;
  }
  // Makes each pixel tell where it came from: byte 0 is base + x, byte 1 is y and byte 2 is the
  // base alone. The first two wrap at 256, so base 10 at x = 250 gives 4. Byte 2 is the same all
  // over and identifies the painting.
  void PaintScreen(std::uint8_t base) {
    Plane s = ScreenPlane();
    for (int y = 0; y < s.LogicalHeight(); ++y)
      for (int x = 0; x < s.LogicalWidth(); ++x) {
        std::uint8_t* p = s.PixelAt(x, y);
        p[0] = static_cast<std::uint8_t>(base + x);
        p[1] = static_cast<std::uint8_t>(y);
        p[2] = base;
      }
  }

  test::TempDir dir_;
};

TEST_F(DisplayTest, PresentShiftsByTheOffsetAndRespectsSuspend) {
  Open();
  PaintScreen(10);
  SetPresentOffset(10, 5, 400, 300);
  PresentScreen();
  BgrImage front;
  ASSERT_TRUE(ReadFrontBuffer(&front));
  ASSERT_EQ(front.width, 400);
  // Row 5, column 10 of a picture 400 wide with three bytes a pixel: (5 * 400 + 10) * 3 = 6030.
  // The screen's own pixel (0, 0) must land there, which PaintScreen(10) made 10, 0, 10.
  const std::uint8_t* at = &front.pixels[(5 * 400 + 10) * 3];
  EXPECT_EQ(at[0], 10);
  EXPECT_EQ(at[1], 0);
  EXPECT_EQ(at[2], 10);
  EXPECT_EQ(front.pixels[0], 0) << "left of the offset stays black";

  // With the offset back at zero, the first pixel of the front buffer is the screen's pixel (0, 0)
  // again, so the checks below can read byte 2 at the very start.
  SetPresentOffset(0, 0, 400, 300);
  SuspendPresent();
  PaintScreen(99);
  PresentScreen();
  ASSERT_TRUE(ReadFrontBuffer(&front));
  EXPECT_NE(front.pixels[2], 99) << "nothing is presented while suspended";
  // One resume undoes the one suspend. The picture is presented again afterwards, because the call
  // made while suspended left nothing in the front buffer.
  ResumePresent();
  PresentScreen();
  ASSERT_TRUE(ReadFrontBuffer(&front));
  EXPECT_EQ(front.pixels[2], 99);
}

// The window keeps its black backdrop until the game draws: the cleared
// picture is not presented on its own, while a dialog is, and the first
// picture is shown as soon as it comes.
TEST_F(DisplayTest, NothingIsPresentedBeforeTheGamesFirstPicture) {
  Open();
  Send(EventKind::kExposed);
  EXPECT_FALSE(PresentFrontBuffer(true));
  EXPECT_EQ(FrontBufferUploads(), 0u) << "the cleared picture is not uploaded";
  // The dialog has to be drawn although the game has no picture yet; this is the one case here
  // where a present before the first picture succeeds.
  Send(EventKind::kCloseRequest);
  ASSERT_TRUE(CloseDialogOpen());
  EXPECT_TRUE(PresentFrontBuffer(true)) << "a dialog is drawn before any picture";
  ClickDialogButton(false);
  ASSERT_FALSE(CloseDialogOpen());
  PaintScreen(3);
  PresentScreen();
  Send(EventKind::kPrivate);  // what the main thread does when woken
  EXPECT_EQ(PresentedGeneration(), FrontBufferGeneration()) << "the first picture is on the screen";
  BgrImage shown;
  ASSERT_TRUE(ReadPresentedPixels(&shown));
  EXPECT_EQ(shown.pixels[2], 3);
}

TEST_F(DisplayTest, UploadsOnlyWhenThePictureChanged) {
  Open();
  PaintScreen(1);
  PresentScreen();
  // Gets the first upload out of the way before the counter is read, so that the loop below starts
  // from a picture already uploaded.
  PresentFrontBuffer(false);
  const std::uint64_t before = FrontBufferUploads();
  for (int i = 0; i < 5; ++i) {
    PresentScreen();
    PresentFrontBuffer(false);
  }
  EXPECT_EQ(FrontBufferUploads(), before) << "the same picture is not uploaded again";
  PaintScreen(2);
  PresentScreen();
  PresentFrontBuffer(false);
  // Exactly one more: a changed picture must be uploaded, and only once.
  EXPECT_EQ(FrontBufferUploads(), before + 1);
  BgrImage shown;
  ASSERT_TRUE(ReadPresentedPixels(&shown));
  ASSERT_EQ(shown.width, 400);
  // Pixel (3, 7) after PaintScreen(2): byte 0 is 2 + 3 = 5 and byte 1 is the row, 7.
  EXPECT_EQ(shown.pixels[(7 * 400 + 3) * 3 + 0], 5);
  EXPECT_EQ(shown.pixels[(7 * 400 + 3) * 3 + 1], 7);
}

// The system thread composes an unchanged frame again only now and then,
// and at once when something it shows may have changed: a pixel operation
// of another thread, or a record written without any lock.
TEST_F(DisplayTest, FrameAtRestIsComposedAgainOnlyWhenSomethingChanged) {
  Open();
  LayerTables().liveBackground.BGFade = 255;  // a scene shown, not fading
  Plane* source = PlaneByNumber(3);
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(FillColorRect(*source, 0, 0, 40, 40, 0x102030), 1);
  // A reference into the live state, which the system thread reads while it runs. The record is
  // filled in completely before the thread is started.
  CharLayer& shown = LiveState().charLayers[0];
  shown.active = 1;
  shown.sourcePlane = 3;
  shown.x = 10;
  shown.y = 10;
  shown.width = shown.height = 40;
  shown.alpha = 255;
  // The hook below holds a reference to this flag, so the thread must have ended before the test
  // returns; hence the wait at the end.
  std::atomic<bool> run{true};
  SystemThreadHooks hooks = DisplaySystemThreadHooks();
  hooks.mayRun = [&run] { return run.load(); };
  hooks.left = nullptr;
  ASSERT_TRUE(StartSystemThread(hooks));
  // The front buffer's pixel at (x, y) equals the source plane's at (sx, sy).
  auto shows = [&](int x, int y, int sx, int sy) {
    BgrImage front;
    if (!ReadFrontBuffer(&front)) return false;
    // The layer stands at (10, 10), so the front buffer's (12, 12) should show the source's (2,
    // 2). Only the three colour bytes are compared.
    return std::memcmp(&front.pixels[(static_cast<std::size_t>(y) * 400 + x) * 3], source->PixelAt(sx, sy), 3) == 0;
  };
  // Polls every 2 ms until the condition holds or the time is up. The elapsed time is an unsigned
  // difference, which stays right when the tick counter wraps.
  auto within = [](int ms, const std::function<bool()>& done) {
    const std::uint32_t start = TickCount();
    while (!done()) {
      if (TickCount() - start > static_cast<std::uint32_t>(ms)) return false;
      SleepMs(2);
    }
    return true;
  };
  ASSERT_TRUE(within(2000, [&] { return shows(12, 12, 2, 2); }));

  // At rest: a composition at most every half second.
  const std::uint64_t resting = ComposedFrameCount();
  SleepMs(400);
  // 400 ms is shorter than the half second between resting compositions, so at most one of them
  // can fall into the pause.
  EXPECT_LE(ComposedFrameCount(), resting + 1);

  // Each change is made right after a composition, so the half-second one
  // cannot be what shows it.
  auto afterComposition = [&] {
    const std::uint64_t n = ComposedFrameCount();
    ASSERT_TRUE(within(2000, [&] { return ComposedFrameCount() != n; }));
  };
  afterComposition();
  ASSERT_EQ(FillColorRect(*source, 0, 0, 40, 40, 0x405060), 1);
  // The limit of 300 ms is what proves the point: the next resting composition is about 500 ms
  // away, so only a noticed change can show the new colour in time.
  EXPECT_TRUE(within(300, [&] { return shows(12, 12, 2, 2); })) << "a pixel operation on a shown plane";
  afterComposition();
  shown.x = 200;  // no lock taken
  // The layer's left edge is now 200, so the same source pixel (2, 2) turns up at 200 + 2 = 202.
  EXPECT_TRUE(within(300, [&] { return shows(202, 12, 2, 2); })) << "a character layer moved";

  run.store(false);
  EXPECT_TRUE(WaitSystemThread(3000));
}

TEST_F(DisplayTest, CloseDialogCancelKeepsTheGameAndOkQuits) {
  Open();
  // Throws away whatever opening the window queued, so that the later check sees only what the
  // dialog caused.
  QuitPosted();
  Send(EventKind::kCloseRequest);
  ASSERT_TRUE(ConfirmDialogOpen());
  EXPECT_TRUE(CloseDialogOpen());
  Send(EventKind::kMouseDown, 1, 1, 1);
  EXPECT_EQ(TakePress(kAnySlot, nullptr), 0) << "the game gets no clicks while the dialog is open";
  Send(EventKind::kMouseUp, 1, 1, 1);
  ClickDialogButton(false);
  EXPECT_FALSE(ConfirmDialogOpen());
  EXPECT_EQ(CurrentDisplayMode(), kModeWindow);
  EXPECT_FALSE(QuitPosted());
  // The same predicate is passed here and after OK, yet the results differ: the return value is
  // the player's answer, false after cancel and true after OK.
  EXPECT_FALSE(WaitForCloseAnswer([] { return true; }));

  Send(EventKind::kKeyDown, 0, 0, 0, kKeyEscape);
  ASSERT_TRUE(ConfirmDialogOpen()) << "Esc asks too";
  Send(EventKind::kCloseRequest);  // a second request while asking changes nothing
  ClickDialogButton(true);
  EXPECT_FALSE(ConfirmDialogOpen());
  EXPECT_TRUE(QuitPosted());
  EXPECT_TRUE(WaitForCloseAnswer([] { return true; }));
  EXPECT_EQ(CurrentDisplayMode(), kModeDestroyed);
}

TEST_F(DisplayTest, AltEnterTogglesUnlessTheConfigurationWindowIsOpen) {
  Open();
  bool configOpen = false;
  DisplayHooks hooks;
  // The hook reads the local variable anew at each call, so the test can open and close the
  // configuration window just by setting it.
  hooks.configWindowOpen = [&] { return configOpen; };
  SetDisplayHooks(hooks);
  Send(EventKind::kKeyDown, 0, 0, 0, kKeyReturn, true);
  EXPECT_EQ(CurrentDisplayMode(), kModeFullScreen);
  EXPECT_TRUE(DisplayFullScreenFlag());
  configOpen = true;
  Send(EventKind::kKeyDown, 0, 0, 0, kKeyReturn, true);
  EXPECT_EQ(CurrentDisplayMode(), kModeFullScreen) << "nothing while the configuration window is open";
  configOpen = false;
  Send(EventKind::kKeyDown, 0, 0, 0, kKeyReturn, true);
  EXPECT_EQ(CurrentDisplayMode(), kModeWindow);
  EXPECT_FALSE(DisplayFullScreenFlag());
  Input().keyboardPress.store(1);
  Send(EventKind::kKeyDown, 0, 0, 0, kKeyReturn, true);
  EXPECT_EQ(TakePress(kAnySlot, nullptr), 0) << "Alt+Enter is no click";
  // The hook refers to a local variable and must be gone before the test returns.
  SetDisplayHooks({});
}

TEST_F(DisplayTest, StartsInTheScreenModeThePlayerChose) {
  Open();
  ApplyStartupDisplayMode();
  EXPECT_EQ(CurrentDisplayMode(), kModeWindow) << "window mode stays";
  LiveGlobal().settings.fullScreen = 1;
  ApplyStartupDisplayMode();
  EXPECT_EQ(CurrentDisplayMode(), kModeFullScreen);
  EXPECT_TRUE(WindowIsFullScreen());
  ApplyStartupDisplayMode();
  EXPECT_EQ(CurrentDisplayMode(), kModeFullScreen) << "asking again changes nothing";
}

TEST_F(DisplayTest, MouseEventsReachTheInputState) {
  Open();
  Send(EventKind::kMouseMove, 30, 40);
  Send(EventKind::kMouseDown, 30, 40, 1);
  InputPos pos;
  EXPECT_EQ(TakePressLatch(kAnySlot, 1, &pos), 1);
  EXPECT_EQ(pos.x, 30);
  Send(EventKind::kMouseUp, 30, 40, 1);
  Send(EventKind::kMouseWheel);
  // Send() has no wheel argument, so the event is built by hand. The one sent before it carries
  // only the default value; this one gives the direction, with -1 read as down.
  Event wheel;
  wheel.kind = EventKind::kMouseWheel;
  wheel.wheel = -1;
  DisplayWindowProcedure(wheel);
  EXPECT_EQ(TakeWheel(0), kWheelDown);
}

TEST_F(DisplayTest, CursorFilesGoodAndBad) {
  dir_.Write("good.cur", CursorFile(3, 4));
  dir_.Write("anim.ani", AnimatedCursorFile());
  dir_.Write("broken.cur", "not a cursor at all");
  const std::string ani = AnimatedCursorFile();
  // One cursor file is 22 + 40 + 4096 + 128 = 4286 bytes, so cutting 300 bytes ends the file
  // inside the second frame while the sizes in front still promise all of it.
  dir_.Write("short.ani", ani.substr(0, ani.size() - 300));
  // Lists inside lists, far deeper than any real file.
  std::string nested = Chunk("icon", CursorFile(0, 0));
  // Each turn wraps the result of the last one and adds 12 bytes: id, size and "fram". The real
  // cursor sits at the bottom, 40 lists down.
  for (int i = 0; i < 40; ++i) nested = Chunk("LIST", "fram" + nested);
  std::string deep = "RIFF";
  Le32(deep, static_cast<std::uint32_t>(4 + nested.size()));
  dir_.Write("deep.ani", deep + "ACON" + nested);
  // Must exist before Open(), because the cursors are loaded and their errors reported while the
  // window is created.
  test::ErrorCapture errors;
  Open("[SystemState]\nSystemCursor0=good.cur\nSystemCursor1=missing.cur\nSystemCursor2=broken.cur\n"
       "AnimeCursor0=anim.ani\nAnimeCursor1=short.ani\nAnimeCursor2=deep.ani\nNormalCursor0=NULL\n");
  const std::vector<std::string> messages = errors.messages();
  int cursorMessages = 0;
  // Adds 1 for each message that contains the words for "cursor file", so unrelated messages do
  // not disturb the count.
  for (const std::string& m : messages) cursorMessages += m.find("カーソルファイル") != std::string::npos;
  EXPECT_EQ(cursorMessages, 4) << "missing.cur, broken.cur, short.ani and deep.ani";
  EXPECT_TRUE(errors.Contains("missing.cur"));
  EXPECT_TRUE(errors.Contains("short.ani"));
  EXPECT_TRUE(errors.Contains("deep.ani"));
  for (int set = 0; set < 3; ++set)
    for (int row = 0; row < 3; ++row) SelectCursor(set, row);  // every entry, good or arrow, can be shown
  // No expectation follows from here on: the test passes if selecting, animating, hiding and
  // showing get through with the bad entries in the table.
  AnimateCursor(100000);
  Event show;
  show.kind = EventKind::kPrivate;
  show.message = kMsgShowCursor;
  show.wParam = 0;
  DisplayWindowProcedure(show);
  show.wParam = 1;
  DisplayWindowProcedure(show);
}

TEST_F(DisplayTest, SoundSeesTheSkipKey) {
  Open();
  EXPECT_FALSE(SkipKeyHeldForSound());
  Send(EventKind::kKeyDown, 0, 0, 0, kKeyLeftControl);
  EXPECT_TRUE(SkipKeyHeldForSound());
  Send(EventKind::kKeyUp, 0, 0, 0, kKeyLeftControl);
  EXPECT_FALSE(SkipKeyHeldForSound());
}

TEST_F(DisplayTest, EventsAfterReleaseAreIgnored) {
  Open();
  // Releases by hand what TearDown() would release later, so that the events below meet a display
  // that is already gone.
  ReleaseDisplay(nullptr);
  DisableInput();
  Send(EventKind::kMouseDown, 3, 3, 1);
  Send(EventKind::kCloseRequest);
  Send(EventKind::kKeyDown, 0, 0, 0, kKeyReturn, true);
  Send(EventKind::kExposed);
  EXPECT_EQ(TakePress(kAnySlot, nullptr), 0);
  EXPECT_FALSE(ConfirmDialogOpen());
  PresentScreen();  // no planes, no window: nothing happens
}

TEST_F(DisplayTest, DesktopNarrowerThanTheGameIsRefused) {
  // Open() is not used, since it expects success. The game is asked to be 5000 wide, more than the
  // desktop offers, and the refusal has to name that size.
  dir_.Write("ORVIK.INI", "[WindowState]\nWindowXsize=5000\nWindowYsize=120\nScreenXsize=160\nScreenYsize=120\n");
  test::ErrorCapture errors;
  EXPECT_EQ(CreateMainWindow("test", "", ""), 0);
  EXPECT_TRUE(errors.Contains("画像解像度を 5000 x 120 以上に設定してください"));
}

TEST_F(DisplayTest, MissingCgArchiveIsRefused) {
  // The directory holds only this file, so the archive named in the call cannot be found there.
  dir_.Write("ORVIK.INI", "[WindowState]\nWindowXsize=160\nWindowYsize=120\nScreenXsize=160\nScreenYsize=120\n");
  test::ErrorCapture errors;
  EXPECT_EQ(CreateMainWindow("test", (dir_.path() + "/").c_str(), "CGPACK"), 0);
  EXPECT_TRUE(errors.Contains("ＣＧパックファイルが読み込めませんでした"));
}

}  // namespace
}  // namespace orvik
