// The relay's side of an online run on the page (relay_link.h): the page's
// WebSocket to the relay (online.js) makes or joins the room, and once it is
// paired the datagrams go through it, or through the data channel two pages
// open between them. The program waits for what comes as on the page's
// timer, woken as soon as a message arrives.
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/net/protocol.h"
#include "platform/web/web.h"

namespace {
constexpr int kRoomMade = 1;
constexpr int kPaired = 2;
constexpr int kClosed = 3;
constexpr int kFailed = 4;

constexpr double kNsPerMs = 1e6;
// Waits are cut into slices this long to ask cancelled().
constexpr double kSliceMs = 100.0;
// The most of a relay's text (a code, a reason) the page takes.
constexpr int kMostText = 256;

std::array<std::uint8_t, kNetMaxDatagram> incoming{};
bool tryDirect = true;

std::string NetText() {
  std::array<char, kMostText> text{};
  const int length = WEB_NetText(text.data(), static_cast<int>(text.size()));
  return NET_Printable(std::string(text.data(), static_cast<std::size_t>(std::max(length, 0))));
}

// Waits until the relay's connection reaches the status (or a later one),
// the deadline passes or cancelled() says so.
bool AwaitStatus(int wanted, std::uint64_t deadline, bool (*cancelled)(), const std::string& late,
                 std::string* error) {
  for (;;) {
    const int status = WEB_NetStatus();
    if (status == kFailed) {
      *error = NetText();
      return false;
    }
    if (status == kClosed) {
      *error = "the relay closed the room";
      return false;
    }
    if (status >= wanted) return true;
    const std::uint64_t now = NET_Now();
    if (now >= deadline) {
      *error = late;
      return false;
    }
    if (cancelled != nullptr && cancelled()) {
      *error = "cancelled";
      return false;
    }
    WEB_NetWait(std::min(kSliceMs, std::ceil(static_cast<double>(deadline - now) / kNsPerMs)));
  }
}

void PageSend(const std::vector<std::uint8_t>& datagram) {
  if (datagram.empty() || datagram.size() > kNetMaxDatagram) return;
  WEB_NetSend(datagram.data(), static_cast<int>(datagram.size()));
}

NET_Received PageReceive(std::vector<std::uint8_t>* datagram, std::uint64_t deadline) {
  for (;;) {
    const int length = WEB_NetTake(incoming.data(), static_cast<int>(incoming.size()));
    if (length >= 0) {
      datagram->assign(incoming.begin(), incoming.begin() + length);
      return NET_Received::Datagram;
    }
    if (WEB_NetStatus() >= kClosed) return NET_Received::Gone;
    const std::uint64_t now = NET_Now();
    if (now >= deadline) return NET_Received::Nothing;
    WEB_NetWait(std::ceil(static_cast<double>(deadline - now) / kNsPerMs));
  }
}

// On the connection's wait, as the machine's sleeps (machine.cpp), until
// the time has passed.
void PageSleep(std::uint64_t nanoseconds) {
  const std::uint64_t until = NET_Now() + nanoseconds;
  for (std::uint64_t now = NET_Now(); now < until; now = NET_Now()) {
    WEB_NetWait(std::max(1.0, static_cast<double>(until - now) / kNsPerMs));
  }
}

constexpr NET_Link kPageLink{PageSend, PageReceive, WEB_NetClose, PageSleep};

void Open(const NET_Address& relay, int join, const std::string& code) {
  NET_Close();
  WEB_NetOpen(relay.host.c_str(), relay.port, join, code.c_str(), tryDirect ? 1 : 0);
  NET_UseLink(&kPageLink);
}

std::string NoAnswer(const NET_Address& relay) {
  return "no answer from the relay at " + NET_AddressText(relay) + " before the deadline";
}
}  // namespace

void WEB_RelayTryDirect(bool direct) { tryDirect = direct; }

bool NET_MakeRoom(const NET_Address& relay, std::uint64_t deadline, bool (*cancelled)(),
                  std::string* code, std::string* error) {
  Open(relay, 0, "");
  if (!AwaitStatus(kRoomMade, deadline, cancelled, NoAnswer(relay), error)) return false;
  return NET_ParseRoomCode(NetText(), code, error);
}

bool NET_AwaitRoomPeer(std::uint64_t deadline, bool (*cancelled)(), std::string* error) {
  return AwaitStatus(kPaired, deadline, cancelled, "nobody joined the room before the deadline",
                     error);
}

bool NET_JoinRoom(const NET_Address& relay, const std::string& code, std::uint64_t deadline,
                  bool (*cancelled)(), std::string* error) {
  std::string room;
  if (!NET_ParseRoomCode(code, &room, error)) return false;
  Open(relay, 1, room);
  return AwaitStatus(kPaired, deadline, cancelled, NoAnswer(relay), error);
}
