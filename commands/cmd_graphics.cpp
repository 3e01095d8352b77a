// Commands of the graphics subsystem: planes, images, rectangle drawing, the
// composition's cache and target, screen effects, layers, child layers and
// the background, and the motion helpers.
//
// Every plane, layer, child, slot and owner number is checked before use: a
// number outside its table is reported and the command does nothing.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "graphics/graphics.h"
#include "core/core.h"
#include "platform/clock.h"
#include "state/state.h"
#include "script/command.h"
#include "commands/handlers.h"
#include "script/registers.h"

namespace orvik {
namespace {

// Holds the system lock for a scope; a time-out is reported by the lock itself
// and the change is made anyway, as the interpreter does everywhere.
class SystemLock {
 public:
  SystemLock() { EnterSystemLock(); }
  ~SystemLock() { LeaveSystemLock(); }
  // Not copyable, because a copy's destructor would leave the system lock a second time for a
  // single enter.
  SystemLock(const SystemLock&) = delete;
  SystemLock& operator=(const SystemLock&) = delete;
};

// True only when the number has a plane and that plane is marked valid. Callers dereference
// PlaneByNumber(n) without a null test of their own, so this check has to come first.
bool CheckPlane(const CommandContext& ctx, int n) {
  Plane* p = PlaneByNumber(n);
  if (p && p->ValidFlg) return true;
  ReportErrorF("命令%d: プレーン番号%dは使用できません", ctx.number, n);
  return false;
}

// The limit is the configured layer count, not a constant: with maxLayer 20, numbers 0 to 19 pass
// and 20 is reported.
bool CheckLayer(const CommandContext& ctx, int n) {
  if (n >= 0 && n < GraphicsSettings().maxLayer) return true;
  ReportErrorF("命令%d: レイヤ番号%dは範囲外です", ctx.number, n);
  return false;
}

bool CheckChild(const CommandContext& ctx, int n) {
  if (n >= 0 && n < GraphicsSettings().maxChildLayer) return true;
  ReportErrorF("命令%d: 子レイヤ番号%dは範囲外です", ctx.number, n);
  return false;
}

// Both ends of the range are accepted. The check runs on the full int, before callers narrow the
// kind to a byte, where 256 would otherwise turn into 0.
bool CheckKind(const CommandContext& ctx, int kind) {
  if (kind >= kLayerOff && kind <= kLayerMovie) return true;
  ReportErrorF("命令%d: レイヤの種類%dは使用できません", ctx.number, kind);
  return false;
}

using Centre = CommandContext::Centre;
std::int32_t Or(const Centre& c, std::int32_t def) { return c.Or(def); }

// Reads ints into v, the arguments at the indices in `planes` as plane numbers.
template <std::size_t N>
void ReadArgs(CommandContext& ctx, std::int32_t (&v)[N], std::initializer_list<std::size_t> planes) {
  // Arguments are consumed in script order, so the index in v is also the position in the command.
  // With {0, 5}, v[0] and v[5] go through ArgPlane and the rest through ArgInt.
  for (std::size_t i = 0; i < N; ++i) {
    const bool plane = std::find(planes.begin(), planes.end(), i) != planes.end();
    v[i] = plane ? ctx.ArgPlane() : ctx.ArgInt();
  }
}

// A number without a plane gives 0 rather than a failure, so the size can be used in a default
// before or without a check.
int PlaneWidth(int n) {
  const Plane* p = PlaneByNumber(n);
  return p ? p->LogicalWidth() : 0;
}
int PlaneHeight(int n) {
  const Plane* p = PlaneByNumber(n);
  return p ? p->LogicalHeight() : 0;
}

// The scripts' own presentation mode: the system thread is not composing.
bool ScriptPresents() {
  // One of the three conditions is enough. CmdRenderLayers uses this to decide whether a script's
  // ordinary render request is carried out.
  const StateImage& s = LiveState();
  return GetLiveFlag(LiveFlag::kAutoIntLayer) == 1 || s.frameUpdateSuspended != 0 ||
         GetLiveByte(LiveByte::kIntLayerStop) == 1;
}

// Commands 19 and 29 share their first fifteen arguments.
struct LayerArgs {
  // The Centre fields may be left for StoreLayer to fill in from the plane and window size; the
  // source point, sx and sy, is plain integers and has no such default.
  std::int32_t layer, kind, plane;
  Centre dx, dy, dw, dh;
  std::int32_t sx, sy;
  Centre sw, sh;
  std::int32_t alpha, radian, cx, cy;
};
// The order of these reads is the argument order of the script command. Moving one would hand its
// value to another field, and the caller reads its own trailing arguments right after cy.
LayerArgs ReadLayerArgs(CommandContext& ctx) {
  LayerArgs a;
  a.layer = ctx.ArgInt();
  a.kind = ctx.ArgInt();
  a.plane = ctx.ArgPlane();
  a.dx = ctx.ArgCentre();
  a.dy = ctx.ArgCentre();
  a.dw = ctx.ArgCentre();
  a.dh = ctx.ArgCentre();
  a.sx = ctx.ArgInt();
  a.sy = ctx.ArgInt();
  a.sw = ctx.ArgCentre();
  a.sh = ctx.ArgCentre();
  a.alpha = ctx.ArgInt();
  a.radian = ctx.ArgInt();
  a.cx = ctx.ArgInt();
  a.cy = ctx.ArgInt();
  return a;
}

// All three checks come before the first write, so a refused command leaves both tables as they
// were. The layer is built in a copy of the pending entry, stored back whole, and copied to the
// live table only when apply is nonzero; otherwise it waits there for a later command that applies
// this layer.
void StoreLayer(const CommandContext& ctx, const LayerArgs& a, int click, int reserved, bool hasReserved, int apply) {
  if (!CheckLayer(ctx, a.layer) || !CheckKind(ctx, a.kind) || !CheckPlane(ctx, a.plane)) return;
  const auto& s = GraphicsSettings();
  const int pw = PlaneWidth(a.plane), ph = PlaneHeight(a.plane);
  LayerTableState& t = LayerTables();
  Layer l = t.pending[a.layer];  // children and effects stay
  l.kind = static_cast<std::uint8_t>(a.kind);
  l.GraLayerPlaneNum = static_cast<std::uint16_t>(a.plane);
  // The size is settled before the position, because the centred position below is computed from
  // the stored width and height.
  l.DstWidth = static_cast<std::uint16_t>(Or(a.dw, pw));
  l.DstHeight = static_cast<std::uint16_t>(Or(a.dh, ph));
  // Centring example: in a window 800 wide, a layer 200 wide gets 400 - 100 = 300 as its left
  // edge. A layer larger than the window gets a negative position, which the signed field holds.
  l.DstLayerPointX = Or(a.dx, s.windowWidth / 2 - l.DstWidth / 2);
  l.DstLayerPointY = Or(a.dy, s.windowHeight / 2 - l.DstHeight / 2);
  l.SrcLayerPointX = a.sx;
  l.SrcLayerPointY = a.sy;
  // With both sizes left to their defaults, source and destination are the whole plane, so the
  // image keeps its size.
  l.SrcWidth = static_cast<std::uint16_t>(Or(a.sw, pw));
  l.SrcHeight = static_cast<std::uint16_t>(Or(a.sh, ph));
  // Clamped before narrowing: 300 becomes 255 here, while a bare cast to a byte would give 44.
  l.Alpha = static_cast<std::uint8_t>(std::clamp(a.alpha, 0, 255));
  l.Radian = static_cast<std::uint16_t>(a.radian);
  l.CenterPointX = a.cx;
  l.CenterPointY = a.cy;
  l.ClickFlg = static_cast<std::uint8_t>(click != 0);
  // CmdSetClickLayer passes hasReserved as false, so the value an earlier CmdSetLayer stored is
  // kept instead of being reset to 0.
  if (hasReserved) l.reservedValue = static_cast<std::int16_t>(reserved);
  t.pending[a.layer] = l;
  // The lock covers only the copy into the live table, which the composition reads.
  if (apply) {
    SystemLock lock;
    t.live[a.layer] = t.pending[a.layer];
  }
}

}  // namespace

// As in the other handlers here, every argument is read before the number is checked, so that a
// refused command still consumes its text. It also returns kPace, so a bad number does not end the
// script thread.
CommandFlow CmdLoadPlaneImage(CommandContext& ctx) {
  const std::string name = ctx.ArgText();
  const std::int32_t plane = ctx.ArgPlane();
  if (CheckPlane(ctx, plane)) LoadPlaneImage(plane, name.c_str());
  return CommandFlow::kPace;
}

CommandFlow CmdSetPlaneMask(CommandContext& ctx) {
  const std::int32_t plane = ctx.ArgPlane();
  const std::int32_t flag = ctx.ArgInt();
  if (CheckPlane(ctx, plane)) SetPlaneMask(plane, flag);
  return CommandFlow::kPace;
}

CommandFlow CmdCopyPlaneRect(CommandContext& ctx) {
  std::int32_t v[9];
  ReadArgs(ctx, v, {0, 5});
  // Both planes must pass before either pointer is dereferenced. A bad first plane ends the test,
  // so only that one is reported.
  if (CheckPlane(ctx, v[0]) && CheckPlane(ctx, v[5]))
    CopyPlaneRect(*PlaneByNumber(v[0]), v[1], v[2], v[3], v[4], *PlaneByNumber(v[5]), v[6], v[7], v[8]);
  return CommandFlow::kPace;
}

// The register names are read up front, but what gets written depends on the plane: nothing for a
// missing one, only the loaded flag for an empty one, and all four registers otherwise.
CommandFlow CmdGetPlaneInfo(CommandContext& ctx) {
  const std::int32_t plane = ctx.ArgPlane();
  const std::string loaded = ctx.ArgIntReg();
  const std::string nameReg = ctx.ArgNamedReg();
  const std::string widthReg = ctx.ArgIntReg();
  const std::string heightReg = ctx.ArgIntReg();
  const char* name = PlaneName(plane);
  if (!name || !PlaneByNumber(plane)) {
    // Called for its message only; the result is not needed because the command gives up either
    // way.
    CheckPlane(ctx, plane);
    return CommandFlow::kPace;
  }
  // An empty name means no image is loaded. Only the flag is set to 0; the name, width and height
  // registers keep their old contents, so a script has to test the flag first.
  if (name[0] == '\0') {
    InsertRegister(loaded, 0, nullptr);
    return CommandFlow::kPace;
  }
  // The length is bounded by the field size, so a name that fills its field without a terminator
  // is not read past the end. The string then supplies the terminator that c_str() needs.
  const std::string copy(name, strnlen(name, kPlaneNameSize));
  InsertRegister(loaded, 1, nullptr);
  InsertRegister(nameReg, 0, copy.c_str());
  InsertRegister(widthReg, PlaneWidth(plane), nullptr);
  InsertRegister(heightReg, PlaneHeight(plane), nullptr);
  return CommandFlow::kPace;
}

CommandFlow CmdRegionCopy(CommandContext& ctx) {
  std::int32_t v[10];
  ReadArgs(ctx, v, {0, 5, 8});
  // This command takes a third plane at index 8, which is dereferenced like the other two and so
  // needs the same check.
  if (CheckPlane(ctx, v[0]) && CheckPlane(ctx, v[5]) && CheckPlane(ctx, v[8]))
    RegionCopy(*PlaneByNumber(v[0]), v[1], v[2], v[3], v[4], *PlaneByNumber(v[5]), v[6], v[7], *PlaneByNumber(v[8]),
               v[9]);
  return CommandFlow::kPace;
}

CommandFlow CmdBlendPlaneRect(CommandContext& ctx) {
  std::int32_t v[9];
  ReadArgs(ctx, v, {0, 5});
  if (CheckPlane(ctx, v[0]) && CheckPlane(ctx, v[5]))
    BlendPlaneRect(*PlaneByNumber(v[0]), v[1], v[2], v[3], v[4], *PlaneByNumber(v[5]), v[6], v[7], v[8]);
  return CommandFlow::kPace;
}

CommandFlow CmdSetCacheRect(CommandContext& ctx) {
  std::int32_t v[4];
  for (std::int32_t& x : v) x = ctx.ArgInt();
  // Taken after the arguments are read, so the lock is held just for the copy and the four values
  // change together.
  SystemLock lock;
  std::memcpy(LayerTables().cacheRect, v, sizeof v);
  return CommandFlow::kPace;
}

CommandFlow CmdRenderLayers(CommandContext& ctx) {
  const std::int32_t plane = ctx.ArgPlane();
  const std::int32_t mode = ctx.ArgInt();
  if (!CheckPlane(ctx, plane)) return CommandFlow::kPace;
  // The target is recorded even when nothing is rendered below, so the command also serves to
  // choose the composition's plane.
  LiveState().display.compositionTarget = plane;
  // Mode 1 renders unconditionally. With another mode the request is dropped while the system
  // thread composes by itself, which keeps the two from both drawing the frame.
  if (mode == 1)
    RenderLayers(*PlaneByNumber(plane), 1);
  else if (ScriptPresents())
    RenderLayers(*PlaneByNumber(plane), 0);
  return CommandFlow::kPace;
}

// Writes the effect straight into the table in use: there is no pending copy and no apply flag,
// hence the lock around all the fields.
CommandFlow CmdSetScreenEffect(CommandContext& ctx) {
  std::int32_t v[9];
  for (std::int32_t& x : v) x = ctx.ArgInt();
  const std::int32_t owner = v[0], slot = v[1];
  if (slot < 0 || slot >= kEffectsPerSet) {
    ReportErrorF("命令%d: エフェクト番号%dは範囲外です", ctx.number, slot);
    return CommandFlow::kPace;
  }
  // Owner -1 is the frame and -2 the background; neither is a layer number, so both bypass the
  // layer check. Another negative owner is refused by it.
  if (owner != -1 && owner != -2 && !CheckLayer(ctx, owner)) return CommandFlow::kPace;
  SystemLock lock;
  LayerTableState& t = LayerTables();
  ScreenEffect& e = owner == -2 ? t.backgroundEffects[slot] : owner == -1 ? t.frameEffects[slot] : t.layerEffects[owner][slot];
  e.active = v[2];
  e.type = v[3];
  e.x = v[4];
  e.y = v[5];
  e.width = static_cast<std::uint16_t>(v[6]);
  e.height = static_cast<std::uint16_t>(v[7]);
  e.parameter = v[8];
  e.interval = v[6];   // a wave takes its step interval from the width
  e.frequency = v[4];  // and its frequency and amplitude from the position
  e.amplitude = v[5];
  // Setting an effect restarts it: the step counter goes to 0 and the interval is measured from
  // now, not from the slot's previous effect.
  e.counter = 0;
  e.lastStep = static_cast<std::int32_t>(TickCount());
  return CommandFlow::kPace;
}

CommandFlow CmdSwapLayers(CommandContext& ctx) {
  const std::int32_t a = ctx.ArgInt();
  const std::int32_t b = ctx.ArgInt();
  if (!CheckLayer(ctx, a) || !CheckLayer(ctx, b)) return CommandFlow::kPace;
  SystemLock lock;
  LayerTableState& t = LayerTables();
  // Both tables are exchanged under one lock, so that the composition does not see one layer
  // twice. The entries in layerEffects are not exchanged and stay with the layer number.
  std::swap(t.pending[a], t.pending[b]);
  std::swap(t.live[a], t.live[b]);
  return CommandFlow::kPace;
}

CommandFlow CmdSetLayerKind(CommandContext& ctx) {
  const std::int32_t layer = ctx.ArgInt();
  const std::int32_t kind = ctx.ArgInt();
  const std::int32_t apply = ctx.ArgInt();
  if (!CheckLayer(ctx, layer) || !CheckKind(ctx, kind)) return CommandFlow::kPace;
  LayerTableState& t = LayerTables();
  t.pending[layer].kind = static_cast<std::uint8_t>(kind);
  if (apply) {
    SystemLock lock;
    // The whole pending layer is copied, not just its kind. Earlier changes made without apply,
    // children included, therefore become visible with this command too.
    t.live[layer] = t.pending[layer];
  }
  return CommandFlow::kPace;
}

CommandFlow CmdChildLayerOff(CommandContext& ctx) {
  const std::int32_t layer = ctx.ArgInt();
  const std::int32_t child = ctx.ArgInt();
  // Plane number 0 marks a child as off; its other fields are left alone. Only the pending layer
  // changes, so the child stays in the live one until a command applies the layer.
  if (CheckLayer(ctx, layer) && CheckChild(ctx, child)) LayerTables().pending[layer].children[child].PlaneNum = 0;
  return CommandFlow::kPace;
}

CommandFlow CmdSetChildLayer(CommandContext& ctx) {
  const std::int32_t layer = ctx.ArgInt();
  const std::int32_t child = ctx.ArgInt();
  const std::int32_t plane = ctx.ArgPlane();
  const Centre dx = ctx.ArgCentre(), dy = ctx.ArgCentre(), dw = ctx.ArgCentre(), dh = ctx.ArgCentre();
  const Centre sx = ctx.ArgCentre(), sy = ctx.ArgCentre();
  ctx.ArgOptional();  // read and ignored
  if (!CheckLayer(ctx, layer) || !CheckChild(ctx, child)) return CommandFlow::kPace;
  // Plane 0 is let through unchecked because it switches the child off. Numbers above 255 are
  // refused since the field is one byte: 256 would be stored as 0 and silently turn the child off.
  if (plane != 0 && (plane > 255 || !CheckPlane(ctx, plane))) {
    // Reported here because the test above stops at the size and never reaches CheckPlane's own
    // message.
    if (plane > 255) ReportErrorF("命令%d: プレーン番号%dは使用できません", ctx.number, plane);
    return CommandFlow::kPace;
  }
  const auto& s = GraphicsSettings();
  // Taken from the pending layer, so the parent should be set before its children when their
  // position is left to the default.
  const int layerPlane = LayerTables().pending[layer].GraLayerPlaneNum;
  ChildLayer c{};
  c.PlaneNum = static_cast<std::uint8_t>(plane);
  // The default is the left edge of the parent's plane centred in the window, not of the child's:
  // window 800 and parent plane 600 give 400 - 300 = 100.
  c.DstPointX = Or(dx, s.windowWidth / 2 - PlaneWidth(layerPlane) / 2);
  c.DstPointY = Or(dy, s.windowHeight / 2 - PlaneHeight(layerPlane) / 2);
  c.DstWidth = static_cast<std::uint16_t>(Or(dw, PlaneWidth(plane)));
  c.DstHeight = static_cast<std::uint16_t>(Or(dh, PlaneHeight(plane)));
  c.SrcPointX = Or(sx, s.windowWidth / 2 - PlaneWidth(plane) / 2);
  c.SrcPointY = Or(sy, s.windowHeight / 2 - PlaneHeight(plane) / 2);
  // The slot is replaced whole, and only in the pending layer. This command has no apply flag;
  // CmdSetLayer, CmdSetClickLayer or CmdSetLayerKind brings the child to the screen.
  LayerTables().pending[layer].children[child] = c;
  return CommandFlow::kPace;
}

CommandFlow CmdClearLayer(CommandContext& ctx) {
  const std::int32_t layer = ctx.ArgInt();
  // Resets the pending layer with its children, while the live one goes on being shown until the
  // layer is next applied.
  if (CheckLayer(ctx, layer)) LayerTables().pending[layer] = Layer{};
  return CommandFlow::kPace;
}

CommandFlow CmdSetLayer(CommandContext& ctx) {
  const LayerArgs a = ReadLayerArgs(ctx);
  // The order differs from CmdSetClickLayer: here apply comes first, and the click flag is last
  // and optional.
  const std::int32_t apply = ctx.ArgInt();
  const std::int32_t reserved = ctx.ArgOptional();
  const std::int32_t click = ctx.ArgOptional();
  StoreLayer(ctx, a, click, reserved, true, apply);
  return CommandFlow::kPace;
}

CommandFlow CmdSetClickLayer(CommandContext& ctx) {
  const LayerArgs a = ReadLayerArgs(ctx);
  const std::int32_t click = ctx.ArgInt();
  const std::int32_t apply = ctx.ArgInt();
  StoreLayer(ctx, a, click, 0, false, apply);
  return CommandFlow::kPace;
}

CommandFlow CmdSetBackground(CommandContext& ctx) {
  std::int32_t v[14];
  ReadArgs(ctx, v, {0});
  if (!CheckPlane(ctx, v[0])) return CommandFlow::kPace;
  LayerTableState& t = LayerTables();
  // Starts from an empty background, so nothing of the previous one carries over, unlike
  // StoreLayer, which edits the existing entry.
  BackGround bg{};
  bg.BGPlaneNum = static_cast<std::uint16_t>(v[0]);
  bg.BGDstPointX = v[1];
  bg.BGDstPointY = v[2];
  bg.DstWidth = static_cast<std::uint16_t>(v[3]);
  bg.DstHeight = static_cast<std::uint16_t>(v[4]);
  bg.BGSrcPointX = v[5];
  bg.BGSrcPoinY = v[6];
  bg.SrcWidth = static_cast<std::uint16_t>(v[7]);
  bg.SrcHeight = static_cast<std::uint16_t>(v[8]);
  bg.Radian = static_cast<std::uint16_t>(v[9]);
  bg.CenterPointX = v[10];
  bg.CenterPointY = v[11];
  // Limited to 0 to 255 although the field is wider: 400 is stored as 255 and -5 as 0.
  bg.BGFade = static_cast<std::uint16_t>(std::clamp(v[12], 0, 255));
  t.pendingBackground = bg;
  if (v[13]) {
    SystemLock lock;
    t.liveBackground = t.pendingBackground;
  }
  return CommandFlow::kPace;
}

CommandFlow CmdCreatePlane(CommandContext& ctx) {
  const std::int32_t plane = ctx.ArgPlane();
  const std::int32_t width = ctx.ArgInt();
  const std::int32_t height = ctx.ArgInt();
  SystemLock lock;
  // CheckPlane is not used, since the plane need not exist yet; the number and size are judged by
  // CreateScriptPlane's result. The lock keeps the composition out while the plane table changes.
  if (!CreateScriptPlane(plane, width, height))
    ReportErrorF("命令%d: プレーン%dを%dx%dで作成できませんでした", ctx.number, plane, width, height);
  return CommandFlow::kPace;
}

CommandFlow CmdReleasePlane(CommandContext& ctx) {
  const std::int32_t plane = ctx.ArgPlane();
  SystemLock lock;
  // The lock is held so that the composition is not using the plane while it is released. A
  // refusal is only reported.
  if (!ReleaseScriptPlane(plane))
    ReportErrorF("命令%d: プレーン%dはスクリプトで作成されたプレーンではありません", ctx.number, plane);
  return CommandFlow::kPace;
}

CommandFlow CmdScaleBrightness(CommandContext& ctx) {
  std::int32_t v[8];
  ReadArgs(ctx, v, {0, 1});
  if (CheckPlane(ctx, v[0]) && CheckPlane(ctx, v[1]))
    ScaleBrightness(*PlaneByNumber(v[0]), *PlaneByNumber(v[1]), v[2], v[3], v[4], v[5], v[6], v[7]);
  return CommandFlow::kPace;
}

CommandFlow CmdLineStepPoint(CommandContext& ctx) {
  const std::string xReg = ctx.ArgIntReg(), yReg = ctx.ArgIntReg(), insideReg = ctx.ArgIntReg();
  std::int32_t v[5];
  for (std::int32_t& x : v) x = ctx.ArgInt();
  int inside = 0;
  // Start and end points come from v[0] to v[3], and v[4] is the step. Whether the point is inside
  // comes back through the pointer and goes to the third register.
  const Point p = LineStepPoint({v[0], v[1]}, {v[2], v[3]}, v[4], &inside);
  InsertRegister(xReg, p.x, nullptr);
  InsertRegister(yReg, p.y, nullptr);
  InsertRegister(insideReg, inside, nullptr);
  return CommandFlow::kPace;
}

CommandFlow CmdBezier2(CommandContext& ctx) {
  const std::string xReg = ctx.ArgIntReg(), yReg = ctx.ArgIntReg();
  std::int32_t v[7];
  for (std::int32_t& x : v) x = ctx.ArgInt();
  // The curve parameter is given in ten-thousandths: 5000 becomes 0.5, the middle. The divisor
  // must stay a floating-point number, because integer division would give 0 for every value from
  // 0 to 9999.
  const Point p = BezierPoint2(v[6] / 10000.0, {v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]});
  InsertRegister(xReg, p.x, nullptr);
  InsertRegister(yReg, p.y, nullptr);
  return CommandFlow::kPace;
}

