// The page's playback of a replay (docs/replays.md). The page hands over a
// replay's text; once it is read and its data files match the page's own,
// the run on the page's keys ends at its next suspension and the replay
// plays instead: the PC powered on as a scripted run of the replay's events
// at the recorded clock, each frame checked against the replay, shown at the
// recorded pace. Where a playback goes (its keys, its speeds, the mark over
// the picture) is platform/host/playback.h; this runs the PC there. A jump
// back powers the PC on again and runs it from the start to the frame
// wanted without showing the frames between, as a jump on does from where
// it is. Neither the page's keys nor its controllers reach the PC meanwhile.
#include "platform/host/playback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>

#include "platform/emu/replay.h"
#include "platform/host/pads.h"
#include "platform/web/web.h"

namespace {

// How a playback's run of the PC was stopped: to run it again from the
// start (a jump back), or to leave it (closed, or another replay handed over).
constexpr int kStopRestart = 100;
constexpr int kStopLeave = 101;

// A paused or stopped playback looks for the page's requests this often
// (a request wakes it at once as well).
constexpr double kIdleMs = 100.0;
// Periods of the pace that came later than this (a busy or hidden page, a
// jump just run) are dropped rather than caught up.
constexpr double kMostLagMs = 250.0;
// The page's requests wait at most this many deep (a key held repeating).
constexpr std::size_t kMostRequests = 64;

// A playback key or a jump of the progress bar, as the page asked.
struct Request {
  bool seek = false;
  HOST_PlaybackAction action = HOST_PlaybackAction::Pause;
  std::uint32_t frame = 0;  // of a seek
};

struct Player {
  std::optional<EMU_Replay> opened;  // handed over, waiting to play
  bool closeAsked = false;
  bool running = false;  // a playback has the PC
  EMU_Replay replay;
  HOST_Playback playback;
  std::string difference;  // why the playback stopped, in the replay's words
  EMU_ScriptedRun run;
  std::size_t nextCheck = 0;
  // A jump: the frames before seekTo run unseen; restart when the frame
  // lies at or behind the PC's.
  std::uint32_t seekTo = 0;
  bool restart = false;
  std::uint32_t checkedTo = 0;  // every frame up to this one agreed with the replay
  // The page's requests, taken once the frame of the one before is shown,
  // so that three steps are three frames.
  std::deque<Request> requests;
  double periodMs = 0;    // of the recorded pace
  double nextPeriod = 0;  // the page's clock at the next period's start
  double lastYield = 0;
};
Player player;

std::string refusal;
std::string info;
std::string pictureHash;

// Leaves the playback's run when the page asked for it.
void LeaveIfAsked() {
  if (player.opened || player.closeAsked) EMU_Stop(kStopLeave);
}

void Sleep(double ms) {
  WEB_Sleep(ms);
  player.lastYield = WEB_Now();
  LeaveIfAsked();
}

// A request moves the playback; a jump runs the frames up to its frame
// unseen, from power-on when the frame is not ahead of the PC's.
void Apply(const Request& request) {
  const std::optional<std::uint32_t> jump =
      request.seek ? HOST_PlaybackSeek(&player.playback, request.frame)
                   : HOST_PlaybackAct(&player.playback, request.action);
  if (jump) {
    player.seekTo = *jump;
    if (*jump <= EMU_FramesWritten()) player.restart = true;
  }
  WEB_PictureChanged();  // the mark shows the key
}

bool TakeRequest() {
  if (player.requests.empty()) return false;
  const Request request = player.requests.front();
  player.requests.pop_front();
  Apply(request);
  return true;
}

// Lets the page run while frames run unseen or flat out. A click on the bar
// meanwhile goes there at once; a jump back starts the run again.
void KeepResponsive() {
  if (WEB_Now() - player.lastYield < kYieldEveryMs) return;
  WEB_Yield();
  player.lastYield = WEB_Now();
  LeaveIfAsked();
  if (player.seekTo > EMU_FramesWritten() && !player.requests.empty() &&
      player.requests.front().seek) {
    TakeRequest();
  }
  if (player.restart) EMU_Stop(kStopRestart);
}

// The frame is the one on the screen now.
void Present(std::uint32_t frame) {
  HOST_PlaybackShown(&player.playback, frame);
  WEB_PictureChanged();
}

// The periods of the pace passed on the page's clock move the playback on.
void FollowPace() {
  const double now = WEB_Now();
  if (now - player.nextPeriod > kMostLagMs) player.nextPeriod = now;
  std::uint64_t periods = 0;
  while (now >= player.nextPeriod) {
    ++periods;
    player.nextPeriod += player.periodMs;
  }
  if (periods == 0) return;
  const bool marked = player.playback.markLeft > 0;
  HOST_PlaybackAdvance(&player.playback, periods);
  if (marked) WEB_PictureChanged();  // the mark's time and bar, or the mark gone
}

// Sleeps until the next period of the pace, or longer while paused; a
// request of the page wakes it early.
void SleepForPace() {
  if (player.playback.paused) {
    Sleep(kIdleMs);
    return;
  }
  const double ms = player.nextPeriod - WEB_Now();
  if (ms >= kShortestSleepMs) {
    Sleep(std::floor(ms));
  } else if (WEB_Now() - player.lastYield >= kYieldEveryMs) {
    WEB_Yield();
    player.lastYield = WEB_Now();
    LeaveIfAsked();
  }
}

// Keeps the frame on the screen until the playback wants a later one. The
// page's requests are taken here, one for each frame that a step or a jump
// moves to (flat out, at every frame).
void HoldAt(std::uint32_t frame) {
  for (;;) {
    LeaveIfAsked();
    if (player.restart) EMU_Stop(kStopRestart);
    if (player.seekTo > frame) return;
    if ((player.playback.target <= frame || HOST_PlaybackFlatOut(player.playback)) &&
        TakeRequest()) {
      continue;
    }
    if (WEB_PageIsHidden()) {
      Sleep(kIdleMs);  // the pace drops the periods meanwhile
      continue;
    }
    FollowPace();
    if (player.playback.target > frame) {
      KeepResponsive();
      return;
    }
    SleepForPace();
  }
}

// The playback cannot go on: it stays where it is, saying why, until the
// page closes it or hands over another replay.
void StopWith(const std::string& difference, std::uint32_t frame) {
  player.difference = difference;
  player.playback.stopped = "THE REPLAY DIFFERS AT FRAME " + std::to_string(frame);
  player.seekTo = 0;
  WEB_PictureChanged();
  while (!player.opened && !player.closeAsked) {
    WEB_Sleep(kIdleMs);
  }
}

// The replay's checks of the frame; the first that differs stops the
// playback there.
void Check(std::uint32_t frame) {
  const std::string line = EMU_StateLine(frame, EMU_Ticks(), EMU_Display().mode);
  const std::optional<std::string> difference = EMU_ReplayCheckFrame(
      player.replay, &player.nextCheck, frame, line, EMU_Display().video.data());
  if (difference) {
    Present(frame);
    StopWith(*difference, frame);
    EMU_Stop(kStopLeave);
  }
  player.checkedTo = std::max(player.checkedTo, frame);
}

// Every written frame: checked, then shown unless a jump runs past it. A
// jump back runs again through frames that agreed with the replay before,
// the same run from the same power-on: those it does not check again (the
// state line is most of a frame's cost in the page), but the frame it
// shows.
void Frame(std::uint32_t frame) {
  if (frame > player.checkedTo || frame >= player.seekTo) Check(frame);
  if (frame < player.seekTo) {
    KeepResponsive();
    return;
  }
  // The pace starts afresh from a jump's frame.
  if (player.seekTo != 0) player.nextPeriod = WEB_Now() + player.periodMs;
  player.seekTo = 0;
  Present(frame);
  HoldAt(frame);
}

// One run of the PC through the replay, from power-on.
EMU_RunEnd RunFromStart(std::uint32_t memory) {
  player.run = EMU_ScriptedRun{};
  player.run.events = player.replay.events;
  player.run.frames = std::max<std::uint32_t>(player.replay.header.end, 1);
  player.run.frameUnits = player.replay.header.clock;
  player.run.atFrame = Frame;
  EMU_Host host = EMU_ScriptedHost(&player.run);
  host.hold = KeepResponsive;
  EMU_PowerOn(host, memory);
  // The replay has the computer pilots' keys as keys.
  PILOT_Start(PILOT_Options{});
  player.nextCheck = 0;
  player.restart = false;
  return EMU_RunProgram();
}

// Plays the replay until the page leaves it; runs again from the start for
// every jump back.
void Play(std::uint32_t memory) {
  player.playback = HOST_PlaybackOf(player.replay.header);
  player.difference.clear();
  player.periodMs = 1000.0 * HOST_PlaybackPeriodSeconds(player.replay.header.pace);
  player.nextPeriod = WEB_Now() + player.periodMs;
  player.seekTo = 0;
  player.checkedTo = 0;
  for (;;) {
    const EMU_RunEnd end = RunFromStart(memory);
    if (end.ending == EMU_Ending::Stopped && end.status == kStopRestart) continue;
    if (end.ending == EMU_Ending::Stopped && end.status == kStopLeave) return;
    // The program ended, or waits for a key no event gives, before the
    // recorded run did: it differs there.
    const std::uint32_t frame = EMU_FramesWritten();
    std::string why = "the program ended, the recorded run went on to frame " +
                      std::to_string(player.replay.header.end);
    if (end.ending == EMU_Ending::Stopped && !end.message.empty()) why = end.message;
    StopWith("the replay differs at frame " + std::to_string(frame) + ": " + why, frame);
    return;
  }
}

std::string Flag(bool value) { return value ? "true" : "false"; }

// A refusal for the page: the reader's message quotes the line it stopped
// at, which may be any bytes of any length; the page gets printable ASCII
// and a line's worth of it.
constexpr std::size_t kMostRefusalBytes = 240;
std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, kMostRefusalBytes)) {
    const auto byte = static_cast<unsigned char>(c);
    out += byte >= 0x20 && byte < 0x7F ? c : '?';
  }
  if (text.size() > kMostRefusalBytes) out += "...";
  return out;
}

