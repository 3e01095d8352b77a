// Message layout: inline sequences, wrapping with line-start prohibition, the
// "…" cut-off, and the routines that draw, reveal, measure and count.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/core.h"
#include "input/input.h"
#include "platform/clock.h"
#include "state/state.h"
#include "script/registers.h"
#include "text/internal.h"
#include "text/text.h"

namespace orvik {
namespace {

constexpr int kSequenceBytes = 128;   // content of one control sequence
constexpr int kParamFields = 3;
// Counts room for a terminator, so Fields keeps at most 9 bytes of a field and cuts off the rest.
constexpr int kParamFieldBytes = 10;
constexpr int kVariableNameBytes = 64;
constexpr int kLiteralBytes = 128;

// Characters that may hang past the right edge instead of starting a line.
constexpr std::uint16_t kLineStartProhibited[] = {
    0x8141, 0x8142, 0x8143, 0x8145, 0x8148, 0x8149, 0x8158, 0x815B, 0x816A, 0x8176,  // 、。，・？！々ー）」
    0x8178, 0x817A, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8362, 0x8383, 0x8385,  // 』】ァィゥェォッャュ
    0x8387, 0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7, 0x82C1, 0x82E1, 0x82E3, 0x82E5,  // ョぁぃぅぇぉっゃゅょ
};
// Ties the table to its expected length, so adding or losing an entry stops the build until the
// number is changed as well.
static_assert(sizeof(kLineStartProhibited) / sizeof(kLineStartProhibited[0]) == 30);

bool LineStartProhibited(std::uint16_t code) {
  for (std::uint16_t c : kLineStartProhibited)
    if (c == code) return true;
  return false;
}

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Red goes in the low byte and blue in the third: Pack(255, 128, 0) gives 0x0080FF. The masks keep
// only the low 8 bits, so a component of 256 becomes 0 instead of spilling into its neighbour.
std::uint32_t Pack(int r, int g, int b) {
  return static_cast<std::uint32_t>(r & 0xFF) | static_cast<std::uint32_t>(g & 0xFF) << 8 |
         static_cast<std::uint32_t>(b & 0xFF) << 16;
}

int SlotLineHeight(int slot) { return FontSlotAt(slot).lineHeight; }

// The kind of a variable name: an Int or Char register, a system register,
// or -1 when nothing answers to it.
int VariableKind(const std::string& name) {
  const int kind = RegisterKind(name);
  // Only names that begin with ':' go on to the system register table; for others the answer of
  // RegisterKind is final, even when it is negative.
  if (kind >= 0 || name.empty() || name[0] != ':') return kind;
  for (const SystemRegisterInfo& info : SystemRegisters()) {
    // Table names containing '%' are passed over, so they never match by plain comparison here.
    if (std::strchr(info.name, '%') == nullptr && SjisEqualNoCase(info.name, name)) return info.kind;
  }
  return -1;
}

// The first pass: the text turned into characters with their fonts, colours
// and starting levels; line breaks stay in as markers.
class Parser {
 public:
  // The starting font and colours are stored twice: the working copies change with the sequences,
  // the initial ones are what an R sequence returns to.
  Parser(LaidOutText* out, RubyEntry* rubies, int font, std::uint32_t tc, std::uint32_t ec, int apply, int spacing)
      : out_(out), rubies_(rubies), font_(font), initialFont_(font), tc_(tc), ec_(ec), itc_(tc), iec_(ec),
        apply_(apply), spacing_(spacing) {}

  void Run(const char* text) {
    // The copy is cut at kMessageBytes and strnlen reads no further than that, so a text without a
    // terminator in that range still gets a definite end.
    const std::string s(text, strnlen(text, kMessageBytes));
    const char* p = s.c_str();
    const char* end = p + s.size();
    while (p < end && *p != '\0') {
      const auto c = static_cast<unsigned char>(*p);
      if (IsSjisLead(c) && p + 1 < end) {
        // A two-byte character has its lead byte in the high half. Single bytes are stored in the
        // high half too (c << 8), so a byte 10 would be 0x0A00 and can't be confused with the
        // break marker 10.
        const std::uint16_t code = static_cast<std::uint16_t>(c << 8 | static_cast<unsigned char>(p[1]));
        if (!Append(code, PunctuationPause(code))) return;
        p += 2;
      } else if (c == '\r' || c == '\n') {
        // A raw line end stops the parse, but the characters before it stay in the output and are
        // still laid out. Line breaks are written with the E sequence.
        ReportErrorF("メッセージボックス内のリターンは禁止されています\n%s", s.c_str());
        // When Sequence returns false it has not moved p, so the chain falls through to the last
        // branch and "(" is stored like any other character.
        return;
      } else if (c == '(' && p + 1 < end && IsAsciiLetter(static_cast<unsigned char>(p[1])) && Sequence(&p, end)) {
        continue;
      } else if (c == ':' || c == '@' || c == '_') {
        Variable(&p, end);
      } else if (c == '<') {
        Literal(&p, end);
      } else {
        if (!Append(static_cast<std::uint16_t>(c << 8), 1)) return;
        ++p;
      }
      // Variable, Literal and Sequence don't pass on the result of Append, so the flag is how a
      // full buffer ends the loop after them.
      if (full_) return;
    }
  }

