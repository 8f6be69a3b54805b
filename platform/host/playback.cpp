/*
 * Keeps the state of a replay being watched and draws it on the host's picture. Actions and
 * elapsed periods move the wanted frame, and HOST_PlaybackShown records the frame reached. An
 * action or a seek returns a frame only when the move is a jump, not when it lands on the shown
 * frame or the next one. Once a stop reason is set, actions, seeks and elapsed periods no longer
 * move the wanted frame.
 */
#include "platform/host/playback.h"

#include <algorithm>
#include <cstdio>

#include "platform/emu/scripted.h"
#include "platform/host/canvas.h"
#include "platform/host/pace.h"

namespace {
constexpr double kRefreshHz = 70.0863;
constexpr std::uint32_t kStripColour = 0xFF101018;
constexpr std::uint32_t kTrackColour = 0xFF404048;
constexpr std::uint32_t kDoneColour = 0xFFE0E0E0;
constexpr std::uint32_t kTickColour = 0xFFFFC040;
constexpr std::uint32_t kTextColour = 0xFFFFFFFF;
constexpr std::uint32_t kStopColour = 0xFFFF6060;

// Frames count from 1. An end of 0 is taken as 1 to keep the bounds in order, and the signed
// argument lets a step back from frame 0 arrive as -1 and come out as 1.
std::uint32_t Clamp(const HOST_Playback& p, std::int64_t frame) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(frame, 1, std::max<std::uint32_t>(p.end, 1)));
}

// Moves the wanted frame; a move that is not the next frame is a jump.
std::optional<std::uint32_t> GoTo(HOST_Playback* p, std::int64_t frame) {
  const std::uint32_t to = Clamp(*p, frame);
  p->target = to;
  // The target is set either way. With frame 10 shown, 10 and 11 return nothing, while 9 or 12 is
  // returned as a jump.
  if (to == p->shown + 1 || to == p->shown) return std::nullopt;
  return to;
}

