// Message text from anywhere (scenario files, saved games): layout, drawing
// in all three styles and the step count must never write outside their
// tables or the plane, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/archive/quiet_errors.h"
#include "graphics/graphics.h"
#include "platform/fonts.h"
#include "state/state.h"
#include "text/text.h"

namespace {

bool Setup() {
  orvik::fuzz::QuietErrors();
  orvik::PlaneTableSettings s;
  s.windowWidth = 160, s.windowHeight = 120;
  s.maxPlane = 4, s.maxFlipPlane = 1, s.largePlane = 1;
  orvik::InitGraphics(s);
  orvik::InitFonts();
  // Planes and faces live for the whole run; free them before the leak check at exit.
  std::atexit([] {
    orvik::ShutdownFonts();
    orvik::StopFonts();
    orvik::TeardownGraphics();
  });
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = Setup();
  (void)ready;
  if (size < 4) return 0;
  // The first bytes choose the rectangle and the font; the rest is the text.
  const int x0 = data[0] % 200 - 20, y0 = data[1] % 150 - 20;
  const orvik::TextRect rect{x0, y0, x0 + data[2], y0 + data[3] / 2};
  const std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
  orvik::Plane& plane = *orvik::PlaneByNumber(2);
  orvik::DrawTextBlended(plane, rect, 0xFFFFFF, 0x010101, data[0] % 12, text.c_str(), data[1] & 1);
  orvik::DrawTextOnSolid(plane, rect, 0x202020, 0xFFFFFF, 0, text.c_str());
  orvik::DrawMessageNowInPlane(plane, rect, rect, 0xFFFFFF, 0x010101, 0, text.c_str());
  orvik::CountRevealSteps(rect, 0, text.c_str(), data[2] & 1);
  return 0;
}