CommandFlow CmdBezier3(CommandContext& ctx) {
  const std::string xReg = ctx.ArgIntReg(), yReg = ctx.ArgIntReg();
  std::int32_t v[9];
  for (std::int32_t& x : v) x = ctx.ArgInt();
  // Same scale as CmdBezier2, with four points instead of three, so the parameter moves to index
  // 8: 2500 gives 0.25.
  const Point p = BezierPoint3(v[8] / 10000.0, {v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]});
  InsertRegister(xReg, p.x, nullptr);
  InsertRegister(yReg, p.y, nullptr);
  return CommandFlow::kPace;
}

CommandFlow CmdLoadWndPlane(CommandContext& ctx) {
  const std::int32_t n = ctx.ArgInt();
  const std::string name = ctx.ArgText();
  // Window planes have their own numbering, so the number is read as a plain integer and tested
  // with WndPlane instead of CheckPlane.
  if (!WndPlane(n)) {
    ReportErrorF("命令%d: ウインドウプレーン番号%dは範囲外です", ctx.number, n);
    return CommandFlow::kPace;
  }
  SystemLock lock;
  LoadWndPlaneImage(n, name.c_str());
  return CommandFlow::kPace;
}

CommandFlow CmdMessageWindowLayer(CommandContext& ctx) {
  const std::int32_t layer = ctx.ArgInt();
  const std::int32_t flag = ctx.ArgInt();
  if (!CheckLayer(ctx, layer)) return CommandFlow::kPace;
  // Read by the composition's message window, under the system semaphore.
  SystemLock lock;
  // Any nonzero flag is stored as 1. The change takes effect without an apply step, as this table
  // has no pending side.
  LayerTables().messageWindowLayer[layer] = flag != 0 ? 1 : 0;
  return CommandFlow::kPace;
}

CommandFlow CmdClearAllLayers(CommandContext& ctx) {
  ctx.SkipToEnd();
  // The live table is the composition's, which holds the system semaphore.
  SystemLock lock;
  LayerTableState& t = LayerTables();
  const int n = GraphicsSettings().maxLayer;
  // Pending and live are cleared together, so a later apply cannot bring an old layer back. The
  // lock spans the loop to keep a half-cleared set from being composed. The background and the
  // effect tables are not touched.
  for (int i = 0; i < n; ++i) t.pending[i] = t.live[i] = Layer{};
  return CommandFlow::kPace;
}

}  // namespace orvik
