// FreeType and fontconfig behind platform/fonts.h.
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace orvik {

// An open face with the styles it must imitate. OpenFontFace sets the flags once and RenderGlyph
// applies them to each outline; the FreeType face is owned and released by CloseFontFace.
struct FontFace {
  FT_Face face = nullptr;
  bool boldNeeded = false;    // weight asks for bold, the face has none
  bool obliqueNeeded = false; // italic asked for, the face has none
};

namespace {

// The two face names the scenarios write, aliased to the IPA faces.
constexpr char kAliases[] =
    "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>"
    "<alias binding=\"same\"><family>ＭＳ ゴシック</family><prefer><family>IPAGothic</family></prefer></alias>"
    "<alias binding=\"same\"><family>ＭＳ 明朝</family><prefer><family>IPAMincho</family></prefer></alias>"
    "<alias binding=\"same\"><family>MS Gothic</family><prefer><family>IPAGothic</family></prefer></alias>"
    "<alias binding=\"same\"><family>MS Mincho</family><prefer><family>IPAMincho</family></prefer></alias>"
    "</fontconfig>";

struct FontLibrary {
  // Also guards the fields below and the fontconfig calls made with `config`.
  std::mutex mutex;  // FreeType's library object is not thread-safe
  FT_Library ft = nullptr;
  FcConfig* config = nullptr;
  bool started = false;
};

FontLibrary& Lib() {
  static FontLibrary lib;
  return lib;
}

// The family the alias table sends `requested` to, or `requested` itself.
std::string AliasTarget(const std::string& requested) {
  // Must list the same pairs as kAliases: fontconfig does the substitution, and this tells
  // OpenFontFace which family to accept as its result.
  if (requested == "ＭＳ ゴシック" || requested == "MS Gothic") return "IPAGothic";
  if (requested == "ＭＳ 明朝" || requested == "MS Mincho") return "IPAMincho";
  return requested;
}

std::string PatternString(FcPattern* p, const char* object) {
  FcChar8* value = nullptr;
  // The string belongs to the pattern, so it is copied here and outlives FcPatternDestroy.
  if (FcPatternGetString(p, object, 0, &value) != FcResultMatch || value == nullptr) return {};
  return reinterpret_cast<const char*>(value);
}

// True when any family name of the matched font equals `wanted` (ignoring case).
bool HasFamily(FcPattern* p, const std::string& wanted) {
  FcChar8* value = nullptr;
  // A font may carry several family names, for instance one per language, so each index is tried
  // until fontconfig has no more.
  for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
    if (value != nullptr && strcasecmp(reinterpret_cast<const char*>(value), wanted.c_str()) == 0) return true;
  }
  return false;
}

bool CoversJapanese(FcPattern* p) {
  FcCharSet* set = nullptr;
  if (FcPatternGetCharSet(p, FC_CHARSET, 0, &set) != FcResultMatch || set == nullptr) return false;
  // Probes one hiragana (U+3042) and one kanji (U+4E00) as a sign of Japanese coverage. The set
  // belongs to the pattern and is not freed.
  return FcCharSetHasChar(set, 0x3042) && FcCharSetHasChar(set, 0x4E00);
}

// Matches a pattern and returns the best font (caller destroys), or null.
FcPattern* Match(FcPattern* pattern) {
  // Both substitutions must come before the match: the first applies the configuration's rules,
  // including the aliases, the second fills in what the pattern leaves open. The caller keeps its
  // pattern and must hold the library's mutex.
  FcConfigSubstitute(Lib().config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  return FcFontMatch(Lib().config, pattern, &result);
}

// fontconfig returns the nearest font even when the family is not installed, so callers must check
// the family of the result. Weights from 600 up ask for bold, lower ones for regular.
FcPattern* MatchFamily(const FontRequest& request) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.faceNameUtf8.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, request.weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPattern* match = Match(pattern);
  FcPatternDestroy(pattern);
  return match;
}

// The fallback names no family and no slant, only the language and weight; a missing italic is
// then made up for by the shear in RenderGlyph.
FcPattern* MatchAnyJapanese(const FontRequest& request) {
  FcPattern* pattern = FcPatternCreate();
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddLangSet(pattern, FC_LANG, langs);
  FcLangSetDestroy(langs);
  FcPatternAddInteger(pattern, FC_WEIGHT, request.weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPattern* match = Match(pattern);
  FcPatternDestroy(pattern);
  return match;
}

// Windows text metrics: the cell (ascent + descent) is the requested height,
// split in the proportion of the face's Windows ascent and descent.
void CellMetrics(FT_Face face, int cellHeight, int* ascent, int* descent) {
  // FreeType's descender is negative below the baseline, hence the sign change. Example: up 880,
  // down 120 and a cell of 24 give a descent of (120*24*2 + 1000) / 2000 = 3, rounded from 2.88,
  // and an ascent of 21, so that both always add up to the cell.
  long up = face->ascender;
  long down = -face->descender;
  // Version 0xFFFF is FreeType's mark for a face without an OS/2 table; the general ascender and
  // descender then stay in use.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      up = os2->usWinAscent;
      down = os2->usWinDescent;
    }
  }
  // Without usable proportions the whole cell becomes ascent, which also avoids dividing by zero
  // below.
  if (up + down <= 0) {
    *ascent = cellHeight;
    *descent = 0;
    return;
  }
  *descent = static_cast<int>((down * cellHeight * 2 + (up + down)) / (2 * (up + down)));
  *ascent = cellHeight - *descent;
}

}  // namespace

