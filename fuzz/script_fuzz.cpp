// Runner scripts of any content: parsed into events or refused with a
// message that names a line; the events of a parsed script are then played
// into a small program that reads keys through the BIOS queue, then with the
// match's keyboard handler installed, then through the queue again. Any
// byte sequence a script can send must leave the queue within its 15
// strokes and every KeyState entry 0 or 1.
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "gfx/vga.h"
#include "input/kbd.h"
#include "platform/emu/script.h"
#include "platform/headless/run.h"
#include "platform/pc.h"

namespace {
constexpr std::uint32_t kFrames = 48;
constexpr std::uint32_t kInstallFrame = 16;
constexpr std::uint32_t kRemoveFrame = 32;
constexpr int kQueueStrokes = 15;

// Everything waiting is read as the entry boxes read it; a stroke without a
// character reads twice (0, then its scan code).
void DrainKeys() {
  int reads = 0;
  while (KBD_KeyWaiting()) {
    KBD_ReadChar();
    ++reads;
    FUZZ_Check(reads <= 2 * kQueueStrokes);
  }
}

void CheckKeyState() {
  for (const auto& entry : KeyState) FUZZ_Check(entry.load() <= 1);
}

int KeyProgram() {
  VGA_Init();
  try {
    for (std::uint32_t frame = 0;; ++frame) {
      if (frame == kInstallFrame) KBD_Install();
      if (frame == kRemoveFrame) KBD_Remove();
      if (KBD_Installed()) {
        CheckKeyState();
      } else {
        DrainKeys();
      }
      VGA_Present();  // the runner stops the run after kFrames frames
    }
  } catch (const PC_HostQuit&) {
    if (KBD_Installed()) KBD_Remove();  // a quit event ends the program early
  }
  VGA_Done();
  return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto events = EMU_ParseScript(text, &error);
  FUZZ_Check(events.has_value() || error.rfind("script line ", 0) == 0);
  if (events) {
    std::uint32_t last = 0;
    for (const EMU_ScriptEvent& e : *events) {
      FUZZ_Check(e.frame >= last);  // frames never decrease
      last = e.frame;
    }
    HL_Options options;
    options.events = *events;
    options.frames = kFrames;
    const int status = HL_Run(options, KeyProgram);
    FUZZ_Check(status == 0 || status == kExitStopped);
  }
  if (const auto list = EMU_ParseFrameList(text)) {
    for (const auto& [first, last] : list->ranges) {
      FUZZ_Check(first <= last && list->Contains(first) && list->Contains(last));
    }
  }
  return 0;
}
