// The game in a window (WINDOW_Main). The program runs on its own thread as
// on a PC of its own; this thread owns the window: it pumps host events,
// hands key bytes to the PC's keyboard as interrupts would, shows the newest
// video memory at most once per host refresh, pauses the PC, grabs the
// keyboard during a match, and turns a closed window or SIGINT or SIGTERM
// into the host's request to end.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <random>
#include <system_error>
#include <thread>

#include "platform/emu/framed.h"
#include "platform/host/note_mark.h"
#include "platform/host/pause_mark.h"
#include "platform/sdl/pads.h"
#include "platform/sdl/window.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr int kIdleWaitMs = 50;   // how soon a signal is noticed when nothing happens
constexpr int kHiddenPollMs = 5;  // how often a hidden window looks for events
constexpr auto kNoticeTime = std::chrono::seconds(2);  // a notice in the title stays this long
constexpr auto kNoteTime = std::chrono::seconds(4);    // an online note over the picture
constexpr auto kOnlineEnd = std::chrono::milliseconds(500);  // an online end, shown at least
const std::string kTitle = "Starduel";

std::atomic<bool> signalled{false};
std::atomic<int> finalStatus{-1};  // the exit status once the program has ended
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// While the program runs a signal asks it to end; once it has ended (a fatal
// message box may still be open) the process leaves with its status.
void OnSignal(int) {
  const int status = finalStatus.load();
  if (status >= 0) _exit(status);
  signalled = true;
}

}  // namespace

// A second SIGINT or SIGTERM finds the default action again and ends the
// program at once, should its shut-down ever hang.
void WINDOW_InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool WINDOW_Signalled() { return signalled.load(); }

namespace {

struct Host {
  WINDOW_Options options;
  std::uint32_t wakeEvent = 0;
  WINDOW_Display display;  // the newest copy of the PC's display
  WINDOW_Display picture;  // online: the last display in a graphics mode
  bool fresh = false;      // display not shown yet
  bool redraw = false;     // the window needs drawing again
  Clock::time_point nextPresent{};
  std::array<bool, SDL_NUM_SCANCODES> held{};  // keys whose make code was sent
  // Pause: asked for with the Pause key, or while the window is minimised
  // or has lost the focus it had.
  bool pauseKey = false;
  bool focused = false;
  bool hadFocus = false;
  bool paused = false;   // the PC is frozen
  bool grabbed = false;  // the keyboard is grabbed
  std::string title = kTitle;
  std::string note;  // online: shown over the picture until noteUntil
  std::uint32_t dropped = 0;
  Clock::time_point noteUntil{};
  std::string notice;  // shown in the title until noticeUntil
  Clock::time_point noticeUntil{};
};
Host host;

EMU_Key KeyAt(SDL_Scancode scancode) {
  SDL_Keysym keysym{};
  keysym.scancode = scancode;
  return *WINDOW_KeyOf(keysym);
}

// Sends the break code of every held key, so that none stays down.
void ReleaseHeldKeys() {
  for (std::size_t i = 0; i < host.held.size(); ++i) {
    if (!host.held[i]) continue;
    host.held[i] = false;
    EMU_HostKey(EMU_KeySource::Keyboard, KeyAt(static_cast<SDL_Scancode>(i)), false);
  }
}

// F12: the picture saved, and said so in the title.
void SaveScreenshot() {
  WINDOW_TakeDisplay(&host.display);
  const std::optional<std::string> name = WINDOW_SaveScreenshot(host.display);
  host.notice = name ? kTitle + ": saved " + *name : kTitle + ": the screenshot was not saved";
  host.noticeUntil = Clock::now() + kNoticeTime;
}

// Pause, F11 and F12 belong to the window; every other key goes to the PC,
// its typematic repeats as repeated make codes, but none while it is paused.
// The keyboard is one source of PC keys beside the controllers: a key they
// hold too goes up when the last of them lets go.
void HandleKey(const SDL_KeyboardEvent& event) {
  const SDL_Scancode scancode = event.keysym.scancode;
  const bool down = event.type == SDL_KEYDOWN;
  if (scancode == SDL_SCANCODE_PAUSE || scancode == SDL_SCANCODE_F11 ||
      scancode == SDL_SCANCODE_F12) {
    if (!down || event.repeat != 0) return;
    if (scancode == SDL_SCANCODE_PAUSE) {
      host.pauseKey = !host.pauseKey;
    } else if (scancode == SDL_SCANCODE_F11) {
      WINDOW_ToggleFullscreen();
    } else {
      SaveScreenshot();
    }
    return;
  }
  const std::optional<EMU_Key> key = WINDOW_KeyOf(event.keysym);
  if (!key) return;
  if (down && host.paused) return;
  if (down && host.held[scancode]) {
    EMU_HostRepeat(EMU_KeySource::Keyboard, *key);
  } else if (down) {
    host.held[scancode] = true;
    EMU_HostKey(EMU_KeySource::Keyboard, *key, true);
  } else if (host.held[scancode]) {
    host.held[scancode] = false;
    EMU_HostKey(EMU_KeySource::Keyboard, *key, false);
  }
}

void HandleWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE: WINDOW_RequestQuit(); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: host.focused = host.hadFocus = true; break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      host.focused = false;
      ReleaseHeldKeys();
      break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: host.redraw = true; break;
    default: break;
  }
}

