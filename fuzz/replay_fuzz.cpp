// Replays of any content: parsed into header, events and checks or refused
// with a message; a parsed replay written again by the writer reads back
// the same, and plays its checks against a small program that presents
// frames, which either end the run or pass.
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "gfx/vga.h"
#include "platform/emu/replay.h"
#include "platform/headless/run.h"

namespace {
// Upper bound on the frames one input may play, however late its replay ends: an end of 5000 runs
// 48 frames, an end of 10 runs 10.
constexpr std::uint32_t kFrames = 48;

int PresentFrames() {
  VGA_Init();
  // The loop has no exit of its own. The fill colour is the frame counter, so each presented
  // picture differs from the one before it.
  for (std::uint8_t n = 0;; ++n) {
    VGA_FillRect(0, 0, 9, 9, n);
    VGA_Present();  // the runner stops the run
  }
}

bool SameEvent(const EMU_ScriptEvent& a, const EMU_ScriptEvent& b) {
  // The layout character counts only for key-down events; for other kinds a difference in it is
  // ignored.
  const bool down = a.kind == EMU_ScriptEvent::Kind::Down;
  return a.frame == b.frame && a.kind == b.kind && a.units == b.units && a.key.make == b.key.make &&
         a.key.grey == b.key.grey && (!down || a.key.layoutChar == b.key.layoutChar);
}

// The replay as the writer writes it: header, matches, events, checks, end.
std::string Rewritten(const EMU_Replay& replay) {
  std::string text;
  // The writer appends to this string through the pointer, so lines added to text directly fall in
  // order between the writer's own.
  EMU_ReplayWriter writer{&text};
  EMU_ReplayBegin(&writer, replay.header);
  for (const EMU_ReplayMatch& match : replay.header.matches) EMU_ReplayAddMatch(&writer, match);
  for (const EMU_ScriptEvent& e : replay.events) EMU_ReplayAddEvent(&writer, e);
  for (const EMU_ReplayCheck& check : replay.checks) {
    const char* kind = check.kind == EMU_ReplayCheck::Kind::State ? "state" : "frame";
    // The longest line fits: "# state ", ten digits, a space, sixteen hexadecimal digits and the
    // newline make 36 characters.
    std::array<char, 64> line{};
    std::snprintf(line.data(), line.size(), "# %s %u %016llx\n", kind, check.frame,
                  static_cast<unsigned long long>(check.hash));
    // Checks bypass the writer's calls and must be in the text before the end is written.
    text += line.data();
  }
  EMU_ReplayEnd(&writer, replay.header.end);
  return text;
}

void CheckRewritten(const EMU_Replay& replay) {
  std::string error;
  const auto again = EMU_ReadReplay(Rewritten(replay), &error);
  // The input was already accepted once, so a refusal here means that the writer and the reader
  // disagree.
  FUZZ_Check(again.has_value());
  FUZZ_Check(again->header.clock == replay.header.clock && again->header.end == replay.header.end);
  // Each list's size is compared before its loop, which indexes both replays with the same i.
  FUZZ_Check(again->header.data.size() == replay.header.data.size());
  for (std::size_t i = 0; i < replay.header.data.size(); ++i) {
    FUZZ_Check(again->header.data[i].hash == replay.header.data[i].hash);
  }
  FUZZ_Check(again->header.matches.size() == replay.header.matches.size());
  for (std::size_t i = 0; i < replay.header.matches.size(); ++i) {
    const EMU_ReplayMatch& a = again->header.matches[i];
    const EMU_ReplayMatch& b = replay.header.matches[i];
    FUZZ_Check(a.first == b.first && a.second == b.second && a.result == b.result);
  }
  // The writer's own step line comes first.
  FUZZ_Check(again->events.size() == replay.events.size() + 1);
  // That extra line shifts the rest by one: three events read back as four, and event 0 is
  // compared with entry 1.
  for (std::size_t i = 0; i < replay.events.size(); ++i) {
    FUZZ_Check(SameEvent(again->events[i + 1], replay.events[i]));
  }
  FUZZ_Check(again->checks.size() == replay.checks.size());
  for (std::size_t i = 0; i < replay.checks.size(); ++i) {
    FUZZ_Check(again->checks[i].frame == replay.checks[i].frame &&
               again->checks[i].kind == replay.checks[i].kind &&
               again->checks[i].hash == replay.checks[i].hash);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto replay = EMU_ReadReplay(text, &error);
  // A refusal must carry a message that starts with one of these two prefixes.
  FUZZ_Check(replay.has_value() || error.rfind("replay line ", 0) == 0 ||
             error.rfind("the replay ", 0) == 0);
  if (!replay) return 0;
  FUZZ_Check(replay->header.data.size() == kReplayDataFiles.size() && replay->header.clock > 0);
  std::uint32_t last = 0;
  for (const EMU_ReplayCheck& check : replay->checks) {
    // Equal frames are allowed: checks at 5, 5 and 9 with end 9 pass, while 9 followed by 5 traps.
    FUZZ_Check(check.frame >= last && check.frame <= replay->header.end);
    last = check.frame;
  }
  CheckRewritten(*replay);
  HL_Options options;
  options.events = replay->events;
  options.frames = std::min(kFrames, replay->header.end);
  // Only a pointer is handed over; the replay lives until this function returns, after the run is
  // over.
  options.replay = &*replay;
  const int status = HL_Run(options, PresentFrames);
  FUZZ_Check(status == 0 || status == kExitStopped || status == kExitReplay);
  return 0;
}
