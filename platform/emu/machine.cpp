// The one emulated PC. Every service of platform/pc.h that concerns the
// display, the BIOS keyboard service, the tick count, the console and the
// program's exit is defined here over one record; where a service must wait
// or tell the host something, it calls the host's hooks.
#include "platform/emu/machine.h"

#include <cstring>
#include <exception>
#include <optional>

#include "base/bytes.h"
#include "platform/emu/key_sources.h"
#include "platform/emu/keyboard.h"
#include "platform/emu/memory.h"
#include "platform/emu/retrace.h"
#include "platform/emu/snapshot_parts.h"

namespace {
// Thrown by EMU_Stop; caught where the run began.
struct Stop {
  int status;
  std::string message;
};

struct Machine {
  EMU_Host host;
  EMU_Vga vga;
  std::uint32_t frames = 0;
  std::optional<bool> lastRetracePoll;
  bool quitDelivered = false;
  std::string console;  // text since the last mode switch
};
Machine machine;

void Hold() {
  if (machine.host.hold != nullptr) machine.host.hold();
}

void DisplayChanged() {
  if (machine.host.displayChanged != nullptr) machine.host.displayChanged();
}

// The host's request to end leaves the program exactly once; the shut-down
// that follows runs its waits and presents undisturbed.
void CheckQuit() {
  if (machine.quitDelivered || machine.host.quitAsked == nullptr || !machine.host.quitAsked()) {
    return;
  }
  machine.quitDelivered = true;
  throw PC_HostQuit{};
}

// A frame waits until the host's pace takes it.
void AwaitPace() {
  if (machine.host.frameDue == nullptr) return;
  const std::uint64_t now = machine.host.now();
  const std::uint64_t at = machine.host.frameDue(now);
  if (at > now) machine.host.sleepUntil(at);
  Hold();
}
}  // namespace

void EMU_Reset(std::uint32_t freeMemory) {
  EMU_ResetMemory(freeMemory);
  EMU_ResetKeyboard();
  EMU_ResetKeySources();
}

void EMU_PowerOn(const EMU_Host& host, std::uint32_t freeMemory) {
  machine = Machine{};
  machine.host = host;
  EMU_Reset(freeMemory);
  SHELL_ResetState();
}

EMU_RunEnd EMU_RunProgram(const std::function<int()>& program) {
  EMU_RunEnd end;
  try {
    if (machine.host.started != nullptr) machine.host.started();
    end.status = program ? program() : SHELL_Main();
  } catch (const PC_ProgramExit& e) {
    end = {e.code, EMU_Ending::Exited, {}};
  } catch (const PC_HostQuit&) {
    end = {0, EMU_Ending::Returned, {}};  // an entry point that does not take the quit itself
  } catch (const Stop& e) {
    end = {e.status, EMU_Ending::Stopped, e.message};
  } catch (const std::exception& e) {
    end = {1, EMU_Ending::Failed, e.what()};
  }
  // However the run ended, nothing of the program points into this PC now.
  SHELL_ForgetMachine();
  return end;
}

void EMU_Stop(int status, std::string message) { throw Stop{status, std::move(message)}; }

void EMU_SaveDisplay(EMU_SnapshotBytes* into) {
  BYTES_Put(into, machine.vga);
  BYTES_Put(into, machine.frames);
  BYTES_Put(into, machine.lastRetracePoll);
}

void EMU_LoadDisplay(const EMU_SnapshotBytes& from, std::size_t* at) {
  BYTES_Take(from, at, &machine.vga);
  BYTES_Take(from, at, &machine.frames);
  BYTES_Take(from, at, &machine.lastRetracePoll);
}

const EMU_Vga& EMU_Display() { return machine.vga; }
std::uint32_t EMU_FramesWritten() { return machine.frames; }
const std::string& EMU_ConsoleText() { return machine.console; }

// Before the first power-on there is no clock yet: 0.
std::uint32_t EMU_Ticks() {
  if (machine.host.now == nullptr) return 0;
  return EMU_TicksAt(machine.host.now(), machine.host.unitsPerSecond);
}

// ---- the PC services ------------------------------------------------------------

void PC_SetVideoMode(std::uint8_t mode) {
  EMU_SetVideoMode(&machine.vga, mode);
  machine.console.clear();
  DisplayChanged();
}

std::uint8_t PC_VideoMode() { return machine.vga.mode; }

void PC_LoadColourRegisters(const std::uint8_t* table) {
  EMU_LoadColourRegisters(&machine.vga, table);
  DisplayChanged();
}

const std::uint8_t* PC_ColourRegisters() { return machine.vga.registers.data(); }

// Waits only for the host's pace, never for its display: a host shows the
// newest frame when it can, and frames it has no time for are not shown.
void PC_WriteVideoMemory(const std::uint8_t* pixels) {
  Hold();
  CheckQuit();
  AwaitPace();
  std::memcpy(machine.vga.video.data(), pixels, kScreenBytes);
  ++machine.frames;
  if (machine.host.frameWritten != nullptr) machine.host.frameWritten(machine.frames);
}

const std::uint8_t* PC_VideoMemory() { return machine.vga.video.data(); }

// The retrace runs through the last two lines of every refresh period,
// counted from power-on. A poll that would repeat the previous answer
// sleeps until the bit changes and returns the changed bit.
bool PC_RetraceActive() {
  Hold();
  CheckQuit();
  const std::uint64_t units = machine.host.unitsPerSecond;
  const EMU_RetracePoll poll = EMU_PollRetrace(EMU_DotsAt(machine.host.now(), units), kRefreshDots,
                                               kRetraceDots, machine.lastRetracePoll);
  if (poll.waitUntil) machine.host.sleepUntil(EMU_TimeOfDot(*poll.waitUntil, units));
  return poll.active;
}

bool PC_KeyStrokeWaiting() {
  Hold();
  CheckQuit();
  return EMU_KeyStrokeQueued();
}

std::uint16_t PC_ReadKeyStroke() {
  Hold();
  CheckQuit();
  for (;;) {
    if (const auto stroke = EMU_TakeKeyStroke()) return *stroke;
    CheckQuit();
    if (!machine.host.waitForKey()) return 0;
  }
}

std::uint32_t PC_Ticks() {
  Hold();
  return EMU_Ticks();
}

void PC_ConsoleWrite(const char* text, std::size_t length) {
  machine.console.append(text, length);
  if (machine.host.console != nullptr) machine.host.console(text, length);
}

void PC_Exit(int code) { throw PC_ProgramExit{code}; }
