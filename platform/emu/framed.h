// A frame-locked PC for hosts with real input: the window and the page. Its
// clock is the runner's virtual clock (each written frame adds the host
// pace's period, a wait jumps to its end), and the host's key events are
// queued by whichever thread receives them and go into the PC only at frame
// boundaries, so a run can be replayed frame for frame by the runner.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/emu/key_sources.h"

// ---- the virtual clock, shared with the scripted runs ----------------------------
// The clock in units of 1 / 1,007,000,000 s (kUnitsPerSecond, scripted.h).
void EMU_ClockReset();
std::uint64_t EMU_ClockNow();
// A wait: no time passes but what the wait is for.
void EMU_ClockJumpTo(std::uint64_t time);
void EMU_ClockAdvance(std::uint64_t units);

// ---- the host's key events ----------------------------------------------------
enum class EMU_HostKeyKind : std::uint8_t { Down, Up, Repeat, ReleaseAll };
struct EMU_HostKeyEvent {
  EMU_KeySource source = EMU_KeySource::Keyboard;
  EMU_HostKeyKind kind = EMU_HostKeyKind::Down;
  EMU_Key key{};  // none for ReleaseAll
};
// A key's bytes as they went into the PC: after which frame (the frame last
// written), from which source, make (down) or break.
struct EMU_DeliveredKey {
  std::uint32_t frame = 0;
  EMU_KeySource source = EMU_KeySource::Keyboard;
  EMU_Key key{};
  bool down = true;
  bool repeat = false;
};

struct EMU_FramedOptions {
  // The clock's step per frame in its units (HOST_PaceStep); 0: the real
  // time the frame took, as the host measures it.
  std::uint64_t step = 0;
  // Observers, on the program's thread: every key whose bytes went in, and
  // every frame's clock step, given right after the step that follows the
  // written frame (a replay's recorder, platform/emu/recorder.h, writes it).
  std::function<void(const EMU_DeliveredKey&)> delivered;
  std::function<void(std::uint32_t frame, std::uint64_t step)> stepped;
  // Called on the input thread after an event was queued (outside the
  // queue's lock): a program waiting for a key looks again.
  void (*queued)() = nullptr;
};

// Starts a framed run: the clock at 0, nothing queued, events queued from
// now on. The options must outlive the run.
void EMU_FramedStart(const EMU_FramedOptions* options);
// Ends queueing: the host calls go straight to the key sources again.
void EMU_FramedEnd();

// The host's input calls, from any thread: queued during a framed run,
// else passed straight to the key sources.
void EMU_HostKey(EMU_KeySource source, EMU_Key key, bool down);
void EMU_HostRepeat(EMU_KeySource source, EMU_Key key);
void EMU_HostReleaseAll(EMU_KeySource source);
// Whether events wait in the queue.
bool EMU_HostKeysQueued();

// The program's thread, once frame `frame` was written and presented at
// the host's real time `realNs` (nanoseconds, less pauses): advances the
// clock by the options' step (a step of 0: the real time since the clock's
// present moment, at least one unit). A fixed step is the time until the
// next frame: the waits' real time (EMU_FramedWait) takes the moment before
// it as the frame's real time.
void EMU_FramedStep(std::uint32_t frame, std::uint64_t realNs);
// Delivers the queued events, tagged with the frame last written.
void EMU_FramedDeliver(std::uint32_t frame);
// Takes the queued events without delivering them (online play sends them
// to the other side first), and delivers one event as the queue would.
std::vector<EMU_HostKeyEvent> EMU_FramedTake();
void EMU_FramedDeliverEvent(std::uint32_t frame, const EMU_HostKeyEvent& event);
// A wait until `time`: the clock jumps there; returns the real time at
// which the wait ends, the real clock kept in step with the virtual one
// from a common moment (moved when they drift apart by more than a few
// refreshes), so that a screen that only waits takes its time.
std::uint64_t EMU_FramedWait(std::uint64_t time);
// A wait for a key stroke ended at the real time `realNs`: the queued
// events go in as events of the frame last written, and the waits' real
// time follows the real clock again.
void EMU_FramedKeyWaitEnded(std::uint32_t frame, std::uint64_t realNs);