// The starts are sorted, so the first one beyond the shown frame is the nearest. After the last
// match nothing changes.
std::optional<std::uint32_t> NextMatch(HOST_Playback* p) {
  for (const std::uint32_t start : p->matches) {
    if (start > p->shown) return GoTo(p, start);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> PreviousMatch(HOST_Playback* p) {
  std::uint32_t to = 1;
  for (const std::uint32_t start : p->matches) {
    // A start counts only once it lies the full grace behind the shown frame, so a second request
    // soon after a jump reaches the match before. With no such start the move goes to frame 1.
    if (start + kPlaybackBackGrace <= p->shown) to = start;
  }
  return GoTo(p, to);
}

// The mark is left out only while playing at speed 1 with its countdown run out and no stop
// reason.
bool MarkDue(const HOST_Playback& p) {
  return p.paused || kPlaybackSpeeds[p.speed] != 1 || p.markLeft > 0 || !p.stopped.empty();
}

void DrawStopped(const HOST_Canvas& c, const std::string& reason) {
  const int unit = HOST_Unit(c);
  const int pad = 6 * unit;
  // A long reason is not shrunk or broken; the box stops at the picture's width and the text is
  // clipped at the right edge.
  const int boxWidth = std::min(c.width, HOST_TextWidth(reason, unit) + 2 * pad);
  const int boxHeight = kHostGlyph * unit + 2 * pad;
  const int left = (c.width - boxWidth) / 2;
  const int top = (c.height - boxHeight) / 2;
  HOST_Fill(c, left - unit, top - unit, boxWidth + 2 * unit, boxHeight + 2 * unit, kStopColour);
  HOST_Fill(c, left, top, boxWidth, boxHeight, kStripColour);
  HOST_Text(c, left + pad, top + pad, reason, unit, kTextColour);
}
}  // namespace

HOST_Playback HOST_PlaybackOf(const EMU_ReplayHeader& header) {
  HOST_Playback p;
  p.end = header.end;
  for (const EMU_ReplayMatch& match : header.matches) {
    if (match.frame >= 1 && match.frame <= header.end) p.matches.push_back(match.frame);
  }
  // NextMatch and PreviousMatch depend on this rising order.
  std::sort(p.matches.begin(), p.matches.end());
  p.markLeft = kPlaybackMarkPeriods;
  return p;
}

std::optional<std::uint32_t> HOST_PlaybackAct(HOST_Playback* p, HOST_PlaybackAction action) {
  if (!p->stopped.empty()) return std::nullopt;
  p->markLeft = kPlaybackMarkPeriods;
  switch (action) {
    case HOST_PlaybackAction::Pause:
      // Play on from the end: from the start again.
      if (p->paused && p->shown >= p->end) {
        p->paused = false;
        return GoTo(p, 1);
      }
      p->paused = !p->paused;
      // Gives up frames wanted but not yet shown, so the pause holds at the shown frame. Before
      // any frame is shown, the first is wanted.
      p->target = p->shown == 0 ? 1 : p->shown;
      return std::nullopt;
    case HOST_PlaybackAction::Step: p->paused = true; return GoTo(p, std::int64_t{p->shown} + 1);
    case HOST_PlaybackAction::StepBack:
      p->paused = true;
      return GoTo(p, std::int64_t{p->shown} - 1);
    case HOST_PlaybackAction::Faster:
      p->speed = std::min(p->speed + 1, kPlaybackSpeeds.size() - 1);
      return std::nullopt;
    case HOST_PlaybackAction::Slower:
      p->speed = p->speed == 0 ? 0 : p->speed - 1;
      // Flat out sets the target to the end, and a slower speed would still run there unless the
      // target came back: with 100 shown and 5000 wanted, it returns to 100.
      if (HOST_PlaybackFlatOut(*p) || p->target > p->shown) p->target = std::max(p->shown, 1U);
      return std::nullopt;
    case HOST_PlaybackAction::NextMatch: return NextMatch(p);
    case HOST_PlaybackAction::PreviousMatch: return PreviousMatch(p);
    case HOST_PlaybackAction::Start: return GoTo(p, 1);
    case HOST_PlaybackAction::End: return GoTo(p, p->end);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> HOST_PlaybackSeek(HOST_Playback* p, std::uint32_t frame) {
  if (!p->stopped.empty()) return std::nullopt;
  p->markLeft = kPlaybackMarkPeriods;
  return GoTo(p, frame);
}

void HOST_PlaybackAdvance(HOST_Playback* p, std::uint64_t periods) {
  // The countdown also runs while paused or stopped, and ends at 0 instead of wrapping.
  p->markLeft = static_cast<std::uint32_t>(p->markLeft > periods ? p->markLeft - periods : 0);
  if (p->paused || !p->stopped.empty() || periods == 0) return;
  const std::uint32_t speed = kPlaybackSpeeds[p->speed];
  // Counting from the later of target and shown frame lets unshown periods add up: with 100 shown
  // and 103 wanted, two periods at speed 2 ask for 107. Speed 0 asks for the end at once.
  const std::uint64_t wanted =
      speed == 0 ? p->end : std::uint64_t{std::max(p->target, p->shown)} + periods * speed;
  p->target = Clamp(*p, static_cast<std::int64_t>(std::min<std::uint64_t>(wanted, p->end)));
}

void HOST_PlaybackShown(HOST_Playback* p, std::uint32_t frame) {
  p->shown = frame;
  // Reaching the end pauses and renews the mark once; showing the last frame again while paused
  // does not. With an end of 0 this never pauses.
  if (frame >= p->end && p->end > 0 && !p->paused) {
    p->paused = true;
    p->markLeft = kPlaybackMarkPeriods;
  }
}

bool HOST_PlaybackFlatOut(const HOST_Playback& p) {
  return !p.paused && p.stopped.empty() && kPlaybackSpeeds[p.speed] == 0;
}

double HOST_PlaybackPeriodSeconds(std::string_view pace) {
  HOST_PaceMode mode = HOST_PaceMode::Display;
  std::uint32_t rate = 0;
  // A successful parse gives a rate of at least 1, so the division is sound; a rate of 50 gives
  // 0.02 s. Every other word falls through to the display's period.
  if (HOST_ParseSpeed(pace, &mode, &rate) && mode == HOST_PaceMode::Rate) return 1.0 / rate;
  // HOST_PaceStep returns one unit less than a refresh, so that unit is added back, giving about
  // 0.01427 s.
  return static_cast<double>(HOST_PaceStep(HOST_PaceMode::Display, 0) + 1) /
         static_cast<double>(kUnitsPerSecond);
}

std::string HOST_PlaybackState(const HOST_Playback& p) {
  if (!p.stopped.empty()) return "STOPPED";
  if (p.paused) return p.shown >= p.end ? "END" : "PAUSED";
  const std::uint32_t speed = kPlaybackSpeeds[p.speed];
  if (speed == 0) return "FAST";
  if (speed == 1) return "PLAYING";
  return "PLAYING X" + std::to_string(speed);
}

std::string HOST_PlaybackTime(std::uint32_t frame) {
  // Cut down to whole seconds at the display's rate, whatever the replay's pace: frame 6000 is
  // 85.6 s and reads 1:25.
  const auto seconds = static_cast<std::uint32_t>(frame / kRefreshHz);
  char text[24];
  std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
  return text;
}

void HOST_DrawPlaybackMark(const HOST_Playback& p, std::uint32_t* out, std::size_t pitch, int width,
                           int height) {
  if (out == nullptr || width <= 0 || height <= 0 || !MarkDue(p)) return;
  const HOST_Canvas c{out, pitch, width, height};
  const int unit = HOST_Unit(c);
  // Within the 16 units, the words take 2 to 10, the bar 12 to 14 and the ticks 11 to 15.
  const int stripHeight = 16 * unit;
  const int top = height - stripHeight;
  // Opaque, so that the words stay clear of the names the game draws there.
  HOST_Fill(c, 0, top, width, stripHeight, kStripColour);
  const std::string time = HOST_PlaybackTime(p.shown) + " / " + HOST_PlaybackTime(p.end);
  HOST_Text(c, 4 * unit, top + 2 * unit, HOST_PlaybackState(p), unit, kTextColour);
  HOST_Text(c, width - 4 * unit - HOST_TextWidth(time, unit), top + 2 * unit, time, unit,
            kTextColour);
  // The bar: the frames played lit, a tick at each match's start.
  const int barLeft = 4 * unit;
  const int barWidth = width - 8 * unit;
  const int barTop = top + 12 * unit;
  HOST_Fill(c, barLeft, barTop, barWidth, 2 * unit, kTrackColour);
  const auto at = [&](std::uint32_t frame) {
    // The product is taken in 64 bits because width times frame can exceed 32. On a bar 312 wide
    // with an end of 1000, frame 250 lies 78 along.
    return barLeft + static_cast<int>(std::int64_t{barWidth} * std::min(frame, p.end) /
                                      std::max<std::uint32_t>(p.end, 1));
  };
  HOST_Fill(c, barLeft, barTop, at(p.shown) - barLeft, 2 * unit, kDoneColour);
  // Drawn after the lit part, so ticks already passed stay visible.
  for (const std::uint32_t start : p.matches) {
    HOST_Fill(c, at(start), barTop - unit, unit, 4 * unit, kTickColour);
  }
  // Comes last so that the box lies over the strip where a small picture makes them overlap.
  if (!p.stopped.empty()) DrawStopped(c, p.stopped);
}
