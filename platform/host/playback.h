// A host's playback of a replay: which frame it wants shown, how the
// player's playback keys move it, and the mark drawn over the picture. The
// host runs the PC to the wanted frame however it can (re-running, kept
// snapshots); this only decides where to go.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/emu/replay.h"

// Frames played per period of the recorded pace; 0: as fast as the host can.
inline constexpr std::array<std::uint32_t, 5> kPlaybackSpeeds = {1, 2, 4, 8, 0};
// A jump back to the previous match from within this many frames (one
// second) of a match's start goes to the match before.
constexpr std::uint32_t kPlaybackBackGrace = 70;
// The mark stays this many periods (two seconds) after a playback key.
constexpr std::uint32_t kPlaybackMarkPeriods = 140;

enum class HOST_PlaybackAction : std::uint8_t {
  Pause,          // pause, or play on
  Step,           // one frame on, paused
  StepBack,       // one frame back, paused
  Faster,         // the next speed of kPlaybackSpeeds
  Slower,         // the previous one
  NextMatch,      // the first frame of the next match
  PreviousMatch,  // the first frame of this match, or of the one before
  Start,          // the first frame
  End,            // the last frame
};

struct HOST_Playback {
  std::uint32_t end = 0;               // the replay's last frame
  std::vector<std::uint32_t> matches;  // the first frame of each match, ascending
  std::uint32_t shown = 0;             // the frame on the screen, as the host says
  std::uint32_t target = 1;            // the frame wanted on the screen
  bool paused = false;
  std::size_t speed = 0;       // index of kPlaybackSpeeds
  std::uint32_t markLeft = 0;  // periods the mark still shows after a key
  // Set when the replay cannot go on (it differs from the run): the mark
  // shows it in words and the playback stays where it is.
  std::string stopped;
};

// A playback of the replay from its first frame, playing at 1x; its
// matches begin at the frames of the replay's match lines.
HOST_Playback HOST_PlaybackOf(const EMU_ReplayHeader& header);
// A playback key. Returns the frame to jump to when the action leaves the
// frames' order (a jump back, or a jump on that skips frames); the frame
// wanted is then target as well.
std::optional<std::uint32_t> HOST_PlaybackAct(HOST_Playback* playback, HOST_PlaybackAction action);
// A jump to a frame chosen on the progress bar (clamped to the replay),
// paused or playing as before; returns the frame as HOST_PlaybackAct does.
std::optional<std::uint32_t> HOST_PlaybackSeek(HOST_Playback* playback, std::uint32_t frame);
// `periods` periods of the recorded pace have passed: a playing playback
// wants frames on by its speed (all of them, as fast as the host goes),
// up to the end, where it pauses.
void HOST_PlaybackAdvance(HOST_Playback* playback, std::uint64_t periods);
// The host's frame on the screen.
void HOST_PlaybackShown(HOST_Playback* playback, std::uint32_t frame);
// Whether the host should run frames as fast as it can.
bool HOST_PlaybackFlatOut(const HOST_Playback& playback);
// The period of a replay's recorded pace (its "# pace" word) in seconds:
// 1/N s for N frames a second, else one refresh of the display, which a
// run recorded as fast as it went has no pace of its own beside.
double HOST_PlaybackPeriodSeconds(std::string_view pace);
// The words of the mark's left side: "PAUSED", "PLAYING", "PLAYING X4",
// "FAST", "END".
std::string HOST_PlaybackState(const HOST_Playback& playback);
// A frame's moment in the replay, as "M:SS" at the display's refresh.
std::string HOST_PlaybackTime(std::uint32_t frame);

// Draws the playback mark over a host's copy of the picture (32-bit xRGB,
// rows `pitch` pixels apart) while it is due: paused, not at 1x, stopped, or
// for a while after a playback key. A strip along the bottom with the
// state, the time and the progress bar with a tick at each match's start;
// a stopped playback also shows its reason in a box in the middle.
void HOST_DrawPlaybackMark(const HOST_Playback& playback, std::uint32_t* out, std::size_t pitch,
                           int width, int height);
