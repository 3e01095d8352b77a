// The font table and the glyph routines, drawn with the real faces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fonts.h"
#include "tests/text/text_test_util.h"

namespace orvik::test {
namespace {

// Checks the font table built at start-up and the routines that measure and draw one glyph from
// it, by reading back pixels and mask values. TextTest sets up the planes and the table anew for
// each case, so a case may rebuild slots freely. Drawing cases first fill plane 2 with a known
// colour and alpha 0, which makes any other mask value a trace of drawing. CoverageOf fetches a
// glyph straight from the platform, and the blend and solid-box cases predict pixels from it. The
// slot cases change the table and read it back through FontSlotAt.
class GlyphTest : public TextTest {};

TEST_F(GlyphTest, StartUpTableHasBothSetsAndTheSpecialSlots) {
  struct Row {
    int slot, points, weight, lineHeight, spacing, gap;
    const char* face;
  };
  // With 20 slots a set has 10: slots 0 to 9, then 10 to 19 at weight 800. The third slot from a
  // set's end has 8 points and the last one 16; slot 19 also keeps the Gothic face and weight 500.
  const Row rows[] = {
      {0, 18, 500, 24, 1, 1, "ＭＳ ゴシック"}, {6, 18, 500, 24, 1, 1, "ＭＳ ゴシック"},
      {7, 8, 500, 12, 0, 0, "ＭＳ ゴシック"},   {8, 18, 500, 24, 1, 1, "ＭＳ ゴシック"},
      {9, 16, 500, 21, 0, 0, "ＭＳ ゴシック"},  {10, 18, 800, 24, 1, 1, "ＭＳ 明朝"},
      {17, 8, 800, 12, 0, 0, "ＭＳ 明朝"},      {18, 18, 800, 24, 1, 1, "ＭＳ 明朝"},
      {19, 16, 500, 21, 0, 0, "ＭＳ ゴシック"},
  };
  EXPECT_EQ(MaxFontSlots(), 20);
  for (const Row& r : rows) {
    const FontSlot s = FontSlotAt(r.slot);
    SCOPED_TRACE(r.slot);
    EXPECT_EQ(s.pointSize, r.points);
    EXPECT_EQ(s.weight, r.weight);
    EXPECT_EQ(s.lineHeight, r.lineHeight);
    EXPECT_EQ(s.letterSpacing, r.spacing);
    EXPECT_EQ(s.lineGap, r.gap);
    EXPECT_EQ(std::string(s.faceName), Sjis(r.face));
    // The product is cut, not rounded: 18 points give 21, 16 give 19 and 8 give 9.
    EXPECT_EQ(s.baselineBox, static_cast<int>(r.points * 1.2));
    EXPECT_NE(s.font, 0u);
    EXPECT_EQ(s.glyphsAvailable, 1);
    EXPECT_EQ(s.textAlpha, 255);
    EXPECT_EQ(s.edgeEnabled, 1);
  }
}

// Start-up opens the table's faces beside the window; the table is the same.
TEST_F(GlyphTest, FacesPreparedAheadGiveTheSameStartUpTable) {
  // The slots are copied before ShutdownFonts so that the second table has something to be
  // compared with. PrepareStartupFaces has to run before InitFonts, which is the call that builds
  // that table.
  std::vector<FontSlot> plain;
  for (int i = 0; i < MaxFontSlots(); ++i) plain.push_back(FontSlotAt(i));
  ShutdownFonts();
  PrepareStartupFaces();
  ASSERT_EQ(InitFonts(), 1);
  for (int i = 0; i < MaxFontSlots(); ++i) {
    SCOPED_TRACE(i);
    const FontSlot s = FontSlotAt(i);
    EXPECT_EQ(std::string(s.faceName), std::string(plain[i].faceName));
    EXPECT_EQ(s.ascent, plain[i].ascent);
    EXPECT_EQ(s.descent, plain[i].descent);
    EXPECT_EQ(s.fullWidthAdvance, plain[i].fullWidthAdvance);
    EXPECT_EQ(s.glyphsAvailable, plain[i].glyphsAvailable);
  }
}

// "あ" of the 18-point Gothic face: a 20 x 20 box, origin (2, 19), cell advance 24.
TEST_F(GlyphTest, MetricsFollowTheCellHeightRequest) {
  // The cell is the point size times 4/3, cut to whole pixels: 18 points give 24 and 8 give 10.
  // Ascent and descent together fill the cell.
  const FontSlot s = FontSlotAt(0);
  EXPECT_EQ(s.fullWidthAdvance, 24);
  EXPECT_EQ(s.ascent + s.descent, 24);
  const std::string a = Sjis("あ");
  const GlyphResult g = MeasureGlyph(0, 100, 50, a.c_str());
  EXPECT_EQ(g.bytes, 2);
  // left is a plane column, 100 + 2, while right counts from the pen: 2 + 20 = 22.
  EXPECT_EQ(g.left, 102);
  EXPECT_EQ(g.advance, 25);  // 24 + letter spacing 1
  EXPECT_EQ(g.right, 2 + 20);
  // Box top on image row 50 + 21 - descent - 19 + 1; bottom-up storage row.
  const int top = 50 + s.baselineBox - s.descent - 19 + 1;
  // The box's last image row is top + 19, which bottom-up storage numbers 239 - (top + 19); row
  // lies one box height, 20, below that. With top = 53 - descent this comes to 147 + descent.
  EXPECT_EQ(g.row, (kH - 1 - (top + 19)) - 20);
  EXPECT_EQ(FontSlotAt(7).fullWidthAdvance, 10);  // 8 points: a 10-pixel cell
}

TEST_F(GlyphTest, SpacesAndEmptyTextDrawNothing) {
  Plane& p = Filled(2, Rgb(9, 9, 9));
  struct Case {
    std::string text;
    int bytes, advance;
  };
  // Spaces move the pen by the bare cell, 24 or half of it, without the letter spacing of 1 that a
  // drawn glyph adds. Empty text gives -1 bytes, so a caller summing up bytes must test for it.
  // Row -1 marks that nothing was drawn.
  const Case cases[] = {{"", -1, 0}, {Sjis("　"), 2, 24}, {" ", 1, 12}};
  for (const Case& c : cases) {
    const GlyphResult g = DrawGlyphBlended(p, 0, 10, 10, Rgb(255, 255, 255), Rgb(1, 1, 1), c.text.c_str(), 255, 1);
    EXPECT_EQ(g.bytes, c.bytes);
    EXPECT_EQ(g.advance, c.advance);
    EXPECT_EQ(g.row, -1);
  }
  EXPECT_EQ(AlphaCount(p, 0, 0, kW, kH), 0);
  EXPECT_EQ(PixelColour(p, 20, 20), Rgb(9, 9, 9));
}

// The coverage of one glyph as the routines see it, from the platform.
struct Coverage {
  GlyphMetrics m;
  // Rows are pitch samples apart, so sample (i, j) is v[j * m.pitch + i]; 0 means no coverage and
  // 64 full coverage.
  std::vector<std::uint8_t> v = std::vector<std::uint8_t>(40000);
};
// Opens a face of its own instead of using a slot's, and closes it before returning. Face and
// weight match the first set; cellHeight is in pixels, so 18 points are asked for as 24.
Coverage CoverageOf(std::uint32_t cp, int cellHeight) {
  Coverage c;
  FontRequest r;
  r.faceNameUtf8 = "ＭＳ ゴシック";
  r.cellHeight = cellHeight;
  r.weight = 500;
  FontFace* face = OpenFontFace(r, nullptr);
  c.m = RenderGlyph(face, cp, c.v.data(), static_cast<int>(c.v.size()));
  CloseFontFace(face);
  return c;
}

TEST_F(GlyphTest, BlendedBodyUsesTheTableAndFullSamplesExactly) {
  ScriptFontCommand(0, 18, 0, 24, 1, 1, 255, 0, 255);  // no edge: the body alone
  Plane& p = Filled(2, Rgb(40, 80, 120));
  const std::string a = Sjis("あ");
  const std::uint32_t colour = Rgb(250, 200, 10);
  const int opacity = 128;
  const GlyphResult g = DrawGlyphBlended(p, 0, 30, 40, colour, 0, a.c_str(), opacity, 1);
  // 0x3042 is the Unicode value of "あ", which the drawing call received as Shift JIS bytes.
  const Coverage cov = CoverageOf(0x3042, 24);
  ASSERT_TRUE(cov.m.found);
  const FontSlot s = FontSlotAt(0);
  const int top = 40 + s.baselineBox - s.descent - cov.m.originY + 1;
  const std::int32_t* t = GlyphBlendTable();
  int full = 0, partial = 0;
  for (int j = 0; j < cov.m.height; ++j) {
    for (int i = 0; i < cov.m.pitch; ++i) {
      const int v = cov.v[j * cov.m.pitch + i];
      const int x = g.left + i, y = top + j;
      const std::uint32_t got = PixelColour(p, x, y);
      if (v == 64) {
        ++full;
        EXPECT_EQ(got, colour) << x << "," << y;  // full colour whatever the opacity
        EXPECT_EQ(Alpha(p, x, y), opacity);
      } else if (v > 0) {
        ++partial;
        // Partial samples scale with the opacity: v = 32 at opacity 128 gives 4 * 32 * 128 / 256 =
        // 64. The table is indexed by colour value * 256 + weight, so red is background 40 at
        // weight 191 plus text colour 250 at weight 64. The mask started at 0 and ends up equal to
        // the weight.
        const int a = std::min(4 * v * opacity / 256, opacity);
        EXPECT_EQ(got & 0xFF, static_cast<std::uint32_t>(t[40 * 256 + 255 - a] + t[250 * 256 + a]));
        EXPECT_EQ(Alpha(p, x, y), a);
      } else {
        EXPECT_EQ(got, Rgb(40, 80, 120));
      }
    }
  }
  // Both kinds of sample must have occurred, or the loops would pass without having tested a
  // blend.
  EXPECT_GT(full, 20);
  EXPECT_GT(partial, 20);
}

TEST_F(GlyphTest, LayeredEdgeKeepsPixelsAboveTheOpacity) {
  Plane& p = Filled(2, Rgb(0, 0, 0));
  // 200 is above the opacity of 100 used below, so the edge pass must skip this half; the lower
  // half starts at alpha 0 and takes the edge.
  FillMaskRows(p, 0, 0, kW, kH / 2, 200);  // the upper half already shows something
  FillColorRect(p, 0, 0, kW, kH / 2, Rgb(7, 7, 7));
  const std::string a = Sjis("あ");
  // One glyph across the boundary of the two halves.
  DrawGlyphLayered(p, 0, 50, kH / 2 - 12, Rgb(255, 255, 255), Rgb(0, 0, 255), a.c_str(), 100);
  int kept = 0, edged = 0;
  for (int y = kH / 2 - 16; y < kH / 2 + 16; ++y) {
    for (int x = 48; x < 80; ++x) {
      const std::uint32_t c = PixelColour(p, x, y);
      if (y < kH / 2) {
        EXPECT_EQ(Alpha(p, x, y), 200);  // edge pass leaves alpha above the opacity alone
        if (c == Rgb(7, 7, 7)) ++kept;
        EXPECT_NE(c, Rgb(0, 0, 255));
      } else if (Alpha(p, x, y) != 0) {
        EXPECT_LE(Alpha(p, x, y), 100);
        ++edged;
      }
    }
  }
  EXPECT_GT(kept, 0);
  EXPECT_GT(edged, 10);
}

TEST_F(GlyphTest, OnSolidPaintsThePaddedBox) {
  Plane& p = Filled(2, Rgb(0, 0, 0));
  const Coverage cov = CoverageOf('g', 24);
  // The padding columns run from width to pitch. If the two were equal, the inner loop below would
  // run zero times and prove nothing.
  ASSERT_NE(cov.m.width % 4, 0) << "needs a glyph whose box is not a multiple of 4 wide";
  const GlyphResult g = DrawGlyphOnSolid(p, Rgb(10, 20, 30), 0, 20, 20, Rgb(255, 255, 255), "g");
  const FontSlot s = FontSlotAt(0);
  const int top = 20 + s.baselineBox - s.descent - cov.m.originY + 1;
  for (int j = 0; j < cov.m.height; ++j)
    for (int i = cov.m.width; i < cov.m.pitch; ++i) EXPECT_EQ(PixelColour(p, g.left + i, top + j), Rgb(10, 20, 30));
  EXPECT_EQ(PixelColour(p, g.left + cov.m.pitch, top), Rgb(0, 0, 0));  // nothing beyond the padding
  EXPECT_EQ(AlphaCount(p, 0, 0, kW, kH), 0);
}

TEST_F(GlyphTest, GlyphsAtThePlaneEdgesAreClipped) {
  Plane& p = Filled(2, Rgb(0, 0, 0));
  const std::string a = Sjis("あ");
  // Two pens leave part of the glyph on the plane, two put it wholly outside. At x = -10 the box
  // starts at column -8 and is 20 wide, so columns 0 to 11 remain, within the 16 x 16 area counted
  // below.
  const struct {
    int x, y;
  } corners[] = {{-10, -10}, {kW - 8, kH - 8}, {-100, 50}, {kW + 50, kH + 50}};
  for (const auto& c : corners) {
    DrawGlyphBlended(p, 0, c.x, c.y, Rgb(255, 255, 255), Rgb(1, 1, 1), a.c_str(), 255, 1);
    DrawGlyphLayered(p, 0, c.x, c.y, Rgb(255, 255, 255), Rgb(1, 1, 1), a.c_str(), 255);
    DrawGlyphOnSolid(p, Rgb(3, 3, 3), 0, c.x, c.y, Rgb(255, 255, 255), a.c_str());
  }
  EXPECT_GT(AlphaCount(p, 0, 0, 16, 16), 0);
  EXPECT_GT(AlphaCount(p, kW - 8, kH - 8, kW, kH), 0);
  ClearAlphaRect(p, -50, -50, kW + 50, kH + 50);
  EXPECT_EQ(AlphaCount(p, 0, 0, kW, kH), 0);
}

TEST_F(GlyphTest, CharacterNoFaceHasAdvancesWithoutDrawing) {
  Plane& p = Filled(2, Rgb(0, 0, 0));
  const char userDefined[] = "\xF0\x40";  // the user-defined area: no face has it
  const GlyphResult g = DrawGlyphBlended(p, 0, 10, 10, Rgb(255, 255, 255), Rgb(1, 1, 1), userDefined, 255, 1);
  EXPECT_EQ(g.bytes, 2);
  EXPECT_EQ(g.advance, 24);
  EXPECT_EQ(AlphaCount(p, 0, 0, kW, kH), 0);
  // A single byte without a glyph takes half the cell, 12; like the two-byte code above it adds no
  // letter spacing.
  const GlyphResult half = MeasureGlyph(0, 10, 10, "\x7F");
  EXPECT_EQ(half.bytes, 1);
  EXPECT_EQ(half.advance, 12);
}

TEST_F(GlyphTest, ScriptFontCommandRebuildsBothSets) {
  ErrorCapture errors;
  // Index 2 addresses one slot in each set, 2 and 2 + 10 = 12. Both take the new sizes but keep
  // their set's weight, and 24 points give a cell of 32.
  ScriptFontCommand(2, 24, 1, 30, 2, 3, 200, 0, 100);
  for (int slot : {2, 12}) {
    const FontSlot s = FontSlotAt(slot);
    EXPECT_EQ(s.pointSize, 24);
    EXPECT_EQ(s.italic, 1);
    EXPECT_EQ(s.lineHeight, 30);
    EXPECT_EQ(s.letterSpacing, 2);
    EXPECT_EQ(s.lineGap, 3);
    EXPECT_EQ(s.textAlpha, 200);
    EXPECT_EQ(s.edgeEnabled, 0);
    EXPECT_EQ(s.fullWidthAdvance, 32);
  }
  EXPECT_EQ(FontSlotAt(2).weight, 500);
  EXPECT_EQ(FontSlotAt(12).weight, 800);
  ScriptFontCommand(9, 14, 0, 18, 0, 0, 255, 1, 255);  // the last index stays Gothic in both sets
  EXPECT_EQ(std::string(FontSlotAt(19).faceName), Sjis("ＭＳ ゴシック"));
  EXPECT_EQ(FontSlotAt(19).weight, 500);
  EXPECT_EQ(FontSlotAt(19).pointSize, 14);
  // Must stay ahead of the next call, which provokes an error: script indexes end at 9, and 10 is
  // refused although the table has a slot 10.
  EXPECT_TRUE(errors.messages().empty());
  ScriptFontCommand(10, 18, 0, 24, 1, 1, 255, 1, 255);
  EXPECT_TRUE(errors.Contains("フォント番号10"));
  EXPECT_EQ(FontSlotAt(0).pointSize, 18);
}

TEST_F(GlyphTest, MissingFaceFallsBackOnceAndStillDraws) {
  ErrorCapture errors;
  // Both rebuilds succeed with a fallback face, but the missing name is reported once, so the two
  // calls have to share the name for the count of 1 to hold.
  ASSERT_EQ(RebuildFontSlot(3, 18, 0, 500, 24, 1, 1, "NoSuchFaceAnywhere", 255, 1, 255), 1);
  ASSERT_EQ(RebuildFontSlot(4, 18, 0, 500, 24, 1, 1, "NoSuchFaceAnywhere", 255, 1, 255), 1);
  EXPECT_EQ(errors.messages().size(), 1u);
  EXPECT_TRUE(errors.Contains("NoSuchFaceAnywhere"));
  EXPECT_EQ(FontSlotAt(3).glyphsAvailable, 1);
  Plane& p = Filled(2, Rgb(0, 0, 0));
  DrawGlyphBlended(p, 3, 10, 10, Rgb(255, 255, 255), Rgb(1, 1, 1), Sjis("漢").c_str(), 255, 1);
  EXPECT_GT(AlphaCount(p, 0, 0, 60, 60), 50);
}

TEST_F(GlyphTest, RestoredSlotsAreRebuiltFromTheSavedParameters) {
  ScriptFontCommand(1, 12, 0, 16, 0, 0, 255, 1, 255);
  // The copy outlives InitFonts, which puts the slot back to 18 points. Written into the live
  // state it plays the part of loaded data, from which RebuildFontsAfterLoad must make a usable
  // font: 12 points, cell 16.
  const FontSlot saved = FontSlotAt(1);
  InitFonts();  // back to the start-up table
  ASSERT_EQ(FontSlotAt(1).pointSize, 18);
  LiveState().fonts[1] = saved;
  RebuildFontsAfterLoad();
  EXPECT_EQ(FontSlotAt(1).pointSize, 12);
  EXPECT_EQ(FontSlotAt(1).fullWidthAdvance, 16);
  EXPECT_NE(FontSlotAt(1).font, 0u);
}

// MaxFont=15 splits into sets of 7 and 8 slots, 0 to 6 and 7 to 14. SetUp asks for these lines
// before it calls InitFonts, so the override shapes the table itself.
class OddFontTableTest : public TextTest {
  std::string CharStateLines() override { return "MaxFont=15\r\n"; }
};

// Adding the set size to a first-set slot misses here: 4 + 7 = 11, but the second 8-point slot is
// 15 - 3 = 12.
TEST_F(OddFontTableTest, SecondSetSpecialSlotsCountFromTheEnd) {
  EXPECT_EQ(FontSetSize(), 7);
  EXPECT_EQ(FontSlotAt(4).pointSize, 8);   // N - 3
  EXPECT_EQ(FontSlotAt(6).pointSize, 16);  // N - 1
  EXPECT_EQ(FontSlotAt(12).pointSize, 8);  // M - 3
  EXPECT_EQ(FontSlotAt(12).weight, 800);
  EXPECT_EQ(FontSlotAt(14).pointSize, 16);  // M - 1
  EXPECT_EQ(FontSlotAt(13).pointSize, 18);
  EXPECT_EQ(FontSlotAt(7).weight, 800);
}

}  // namespace
}  // namespace orvik::test
