// Test only: SDL's virtual controllers, and a script that plays them in the
// real window (starduel-pad-test), where no device is plugged in. One
// action a line, "DELAY ACTION ARGS", DELAY in milliseconds after the
// previous action; '#' begins a comment:
//
//   attach N              connects virtual controller N (1 to 4), named
//                         "Virtual pad N", its trigger at rest
//   detach N              disconnects it
//   press N BUTTON        BUTTON: a b back start up down left right rb
//   release N BUTTON
//   axis N AXIS VALUE     AXIS: leftx lefty (-32768 to 32767), rt (0 to 32767)
//   wait focus|match|menus
//                         waits until the window has the keyboard focus, a
//                         match has the keyboard, or the menus have it
#include "tests/pads/pad_script.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/emu/keyboard.h"

namespace {
constexpr std::size_t kVirtualPads = 4;
constexpr std::uint16_t kVirtualVendor = 0x5344;
constexpr std::uint16_t kProduct = 0x7061;  // with the vendor 0x5344: ids no real controller has
constexpr int kWaitPollMs = 50;  // the loop passes more often while a controller is attached

enum class Kind : std::uint8_t { Attach, Detach, Press, Release, Axis, Wait };
enum class Until : std::uint8_t { Focus, Match, Menus };

struct Action {
  std::uint64_t delayMs = 0;
  Kind kind = Kind::Attach;
  std::size_t pad = 0;  // 0 to 3
  int what = 0;         // button, axis or Until
  std::int32_t value = 0;
};

struct Script {
  std::vector<Action> actions;
  std::size_t next = 0;
  std::optional<std::uint64_t> since;  // when the last action was done
  std::array<SDL_Joystick*, kVirtualPads> pads{};
  std::array<std::string, kVirtualPads> names;
};
Script script;

struct Name {
  const char* word;
  int value;
};
constexpr std::array<Name, 9> kButtons = {{
    {"a", SDL_CONTROLLER_BUTTON_A},
    {"b", SDL_CONTROLLER_BUTTON_B},
    {"back", SDL_CONTROLLER_BUTTON_BACK},
    {"start", SDL_CONTROLLER_BUTTON_START},
    {"up", SDL_CONTROLLER_BUTTON_DPAD_UP},
    {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {"left", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
    {"rb", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
}};
constexpr std::array<Name, 3> kAxes = {{
    {"leftx", SDL_CONTROLLER_AXIS_LEFTX},
    {"lefty", SDL_CONTROLLER_AXIS_LEFTY},
    {"rt", SDL_CONTROLLER_AXIS_TRIGGERRIGHT},
}};
constexpr std::array<Name, 3> kUntil = {{
    {"focus", static_cast<int>(Until::Focus)},
    {"match", static_cast<int>(Until::Match)},
    {"menus", static_cast<int>(Until::Menus)},
}};
constexpr std::array<Name, 6> kKinds = {{
    {"attach", static_cast<int>(Kind::Attach)},
    {"detach", static_cast<int>(Kind::Detach)},
    {"press", static_cast<int>(Kind::Press)},
    {"release", static_cast<int>(Kind::Release)},
    {"axis", static_cast<int>(Kind::Axis)},
    {"wait", static_cast<int>(Kind::Wait)},
}};

template <std::size_t N>
std::optional<int> Lookup(const std::array<Name, N>& names, const std::string& word) {
  for (const Name& n : names) {
    if (word == n.word) return n.value;
  }
  return std::nullopt;
}

// One line into an action; false when it is not one.
bool ParseAction(std::istringstream& in, Action* action) {
  std::string word;
  if (!(in >> action->delayMs >> word)) return false;
  const std::optional<int> kind = Lookup(kKinds, word);
  if (!kind) return false;
  action->kind = static_cast<Kind>(*kind);
  if (action->kind == Kind::Wait) {
    const std::optional<int> until = (in >> word) ? Lookup(kUntil, word) : std::nullopt;
    action->what = until.value_or(0);
    return until.has_value();
  }
  std::size_t pad = 0;
  if (!(in >> pad) || pad < 1 || pad > kVirtualPads) return false;
  action->pad = pad - 1;
  if (action->kind == Kind::Attach || action->kind == Kind::Detach) return true;
  if (!(in >> word)) return false;
  const std::optional<int> what =
      action->kind == Kind::Axis ? Lookup(kAxes, word) : Lookup(kButtons, word);
  action->what = what.value_or(0);
  if (action->kind != Kind::Axis) return what.has_value();
  return what.has_value() && (in >> action->value) && action->value >= -32768 &&
         action->value <= 32767;
}

// SDL's virtual axes take the triggers, too, over the whole range.
std::int16_t RawAxis(int axis, std::int32_t value) {
  if (axis != SDL_CONTROLLER_AXIS_TRIGGERRIGHT) return static_cast<std::int16_t>(value);
  return static_cast<std::int16_t>(std::max(value, 0) * 2 - 32768);
}

void Attach(std::size_t pad) {
  if (script.pads[pad] != nullptr) return;
  script.names[pad] = "Virtual pad " + std::to_string(pad + 1);
  script.pads[pad] = AttachVirtualPad(script.names[pad].c_str(), kProduct);
}

void Detach(std::size_t pad) {
  DetachVirtualPad(script.pads[pad]);
  script.pads[pad] = nullptr;
}

bool WaitOver(Until until) {
  switch (until) {
    case Until::Focus: return SDL_GetKeyboardFocus() != nullptr;
    case Until::Match: return !EMU_BiosOwnsKeyboard();
    case Until::Menus: return EMU_BiosOwnsKeyboard();
  }
  return true;
}

// Carries out the action; false while it waits.
bool Perform(const Action& action) {
  SDL_Joystick* joystick = script.pads[action.pad];
  switch (action.kind) {
    case Kind::Attach: Attach(action.pad); break;
    case Kind::Detach: Detach(action.pad); break;
    case Kind::Press:
    case Kind::Release:
      if (joystick != nullptr) {
        SDL_JoystickSetVirtualButton(joystick, action.what, action.kind == Kind::Press);
      }
      break;
    case Kind::Axis:
      if (joystick != nullptr) {
        SDL_JoystickSetVirtualAxis(joystick, action.what, RawAxis(action.what, action.value));
      }
      break;
    case Kind::Wait: return WaitOver(static_cast<Until>(action.what));
  }
  return true;
}
}  // namespace

bool LoadPadScript(const std::string& path, std::string* error) {
  std::ifstream file(path);
  if (!file) {
    *error = "cannot read the pad script " + path;
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    line = line.substr(0, line.find('#'));
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;  // blank or comment
    std::istringstream in(line);
    std::string rest;
    Action action;
    if (!ParseAction(in, &action) || (in >> rest)) {
      *error =
          "pad script " + path + ", line " + std::to_string(number) + ": not an action: " + line;
      return false;
    }
    script.actions.push_back(action);
  }
  return true;
}

int PlayPadScript(std::uint64_t nowMs) {
  if (!script.since) script.since = nowMs;
  while (script.next < script.actions.size()) {
    const Action& action = script.actions[script.next];
    const std::uint64_t due = *script.since + action.delayMs;
    if (nowMs < due) return static_cast<int>(due - nowMs);
    if (!Perform(action)) return kWaitPollMs;
    script.since = nowMs;
    ++script.next;
  }
  return -1;
}

SDL_Joystick* AttachVirtualPad(const char* name, std::uint16_t product) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.vendor_id = kVirtualVendor;
  desc.product_id = product;
  desc.name = name;
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) return nullptr;
  SDL_Joystick* joystick = SDL_JoystickOpen(index);
  if (joystick == nullptr) return nullptr;
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
  return joystick;
}

void DetachVirtualPad(SDL_Joystick* joystick) {
  if (joystick == nullptr) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
  SDL_JoystickClose(joystick);
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
  }
}
