// The picture kept of a loaded cursor (the one the dialogs draw the pointer
// with) is the file's: the right way up, in its own colours, with the pixel
// its mask cuts out transparent.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/display_internal.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

using test::Le16;
using test::Le32;

TEST(CursorPicture, IsTheFilesPicture) {
  MarkMainThread();
  std::string why;
  ASSERT_TRUE(StartVideo(true, &why)) << why;
  std::string dib;
  Le32(dib, 40);
  Le32(dib, 2);
  Le32(dib, 4);  // two rows of colours, two of mask
  Le16(dib, 1);
  Le16(dib, 24);
  for (int i = 0; i < 6; ++i) Le32(dib, 0);
  dib += std::string("\x01\x02\x03\x04\x05\x06\0\0", 8);  // the bottom row, blue-green-red, padded
  dib += std::string("\x11\x12\x13\x14\x15\x16\0\0", 8);
  dib += std::string("\x00\0\0\0\x40\0\0\0", 8);  // the mask: the top row's right pixel is cut out
  std::string file;
  Le16(file, 0);
  Le16(file, 2);  // a cursor
  Le16(file, 1);
  file += std::string("\x02\x02\0\0", 4);
  Le16(file, 1);  // the hot spot
  Le16(file, 0);
  Le32(file, static_cast<std::uint32_t>(dib.size()));
  Le32(file, 22);
  file += dib;
  const int handle = LoadCursorImage(std::vector<std::uint8_t>(file.begin(), file.end()), &why);
  ASSERT_GT(handle, 0) << why;
  int w = 0, h = 0;
  const std::uint8_t* rgba = nullptr;
  ASSERT_TRUE(CursorPicture(handle, &w, &h, &rgba));
  ASSERT_EQ(w, 2);
  ASSERT_EQ(h, 2);
  const std::vector<std::uint8_t> want = {0x13, 0x12, 0x11, 0xFF, 0, 0, 0, 0,
                                          0x03, 0x02, 0x01, 0xFF, 0x06, 0x05, 0x04, 0xFF};
  EXPECT_EQ(std::vector<std::uint8_t>(rgba, rgba + want.size()), want);
  SetActiveCursor(handle);
  SetActiveCursor(0);
  FreeCursors();
  StopVideo();
}

}  // namespace
}  // namespace orvik
