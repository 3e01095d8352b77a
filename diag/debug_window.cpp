// The debug window (see diag/debug_window.h): its listings and the dialog.
#include "diag/debug_window.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "core/core.h"
#include "core/locks.h"
#include "graphics/graphics.h"
#include "movie/movie.h"
#include "platform/clock.h"
#include "platform/dialog_window.h"
#include "platform/display.h"
#include "platform/encoding.h"
#include "platform/thread.h"
#include "script/registers.h"
#include "script/script.h"
#include "state/state.h"

namespace orvik {
namespace {

// Control numbers of the dialog.
enum : int {
  // Handle tells controls apart by these numbers alone, so they have to stay distinct. Captions
  // and group titles use 0, which it does not act on.
  kLocalIntList = 1088, kLocalIntValue = 1079, kLocalIntIndex = 1106, kLocalIntRead = 1113, kLocalIntWrite = 1008,
  kLocalCharList = 1089, kLocalCharText = 1080, kLocalCharWrite = 1009,
  kGlobalIntList = 1090, kGlobalIntValue = 1081, kGlobalIntIndex = 1107, kGlobalIntRead = 1112,
  kGlobalIntWrite = 1010,
  kGlobalCharList = 1091, kGlobalCharText = 1082, kGlobalCharWrite = 1039,
  kCreateName = 1083, kCreateKind = 1084, kCreateButton = 1041,
  kLayerList = 1092, kLayerDetails = 1093,
  kSystemList = 1094, kPlaneDetails = 1095,
  kSpeedTest = 1042, kSpeedResult = 1131,
  // Also given to the layout as its cancel button, so both uses have to keep the same number.
  kClose = 2,
};

constexpr int kCharFieldMax = 255;  // characters a Char register's text field takes
// The times shown are totals over these rounds. The result line in MemorySpeedTest has the 10
// written into its text, so change both together.
constexpr int kSpeedTestRounds = 10;
// Used as the last index, not as a count from 0: SystemLines reads optionNum[1] to optionNum[10].
constexpr int kOptionLines = 10;     // :OptionNum1 .. :OptionNum10
// 0 means no window. Another value can outlast its window, so the open tests also ask
// DialogWindowOpen.
int g_window = 0;
// One entry for each line of the system list, in the same order. Refresh fills it together with
// the list, and Handle uses the selected line number as the index.
std::vector<SystemLine> g_systemKinds;

// Declared apart from its body because GCC does not take the attribute in this place on a
// definition. With it the compiler checks the arguments from the second on against the format.
std::string Line(const char* utf8Format, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* utf8Format, ...) {
  va_list args;
  va_start(args, utf8Format);
  std::string text = FormatSjisV(utf8Format, args);
  va_end(args);
  return text;
}

// Stops at a zero byte or at the end of the field, whichever comes first, so a name that fills its
// field needs no terminator: 4 bytes "ABCD" with capacity 4 give "ABCD". The pointer must not be
// null.
std::string Bounded(const char* text, std::size_t capacity) { return std::string(text, strnlen(text, capacity)); }

// Keeps loops over the pending layers inside the table when the setting is larger than the
// capacity. The value also serves as the line number of the background in the layer list.
int MaxLayers() { return std::clamp(GraphicsSettings().maxLayer, 0, kLayerCapacity); }
// The same bound for the children array of one layer.
int MaxChildLayers() { return std::clamp(GraphicsSettings().maxChildLayer, 0, kChildLayerCapacity); }

// A whole field holding a signed decimal number (blanks around it allowed).
bool ParseInteger(const std::string& text, std::int32_t* out) {
  // i and n close in on the text from both ends, so the digit loop later sees neither leading nor
  // trailing blanks.
  std::size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  while (n > i && text[n - 1] == ' ') --n;
  // An empty field, or one of blanks alone, is no number. On each failure *out keeps its old
  // value.
  if (i == n) return false;
  bool negative = false;
  // Steps over the sign in the same expression; a plus leaves negative false.
  if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
  // A sign with nothing after it is refused.
  if (i == n) return false;
  std::int64_t v = 0;
  for (; i < n; ++i) {
    // One foreign character refuses the whole field: "12x" fails instead of giving 12, and so does
    // "- 5" with its inner blank.
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // One more than the largest int32 is let through here, because with a minus it is the valid
    // -2147483648. Leaving at once also keeps v far from overflowing.
    if (v > 2147483648LL) return false;
  }
  v = negative ? -v : v;
  // Refuses 2147483648 without a minus, the one value too large that the loop lets pass.
  if (v > 2147483647LL) return false;
  *out = static_cast<std::int32_t>(v);
  return true;
}

}  // namespace

// ---- The listings ------------------------------------------------------------------

std::vector<std::string> RegisterNames(RegisterTable table) {
  // Filled inside the inner block, whose end releases the register lock, so the sorting is done
  // without holding it.
  std::vector<std::string> names;
  {
    // Names are copied while the lock is held; the references to the live tables are not used
    // after it.
    ScopedSection hold(Locks().registers);
    const StateImage& s = LiveState();
    const GlobalImage& g = LiveGlobal();
    switch (table) {
      case RegisterTable::kLocalInt:
        // Unused entries are left out, so a position in the result is not an index into the table.
        for (const IntRegisterRecord& r : s.localInt)
          if (r.used) names.push_back(Bounded(r.name, sizeof r.name));
        break;
      case RegisterTable::kLocalChar:
        for (const CharRegisterRecord& r : s.localChar)
          if (r.used) names.push_back(Bounded(r.name, sizeof r.name));
        break;
      case RegisterTable::kGlobalInt:
        for (const IntRegisterRecord& r : g.globalInt)
          if (r.used) names.push_back(Bounded(r.name, sizeof r.name));
        break;
      case RegisterTable::kGlobalChar:
        for (const CharRegisterRecord& r : g.globalChar)
          if (r.used) names.push_back(Bounded(r.name, sizeof r.name));
        break;
    }
  }
  // The global Char list keeps table order.
  if (table != RegisterTable::kGlobalChar) std::sort(names.begin(), names.end());
  return names;
}

// Layer i is on line i and the background follows on line MaxLayers(). LayerDetailLines turns a
// selected line back into a layer by this order, so a heading at the top would shift the details.
std::vector<std::string> LayerLines() {
  std::vector<std::string> lines;
  const LayerTableState& t = LayerTables();
  for (int i = 0; i < MaxLayers(); ++i) {
    switch (t.pending[i].kind) {
      case kLayerAlpha: lines.push_back(Line("　Layer No %d : Layer", i)); break;
      case kLayerNoAlpha: lines.push_back(Line("　Layer No %d : NALayer", i)); break;
      case kLayerMaskMovie: lines.push_back(Line("　Layer No %d : MaskMovieLayer", i)); break;
      case kLayerMovie: lines.push_back(Line("　Layer No %d : MovieLayer", i)); break;
      // Kinds not named above count as off, yet still take a line, which keeps line and layer
      // numbers equal.
      default: lines.push_back(Line("　Layer No %d : OFF", i)); break;
    }
  }
  lines.push_back(Line("　BackGround : ON(Always ON)"));
  return lines;
}

// Takes the line selected in the list of LayerLines and gives the text for the pane beside it.
std::vector<std::string> LayerDetailLines(int line) {
  std::vector<std::string> out;
  const LayerTableState& t = LayerTables();
  if (line == MaxLayers()) {
    const BackGround b = t.pendingBackground;
    out.push_back(Line("----BackGround DATA----"));
    out.push_back(Line("　BGPlaneNum = %d", b.BGPlaneNum));
    out.push_back(Line("　BGDstPointX = %d", b.BGDstPointX));
    out.push_back(Line("　BGDstPointY = %d", b.BGDstPointY));
    out.push_back(Line("　DstWidth = %d", b.DstWidth));
    out.push_back(Line("　DstHeight = %d", b.DstHeight));
    out.push_back(Line("　BGSrcPointX = %d", b.BGSrcPointX));
    out.push_back(Line("　BGSrcPoinY = %d", b.BGSrcPoinY));
    out.push_back(Line("　SrcWidth = %d", b.SrcWidth));
    out.push_back(Line("　SrcHeight = %d", b.SrcHeight));
    out.push_back(Line("　Radian = %d", b.Radian));
    out.push_back(Line("　CenterPointX = %d", b.CenterPointX));
    out.push_back(Line("　CenterPointY = %d", b.CenterPointY));
    out.push_back(Line("　BGFade = %d", b.BGFade));
    return out;
  }
  // With nothing selected the result is empty, which clears the pane. The background has already
  // returned, so past this test line is a valid layer index.
  if (line < 0 || line > MaxLayers()) return out;
  const Layer& l = t.pending[line];
  out.push_back(Line("----Layer No %d DATA----", line));
  out.push_back(Line("　GraLayerPlaneNum = %d", l.GraLayerPlaneNum));
  out.push_back(Line("　ClickFlg = %d", l.ClickFlg));
  out.push_back(Line("　DstLayerPointX = %d", l.DstLayerPointX));
  out.push_back(Line("　DstLayerPointY = %d", l.DstLayerPointY));
  out.push_back(Line("　DstWidth = %d", l.DstWidth));
  out.push_back(Line("　DstHeight = %d", l.DstHeight));
  out.push_back(Line("　SrcLayerPointX = %d", l.SrcLayerPointX));
  out.push_back(Line("　SrcLayerPointY = %d", l.SrcLayerPointY));
  out.push_back(Line("　SrcWidth = %d", l.SrcWidth));
  out.push_back(Line("　SrcHeight = %d", l.SrcHeight));
  out.push_back(Line("　Alpha = %d", l.Alpha));
  out.push_back(Line("　Radian = %d", l.Radian));
  out.push_back(Line("　CenterPointX = %d", l.CenterPointX));
  out.push_back(Line("　CenterPointY = %d", l.CenterPointY));
  for (int c = 0; c < MaxChildLayers(); ++c) {
    const ChildLayer child = l.children[c];
    // Plane number 0 marks a child layer that is not in use; just the others are listed, under
    // their own index.
    if (child.PlaneNum == 0) continue;
    out.push_back(Line("　★ChildLayer No %d : ON", c));
    out.push_back(Line("　　PlaneNum = %d", child.PlaneNum));
    out.push_back(Line("　　DstPointX = %d", child.DstPointX));
    out.push_back(Line("　　DstPointY = %d", child.DstPointY));
    out.push_back(Line("　　DstWidth = %d", child.DstWidth));
    out.push_back(Line("　　DstHeight = %d", child.DstHeight));
  }
  return out;
}

// Builds the text and, beside it, what each line stands for, so that a click can be answered
// without reading the text back. kinds may be null when just the text is wanted.
std::vector<std::string> SystemLines(std::vector<SystemLine>* kinds) {
  std::vector<std::string> lines;
  std::vector<SystemLine> what;
  // The one way a line gets in, so both lists grow together. Lines that stand for no plane, such
  // as headings, take the default kind.
  auto add = [&](std::string line, SystemLine kind = {}) {
    lines.push_back(std::move(line));
    what.push_back(kind);
  };
  const PlaneTableSettings& settings = GraphicsSettings();
  // Splits the plane numbers in two without gap or overlap. With maxPlane 30 and 34 numbers in
  // all, 0 to 29 are listed as planes and 30 to 33 as flip planes.
  const int maxPlane = std::clamp(settings.maxPlane, 0, PlaneNumberCount());
  add(Line("------Plane情報------"));
  for (int n = 0; n < maxPlane; ++n) {
    const char* name = PlaneName(n);
    // A plane without a name still gets its line, with nothing after the equals sign.
    add(Line("GraPlane%02d = %s", n, name ? Bounded(name, kPlaneNameSize).c_str() : ""),
        {SystemLine::kGraPlane, n});
  }
  add(Line("------FlipPlane情報------"));
  // Numbering carries on from the planes, so the stored number can go straight to PlaneByNumber.
  for (int n = maxPlane; n < PlaneNumberCount(); ++n) {
    const char* name = PlaneName(n);
    add(Line("FlipPlane%02d = %s", n, name ? Bounded(name, kPlaneNameSize).c_str() : ""),
        {SystemLine::kFlipPlane, n});
  }
  add(Line("---WindowPlane情報---"));
  for (int n = 0; n < kWndPlanes; ++n) {
    const char* name = WndPlaneName(n);
    add(Line("WndPlane%02d = %s", n, name ? Bounded(name, kWndPlaneNameSize).c_str() : ""),
        {SystemLine::kWndPlane, n});
  }
  const StateImage& s = LiveState();
  const TextRectRecord clear = s.textDisplay.textClearRect;
  add(Line("WindowRect左上X = %d", clear.x0));
  add(Line("WindowRect左上Y = %d", clear.y0));
  add(Line("WindowRect右下X = %d", clear.x1));
  add(Line("WindowRect右下Y = %d", clear.y1));
  add(Line("-----ＢＧＭ情報-----"));
  add(Line("BGM0 = %s", Bounded(s.channelNames[0], sizeof s.channelNames[0]).c_str()));
  add(Line("BGM1 = %s", Bounded(s.channelNames[1], sizeof s.channelNames[1]).c_str()));
  add(Line("-----ＭＯＶＩＥ情報-----"));
  for (int ch = 0; ch < kMovieChannelCount; ++ch) {
    add(GetMovieState(ch) == kMovieEmpty ? Line("MOVIE%d = FALSE", ch) : Line("MOVIE%d = TRUE", ch));
  }
  add(Line("-----スレッド情報-----"));
  for (int t = 0; t < kScriptThreads; ++t) {
    // A thread that has ended gets one line; a live one gets two, its state (running or stopped)
    // and its script file.
    if (!ScriptThreadAlive(t)) {
      add(Line("　Thread No %d : 殉職", t));
    } else {
      const ScriptThreadRecord& r = s.threads[t];
      add(r.running ? Line("　Thread No %d : 生存", t) : Line("　Thread No %d : 生存／停止", t));
      add(Line("　┗File : %s", Bounded(r.fileName, sizeof r.fileName).c_str()));
    }
    // A pause of a millisecond for each thread listed, so building the list takes a little time.
    SleepMs(1);
  }
  add(Line("-----SubRoutineStack情報-----"));
  // Lists ended threads too, with the call depth their record still holds.
  for (int t = 0; t < kScriptThreads; ++t) add(Line("　Thread No %d SCount : %d", t, s.threads[t].callDepth));
  add(Line("-----Option情報-----"));
  // Element n of the option values; the register names reach only 0..9.
  for (int n = 1; n <= kOptionLines; ++n) {
    add(Line("　OptionNum%d : %d", n, LiveGlobal().settings.optionNum[n]));
  }
  add(Line("-----Prog情報-----"));
  add(Line("　NameWnd.VoiceFlg : %d", s.textDisplay.voicePresent));
  add(Line("　MouseWaitSleepTime : %d", IntOperand(":MouseWaitSleepTime")));
  add(Line("　SceneFlg : %d", IntOperand(":SceneFlg")));
  // Handed over at the end in one move, which replaces what the caller's list held before.
  if (kinds) *kinds = std::move(what);
  return lines;
}

std::vector<std::string> PlaneDetailLines(const SystemLine& line) {
  std::vector<std::string> out;
  // Stays null when the number has no plane; the lines below then show zeros.
  const Plane* p = nullptr;
  switch (line.kind) {
    case SystemLine::kGraPlane:
      p = PlaneByNumber(line.number);
      out.push_back(Line("----PlaneNo %d DATA----", line.number));
      break;
    case SystemLine::kFlipPlane:
      // Planes and flip planes share one number sequence, so the look-up is the same and just the
      // heading differs.
      p = PlaneByNumber(line.number);
      out.push_back(Line("----FlipPlaneNo %d DATA----", line.number));
      break;
    case SystemLine::kWndPlane:
      p = WndPlane(line.number);
      out.push_back(Line("----WndPlaneNo %d DATA----", line.number));
      break;
    case SystemLine::kOther:
      // Returns before any size is written, so choosing a heading or a state line empties the
      // pane.
      return out;
  }
  const int width = p ? p->LogicalWidth() : 0, height = p ? p->LogicalHeight() : 0;
  out.push_back(Line("　Width = %d", width));
  out.push_back(Line("　Height = %d", height));
  out.push_back(Line("　MaskFlg = %d", p ? p->MaskFlg : 0));
  return out;
}

// Times copies between two planes of the window's picture size, first with CopyBytes and then, if
// switched on, with StreamCopyBytes. It answers when both are done.
std::string MemorySpeedTest() {
  const PlaneTableSettings& s = GraphicsSettings();
  const int w = s.windowWidth, h = s.windowHeight;
  Plane a = CreatePlane(w, h), b = CreatePlane(w, h);
  int plain = 0, streaming = 0;
  // If either plane could not be made, nothing is copied and both times are reported as 0.
  if (a.ValidFlg && b.ValidFlg) {
    // Three bytes a pixel: 800 x 600 gives 1,440,000 bytes a round. The cast comes first so that
    // the whole product is worked out in size_t.
    const std::size_t bytes = static_cast<std::size_t>(w) * h * 3;
    std::uint32_t start = TickCount();
    for (int i = 0; i < kSpeedTestRounds; ++i) CopyBytes(b.ColorBits, a.ColorBits, bytes);
    plain = static_cast<int>(TickCount() - start);
    // Otherwise the SSE time stays 0, which then means not measured.
    if (LiveGlobal().settings.sse == 1) {
      start = TickCount();
      for (int i = 0; i < kSpeedTestRounds; ++i) StreamCopyBytes(b.ColorBits, a.ColorBits, bytes);
      streaming = static_cast<int>(TickCount() - start);
    }
  }
  // Both planes are given back on either path, with the copies made or not.
  ReleasePlane(a);
  ReleasePlane(b);
  return Line("%dx%d 10回memcpy : 32bit %dms SSE %dms", w, h, plain, streaming);
}

// ---- The dialog ------------------------------------------------------------------------

namespace {

// The listings are Shift-JIS and the dialog takes UTF-8, so lists pass through here on their way
// in; Field and SelectedName convert back.
std::vector<std::string> ToUtf8(const std::vector<std::string>& sjis) {
  std::vector<std::string> out;
  out.reserve(sjis.size());
  for (const std::string& s : sjis) out.push_back(SjisToUtf8(s));
  return out;
}

std::string Field(int control) { return Utf8ToSjis(DialogText(g_window, control)); }

// The name of the line selected in a register list, Shift-JIS ("" when none).
std::string SelectedName(int list) {
  const int line = DialogValue(g_window, list);
  // Read from the dialog and not from the register table, so the name is the one on the screen
  // even if registers were added since the list was filled.
  const std::vector<std::string> lines = DialogLines(g_window, list);
  if (line < 0 || line >= static_cast<int>(lines.size())) return {};
  return Utf8ToSjis(lines[static_cast<std::size_t>(line)]);
}

// Takes a new picture of the whole state. It runs when the window opens and after a register is
// created; between those the lists do not follow the game.
void Refresh() {
  SetDialogLines(g_window, kLocalIntList, ToUtf8(RegisterNames(RegisterTable::kLocalInt)));
  SetDialogLines(g_window, kLocalCharList, ToUtf8(RegisterNames(RegisterTable::kLocalChar)));
  SetDialogLines(g_window, kGlobalIntList, ToUtf8(RegisterNames(RegisterTable::kGlobalInt)));
  SetDialogLines(g_window, kGlobalCharList, ToUtf8(RegisterNames(RegisterTable::kGlobalChar)));
  SetDialogLines(g_window, kLayerList, ToUtf8(LayerLines()));
  // The details belonged to a line of the old list, so they are emptied with it.
  SetDialogLines(g_window, kLayerDetails, {});
  // Renews g_systemKinds along with the lines. Filling one without the other would make a click
  // show the wrong plane.
  SetDialogLines(g_window, kSystemList, ToUtf8(SystemLines(&g_systemKinds)));
  SetDialogLines(g_window, kPlaneDetails, {});
}

// Shows the value read under the bare name and puts the index field to 0, ready for the read and
// write buttons.
void IntSelected(int list, int valueField, int indexField) {
  const std::string name = SelectedName(list);
  SetDialogText(g_window, valueField, std::to_string(IntOperand(name)));
  SetDialogText(g_window, indexField, "0");
}

void CharSelected(int list, int textField) {
  const std::optional<std::string> text = CharOperand(SelectedName(list));
  // When the look-up gives no text, the field is emptied, so the previous register's text does not
  // stay.
  SetDialogText(g_window, textField, SjisToUtf8(text.value_or("")));
}

// Builds the script's way of writing an array element: "HP" and 3 give "HP[3]".
std::string Element(const std::string& name, std::int32_t index) {
  return name + "[" + std::to_string(index) + "]";
}

void WriteInt(int list, int valueField, int indexField) {
  std::int32_t value = 0, index = 0;
  // Both fields must be whole numbers before anything is written; otherwise the click does
  // nothing.
  if (!ParseInteger(Field(valueField), &value) || !ParseInteger(Field(indexField), &index)) return;
  // The null text goes with a number; WriteChar passes a text and 0 in its place.
  InsertRegister(Element(SelectedName(list), index), value, nullptr);
}

void ReadInt(int list, int valueField, int indexField) {
  std::int32_t index = 0;
  // A bad index leaves the value field as it was.
  if (!ParseInteger(Field(indexField), &index)) return;
  SetDialogText(g_window, valueField, std::to_string(IntOperand(Element(SelectedName(list), index))));
}

void WriteChar(int list, int textField) {
  const std::string text = Field(textField);
  // An empty field writes nothing.
  if (text.empty()) return;
  InsertRegister(SelectedName(list), 0, text.c_str());
}

void Create() {
  const std::string name = Field(kCreateName), kind = Field(kCreateKind);
  if (name.empty() || kind.empty()) return;
  // The kind is typed as a number, 0 for Int and 1 for Char, as the label beside the field says.
  CreateRegister(name, ScriptAtoi(kind));
  // Lists the registers again, so that a newly made one appears.
  Refresh();
}

// Receives what happens in the dialog: closing first, then selections in lists, then button
// clicks.
void Handle(int dialog, DialogNotice notice, int control) {
  if (notice == DialogNotice::kClosed || (notice == DialogNotice::kClicked && control == kClose)) {
    CloseDialogWindow(dialog);
    // Forgets the number so that the next OpenDebugWindow makes a new window.
    g_window = 0;
    return;
  }
  if (notice == DialogNotice::kSelected) {
    switch (control) {
      case kLocalIntList: IntSelected(control, kLocalIntValue, kLocalIntIndex); break;
      case kGlobalIntList: IntSelected(control, kGlobalIntValue, kGlobalIntIndex); break;
      case kLocalCharList: CharSelected(control, kLocalCharText); break;
      case kGlobalCharList: CharSelected(control, kGlobalCharText); break;
      case kLayerList:
        SetDialogLines(dialog, kLayerDetails, ToUtf8(LayerDetailLines(DialogValue(dialog, kLayerList))));
        break;
      case kSystemList: {
        const int line = DialogValue(dialog, kSystemList);
        SystemLine kind;
        // Without a valid line, kind keeps its default value and no stored entry is read.
        if (line >= 0 && line < static_cast<int>(g_systemKinds.size())) kind = g_systemKinds[static_cast<std::size_t>(line)];
        SetDialogLines(dialog, kPlaneDetails, ToUtf8(PlaneDetailLines(kind)));
        break;
      }
      default: break;
    }
    return;
  }
  // Past this point just button clicks count; other notices, if they come, are dropped.
  if (notice != DialogNotice::kClicked) return;
  switch (control) {
    case kLocalIntRead: ReadInt(kLocalIntList, kLocalIntValue, kLocalIntIndex); break;
    case kLocalIntWrite: WriteInt(kLocalIntList, kLocalIntValue, kLocalIntIndex); break;
    case kGlobalIntRead: ReadInt(kGlobalIntList, kGlobalIntValue, kGlobalIntIndex); break;
    case kGlobalIntWrite: WriteInt(kGlobalIntList, kGlobalIntValue, kGlobalIntIndex); break;
    case kLocalCharWrite: WriteChar(kLocalCharList, kLocalCharText); break;
    case kGlobalCharWrite: WriteChar(kGlobalCharList, kGlobalCharText); break;
    case kCreateButton: Create(); break;
    // The test runs within this call, so the result appears when the copying is over.
    case kSpeedTest: SetDialogText(dialog, kSpeedResult, SjisToUtf8(MemorySpeedTest())); break;
    default: break;
  }
}

// ---- The dialog's pages ----

constexpr int kColumn = 155;       // the four register columns
// 10 less than the step between columns, which leaves a gap. The columns start at 0, 155, 310 and
// 465, and the last ends at 610, inside the window's 632.
constexpr int kColumnWidth = 145;
constexpr int kHalf = 305;         // the two list columns of the other pages
// Leaves the same gap of 10; the right column ends at 600.
constexpr int kHalfWidth = 295;

// Fills in the fields the controls have in common. sameLine puts a control on the row of the one
// before it, at x.
DialogControl Make(ControlKind kind, int id, const char* label, int x = 0, bool sameLine = false, int width = 0,
                   int height = 0) {
  DialogControl c;
  c.kind = kind;
  c.id = id;
  c.label = label;
  c.x = x;
  c.sameLine = sameLine;
  c.width = width;
  c.height = height;
  return c;
}

DialogControl Edit(int id, int x, bool sameLine, int width, int maxLength = 32) {
  DialogControl c = Make(ControlKind::kEdit, id, "", x, sameLine, width);
  c.maxLength = maxLength;
  return c;
}

DialogControl List(int id, int x, bool sameLine, int width, int height) {
  DialogControl c = Make(ControlKind::kList, id, "", x, sameLine, width, height);
  // No line is selected at first, so SelectedName gives an empty name until one is clicked.
  c.value = -1;
  return c;
}

// Controls are placed in the order they are added, with false for sameLine starting a new row.
// Moving one therefore also moves what follows it.
DialogPage RegisterPage() {
  DialogPage p;
  p.title = "レジスタ";
  auto& c = p.controls;
  c.push_back(Make(ControlKind::kText, 0, "※レジスタ名Clickで値を表示"));
  c.push_back(Make(ControlKind::kGroup, 0, "Local数値レジスタ", 0, false, kColumnWidth));
  c.push_back(Make(ControlKind::kGroup, 0, "Local文字列レジスタ", kColumn, true, kColumnWidth));
  c.push_back(Make(ControlKind::kGroup, 0, "Global数値レジスタ", 2 * kColumn, true, kColumnWidth));
  c.push_back(Make(ControlKind::kGroup, 0, "Global文字列レジスタ", 3 * kColumn, true, kColumnWidth));
  c.push_back(List(kLocalIntList, 0, false, kColumnWidth, 210));
  c.push_back(List(kLocalCharList, kColumn, true, kColumnWidth, 210));
  c.push_back(List(kGlobalIntList, 2 * kColumn, true, kColumnWidth, 210));
  c.push_back(List(kGlobalCharList, 3 * kColumn, true, kColumnWidth, 210));
  // Room for 16 characters; the longest int32, -2147483648, takes 11.
  c.push_back(Edit(kLocalIntValue, 0, false, kColumnWidth, 16));
  c.push_back(Edit(kLocalCharText, kColumn, true, kColumnWidth, kCharFieldMax));
  c.push_back(Edit(kGlobalIntValue, 2 * kColumn, true, kColumnWidth, 16));
  c.push_back(Edit(kGlobalCharText, 3 * kColumn, true, kColumnWidth, kCharFieldMax));
  c.push_back(Make(ControlKind::kText, 0, "配列番号"));
  // Starts 62 in, behind its caption, and is 145 - 62 = 83 wide, so it ends level with the list
  // above.
  c.push_back(Edit(kLocalIntIndex, 62, true, kColumnWidth - 62, 8));
  c.push_back(Make(ControlKind::kText, 0, "配列番号", 2 * kColumn, true));
  c.push_back(Edit(kGlobalIntIndex, 2 * kColumn + 62, true, kColumnWidth - 62, 8));
  c.push_back(Make(ControlKind::kButton, kLocalIntRead, "S", 0, false, 28));
  c.push_back(Make(ControlKind::kButton, kLocalIntWrite, "フェイザー砲", 0, true));
  c.push_back(Make(ControlKind::kButton, kLocalCharWrite, "量子魚雷", kColumn, true));
  c.push_back(Make(ControlKind::kButton, kGlobalIntRead, "S", 2 * kColumn, true, 28));
  c.push_back(Make(ControlKind::kButton, kGlobalIntWrite, "タキオンパルス", 0, true));
  c.push_back(Make(ControlKind::kButton, kGlobalCharWrite, "光子魚雷", 3 * kColumn, true));
  c.push_back(Make(ControlKind::kGroup, 0, "レジスタ作成"));
  c.push_back(Make(ControlKind::kText, 0, "RegisterName"));
  c.push_back(Edit(kCreateName, 0, true, 200, 66));
  c.push_back(Make(ControlKind::kText, 0, "Type( 0:Int 1:Char )", 0, true));
  c.push_back(Edit(kCreateKind, 0, true, 40, 4));
  c.push_back(Make(ControlKind::kButton, kCreateButton, "同化", 0, true));
  return p;
}

// The left list holds LayerLines; a click there fills the right one from LayerDetailLines.
DialogPage LayerPage() {
  DialogPage p;
  p.title = "レイヤ";
  p.controls.push_back(Make(ControlKind::kGroup, 0, "レイヤ情報", 0, false, kHalfWidth));
  p.controls.push_back(Make(ControlKind::kGroup, 0, "レイヤ詳細情報", kHalf, true, kHalfWidth));
  p.controls.push_back(List(kLayerList, 0, false, kHalfWidth, 340));
  p.controls.push_back(List(kLayerDetails, kHalf, true, kHalfWidth, 340));
  return p;
}

DialogPage SystemPage() {
  DialogPage p;
  p.title = "システム";
  p.controls.push_back(Make(ControlKind::kGroup, 0, "システム情報", 0, false, kHalfWidth));
  p.controls.push_back(Make(ControlKind::kGroup, 0, "詳細情報", kHalf, true, kHalfWidth));
  p.controls.push_back(List(kSystemList, 0, false, kHalfWidth, 290));
  p.controls.push_back(List(kPlaneDetails, kHalf, true, kHalfWidth, 290));
  p.controls.push_back(Make(ControlKind::kGroup, 0, "Memory Speed Test"));
  p.controls.push_back(Make(ControlKind::kButton, kSpeedTest, "TEST", 0, false, 60));
  // Has a number, unlike the captions, because the outcome of the speed test is written into it.
  p.controls.push_back(Make(ControlKind::kText, kSpeedResult, "", 0, true));
  return p;
}

}  // namespace

void OpenDebugWindow() {
  // While the window is open, a second call leaves it alone, lists included.
  if (g_window != 0 && DialogWindowOpen(g_window)) return;
  DialogLayout layout;
  layout.caption = "デバッグウィンドウ";
  layout.width = 632;
  layout.height = 472;
  layout.pages = {RegisterPage(), LayerPage(), SystemPage()};
  layout.footer = {Make(ControlKind::kButton, kClose, "閉じる", 0, false, 80)};
  // Names the close button as the layout's cancel button.
  layout.cancelButton = kClose;
  g_window = OpenDialogWindow(std::move(layout), Handle);
  // g_window is then 0 again, so a later call can try once more.
  if (g_window == 0) return;
  // Comes after the opening because the lists are filled through g_window.
  Refresh();
  PresentFrontBuffer(true);
}

bool DebugWindowOpen() { return g_window != 0 && DialogWindowOpen(g_window); }

// Meant for closing from outside the dialog; the window's own button goes through Handle. With no
// window it just leaves g_window at 0.
void CloseDebugWindow() {
  if (g_window != 0) CloseDialogWindow(g_window);
  g_window = 0;
}

}  // namespace orvik
