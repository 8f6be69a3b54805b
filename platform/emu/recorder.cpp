// The one recorder of the hosts: a replay writer fed by the key listener,
// the host's frames and steps, and the program's match records.
#include "platform/emu/recorder.h"

#include <algorithm>
#include <optional>

#include "base/bytes.h"
#include "platform/emu/keyboard.h"
#include "platform/emu/machine.h"
#include "platform/emu/retrace.h"
#include "platform/emu/scripted.h"
#include "platform/emu/snapshot_parts.h"
#include "platform/pc.h"

namespace {
struct Recording {
  bool on = false;
  EMU_ReplayWriter writer;               // while held, it writes to `held`, and no file
  std::uint64_t step = 0;                // the step the replay plays at from here
  std::optional<EMU_ReplayMatch> match;  // under way: its first frame, names, result so far
  bool holding = false;
  EMU_ReplayWriter out;        // while held: the real destination
  std::string held;            // the held lines not yet released
  std::uint64_t released = 0;  // the place of held's first byte
};
Recording recording;

// Under the keyboard's lock, as the key goes in.
void RecordKey(EMU_Key key, bool down) {
  EMU_ReplayAddKey(&recording.writer, EMU_FramesWritten(), down, key);
}

void WriteMatch(const char* unended) {
  EMU_ReplayMatch& match = *recording.match;
  if (match.result.empty()) match.result = unended;
  EMU_ReplayAddMatch(&recording.writer, match);
  recording.match.reset();
}

// A match begins on the first frame that shows it, takes the names it
// began with and the result it last had, and ends on the first frame that
// shows no match: left by Esc, the only way out, unless a result stands.
bool FollowMatch(std::uint32_t frame) {
  std::optional<STATE_Match> shown = STATE_MatchShown();
  if (!shown) {
    if (!recording.match) return false;
    WriteMatch("left");
    return true;
  }
  if (!recording.match) {
    recording.match = EMU_ReplayMatch{frame, std::move(shown->first), std::move(shown->second), {}};
  }
  recording.match->result = std::move(shown->result);
  return false;
}
}  // namespace

void EMU_RecordBegin(const EMU_ReplayWriter& writer, std::string pace, std::uint64_t step,
                     std::string date) {
  recording = Recording{};
  recording.on = true;
  recording.writer = writer;
  // A step of the real time starts at one refresh; the first frame's own
  // step follows as a clock event.
  recording.step = step != 0 ? step : kRefreshDots * kUnitsPerDot;
  EMU_ReplayHeader header = EMU_ReplayNewHeader("", std::move(pace), recording.step);
  if (!date.empty()) header.date = std::move(date);
  EMU_ReplayBegin(&recording.writer, header);
  EMU_SetKeyListener(RecordKey);
}

bool EMU_Recording() { return recording.on; }

void EMU_RecordEvent(const EMU_ScriptEvent& event) {
  if (recording.on) EMU_ReplayAddEvent(&recording.writer, event);
}

void EMU_RecordStep(std::uint32_t frame, std::uint64_t step) {
  if (!recording.on || step == recording.step || frame == 0) return;
  recording.step = step;
  EMU_ReplayAddEvent(&recording.writer, {frame - 1, EMU_ScriptEvent::Kind::Clock, {}, step});
}

bool EMU_RecordFrame(std::uint32_t frame, std::string_view stateLine, const std::uint8_t* pixels) {
  if (!recording.on) return false;
  EMU_ReplayAddFrame(&recording.writer, frame, stateLine, pixels);
  return FollowMatch(frame);
}

void EMU_RecordEnd(std::uint32_t frame) {
  if (!recording.on) return;
  if (recording.match) WriteMatch("unfinished");
  EMU_ReplayEnd(&recording.writer, frame);
  EMU_RecordStop();
}

// The held lines stand as the run left them: they go out.
void EMU_RecordStop() {
  EMU_SetKeyListener(nullptr);
  if (recording.holding) {
    EMU_RecordRelease(EMU_RecordHeld());
    recording.holding = false;
    recording.out.lastFrame = recording.writer.lastFrame;
    recording.writer = recording.out;
  }
  recording.on = false;
}

bool EMU_RecordFailed() {
  return recording.holding ? recording.out.failed : recording.writer.failed;
}

void EMU_RecordHold() {
  if (!recording.on || recording.holding) return;
  recording.holding = true;
  recording.out = recording.writer;
  recording.writer.text = &recording.held;
  recording.writer.file = nullptr;
  recording.held.clear();
  recording.released = 0;
}

std::uint64_t EMU_RecordHeld() { return recording.released + recording.held.size(); }

void EMU_RecordRelease(std::uint64_t place) {
  if (!recording.holding) return;
  if (place <= recording.released) return;
  const std::size_t count = static_cast<std::size_t>(
      std::min<std::uint64_t>(place - recording.released, recording.held.size()));
  EMU_ReplayAddText(&recording.out, std::string_view(recording.held).substr(0, count));
  recording.held.erase(0, count);
  recording.released += count;
}

// ---- The recorder's part of a snapshot ----

namespace {
void PutText(EMU_SnapshotBytes* into, const std::string& text) {
  BYTES_Put(into, static_cast<std::uint32_t>(text.size()));
  BYTES_PutRaw(into, text.data(), text.size());
}

// A match's names and result are short words: the strings keep them in
// their own room, so a load does not allocate.
void TakeText(const EMU_SnapshotBytes& from, std::size_t* at, std::string* text) {
  std::uint32_t size = 0;
  BYTES_Take(from, at, &size);
  text->assign(reinterpret_cast<const char*>(BYTES_Skip(from, at, size)), size);
}
}  // namespace

void EMU_SaveRecorder(EMU_SnapshotBytes* into) {
  BYTES_Put(into, recording.step);
  BYTES_Put(into, recording.writer.lastFrame);
  BYTES_Put(into, EMU_RecordHeld());
  BYTES_Put(into, recording.match.has_value());
  if (!recording.match) return;
  BYTES_Put(into, recording.match->frame);
  PutText(into, recording.match->first);
  PutText(into, recording.match->second);
  PutText(into, recording.match->result);
}

// The held lines go back to the saved place; a place before the last
// release, whose lines have gone out, leaves them as they are.
void EMU_LoadRecorder(const EMU_SnapshotBytes& from, std::size_t* at) {
  std::uint64_t place = 0;
  bool matched = false;
  BYTES_Take(from, at, &recording.step);
  BYTES_Take(from, at, &recording.writer.lastFrame);
  BYTES_Take(from, at, &place);
  BYTES_Take(from, at, &matched);
  if (recording.holding && place >= recording.released && place <= EMU_RecordHeld()) {
    recording.held.resize(static_cast<std::size_t>(place - recording.released));
  }
  if (!matched) {
    recording.match.reset();
    return;
  }
  if (!recording.match) recording.match.emplace();
  BYTES_Take(from, at, &recording.match->frame);
  TakeText(from, at, &recording.match->first);
  TakeText(from, at, &recording.match->second);
  TakeText(from, at, &recording.match->result);
}
