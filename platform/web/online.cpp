// Online play on the page: the run opened through the relay (the page that
// makes the room is the host), the session's options, the rule of each
// screen over the picture as the window shows it, and how the run ended.
// The frames themselves are the machine's (machine.cpp).
#include <algorithm>

#include "platform/host/note_mark.h"
#include "platform/net/local_keys.h"
#include "platform/net/protocol.h"
#include "platform/web/web.h"

namespace {
// A note is shown this long from the moment it changes, as in the window.
constexpr double kNoteMs = 4000.0;
// The host waits this long for the other player, as the window.
constexpr std::uint64_t kHostWaitNs = 600ULL * 1000000000ULL;
constexpr std::uint64_t kJoinWaitNs = 30ULL * 1000000000ULL;

constexpr const char* kOtherLeft = "the other player left the online run";

struct Online {
  bool on = false;
  bool leave = false;  // the page's player asked to leave
  NET_SessionOptions session;
  std::string ended;    // how the run ended, in capitals over the picture
  std::string waiting;  // while the run opens: what it waits for
  // The note shown: its text, the dropped presses it was shown for, and
  // until when (the page's clock); whether it is drawn on the picture now.
  std::string note;
  std::uint32_t dropped = 0;
  double noteUntil = 0;
  bool noteShown = false;
};
Online online;

void SayState(const std::string& json) { WEB_OnlineState(json.data(), json.size()); }

// A JSON string of the text, made printable (it may hold the other side's
// or the relay's words).
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : NET_Printable(text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool LeaveAsked() { return online.leave; }

void Say(const std::string& text) {
  const std::string line = "starduel: " + text + "\n";
  WEB_Console(line.data(), line.size());
}

void SetEnded(const std::string& text) {
  online.ended = HOST_NoteText(text);
  WEB_PictureChanged();
}

void SetWaiting(const std::string& text) {
  online.waiting = HOST_NoteText(text);
  WEB_PictureChanged();
}

// The note due now: what the opening waits for, how the run ended, else
// the rule of the screen shown. The first two stay while they hold.
std::string NoteNow() {
  if (!online.waiting.empty()) return online.waiting;
  if (!online.ended.empty()) return online.ended;
  return NET_ScreenNote(online.session.side);
}

bool NoteStays() { return !online.waiting.empty() || !online.ended.empty(); }
}  // namespace

bool WEB_IsOnline() { return online.on; }

bool WEB_OnlineConnect(const WEB_Online& options, NET_Peer* peer) {
  online = Online{};
  online.on = true;
  WEB_RelayTryDirect(options.direct);
  const bool hosting = options.mode == WEB_OnlineMode::Host;
  SayState(R"({"state":"connecting","relay":")" + NET_AddressText(options.relay) + "\"}");
  SetWaiting("connecting to the relay");
  const std::uint64_t deadline = NET_Now() + (hosting ? kHostWaitNs : kJoinWaitNs);
  std::string error;
  const auto roomMade = [](const std::string& code) {
    SayState(R"({"state":"waiting","room":")" + code + "\"}");
    SetWaiting("room " + code + ": waiting for the other player");
  };
  const bool connected =
      hosting ? NET_HostRoomRun(options.relay, deadline, LeaveAsked, roomMade, peer, &error)
              : NET_JoinRoomRun(options.relay, options.room, deadline, LeaveAsked, peer, &error);
  SetWaiting({});
  if (connected) return true;
  if (online.leave) error = "you left before the run began";
  Say(error);
  SetEnded(NET_Printable(error));
  NET_Close();
  SayState(R"({"state":"ended","message":)" + Quoted(error) + "}");
  online.on = false;
  return false;
}

const NET_SessionOptions* WEB_OnlineSession(const WEB_Online& options, const NET_Peer& peer) {
  NET_SessionOptions& session = online.session;
  session.side = peer.side;
  session.tickNs = NET_DisplayTickNs();
  session.quitRequested = LeaveAsked;
  NET_ChooseDelays(peer.roundTripUs, options.delay, &session);
  SayState("{\"state\":\"playing\",\"side\":" + std::to_string(peer.side) +
           ",\"roundTripUs\":" + std::to_string(peer.roundTripUs) +
           ",\"menuDelay\":" + std::to_string(session.menuDelay) +
           ",\"matchDelay\":" + std::to_string(session.matchDelay) + "}");
  return &session;
}

void WEB_OnlineTick() {
  const std::optional<std::uint8_t> left = NET_LeftBy();
  if (left && *left != online.session.side && online.ended.empty()) SetEnded(kOtherLeft);
}

void WEB_OnlineEnded(const EMU_RunEnd& end) {
  // A run the session stopped says why as the program's end (main.cpp).
  std::string message;
  if (end.ending == EMU_Ending::Stopped) {
    message = end.message;
    SetEnded(message);
    NET_Close();
  } else {
    NET_SessionEnd();
    const std::optional<std::uint8_t> left = NET_LeftBy();
    if (left && *left != online.session.side) {
      message = kOtherLeft;
      Say(message);
    }
  }
  SayState(R"({"state":"ended","message":)" + Quoted(message) + ",\"stats\":" + NET_StatsJson() +
           "}");
  online.on = false;
}

void WEB_FollowOnlineNote() {
  if (!online.on && !NoteStays()) return;
  const std::string note = NoteNow();
  const double now = WEB_Now();
  if (note != online.note || NET_DroppedPresses() != online.dropped) {
    online.note = note;
    online.dropped = NET_DroppedPresses();
    online.noteUntil = now + kNoteMs;
  }
  const bool shown = !online.note.empty() && (now < online.noteUntil || NoteStays());
  if (shown != online.noteShown) {
    online.noteShown = shown;
    WEB_PictureChanged();
  }
}

void WEB_DrawOnlineNote(std::uint32_t* argb) {
  if (online.noteShown) {
    HOST_DrawNoteMark(online.note, argb, kScreenWidth, kScreenWidth, kScreenHeight);
  }
}

extern "C" void WEB_OnlineLeave() { online.leave = true; }
