// The virtual clock, and the queue that carries the host's key events from
// its input thread to the frame boundaries of the program's thread.
#include "platform/emu/framed.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "base/bytes.h"
#include "platform/emu/retrace.h"
#include "platform/emu/scripted.h"
#include "platform/emu/snapshot_parts.h"

namespace {
// The program's thread's own: the clock, and a moment of both clocks from
// which the waits take their real time.
std::uint64_t clockUnits = 0;
std::uint64_t anchorReal = 0;
std::uint64_t anchorClock = 0;

// How far the real clock may drift from the virtual one before the waits
// measure from a new moment: a few refreshes (the real clock normally runs
// a refresh behind, the frame's step being taken as it is shown).
constexpr std::uint64_t UnitsOf(std::uint64_t nanoseconds) {
  return nanoseconds * kUnitsPerMicrosecond / 1000;
}
constexpr std::uint64_t NanosecondsOf(std::uint64_t units) {
  return units * 1000 / kUnitsPerMicrosecond;
}

constexpr std::uint64_t kResyncNanoseconds = 3 * NanosecondsOf(kRefreshDots * kUnitsPerDot);

void Anchor(std::uint64_t realNs) {
  anchorReal = realNs;
  anchorClock = clockUnits;
}

// The real time at which the virtual clock's present moment lies.
std::uint64_t RealOfClock() { return anchorReal + NanosecondsOf(clockUnits - anchorClock); }

// The moment stays while the two clocks go on together, so that waits end
// on the real clock's refresh phase and wake-up delays do not add up; after
// a long wait for a key, or on a host too slow for its pace, it moves.
void FollowReal(std::uint64_t realNs) {
  const std::uint64_t expected = RealOfClock();
  const std::uint64_t drift = realNs > expected ? realNs - expected : expected - realNs;
  if (drift > kResyncNanoseconds) Anchor(realNs);
}

// What the input threads and the program's thread share, under its lock.
struct Queue {
  std::mutex lock;
  bool framed = false;
  void (*queued)() = nullptr;  // the run's notifier, kept here for the input thread
  std::vector<EMU_HostKeyEvent> events;
};
Queue queue;

// The program's thread's own: the run's options.
const EMU_FramedOptions* options = nullptr;

// True when the event was queued; false: no framed run, deliver it now.
bool Enqueue(const EMU_HostKeyEvent& event) {
  void (*queued)() = nullptr;
  {
    std::lock_guard guard(queue.lock);
    if (!queue.framed) return false;
    queue.events.push_back(event);
    queued = queue.queued;
  }
  if (queued != nullptr) queued();
  return true;
}

void Report(std::uint32_t frame, EMU_KeySource source, EMU_Key key, bool down, bool repeat) {
  if (options == nullptr) return;
  if (options->delivered) options->delivered({frame, source, key, down, repeat});
}

// Every key the source holds, each hold let go; the breaks that went out
// are reported one by one, in key order.
void ReleaseAll(std::uint32_t frame, EMU_KeySource source) {
  constexpr std::size_t kMakes = 0x80;
  for (std::size_t slot = 0; slot < 2 * kMakes; ++slot) {
    const EMU_Key key{static_cast<std::uint8_t>(slot % kMakes), slot >= kMakes, 0};
    while (EMU_SourceHolds(source, key)) {
      if (EMU_SourceKey(source, key, false)) Report(frame, source, key, false, false);
    }
  }
}

void Deliver(std::uint32_t frame, const EMU_HostKeyEvent& event) {
  switch (event.kind) {
    case EMU_HostKeyKind::Down:
    case EMU_HostKeyKind::Up: {
      const bool down = event.kind == EMU_HostKeyKind::Down;
      if (EMU_SourceKey(event.source, event.key, down)) {
        Report(frame, event.source, event.key, down, false);
      }
      break;
    }
    case EMU_HostKeyKind::Repeat:
      if (EMU_SourceRepeat(event.source, event.key)) {
        Report(frame, event.source, event.key, true, true);
      }
      break;
    case EMU_HostKeyKind::ReleaseAll: ReleaseAll(frame, event.source); break;
  }
}
}  // namespace

