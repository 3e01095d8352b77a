// Text: layout, a reveal frame, and the glyph cache against rendering each
// character from its outline.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "bench/support/figures.h"
#include "graphics/graphics.h"
#include "platform/encoding.h"
#include "platform/fonts.h"
#include "state/state.h"
#include "text/text.h"

namespace orvik {
namespace {

// Three full lines of a 600-pixel window with punctuation and a ruby.
const std::string& Message() {
  static const std::string text = Utf8ToSjis(
      "「今日はいい天気だね。」と、彼女は言った。(Y:そら)空を見上げると、雲ひとつない青がどこまでも続いている。"
      "僕は少し考えてから、「そうだね、散歩でもしようか？」と答えた。風が(C:255,200,200)やわらかく(R)吹いていた。");
  return text;
}

struct TextWorld {
  TextWorld() {
    std::memset(static_cast<void*>(&LiveState()), 0, sizeof(StateImage));
    std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
    PlaneTableSettings s;
    s.windowWidth = 640, s.windowHeight = 480;
    s.maxPlane = 4, s.maxFlipPlane = 1, s.largePlane = 1;
    InitGraphics(s);
    InitFonts();
  }
};
TextWorld& World() {
  static TextWorld world;
  return world;
}

constexpr TextRect kTextRect{20, 360, 620, 470};

void BM_LayoutMessage(benchmark::State& state) {
  World();
  auto lay = std::make_unique<LaidOutText>();
  for (auto _ : state) {
    benchmark::DoNotOptimize(LayoutMessage(0, kTextRect, 0xFFFFFF, 0x010101, Message().c_str(), 1, 64, lay.get()));
  }
  state.SetItemsProcessed(state.iterations() * lay->count);
}
BENCHMARK(BM_LayoutMessage);

// One frame of the reveal at full level: clear the text rectangle's alpha and
// draw every character with its edge.
void BM_RevealFrame(benchmark::State& state) {
  World();
  Plane& mp = GetSpecialPlane(SpecialPlane::kMessage);
  for (auto _ : state) {
    benchmark::DoNotOptimize(DrawMessageNow(TextRect{0, 350, 640, 480}, kTextRect, 0xFFFFFF, 0x010101, 0, Message().c_str()));
  }
  benchmark::DoNotOptimize(mp.MaskBits[0]);
}
BENCHMARK(BM_RevealFrame);

// One glyph with its edge: eight shifted passes and the body.
void BM_GlyphDrawLayered(benchmark::State& state) {
  World();
  Plane& mp = GetSpecialPlane(SpecialPlane::kMessage);
  const std::string kanji = Utf8ToSjis("漢");
  for (auto _ : state) {
    benchmark::DoNotOptimize(DrawGlyphLayered(mp, 0, 100, 100, 0xFFFFFF, 0x010101, kanji.c_str(), 255));
  }
}
BENCHMARK(BM_GlyphDrawLayered);

// A glyph's coverage and metrics from the slot's cache against rendering
// them from the outline each time (what every glyph would cost without it).
void BM_GlyphCached(benchmark::State& state) {
  World();
  const std::string kanji = Utf8ToSjis("漢");
  for (auto _ : state) benchmark::DoNotOptimize(MeasureGlyph(0, 100, 100, kanji.c_str()));
}
BENCHMARK(BM_GlyphCached);

void BM_GlyphFromOutline(benchmark::State& state) {
  World();
  FontRequest r;
  r.faceNameUtf8 = "ＭＳ ゴシック";
  r.cellHeight = 24;
  r.weight = 500;
  FontFace* face = OpenFontFace(r, nullptr);
  std::uint8_t buffer[40000];
  for (auto _ : state) {
    benchmark::DoNotOptimize(RenderGlyph(face, 0x6F22, buffer, sizeof buffer));
  }
  CloseFontFace(face);
}
BENCHMARK(BM_GlyphFromOutline);

const bool kFigures = [] {
  bench::AddFigure({"glyph from the cache against rendering its outline", bench::FigureKind::kSpeedup,
                    "BM_GlyphCached", "BM_GlyphFromOutline"});
  return true;
}();

}  // namespace
}  // namespace orvik

