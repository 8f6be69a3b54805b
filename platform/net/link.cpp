// What every connection of an online run shares, whatever carries it: the
// addresses, the clock, and the procedures of the link that is open (ENet's
// socket, the relay's WebSocket, a page's), through which the session and
// the opening send and receive.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/net/protocol.h"
#include "platform/net/relay_link.h"
#include "platform/net/transport.h"

namespace {
// The longest host name DNS allows.
constexpr std::size_t kMaxHostName = 253;

// The open link; none before a connection opens and after it closed: then
// nothing goes out and nothing comes.
const NET_Link* gLink = nullptr;
}  // namespace

// Takes a host or a bracketed IPv6 address, each with or without :PORT, and uses defaultPort where
// no port is written. *address is assigned last, so a failed parse leaves it as it was and sets
// only *error.
bool NET_ParseAddress(std::string_view text, NET_Address* address, std::string* error,
                      std::uint16_t defaultPort) {
  const std::string quoted = "'" + std::string(text) + "'";
  std::string_view host = text;
  std::string_view port;
  bool hasPort = false;
  const bool bracketed = text.starts_with('[');
  if (bracketed) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) {
      *error = quoted + " has no closing ]";
      return false;
    }
    // For [::1]:7520 close is 4, so host becomes ::1, rest :7520 and port 7520.
    host = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) {
      *error = quoted + ": only :PORT may follow the ]";
      return false;
    }
    hasPort = !rest.empty();
    if (hasPort) port = rest.substr(1);
  } else if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    if (text.find(':', colon + 1) != std::string_view::npos) {
      *error = quoted + ": an IPv6 address goes in brackets, as [::1]:7520";
      return false;
    }
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    hasPort = true;
  }
  // The colon passes only inside brackets, where it belongs to the host and does not start a port.
  const auto hostChar = [bracketed](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || (bracketed && c == ':');
  };
  if (host.empty() || host.size() > kMaxHostName ||
      !std::all_of(host.begin(), host.end(), hostChar)) {
    *error = quoted + " is not a host name or address";
    return false;
  }
  NET_Address a{std::string(host), defaultPort};
  if (hasPort) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that is no digit, so end shows trailing text, as in
    // 80x, and ec a number too big for unsigned. The range is checked before the cast to 16 bits,
    // where 65537 would become 1.
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value < 1 ||
        value > 65535) {
      *error = quoted + ": the port is a number from 1 to 65535";
      return false;
    }
    a.port = static_cast<std::uint16_t>(value);
  }
  *address = a;
  return true;
}

// Puts the brackets back around a host with a colon, so that NET_ParseAddress can read the text
// again.
std::string NET_AddressText(const NET_Address& a) {
  const bool v6 = a.host.find(':') != std::string::npos;
  return (v6 ? "[" + a.host + "]" : a.host) + ":" + std::to_string(a.port);
}

// A steady clock does not jump when the time of day is set, so deadlines built on it hold. Its
// zero point is arbitrary: readings of two machines cannot be compared.
std::uint64_t NET_Now() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

void NET_Send(const std::vector<std::uint8_t>& datagram) {
  if (gLink != nullptr) gLink->send(datagram);
}

NET_Received NET_Receive(std::vector<std::uint8_t>* datagram, std::uint64_t deadline) {
  return gLink != nullptr ? gLink->receive(datagram, deadline) : NET_Received::Gone;
}

void NET_Close() {
  // gLink is cleared before close runs, so a second call finds no link and does nothing.
  if (const NET_Link* link = std::exchange(gLink, nullptr); link != nullptr) link->close();
}

// Keeps the pointer alone, so the link must outlive its use, and does not close a link it
// replaces.
void NET_UseLink(const NET_Link* link) { gLink = link; }

void NET_Sleep(std::uint64_t nanoseconds) {
  // For a link without its own sleep, such as the relay's, the thread sleeps.
  if (gLink != nullptr && gLink->sleep != nullptr) {
    gLink->sleep(nanoseconds);
  } else {
    std::this_thread::sleep_for(std::chrono::nanoseconds(nanoseconds));
  }
}

bool NET_ParseRoomCode(std::string_view text, std::string* code, std::string* error) {
  std::string upper(text);
  for (char& c : upper) {
    // Only ASCII letters are raised, so abc234 passes as ABC234 whatever the locale.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const bool valid = upper.size() == kNetRoomCodeSize &&
                     upper.find_first_not_of(kNetRoomAlphabet) == std::string::npos;
  if (!valid) {
    *error = "'" + NET_Printable(std::string(text.substr(0, kNetMaxText))) +
             "' is no room code: six letters and digits, as ABC234";
    return false;
  }
  *code = upper;
  return true;
}