void HandleEvent(const SDL_Event& event) {
  if (event.type == host.wakeEvent) {
    WINDOW_WakeHandled();
    return;
  }
  if (WINDOW_HandlePadEvent(event, SDL_GetTicks64())) return;
  switch (event.type) {
    case SDL_QUIT: WINDOW_RequestQuit(); break;
    case SDL_WINDOWEVENT: HandleWindowEvent(event.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: HandleKey(event.key); break;
    default: host.redraw = WINDOW_HandleRenderEvent(event) || host.redraw; break;
  }
}

bool Online() { return host.options.online.mode != WINDOW_OnlineMode::None; }
bool Graphics() { return host.display.vga.mode != kModeText; }

// Online, a note in text mode is how the run ended (the screens of text
// mode have none): the window stays, with the last picture of the game.
bool EndNoted() { return Online() && !Graphics() && !host.display.note.empty(); }

// The display the window shows: the PC's, or the last picture under an
// online run's end.
const WINDOW_Display& Shown() { return EndNoted() ? host.picture : host.display; }

// A new display to show; online its picture is kept while it is the game's.
void TookDisplay() {
  host.fresh = true;
  if (Online() && Graphics()) host.picture = host.display;
}

// Shows the window in the graphics mode and hides it in text mode, but for
// an online run's end.
void FollowVideoMode() {
  const bool shown = Graphics() || EndNoted();
  if (shown == WINDOW_Visible()) return;
  WINDOW_Show(shown);
  if (!shown) ReleaseHeldKeys();
  host.redraw = true;
}

// Freezes the PC while the window is paused; only a window that shows the
// game pauses, so text mode (start-up, shut-down, a fatal message) never
// waits. A new pause releases every held key.
void FollowPause() {
  if (!WINDOW_Visible()) host.pauseKey = false;
  const bool away = WINDOW_Minimised() || (host.hadFocus && !host.focused);
  // Online the other player's machine goes on: this one never pauses.
  const bool paused = !Online() && WINDOW_Visible() && (host.pauseKey || away);
  if (paused == host.paused) return;
  host.paused = paused;
  if (paused) ReleaseHeldKeys();
  WINDOW_BlockPads(paused);
  WINDOW_SetPaused(paused);
  host.redraw = true;
}

// During a match (the program's keyboard routine installed) a focused
// window takes every key, so the desktop's shortcuts reach the pilots.
void FollowGrab() {
  const bool grab = host.options.grab && WINDOW_Visible() && host.focused && !host.paused &&
                    !WINDOW_Minimised() && !EMU_BiosOwnsKeyboard();
  if (grab == host.grabbed) return;
  host.grabbed = grab;
  WINDOW_GrabKeyboard(grab);
}

std::string PlainTitle() {
  if (!host.display.waiting.empty()) return kTitle + " (" + host.display.waiting + ")";
  switch (host.options.online.mode) {
    case WINDOW_OnlineMode::Host: return kTitle + " (online, the left ship)";
    case WINDOW_OnlineMode::Join: return kTitle + " (online, the right ship)";
    case WINDOW_OnlineMode::None: break;
  }
  return host.paused ? kTitle + " (paused)" : kTitle;
}

void FollowTitle() {
  const bool notice = !host.notice.empty() && Clock::now() < host.noticeUntil;
  const std::string title = notice ? host.notice : PlainTitle();
  if (title == host.title) return;
  host.title = title;
  WINDOW_SetTitle(title);
}

// Online, a note is shown for a few seconds from the moment it changes, and
// again when a key press was dropped on a screen the other player drives.
void FollowNote() {
  if (host.display.note == host.note && host.display.dropped == host.dropped) return;
  host.note = host.display.note;
  host.dropped = host.display.dropped;
  host.noteUntil = Clock::now() + kNoteTime;
  host.redraw = true;
}

void DrawNote(std::uint32_t* out, std::size_t pitch, int width, int height) {
  HOST_DrawNoteMark(host.note, out, pitch, width, height);
}

WINDOW_Mark MarkOf(Clock::time_point now) {
  if (host.paused) return HOST_DrawPauseMark;
  if (!host.note.empty() && now < host.noteUntil) return DrawNote;
  return nullptr;
}

// Presents the newest display unless the last present was less than three
// quarters of a host refresh ago: with vsync the present waits for the
// refresh anyway, and without it this keeps the rate near the refresh rate.
// Returns how long the event wait may last.
int PresentIfDue() {
  if (!WINDOW_Visible() || (!host.fresh && !host.redraw)) return kIdleWaitMs;
  const Clock::time_point now = Clock::now();
  if (now < host.nextPresent) {
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(host.nextPresent - now);
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, wait.count()));
  }
  WINDOW_Present(Shown(), host.redraw, MarkOf(now));
  host.fresh = host.redraw = false;
  const auto gap = std::chrono::duration<double>(WINDOW_RefreshSeconds() * 0.75);
  host.nextPresent = now + std::chrono::duration_cast<Clock::duration>(gap);
  return kIdleWaitMs;
}

