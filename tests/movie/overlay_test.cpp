// Overlay movies on a real presenter (SDL's dummy video driver): the picture
// reaches the window over the game, and stays there through a switch to full
// screen and back; and the main window's movie notice.
#include <gtest/gtest.h>

#include <cstring>

#include "display/display.h"
#include "input/input.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "tests/movie/movie_fixture.h"

namespace orvik::test {
namespace {

class OverlayTest : public MovieTest {
 protected:
  void SetUp() override {
    MarkMainThread();
    std::memset(static_cast<void*>(&LiveState()), 0, sizeof(StateImage));
    std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
    previous_ = CurrentDirectory();
    SetCurrentDirectory(game_->path());
    game_->Write("ORVIK.INI", "[WindowState]\nWindowXsize=400\nWindowYsize=300\nScreenXsize=400\nScreenYsize=300\n"
                              "MaxPlane=4\nMaxFlipPlane=2\n");
    std::string why;
    ASSERT_TRUE(StartVideo(true, &why)) << why;
    ASSERT_EQ(CreateMainWindow("test", "", ""), 1);
    StartMovies();
  }
  void TearDown() override {
    ShutdownMovies();
    SetMovieFrameQuery(nullptr);
    ReleaseDisplay(nullptr);
    StopVideo();
    SetCurrentDirectory(previous_);
  }
  // The number of the movie picture the window shows (the overlay covers the
  // whole picture, scaled to it).
  static int ShownNumber() {
    PresentFrontBuffer(true);
    BgrImage shown;
    if (!ReadPresentedPixels(&shown)) return -2;
    const double sx = shown.width / static_cast<double>(kMinNumberedWidth), sy = shown.height / 64.0;
    return ReadFrameNumber([&](int x, int y) {
      const int px = static_cast<int>(x * sx), py = static_cast<int>(y * sy);
      if (px < 0 || py < 0 || px >= shown.width || py >= shown.height) return 0;
      const std::uint8_t* p = &shown.pixels[(static_cast<std::size_t>(py) * shown.width + px) * 3];
      return (p[0] + 2 * p[1] + p[2]) / 4;
    });
  }
};

TEST_F(OverlayTest, ThePictureIsOverTheGameAndStaysThroughFullScreen) {
  EXPECT_TRUE(MovieOverlayAvailable());
  ASSERT_EQ(LoadMovie(0, "numbers.mpg", 0, 0, 400, 300, 5000, -1), 1) << AllErrors();
  EXPECT_EQ(ShownNumber(), -1) << "loaded, not yet shown";
  ASSERT_EQ(ControlMovie(0, kMoviePlay, 0), 1);
  SleepFor(300);
  const int first = ShownNumber();
  EXPECT_NEAR(first, GetMoviePosition(0) / kFrameMs, 3);
  std::string why;
  ASSERT_TRUE(SetWindowFullScreen(true, &why)) << why;
  SleepFor(300);
  const int full = ShownNumber();
  EXPECT_GT(full, first) << "still playing over the game in full screen";
  EXPECT_NEAR(full, GetMoviePosition(0) / kFrameMs, 3);
  ASSERT_TRUE(SetWindowFullScreen(false, &why)) << why;
  SleepFor(200);
  EXPECT_GT(ShownNumber(), full);
  ASSERT_TRUE(ReleaseMovie(0));
  EXPECT_EQ(ShownNumber(), -1) << "released, the game shows again";
}

// Message 1035 shows the movie notice, a dialog with its OK button alone.
TEST_F(OverlayTest, MessageTenThirtyFiveShowsTheMovieNotice) {
  Event e;
  e.kind = EventKind::kPrivate;
  e.message = kMsgDialog135;
  DisplayWindowProcedure(e);
  ASSERT_TRUE(ConfirmDialogOpen());
  int x, y, w, h;
  EXPECT_TRUE(ConfirmDialogButtonRect(true, &x, &y, &w, &h));
  EXPECT_FALSE(ConfirmDialogButtonRect(false, &x, &y, &w, &h)) << "no cancel button";
  Event enter;
  enter.kind = EventKind::kKeyDown;
  enter.key = kKeyReturn;
  DisplayWindowProcedure(enter);
  EXPECT_FALSE(ConfirmDialogOpen());
}

}  // namespace
}  // namespace orvik::test