void EMU_ClockReset() { clockUnits = 0; }
std::uint64_t EMU_ClockNow() { return clockUnits; }
void EMU_ClockJumpTo(std::uint64_t time) {
  if (time > clockUnits) clockUnits = time;
}
void EMU_ClockAdvance(std::uint64_t units) { clockUnits += units; }

// The anchor stays: the real clock goes on as it does.
void EMU_SaveClock(EMU_SnapshotBytes* into) { BYTES_Put(into, clockUnits); }
void EMU_LoadClock(const EMU_SnapshotBytes& from, std::size_t* at) {
  BYTES_Take(from, at, &clockUnits);
}

void EMU_FramedStart(const EMU_FramedOptions* framedOptions) {
  options = framedOptions;
  EMU_ClockReset();
  Anchor(0);
  std::lock_guard guard(queue.lock);
  queue.framed = true;
  queue.queued = framedOptions->queued;
  queue.events.clear();
}

void EMU_FramedEnd() {
  std::lock_guard guard(queue.lock);
  queue.framed = false;
  queue.queued = nullptr;
  queue.events.clear();
}

void EMU_HostKey(EMU_KeySource source, EMU_Key key, bool down) {
  const EMU_HostKeyEvent event{source, down ? EMU_HostKeyKind::Down : EMU_HostKeyKind::Up, key};
  if (!Enqueue(event)) EMU_SourceKey(source, key, down);
}

void EMU_HostRepeat(EMU_KeySource source, EMU_Key key) {
  if (!Enqueue({source, EMU_HostKeyKind::Repeat, key})) EMU_SourceRepeat(source, key);
}

void EMU_HostReleaseAll(EMU_KeySource source) {
  if (!Enqueue({source, EMU_HostKeyKind::ReleaseAll, {}})) EMU_SourceReleaseAll(source);
}

bool EMU_HostKeysQueued() {
  std::lock_guard guard(queue.lock);
  return !queue.events.empty();
}

// A real-time step is the real time that passed since the clock's present
// moment: the frame's own work, its waits being on the clock already; at
// least one unit, the least step a script can give.
//
// A fixed step is the time until the next frame: the clock's moment before
// it is the frame's real time, so that a wait after it (the retrace) lasts
// as long in real time as it does on the clock.
void EMU_FramedStep(std::uint32_t frame, std::uint64_t realNs) {
  std::uint64_t step = options->step;
  if (step == 0) {
    const std::uint64_t expected = RealOfClock();
    step = std::max<std::uint64_t>(1, realNs > expected ? UnitsOf(realNs - expected) : 0);
  } else {
    FollowReal(realNs);
  }
  EMU_ClockAdvance(step);
  if (options->stepped) options->stepped(frame, step);
}

std::uint64_t EMU_FramedWait(std::uint64_t time) {
  EMU_ClockJumpTo(time);
  return anchorReal + NanosecondsOf(clockUnits - anchorClock);
}

void EMU_FramedKeyWaitEnded(std::uint32_t frame, std::uint64_t realNs) {
  EMU_FramedDeliver(frame);
  FollowReal(realNs);
}

// The queue is taken whole under its lock and delivered without it: a
// delivery takes the key sources' and the keyboard's locks, and may wake a
// waiter that the host guards with its own.
void EMU_FramedDeliver(std::uint32_t frame) {
  for (const EMU_HostKeyEvent& event : EMU_FramedTake()) Deliver(frame, event);
}

std::vector<EMU_HostKeyEvent> EMU_FramedTake() {
  std::vector<EMU_HostKeyEvent> events;
  std::lock_guard guard(queue.lock);
  events.swap(queue.events);
  return events;
}

void EMU_FramedDeliverEvent(std::uint32_t frame, const EMU_HostKeyEvent& event) {
  Deliver(frame, event);
}
