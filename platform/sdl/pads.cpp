// SDL's game controllers as the two pilots. Every controller connected is
// opened, in the order they came; the first two take the slots of the first
// and the second pilot (their player index says which), the others wait.
// A controller that goes frees its slot, which the longest-waiting one
// takes, or else the next one connected. Buttons and axes become the
// controls of platform/host/pads.h.
#include "platform/sdl/pads.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/pads.h"

namespace {
// How often the controllers are read while one is connected: at every pass
// of the host's loop that comes at least 4 ms after the last read, and no
// later than 16 ms after it. The loop passes at least once a frame of the
// emulated display (14.3 ms), so every frame's pass reads them and the game
// sees a control at most a frame old; the 16 ms bound adds a wake-up only
// where no frame came. A wake-up of its own costs the loop more than the
// read itself. With none connected the controllers are read at the loop's
// passes (at least every 50 ms), for one plugged in.
constexpr std::uint64_t kReadGapMs = 4;
constexpr std::uint64_t kReadDueMs = 16;

struct Controller {
  SDL_GameController* handle = nullptr;
  SDL_JoystickID id = -1;
  std::string name;
  std::optional<std::size_t> slot;
  // Stick and trigger pushes held, for the dead zone's two thresholds.
  std::array<bool, kHOST_PadControls> pushed{};
};

struct PadHost {
  bool started = false;
  std::vector<Controller> controllers;  // in the order they were connected
  std::uint64_t lastRead = 0;
  std::optional<std::uint64_t> nextRepeat;
  WINDOW_PadDriver driver = nullptr;
  int driverWait = -1;
};
PadHost host;

const char* PilotName(std::optional<std::size_t> slot) {
  if (!slot) return "no free pilot";
  return *slot == 0 ? "first pilot" : "second pilot";
}

void Say(const char* what, const Controller& controller, bool withPilot) {
  if (withPilot) {
    std::printf("controller %s: %s, %s\n", what, controller.name.c_str(),
                PilotName(controller.slot));
  } else {
    std::printf("controller %s: %s\n", what, controller.name.c_str());
  }
  std::fflush(stdout);
}

std::optional<std::size_t> FreeSlot() {
  for (std::size_t slot = 0; slot < kHOST_Pads; ++slot) {
    const bool taken = std::any_of(host.controllers.begin(), host.controllers.end(),
                                   [slot](const Controller& c) { return c.slot == slot; });
    if (!taken) return slot;
  }
  return std::nullopt;
}

void TakeSlot(Controller& controller, std::optional<std::size_t> slot) {
  controller.slot = slot;
  SDL_GameControllerSetPlayerIndex(controller.handle, slot ? static_cast<int>(*slot) : -1);
}

Controller* Find(SDL_JoystickID id) {
  for (Controller& c : host.controllers) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

void Connected(int deviceIndex) {
  if (Find(SDL_JoystickGetDeviceInstanceID(deviceIndex)) != nullptr) return;
  SDL_GameController* handle = SDL_GameControllerOpen(deviceIndex);
  if (handle == nullptr) return;
  Controller controller;
  controller.handle = handle;
  controller.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(handle));
  // The device's own name: a mapping's name would be the same for two alike.
  const char* name = SDL_JoystickName(SDL_GameControllerGetJoystick(handle));
  controller.name = name != nullptr ? name : "unnamed controller";
  TakeSlot(controller, FreeSlot());
  Say("connected", controller, true);
  host.controllers.push_back(std::move(controller));
}

void Disconnected(SDL_JoystickID id) {
  const auto gone = std::find_if(host.controllers.begin(), host.controllers.end(),
                                 [id](const Controller& c) { return c.id == id; });
  if (gone == host.controllers.end()) return;
  const std::optional<std::size_t> slot = gone->slot;
  if (slot) HOST_PadDetach(*slot);
  Say("disconnected", *gone, false);
  SDL_GameControllerClose(gone->handle);
  host.controllers.erase(gone);
  if (!slot) return;
  for (Controller& c : host.controllers) {
    if (c.slot) continue;
    TakeSlot(c, slot);
    Say("takes over", c, true);
    return;
  }
}

std::optional<HOST_PadControl> ControlOfButton(std::uint8_t button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return HOST_PadControl::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return HOST_PadControl::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return HOST_PadControl::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return HOST_PadControl::DpadRight;
    case SDL_CONTROLLER_BUTTON_A: return HOST_PadControl::South;
    case SDL_CONTROLLER_BUTTON_B: return HOST_PadControl::East;
    case SDL_CONTROLLER_BUTTON_BACK: return HOST_PadControl::Back;
    case SDL_CONTROLLER_BUTTON_START: return HOST_PadControl::Start;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return HOST_PadControl::RightShoulder;
    default: return std::nullopt;
  }
}

