// Outline fonts for the engine's own glyph routines (text/): faces found
// through fontconfig, rasterised by FreeType into 65-level coverage bitmaps
// with the metrics of a Windows grey glyph outline.
//
// The two Japanese face names the scenarios use ("ＭＳ ゴシック" and "ＭＳ 明朝")
// are aliased to IPAGothic and IPAMincho when the font machinery starts; any
// other name goes to fontconfig as it is. A face that fontconfig cannot match
// falls back to any face that covers Japanese, and the caller is told so.
#pragma once

#include <cstdint>
#include <string>

namespace orvik {

// One opened face at one pixel size. Owned by the caller of OpenFontFace.
struct FontFace;

// What the caller asked for; `faceNameUtf8` is the family name in UTF-8.
struct FontRequest {
  std::string faceNameUtf8;
  int cellHeight = 24;  // pixels: the Windows cell-height request (ascent + descent)
  int weight = 400;     // 400 normal; 600 and above are drawn bold (synthesised when the face has no bold)
  bool italic = false;  // slanted by shearing when the face has no italic
};

struct FontFaceInfo {
  std::string family;   // family fontconfig chose (UTF-8)
  std::string file;     // the font file
  bool fellBack = false;  // the requested family was not installed
  int ascent = 0;       // text metrics in pixels; ascent + descent = cellHeight
  int descent = 0;
};

// Metrics of one glyph, laid out like a Windows grey outline: black box
// width x height, origin x (left bearing), origin y (box top above the
// baseline), cell advance, and the row pitch (width rounded up to 4).
struct GlyphMetrics {
  int width = 0;
  int height = 0;
  int originX = 0;
  int originY = 0;
  int advance = 0;
  int pitch = 0;
  bool found = false;   // the face has the character
};

// Starts fontconfig with the engine's aliases. Safe to call more than once;
// false when fontconfig or FreeType cannot start (no glyphs will be drawn).
bool StartFonts();
// Releases every library resource; faces must be closed before.
void StopFonts();

// Opens the best face for `request`. Null when no face at all can be opened.
FontFace* OpenFontFace(const FontRequest& request, FontFaceInfo* info);
void CloseFontFace(FontFace* face);
// The file of the regular face of a family fontconfig has (UTF-8 name), or
// empty when it has none by that name.
std::string FontFileForFamily(const std::string& familyUtf8);

// Renders Unicode code point `codePoint`. With `coverage` null only the
// metrics are taken; otherwise pitch x height samples 0..64 (rows from the
// top, each padded to `pitch` with zeros) are written, at most `capacity`
// bytes: a bitmap that would not fit is reported as not found. A character
// the face lacks comes back with found = false and its advance 0.
GlyphMetrics RenderGlyph(FontFace* face, std::uint32_t codePoint, std::uint8_t* coverage, int capacity);

}  // namespace orvik