bool StartFonts() {
  FontLibrary& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  // Repeated calls are cheap, so functions that need the library simply call this first. A failed
  // start undoes its own work and can be tried again.
  if (lib.started) return true;
  if (FT_Init_FreeType(&lib.ft) != 0) {
    lib.ft = nullptr;
    return false;
  }
  lib.config = FcInitLoadConfigAndFonts();
  if (lib.config == nullptr) {
    FT_Done_FreeType(lib.ft);
    lib.ft = nullptr;
    return false;
  }
  // Added to this private configuration after the system's own has loaded; the process's default
  // configuration stays as it is.
  FcConfigParseAndLoadFromMemory(lib.config, reinterpret_cast<const FcChar8*>(kAliases), FcTrue);
  lib.started = true;
  return true;
}

// FT_Done_FreeType also destroys the faces still open, so every FontFace must be closed before
// this.
void StopFonts() {
  FontLibrary& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  if (!lib.started) return;
  FcConfigDestroy(lib.config);
  lib.config = nullptr;
  FT_Done_FreeType(lib.ft);
  lib.ft = nullptr;
  lib.started = false;
}

FontFace* OpenFontFace(const FontRequest& request, FontFaceInfo* info) {
  // Must run before the lock below: StartFonts takes the same mutex, which is not recursive.
  if (!StartFonts()) return nullptr;
  FontLibrary& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  FontFaceInfo out;
  FcPattern* match = MatchFamily(request);
  const std::string target = AliasTarget(request.faceNameUtf8);
  // The match is accepted only if it bears the requested or aliased family name and covers
  // Japanese. Anything else, such as a Latin-only font, is replaced by any Japanese font and
  // marked as fellBack.
  if (match == nullptr || !(HasFamily(match, target) || HasFamily(match, request.faceNameUtf8)) ||
      !CoversJapanese(match)) {
    if (match != nullptr) FcPatternDestroy(match);
    match = MatchAnyJapanese(request);
    out.fellBack = true;
  }
  if (match == nullptr) return nullptr;
  out.family = PatternString(match, FC_FAMILY);
  out.file = PatternString(match, FC_FILE);
  // One file can hold several faces, so the index is needed along with the file name. The values
  // set beforehand stand when the pattern lacks a property.
  int index = 0;
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  int weight = FC_WEIGHT_REGULAR;
  FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
  int slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(match, FC_SLANT, 0, &slant);
  FcPatternDestroy(match);

  FT_Face face = nullptr;
  if (out.file.empty() || FT_New_Face(lib.ft, out.file.c_str(), index, &face) != 0) return nullptr;
  const int height = std::max(1, request.cellHeight);
  // Sizes are in 1/64 pixel, so a 24 pixel cell is 1536. The CELL type scales ascender plus
  // descender to that height, and the zero width follows the height.
  FT_Size_RequestRec size{FT_SIZE_REQUEST_TYPE_CELL, 0, static_cast<FT_Long>(height) * 64, 0, 0};
  if (FT_Request_Size(face, &size) != 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  CellMetrics(face, height, &out.ascent, &out.descent);
  auto* result = new FontFace;
  result->face = face;
  // A face that is at least demibold is not thickened again, and one that is already italic or
  // oblique is not sheared again.
  result->boldNeeded = request.weight >= 600 && weight < FC_WEIGHT_DEMIBOLD;
  result->obliqueNeeded = request.italic && slant == FC_SLANT_ROMAN;
  // `info` is filled only on success. The caller owns the result and must hand it to
  // CloseFontFace.
  if (info != nullptr) *info = out;
  return result;
}

std::string FontFileForFamily(const std::string& familyUtf8) {
  if (!StartFonts()) return {};
  std::lock_guard<std::mutex> lock(Lib().mutex);
  FontRequest request;
  request.faceNameUtf8 = familyUtf8;
  FcPattern* match = MatchFamily(request);
  if (match == nullptr) return {};
  std::string file;
  // Aliases do not count here: if "MS Gothic" is matched by IPAGothic alone, the name differs and
  // the result is empty.
  if (HasFamily(match, familyUtf8)) file = PatternString(match, FC_FILE);
  FcPatternDestroy(match);
  return file;
}

void CloseFontFace(FontFace* face) {
  if (face == nullptr) return;
  {
    // The library keeps track of its faces, so releasing one needs the lock; deleting our own
    // struct does not.
    std::lock_guard<std::mutex> lock(Lib().mutex);
    FT_Done_Face(face->face);
  }
  delete face;
}

GlyphMetrics RenderGlyph(FontFace* face, std::uint32_t codePoint, std::uint8_t* coverage, int capacity) {
  // With a null `coverage` this only measures, so a caller can size a buffer of pitch * height
  // bytes and call again. `found` stays unset on the early returns.
  GlyphMetrics m;
  if (face == nullptr || face->face == nullptr) return m;
  std::lock_guard<std::mutex> lock(Lib().mutex);
  FT_Face f = face->face;
  const FT_UInt index = FT_Get_Char_Index(f, codePoint);
  // Index 0 is the face's "missing glyph"; it is reported as not found instead of drawn as a box.
  if (index == 0) return m;
  // Embedded bitmaps are refused because the shear and the emboldening below need an outline.
  if (FT_Load_Glyph(f, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) return m;
  FT_GlyphSlot slot = f->glyph;
  int extraAdvance = 0;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (face->obliqueNeeded) {
      // 16.16 fixed point: 0x366A / 0x10000 is about 0.2126, a slant of 12 degrees. A point 20
      // pixels above the baseline moves about 4 pixels to the right.
      FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
      FT_Outline_Transform(&slot->outline, &shear);
    }
    if (face->boldNeeded) {
      // The synthesised bold of the reference system: one pixel wider, and
      // one pixel more advance.
      FT_Outline_EmboldenXY(&slot->outline, 64, 0);
      extraAdvance = 1;
    }
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return m;
  const FT_Bitmap& bm = slot->bitmap;
  m.width = static_cast<int>(bm.width);
  m.height = static_cast<int>(bm.rows);
  m.originX = slot->bitmap_left;
  m.originY = slot->bitmap_top;
  // Rounds 1/64 pixels to the nearest whole: 790 becomes 822 >> 6 = 12.
  m.advance = static_cast<int>((slot->advance.x + 32) >> 6) + extraAdvance;
  // Rows are padded to a multiple of 4 bytes: a width of 13 gives a pitch of 16.
  m.pitch = (m.width + 3) & ~3;
  m.found = true;
  if (coverage == nullptr) return m;
  // If the buffer is too small nothing is written; the metrics remain filled in, but `found` is
  // cleared.
  if (m.pitch * m.height > capacity || bm.pixel_mode != FT_PIXEL_MODE_GRAY) {
    m.found = false;
    return m;
  }
  // Clears the padding at the row ends too, which the copy below does not reach.
  std::memset(coverage, 0, static_cast<std::size_t>(m.pitch) * m.height);
  for (int y = 0; y < m.height; ++y) {
    const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
    std::uint8_t* dst = coverage + y * m.pitch;
    // Scales FreeType's 0..255 to 0..64, so there are 65 levels: 255 gives 64, 128 gives 32 and 0
    // stays 0.
    for (int x = 0; x < m.width; ++x) dst[x] = static_cast<std::uint8_t>((src[x] * 64 + 127) / 255);
  }
  return m;
}

}  // namespace orvik
