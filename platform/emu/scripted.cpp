// The virtual clock and the script's delivery, as hooks of the emulated PC.
#include "platform/emu/scripted.h"

#include "platform/emu/framed.h"

namespace {
// Drives a scripted run through the hooks that EMU_ScriptedHost hands to the PC. They share one
// state, so one run can be under way at a time, and each written frame advances the clock, then
// plays the script's events. A quit event only sets a flag, which the PC reads through its
// quitAsked hook.
struct Virtual {
  const EMU_ScriptedRun* run = nullptr;
  std::size_t nextEvent = 0;
  std::uint64_t step = 0;  // clock units per written frame
  bool quitRequested = false;
};
Virtual state;

void DeliverEvents(std::uint32_t frame) {
  if (EMU_PlayEvents(state.run->events, &state.nextEvent, frame, &state.step)) {
    state.quitRequested = true;
  }
}

void Started() { DeliverEvents(0); }

void FrameWritten(std::uint32_t frame) {
  const EMU_ScriptedRun& run = *state.run;
  if (run.atFrame) run.atFrame(frame);
  EMU_ClockAdvance(state.step);
  if (run.afterStep) run.afterStep(frame);
  frame = EMU_FramesWritten();  // afterStep may have loaded an earlier frame's snapshot
  // Delivery follows the advance, so a clock event of frame 5 first changes the step taken after
  // frame 6.
  DeliverEvents(frame);
  if (frame >= run.frames) EMU_Stop(kExitStopped);
}

// Nothing queued, and no frame can pass while the program waits.
bool WaitForKey() {
  // EMU_Stop does not return, so no result is needed here.
  EMU_Stop(kExitStopped, "the program waits for a key that no script event gives");
}

bool QuitAsked() { return state.quitRequested; }
}  // namespace

EMU_Host EMU_ScriptedHost(const EMU_ScriptedRun* run) {
  state = Virtual{};
  state.run = run;
  EMU_ClockReset();
  // With frameUnits 0, 1000 microseconds give 1000 * 1007 = 1,007,000 units.
  state.step = run->frameUnits != 0 ? run->frameUnits
                                    : std::uint64_t{run->frameMicroseconds} * kUnitsPerMicrosecond;
  return EMU_Host{.unitsPerSecond = kUnitsPerSecond,
                  .now = EMU_ClockNow,
                  .sleepUntil = EMU_ClockJumpTo,
                  .started = Started,
                  .frameWritten = FrameWritten,
                  .waitForKey = WaitForKey,
                  .quitAsked = QuitAsked};
}

EMU_ScriptedPlace EMU_ScriptedSave() {
  return {.nextEvent = state.nextEvent, .step = state.step, .quitRequested = state.quitRequested};
}

// The clock's time is not restored here; EMU_LoadSnapshot does that.
void EMU_ScriptedLoad(const EMU_ScriptedPlace& place) {
  state.nextEvent = place.nextEvent;
  state.step = place.step;
  state.quitRequested = place.quitRequested;
}

std::uint64_t EMU_VirtualClock() { return EMU_ClockNow(); }

std::string EMU_StateLine(std::uint32_t frame, std::uint32_t ticks, std::uint8_t mode) {
  // to_string promotes the 8-bit mode to int, so 19 is written as digits, not as a character.
  std::string line = "{\"frame\":" + std::to_string(frame) + ",\"ticks\":" + std::to_string(ticks) +
                     ",\"mode\":" + std::to_string(mode);
  STATE_AppendJson(line);
  line += '}';
  return line;
}