void Button(const SDL_ControllerButtonEvent& event, std::uint64_t nowMs) {
  const Controller* controller = Find(event.which);
  const std::optional<HOST_PadControl> control = ControlOfButton(event.button);
  if (controller == nullptr || !controller->slot || !control) return;
  HOST_PadInput(*controller->slot, *control, event.state == SDL_PRESSED, nowMs);
}

// A push towards one side, through the dead zone: the control follows it.
void Push(Controller& controller, HOST_PadControl control, std::int32_t push, std::uint64_t nowMs) {
  HOST_PadPush(controller.slot, control, push,
               &controller.pushed[static_cast<std::size_t>(control)], nowMs);
}

// The sticks' axes run from -32768 (left, up) to 32767, the triggers' from
// 0 to 32767. A controller waiting for a slot keeps its pushes, so that one
// held when it takes the slot does nothing until it is let go.
void Axis(const SDL_ControllerAxisEvent& event, std::uint64_t nowMs) {
  Controller* controller = Find(event.which);
  if (controller == nullptr) return;
  const std::int32_t value = event.value;
  switch (event.axis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
      Push(*controller, HOST_PadControl::StickLeft, -value, nowMs);
      Push(*controller, HOST_PadControl::StickRight, value, nowMs);
      break;
    case SDL_CONTROLLER_AXIS_LEFTY:
      Push(*controller, HOST_PadControl::StickUp, -value, nowMs);
      Push(*controller, HOST_PadControl::StickDown, value, nowMs);
      break;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
      Push(*controller, HOST_PadControl::RightTrigger, value, nowMs);
      break;
    default: break;
  }
}
}  // namespace

void WINDOW_StartPads() {
  // The controllers are read by WINDOW_ReadPads; left to itself SDL would read
  // them every millisecond while it waits for events.
  SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    std::fprintf(stderr, "starduel: no game controllers (%s)\n", SDL_GetError());
    return;
  }
  host.started = true;
}

void WINDOW_ReadPads(std::uint64_t nowMs) {
  if (!host.started) return;
  if (host.driver != nullptr) host.driverWait = host.driver(nowMs);
  if (nowMs >= host.lastRead + kReadGapMs) {
    SDL_GameControllerUpdate();
    host.lastRead = nowMs;
  }
  host.nextRepeat = HOST_PadsTick(nowMs);
}

bool WINDOW_HandlePadEvent(const SDL_Event& event, std::uint64_t nowMs) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: Connected(event.cdevice.which); return true;
    case SDL_CONTROLLERDEVICEREMOVED: Disconnected(event.cdevice.which); return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: Button(event.cbutton, nowMs); return true;
    case SDL_CONTROLLERAXISMOTION: Axis(event.caxis, nowMs); return true;
    default: return false;
  }
}

int WINDOW_PadWaitMs(std::uint64_t nowMs) {
  std::uint64_t due = UINT64_MAX;
  if (!host.controllers.empty()) due = host.lastRead + kReadDueMs;
  if (host.nextRepeat) due = std::min(due, *host.nextRepeat);
  if (host.driverWait >= 0)
    due = std::min(due, nowMs + static_cast<std::uint64_t>(host.driverWait));
  if (due == UINT64_MAX) return INT32_MAX;
  return due <= nowMs ? 0 : static_cast<int>(std::min<std::uint64_t>(due - nowMs, INT32_MAX));
}

void WINDOW_BlockPads(bool blocked) { HOST_PadsBlock(blocked); }

void WINDOW_SetPadDriver(WINDOW_PadDriver driver) { host.driver = driver; }
