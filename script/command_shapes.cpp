// The shape table: every command number 0..192 that is a command, with its
// arguments, a line of description and an example that lints clean.
#include "script/command_shapes.h"

#include <array>
#include <cstddef>
#include <limits>

namespace orvik {
namespace {

// Builds, at compile time, the description of the script's numbered commands and answers lookups
// into it. Small builder functions make argument shapes, named arrays string them into argument
// lists, and the main table ties a list to a number, a flow kind, a help line and an example.
// Compile-time checks hold the table's order and size before an index by number is made from it.
// DispatchCommand fetches a row through that index and hands it to the handler's context, whose
// Arg* readers compare what they read with it. Nothing here changes at run time, so any thread may
// read it without a lock.
constexpr std::int32_t kAnyLow = 0;
// The pair 0 and -1 is an empty interval on purpose: ArgAllows takes low > high, on a shape
// without an engine limit, to mean that any value passes. A real range must therefore keep low <=
// high, or it silently stops refusing anything.
constexpr std::int32_t kAnyHigh = -1;  // low > high: no range
// Serves as the upper end of ranges that only forbid negative values, such as durations and the
// step count of command 26.
constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();

// An integer without bounds, negative values included. Position matters in this initialiser: after
// the kind come low, high, limit, optional, default, role, maximum bytes and note, and the other
// builders fill the same order.
constexpr ArgShape Int(const char* name, const char* note = "") {
  return {name, ArgKind::kInt, kAnyLow, kAnyHigh, ArgLimit::kNone, false, 0, ArgRole::kNone, 0, note};
}
// Both ends are inclusive, so Range("timer", 0, 9) admits ten timers. The limit stays kNone, which
// makes ArgHigh return `high` as written instead of working it out from the engine's limits.
constexpr ArgShape Range(const char* name, std::int32_t low, std::int32_t high, const char* note = "") {
  return {name, ArgKind::kInt, low, high, ArgLimit::kNone, false, 0, ArgRole::kNone, 0, note};
}
// Used for alpha, fade and opacity-like amounts as well as colour components, since they share the
// range of one byte: 255 passes and 256 does not.
constexpr ArgShape Colour(const char* name) { return Range(name, 0, 255); }
// Zero is accepted and a negative duration is refused by ArgAllows. Arguments where a negative
// value has a meaning, such as the wait of command 46, use Int instead.
constexpr ArgShape Millis(const char* name, const char* note = "milliseconds") { return Range(name, 0, kMaxInt, note); }
// For ranges whose upper end is an engine limit. The 0 stored as `high` is only a filler: ArgHigh
// ignores it for these limits and computes the end from ShapeLimits. `low` still counts, so an
// owner declared from -2 accepts -2 up to the last layer.
constexpr ArgShape Limited(const char* name, std::int32_t low, ArgLimit limit, const char* note = "") {
  return {name, ArgKind::kInt, low, 0, limit, false, 0, ArgRole::kNone, 0, note};
}
// Has a kind of its own, so a handler has to read it with ArgPlane; reading it with ArgInt gives
// the same number but records a mismatch. The upper end covers ordinary and flip planes together,
// see ArgHigh.
constexpr ArgShape Plane(const char* name, const char* note = "") {
  return {name, ArgKind::kPlane, 0, 0, ArgLimit::kPlane, false, 0, ArgRole::kNone, 0, note};
}
// The default name suits lists with a single layer; a list with two, such as that of command 14,
// passes names to keep them apart.
constexpr ArgShape Layer(const char* name = "layer") { return Limited(name, 0, ArgLimit::kLayer); }
// Character layers have their own limit, separate from kLayer, so the two builders cannot be
// exchanged even though both start at 0.
constexpr ArgShape CharLayerArg(const char* name = "char layer") { return Limited(name, 0, ArgLimit::kCharLayer); }
// Counts font slots as scripts number them. The highest slot comes from half the engine's font
// count, not from the whole of it.
constexpr ArgShape Font(const char* name = "font") { return Limited(name, 0, ArgLimit::kFont); }
// Lets the script write "\" for a default the command computes. ArgCentre accepts it with blanks
// or tabs around it, but only as the single character of the field; anything else goes through
// IntOperand as an ordinary number.
constexpr ArgShape Centre(const char* name, const char* note = "") {
  return {name, ArgKind::kCentre, kAnyLow, kAnyHigh, ArgLimit::kNone, false, 0, ArgRole::kNone, 0, note};
}
// `maxBytes` counts bytes, not characters, so a double-byte Shift-JIS character uses two. It is
// narrowed to 16 bits without a check, so a limit above 32767 would wrap to another value. Texts
// for which no limit is given carry 0.
constexpr ArgShape Text(const char* name, const char* note = "", int maxBytes = 0, ArgRole role = ArgRole::kNone) {
  return {name, ArgKind::kText, kAnyLow, kAnyHigh, ArgLimit::kNone, false, 0, role, static_cast<std::int16_t>(maxBytes),
          note};
}
// The script writes the register bare, as in 32(_x,_y), and ArgIntReg hands over the field itself,
// not the register's value. That is how the handler learns where to store a result.
constexpr ArgShape IntReg(const char* name, const char* note = "") {
  return {name, ArgKind::kIntReg, kAnyLow, kAnyHigh, ArgLimit::kNone, false, 0, ArgRole::kNone, 0, note};
}
// Here the field is a text operand whose value is the register's name, so scripts quote it:
// 52("_hero","Yuki"). Unquoted, a Char register would be evaluated and its content taken as the
// name. ArgNamedReg does this evaluation, ArgIntReg does not.
constexpr ArgShape NamedReg(const char* name, const char* note = "") {
  return {name, ArgKind::kNamedReg, kAnyLow, kAnyHigh, ArgLimit::kNone, false, 0, ArgRole::kNone, 0, note};
}
// Works on a copy, so it can wrap any other builder. The default is used once an earlier argument
// has met the ")": in 4(1,"0",500,0) the read of the fourth field ends the list, and ArgOptional
// then returns 0 for the missing fifth without touching the text.
constexpr ArgShape Optional(ArgShape a, std::int32_t def) {
  a.optional = true;
  a.def = def;
  return a;
}
// Adds what the value refers to (a label, a picture, a register kind) without changing how it is
// read: CommandContext's readers compare the kind, not the role.
constexpr ArgShape WithRole(ArgShape a, ArgRole role) {
  a.role = role;
  return a;
}
// Replaces the kind but keeps range, note and default. It exists so that an Int shape can become
// an "auto" argument without another builder.
constexpr ArgShape Kind(ArgShape a, ArgKind kind) {
  a.kind = kind;
  return a;
}

// ---- Argument lists ------------------------------------------------------------

constexpr ArgShape kImagePlane[] = {
    Text("image", "picture name without extension; \"0\" resets the plane", 63, ArgRole::kImage), Plane("plane")};
// The flag is any integer, not a 0 to 1 range, because every value other than 0 switches the mask
// on.
constexpr ArgShape kPlaneFlag[] = {Plane("plane"), Int("flag", "nonzero: the plane's mask is used")};
// Destination first, then the rectangle there, then the source and its corner. Width and height
// are given once and serve both sides, so nothing is scaled by these arguments:
// 2(3,0,0,640,480,2,0,0,0) takes 640 by 480 pixels from plane 2 to plane 3.
constexpr ArgShape kCopyRect[] = {Plane("destination"), Int("x"), Int("y"), Int("width"), Int("height"),
                                  Plane("source"), Int("source x"), Int("source y"),
                                  Range("mode", 0, 255, "copy flags")};
// Command 3 takes an argument that has no effect, yet the shape must list it. Without it the list
// would be empty, and a handler that reads the field would be recorded as reading beyond the
// shape.
constexpr ArgShape kIgnored[] = {Int("ignored")};
// The meaning of `image` depends on `kind`, which is why both carry roles: kinds 2, 15 and 16 need
// a picture, the others take "0". Only `update` may be left out, and then the pending layers are
// not made live first.
constexpr ArgShape kShowFrame[] = {
    WithRole(Range("kind", 0, 16, "transition kind (0 cut, 1 cross-fade, 2 rule wipe, ...)"), ArgRole::kTransitionKind),
    Text("image", "rule or stamp picture of kinds 2, 15 and 16; \"0\" otherwise", 63, ArgRole::kTransitionImage),
    Millis("duration"), Int("direction", "nonzero reverses kinds 2, 6 to 13 and 15"),
    Optional(Int("update", "1 makes the pending layers live first"), 0)};
// Mixes both ways of naming a register: the three numbers go to bare Int registers and the
// picture's name to a quoted Char register, as in 6(2,_loaded,"_picture",_w,_h).
constexpr ArgShape kPlaneInfo[] = {Plane("plane"), IntReg("loaded", "1 when the plane holds a picture"),
                                   NamedReg("name", "Char register for the picture's name"),
                                   IntReg("width"), IntReg("height")};
// Shared by commands 7 and 11, which use it differently: the present offset moves by left and top,
// while the cache takes the full rectangle. A change made for one of them also changes what the
// other is checked against.
constexpr ArgShape kRect[] = {Int("left"), Int("top"), Int("right"), Int("bottom")};
// The argument order is that of a plain copy, followed by the map and the code. In
// 8(3,0,0,640,480,2,0,0,4,1), plane 4 is the map and only pixels where it holds 1 travel from
// plane 2 to plane 3.
constexpr ArgShape kRegionCopy[] = {Plane("destination"), Int("x"), Int("y"), Int("width"), Int("height"),
                                    Plane("source"), Int("source x"), Int("source y"),
                                    Plane("region map"), Int("code", "mask value of the region to copy")};
// The first eight arguments match those of command 2; the ninth is an alpha here and copy flags
// there. Both have the range 0 to 255, so a mix-up of the two commands passes the range check.
constexpr ArgShape kBlendRect[] = {Plane("destination"), Int("x"), Int("y"), Int("width"), Int("height"),
                                   Plane("source"), Int("source x"), Int("source y"), Colour("alpha")};
// Slots run from 0 to 29, and a slot number is also the layer it belongs to. The position is an
// offset from that layer, so the mouth follows it. The last argument is unused but still counts as
// required.
constexpr ArgShape kLipSlot[] = {Range("slot", 0, 29, "the layer whose mouth it is"),
                                 Plane("mouth plane"), Int("x", "offset from the layer"), Int("y"),
                                 Colour("alpha"), Int("width", "of one frame"), Int("height"),
                                 Int("frames"), Int("source x"), Int("source y"), Int("unused")};
// In 12(3,1) the layers are composed into plane 3, and the 1 also makes the pending layers live.
// With another mode that second effect is absent, so the argument changes more than the target
// plane.
constexpr ArgShape kRenderLayers[] = {Plane("target"), Int("mode", "1 makes the pending layers live")};
// The two negative owners lie below the layers in one numbering: -2 is the background, -1 the
// frame, 0 and up the layers. The limit supplies only the upper end. 13(-1,0,...) therefore
// addresses slot 0 of the frame.
constexpr ArgShape kScreenEffect[] = {Limited("owner", -2, ArgLimit::kLayer, "-2 background, -1 frame, or a layer"),
                                      Range("slot", 0, 9), Int("active"), Int("type"), Int("x"), Int("y"),
                                      Int("width"), Int("height"), Int("parameter")};
// Both numbers have the same range and nothing here requires them to differ; 14(1,1) satisfies the
// shape.
constexpr ArgShape kTwoLayers[] = {Layer("layer a"), Layer("layer b")};
// `apply` chooses between changing only the pending state and making the change live at once.
// 15(11,0,1) switches layer 11 off immediately; with a last argument of 0 the change stays
// pending.
constexpr ArgShape kLayerKind[] = {Layer(), Range("kind", 0, 4, "0 off, 1 layer, 2 NA layer, 3 mask movie, 4 movie"),
                                   Int("apply", "nonzero: live at once")};
// A child is addressed by two numbers with separate limits: its parent layer and its index within
// that layer.
constexpr ArgShape kChildOff[] = {Layer(), Limited("child", 0, ArgLimit::kChildLayer)};
// The six placement values are of kind centre, so "\" can stand for a computed default. The
// optional tenth is accepted and ignored: 17(1,0,5,\,\,\,\,0,0) has nine fields and is complete,
// and a tenth does not count as one too many.
constexpr ArgShape kChildLayer[] = {Layer(),
                                    Limited("child", 0, ArgLimit::kChildLayer),
                                    Plane("plane", "0 switches the child off"),
                                    Centre("x", "\\: centred on the layer's plane"),
                                    Centre("y"),
                                    Centre("width", "\\: the plane's width"),
                                    Centre("height", "\\: the plane's height"),
                                    Centre("source x"),
                                    Centre("source y"),
                                    Optional(Int("ignored"), 0)};
// Describes one argument with the default name "layer"; a lone character layer has its own list
// because its limit differs.
constexpr ArgShape kOneLayer[] = {Layer()};
// Eighteen arguments, of which the first sixteen are required. Scripts that stop after `apply` get
// -1 for `reserved` and 0 for `click`, so the layer does not answer clicks. The source position is
// of kind int, unlike that of a child layer, so "\" is not offered there, while the source size
// does allow it.
constexpr ArgShape kSetLayer[] = {Layer(),
                                  Range("kind", 0, 4, "0 off, 1 layer, 2 NA layer, 3 mask movie, 4 movie"),
                                  Plane("plane"),
                                  Centre("x", "\\: centred"),
                                  Centre("y", "\\: centred"),
                                  Centre("width", "\\: the plane's width"),
                                  Centre("height", "\\: the plane's height"),
                                  Int("source x"),
                                  Int("source y"),
                                  Centre("source width", "\\: the plane's width"),
                                  Centre("source height", "\\: the plane's height"),
                                  Colour("alpha"),
                                  Int("rotation"),
                                  Int("centre x"),
                                  Int("centre y"),
                                  Int("apply", "nonzero: live at once"),
                                  Optional(Int("reserved"), -1),
                                  Optional(Int("click", "nonzero: the layer answers clicks"), 0)};
// All sizes and positions are plain numbers: unlike command 19 there is no "\" default, so the
// plane's size has to be written out. The values 640,480 therefore appear twice in
// 20(2,0,0,640,480,0,0,640,480,0,0,0,255,0), once for the target and once for the source.
constexpr ArgShape kBackground[] = {Plane("plane"),       Int("x"),          Int("y"),
                                    Int("width"),         Int("height"),     Int("source x"),
                                    Int("source y"),      Int("source width"), Int("source height"),
                                    Int("rotation"),      Int("centre x"),   Int("centre y"),
                                    Colour("fade"),       Int("apply", "nonzero: live at once")};
// The sizes start at 1, which makes an empty plane out of range; 8192 is itself still allowed.
constexpr ArgShape kCreatePlane[] = {Plane("plane"), Range("width", 1, 8192), Range("height", 1, 8192)};
// Has the limit of any plane number, so the shape does not tell planes made by command 21 from the
// others.
constexpr ArgShape kOnePlane[] = {Plane("plane")};
// Has its own short range of types; only 0 to 2 exist here, against 0 to 16 for command 4. The
// rule plane is required even for a cut or a cross-fade, where 23(1,3,2,4,0,500,0) simply passes
// 0.
constexpr ArgShape kPlaneTransition[] = {Range("type", 0, 2, "0 cut, 1 cross-fade, 2 rule wipe"),
                                         Plane("target"), Plane("old"), Plane("new"), Plane("rule"),
                                         Millis("duration"), Int("reverse")};
// The first two numbers are modes of different windows and have different meanings for the same
// value. Leaving out the opacity means 255, so 24(1,2) reads as 24(1,2,255).
constexpr ArgShape kWindowFlags[] = {Range("name mode", 0, 2, "0 name before the text, 1 and 2 in the name window"),
                                     Range("message mode", 0, 2, "0 window opaque, 1 half, 2 text only"),
                                     Optional(Range("opacity", 0, 255), 255)};
// A single position serves both planes, since there is no separate source corner as in the copy
// commands. The divisor has no range in the shape, so 0 is not refused by ArgAllows.
constexpr ArgShape kBrightness[] = {Plane("destination"), Plane("source"), Int("x"), Int("y"), Int("width"),
                                    Int("height"), Int("offset"), Int("divisor")};
// The three result registers come first and the inputs after them. The step count may be 0 but not
// negative; the end point is given as absolute coordinates, not as a distance from the start.
constexpr ArgShape kLineStep[] = {IntReg("x"), IntReg("y"), IntReg("inside"), Int("x0"), Int("y0"),
                                  Int("x1"), Int("y1"), Range("steps", 0, kMaxInt)};
// The position runs in ten-thousandths because scripts have integers only. With the points (0,0),
// (50,100) and (100,0) of the example, 5000 is one half, which the usual quadratic formula turns
// into x = 25 + 25 = 50 and y = 50.
constexpr ArgShape kBezier2[] = {IntReg("x"), IntReg("y"), Int("x0"), Int("y0"), Int("x1"), Int("y1"),
                                 Int("x2"), Int("y2"), Range("t", 0, 10000, "position along the curve, 10000 the end")};
// The same layout with one more control point, hence eleven arguments instead of nine. `t` keeps
// its scale, so a script can pass the same counter to either curve command.
constexpr ArgShape kBezier3[] = {IntReg("x"), IntReg("y"), Int("x0"), Int("y0"), Int("x1"), Int("y1"), Int("x2"),
                                 Int("y2"), Int("x3"), Int("y3"), Range("t", 0, 10000, "10000 the end")};
// Matches command 19 for the first fifteen arguments and then departs: sixteenth is `click`,
// seventeenth `apply`, and both are required. In command 19 the sixteenth is `apply`, so moving a
// line between the two commands needs these fields rearranged.
constexpr ArgShape kClickLayer[] = {Layer(),
                                    Range("kind", 0, 4),
                                    Plane("plane"),
                                    Centre("x", "\\: centred"),
                                    Centre("y", "\\: centred"),
                                    Centre("width"),
                                    Centre("height"),
                                    Int("source x"),
                                    Int("source y"),
                                    Centre("source width"),
                                    Centre("source height"),
                                    Colour("alpha"),
                                    Int("rotation"),
                                    Int("centre x"),
                                    Int("centre y"),
                                    Int("click", "nonzero: the layer answers clicks"),
                                    Int("apply", "nonzero: live at once")};
// Affects only how the wait presents itself: a nonzero value shows the line as read.
constexpr ArgShape kClickWait[] = {Int("read", "nonzero: shown as read")};
// The result is the mask value itself, not a yes or no, so one plane can mark several regions by
// different values.
constexpr ArgShape kMaskUnder[] = {IntReg("result"), Plane("plane")};
// Both arguments are outputs, so they must name registers. A plain number in their place is a
// field that names nothing to write to.
constexpr ArgShape kCursorPos[] = {IntReg("x"), IntReg("y")};
// The edges do not count as inside: for 33(_hit,0,0,320,240) a press at x = 0 or x = 320 is a
// miss. A hit also takes the press, so a second query for the same press finds nothing.
constexpr ArgShape kPressInRect[] = {IntReg("result"), Int("x0"), Int("y0"), Int("x1"), Int("y1")};
// Without `consume` the event stays pending and a later query can see it again; with a nonzero
// value it is cleared. The mode also covers the wheel, which command 38 does not, as that one asks
// about held buttons.
constexpr ArgShape kMouseEvent[] = {Range("mode", 0, 2, "0 left press, 1 right press, 2 wheel"), IntReg("result"),
                                    IntReg("x"), IntReg("y"), Int("consume", "nonzero also clears the event")};
// Only `show` has a range; the second value is required but unrestricted.
constexpr ArgShape kMouseCursor[] = {Range("show", 0, 1), Int("value")};
// The third argument changes what the command does, so its presence matters and not just its
// value. An omitted one reads as 0, exactly like a written 0; to tell them apart, AtEnd() has to
// be asked before the argument is read.
constexpr ArgShape kKeyState[] = {IntReg("result"), Range("key", 0, 255, "key code; 238 the skip key"),
                                  Optional(Int("enable", "given: only switches Enter and Space to act as buttons"), 0)};
// Five required numbers even to stop the effect, although only the first says on or off.
constexpr ArgShape kStars[] = {Int("on"), Int("count"), Int("minimum life"), Int("life range"), Int("spare")};
// Reports a state, not an event, and so has no `consume` argument: asking repeatedly while the
// button stays down keeps giving 1.
constexpr ArgShape kMouseHeld[] = {Range("mode", 0, 1, "0 left, 1 right"), IntReg("held"), IntReg("x"), IntReg("y")};
// `delay` and `step` shape the movement and are plain integers, so the shape places no lower bound
// on either.
constexpr ArgShape kMoveCursor[] = {Int("x"), Int("y"), Int("delay"), Int("step")};
// Shared by jump and call, whose only difference at this level is the flow kind in their rows. The
// label is looked up in the file named second, and "0" keeps the current one. Labels have room for
// 31 bytes and file names for 63.
constexpr ArgShape kJump[] = {Text("label", "a label of the file", 31, ArgRole::kLabel),
                              Text("file", "script file; \"0\" for this one", 63, ArgRole::kScriptFile)};
// Ten stopwatches, numbered from 0. The lists of commands 45 and 48 repeat this range, so a change
// in the number of timers has to be made in three places.
constexpr ArgShape kTimer[] = {Range("timer", 0, 9)};
// The register receives elapsed milliseconds, so it makes sense only after command 44 has started
// the same timer.
constexpr ArgShape kTimerGet[] = {Range("timer", 0, 9), IntReg("result")};
// Not built with Millis because a negative wait is legal: it ends at once, as 0 does. A range
// starting at 0 would make scripts that compute a remaining time and go below zero fail the check.
constexpr ArgShape kWait[] = {Int("ms", "milliseconds; 0 or less does not wait")};
// The limit is 255 bytes, which is at most 127 double-byte characters.
constexpr ArgShape kSaveTitle[] = {Text("title", "", 255)};
// Waits for a stopwatch to reach a total, not for a further period: with 48(0,1000), a timer
// already at 400 leaves about 600 ms to wait.
constexpr ArgShape kTimerWait[] = {Range("timer", 0, 9), Int("ms")};
// The picture is required even when switching the feature off, which is why the example for that
// case passes "0" as its name.
constexpr ArgShape kThumbnail[] = {Int("on"), Text("image", "", 63, ArgRole::kImage)};
// The first character of the name decides where the register lives, "_" for local and "@" for
// global. The role marks it as a name that need not exist yet, in contrast to kRegisterName below.
constexpr ArgShape kRegisterCreate[] = {Text("name", "begins with _ (local) or @ (global)", 0, ArgRole::kNewRegister),
                                        WithRole(Range("kind", 0, 1, "0 Int, 1 Char"), ArgRole::kRegisterKind)};
// Expects the name as a text, not a bare field, so 51("_count") names the register, whereas the
// unquoted form would be evaluated as a text operand.
constexpr ArgShape kRegisterName[] = {Text("name", "", 0, ArgRole::kRegisterName)};
// The value's limit is the room of a Char register. A static_assert in command_context.cpp ties
// this constant to the real field size less its final NUL, so the two cannot drift apart.
constexpr ArgShape kSetChar[] = {NamedReg("register", "Char register, quoted"), Text("value", "", kCharRegisterTextBytes)};
// The name is quoted and the result is bare, as in 53("_count",_exists): the first is only looked
// up, the second is written. The looked-up register may be absent, the case the command is there
// to detect.
constexpr ArgShape kRegisterExists[] = {Text("name", "", 0, ArgRole::kRegisterName), IntReg("result")};
// `last` is an inclusive position, not a length: 2 to 3 of "abcdef" gives "cd". Positions count
// bytes, so a range over Shift-JIS text can cut a double-byte character in two. `last` has no
// range, while `first` cannot be negative.
constexpr ArgShape kSubString[] = {NamedReg("register", "Char register, quoted"), Text("source"),
                                   Range("first", 0, kMaxInt, "byte position from 0"), Int("last"), IntReg("ok")};
// The one Int register target here that is written in quotes: 55("_count",5), where 56(_dice,5)
// names its result bare. The kNamedReg kind describes that spelling, and the role records that the
// name denotes an Int register.
constexpr ArgShape kSetInt[] = {WithRole(NamedReg("register", "Int register, quoted"), ArgRole::kIntTarget), Int("value")};
// The maximum itself can come up, so 56(_dice,5) has six outcomes, 0 to 5.
constexpr ArgShape kRandom[] = {IntReg("result"), Int("maximum")};
// -1 is a real value here, meaning no padding to a fixed width, and so the range starts there
// instead of at 0.
constexpr ArgShape kFullWidth[] = {NamedReg("register", "Char register, quoted"), Int("value"),
                                   Range("digits", -1, 127, "-1: as many as needed")};
// Both sides are text operands, so a Char register and a quoted text can be compared freely, as in
// 58(_same,_hero,"Yuki").
constexpr ArgShape kCompare[] = {IntReg("result"), Text("a"), Text("b")};
// Two arguments are required and up to five values may follow. These are "auto" because the format
// decides: in 59("_line","%s has %d","Yuki",5) the first value is a text and the second a number.
// ArgAuto returns the bare field, and an empty string once the list has ended, so the stored
// default of 0 is not what it hands back.
constexpr ArgShape kFormat[] = {NamedReg("register", "Char register, quoted"),
                                Text("format", "printf-style: %d %i %u %x %X %o %c %s %%"),
                                Optional(Kind(Int("value 1", "text when a Char register or quoted"), ArgKind::kAuto), 0),
                                Optional(Kind(Int("value 2"), ArgKind::kAuto), 0),
                                Optional(Kind(Int("value 3"), ArgKind::kAuto), 0),
                                Optional(Kind(Int("value 4"), ArgKind::kAuto), 0),
                                Optional(Kind(Int("value 5"), ArgKind::kAuto), 0)};
// Five channels, 0 to 4. The other movie lists spell out the same range again and have to be
// changed along with this one.
constexpr ArgShape kMovieChannel[] = {Range("channel", 0, 4)};
// The last argument is deliberately an Int and not a Plane: a negative value selects an overlay,
// which a plane shape, starting at 0, would refuse.
constexpr ArgShape kLoadMovie[] = {Range("channel", 0, 4),
                                   Text("file", "in the movie folder", 0, ArgRole::kMovie),
                                   Int("x"), Int("y"), Int("width"), Int("height"), Int("volume"),
                                   Int("plane", "negative: overlay; else a flip plane")};
// Actions start at 1, so 0 is out of range and does not mean stop. Their order differs from what
// command 68 reports only in context: there 4 stands for a channel without a movie.
constexpr ArgShape kControlMovie[] = {Range("channel", 0, 4), Range("action", 1, 3, "1 play, 2 stop, 3 pause"),
                                      Int("loop")};
// Serves several query commands that give back one number. The register is named bare.
constexpr ArgShape kOneResult[] = {IntReg("result")};
// The position is in milliseconds from the start and cannot be negative, so it is an absolute
// place and not a relative jump.
constexpr ArgShape kSeekMovie[] = {Range("channel", 0, 4), Millis("position")};
// Shared by the position query and the state query, whose results have nothing in common but their
// form: one is a time, the other a code from 1 to 4.
constexpr ArgShape kMovieResult[] = {Range("channel", 0, 4), IntReg("result")};
// Gives the picture's own size, which need not equal the width and height passed when the movie
// was loaded.
constexpr ArgShape kMovieSize[] = {Range("channel", 0, 4), IntReg("width"), IntReg("height")};
// Twenty required values, given in normal and highlighted pairs so that the two looks may differ
// in picture, place and size. In the example both looks stand at 100,100 with 440 by 40 pixels,
// taken from planes 4 and 5. The label offsets come as two pairs, matching the two labels of
// command 71.
constexpr ArgShape kChoiceValues[] = {Range("slot", 0, 9), Plane("normal plane"), Plane("high plane"),
                                      Int("normal x"), Int("normal y"), Int("high x"), Int("high y"),
                                      Int("normal source x"), Int("normal source y"), Int("high source x"),
                                      Int("high source y"), Int("normal width"), Int("normal height"),
                                      Int("high width"), Int("high height"), Font("label font"),
                                      Int("label 1 dx"), Int("label 1 dy"), Int("label 2 dx"), Int("label 2 dy")};
// Complements command 70 for the same slot number: that one sets the looks, this one the words and
// whether the slot appears. The labels are limited to 254 bytes.
constexpr ArgShape kChoiceLabels[] = {Range("slot", 0, 9), Text("first label", "", 254), Text("second label", "", 254),
                                      Int("shown", "1 shows the slot")};
// The register receives the slot number, so a result of 0 means that the first slot was chosen,
// not that nothing was. The two fade flags are negative switches: 0 keeps the fade.
constexpr ArgShape kChoiceScreen[] = {IntReg("result", "the chosen slot"), Int("keep"), Int("no fade in"),
                                      Int("no fade out"), Int("preselected")};
constexpr ArgShape kPoint[] = {Int("x"), Int("y")};
// A 1 takes the copy used for going back to the choice and a 0 drops it, so the argument is an
// action and not a setting that can be read back.
constexpr ArgShape kChoicePoint[] = {Range("mode", 0, 1)};
// Thread 0 is excluded, since CommandContext numbers threads 0 to 4 and only 1 to 4 may be started
// here. The same holds for stopping one.
constexpr ArgShape kThreadStart[] = {Range("thread", 1, 4), Text("file", "", 63, ArgRole::kScriptFile)};
constexpr ArgShape kThreadStop[] = {Range("thread", 1, 4)};
// Allows thread 0, because asking about the main numbering does no harm; the lists that start and
// stop threads do not.
constexpr ArgShape kThreadQuery[] = {Range("thread", 0, 4), IntReg("result")};
// The first register is the lock and is both read and written, the second only reports success.
// Entering turns flag 0 into 1 with result 1; entering again finds 1 and gives 0, so a script must
// test the result before it goes on.
constexpr ArgShape kExclusive[] = {IntReg("flag", "0 free, 1 taken"), IntReg("result")};
constexpr ArgShape kSleep[] = {Int("ms")};
// Used for pausing and resuming, where 0 is permitted and a thread may also name itself; a thread
// that does so depends on another one to resume it.
constexpr ArgShape kThread[] = {Range("thread", 0, 4)};
// Three colour triples follow the rectangle, in the order brush, text, background. In the example
// that makes white text on black, with a 16-point font of weight 400 and at most 20 as the text
// length, which itself may not pass 254.
constexpr ArgShape kEditSetup[] = {Int("left"), Int("top"), Int("right"), Int("bottom"),
                                   Colour("brush red"), Colour("brush green"), Colour("brush blue"),
                                   Colour("text red"), Colour("text green"), Colour("text blue"),
                                   Colour("background red"), Colour("background green"), Colour("background blue"),
                                   Int("points"), Int("weight"), Text("initial text", "", 254),
                                   Range("maximum length", 0, 254)};
// The command writes the named Char register, so 93("_name") passes the name and not the
// register's current text.
constexpr ArgShape kOneNamedReg[] = {NamedReg("register", "Char register, quoted")};
// One command covers playing and controlling, selected by `mode`; the name is still required when
// stopping or fading. The role on `mode` lets the value be told from an ordinary number. Channels
// divide by purpose: 0 and 1 music, 2 to 5 effects, 6 voice.
constexpr ArgShape kPlayWave[] = {Text("name", "sound name without extension", 63, ArgRole::kSound),
                                  WithRole(Range("mode", 0, 6,
                                                 "0 once, 1 loop, 2 pause, 3 stop, 4 fade out, 5 fade in once, 6 fade in loop"),
                                           ArgRole::kSoundMode),
                                  Range("channel", 0, 6, "0 and 1 music, 2 to 5 effects, 6 voice"),
                                  Int("stream", "nonzero streams the loose .wav file"), Int("start")};
// Window planes are numbered apart from ordinary planes, hence a plain range of 0 to 6 instead of
// Plane. The picture name has room for 31 bytes here, less than the 63 of command 0.
constexpr ArgShape kWndPlane[] = {Range("window plane", 0, 6), Text("image", "", 31, ArgRole::kImage)};
// Three rectangles as corners, not as sizes: window, text area, cleared area. In the example the
// text area 60,366 to 590,462 lies inside the window 20,340 to 620,470, and the cleared area
// equals the window, so no remains of old text stay at its margins.
constexpr ArgShape kMessageWindow[] = {Int("window left"), Int("window top"), Int("window right"),
                                       Int("window bottom"), Int("text left"), Int("text top"), Int("text right"),
                                       Int("text bottom"), Int("clear left"), Int("clear top"), Int("clear right"),
                                       Int("clear bottom")};
// Like the message window it takes corners, but starts with the voice button. The example clears
// 34,312 to 210,350 around a name area of 40,318 to 204,346, a margin that also covers glyph edges
// reaching beyond the text area. Four extra values are required at the end.
constexpr ArgShape kNameWindow[] = {Int("voice button left"), Int("voice button top"), Int("voice button right"),
                                    Int("voice button bottom"), Int("name left"), Int("name top"), Int("name right"),
                                    Int("name bottom"), Int("name clear left"), Int("name clear top"),
                                    Int("name clear right"), Int("name clear bottom"), Int("extra 1"),
                                    Int("extra 2"), Int("extra 3"), Int("extra 4")};
constexpr ArgShape kSystemButtons[] = {Plane("normal"), Plane("highlight")};
// The background colour comes before the text colour, the reverse of what a reader of the other
// text commands may expect: there the text colour is first and an edge colour follows.
constexpr ArgShape kTextOnSolid[] = {Plane("plane"), Font(), Int("x"), Int("y"), Colour("background red"),
                                     Colour("background green"), Colour("background blue"), Colour("text red"),
                                     Colour("text green"), Colour("text blue"), Int("b"), Text("text")};
// A layer with the flag is hidden together with the message window; 0 takes it out of that group
// again.
constexpr ArgShape kLayerFlag[] = {Layer(), Int("flag", "nonzero: hidden with the message window")};
// The whole expression counts as one argument although it holds commas: 120(_score,50,>) scans as
// three fields. CheckArgumentCount therefore leaves block commands out, or this would be reported
// as too many. The handler notes it through NoteCondition instead of an Arg* reader.
constexpr ArgShape kCondition[] = {
    {"condition", ArgKind::kCondition, kAnyLow, kAnyHigh, ArgLimit::kNone, false, 0, ArgRole::kNone, 0,
     "postfix expression, true when not 0"}};
constexpr ArgShape kFlag[] = {Int("flag")};
// Leaving out the value means 1, not 0. So 139(0) asks for type 0 with value 1, while command 143
// stands for type 0 with value 0, and the two are not interchangeable.
constexpr ArgShape kExtraScreen[] = {Range("type", 0, 3), Optional(Int("value"), 1)};
// No argument is required, so RequiredArgs gives 0 for both quick commands. A width of 0 is a
// signal and not a size: it selects the rectangle from the game's own settings, which is also what
// an omitted width leads to.
constexpr ArgShape kQuickRect[] = {Optional(Int("x"), 0), Optional(Int("y"), 0),
                                   Optional(Int("width", "0: the rectangle of the game's Quick...TipPut"), 0),
                                   Optional(Int("height"), 0)};
// Starts at 1; a 0 is out of range.
constexpr ArgShape kSystemScreen[] = {Range("which", 1, 4)};
constexpr ArgShape kTwoInts[] = {Int("first"), Int("second")};
// The slot obeys the font limit, so it is a script-side slot number as in the text commands. The
// other values replace the slot's whole description, so a script cannot change just the size and
// leave out the rest.
constexpr ArgShape kScriptFont[] = {Font("slot"), Int("points"), Int("italic"), Int("line height"),
                                    Int("letter spacing"), Int("line gap"), Colour("text alpha"), Int("edge"),
                                    Colour("edge alpha")};
// Fifty entries, 0 to 49. The format must have a single %s, where the name goes: with "【%s】" the
// name Yuki becomes 【Yuki】. It may be far longer than the key, 4095 bytes against 31.
constexpr ArgShape kNameFormat[] = {Range("entry", 0, 49), Text("key", "speaker name", 31),
                                    Text("format", "one %s for the name", 4095)};
// The clear rectangle is separate from the text rectangle, though the example gives both the same
// corners. The text is last and evaluated as an operand, unlike the raw text of command 155.
constexpr ArgShape kShowTextInLayer[] = {
    CharLayerArg(),     Int("left"),        Int("top"),          Int("right"),       Int("bottom"),
    Int("clear left"),  Int("clear top"),   Int("clear right"),  Int("clear bottom"), Colour("text red"),
    Colour("text green"), Colour("text blue"), Colour("edge red"), Colour("edge green"), Colour("edge blue"),
    Font(),             Range("speed", 0, 100), Text("text")};
// Four colour triples: text and edge for unread lines, then the same two for read ones. The
// example keeps a black edge for both and dims the text from 255 to 192 once it has been read.
constexpr ArgShape kColours[] = {Colour("text red"),      Colour("text green"),      Colour("text blue"),
                                 Colour("edge red"),      Colour("edge green"),      Colour("edge blue"),
                                 Colour("read text red"), Colour("read text green"), Colour("read text blue"),
                                 Colour("read edge red"), Colour("read edge green"), Colour("read edge blue")};
// The text is of kind raw, used as written, so the example has Hello without quotes and a register
// name would be drawn literally. Because fields end at "," and ")", this form does not suit a text
// containing them. The mode after it decides whether the rectangle is cleared first.
constexpr ArgShape kDrawNow[] = {CharLayerArg(),         Int("left"),         Int("top"),
                                 Int("right"),           Int("bottom"),       Colour("text red"),
                                 Colour("text green"),   Colour("text blue"), Colour("edge red"),
                                 Colour("edge green"),   Colour("edge blue"), Font(),
                                 {"text", ArgKind::kRawText, kAnyLow, kAnyHigh, ArgLimit::kNone, false, 0,
                                  ArgRole::kNone, 255, "used as written"},
                                 Int("mode", "nonzero clears the rectangle first")};
// Separate target and source sizes let the layer be scaled; the example uses 320 by 240 for both
// and so keeps the size. There is no kind and no `apply` argument as ordinary layers have.
constexpr ArgShape kCharLayerPlace[] = {CharLayerArg(), Plane("target plane"), Plane("source plane"), Int("x"),
                                        Int("y"), Int("width"), Int("height"), Int("source x"), Int("source y"),
                                        Int("source width"), Int("source height"), Colour("alpha"),
                                        Int("rotation"), Int("centre x"), Int("centre y")};
// -1 means the message plane and therefore has to lie inside the range, which is why the list does
// not use CharLayerArg with its start at 0. The rectangle is given by width and height, not by
// corners.
constexpr ArgShape kClearAlpha[] = {Limited("char layer", -1, ArgLimit::kCharLayer, "-1: the message plane"),
                                    Int("x"), Int("y"), Int("width"), Int("height")};
// Bounded by the character-layer limit, so a number valid for command 18 may be refused here.
constexpr ArgShape kOneCharLayer[] = {CharLayerArg()};
// Draws into an ordinary plane, so the first argument is a Plane where command 155 has a character
// layer. The text is an operand and is quoted, and `mode` concerns alpha here, not clearing.
constexpr ArgShape kTextBlended[] = {Plane("plane"),       Int("left"),          Int("top"),
                                     Int("right"),         Int("bottom"),        Colour("text red"),
                                     Colour("text green"), Colour("text blue"),  Colour("edge red"),
                                     Colour("edge green"), Colour("edge blue"),  Font(),
                                     Text("text"),         Int("mode", "nonzero also writes alpha")};
// The limit equals the room for the last message in the saved state, which a static_assert in
// command_context.cpp enforces.
constexpr ArgShape kOneText[] = {Text("text", "", kMessageTextBytes)};
// `step` starts at 1, as 0 would leave i where it is. With k = 1500, element 0 becomes 0 XOR 2 = 2
// and element 2 becomes 3 XOR 2 = 1. The role demands a local register, narrower than that of the
// commands that accept global ones.
constexpr ArgShape kFillInt[] = {Text("name", "a local Int register", 0, ArgRole::kLocalIntName), Int("k"),
                                 Range("first", 0, 99), Range("step", 1, 99)};
// The first text is only the proposal shown; the answer goes to the register named second, as in
// 172("Yuki","_hero").
constexpr ArgShape kTextDialog[] = {Text("initial text"), NamedReg("register", "Char register, quoted")};
// The result comes before the source, as in the other commands that write a bare Int register.
constexpr ArgShape kTextToInt[] = {IntReg("result"), Text("text")};
constexpr ArgShape kOn[] = {Int("on")};

using F = CommandFlowKind;
// For commands without arguments. An empty list is treated specially: CheckArgumentCount does not
// complain about whatever stands between the parentheses, and RequiredArgs is 0, so the handler is
// free to read nothing.
constexpr std::span<const ArgShape> kNone{};

// One row per command, ascending, with gaps for unused numbers such as 5 and 73. A row refers to
// its argument array and does not copy it, so the arrays must live as long as the table, which
// namespace scope gives them. When adding a row, keep the order, raise the count asserted below,
// and match the handler's reads to the list, or CommandShapeMismatches will show the difference.
constexpr CommandShape kShapes[] = {
    {0, "LoadPlaneImage", true, F::kPlain, kImagePlane,
     "Loads a picture into a plane (\"0\" empties the plane). Searched as CG\\NAME.bmp, CG\\NAME.gr, the CG archive's "
     "NAME.bmp and NAME.gr, then NAME.bmp in the game folder.",
     "0(\"bg01\",2)"},
    {1, "SetPlaneMask", true, F::kPlain, kPlaneFlag, "Switches the use of a plane's mask on or off.", "1(2,1)"},
    {2, "CopyPlaneRect", true, F::kPlain, kCopyRect, "Copies a rectangle from one plane into another.",
     "2(3,0,0,640,480,2,0,0,0)"},
    {3, "PresentScreen", true, F::kPlain, kIgnored,
     "Presents the screen plane, but only while the script presents frames itself (:AutoIntLayer 1) and super-skip "
     "is off.",
     "3(0)"},
    {4, "ShowFrame", true, F::kPlain, kShowFrame,
     "Shows the pending layers with a transition: 0 cut, 1 cross-fade, 2 rule wipe, 3 mosaic, 4 dither, 5 dissolve, "
     "6 white flash, 7 black flash, 8 and 9 blinds, 10 and 11 curtains, 12 and 13 scrolls, 14 and 15 cross-fade and "
     "rule wipe without re-composing, 16 stamp tiles.",
     "4(1,\"0\",500,0,1)"},
    {6, "GetPlaneInfo", true, F::kPlain, kPlaneInfo, "Tells whether a plane holds a picture, its name and size.",
     "6(2,_loaded,\"_picture\",_w,_h)"},
    {7, "SetPresentOffset", true, F::kPlain, kRect, "Moves everything presented by left and top (a screen shake).",
     "7(4,0,0,0)"},
    {8, "RegionCopy", true, F::kPlain, kRegionCopy,
     "Copies the pixels of a rectangle whose region map holds the given code.", "8(3,0,0,640,480,2,0,0,4,1)"},
    {9, "BlendPlaneRect", true, F::kPlain, kBlendRect, "Blends a rectangle of one plane over another.",
     "9(3,0,0,640,480,2,0,0,128)"},
    {10, "SetLipSyncSlot", true, F::kPlain, kLipSlot,
     "Describes the mouth frames of a character layer for lip-sync.", "10(1,5,128,158,255,24,16,3,0,0,0)"},
    {11, "SetCacheRect", true, F::kPlain, kRect, "Sets the cache rectangle of the frame composition.",
     "11(0,0,640,480)"},
    {12, "RenderLayers", true, F::kPlain, kRenderLayers, "Composes the layers into a plane.", "12(3,1)"},
    {13, "SetScreenEffect", true, F::kPlain, kScreenEffect,
     "Sets a screen effect of the background, the frame or a layer.", "13(-1,0,1,1,0,0,640,480,4)"},
    {14, "SwapLayers", true, F::kPlain, kTwoLayers, "Swaps two layers, pending and live.", "14(1,2)"},
    {15, "SetLayerKind", true, F::kPlain, kLayerKind, "Changes a layer's kind (0 switches it off).", "15(11,0,1)"},
    {16, "ChildLayerOff", true, F::kPlain, kChildOff, "Switches a child layer off.", "16(1,0)"},
    {17, "SetChildLayer", true, F::kPlain, kChildLayer, "Sets a child layer of a layer.",
     "17(1,0,5,\\,\\,\\,\\,0,0)"},
    {18, "ClearLayer", true, F::kPlain, kOneLayer, "Clears a layer's pending record.", "18(1)"},
    {19, "SetLayer", true, F::kPlain, kSetLayer,
     "Sets a whole layer: the plane it shows, where and how. \\ picks the centred position or the plane's size.",
     "19(1,1,4,\\,\\,\\,\\,0,0,\\,\\,255,0,0,0,0)"},
    {20, "SetBackGround", true, F::kPlain, kBackground, "Sets the background picture under all layers.",
     "20(2,0,0,640,480,0,0,640,480,0,0,0,255,0)"},
    {21, "CreatePlane", true, F::kPlain, kCreatePlane, "Creates (or re-creates) a plane of a given size.",
     "21(9,320,240)"},
    {22, "ReleasePlane", true, F::kPlain, kOnePlane, "Releases a plane created by command 21.", "22(9)"},
    {23, "RunPlaneTransition", true, F::kPlain, kPlaneTransition, "Runs a transition between two planes.",
     "23(1,3,2,4,0,500,0)"},
    {24, "GraMsgWindowFlg", true, F::kPlain, kWindowFlags,
     "How the name and the message windows are shown: name mode 0 puts the name before the text, 1 and 2 in the name "
     "window.",
     "24(1,2)"},
    {25, "ScaleBrightness", true, F::kPlain, kBrightness, "Scales the brightness of a rectangle.",
     "25(3,2,0,0,640,480,0,2)"},
    {26, "LineStepPoint", true, F::kPlain, kLineStep, "The point reached after some steps along a line.",
     "26(_x,_y,_inside,0,0,100,50,10)"},
    {27, "BezierPoint2", true, F::kPlain, kBezier2, "A point on a quadratic curve.", "27(_x,_y,0,0,50,100,100,0,5000)"},
    {28, "BezierPoint3", true, F::kPlain, kBezier3, "A point on a cubic curve.",
     "28(_x,_y,0,0,30,100,70,100,100,0,5000)"},
    {29, "SetLayerWithClick", true, F::kPlain, kClickLayer, "As command 19, with the click flag before apply.",
     "29(1,1,4,\\,\\,\\,\\,0,0,\\,\\,255,0,0,0,1,0)"},
    {30, "ClickWait", true, F::kPlain, kClickWait, "Takes a save point and waits for a click.", "30(0)"},
    {31, "GetMaskUnderCursor", true, F::kPlain, kMaskUnder, "The mask value of a plane under the cursor.",
     "31(_code,4)"},
    {32, "GetCursorPos", true, F::kPlain, kCursorPos, "The cursor position.", "32(_x,_y)"},
    {33, "TakePressInRect", true, F::kPlain, kPressInRect,
     "1 when the pending press lies strictly inside the rectangle (and takes it).", "33(_hit,0,0,320,240)"},
    {34, "MouseEvent", true, F::kPlain, kMouseEvent, "Takes a left or right press, or the wheel.",
     "34(0,_r,_x,_y,1)"},
    {35, "MouseEnableCursor", true, F::kPlain, kMouseCursor, "Shows or hides the mouse cursor.", "35(1,0)"},
    {36, "KeyState", true, F::kPlain, kKeyState,
     "1 while a key is down; with a third argument only switches Enter and Space to act as the buttons.",
     "36(_down,238)"},
    {37, "Stars", true, F::kPlain, kStars, "Starts or stops the star effect.", "37(1,50,20,40,0)"},
    {38, "MouseHeld", true, F::kPlain, kMouseHeld, "1 while a button is held, with the cursor position.",
     "38(0,_held,_x,_y)"},
    {39, "MoveCursorSmoothly", true, F::kPlain, kMoveCursor, "Moves the cursor smoothly to a point.",
     "39(320,240,10,8)"},
    {40, "SavePoint", true, F::kPlain, kNone, "A save point after this command.", "40()"},
    {41, "Jump", true, F::kJump, kJump, "Goes on at a label, in this file (\"0\") or in another.",
     "41(\"start\",\"0\")"},
    {42, "Call", true, F::kCall, kJump, "Calls a label; command 43 returns to the line after the call.",
     "42(\"start\",\"0\")"},
    {43, "Return", true, F::kReturn, kNone, "Returns to the line after the last call.", "43()"},
    {44, "TimerStart", true, F::kPlain, kTimer, "Starts stopwatch 0 to 9.", "44(0)"},
    {45, "TimerGet", true, F::kPlain, kTimerGet, "Milliseconds since the stopwatch started.", "45(0,_ms)"},
    {46, "Wait", true, F::kPlain, kWait, "Waits; ends at once when the game quits.", "46(500)"},
    {47, "SaveTitle", true, F::kPlain, kSaveTitle, "The title shown on the save slots.", "47(\"Chapter one\")"},
    {48, "TimerWait", true, F::kPlain, kTimerWait,
     "Waits until the stopwatch has run that long (both read again while waiting).", "48(0,1000)"},
    {49, "FixedThumbnail", true, F::kPlain, kThumbnail,
     "on: the saves show this picture instead of the screen; 0: the screen again.", "49(0,\"0\")"},
    {50, "RegisterCreate", true, F::kPlain, kRegisterCreate, "Creates a register: 0 Int, 1 Char.",
     "50(\"_count\",0)"},
    {51, "RegisterDelete", true, F::kPlain, kRegisterName, "Deletes a register.", "51(\"_count\")"},
    {52, "SetCharRegister", true, F::kPlain, kSetChar, "Sets a Char register.", "52(\"_hero\",\"Yuki\")"},
    {53, "RegisterExists", true, F::kPlain, kRegisterExists, "1 when the register exists.",
     "53(\"_count\",_exists)"},
    {54, "SubString", true, F::kPlain, kSubString, "Bytes first to last of a text (from 0).",
     "54(\"_part\",\"abcdef\",2,3,_ok)"},
    {55, "SetIntRegister", true, F::kPlain, kSetInt, "Sets an Int register.", "55(\"_count\",5)"},
    {56, "Random", true, F::kPlain, kRandom, "A random number from 0 to the maximum.", "56(_dice,5)"},
    {57, "FullWidthNumber", true, F::kPlain, kFullWidth, "A value in full-width digits.", "57(\"_shown\",120,-1)"},
    {58, "CompareText", true, F::kPlain, kCompare, "1 when the two texts are equal.", "58(_same,_hero,\"Yuki\")"},
    {59, "FormatText", true, F::kPlain, kFormat, "printf-style formatting into a Char register.",
     "59(\"_line\",\"%s has %d\",\"Yuki\",5)"},
    {60, "ReleaseMovie", true, F::kPlain, kMovieChannel, "Stops a movie channel and empties it.", "60(0)"},
    {61, "LoadMovie", true, F::kPlain, kLoadMovie, "Loads a movie on a channel.",
     "61(0,\"op.mpg\",0,0,640,480,100,40)"},
    {62, "ControlMovie", true, F::kPlain, kControlMovie, "Plays, stops or pauses a movie.", "62(0,1,0)"},
    {63, "MovieOverlayAvailable", true, F::kPlain, kOneResult, "1 when the display can show overlay movies.",
     "63(_overlay)"},
    {64, "SeekMovie", true, F::kPlain, kSeekMovie, "Moves a movie to a position.", "64(0,1000)"},
    {65, "GetMoviePosition", true, F::kPlain, kMovieResult, "A movie's position in milliseconds.",
     "65(0,_position)"},
    {66, "SuspendMovies", true, F::kPlain, kNone, "Suspends every movie.", "66()"},
    {67, "ResumeMovies", true, F::kPlain, kNone, "Resumes the movies.", "67()"},
    {68, "VideoStateGet", true, F::kPlain, kMovieResult, "1 playing, 2 stopped, 3 paused, 4 no movie.",
     "68(0,_state)"},
    {69, "GetMovieSize", true, F::kPlain, kMovieSize, "A movie's picture size.", "69(0,_w,_h)"},
    {70, "ChoiceValues", true, F::kPlain, kChoiceValues, "The looks and places of a choice slot.",
     "70(0,4,5,100,100,100,100,0,0,0,0,440,40,440,40,0,10,8,10,8)"},
    {71, "ChoiceLabels", true, F::kPlain, kChoiceLabels, "The two labels of a choice slot and whether it is shown.",
     "71(0,\"Go\",\"Go\",1)"},
    {72, "ShowChoiceScreen", true, F::kPlain, kChoiceScreen, "Shows the choices; the register gets the slot chosen.",
     "72(_choice,1,0,0,0)"},
    {74, "ChoiceCursorStart", true, F::kPlain, kPoint, "Where the cursor starts on the selection screen.",
     "74(320,240)"},
    {75, "ChoicePoint", true, F::kPlain, kChoicePoint, "1 takes the copy to return to this choice, 0 drops it.",
     "75(1)"},
    {80, "ScriptCreateThread", true, F::kThreadStart, kThreadStart,
     "Starts a script file on thread 1 to 4 (refused while it runs).", "80(1,\"anim.dat\")"},
    {81, "StopThread", true, F::kPlain, kThreadStop, "Stops a thread.", "81(1)"},
    {82, "ThreadAlive", true, F::kPlain, kThreadQuery, "1 while the thread is alive.", "82(1,_alive)"},
    {83, "OwnThreadNumber", true, F::kPlain, kOneResult, "This thread's number.", "83(_me)"},
    {84, "ThreadEnterExclusiveAccessInt", true, F::kPlain, kExclusive,
     "Takes a script lock: flag 0 becomes 1 and the result 1; flag 1 gives 0.", "84(_lock,_got)"},
    {85, "ThreadLeaveExclusiveAccessInt", true, F::kPlain, kExclusive,
     "Gives a script lock back: flag 1 becomes 0 and the result 1; flag 0 gives 0.", "85(_lock,_got)"},
    {86, "Sleep", true, F::kPlain, kSleep, "Sleeps (finished even when the game quits).", "86(100)"},
    {87, "PauseThread", true, F::kPlain, kThread, "Pauses a thread (also this one).", "87(1)"},
    {88, "ResumeThread", true, F::kPlain, kThread, "Resumes a paused thread.", "88(1)"},
    {89, "ThreadRunning", true, F::kPlain, kThreadQuery, "1 while the thread is not paused.", "89(1,_running)"},
    {90, "EditBoxOpen", true, F::kPlain, kNone, "Opens the text entry box.", "90()"},
    {91, "EditBoxSetup", true, F::kPlain, kEditSetup, "The text entry box's place, colours, font and text.",
     "91(100,200,540,240,0,0,0,255,255,255,0,0,0,16,400,\"\",20)"},
    {92, "EditBoxIsOpen", true, F::kPlain, kOneResult, "1 while the text entry box is open.", "92(_open)"},
    {93, "EditboxGetItem", true, F::kPlain, kOneNamedReg, "The text entered, once the box has closed.",
     "93(\"_name\")"},
    {94, "EditBoxClose", true, F::kPlain, kNone, "Closes the text entry box.", "94()"},
    {100, "PlayWave", true, F::kPlain, kPlayWave,
     "Plays, loops, pauses, stops or fades a sound. Searched as WAVE\\NAME.wav, the wave archive's NAME.wav, "
     "WAVE\\NAME.ogg, then the archive's NAME.ogg.",
     "100(\"bgm01\",1,0,0,0)"},
    {101, "NoOperation", true, F::kPlain, kNone, "Does nothing.", "101()"},
    {110, "LoadWndPlane", true, F::kPlain, kWndPlane,
     "Loads a picture into a window plane (0 the wait-cursor frames, 6 the name window).", "110(0,\"cursor\")"},
    {111, "MessageWindowSetup", true, F::kPlain, kMessageWindow,
     "Sets up the message window: its rectangle, where text is drawn and what is cleared. No text is drawn before it.",
     "111(20,340,620,470,60,366,590,462,20,340,620,470)"},
    {112, "NameWindowSetup", true, F::kPlain, kNameWindow,
     "Sets up the name window: the voice button, where the name is drawn and what is cleared.",
     "112(0,0,0,0,40,318,204,346,34,312,210,350,0,0,0,0)"},
    {113, "PollSystemButtons", true, F::kPlain, kSystemButtons, "Polls the system buttons once.", "113(6,7)"},
    {114, "DrawTextOnSolid", true, F::kPlain, kTextOnSolid, "Draws text on a solid colour into a plane.",
     "114(3,0,10,10,0,0,0,255,255,255,0,\"Hello\")"},
    {115, "MessageWindowLayer", true, F::kPlain, kLayerFlag,
     "Marks a layer as part of the message window (hidden with it).", "115(10,1)"},
    {120, "If", true, F::kBlockIf, kCondition, "The block runs when the condition is true.", "120(_score,50,>){"},
    {121, "Else", true, F::kBlockElse, kNone, "The block runs when no branch of the chain ran.", "121(){"},
    {122, "ElseIf", true, F::kBlockIf, kCondition, "The block runs when the condition is true and no branch ran.",
     "122(_score,30,>){"},
    {123, "Loop", true, F::kBlockLoop, kCondition, "Repeats the block until the condition is true.",
     "123(_i,10,=){"},
    {124, "LoopExit", true, F::kLoopExit, kNone, "Leaves the innermost loop.", "124()"},
    {125, "LoopContinue", true, F::kLoopExit, kNone, "Goes back to the innermost loop's test.", "125()"},
    {130, "MusicRoom", true, F::kPlain, kNone, "Opens the music room.", "130()"},
    {131, "CgGallery", true, F::kPlain, kNone, "Opens the CG gallery.", "131()"},
    {132, "SceneGallery", true, F::kPlain, kNone, "Opens the scene gallery.", "132()"},
    {133, "CloseRequest", true, F::kPlain, kNone, "Asks the player whether to quit.", "133()"},
    {134, "ClearAllLayers", true, F::kPlain, kNone, "Clears every layer, pending and live.", "134()"},
    {135, "ConfigWindow", true, F::kPlain, kNone, "Opens the configuration window and waits until it closes.",
     "135()"},
    {136, "SaveScreen", true, F::kPlain, kFlag, "Opens the save screen.", "136(1)"},
    {137, "LoadScreen", true, F::kPlain, kFlag, "Opens the load screen.", "137(1)"},
    {138, "ClearLocalRegisters", true, F::kPlain, kNone, "Clears all local registers.", "138()"},
    {139, "TitleExtraScreen", true, F::kPlain, kExtraScreen, "Opens one of the title's extra screens.", "139(0)"},
    {140, "EndReplayedScene", true, F::kPlain, kNone, "Ends a scene replayed from the gallery.", "140()"},
    {141, "PerformanceSetup", true, F::kPlain, kNone, "Measures the transitions' speed.", "141()"},
    {142, "CharacterScreen", true, F::kPlain, kOneResult, "Runs the character screen.", "142(_character)"},
    {143, "TitleExtraReset", true, F::kPlain, kNone, "Opens title extra screen 0 with value 0.", "143()"},
    {144, "QuickSave", true, F::kPlain, kQuickRect, "Quick save, with its notice in the rectangle.",
     "144(20,20,200,40)"},
    {145, "QuickLoad", true, F::kPlain, kQuickRect, "Quick load, when there is a quick save.",
     "145(20,20,200,40)"},
    {146, "ReturnToTitle", true, F::kPlain, kNone, "Back to the title.", "146()"},
    {147, "SystemScreen", true, F::kPlain, kSystemScreen, "Opens a system screen.", "147(1)"},
    {148, "IgnoreTwo", true, F::kPlain, kTwoInts, "Reads two values and does nothing.", "148(0,0)"},
    {149, "ClearHistory", true, F::kPlain, kNone, "Clears the message history.", "149()"},
    {150, "ScriptFont", true, F::kPlain, kScriptFont, "Rebuilds a font slot.", "150(0,24,0,30,0,4,255,1,255)"},
    {151, "NameFormat", true, F::kPlain, kNameFormat, "How a speaker's name is written (one %s).",
     "151(0,\"Yuki\",\"【%s】\")"},
    {152, "ShowTextInCharLayer", true, F::kPlain, kShowTextInLayer, "Reveals text into a character layer.",
     "152(0,10,10,300,60,10,10,300,60,255,255,255,0,0,0,0,50,\"Hello\")"},
    {153, "GetMessageText", true, F::kPlain, kOneNamedReg, "The current message text.", "153(\"_said\")"},
    {154, "MessageColors", true, F::kPlain, kColours, "The text and edge colours of unread and read lines.",
     "154(255,255,255,0,0,0,192,192,192,0,0,0)"},
    {155, "DrawCharLayerNow", true, F::kPlain, kDrawNow, "Draws text into a character layer at once.",
     "155(0,10,10,300,60,255,255,255,0,0,0,0,Hello,1)"},
    {156, "SetCharLayer", true, F::kPlain, kCharLayerPlace, "Places a character layer.",
     "156(0,0,9,0,0,320,240,0,0,320,240,255,0,0,0)"},
    {157, "ClearAlphaRect", true, F::kPlain, kClearAlpha, "Clears a rectangle of a character layer or the message.",
     "157(-1,0,0,640,480)"},
    {158, "CharLayerOff", true, F::kPlain, kOneCharLayer, "Switches a character layer off.", "158(0)"},
    {159, "DrawTextBlended", true, F::kPlain, kTextBlended, "Draws text into a plane at once.",
     "159(3,10,10,300,60,255,255,255,0,0,0,0,\"Hello\",1)"},
    {160, "ClearMessageText", true, F::kPlain, kNone, "Clears the current message text.", "160()"},
    {161, "SetMessageText", true, F::kPlain, kOneText, "Sets the current message text.", "161(\"Hello\")"},
    {170, "FillIntRegister", true, F::kPlain, kFillInt, "Fills a local Int register with (k × i ÷ 1000) XOR 2.",
     "170(\"_table\",1500,0,1)"},
    {171, "WriteGlobalSave", true, F::kPlain, kNone, "Writes the global save data.", "171()"},
    {172, "TextInputDialog", true, F::kPlain, kTextDialog, "Asks for a text in a dialog.",
     "172(\"Yuki\",\"_hero\")"},
    {173, "TextToInt", true, F::kPlain, kTextToInt, "The decimal value of a text.", "173(_n,\"42\")"},
    {191, "ResetPlayClock", true, F::kPlain, kNone, "Resets the play-time clock.", "191()"},
    {192, "PlayClock", true, F::kPlain, kOn, "Starts (1) or stops (0) the play-time clock.", "192(1)"},
};

// Starting from -1 lets number 0 pass and rejects negative ones. The comparison is strict, so a
// number entered twice fails as well as one out of place. The upper bound keeps MakeIndex inside
// its array.
constexpr bool InOrder() {
  int last = -1;
  for (const CommandShape& s : kShapes) {
    if (s.number <= last || s.number >= kCommandShapeNumbers) return false;
    last = s.number;
  }
  return true;
}
static_assert(InOrder(), "shapes are listed by number");
// A deliberate second count: a row lost or added by accident stops the build. With 193 possible
// numbers, 52 entries of the index stay null.
static_assert(std::size(kShapes) == 141, "141 of the 193 numbers are commands");

// Optional arguments only at the end of a list.
constexpr bool OptionalsLast() {
  for (const CommandShape& s : kShapes) {
    // Reset for each command, so an optional argument in one row has no bearing on the next.
    bool seen = false;
    for (const ArgShape& a : s.args) {
      // A required argument after an optional one could not be reached by leaving the optional one
      // out, since arguments are told apart by position alone. DispatchCommand also relies on this
      // when it compares the number of reads with RequiredArgs.
      if (seen && !a.optional) return false;
      seen = seen || a.optional;
    }
  }
  return true;
}
static_assert(OptionalsLast());

// The braces set the entries to null first, so numbers without a row stay null. A repeated number
// would silently overwrite the earlier pointer; InOrder rules that out. The pointers stay valid
// because they lead into the static table.
constexpr std::array<const CommandShape*, kCommandShapeNumbers> MakeIndex() {
  std::array<const CommandShape*, kCommandShapeNumbers> index{};
  for (const CommandShape& s : kShapes) index[static_cast<std::size_t>(s.number)] = &s;
  return index;
}
// Computed by the compiler, so lookups already work during the start-up of other files and need no
// installation step, unlike the handler table behind FindCommand.
constexpr auto kIndex = MakeIndex();

// Names include the leading colon. The two with %d are patterns for numbered registers, so a plain
// string comparison with ":OptionNum3" finds no row; a lookup has to deal with the number itself.
constexpr SystemRegisterShape kSystemRegisters[] = {
    {":MesHistoryFlg", false, true}, {":AutoIntLayer", false, true},     {":IntLayerStop", false, true},
    {":GameCount", false, true},     {":SuperSkipFlg", false, true},     {":SkipFlg", false, true},
    {":AutoFlg", false, true},       {":SceneFlg", false, true},         {":HFlg", false, true},
    {":QuickSaveFlg", false, false}, {":RightClickFlg", false, true},    {":EffectSpeedFlg", false, false},
    {":MouseAutoMoveFlg", false, false}, {":MesSpeed", false, false},   {":SelectEndFlg", false, false},
    {":OptionNum%d", false, true},   {":LocalOptionNum%d", false, true}, {":MouseWaitSleepTime", false, true},
    {":SystemMenuFlg", false, false}, {":NamePrefix", true, true},       {":NameSuffix", true, true},
};

}  // namespace

// Counts the arguments without a default: 16 of the 18 for command 19, none for command 144. After
// a handler returns, DispatchCommand records a mismatch when fewer were read, unless the script
// was halted.
int CommandShape::RequiredArgs() const {
  int n = 0;
  for (const ArgShape& a : args) n += a.optional ? 0 : 1;
  return n;
}

// Null both for numbers outside 0 to 192 and for gaps such as 5. The range test must come before
// the cast, which would turn a negative number into a huge index. Callers have to handle null;
// CommandContext's readers then skip their checks and still read the argument.
const CommandShape* FindCommandShape(int number) {
  if (number < 0 || number >= kCommandShapeNumbers) return nullptr;
  return kIndex[static_cast<std::size_t>(number)];
}

// A view of the static table in ascending order, without gaps: the position in it is not the
// command number, so lookups by number belong to FindCommandShape.
std::span<const CommandShape> CommandShapes() { return kShapes; }

// Returns string literals, so the caller may keep the pointer and must not free it. Note builds
// its messages from them, for example "read as int, the shape says plane".
const char* ArgKindName(ArgKind kind) {
  switch (kind) {
    case ArgKind::kInt: return "int";
    case ArgKind::kText: return "text";
    case ArgKind::kIntReg: return "Int reg";
    case ArgKind::kNamedReg: return "named reg";
    case ArgKind::kPlane: return "plane";
    case ArgKind::kCentre: return "centre";
    case ArgKind::kRawText: return "raw text";
    case ArgKind::kAuto: return "auto";
    case ArgKind::kCondition: return "condition";
  }
  // Reached only by a value that is none of the cases. Leaving out a default label lets a compiler
  // with switch warnings point out a kind that was added without a name.
  return "?";
}

// Gives the largest value allowed, not a count, hence the -1 throughout. `high` is used only for
// shapes without a limit. If a limit is 0 the result is -1, and a shape starting at 0 then admits
// no value.
std::int32_t ArgHigh(const ArgShape& arg, const ShapeLimits& limits) {
  switch (arg.limit) {
    case ArgLimit::kNone: return arg.high;
    // Flip planes are numbered directly after the ordinary ones. If there were 100 ordinary and 10
    // flip planes, the highest valid number would be 109.
    case ArgLimit::kPlane: return limits.maxPlane + limits.maxFlipPlane - 1;
    case ArgLimit::kLayer: return limits.maxLayer - 1;
    case ArgLimit::kChildLayer: return limits.maxChildLayer - 1;
    case ArgLimit::kCharLayer: return limits.maxCharLayer - 1;
    // Integer division rounds down: were maxFont 20 or 21, the highest slot would be 9 in both
    // cases.
    case ArgLimit::kFont: return limits.maxFont / 2 - 1;
  }
  return arg.high;
}

// Both ends are inclusive. A Colour passes 0 and 255 and fails -1 and 256. ArgInRange calls this
// with default limits, and itself answers true when there is no shape or no such argument.
bool ArgAllows(const ArgShape& arg, std::int32_t value, const ShapeLimits& limits) {
  // The limit has to be tested too: a limited shape stores 0 as `high`, so one starting at 1 would
  // otherwise look like an empty interval and accept everything. Texts, registers and centre
  // arguments leave here as well, since they have no numeric range.
  if (arg.limit == ArgLimit::kNone && arg.low > arg.high) return true;
  return value >= arg.low && value <= ArgHigh(arg, limits);
}

// Refers to the static list, so the result stays valid for the whole run and copying the span is
// cheap.
std::span<const SystemRegisterShape> SystemRegisterShapes() { return kSystemRegisters; }

}  // namespace orvik