// Waits up to timeout ms for an event while the window is shown. SDL wakes
// that wait from the program's thread with an X event sent to the window;
// one sent while the program shuts down could reach the X server after the
// window is gone, and the BadWindow error would end the process with 1. So
// while the window is hidden (before the graphics start, after they end)
// the loop looks for events every few milliseconds instead of waiting.
bool WaitForEvent(SDL_Event* event, int timeout) {
  if (WINDOW_Visible()) return SDL_WaitEventTimeout(event, timeout) != 0;
  if (SDL_PollEvent(event) != 0) return true;
  SDL_Delay(static_cast<std::uint32_t>(std::min(timeout, kHiddenPollMs)));
  return false;
}

void RunHost() {
  int wait = kIdleWaitMs;
  while (!WINDOW_ProgramEnded()) {
    SDL_Event event;
    WINDOW_ReadPads(SDL_GetTicks64());
    if (WaitForEvent(&event, std::min(wait, WINDOW_PadWaitMs(SDL_GetTicks64())))) {
      HandleEvent(event);
      while (SDL_PollEvent(&event) != 0) HandleEvent(event);
    }
    if (signalled.load()) WINDOW_RequestQuit();
    if (WINDOW_TakeDisplay(&host.display)) TookDisplay();
    FollowVideoMode();
    FollowPause();
    FollowGrab();
    FollowTitle();
    FollowNote();
    wait = PresentIfDue();
  }
}

// An online run that ended early, or that the other player left, leaves
// its message over the picture for a moment before the window goes (it is
// on standard error as well): half a second from when it came, which may
// have been while the connection closed.
void HoldOnlineEnd() {
  if (!Online()) return;
  if (WINDOW_TakeDisplay(&host.display)) TookDisplay();
  FollowVideoMode();
  FollowNote();
  if (!WINDOW_Visible() || host.note.empty()) return;
  WINDOW_Present(Shown(), true, DrawNote);
  std::this_thread::sleep_until(host.noteUntil - kNoteTime + kOnlineEnd);
}

// The program's last wake-ups of the event wait may still be on their way
// to the X server on SDL's other connection when its thread has ended; the
// window goes only once they have landed, or the server would answer one
// with BadWindow, which ends the process with 1. A few milliseconds are
// plenty: they were sent before the thread ended.
void LetWakeUpsLand() {
  constexpr std::uint32_t kLandingMs = 30;
  SDL_Delay(kLandingMs);
  SDL_PumpEvents();
}

// A seed of the host's randomness, 64 bits of it; a host that has none gives
// the steady clock's count, which differs from run to run as well.
std::uint64_t DrawSeed() {
  try {
    std::random_device device;
    return (std::uint64_t{device()} << 32U) | device();
  } catch (const std::exception&) {
    return static_cast<std::uint64_t>(Clock::now().time_since_epoch().count());
  }
}

// With a computer flying, the pilots' options go to standard output, their
// seed drawn anew unless --pilot-seed gave it: each run can be played again.
void AnnouncePilots(WINDOW_Options* options) {
  const PILOT_Options& pilots = options->pilots;
  if (!pilots.flies[0] && !pilots.flies[1]) return;
  if (!options->pilotSeedGiven) options->pilots.seed = DrawSeed();
  std::printf("starduel: %s\n", PILOT_Describe(pilots).c_str());
  std::fflush(stdout);
}

// Something that ends the process with exit() while the program still runs
// (the X library does so when the display goes away) must not run the static
// destructors under the program's feet, where it could crash or wait forever
// on a condition the program waits on: it leaves at once instead.
void LeaveAtOnceWhileRunning() {
  if (WINDOW_ProgramEnded()) return;
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(1);
}

