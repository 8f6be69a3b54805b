#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How fast a host lets the emulated PC present frames (writes of video
// memory). The game itself never knows: a write that comes too soon simply
// waits, as if the display had not taken it yet.
enum class HOST_PaceMode : std::uint8_t {
  Display,    // at most one frame per refresh of the emulated display
  Unlimited,  // as fast as the host allows
  Rate,       // at most `rate` frames a second, free-running
};

struct HOST_Pace {
  HOST_PaceMode mode = HOST_PaceMode::Display;
  std::uint32_t rate = 0;  // frames a second, for Rate (1 or more)
  // Display: the pace period of the last frame.
  std::optional<std::uint64_t> lastPeriod;
  // Rate: whether a run of frames is under way, the due time of one of its
  // frames and how many frames have been let through since that one.
  bool rateRunning = false;
  std::uint64_t rateOrigin = 0;
  std::uint64_t rateFrames = 0;
};

// Display mode, on the display's dot clock of `refresh` dots per refresh with
// the retrace in its last `retrace` dots. The pace periods have the refresh's
// length and begin half a refresh before each retrace does, so that a frame
// presented just after the retrace begins lies in the middle of its period:
// a thread that wakes late for it, by up to half a refresh, still finds it
// the first of its period and is never held back. Returns the dot at which a
// frame written at dot `now` may be presented (now, when it is the first of
// its period; else the start of the period after the last frame's).
std::uint64_t HOST_PaceDisplay(HOST_Pace* pace, std::uint64_t now, std::uint64_t refresh,
                               std::uint64_t retrace);
// Rate mode, in nanoseconds: the time at which a frame written at `now` may
// be presented. Frames come 1/rate s apart; a frame later than one interval
// after its due time starts a new run from now.
std::uint64_t HOST_PaceRate(HOST_Pace* pace, std::uint64_t now);

// Either mode for a frame written at `now`, in the PC's nanoseconds, with
// Display on the emulated VGA's dot clock: the moment the frame may be
// presented (now itself when it need not wait).
std::uint64_t HOST_PaceFrame(HOST_Pace* pace, std::uint64_t now);

// The virtual clock's step per frame at a pace, in its units of
// 1 / 1,007,000,000 s: one unit less than a display refresh (14,368,000) or
// than 1/rate s rounded, or 0 for Unlimited, whose step is the real time
// each frame took.
std::uint64_t HOST_PaceStep(HOST_PaceMode mode, std::uint32_t rate);

// A speed as the hosts' options spell it: "display", "unlimited" or a whole
// number of frames a second from 1 to 100000. False, with nothing set, for
// anything else.
bool HOST_ParseSpeed(std::string_view text, HOST_PaceMode* mode, std::uint32_t* rate);
// The speed's word as HOST_ParseSpeed reads it, a replay's pace line.
std::string HOST_SpeedWord(HOST_PaceMode mode, std::uint32_t rate);