// The replay in the text, read and its data files compared with the page's
// own (those packed into the page, in the program's current folder).
std::optional<EMU_Replay> ReadReplay(std::string_view text, std::string* error) {
  if (!EMU_IsReplay(text)) {
    *error = "it is not a replay (its first line is not \"# starduel replay N\")";
    return std::nullopt;
  }
  std::optional<EMU_Replay> replay = EMU_ReadReplay(text, error);
  if (replay && !EMU_ReplayDataMatches(replay->header, "", error)) replay.reset();
  return replay;
}
}  // namespace

bool WEB_ReplayWaiting() { return player.opened.has_value(); }

void WEB_LeaveForReplay() {
  if (player.opened) EMU_Stop(kStopLeave);
}

bool WEB_PlaybackRunning() { return player.running; }

void WEB_PlayReplays(std::uint32_t memory) {
  player.running = true;
  HOST_PadsBlock(true);
  while (player.opened && !player.closeAsked) {
    player.replay = std::move(*player.opened);
    player.opened.reset();
    player.requests.clear();
    Play(memory);
  }
  player.closeAsked = false;
  player.running = false;
  HOST_PadsBlock(false);
}

void WEB_DrawPlaybackMark(std::uint32_t* argb) {
  if (!player.running) return;
  HOST_DrawPlaybackMark(player.playback, argb, kScreenWidth, kScreenWidth, kScreenHeight);
}

