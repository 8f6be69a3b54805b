// The emulated PC: one record of its state, the one definition of every
// service of platform/pc.h over it, and the run of a program on it. What
// differs between hosts is only what a host must do for the PC, its hooks:
// the time and how to wait for it, what to do while the host holds the PC
// still, what becomes of a written frame, how to wait for a key, whether
// the host asks the program to end, where console text goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/emu/vga.h"

struct EMU_Host {
  // The PC's time since power-on, in units of 1 / unitsPerSecond s.
  std::uint64_t unitsPerSecond = 1000000000;
  std::uint64_t (*now)() = nullptr;
  // Returns once now() has reached `time` (a virtual clock jumps there).
  void (*sleepUntil)(std::uint64_t time) = nullptr;
  // When a frame written at `now` may be presented (the host's pace); none:
  // at once.
  std::uint64_t (*frameDue)(std::uint64_t now) = nullptr;
  // Called as every service that may wait begins (and after a frame's pace
  // wait): the host keeps the PC here while it is paused, and may run its
  // own events. None: nothing to do.
  void (*hold)() = nullptr;
  // The program has started on the PC (on the program's thread), before
  // its first instruction.
  void (*started)() = nullptr;
  // The video mode or the colour registers changed.
  void (*displayChanged)() = nullptr;
  // Video memory was written: frame is the count of frames written, from 1.
  void (*frameWritten)(std::uint32_t frame) = nullptr;
  // The key-stroke queue is empty and the program waits: returns once a
  // stroke may have come or the host asks to end, true; false when no
  // stroke can come any more (the host's request to end was delivered),
  // and the wait reads as stroke 0. A host that can give no key may end
  // the run instead (EMU_Stop).
  bool (*waitForKey)() = nullptr;
  // The host asks the program to end. None: it never does.
  bool (*quitAsked)() = nullptr;
  // Text the program writes to the console.
  void (*console)(const char* text, std::size_t length) = nullptr;
};

// How a run ended.
enum class EMU_Ending : std::uint8_t {
  Returned,  // the program's entry point returned
  Exited,    // PC_Exit
  Stopped,   // the host ended it (EMU_Stop)
  Failed,    // an exception the program did not catch
};
struct EMU_RunEnd {
  int status = 0;
  EMU_Ending ending = EMU_Ending::Returned;
  std::string message;  // Stopped: the host's reason, if any; Failed: what went wrong
};

// Puts the PC into its power-on state with the host's hooks and the free
// memory, and every program-wide variable to its value at program start.
void EMU_PowerOn(const EMU_Host& host, std::uint32_t freeMemory);
// Runs the program (SHELL_Main unless another entry is given) on the PC
// powered on last; catches its exit, the host's quit (which SHELL_Main takes
// itself), a stop of the host and any exception, and says how it ended.
// Afterwards nothing of the program points into the PC's memory.
EMU_RunEnd EMU_RunProgram(const std::function<int()>& program = {});
// Ends the run from a hook: EMU_RunProgram returns Stopped with the status
// and the message.
[[noreturn]] void EMU_Stop(int status, std::string message = {});

// The memory, the keyboard and the key sources at power-on (EMU_PowerOn
// does this as well): for tests of the PC's parts.
void EMU_Reset(std::uint32_t freeMemory);

// What a host shows or records of the PC, on the program's thread.
const EMU_Vga& EMU_Display();
std::uint32_t EMU_FramesWritten();
// The BIOS tick count now, without holding the PC.
std::uint32_t EMU_Ticks();
// The console text written since the last mode switch.
const std::string& EMU_ConsoleText();