 private:
  // Gives the character the current level, then lowers the level for the next one. With spacing 64
  // and multiple 1 the characters start at 0, -64, -128 and so on, and the reveal raises them all
  // at the same rate, which makes them appear one after another. A larger multiple makes the next
  // character wait longer.
  bool Append(std::uint16_t code, int multiple) {
    if (out_->count >= kMessageChars) {
      full_ = true;
      return false;
    }
    LaidOutChar& ch = out_->chars[out_->count++];
    ch = LaidOutChar{};
    ch.code = code;
    ch.font = font_;
    ch.textColour = tc_;
    ch.edgeColour = ec_;
    ch.level = level_;
    // A break marker is never drawn, so it must not delay the character after it.
    if (code != kCodeBreak) level_ -= spacing_ * multiple;
    return true;
  }

  // Stores text from variables and literals as it stands: sequences and variable names inside it
  // are not interpreted. The multiple is fixed at 1, so punctuation here adds no extra pause.
  void AppendText(const char* t, std::size_t n) {
    const char* e = t + n;
    while (t < e && *t != '\0' && !full_) {
      std::uint16_t code = 0;
      int bytes = CharCodeAt(t, &code);
      if (t + bytes > e) bytes = 1;
      Append(code, 1);
      t += bytes;
    }
  }

  // "(" letter separator parameters ")": false when it is no sequence (no
  // closing parenthesis within the buffer), so "(" is an ordinary character.
  bool Sequence(const char** pp, const char* end) {
    const char* p = *pp + 1;
    const char* close = nullptr;
    for (const char* q = p; q < end && q - p < kSequenceBytes; ++q) {
      if (*q == ')') {
        close = q;
        break;
      }
      if (IsSjisLead(static_cast<unsigned char>(*q)) && q + 1 < end) ++q;
    }
    if (close == nullptr) return false;
    // Never empty, because Run calls this only when a letter follows the parenthesis, so
    // content[0] exists. For "(C,255,0,0)" the content is "C,255,0,0" and the parameters after the
    // separator are "255,0,0".
    const std::string content(p, close);
    *pp = close + 1;
    const char letter = content[0];
    const std::string params = content.size() > 2 ? content.substr(2) : std::string();
    switch (letter) {
      case 'C': case 'c': case 'S': case 's': {
        // With apply_ at 0 the colour and font sequences are consumed without effect. E still
        // breaks the line, because that changes where the text goes.
        if (!apply_) break;
        std::int32_t v[kParamFields] = {};
        Fields(params, v);
        (letter == 'C' || letter == 'c' ? tc_ : ec_) = Pack(v[0], v[1], v[2]);
        break;
      }
      case 'F': case 'f': {
        if (!apply_) break;
        std::int32_t v[kParamFields] = {};
        Fields(params, v);
        // A number outside the font set is reported and the current font stays in use.
        if (v[0] >= 0 && v[0] < FontSetSize()) font_ = v[0];
        else ReportErrorF("メッセージ内のフォント番号%dは0～%dの範囲で指定してください", v[0], FontSetSize() - 1);
        break;
      }
      case 'E': case 'e':
        // Counted only when the marker was really stored, since Ruby subtracts this count from the
        // number of stored entries.
        if (Append(kCodeBreak, 0)) ++breaks_;
        break;
      case 'R': case 'r':
        font_ = initialFont_;
        tc_ = itc_;
        ec_ = iec_;
        break;
      case 'Y': case 'y':
        Ruby(params);
        break;
      default:
        break;  // an unknown letter drops the sequence
    }
    return true;
  }

