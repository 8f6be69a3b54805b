// A replay played in the window (starduel --replay FILE). The replay's
// engine (replay_engine.cpp) plays it on the emulated PC in processes of its
// own; this thread owns the window, turns the playback keys into where the
// playback goes (platform/host/playback.h) at the recorded pace, and shows
// the engine's newest frame with the playback mark over it. No key of the
// keyboard or a controller reaches the game: it gets the replay's alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/emu/scripted.h"
#include "platform/host/playback.h"
#include "platform/sdl/window.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr int kStatusRefused = 5;  // as the runner's: the replay cannot play, or differs
constexpr std::uintmax_t kLargestReplay = std::uintmax_t{256} << 20;  // a day of play

struct Playback {
  HOST_Playback state;
  WINDOW_Display display;
  bool fresh = false;      // a frame not shown yet
  bool markShown = false;  // the last present drew the mark
  bool redraw = true;
  bool quit = false;
  int status = 0;
  Clock::duration period{};
  Clock::time_point origin;
  std::uint64_t periods = 0;  // periods of the recorded pace counted so far
  std::optional<std::pair<std::uint32_t, Clock::time_point>> seek;  // a jump under way
  std::FILE* log = nullptr;                                         // --playback-log
};
Playback playback;

void DrawMark(std::uint32_t* out, std::size_t pitch, int width, int height) {
  HOST_DrawPlaybackMark(playback.state, out, pitch, width, height);
}

void Log(const char* format, unsigned long long a, unsigned long long b) {
  if (playback.log == nullptr) return;
  std::fprintf(playback.log, format, a, b);
  std::fflush(playback.log);
}

std::optional<std::string> ReadFile(const std::string& path, std::string* error) {
  std::error_code failed;
  const std::uintmax_t size = std::filesystem::file_size(path, failed);
  if (!failed && size > kLargestReplay) {
    *error = "it is larger than any replay (" + std::to_string(size) + " bytes)";
    return std::nullopt;
  }
  std::optional<std::string> text = EMU_ReadBytes(path);
  if (!text) *error = "it cannot be read";
  return text;
}

// The replay read, checked and its engine started; nothing and a message
// on standard error when it cannot play.
std::optional<EMU_Replay> OpenReplay(const std::string& path) {
  std::string error;
  std::optional<EMU_Replay> replay;
  if (const std::optional<std::string> text = ReadFile(path, &error)) {
    if (!EMU_IsReplay(*text)) {
      error = "it is not a replay: its first line is not \"# starduel replay N\"";
    } else {
      replay = EMU_ReadReplay(*text, &error);
    }
  }
  if (replay && !WINDOW_StartEngine(*replay, &error)) replay.reset();
  if (!replay) std::fprintf(stderr, "starduel: cannot play %s: %s\n", path.c_str(), error.c_str());
  return replay;
}

void Act(HOST_PlaybackAction action) {
  if (const std::optional<std::uint32_t> jump = HOST_PlaybackAct(&playback.state, action)) {
    WINDOW_EngineSeek(*jump);
    playback.seek = {*jump, Clock::now()};
  }
}

// The playback keys; a held step key steps on.
void HandleKey(const SDL_KeyboardEvent& event) {
  if (event.type != SDL_KEYDOWN) return;
  using A = HOST_PlaybackAction;
  const bool repeat = event.repeat != 0;
  switch (event.keysym.scancode) {
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_PERIOD: Act(A::Step); return;
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_COMMA: Act(A::StepBack); return;
    default: break;
  }
  if (repeat) return;
  switch (event.keysym.scancode) {
    case SDL_SCANCODE_SPACE:
    case SDL_SCANCODE_PAUSE: Act(A::Pause); break;
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_EQUALS:
    case SDL_SCANCODE_KP_PLUS: Act(A::Faster); break;
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_MINUS:
    case SDL_SCANCODE_KP_MINUS: Act(A::Slower); break;
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_N: Act(A::NextMatch); break;
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_P: Act(A::PreviousMatch); break;
    case SDL_SCANCODE_HOME: Act(A::Start); break;
    case SDL_SCANCODE_END: Act(A::End); break;
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_Q: playback.quit = true; break;
    case SDL_SCANCODE_F11: WINDOW_ToggleFullscreen(); break;
    case SDL_SCANCODE_F12: WINDOW_SaveScreenshot(playback.display); break;
    default: break;
  }
  playback.redraw = true;
}

void HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: playback.quit = true; break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: HandleKey(event.key); break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) playback.quit = true;
      playback.redraw = true;
      break;
    default: playback.redraw = WINDOW_HandleRenderEvent(event) || playback.redraw; break;
  }
}

// A difference stops the playback at its frame, once that frame is shown.
void FollowDifference() {
  HOST_Playback& p = playback.state;
  const auto difference = WINDOW_EngineDifference();
  if (!difference) return;
  if (p.target > difference->first) p.target = difference->first;
  if (p.shown != difference->first || !p.stopped.empty()) return;
  p.stopped = "THE REPLAY DIFFERS AT FRAME " + std::to_string(difference->first);
  std::fprintf(stderr, "starduel: %s\n", difference->second.c_str());
  playback.status = kStatusRefused;
  playback.redraw = true;
}

void TakeFrame() {
  const std::optional<std::uint32_t> frame = WINDOW_EngineTake(&playback.display);
  if (!frame) return;
  HOST_PlaybackShown(&playback.state, *frame);
  playback.fresh = true;
  const std::string_view pixels(reinterpret_cast<const char*>(playback.display.vga.video.data()),
                                playback.display.vga.video.size());
  Log("shown %llu %016llx\n", *frame, EMU_ReplayHash(pixels));
  if (playback.seek && playback.seek->first == *frame) {
    const auto took =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - playback.seek->second);
    Log("seek %llu %llu\n", *frame, static_cast<unsigned long long>(took.count()));
    playback.seek.reset();
  }
}

// The periods of the recorded pace since the last look move the playback on.
void Advance() {
  const auto since = Clock::now() - playback.origin;
  const auto periods = static_cast<std::uint64_t>(since / playback.period);
  HOST_PlaybackAdvance(&playback.state, periods - playback.periods);
  playback.periods = periods;
  FollowDifference();
  WINDOW_EngineWant(playback.state.target);
}

void PresentIfDue() {
  const bool mark = playback.state.paused || playback.state.markLeft > 0 ||
                    kPlaybackSpeeds[playback.state.speed] != 1 || !playback.state.stopped.empty();
  if (!playback.fresh && !playback.redraw && !mark && !playback.markShown) return;
  WINDOW_Present(playback.display, playback.redraw, DrawMark);
  playback.fresh = playback.redraw = false;
  playback.markShown = mark;
}

// Until the next period of the pace, or an event.
int WaitMs() {
  const auto next = playback.origin + playback.period * (playback.periods + 1);
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait, 1, 20));
}

void Run() {
  bool scoutLogged = false;
  while (!playback.quit && !WINDOW_Signalled()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, WaitMs()) != 0) {
      HandleEvent(event);
      while (SDL_PollEvent(&event) != 0) HandleEvent(event);
    }
    Advance();
    TakeFrame();
    PresentIfDue();
    if (!scoutLogged && WINDOW_EngineScouted() >= playback.state.end) {
      scoutLogged = true;
      const auto took =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - playback.origin);
      Log("checked %llu %llu\n", playback.state.end, static_cast<unsigned long long>(took.count()));
    }
  }
}
}  // namespace

int WINDOW_PlaybackMain(const WINDOW_Options& options) {
  const std::optional<EMU_Replay> replay = OpenReplay(options.replay);
  if (!replay) return kStatusRefused;
  if (!options.playbackLog.empty()) {
    playback.log = std::fopen(options.playbackLog.c_str(), "w");
    if (playback.log == nullptr) {
      std::fprintf(stderr, "starduel: cannot write %s\n", options.playbackLog.c_str());
      WINDOW_EndEngine();
      return 1;
    }
  }
  WINDOW_InstallSignalHandlers();
  // Each step its own reason: WINDOW_Open takes an empty one as no error.
  std::string reason;
  std::string error;
  if (!WINDOW_StartVideo(&reason) || !WINDOW_Open(options.fullscreen, &error)) {
    std::fprintf(stderr, "starduel: %s\n", reason.empty() ? error.c_str() : reason.c_str());
    WINDOW_EndEngine();
    return 1;
  }
  SDL_StopTextInput();
  WINDOW_SetTitle("Starduel replay: " + options.replay);
  WINDOW_Show(true);
  playback.state = HOST_PlaybackOf(replay->header);
  playback.period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(HOST_PlaybackPeriodSeconds(replay->header.pace)));
  playback.origin = Clock::now();
  Run();
  WINDOW_EndEngine();
  WINDOW_Close();
  SDL_Quit();
  if (playback.log != nullptr) std::fclose(playback.log);
  return playback.status;
}
