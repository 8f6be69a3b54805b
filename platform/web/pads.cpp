// The Gamepad API's controllers as the two pilots. The page reads them on
// each animation frame and hands over their state; a change of a button or
// of a push beyond the dead zone becomes a control of platform/host/pads.h.
// The first two controllers seen take the slots of the first and the second
// pilot; a controller that goes frees its slot for the longest-waiting one.
#include "platform/host/pads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/web/web.h"

namespace {
struct Controller {
  int index = -1;  // Gamepad.index
  std::optional<std::size_t> slot;
  std::uint32_t buttons = 0;
  // Stick and trigger pushes held, for the dead zone's two thresholds.
  std::array<bool, kHOST_PadControls> pushed{};
};
std::vector<Controller> controllers;  // in the order they came

// The buttons of the standard mapping that are controls.
struct ButtonControl {
  std::uint8_t button;
  HOST_PadControl control;
};
constexpr std::array<ButtonControl, 9> kButtons = {{
    {0, HOST_PadControl::South},
    {1, HOST_PadControl::East},
    {5, HOST_PadControl::RightShoulder},
    {8, HOST_PadControl::Back},
    {9, HOST_PadControl::Start},
    {12, HOST_PadControl::DpadUp},
    {13, HOST_PadControl::DpadDown},
    {14, HOST_PadControl::DpadLeft},
    {15, HOST_PadControl::DpadRight},
}};

std::uint64_t NowMs() { return static_cast<std::uint64_t>(std::max(0.0, WEB_Now())); }

std::optional<std::size_t> FreeSlot() {
  for (std::size_t slot = 0; slot < kHOST_Pads; ++slot) {
    if (std::none_of(controllers.begin(), controllers.end(),
                     [slot](const Controller& c) { return c.slot == slot; })) {
      return slot;
    }
  }
  return std::nullopt;
}

Controller& Find(int index) {
  for (Controller& c : controllers) {
    if (c.index == index) return c;
  }
  Controller fresh;
  fresh.index = index;
  fresh.slot = FreeSlot();
  controllers.push_back(fresh);
  return controllers.back();
}

// The axis value (-1 to 1, or 0 to 1) towards one side as the host's push.
std::int32_t Push(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<std::int32_t>(std::clamp(value, -1.0, 1.0) * 32767.0);
}

void Pushed(Controller& c, HOST_PadControl control, std::int32_t push, std::uint64_t nowMs) {
  HOST_PadPush(c.slot, control, push, &c.pushed[static_cast<std::size_t>(control)], nowMs);
}
}  // namespace

extern "C" void WEB_PadState(int index, std::uint32_t buttons, double stickX, double stickY,
                             double trigger) {
  if (WEB_PlaybackRunning()) return;  // a playback's PC has the replay's keys alone
  Controller& c = Find(index);
  const std::uint64_t nowMs = NowMs();
  HOST_PadsFollowOwner();
  for (const ButtonControl& b : kButtons) {
    const std::uint32_t bit = 1U << b.button;
    const bool down = (buttons & bit) != 0;
    if (down == ((c.buttons & bit) != 0)) continue;
    if (c.slot) HOST_PadInput(*c.slot, b.control, down, nowMs);
  }
  c.buttons = buttons;
  Pushed(c, HOST_PadControl::StickLeft, -Push(stickX), nowMs);
  Pushed(c, HOST_PadControl::StickRight, Push(stickX), nowMs);
  Pushed(c, HOST_PadControl::StickUp, -Push(stickY), nowMs);
  Pushed(c, HOST_PadControl::StickDown, Push(stickY), nowMs);
  Pushed(c, HOST_PadControl::RightTrigger, Push(trigger), nowMs);
}

extern "C" void WEB_PadGone(int index) {
  const auto gone = std::find_if(controllers.begin(), controllers.end(),
                                 [index](const Controller& c) { return c.index == index; });
  if (gone == controllers.end()) return;
  const std::optional<std::size_t> slot = gone->slot;
  if (slot) HOST_PadDetach(*slot);
  controllers.erase(gone);
  if (!slot) return;
  for (Controller& c : controllers) {
    if (!c.slot) {
      c.slot = slot;
      return;
    }
  }
}

extern "C" void WEB_PadsTick() { HOST_PadsTick(NowMs()); }

void WEB_ResetPads() {
  controllers.clear();
  HOST_ResetPads();
}