  // Reads up to three comma-separated values. An empty field gives 0 and a missing one keeps the
  // caller's 0, so "10,,5" yields 10, 0, 5 and "10" yields 10, 0, 0.
  static void Fields(const std::string& params, std::int32_t v[kParamFields]) {
    std::size_t start = 0;
    for (int i = 0; i < kParamFields && start <= params.size(); ++i) {
      std::size_t comma = params.find(',', start);
      std::string field = params.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (field.size() > kParamFieldBytes - 1) field.resize(kParamFieldBytes - 1);
      v[i] = field.empty() ? 0 : IntOperand(field);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }

  void Ruby(const std::string& rubyText) {
    // The ruby belongs to the next printable character. LayoutMessage drops the markers and looks
    // rubies up by the index of the kept character, so markers are subtracted here: after "AB(E)"
    // three entries are stored, one a marker, and the ruby goes to index 2, the place of the
    // character that follows.
    const int index = out_->count - breaks_;
    if (index < 0 || index >= kMessageChars) return;
    RubyEntry& r = rubies_[index];
    r = RubyEntry{};
    const int rubySlot = FontSetSize() - 3;
    int count = 0;
    for (const char* t = rubyText.c_str(); *t != '\0';) {
      std::uint16_t code = 0;
      const int bytes = CharCodeAt(t, &code);
      if (count < kRubyChars) {
        r.codes[count] = code;
        char one[3];
        CodeToText(code, one);
        r.width += MeasureGlyph(rubySlot, 0, 0, one).advance;
      }
      // Goes on counting past kRubyChars though nothing more is stored, so that DrawChar can tell
      // that the ruby is too long and report it.
      ++count;
      t += bytes;
    }
    // Without apply_ the count stays 0, which DrawChar takes as no ruby.
    if (apply_) r.count = count;
  }

  // The name starts with its own marker character and runs to "(", a two-byte character, the end
  // or 64 bytes. Spaces and other ASCII characters don't end it. The first byte is always taken,
  // so Run moves forward, and a name that isn't found is reported and dropped from the text.
  void Variable(const char** pp, const char* end) {
    const char* p = *pp;
    const char* q = p;
    while (q < end && *q != '\0' && *q != '(' && !IsSjisLead(static_cast<unsigned char>(*q)) &&
           q - p < kVariableNameBytes)
      ++q;
    *pp = q;
    const std::string name(p, q);
    const int kind = VariableKind(name);
    if (kind == kRegisterKindInt) {
      std::string digits;
      FormatFullWidthNumber(&digits, IntOperand(name), -1, 0);
      AppendText(digits.c_str(), digits.size());
    } else if (kind == kRegisterKindChar) {
      const auto value = CharOperand(name);
      if (value) AppendText(value->c_str(), value->size());
    } else {
      ReportErrorF("%sの変数名で検索できませんでした", name.c_str());
    }
  }

  // Takes the bytes up to '>' unchanged, which is how ':', '@', '_' or a sequence can be shown as
  // text. Without a '>' the literal ends at the byte limit or the end of the text, and what
  // follows is parsed normally.
  void Literal(const char** pp, const char* end) {
    const char* p = *pp + 1;
    const char* q = p;
    while (q < end && *q != '\0' && *q != '>' && q - p < kLiteralBytes) {
      if (IsSjisLead(static_cast<unsigned char>(*q)) && q + 1 < end) ++q;
      ++q;
    }
    AppendText(p, static_cast<std::size_t>(q - p));
    *pp = (q < end && *q == '>') ? q + 1 : q;
  }

  LaidOutText* out_;
  // Borrowed from LayoutMessage and indexed by printable character, not by position in out_, which
  // also holds the break markers.
  RubyEntry* rubies_;
  int font_, initialFont_;
  std::uint32_t tc_, ec_, itc_, iec_;
  int apply_, spacing_;
  int level_ = 0;
  int breaks_ = 0;
  bool full_ = false;
};

// Puts the cut-off mark in place of the last kept character, keeping its font, position and level.
// The glyph is measured again because BoundingBox relies on the right edge. With nothing kept
// there is no character to replace.
void Ellipsis(LaidOutText* out, int kept) {
  if (kept <= 0) return;
  LaidOutChar& c = out->chars[kept - 1];
  c.code = kCodeEllipsis;
  char t[3];
  CodeToText(c.code, t);
  c.glyph = MeasureGlyph(c.font, c.penX, c.penY, t);
  c.right = c.glyph.right;
}

std::unique_ptr<LaidOutText> Lay(int font, TextRect rect, std::uint32_t tc, std::uint32_t ec, const char* text,
                                 int apply, int spacing) {
  auto out = std::make_unique<LaidOutText>();
  LayoutMessage(font, rect, tc, ec, text, apply, spacing, out.get());
  return out;
}

bool Fade() { return LiveGlobal().settings.messageFade != 0; }

// kLayered is the style that takes a reveal level. kBlended draws at 255 and passes on writeAlpha,
// and kOnSolid uses the background and text colour and ignores the edge colour.
enum class Style { kLayered, kBlended, kOnSolid };

// Draws character i (and its ruby) at `level`.
void DrawChar(const Plane& plane, const LaidOutChar& c, int level, Style style, std::uint32_t background,
              int writeAlpha) {
  const int base = FontSetBase();
  char t[3];
  CodeToText(c.code, t);
  const int slot = base + c.font;
  switch (style) {
    case Style::kLayered: DrawGlyphLayered(plane, slot, c.penX, c.penY, c.textColour, c.edgeColour, t, level); break;
    case Style::kBlended:
      DrawGlyphBlended(plane, slot, c.penX, c.penY, c.textColour, c.edgeColour, t, 255, writeAlpha);
      break;
    case Style::kOnSolid: DrawGlyphOnSolid(plane, background, slot, c.penX, c.penY, c.textColour, t); break;
  }
  const RubyEntry& r = c.ruby;
  if (r.count <= 0) return;
  int offset = 0;
  // The right edge is relative to the pen. With a right edge of 24, one ruby character 8 wide
  // starts at 12 - 4 = 8, two with a total of 24 start at 4, and three with a total of 36 start at
  // -6, so they overhang on the left.
  if (r.count == 1) offset = c.right / 2 - r.width / 2;
  else if (r.count == 2) offset = (r.width / 3) / 2;
  else if (r.count == 3) offset = (c.right - r.width) / 2;
  else {
    ReportErrorF("ルビ文字として扱える文字数を超えています");
    return;
  }
  const int rubySlot = base + FontSetSize() - 3;
  int x = c.penX + offset;
  // One ruby line height above the character, so the ruby sits over it and can reach above the
  // layout rectangle on the first line.
  const int y = c.penY - FontSlotAt(rubySlot).lineHeight;
  for (int i = 0; i < r.count && i < kRubyChars; ++i) {
    CodeToText(r.codes[i], t);
    GlyphResult g;
    switch (style) {
      case Style::kLayered: g = DrawGlyphLayered(plane, rubySlot, x, y, c.textColour, c.edgeColour, t, level); break;
      case Style::kBlended:
        g = DrawGlyphBlended(plane, rubySlot, x, y, c.textColour, c.edgeColour, t, 255, writeAlpha);
        break;
      case Style::kOnSolid: g = DrawGlyphOnSolid(plane, background, rubySlot, x, y, c.textColour, t); break;
    }
    x += g.advance;
  }
}

// Clears and redraws the whole text for each frame instead of adding to the last one. Both happen
// under one hold of the system lock, so other holders of it don't find the plane half drawn.
void DrawFrame(const Plane& plane, const TextRect& clear, const LaidOutText& lay) {
  EnterSystemLock();
  ClearAlphaRect(plane, clear.x0, clear.y0, clear.x1, clear.y1);
  for (int i = 0; i < lay.count; ++i) {
    const LaidOutChar& c = lay.chars[i];
    // Characters that are still waiting their turn have a level of 0 or less.
    if (c.level > 0) DrawChar(plane, c, c.level, Style::kLayered, 0, 0);
  }
  LeaveSystemLock();
}

// Turns each 0 into 1, so pure green 0x00FF00 becomes 0x01FF01. Reveal applies it to the starting
// colours only; colours set by sequences inside the text are used as written.
std::uint32_t RaiseZeroComponents(std::uint32_t c) {
  int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return Pack(r == 0 ? 1 : r, g == 0 ? 1 : g, b == 0 ? 1 : b);
}

// A click, a wheel notch (left pending for the click wait), a right click or
// the skip key ends the reveal.
bool RevealInterrupted() {
  // The checks consume what they find, so their order counts: when a left click ends the reveal, a
  // right press stays pending for the next reader.
  if (TakeLeftClick()) return true;
  if (Input().wheel.load() != kWheelNone) return true;
  if (TakeRightClick()) return true;
  return SkipKeyHeld() != 0;
}

int Reveal(const Plane& plane, TextRect clear, TextRect layout, std::uint32_t tc, std::uint32_t ec, int font,
           int interval, const char* text, int skip, int apply, int clearFirst, bool skipKeyFinishes) {
  // Taken before the clear and the layout, so the time these need counts towards the first
  // interval.
  const std::uint32_t start = TickCount();
  // For an empty text this is the only clear, as the function returns before DrawFrame.
  if (clearFirst == 1) {
    EnterSystemLock();
    ClearAlphaRect(plane, clear.x0, clear.y0, clear.x1, clear.y1);
    LeaveSystemLock();
  }
  if (text == nullptr || text[0] == '\0') return 1;
  tc = RaiseZeroComponents(tc);
  ec = RaiseZeroComponents(ec);
  // Discards presses made before the reveal began; otherwise an old click would end it at once.
  TakeLeftClick();
  TakeRightClick();
  const bool fade = Fade();
  const int spacing = fade ? 64 : 255;
  const int step = fade ? 12 : 255;
  auto lay = Lay(font, layout, tc, ec, text, apply, spacing);
  // An interval of 0 or less must take this path, because the timing below divides by it.
  const bool atOnce = interval <= 0 || skip == 1 || (skipKeyFinishes && SkipKeyHeld() != 0);
  if (lay->count > 0 && !atOnce) {
    int pending = 1;
    std::uint32_t deadline = start + static_cast<std::uint32_t>(interval);
    for (;;) {
      for (int i = 0; i < lay->count; ++i) {
        LaidOutChar& c = lay->chars[i];
        // pending can be large after a long stall, so the product is formed in 64 bits before it
        // is limited to 255. With fading, a character starting at 0 needs 22 steps of 12 to reach
        // 255.
        c.level = static_cast<int>(std::min<long long>(255, c.level + static_cast<long long>(step) * pending));
      }
      DrawFrame(plane, clear, *lay);
      // The last character starts at the lowest level when no pause is negative, so once it is
      // full the others are too.
      if (lay->chars[lay->count - 1].level >= 255) break;
      bool finish = false;
      for (;;) {
        // A stop leaves the plane as the last frame drew it and returns 0; the other ways out
        // return 1.
        if (TextStopRequested()) return 0;
        if (RevealInterrupted()) {
          finish = true;
          break;
        }
        const std::uint32_t now = TickCount();
        // The signed difference stays right when the tick counter wraps around.
        const auto late = static_cast<std::int32_t>(now - deadline);
        if (late >= 0) {
          // Makes up for missed steps and keeps the rhythm. With an interval of 20 and 45 ms late,
          // pending is 1 + 2 = 3 and the next deadline is 20 - 5 = 15 ms from now.
          pending = 1 + late / interval;
          deadline = now + static_cast<std::uint32_t>(interval - late % interval);
          break;
        }
        SleepMs(1);
      }
      if (finish) break;
    }
  }
  // Interrupted and immediate reveals skip straight to the finished text here.
  for (int i = 0; i < lay->count; ++i) lay->chars[i].level = 255;
  DrawFrame(plane, clear, *lay);
  return 1;
}

// Runs from the pen of the first character to the end of the last one. The right edge therefore
// follows the last line, not the widest.
TextRect BoundingBox(const LaidOutText& lay) {
  TextRect box;
  if (lay.count <= 0) return box;
  const LaidOutChar& first = lay.chars[0];
  const LaidOutChar& last = lay.chars[lay.count - 1];
  box.x0 = first.penX;
  box.y0 = first.penY;
  box.x1 = last.penX + last.right + 3;
  box.y1 = last.penY + last.lineMax + 3;
  return box;
}

int ValidFont(int font) {
  const int n = FontSetSize();
  return font >= 0 && font < n ? font : 0;
}

}  // namespace

int LayoutMessage(int initialFont, TextRect rect, std::uint32_t textColour, std::uint32_t edgeColour,
                  const char* text, int applyControls, int levelSpacing, LaidOutText* out) {
  out->count = 0;
  if (text == nullptr) return 0;
  initialFont = ValidFont(initialFont);
  // Kept apart from the characters until their final index is known, then copied into each kept
  // character.
  auto rubies = std::make_unique<RubyEntry[]>(kMessageChars);
  Parser parser(out, rubies.get(), initialFont, textColour, edgeColour, applyControls, levelSpacing);
  parser.Run(text);

  const FontSlot initial = FontSlotAt(initialFont);
  const int lh0 = initial.lineHeight, gap0 = initial.lineGap;
  int x = rect.x0, y = rect.y0, lineMax = 0;
  bool hangAvailable = true;
  int kept = 0;
  const int total = out->count;
  // Compacts the array in place: markers are dropped and kept never passes i, so a write can't
  // overwrite an entry that is still to be read.
  for (int i = 0; i < total; ++i) {
    LaidOutChar c = out->chars[i];
    lineMax = std::max(lineMax, SlotLineHeight(c.font));
    if (c.code == kCodeBreak) {
      x = rect.x0;
      y += gap0 + lineMax;
      // A new line needs room for the initial font's height. If there is none, the text ends with
      // the last kept character turned into "…".
      if (y + lh0 > rect.y1) {
        Ellipsis(out, kept);
        out->count = kept;
        return kept;
      }
      continue;
    }
    char t[3];
    CodeToText(c.code, t);
    GlyphResult g = MeasureGlyph(c.font, x, y, t);
    if (x + g.advance > rect.x1) {
      // One prohibited character per line may hang over the edge. With an edge at 100 and glyphs
      // 24 wide, a "。" at x = 96 would end at 120 but stays on the line; the next character, at
      // 120, wraps whatever it is.
      if (LineStartProhibited(c.code) && hangAvailable) {
        hangAvailable = false;
      } else {
        x = rect.x0;
        y += gap0 + lineMax;
        // The wrapped character opens the new line, so its height counts there.
        lineMax = SlotLineHeight(c.font);
        hangAvailable = true;
        if (y + lh0 > rect.y1) {
          Ellipsis(out, kept);
          out->count = kept;
          return kept;
        }
        // Measured again because the first result was for the old pen position.
        g = MeasureGlyph(c.font, x, y, t);
      }
    }
    c.penX = x;
    c.penY = y;
    c.glyph = g;
    c.right = g.right;
    c.lineMax = lineMax;
    c.ruby = rubies[kept];
    out->chars[kept++] = c;
    x += g.advance;
  }
  out->count = kept;
  return kept;
}

int ShowMessage(TextRect clearRect, TextRect layoutRect, std::uint32_t textColour, std::uint32_t edgeColour,
                int initialFont, int stepInterval, const char* text, int skip, int applyControls, int clearFirst) {
  return Reveal(GetSpecialPlane(SpecialPlane::kMessage), clearRect, layoutRect, textColour, edgeColour, initialFont,
                stepInterval, text, skip, applyControls, clearFirst, false);
}

// Differs from ShowMessage in its last argument: a held skip key shows the whole text at once,
// whereas in ShowMessage the first frame is drawn before the key is looked at.
int ShowTextInPlane(const Plane& plane, TextRect clearRect, TextRect layoutRect, std::uint32_t textColour,
                    std::uint32_t edgeColour, int initialFont, int stepInterval, const char* text, int skip,
                    int applyControls, int clearFirst) {
  return Reveal(plane, clearRect, layoutRect, textColour, edgeColour, initialFont, stepInterval, text, skip,
                applyControls, clearFirst, true);
}

// The rectangle is cleared even for an empty text. Drawing passes 255 directly, so the levels from
// the layout play no part.
TextRect DrawMessageNowInPlane(const Plane& plane, TextRect clearRect, TextRect layoutRect, std::uint32_t textColour,
                               std::uint32_t edgeColour, int initialFont, const char* text) {
  ClearAlphaRect(plane, clearRect.x0, clearRect.y0, clearRect.x1, clearRect.y1);
  if (text == nullptr || text[0] == '\0') return TextRect{};
  auto lay = Lay(initialFont, layoutRect, textColour, edgeColour, text, 1, 255);
  for (int i = 0; i < lay->count; ++i) DrawChar(plane, lay->chars[i], 255, Style::kLayered, 0, 0);
  return BoundingBox(*lay);
}

TextRect DrawMessageNow(TextRect clearRect, TextRect layoutRect, std::uint32_t textColour, std::uint32_t edgeColour,
                        int initialFont, const char* text) {
  return DrawMessageNowInPlane(GetSpecialPlane(SpecialPlane::kMessage), clearRect, layoutRect, textColour,
                               edgeColour, initialFont, text);
}

void DrawTextOnSolid(const Plane& plane, TextRect layoutRect, std::uint32_t backgroundColour,
                     std::uint32_t textColour, int initialFont, const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  // The text colour also fills the edge argument, since this style draws no edge.
  auto lay = Lay(initialFont, layoutRect, textColour, textColour, text, 1, 255);
  for (int i = 0; i < lay->count; ++i) DrawChar(plane, lay->chars[i], 255, Style::kOnSolid, backgroundColour, 0);
}

void DrawTextBlended(const Plane& plane, TextRect layoutRect, std::uint32_t textColour, std::uint32_t edgeColour,
                     int initialFont, const char* text, int writeAlpha) {
  if (text == nullptr || text[0] == '\0') return;
  auto lay = Lay(initialFont, layoutRect, textColour, edgeColour, text, 1, 255);
  for (int i = 0; i < lay->count; ++i) DrawChar(plane, lay->chars[i], 255, Style::kBlended, 0, writeAlpha);
}

TextRect MeasureText(TextRect layoutRect, int initialFont, const char* text) {
  if (text == nullptr || text[0] == '\0') return TextRect{};
  auto lay = Lay(initialFont, layoutRect, 0, 0, text, 1, 255);
  return BoundingBox(*lay);
}

// Plays the reveal without drawing, using the same spacing and step values as Reveal. A character
// at 255 takes one more step to 256, which marks it as done, so two plain characters without
// fading give 3 steps and one with fading gives 23.
int CountRevealSteps(TextRect layoutRect, int initialFont, const char* text, int fade) {
  if (text == nullptr || text[0] == '\0') return 0;
  auto lay = Lay(initialFont, layoutRect, 0, 0, text, 1, fade ? 64 : 255);
  if (lay->count == 0) return 0;
  const int step = fade ? 12 : 255;
  int steps = 0;
  while (lay->chars[lay->count - 1].level != 256) {
    ++steps;
    for (int i = 0; i < lay->count; ++i) {
      int& level = lay->chars[i].level;
      if (level == 256) continue;
      level = level == 255 ? 256 : std::min(255, level + step);
    }
  }
  return steps;
}

// Adds to the buffer without clearing it. The sign isn't counted in digits: -5 with 3 digits and
// no zero padding gives two full-width spaces, the minus and the 5.
int FormatFullWidthNumber(std::string* buffer, std::int32_t value, int digits, int padWithZero) {
  // Widened so that the most negative 32-bit value can be negated.
  long long v = value;
  const bool negative = v < 0;
  if (negative) v = -v;
  std::string ascii = std::to_string(v);
  std::string out;
  if (digits > static_cast<int>(ascii.size())) {
    for (int i = static_cast<int>(ascii.size()); i < digits; ++i) out += padWithZero ? "\x82\x4F" : "\x81\x40";
  }
  if (negative) out += "\x81\x7C";  // "－"
  for (char d : ascii) {
    out += '\x82';
    // The full-width digits follow one another from 0x824F, so 7 becomes 0x8256.
    out += static_cast<char>(0x4F + (d - '0'));
  }
  *buffer += out;
  return 1;
}

int MessageStepInterval(const char* text, int voiceLengthMs) {
  const bool fade = Fade();
  const int speed = std::clamp(LiveGlobal().settings.mesSpeed, 0, 100);
  // Speed 100 gives 0, which Reveal takes as showing everything at once. Speed 60 gives 40 ms, or
  // 10 ms with fading, where each character needs many steps.
  int interval = 100 - speed;
  if (fade) interval /= 4;
  if (voiceLengthMs > 0 && LiveGlobal().settings.voiceSync != 0) {
    const TextRectRecord r = LiveState().textDisplay.textRect;
    const int steps = CountRevealSteps(TextRect{r.x0, r.y0, r.x1, r.y1}, 0, text, fade);
    const int divisor = fade ? steps - 3 : steps - 1;
    // Spreads the text over the voice and replaces the speed setting. Ten plain characters without
    // fading count 11 steps, so 3000 ms of voice give 300 ms per step. An empty text leaves the
    // divisor negative and the speed setting in force.
    if (divisor > 0) interval = voiceLengthMs / divisor;
  }
  return interval;
}

}  // namespace orvik
