// The font table and the four glyph routines.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/core.h"
#include "core/locks.h"
#include "platform/encoding.h"
#include "platform/fonts.h"
#include "state/state.h"
#include "text/internal.h"
#include "text/text.h"

namespace orvik {
namespace {

// A side of 200 gives 40000 samples, the size of the work buffer handed to RenderGlyph.
// CreateFontSlot caps a face at 144 points, a cell height of 144 * 96 / 72 = 192, which stays
// below this side.
constexpr int kWorkPlaneSide = 200;   // a glyph never exceeds the old work plane
constexpr int kGlyphCapacity = kWorkPlaneSide * kWorkPlaneSide;

// A character the face lacks is kept here too, with metrics.found false and no coverage, so the
// next request for it does not render again.
struct CachedGlyph {
  GlyphMetrics metrics;
  std::vector<std::uint8_t> coverage;  // pitch x height, rows from the top
};

// One opened face at one size; slots with the same request share it.
struct FaceEntry {
  std::string faceName;  // Shift-JIS, as the slot names it
  int cellHeight = 0, weight = 0, italic = 0;
  FontFace* face = nullptr;
  FontFaceInfo info;
  // The key has the form CharCodeAt returns: a two-byte character whole, a single byte in the high
  // half. The map keeps its elements in place when it grows, so a pointer from GlyphOf survives
  // later insertions.
  std::unordered_map<std::uint16_t, CachedGlyph> glyphs;
};

// The faces are owned here and outlive the slots that use them; slotFace only borrows. Each entry
// has its own allocation, so those pointers stay good while the vector grows, until ShutdownFonts.
struct FontTableState {
  int maxFont = kDefaultMaxFont;
  int pauses[6] = {7, 7, 3, 5, 3, 3};
  std::vector<std::unique_ptr<FaceEntry>> faces;
  FaceEntry* slotFace[kFontSlotCapacity] = {};
  // Numbers the slots as they get a face. FontSlot::font takes the next value, while
  // RebuildFontSlot writes 0 there for a slot that has let go of its face.
  std::uint32_t generation = 0;
  // Keyed by the name alone, so a substitution is reported once however many sizes and weights ask
  // for it.
  std::set<std::string> reportedFallbacks;
  std::array<std::int32_t, 256 * 256> blend{};
  bool blendBuilt = false;
  std::string gothic, mincho;  // Shift-JIS face names
};

FontTableState& Fonts() {
  static FontTableState state;
  return state;
}

// The parameters live in the state image and the faces in FontTableState, under the same slot
// number. The bound is the configured maxFont, not the array's capacity, so InitFonts has to set
// maxFont before it creates slots.
FontSlot* SlotRecord(int slot) {
  if (slot < 0 || slot >= Fonts().maxFont) return nullptr;
  return &LiveState().fonts[slot];
}

void BuildGlyphBlendTable() {
  FontTableState& f = Fonts();
  // Row r is a channel level, column k its weight. The division by 256 makes full weight lose a
  // level: 255 * 255 / 256 is 254, which is why the drawing routines set fully covered pixels
  // directly instead of blending them.
  for (int r = 0; r < 256; ++r)
    for (int k = 0; k < 256; ++k) f.blend[r * 256 + k] = r * k / 256;
  f.blendBuilt = true;
}

const std::string& GothicName() {
  if (Fonts().gothic.empty()) Fonts().gothic = Utf8ToSjis("ＭＳ ゴシック");
  return Fonts().gothic;
}
const std::string& MinchoName() {
  if (Fonts().mincho.empty()) Fonts().mincho = Utf8ToSjis("ＭＳ 明朝");
  return Fonts().mincho;
}

// Opens the face for a request (null `face` when there is none), silently.
std::unique_ptr<FaceEntry> OpenFaceEntry(const std::string& faceName, int cellHeight, int weight, int italic) {
  auto entry = std::make_unique<FaceEntry>();
  entry->faceName = faceName;
  entry->cellHeight = cellHeight;
  entry->weight = weight;
  entry->italic = italic;
  FontRequest request;
  request.faceNameUtf8 = SjisToUtf8(faceName);
  request.cellHeight = cellHeight;
  request.weight = weight;
  request.italic = italic != 0;
  // The entry is returned even when no face came, so that FaceFor can remember the failure.
  entry->face = OpenFontFace(request, &entry->info);
  return entry;
}

// The shared face for a request, opened on first use. Under the glyph lock.
FaceEntry* FaceFor(const std::string& faceName, int cellHeight, int weight, int italic) {
  FontTableState& f = Fonts();
  for (auto& e : f.faces) {
    // All four values must match. An entry that failed to open also matches and gives null, so the
    // system is not asked again for every slot that names it.
    if (e->faceName == faceName && e->cellHeight == cellHeight && e->weight == weight && e->italic == italic)
      return e->face != nullptr ? e.get() : nullptr;
  }
  std::unique_ptr<FaceEntry> entry = OpenFaceEntry(faceName, cellHeight, weight, italic);
  if (entry->face == nullptr) {
    // insert reports true only for a name not yet in the set, which limits the message to once per
    // name.
    if (f.reportedFallbacks.insert(faceName).second)
      ReportErrorF("フォント「%s」を作成できませんでした（日本語のフォントが見つかりません）", faceName.c_str());
  } else if (entry->info.fellBack && f.reportedFallbacks.insert(faceName).second) {
    ReportErrorF("フォント「%s」が見つからないため「%s」で代用します", faceName.c_str(),
                 Utf8ToSjis(entry->info.family).c_str());
  }
  // Read before the move empties `entry`; the object itself stays where it is when the vector
  // takes it over.
  FaceEntry* result = entry->face != nullptr ? entry.get() : nullptr;
  f.faces.push_back(std::move(entry));
  return result;
}

// Converts a character code to Unicode through Shift-JIS and UTF-8 and keeps the answer, failures
// as kNone. For 0x82A0 the UTF-8 bytes are E3 81 82, giving 0x3000 + 0x40 + 0x02 = 0x3042. The
// table has no lock of its own and relies on the glyph lock held around GlyphOf.
std::uint32_t CodePointOf(std::uint16_t code) {
  static std::array<std::uint32_t, 65536> table{};  // 0 = not yet converted
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::uint32_t& cached = table[code];
  if (cached != 0) return cached == kNone ? 0 : cached;
  char bytes[3];
  // A single-byte code such as 0x4100 becomes the byte 0x41 followed by a zero, so the conversion
  // below sees one character.
  CodeToText(code, bytes);
  const std::string utf8 = SjisToUtf8(bytes);
  std::uint32_t cp = 0;
  const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  // Only a result that is exactly one sequence of one to three bytes is accepted. An empty, longer
  // or multi-character result leaves cp at 0, meaning no character.
  if (n == 1 && u[0] < 0x80) cp = u[0];
  else if (n == 2 && (u[0] & 0xE0) == 0xC0) cp = ((u[0] & 0x1Fu) << 6) | (u[1] & 0x3Fu);
  else if (n == 3 && (u[0] & 0xF0) == 0xE0) cp = ((u[0] & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu);
  // U+FFFD is the replacement character of a failed conversion, so it counts as no character.
  if (cp == 0xFFFD) cp = 0;
  cached = cp == 0 ? kNone : cp;
  return cp;
}

// The glyph of `code` in the slot's face, rendered once and kept. Null when
// the slot has no face or the face lacks the character. Under the glyph lock.
const CachedGlyph* GlyphOf(int slot, std::uint16_t code) {
  if (slot < 0 || slot >= Fonts().maxFont) return nullptr;
  FaceEntry* e = Fonts().slotFace[slot];
  if (e == nullptr) return nullptr;
  auto it = e->glyphs.find(code);
  if (it == e->glyphs.end()) {
    CachedGlyph g;
    const std::uint32_t cp = CodePointOf(code);
    if (cp != 0) {
      // One buffer serves every call, which the glyph lock makes possible. Just the pitch x height
      // samples in use are copied into the cached glyph.
      static std::vector<std::uint8_t> work(kGlyphCapacity);
      g.metrics = RenderGlyph(e->face, cp, work.data(), kGlyphCapacity);
      if (g.metrics.found)
        g.coverage.assign(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(g.metrics.pitch) * g.metrics.height);
    }
    // Stored whether or not a glyph was found; the return below tells the two apart.
    it = e->glyphs.emplace(code, std::move(g)).first;
  }
  return it->second.metrics.found ? &it->second : nullptr;
}

int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Coverage scaling: 4v, then the slot's scale, then the opacity, capped at it.
inline int ScaleCoverage(int v, int scale, int opacity) {
  // A sample of 64 is full coverage. At scale and opacity 255, v = 32 gives 128 and v = 64 gives
  // 256, cut to 255. At opacity 128, v = 64 gives 256 * 128 / 256 = 128, exactly the opacity.
  int a = 4 * v;
  if (scale != 255) a = scale * a / 256;
  if (opacity != 255) a = a * opacity / 256;
  return std::min(a, opacity);
}

// Mixes the colour into a pixel with weight a, which must lie in 0 to 255 because it indexes the
// table. With a = 128, a level of 200 under a colour level of 100 becomes 99 + 50 = 149. The table
// is read without a check, so it must have been built first. Bits 16 to 23 of the colour go to the
// first byte.
inline void BlendPixel(std::uint8_t* px, std::uint32_t colour, int a) {
  const std::int32_t* t = Fonts().blend.data();
  const int inv = 255 - a;
  px[0] = static_cast<std::uint8_t>(t[px[0] * 256 + inv] + t[((colour >> 16) & 0xFF) * 256 + a]);
  px[1] = static_cast<std::uint8_t>(t[px[1] * 256 + inv] + t[((colour >> 8) & 0xFF) * 256 + a]);
  px[2] = static_cast<std::uint8_t>(t[px[2] * 256 + inv] + t[(colour & 0xFF) * 256 + a]);
}
inline void SetPixel(std::uint8_t* px, std::uint32_t colour) {
  px[0] = static_cast<std::uint8_t>(colour >> 16);
  px[1] = static_cast<std::uint8_t>(colour >> 8);
  px[2] = static_cast<std::uint8_t>(colour);
}

// The glyph box placed for a routine: where its top-left sample lands.
struct Placement {
  int left = 0, top = 0;
};

enum class GlyphStep { kDone, kDraw };

// Common steps 1, 2 and 4 of every routine; kDraw when there is a glyph box
// to draw (with the glyph lock to be taken by the caller).
GlyphStep Begin(int slot, int penX, const char* text, GlyphResult* r, std::uint16_t* code) {
  *r = GlyphResult{};
  // No character: the cleared result goes back, with no lock taken and no face needed.
  if (text == nullptr || text[0] == '\0') return GlyphStep::kDone;
  const FontSlot* rec = SlotRecord(slot);
  const int full = rec != nullptr ? rec->fullWidthAdvance : 0;
  const auto* u = reinterpret_cast<const unsigned char*>(text);
  // The full-width space. Both spaces are answered from the slot's advance alone, and
  // letterSpacing is not added to them as Finish adds it to a drawn glyph.
  if (u[0] == 0x81 && u[1] == 0x40) {
    r->bytes = 2;
    r->advance = full;
    return GlyphStep::kDone;
  }
  if (u[0] == ' ') {
    r->bytes = 1;
    r->advance = full / 2;
    return GlyphStep::kDone;
  }
  r->bytes = CharCodeAt(text, code);
  // Provisional: the work step replaces it with the box's left side, while a character without a
  // glyph keeps the pen position.
  r->left = penX;
  return GlyphStep::kDraw;
}

// The char the face lacks: nothing drawn, the half- or full-width advance.
void Missing(int slot, GlyphResult* r) {
  const FontSlot* rec = SlotRecord(slot);
  const int full = rec != nullptr ? rec->fullWidthAdvance : 0;
  // The byte count decides the width: two bytes advance by the full width, one byte by half,
  // rounded down.
  r->advance = r->bytes == 2 ? full : full / 2;
  r->row = -1;
}

Placement Place(const FontSlot& rec, const GlyphMetrics& m, int penX, int lineTopY) {
  Placement p;
  p.left = penX + m.originX;
  // The baseline lies baselineBox - descent below the line's top and the glyph box starts originY
  // above it. With lineTopY 100, baselineBox 21, descent 4 and originY 18 the top is 100 + 21 - 4
  // - 18 + 1 = 100.
  p.top = lineTopY + rec.baselineBox - rec.descent - m.originY + 1;
  return p;
}

void Finish(const FontSlot& rec, const GlyphMetrics& m, const Placement& p, const Plane& plane, GlyphResult* r) {
  r->left = p.left;
  const int h = plane.LogicalHeight();
  // Counts from the plane's bottom row up to the box's last row, then takes off the box height.
  // For h = 600, top = 100 and height = 20 the last row is 119, so 480 - 20 = 460. MeasureGlyph
  // repeats this formula with the window's height; change both together.
  r->row = (h - 1 - (p.top + m.height - 1)) - m.height;
  r->advance = m.advance + rec.letterSpacing;
}

bool PlaneHasPixels(const Plane& plane) {
  return plane.ColorBits != nullptr && plane.LogicalWidth() > 0 && plane.LogicalHeight() > 0;
}
// A mask of another size than the pixels counts as none, since the drawing loops use the same
// coordinates for both.
bool PlaneHasAlpha(const Plane& plane) {
  return plane.MaskBits != nullptr && plane.MaskHeader.biWidth == plane.LogicalWidth() &&
         plane.MaskHeader.biHeight == plane.LogicalHeight();
}

// Calls fn(pixel, mask, v) for every non-zero sample of the glyph shifted by
// (dx, dy) that lies inside the plane; mask is null for a plane without one.
// Rows are clipped once, so the inner loop only reads samples.
template <typename Fn>
void ForSamples(const Plane& plane, const CachedGlyph& g, const Placement& p, int dx, int dy, Fn fn) {
  const int w = plane.LogicalWidth(), h = plane.LogicalHeight();
  const GlyphMetrics& m = g.metrics;
  const int left = p.left + dx;
  // Columns of the glyph that fall inside the plane. With w = 640 and pitch 20, left = -3 gives 3
  // to 19 and left = 630 gives 0 to 9. An empty range ends the call below.
  const int i0 = std::max(0, -left), i1 = std::min(m.pitch, w - left);
  if (i0 >= i1) return;
  const bool alpha = PlaneHasAlpha(plane);
  for (int j = 0; j < m.height; ++j) {
    const int y = p.top + j + dy;
    if (y < 0 || y >= h) continue;
    const std::uint8_t* row = g.coverage.data() + j * m.pitch;
    // `left` may be negative, so this can point before the row; it is used only with i >= i0,
    // which brings it back inside. Pixels take three bytes, mask samples one.
    std::uint8_t* px = plane.PixelAt(left, y);
    std::uint8_t* mk = alpha ? plane.MaskAt(left, y) : nullptr;
    for (int i = i0; i < i1; ++i) {
      const int v = row[i];
      if (v != 0) fn(px + 3 * i, mk != nullptr ? mk + i : nullptr, v);
    }
  }
}

// The eight neighbours of a pixel. Drawing the glyph at each of them in the edge colour makes an
// outline one pixel wide; the centre is left to the text colour.
constexpr int kShifts[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

// The steps every glyph routine shares: the char read, its glyph looked up
// under the glyph lock (a missing one only advances) and its box placed;
// `work(rec, glyph, placement, result)` then measures or draws it while the
// lock is still held.
template <typename Work>
GlyphResult WithGlyph(int slot, int penX, int lineTopY, const char* text, Work work) {
  GlyphResult r;
  std::uint16_t code = 0;
  if (Begin(slot, penX, text, &r, &code) == GlyphStep::kDone) return r;
  // Held until the work is done, because the glyph and its face belong to the shared table. The
  // drawing routines take the layer lock inside it, so the order is glyph first, then layer;
  // taking them the other way round elsewhere could deadlock.
  ScopedSection lock(Locks().glyph);
  const CachedGlyph* g = GlyphOf(slot, code);
  if (g == nullptr) {
    Missing(slot, &r);
    return r;
  }
  // Not null here: GlyphOf has already refused a slot outside the same range.
  const FontSlot& rec = *SlotRecord(slot);
  work(rec, g, Place(rec, g->metrics, penX, lineTopY), r);
  return r;
}

}  // namespace

// Reads one character and returns its length in bytes, 0 at the end of the string. A two-byte
// character gives lead and trail as they stand; a single byte goes to the high half, so "A" is
// 0x4100.
int CharCodeAt(const char* p, std::uint16_t* code) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  if (u[0] == 0) {
    *code = 0;
    return 0;
  }
  // A lead byte right before the terminator is read as a single byte, so a caller that steps by
  // the result does not run past the end.
  if (IsSjisLead(u[0]) && u[1] != 0) {
    *code = static_cast<std::uint16_t>(u[0] << 8 | u[1]);
    return 2;
  }
  *code = static_cast<std::uint16_t>(u[0] << 8);
  return 1;
}

void CodeToText(std::uint16_t code, char out[3]) {
  out[0] = static_cast<char>(code >> 8);
  out[1] = static_cast<char>(code & 0xFF);
  out[2] = '\0';
}

// Builds the table on demand for callers that come before InitFonts. An entry is at level * 256 +
// weight.
const std::int32_t* GlyphBlendTable() {
  if (!Fonts().blendBuilt) BuildGlyphBlendTable();
  return Fonts().blend.data();
}

int MaxFontSlots() { return Fonts().maxFont; }
int FontSetSize() { return Fonts().maxFont / 2; }
// The slots form two halves of equal purpose, and the setting holds the first slot of the chosen
// one. With MaxFont 12, a setting of 6 selects the second half and every other value the first.
int FontSetBase() {
  const int v = LiveGlobal().settings.fontSet;
  return v == FontSetSize() ? v : 0;
}

// The codes are two-byte ones, so half-width punctuation gets 1 like any plain character.
// InitFonts can replace the values; it raises negative ones to 0.
int PunctuationPause(std::uint16_t code) {
  switch (code) {
    case 0x8141: return Fonts().pauses[0];  // 、
    case 0x8142: return Fonts().pauses[1];  // 。
    case 0x8145: return Fonts().pauses[2];  // ・
    case 0x8163: return Fonts().pauses[3];  // …
    case 0x8148: return Fonts().pauses[4];  // ？
    case 0x8149: return Fonts().pauses[5];  // ！
    default: return 1;
  }
}

// Fills a slot's record and attaches a shared face. It returns 0 only for a slot out of range;
// when no face opens it still stores the parameters and returns 1, leaving slotFace as it was.
int CreateFontSlot(int slot, int pointSize, int italic, int weight, int lineHeight, int letterSpacing, int lineGap,
                   const char* faceName, int textAlpha, int edgeEnabled, int edgeAlpha) {
  FontSlot* rec = SlotRecord(slot);
  if (rec == nullptr) return 0;
  ScopedSection lock(Locks().glyph);
  FontTableState& f = Fonts();
  FontSlot s{};
  s.dpiScale = 1.0;
  pointSize = std::clamp(pointSize, 1, 144);
  // Points to pixels at 96 per inch, rounded down: 18 points give 24, 16 give 21. kStartupFaces
  // must compute the same heights.
  const int cellHeight = pointSize * 96 / 72;
  s.weight = weight;
  s.italic = italic != 0 ? 1 : 0;
  s.pointSize = pointSize;
  s.letterSpacing = letterSpacing;
  s.lineHeight = lineHeight;
  s.lineGap = lineGap;
  s.textAlpha = Clamp255(textAlpha);
  s.edgeEnabled = edgeEnabled == 1 ? 1 : 0;
  s.edgeAlpha = Clamp255(edgeAlpha);
  s.baselineBox = static_cast<int>(pointSize * 1.2);
  std::snprintf(s.faceName, sizeof s.faceName, "%s", faceName != nullptr ? faceName : "");
  // Asks with the name as stored, possibly shortened to fit the record, so a later rebuild from
  // that record finds the same face.
  FaceEntry* face = FaceFor(s.faceName, cellHeight, weight, s.italic);
  if (face != nullptr) {
    s.font = ++f.generation;
    s.ascent = face->info.ascent;
    s.descent = face->info.descent;
    // Must come before the GlyphOf call below, which finds the face through slotFace.
    f.slotFace[slot] = face;
    *rec = s;
    // "あ" gives the full-width advance and tells whether glyphs come at all.
    const CachedGlyph* g = GlyphOf(slot, 0x82A0);
    if (g != nullptr) {
      s.fullWidthAdvance = g->metrics.advance;
      s.glyphsAvailable = g->metrics.width > 0 && g->metrics.height > 0 ? 1 : 0;
    } else {
      // Without this the advance would not follow the font size, and spaces and characters without
      // a glyph depend on it.
      s.fullWidthAdvance = cellHeight;  // a face without kana still advances sensibly
    }
  }
  *rec = s;
  return 1;
}

int RebuildFontSlot(int slot, int pointSize, int italic, int weight, int lineHeight, int letterSpacing, int lineGap,
                    const char* faceName, int textAlpha, int edgeEnabled, int edgeAlpha) {
  if (SlotRecord(slot) == nullptr) return 0;
  {
    // Faces are shared between slots and kept with their glyphs; the slot
    // only lets go of the one it had.
    ScopedSection lock(Locks().glyph);
    // Cleared first because CreateFontSlot does not touch slotFace when no face opens; the slot
    // would otherwise go on drawing with its former face under new parameters.
    Fonts().slotFace[slot] = nullptr;
    LiveState().fonts[slot].font = 0;
  }
  return CreateFontSlot(slot, pointSize, italic, weight, lineHeight, letterSpacing, lineGap, faceName, textAlpha,
                        edgeEnabled, edgeAlpha);
}

namespace {

// The faces of InitFonts's slots: name, cell height (points * 96 / 72) and weight.
struct StartupFace {
  bool mincho;
  int cellHeight;
  int weight;
};
// The cell heights come to 24, 24, 21, 10 and 10. Height, weight and name must equal what
// InitFonts requests, or FaceFor finds no match and opens the face anew.
constexpr StartupFace kStartupFaces[] = {
    {false, 18 * 96 / 72, 500}, {true, 18 * 96 / 72, 800}, {false, 16 * 96 / 72, 500},
    {false, 8 * 96 / 72, 500},  {true, 8 * 96 / 72, 800},
};

}  // namespace

// Opens the faces ahead of InitFonts so that its slots find them ready. The opening itself runs
// outside the glyph lock, which is taken only to add each finished entry.
void PrepareStartupFaces() {
  StartFonts();
  const std::string gothic = GothicName(), mincho = MinchoName();
  for (const StartupFace& want : kStartupFaces) {
    std::unique_ptr<FaceEntry> entry = OpenFaceEntry(want.mincho ? mincho : gothic, want.cellHeight, want.weight, 0);
    if (entry->face == nullptr) continue;
    // A substitute is closed and dropped, not kept, so that FaceFor opens it again later and
    // reports the substitution. FaceEntry does not close its face by itself, hence the explicit
    // call.
    if (entry->info.fellBack) {
      CloseFontFace(entry->face);
      continue;
    }
    ScopedSection lock(Locks().glyph);
    Fonts().faces.push_back(std::move(entry));
  }
}

int InitFonts() {
  FontTableState& f = Fonts();
  int maxFont = ReadSettingInt("CharState", "MaxFont", kDefaultMaxFont);
  // Six is the least that works: the halves then have three slots, and n - 3 below is slot 0.
  if (maxFont < 6 || maxFont > kFontSlotCapacity) {
    ReportErrorF("MaxFontの値%dは6～%dの範囲にないため%dとします", maxFont, kFontSlotCapacity,
                 std::clamp(maxFont, 6, kFontSlotCapacity));
    maxFont = std::clamp(maxFont, 6, kFontSlotCapacity);
  }
  static const int kPauseDefaults[6] = {7, 7, 3, 5, 3, 3};
  for (int i = 0; i < 6; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "CHARWAIT-%d", i);
    f.pauses[i] = std::max(0, ReadSettingInt("CharState", key, kPauseDefaults[i]));
  }
  BuildGlyphBlendTable();
  StartFonts();
  {
    ScopedSection lock(Locks().glyph);
    // Set before any slot is created, since SlotRecord and GlyphOf check against it.
    f.maxFont = maxFont;
    for (int i = 0; i < kFontSlotCapacity; ++i) f.slotFace[i] = nullptr;
  }
  const int n = maxFont / 2, m = maxFont;
  const std::string& g = GothicName();
  const std::string& mi = MinchoName();
  // The first half is Gothic, the second Mincho, except that the last slot of each is a smaller
  // Gothic. With MaxFont 6 the loops fill slots 0, 1 and 3, 4, and the two calls after them fill 2
  // and 5.
  for (int i = 0; i <= n - 2; ++i) CreateFontSlot(i, 18, 0, 500, 24, 1, 1, g.c_str(), 255, 1, 255);
  for (int i = n; i <= m - 2; ++i) CreateFontSlot(i, 18, 0, 800, 24, 1, 1, mi.c_str(), 255, 1, 255);
  CreateFontSlot(n - 1, 16, 0, 500, 21, 0, 0, g.c_str(), 255, 1, 255);
  CreateFontSlot(m - 1, 16, 0, 500, 21, 0, 0, g.c_str(), 255, 1, 255);
  // Replaces slots the loops have just filled with 8-point ones: slots 0 and 3 when MaxFont is 6.
  RebuildFontSlot(n - 3, 8, 0, 500, 12, 0, 0, g.c_str(), 255, 1, 255);
  RebuildFontSlot(m - 3, 8, 0, 800, 12, 0, 0, mi.c_str(), 255, 1, 255);
  return 1;
}

void ShutdownFonts() {
  ScopedSection lock(Locks().glyph);
  FontTableState& f = Fonts();
  // The borrowed pointers go first, then the faces they point to, and the font system last.
  for (auto& slot : f.slotFace) slot = nullptr;
  for (auto& e : f.faces) CloseFontFace(e->face);
  f.faces.clear();
  StopFonts();
}

// Sets the font in both halves at once, so switching the font set keeps the same sizes. With 6
// slots in each half, k = 2 changes slots 2 and 8. The last index uses Gothic at weight 500 in
// both, as InitFonts does.
void ScriptFontCommand(int k, int points, int italic, int lineHeight, int letterSpacing, int lineGap, int textAlpha,
                       int edgeEnabled, int edgeAlpha) {
  const int n = FontSetSize();
  if (k < 0 || k >= n) {
    ReportErrorF("フォント番号%dは0～%dの範囲で指定してください", k, n - 1);
    return;
  }
  const std::string& g = GothicName();
  RebuildFontSlot(k, points, italic, 500, lineHeight, letterSpacing, lineGap, g.c_str(), textAlpha, edgeEnabled,
                  edgeAlpha);
  const bool lastIndex = k == n - 1;
  RebuildFontSlot(n + k, points, italic, lastIndex ? 500 : 800, lineHeight, letterSpacing, lineGap,
                  lastIndex ? g.c_str() : MinchoName().c_str(), textAlpha, edgeEnabled, edgeAlpha);
}

// Reattaches faces from the parameters in the state image, since the face pointers are kept
// outside it. The advance and font metrics are worked out again on the way.
void RebuildFontsAfterLoad() {
  for (int i = 0; i < Fonts().maxFont; ++i) {
    // A copy, because the rebuild overwrites the record it reads from. The name gets one extra
    // byte for a terminator in case it fills its field.
    const FontSlot s = LiveState().fonts[i];
    char face[sizeof s.faceName + 1];
    std::memcpy(face, s.faceName, sizeof s.faceName);
    face[sizeof s.faceName] = '\0';
    RebuildFontSlot(i, s.pointSize, s.italic, s.weight, s.lineHeight, s.letterSpacing, s.lineGap, face, s.textAlpha,
                    s.edgeEnabled, s.edgeAlpha);
  }
}

FontSlot FontSlotAt(int slot) {
  const FontSlot* rec = SlotRecord(slot);
  return rec != nullptr ? *rec : FontSlot{};
}

GlyphResult MeasureGlyph(int slot, int penX, int lineTopY, const char* text) {
  return WithGlyph(slot, penX, lineTopY, text, [&](const auto& rec, const auto* g, const auto& p, auto& r) {
    r.left = p.left;
    // Measuring has no plane: the row counts from a plane of the window's height.
    const int h = GraphicsSettings().windowHeight;
    r.row = (h - 1 - (p.top + g->metrics.height - 1)) - g->metrics.height;
    r.advance = g->metrics.advance + rec.letterSpacing;
    // Measured from the pen, unlike `left`, which is a plane coordinate.
    r.right = g->metrics.originX + g->metrics.pitch;
  });
}

// Draws the outline first and the text over it, blending into the pixels already there. With
// writeAlpha 1 the mask grows with each pass up to the opacity: 200 plus 100 stops at 255. A plane
// without pixels still yields the full measurements.
GlyphResult DrawGlyphBlended(const Plane& plane, int slot, int penX, int lineTopY, std::uint32_t colour,
                             std::uint32_t edgeColour, const char* text, int opacity, int writeAlpha) {
  opacity = Clamp255(opacity);
  return WithGlyph(slot, penX, lineTopY, text, [&](const auto& rec, const auto* g, const auto& p, auto& r) {
    if (PlaneHasPixels(plane)) {
      ScopedSection layer(Locks().layer);
      const bool alpha = writeAlpha == 1 && PlaneHasAlpha(plane);
      if (rec.edgeEnabled == 1) {
        for (const auto& s : kShifts) {
          ForSamples(plane, *g, p, s[0], s[1], [&](std::uint8_t* px, std::uint8_t* m, int v) {
            const int a = ScaleCoverage(v, rec.edgeAlpha, opacity);
            if (alpha) *m = static_cast<std::uint8_t>(std::min(opacity, *m + a));
            // Full coverage sets the colour exactly, which blending cannot do.
            if (v == 64 && rec.edgeAlpha >= 255) SetPixel(px, edgeColour);
            else BlendPixel(px, edgeColour, a);
          });
        }
      }
      ForSamples(plane, *g, p, 0, 0, [&](std::uint8_t* px, std::uint8_t* m, int v) {
        const int a = ScaleCoverage(v, rec.textAlpha, opacity);
        if (alpha) *m = static_cast<std::uint8_t>(std::min(opacity, *m + a));
        // A fully covered sample takes the colour whole, whatever textAlpha and opacity are; those
        // two act on the partly covered samples and on the mask.
        if (v == 64) SetPixel(px, colour);
        else BlendPixel(px, colour, a);
      });
    }
    Finish(rec, g->metrics, p, plane, &r);
  });
}

// For a plane that is itself laid over others later: the outline's strength goes into the mask and
// its colour is written unmixed.
GlyphResult DrawGlyphLayered(const Plane& plane, int slot, int penX, int lineTopY, std::uint32_t colour,
                             std::uint32_t edgeColour, const char* text, int opacity) {
  opacity = Clamp255(opacity);
  return WithGlyph(slot, penX, lineTopY, text, [&](const auto& rec, const auto* g, const auto& p, auto& r) {
    if (PlaneHasPixels(plane)) {
      ScopedSection layer(Locks().layer);
      // Without a mask the outline is left out, since its colour is set at full strength even for
      // the faintest sample.
      if (rec.edgeEnabled == 1 && PlaneHasAlpha(plane)) {
        for (const auto& s : kShifts) {
          ForSamples(plane, *g, p, s[0], s[1], [&](std::uint8_t* px, std::uint8_t* m, int v) {
            if (*m > opacity) return;
            int c = v >= 64 ? 255 : 4 * v;
            // Adds to what earlier shifts left in the mask. At opacity and edgeAlpha 255, a mask
            // of 100 and v = 16 give 64 + 100 = 164.
            c = std::min(c + *m, opacity);
            if (rec.edgeAlpha != 255) c = rec.edgeAlpha * c / 256;
            if (opacity != 255) c = c * opacity / 256;
            c = std::min(c, opacity);
            *m = static_cast<std::uint8_t>(c);
            SetPixel(px, edgeColour);
          });
        }
      }
      // The text changes colour only. Its visibility comes from the mask the outline passes, or
      // the caller, have left there.
      ForSamples(plane, *g, p, 0, 0, [&](std::uint8_t* px, std::uint8_t*, int v) {
        if (v == 64) SetPixel(px, colour);
        else BlendPixel(px, colour, ScaleCoverage(v, rec.textAlpha, opacity));
      });
    }
    Finish(rec, g->metrics, p, plane, &r);
  });
}

GlyphResult DrawGlyphOnSolid(const Plane& plane, std::uint32_t backgroundColour, int slot, int penX, int lineTopY,
                             std::uint32_t colour, const char* text) {
  return WithGlyph(slot, penX, lineTopY, text, [&](const auto& rec, const auto* g, const auto& p, auto& r) {
    if (PlaneHasPixels(plane)) {
      ScopedSection layer(Locks().layer);
      const int w = plane.LogicalWidth(), h = plane.LogicalHeight();
      const GlyphMetrics& m = g->metrics;
      for (int j = 0; j < m.height; ++j) {
        const int y = p.top + j;
        if (y < 0 || y >= h) continue;
        for (int i = 0; i < m.pitch; ++i) {
          const int x = p.left + i;
          if (x < 0 || x >= w) continue;
          const int v = g->coverage[j * m.pitch + i];
          std::uint8_t* px = plane.PixelAt(x, y);
          // The whole box is repainted, including samples of zero, so drawing the same glyph again
          // does not thicken it. On a background level of 0, v = 32 with a colour level of 255
          // gives 127. The outline, textAlpha and the mask play no part.
          SetPixel(px, backgroundColour);
          if (v != 0) BlendPixel(px, colour, v >= 64 ? 255 : 4 * v);
        }
      }
    }
    Finish(rec, g->metrics, p, plane, &r);
  });
}

// Makes a rectangle transparent by zeroing its mask; the colours stay. x1 and y1 are exclusive,
// the rectangle is cut to the plane, and the result is 1 even when there is nothing to clear.
int ClearAlphaRect(const Plane& plane, int x0, int y0, int x1, int y1) {
  if (!PlaneHasAlpha(plane)) return 1;
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, plane.LogicalWidth());
  y1 = std::min(y1, plane.LogicalHeight());
  if (x0 >= x1 || y0 >= y1) return 1;
  ScopedSection layer(Locks().layer);
  for (int y = y0; y < y1; ++y) std::memset(plane.MaskAt(x0, y), 0, static_cast<std::size_t>(x1 - x0));
  return 1;
}

}  // namespace orvik
