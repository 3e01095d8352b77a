// Fuzz target over frame composition with layer tables as a damaged save file
// could hold them: the input is spread over the pending layers, their
// children and effects, the background, the frame effects and the character
// layers, then composed with and without reset.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "graphics/graphics.h"
#include "core/core.h"
#include "state/state.h"

namespace {

void Init() {
  orvik::SetErrorBoxHook([](std::string_view, std::string_view) {});
  orvik::PlaneTableSettings s;
  s.windowWidth = 48, s.windowHeight = 32, s.maxPlane = 8, s.maxFlipPlane = 1, s.largePlane = 1;
  s.lastWindowWidth = 64, s.lastWindowHeight = 64;
  s.maxLayer = 6, s.maxChildLayer = 3, s.maxCharLayer = 3;
  orvik::InitGraphics(s);
  // The plane table lives for the whole run; free it before the leak check at exit.
  std::atexit([] { orvik::TeardownGraphics(); });
  for (int n = 1; n < orvik::PlaneNumberCount(); ++n) {
    orvik::Plane& p = *orvik::PlaneByNumber(n);
    for (int i = 0; i < p.Width * p.Height * 3; ++i) p.ColorBits[i] = static_cast<std::uint8_t>(i * 7 + n);
    for (int i = 0; i < p.Width * p.Height; ++i) p.MaskBits[i] = static_cast<std::uint8_t>(i * 13 + n);
    p.MaskFlg = n % 2;
  }
}

// Copies as much of the input as fits into `dst`, advancing the input.
void Take(void* dst, std::size_t size, const std::uint8_t** data, std::size_t* left) {
  const std::size_t n = size < *left ? size : *left;
  std::memcpy(dst, *data, n);
  *data += n;
  *left -= n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = (Init(), true);
  (void)ready;
  orvik::ResetLayerTables();
  orvik::LayerTableState& t = orvik::LayerTables();
  // Only the used records matter; the 48-byte heads, then three children each.
  for (int i = 0; i < 6 && size > 0; ++i) {
    Take(&t.pending[i], 48 + 3 * sizeof(orvik::ChildLayer), &data, &size);
    // A plain byte stream seldom gives the small kinds and plane numbers that
    // reach the drawing code, so fold them into range most of the time.
    if (t.pending[i].reserved0 & 1) {
      t.pending[i].kind %= 5;
      t.pending[i].GraLayerPlaneNum %= 10;
      for (int c = 0; c < 3; ++c) t.pending[i].children[c].PlaneNum %= 10;
    }
    Take(&t.layerEffects[i][0], 2 * sizeof(orvik::ScreenEffect), &data, &size);
    for (int e = 0; e < 2; ++e) t.layerEffects[i][e].type &= 7;
  }
  Take(&t.pendingBackground, sizeof t.pendingBackground, &data, &size);
  t.pendingBackground.BGPlaneNum %= 12;
  Take(&t.backgroundEffects[0], sizeof(orvik::ScreenEffect), &data, &size);
  Take(&t.frameEffects[0], sizeof(orvik::ScreenEffect), &data, &size);
  Take(t.cacheRect, sizeof t.cacheRect, &data, &size);
  for (int i = 0; i < 3; ++i) Take(&orvik::LiveState().charLayers[i], 44, &data, &size);
  orvik::RenderLayers(orvik::FramePlane(), 1);
  orvik::RenderLayers(orvik::ScreenPlane(), 0);
  return 0;
}
