/*
 * Turns SDL game controller events into the engine's pad events and keeps the SDL handles behind
 * them. TranslateGamepadEvent opens a controller when SDL announces it and files it in g_open by
 * instance id; button and axis events pass only for ids found there. Virtual pads are driven
 * through joystick handles in g_virtual, so what is set on them comes back as SDL events and takes
 * the same path. StartGamepads must succeed before either map is filled, and StopGamepads empties
 * both. The button and axis tables are indexed by the engine's enums and searched by SDL's
 * numbers, so one table serves both directions.
 */
#include "platform/gamepad.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/window.h"
#include "platform/window_sdl.h"

namespace orvik {
namespace {

bool g_started = false;
// Open controllers by their joystick instance id.
std::map<SDL_JoystickID, SDL_GameController*> g_open;
// Virtual controllers we attached: our id -> their joystick handle.
std::map<int, SDL_Joystick*> g_virtual;
// Counts on across StopGamepads, so an id from before a stop does not name a pad attached after
// it.
int g_nextVirtualId = 0;

struct ButtonRow {
  PadButton button;
  SDL_GameControllerButton sdl;
  const char* name;
};
// Rows stand in PadButton order, because PadButtonName and SetVirtualGamepadButton index the table
// by enum value: kBack is 4 and row 4 is "back". The assertion below catches a wrong count but not
// a wrong order.
constexpr ButtonRow kButtons[] = {
    {PadButton::kSouth, SDL_CONTROLLER_BUTTON_A, "south"},
    {PadButton::kEast, SDL_CONTROLLER_BUTTON_B, "east"},
    {PadButton::kWest, SDL_CONTROLLER_BUTTON_X, "west"},
    {PadButton::kNorth, SDL_CONTROLLER_BUTTON_Y, "north"},
    {PadButton::kBack, SDL_CONTROLLER_BUTTON_BACK, "back"},
    {PadButton::kGuide, SDL_CONTROLLER_BUTTON_GUIDE, "guide"},
    {PadButton::kStart, SDL_CONTROLLER_BUTTON_START, "start"},
    {PadButton::kLeftStick, SDL_CONTROLLER_BUTTON_LEFTSTICK, "lstick"},
    {PadButton::kRightStick, SDL_CONTROLLER_BUTTON_RIGHTSTICK, "rstick"},
    {PadButton::kLeftShoulder, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "lshoulder"},
    {PadButton::kRightShoulder, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "rshoulder"},
    {PadButton::kUp, SDL_CONTROLLER_BUTTON_DPAD_UP, "up"},
    {PadButton::kDown, SDL_CONTROLLER_BUTTON_DPAD_DOWN, "down"},
    {PadButton::kLeft, SDL_CONTROLLER_BUTTON_DPAD_LEFT, "left"},
    {PadButton::kRight, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "right"},
};
static_assert(std::size(kButtons) == kPadButtonCount);

// In PadAxis order: AxisFromSdl casts the position found here straight to a PadAxis, so position 4
// has to be the left trigger.
constexpr SDL_GameControllerAxis kAxes[] = {
    SDL_CONTROLLER_AXIS_LEFTX,  SDL_CONTROLLER_AXIS_LEFTY,       SDL_CONTROLLER_AXIS_RIGHTX,
    SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
};
static_assert(std::size(kAxes) == kPadAxisCount);

// Searches by SDL number. A button without a row (SDL also knows paddles and a touchpad) gives
// false and leaves `out` untouched, so its event is dropped.
bool ButtonFromSdl(Uint8 sdl, PadButton* out) {
  for (const ButtonRow& row : kButtons) {
    if (row.sdl == sdl) {
      *out = row.button;
      return true;
    }
  }
  return false;
}

bool AxisFromSdl(Uint8 sdl, PadAxis* out) {
  for (int i = 0; i < kPadAxisCount; ++i) {
    if (kAxes[i] == sdl) {
      *out = static_cast<PadAxis>(i);
      return true;
    }
  }
  return false;
}

// The device index a joystick has now (indices shift as devices come and go).
int DeviceIndexOf(SDL_JoystickID id) {
  // The index found holds only until the device list changes, so callers look it up right before
  // they detach.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
  }
  return -1;
}

void CloseController(SDL_JoystickID id) {
  auto it = g_open.find(id);
  if (it == g_open.end()) return;
  SDL_GameControllerClose(it->second);
  g_open.erase(it);
}

}  // namespace

const char* PadButtonName(PadButton button) {
  const int i = static_cast<int>(button);
  return i >= 0 && i < kPadButtonCount ? kButtons[i].name : "";
}

bool PadButtonFromName(const std::string& name, PadButton* button) {
  for (const ButtonRow& row : kButtons) {
    if (name == row.name) {
      *button = row.button;
      return true;
    }
  }
  return false;
}

bool StartGamepads(bool inBackground, std::string* why) {
  // A repeated call returns before the hint is set, so the first call's `inBackground` stays in
  // force.
  if (g_started) return true;
  // Read whenever the joystick layer decides whether to drop an event, so it
  // may be set here rather than before SDL starts.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, inBackground ? "1" : "0");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    if (why) *why = SDL_GetError();
    return false;
  }
  g_started = true;
  return true;
}

