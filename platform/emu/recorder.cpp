// The one recorder of the hosts: a replay writer fed by the key listener,
// the host's frames and steps, and the program's match records.
#include "platform/emu/recorder.h"

#include <optional>

#include "platform/emu/keyboard.h"
#include "platform/emu/machine.h"
#include "platform/emu/retrace.h"
#include "platform/emu/scripted.h"
#include "platform/pc.h"

namespace {
struct Recording {
  bool on = false;
  EMU_ReplayWriter writer;
  std::uint64_t step = 0;                // the step the replay plays at from here
  std::optional<EMU_ReplayMatch> match;  // under way: its first frame, names, result so far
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

void EMU_RecordStop() {
  EMU_SetKeyListener(nullptr);
  recording.on = false;
}

bool EMU_RecordFailed() { return recording.writer.failed; }