// The console text as a message box shows it: printable ASCII and line breaks.
std::string MessageText(const std::string& console) {
  std::string text;
  for (const char c : console) {
    if (c == '\r') continue;
    text += (c == '\n' || (c >= 0x20 && c < 0x7F)) ? c : '?';
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Starts SDL's video on a window system. Probing the window systems that are
// not there may print to standard error; that stays quiet, so a machine
// without a display gets the one line WINDOW_Main prints. SDL falls back to
// drivers that draw nowhere; those count as no display unless
// SDL_VIDEODRIVER names them.
bool StartVideoOnce(std::string* reason) {
  std::fflush(stderr);
  const int savedError = dup(STDERR_FILENO);
  const int quiet = open("/dev/null", O_WRONLY);
  if (savedError >= 0 && quiet >= 0) dup2(quiet, STDERR_FILENO);
  if (quiet >= 0) close(quiet);
  const bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
  std::fflush(stderr);
  if (savedError >= 0) {
    dup2(savedError, STDERR_FILENO);
    close(savedError);
  }
  if (!started) {
    *reason = SDL_GetError();
    return false;
  }
  const std::string driver = SDL_GetCurrentVideoDriver();
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") &&
      (chosen == nullptr || SDL_strcasecmp(chosen, driver.c_str()) != 0)) {
    *reason = "no window system found";
    SDL_Quit();
    return false;
  }
  return true;
}

}  // namespace

// A display that is named but does not answer at once (a window system
// still starting, or a busy machine) gets more tries, for about 3 s.
bool WINDOW_StartVideo(std::string* reason) {
  constexpr int kNamedAttempts = 10;
  constexpr std::uint32_t kBetweenMs = 300;
  const bool displayNamed =
      std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
  const int attempts = displayNamed ? kNamedAttempts : 1;
  for (int attempt = 1;; ++attempt) {
    if (StartVideoOnce(reason)) {
      reason->clear();  // an earlier attempt's reason is no longer true
      return true;
    }
    if (attempt >= attempts) return false;
    SDL_Delay(kBetweenMs);
  }
}

int WINDOW_Main(int argc, char** argv) {
  if (const std::optional<int> status = WINDOW_ParseOptions(argc, argv, &host.options)) {
    return *status;
  }
  if (!host.options.replay.empty()) {
    // The files named are the caller's, not the game folder's.
    host.options.replay = std::filesystem::absolute(host.options.replay).string();
    if (!host.options.playbackLog.empty()) {
      host.options.playbackLog = std::filesystem::absolute(host.options.playbackLog).string();
    }
    if (std::string folderError; !WINDOW_EnterFolder(host.options, &folderError)) {
      std::fprintf(stderr, "starduel: %s\n", folderError.c_str());
      return 1;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return WINDOW_PlaybackMain(host.options);
  }
  if (const std::optional<int> refused = WINDOW_CheckReplayFile(&host.options)) return *refused;
  if (std::string recordError; !WINDOW_OpenRecords(host.options, &recordError)) {
    std::fprintf(stderr, "starduel: %s\n", recordError.c_str());
    return 1;
  }
  if (std::string folderError; !WINDOW_EnterFolder(host.options, &folderError)) {
    std::fprintf(stderr, "starduel: %s\n", folderError.c_str());
    return 1;
  }
  WINDOW_InstallSignalHandlers();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  std::string reason;
  if (!WINDOW_StartVideo(&reason)) {
    std::fprintf(stderr, "starduel: no display to open the game window on (%s)\n", reason.c_str());
    return 1;
  }
  std::string error;
  host.wakeEvent = SDL_RegisterEvents(1);
  if (host.wakeEvent == static_cast<std::uint32_t>(-1)) {
    error = "no SDL event type left";
  } else if (WINDOW_Open(host.options.fullscreen, &error)) {
    SDL_StopTextInput();  // keys are read as keys, not as composed text
    WINDOW_StartPads();
  }
  if (!error.empty()) {
    std::fprintf(stderr, "starduel: %s\n", error.c_str());
    SDL_Quit();
    return 1;
  }
  AnnouncePilots(&host.options);
  WINDOW_OpenReplay(host.options);
  WINDOW_StartMachine(host.wakeEvent, host.options);
  std::atexit(LeaveAtOnceWhileRunning);
  int status = 1;
  try {
    std::thread program([&status] { status = WINDOW_RunProgram(); });
    RunHost();
    program.join();
    HoldOnlineEnd();
    LetWakeUpsLand();
    std::fflush(stdout);
    finalStatus = status & 0xFF;
    WINDOW_InstallSignalHandlers();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "starduel: cannot start the program: %s\n", e.what());
    WINDOW_Close();
    SDL_Quit();
    return 1;
  }
  WINDOW_Close();
  if (WINDOW_ExitCalled() && status != 0) {
    const std::string text = MessageText(WINDOW_ConsoleText());
    if (!text.empty()) {
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Starduel", text.c_str(), nullptr);
    }
  }
  SDL_Quit();
  return status;
}
