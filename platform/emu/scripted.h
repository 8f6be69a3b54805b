// A scripted run of the PC: a virtual clock that advances by a fixed step
// per written frame and jumps to the moment a wait ends, and keys delivered
// from a key script right after the frame of each event. The headless
// runner and the page's scripted runs are both this, so their frames, ticks
// and state lines agree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/emu/machine.h"
#include "platform/emu/script.h"

// The virtual clock's units: 1 / 1,007,000,000 s, a multiple of both the
// microsecond and the display's 25.175 MHz dot clock, so every time a
// script names is exact.
constexpr std::uint64_t kUnitsPerSecond = 1007000000;
constexpr std::uint64_t kUnitsPerMicrosecond = kUnitsPerSecond / 1000000;
constexpr std::uint64_t kUnitsPerDot = kUnitsPerSecond / 25175000;

// The status of a run that its frame limit ended, or that waits for a key
// no event of its script gives (EMU_RunEnd's message then says so).
constexpr int kExitStopped = 3;

struct EMU_ScriptedRun {
  std::vector<EMU_ScriptEvent> events;
  std::uint32_t frames = 1000000;  // the run stops after this frame
  std::uint32_t frameMicroseconds = 1000;
  // Nonzero: the step per frame in clock units instead (a display refresh,
  // 14,368,000 units, is no whole number of microseconds).
  std::uint64_t frameUnits = 0;
  // Called for every written frame at the frame's own time, then once the
  // clock has moved on, before the frame's events are delivered.
  std::function<void(std::uint32_t frame)> atFrame;
  std::function<void(std::uint32_t frame)> afterStep;
};

// The hooks of a PC on the virtual clock that plays the run's script; the
// run must outlive the PC's run. Frame 0's events are delivered as the
// program starts.
EMU_Host EMU_ScriptedHost(const EMU_ScriptedRun* run);
// Where the run's script stands: its next event, the clock's step and a
// quit asked. A snapshot of the PC (snapshot.h) holds none of its host, so
// a host that plays frames again puts this back with it.
struct EMU_ScriptedPlace {
  std::size_t nextEvent = 0;
  std::uint64_t step = 0;
  bool quitRequested = false;
};
EMU_ScriptedPlace EMU_ScriptedSave();
void EMU_ScriptedLoad(const EMU_ScriptedPlace& place);
// The virtual clock in units of 1 / kUnitsPerSecond s.
std::uint64_t EMU_VirtualClock();

// The state line of a written frame, without its line end: the frame's
// number, the BIOS tick count, the video mode and the program's members.
std::string EMU_StateLine(std::uint32_t frame, std::uint32_t ticks, std::uint8_t mode);