extern "C" {
int WEB_OpenReplay(const char* text, std::size_t length) {
  if (WEB_IsOnline()) {
    refusal = "a replay plays once the online run has ended";
    return 0;
  }
  std::string error;
  std::optional<EMU_Replay> replay =
      ReadReplay(text != nullptr ? std::string_view(text, length) : std::string_view{}, &error);
  if (!replay) {
    refusal = Printable(error);
    return 0;
  }
  player.opened = std::move(replay);
  player.closeAsked = false;
  return 1;
}

const char* WEB_ReplayRefusal() { return refusal.c_str(); }

void WEB_PlaybackAct(int action) {
  if (!player.running || action < 0 || action > static_cast<int>(HOST_PlaybackAction::End) ||
      player.requests.size() >= kMostRequests) {
    return;
  }
  player.requests.push_back({.action = static_cast<HOST_PlaybackAction>(action)});
}

void WEB_PlaybackSeek(std::uint32_t frame) {
  if (!player.running || player.requests.size() >= kMostRequests) return;
  player.requests.push_back({.seek = true, .frame = frame});
}

void WEB_PlaybackClose() {
  if (!player.running) return;
  player.closeAsked = true;
  player.opened.reset();
  player.requests.clear();
}

// The playback as the page shows it, JSON of numbers and of the
// playback's own words.
const char* WEB_PlaybackInfo() {
  const HOST_Playback& p = player.playback;
  const bool seeking = player.running && player.difference.empty() &&
                       (player.restart || player.seekTo > EMU_FramesWritten());
  std::string matches;
  for (const std::uint32_t start : p.matches) {
    matches += (matches.empty() ? "" : ",") + std::to_string(start);
  }
  info = "{\"playing\":" + Flag(player.running) + ",\"shown\":" + std::to_string(p.shown) +
         ",\"end\":" + std::to_string(p.end) + ",\"paused\":" + Flag(p.paused) +
         ",\"speed\":" + std::to_string(kPlaybackSpeeds[p.speed]) + ",\"state\":\"" +
         HOST_PlaybackState(p) + "\",\"time\":\"" + HOST_PlaybackTime(p.shown) +
         "\",\"length\":\"" + HOST_PlaybackTime(p.end) + "\",\"seeking\":" + Flag(seeking) +
         ",\"seekTo\":" + std::to_string(player.seekTo) +
         ",\"at\":" + std::to_string(EMU_FramesWritten()) + ",\"matches\":[" + matches + "]}";
  return info.c_str();
}

const char* WEB_PlaybackStopped() { return player.difference.c_str(); }

// The runner's --hashes value of the picture in video memory now.
const char* WEB_PictureHash() {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(EMU_ReplayHash(
                    {reinterpret_cast<const char*>(EMU_Display().video.data()), kScreenBytes})));
  pictureHash = text;
  return pictureHash.c_str();
}
}