void StopGamepads() {
  if (!g_started) return;
  for (auto& [id, joystick] : g_virtual) {
    // The instance id must be read while the joystick is open, since closing gives up the handle.
    // The device index is looked up afresh for each pad because every detach can shift the others.
    const SDL_JoystickID instance = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    const int index = DeviceIndexOf(instance);
    if (index >= 0) SDL_JoystickDetachVirtual(index);
  }
  g_virtual.clear();
  // Virtual pads whose arrival was translated have a controller handle here too. These handles are
  // closed before the subsystem that owns them quits.
  for (auto& [id, controller] : g_open) SDL_GameControllerClose(controller);
  g_open.clear();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  g_started = false;
}

bool GamepadsStarted() { return g_started; }

int OpenGamepadCount() { return static_cast<int>(g_open.size()); }

// Called by the event translation of window.cpp for every SDL event.
bool TranslateGamepadEvent(const SDL_Event& e, Event* out) {
  if (!g_started) return false;
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      // `which` is a device index here, an instance id everywhere else.
      SDL_GameController* controller = SDL_GameControllerOpen(e.cdevice.which);
      if (!controller) return false;
      const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
      // SDL counts the openings of a device, so closing the second one gives back just that
      // reference and the handle in g_open stays usable.
      if (g_open.count(id)) {
        SDL_GameControllerClose(controller);  // announced twice: already ours
        return false;
      }
      g_open[id] = controller;
      out->kind = EventKind::kPadAdded;
      // The number of pads open after the change: the first pad to arrive reports 1, and the last
      // to leave reports 0.
      out->value = static_cast<int>(g_open.size());
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
      if (!g_open.count(e.cdevice.which)) return false;
      CloseController(e.cdevice.which);
      out->kind = EventKind::kPadRemoved;
      out->value = static_cast<int>(g_open.size());
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      PadButton button;
      // Both checks come before `out` is written, so a pad that is not open here or an unknown
      // button leaves the event as it was.
      if (!g_open.count(e.cbutton.which) || !ButtonFromSdl(e.cbutton.button, &button)) return false;
      out->kind = e.type == SDL_CONTROLLERBUTTONDOWN ? EventKind::kPadButtonDown : EventKind::kPadButtonUp;
      out->button = static_cast<int>(button);
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      PadAxis axis;
      if (!g_open.count(e.caxis.which) || !AxisFromSdl(e.caxis.axis, &axis)) return false;
      out->kind = EventKind::kPadAxis;
      out->axis = static_cast<int>(axis);
      out->value = e.caxis.value;
      return true;
    }
    default:
      return false;
  }
}

int AttachVirtualGamepad(std::string* why) {
  if (!g_started) {
    if (why) *why = "game controllers are switched off";
    return -1;
  }
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
  // One bit for each axis, all set: six axes give (1 << 6) - 1 = 63. The button mask is made the
  // same way.
  desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
  desc.name = "ORVIK virtual controller";
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) {
    if (why) *why = SDL_GetError();
    return -1;
  }
  SDL_Joystick* joystick = SDL_JoystickOpen(index);
  if (!joystick) {
    if (why) *why = SDL_GetError();
    // Takes the attached device away again, so a failed call leaves no pad behind.
    SDL_JoystickDetachVirtual(index);
    return -1;
  }
  const int id = g_nextVirtualId++;
  g_virtual[id] = joystick;
  return id;
}

bool DetachVirtualGamepad(int id) {
  auto it = g_virtual.find(id);
  if (it == g_virtual.end()) return false;
  // Read before the close, as in StopGamepads. The map entry goes before the detach, so the id is
  // spent even when false comes back.
  const SDL_JoystickID instance = SDL_JoystickInstanceID(it->second);
  SDL_JoystickClose(it->second);
  g_virtual.erase(it);
  const int index = DeviceIndexOf(instance);
  return index >= 0 && SDL_JoystickDetachVirtual(index) == 0;
}

bool SetVirtualGamepadButton(int id, PadButton button, bool down) {
  auto it = g_virtual.find(id);
  const int i = static_cast<int>(button);
  if (it == g_virtual.end() || i < 0 || i >= kPadButtonCount) return false;
  // The virtual joystick was described with SDL's controller counts and masks, so the table's SDL
  // value serves as its button number.
  return SDL_JoystickSetVirtualButton(it->second, kButtons[i].sdl, down ? 1 : 0) == 0;
}

bool SetVirtualGamepadAxis(int id, PadAxis axis, int value) {
  auto it = g_virtual.find(id);
  const int i = static_cast<int>(axis);
  if (it == g_virtual.end() || i < 0 || i >= kPadAxisCount) return false;
  // Keeps the value within 16 bits, -32768 to 32767, before the cast: 40000 becomes 32767 instead
  // of wrapping to a negative number.
  value = std::clamp(value, -kPadAxisMax - 1, kPadAxisMax);
  return SDL_JoystickSetVirtualAxis(it->second, kAxes[i], static_cast<Sint16>(value)) == 0;
}

}  // namespace orvik
