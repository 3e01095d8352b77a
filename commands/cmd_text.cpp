// Commands of the text subsystem: message and name windows, colours, name
// formats, fonts, the click wait, and text in character layers and planes.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/core.h"
#include "state/state.h"
#include "commands/cmd_text.h"
#include "script/command.h"
#include "script/registers.h"
#include "text/text.h"

namespace orvik {
namespace {


// Script arguments become text drawn into planes and the stored state that describes it. The
// handlers read their arguments in full before checking them, so a refused command still leaves
// the reader past its own arguments; the refusal is reported and the thread goes on. Window
// settings and character layers live in the shared live state and are written under the system
// lock. A layer must first be placed, which sets inUse; showing or drawing text then sets active
// and records the text, and switching the layer off clears both flags.
std::uint32_t ArgColour(CommandContext& ctx) {
  const std::int32_t r = ctx.ArgInt();
  const std::int32_t g = ctx.ArgInt();
  const std::int32_t b = ctx.ArgInt();
  return static_cast<std::uint32_t>(r & 0xFF) | static_cast<std::uint32_t>(g & 0xFF) << 8 |
         static_cast<std::uint32_t>(b & 0xFF) << 16;
}

// The four numbers are two corners, not a corner and a size.
TextRectRecord ArgRect(CommandContext& ctx) {
  TextRectRecord r;
  r.x0 = ctx.ArgInt();
  r.y0 = ctx.ArgInt();
  r.x1 = ctx.ArgInt();
  r.y1 = ctx.ArgInt();
  return r;
}

// The record form is what the live state stores; the drawing routines take a TextRect.
TextRect ToRect(const TextRectRecord& r) { return TextRect{r.x0, r.y0, r.x1, r.y1}; }

// A plane argument: the table entry, or null after reporting.
Plane* ArgPlane(std::int32_t n) {
  Plane* p = PlaneByNumber(n);
  if (p == nullptr) ReportErrorF("プレーン番号%dは範囲外です", n);
  return p;
}

// Checks the range only: with maxCharLayer 10, layers 0 to 9 pass, used or not. Placing a layer
// and switching it off need this, since both must accept an unused one. The pointer leads into the
// live state and is not the caller's to free.
CharLayer* CharLayerAt(std::int32_t n) {
  if (n < 0 || n >= GraphicsSettings().maxCharLayer) {
    ReportErrorF("%d番文字列レイヤは有効ではありません", n);
    return nullptr;
  }
  return &LiveState().charLayers[n];
}

// A character layer that a script has placed (command 156), else reported.
CharLayer* UsedCharLayer(std::int32_t n) {
  CharLayer* layer = CharLayerAt(n);
  if (layer == nullptr) return nullptr;
  if (layer->inUse == 0) {
    ReportErrorF("%d番文字列レイヤは有効ではありません", n);
    return nullptr;
  }
  return layer;
}

// Records what a layer shows, next to the pixels already drawn. Both callers hold the system lock
// around it.
void StoreCharLayerText(CharLayer* layer, TextRectRecord rect, std::uint32_t tc, std::uint32_t ec, int font,
                        const std::string& text, int mode) {
  // Starts zeroed, so the bytes after the end of the text are zero in the stored copy too.
  CharLayerText t{};
  t.rect = rect;
  t.textColour = tc;
  t.edgeColour = ec;
  t.font = font;
  t.mode = mode;
  // Longer text is cut to the field size less one byte and still ends in a zero.
  std::snprintf(t.text, sizeof t.text, "%s", text.c_str());
  std::memcpy(layer->textState, &t, sizeof t);
}

// Either kind of skipping counts; text shown meanwhile gets no delay.
bool Skipping() {
  return GetLiveFlag(LiveFlag::kSkip) == 1 || GetLiveFlag(LiveFlag::kSuperSkip) == 1;
}

}  // namespace

CommandFlow CmdGraMsgWindowFlg(CommandContext& ctx) {
  std::int32_t nameMode = ctx.ArgInt();
  std::int32_t messageMode = ctx.ArgInt();
  const std::int32_t third = ctx.ArgOptional();
  // A refused mode is reported and replaced by 0 rather than ending the command, so the other
  // values still take effect.
  if (!ctx.ArgInRange(0, nameMode)) {
    ReportErrorF("GraMsgWindowFlg命令のネームウインドウ引数記述が間違っています");
    nameMode = 0;
  }
  if (!ctx.ArgInRange(1, messageMode)) {
    ReportErrorF("GraMsgWindowFlg命令のメッセージウインドウ引数記述が間違っています");
    messageMode = 0;
  }
  EnterSystemLock();
  TextDisplayState& d = LiveState().textDisplay;
  d.nameMode = nameMode;
  d.messageMode = messageMode;
  // Values outside the range are pulled in silently: 300 becomes 255 and -5 becomes 0.
  d.windowOpacity = std::clamp(third, 0, 255);
  LeaveSystemLock();
  return CommandFlow::kPace;
}

CommandFlow CmdClickWait(CommandContext& ctx) {
  const std::int32_t read = ctx.ArgInt();
  // Taken before the wait and at the start of this line, not after its arguments, so a game
  // restored to this point comes to the same wait again.
  TakeSavePoint(ctx.thread, ctx.linePos);
  // A result of 0 from the wait ends the thread; any other lets it go on.
  return ClickWait(ctx.thread, read != 0 ? 1 : 0) == 0 ? CommandFlow::kEndThread : CommandFlow::kPace;
}

CommandFlow CmdMessageWindowSetup(CommandContext& ctx) {
  const TextRectRecord window = ArgRect(ctx);
  const TextRectRecord text = ArgRect(ctx);
  const TextRectRecord clear = ArgRect(ctx);
  // The twelve numbers are read before the lock is taken, which keeps it short, and all three
  // rectangles change within one hold of it.
  EnterSystemLock();
  TextDisplayState& d = LiveState().textDisplay;
  d.windowRect = window;
  d.textRect = text;
  d.textClearRect = clear;
  LeaveSystemLock();
  return CommandFlow::kPace;
}

CommandFlow CmdNameWindowSetup(CommandContext& ctx) {
  const TextRectRecord button = ArgRect(ctx);
  const TextRectRecord name = ArgRect(ctx);
  const TextRectRecord clear = ArgRect(ctx);
  std::int32_t extra[4];
  for (std::int32_t& v : extra) v = ctx.ArgInt();
  EnterSystemLock();
  TextDisplayState& d = LiveState().textDisplay;
  d.voiceButtonRect = button;
  d.nameRect = name;
  d.nameClearRect = clear;
  // The size comes from the local array, so nameExtra must have room for four 32-bit values.
  std::memcpy(d.nameExtra, extra, sizeof extra);
  LeaveSystemLock();
  return CommandFlow::kPace;
}

CommandFlow CmdDrawTextOnSolid(CommandContext& ctx) {
  const std::int32_t planeNumber = ctx.ArgPlane();
  const std::int32_t font = ctx.ArgInt();
  const std::int32_t x = ctx.ArgInt();
  const std::int32_t y = ctx.ArgInt();
  const std::uint32_t background = ArgColour(ctx);
  const std::uint32_t colour = ArgColour(ctx);
  // The value is dropped but must be read, or ArgText would take it for the text.
  ctx.ArgInt();  // b: the drawing routine takes no further value
  const std::string text = ctx.ArgText();
  Plane* plane = ArgPlane(planeNumber);
  if (plane == nullptr) return CommandFlow::kPace;
  const PlaneTableSettings& s = GraphicsSettings();
  // x and y give only the top left corner; the rectangle runs to the window's edge. In a 1280 by
  // 720 window, 100 and 50 give the corners (100, 50) and (1280, 720).
  DrawTextOnSolid(*plane, TextRect{x, y, s.windowWidth, s.windowHeight}, background, colour, font, text.c_str());
  return CommandFlow::kPace;
}

CommandFlow CmdScriptFont(CommandContext& ctx) {
  std::int32_t v[9];
  for (std::int32_t& a : v) a = ctx.ArgInt();
  ScriptFontCommand(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
  return CommandFlow::kPace;
}

CommandFlow CmdNameFormat(CommandContext& ctx) {
  const std::int32_t entry = ctx.ArgInt();
  const std::string key = ctx.ArgText();
  const std::string format = ctx.ArgText();
  if (entry < 0 || entry >= kNameFormatEntries) {
    ReportErrorF("名前書式の番号%dは0～%dの範囲で指定してください", entry, kNameFormatEntries - 1);
    return CommandFlow::kPace;
  }
  NameFormatEntry& e = LiveGlobal().nameFormats[entry];
  // Too long a key or format is reported but still stored, cut to fit. The test is >= because one
  // byte goes to the closing zero: a 16-byte field holds 15.
  if (key.size() >= sizeof e.name) ReportErrorF("名前書式のキー%sは%d文字までです", key.c_str(), static_cast<int>(sizeof e.name) - 1);
  if (format.size() >= sizeof e.format) ReportErrorF("名前書式が長すぎます（%d文字まで）", static_cast<int>(sizeof e.format) - 1);
  // snprintf writes no further than the closing zero, so without clearing, the tail of a longer
  // earlier entry would remain in the global data.
  std::memset(e.name, 0, sizeof e.name);
  std::memset(e.format, 0, sizeof e.format);
  std::snprintf(e.name, sizeof e.name, "%s", key.c_str());
  std::snprintf(e.format, sizeof e.format, "%s", format.c_str());
  return CommandFlow::kPace;
}

CommandFlow CmdShowTextInCharLayer(CommandContext& ctx) {
  const std::int32_t n = ctx.ArgInt();
  // The script gives the layout rectangle first and the clear rectangle second; ShowTextInPlane
  // takes them the other way round.
  const TextRectRecord layout = ArgRect(ctx);
  const TextRectRecord clear = ArgRect(ctx);
  const std::uint32_t tc = ArgColour(ctx);
  const std::uint32_t ec = ArgColour(ctx);
  const std::int32_t font = ctx.ArgInt();
  const std::int32_t speed = ctx.ArgInt();
  const std::string text = ctx.ArgText();
  CharLayer* layer = UsedCharLayer(n);
  if (layer == nullptr) return CommandFlow::kPace;
  // Text is drawn into the layer's source plane; the target plane plays no part here.
  Plane* plane = ArgPlane(layer->sourcePlane);
  if (plane == nullptr) return CommandFlow::kPace;
  // Higher speed means a shorter interval: 100 gives 0 and 70 gives 30. With messageFade on, 30
  // becomes 7 by integer division. Skipping comes last and overrides both.
  int interval = 100 - std::clamp(speed, 0, 100);
  if (LiveGlobal().settings.messageFade != 0) interval /= 4;
  if (Skipping()) interval = 0;
  SetTextThread(ctx.thread);
  // The text may take time to appear, so this handler takes the system lock only afterwards. A
  // result of 0 ends the thread before the layer is marked active or its text recorded.
  if (ShowTextInPlane(*plane, ToRect(clear), ToRect(layout), tc, ec, font, interval, text.c_str(), 0, 1, 1) == 0)
    return CommandFlow::kEndThread;
  EnterSystemLock();
  layer->active = 1;
  StoreCharLayerText(layer, layout, tc, ec, font, text, 0);
  LeaveSystemLock();
  return CommandFlow::kPace;
}

CommandFlow CmdMessageColors(CommandContext& ctx) {
  // Colours come in pairs, text then edge, first for normal and then for read text.
  const std::uint32_t normal = ArgColour(ctx);
  const std::uint32_t normalEdge = ArgColour(ctx);
  const std::uint32_t read = ArgColour(ctx);
  const std::uint32_t readEdge = ArgColour(ctx);
  EnterSystemLock();
  TextDisplayState& d = LiveState().textDisplay;
  d.normalTextColour = normal;
  d.normalEdgeColour = normalEdge;
  d.readTextColour = read;
  d.readEdgeColour = readEdge;
  LeaveSystemLock();
  return CommandFlow::kPace;
}

CommandFlow CmdDrawCharLayerNow(CommandContext& ctx) {
  const std::int32_t n = ctx.ArgInt();
  const TextRectRecord rect = ArgRect(ctx);
  const std::uint32_t tc = ArgColour(ctx);
  const std::uint32_t ec = ArgColour(ctx);
  const std::int32_t font = ctx.ArgInt();
  const std::string text = ctx.ArgRawText();  // as written: no operand resolution
  const std::int32_t mode = ctx.ArgInt();
  CharLayer* layer = UsedCharLayer(n);
  if (layer == nullptr) return CommandFlow::kPace;
  Plane* plane = ArgPlane(layer->sourcePlane);
  if (plane == nullptr) return CommandFlow::kPace;
  // One hold of the lock covers drawing and recording, so code that takes the same lock does not
  // find new pixels with the old record.
  EnterSystemLock();
  // Mode non-zero starts from a clear rectangle; zero draws over what is there.
  const TextRect clear = mode != 0 ? ToRect(rect) : TextRect{};
  DrawMessageNowInPlane(*plane, clear, ToRect(rect), tc, ec, font, text.c_str());
  StoreCharLayerText(layer, rect, tc, ec, font, text, mode);
  layer->active = 1;
  LeaveSystemLock();
  return CommandFlow::kPace;
}

CommandFlow CmdSetCharLayer(CommandContext& ctx) {
  const std::int32_t n = ctx.ArgInt();
  std::int32_t v[14];
  v[0] = ctx.ArgPlane();  // target
  v[1] = ctx.ArgPlane();  // source
  for (int i = 2; i < 14; ++i) v[i] = ctx.ArgInt();
  CharLayer* layer = CharLayerAt(n);
  if (layer == nullptr) return CommandFlow::kPace;
  // Target 0 is accepted without a lookup, while a source of 0 must be a valid plane like any
  // other number.
  if (PlaneByNumber(v[1]) == nullptr || (v[0] != 0 && PlaneByNumber(v[0]) == nullptr)) {
    ReportErrorF("%d番文字列レイヤのプレーン番号(%d, %d)が範囲外です", n, v[0], v[1]);
    return CommandFlow::kPace;
  }
  EnterSystemLock();
  layer->targetPlane = static_cast<std::uint16_t>(v[0]);
  layer->sourcePlane = static_cast<std::uint16_t>(v[1]);
  layer->x = v[2];
  layer->y = v[3];
  layer->width = static_cast<std::uint16_t>(v[4]);
  layer->height = static_cast<std::uint16_t>(v[5]);
  layer->sourceX = v[6];
  layer->sourceY = v[7];
  layer->sourceWidth = static_cast<std::uint16_t>(v[8]);
  layer->sourceHeight = static_cast<std::uint16_t>(v[9]);
  layer->alpha = static_cast<std::uint8_t>(std::clamp(v[10], 0, 255));
  // The cast wraps modulo 65536, so -90 is stored as 65446.
  layer->rotation = static_cast<std::uint16_t>(v[11]);
  layer->centerX = v[12];
  layer->centerY = v[13];
  // Only placement has changed: active and the recorded text stay as they were, so a layer can be
  // moved without showing its text again.
  layer->inUse = 1;
  LeaveSystemLock();
  return CommandFlow::kPace;
}

CommandFlow CmdClearAlphaRect(CommandContext& ctx) {
  const std::int32_t n = ctx.ArgInt();
  const std::int32_t x = ctx.ArgInt();
  const std::int32_t y = ctx.ArgInt();
  const std::int32_t w = ctx.ArgInt();
  const std::int32_t h = ctx.ArgInt();
  // -1 stands for the message plane and must be handled before UsedCharLayer, which would report
  // it as out of range.
  if (n == -1) {
    EnterSystemLock();
    // Width and height become corners here: x 10 with w 200 gives a right edge of 210.
    ClearAlphaRect(GetSpecialPlane(SpecialPlane::kMessage), x, y, x + w, y + h);
    // Cleared whatever the size of the rectangle, even if it misses the name.
    LiveState().interpreter.nameShown = 0;
    LeaveSystemLock();
    return CommandFlow::kPace;
  }
  CharLayer* layer = UsedCharLayer(n);
  if (layer == nullptr) return CommandFlow::kPace;
  Plane* plane = ArgPlane(layer->sourcePlane);
  if (plane == nullptr) return CommandFlow::kPace;
  EnterSystemLock();
  ClearAlphaRect(*plane, x, y, x + w, y + h);
  LeaveSystemLock();
  return CommandFlow::kPace;
}

CommandFlow CmdCharLayerOff(CommandContext& ctx) {
  const std::int32_t n = ctx.ArgInt();
  // No check of inUse, so switching off an unused layer is harmless and silent.
  CharLayer* layer = CharLayerAt(n);
  if (layer == nullptr) return CommandFlow::kPace;
  EnterSystemLock();
  layer->active = 0;
  // The pixels, placement and recorded text stay behind, but text commands refuse the layer until
  // it is placed again.
  layer->inUse = 0;
  LeaveSystemLock();
  return CommandFlow::kPace;
}

CommandFlow CmdDrawTextBlended(CommandContext& ctx) {
  const std::int32_t planeNumber = ctx.ArgPlane();
  const TextRectRecord rect = ArgRect(ctx);
  const std::uint32_t tc = ArgColour(ctx);
  const std::uint32_t ec = ArgColour(ctx);
  const std::int32_t font = ctx.ArgInt();
  const std::string text = ctx.ArgText();
  const std::int32_t mode = ctx.ArgInt();
  Plane* plane = ArgPlane(planeNumber);
  if (plane == nullptr) return CommandFlow::kPace;
  EnterSystemLock();
  // Any non-zero mode is passed on as 1.
  DrawTextBlended(*plane, ToRect(rect), tc, ec, font, text.c_str(), mode != 0 ? 1 : 0);
  LeaveSystemLock();
  return CommandFlow::kPace;
}

}  // namespace orvik
