// The relay link on a WebSocket client, driven on this thread: every wait
// runs the I/O context for at most a slice, so that deadlines and
// cancelled() hold as over ENet. A datagram is one binary message; text
// messages are the relay's signalling, of which only the few below count.
#include "platform/net/relay_link.h"

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "platform/net/protocol.h"

namespace {
namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using Tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

constexpr std::uint64_t kMs = 1'000'000;
// The other side is gone after this long without a message, as over ENet.
constexpr std::uint64_t kSilenceNs = 5000 * kMs;
// Waits are cut into slices this long to ask cancelled().
constexpr std::uint64_t kSliceNs = 100 * kMs;
// A relay that refuses the connection is asked again after this long.
constexpr std::uint64_t kRetryNs = 500 * kMs;
// How long a closing link waits for what is queued and the relay's close.
constexpr std::uint64_t kCloseWaitNs = 300 * kMs;
// Messages longer than this end the link; datagrams longer than
// kNetMaxDatagram and texts longer than kMaxText are dropped.
constexpr std::size_t kMaxMessage = 65536;
constexpr std::size_t kMaxText = 1024;
// Datagrams waiting to be written, at most: beyond, new ones are lost, as a
// datagram may be.
constexpr std::size_t kMaxQueued = 256;

struct Outgoing {
  std::vector<std::uint8_t> bytes;
  bool text = false;
};

struct Relay {
  asio::io_context io;
  websocket::stream<Tcp::socket> socket{io};
  std::string where;  // the relay's address as the messages name it
  boost::beast::flat_buffer in;
  bool reading = false;
  bool readDone = false;  // a message (or the read's error) waits in `in`
  ErrorCode readError;
  std::deque<Outgoing> out;
  bool writing = false;
  bool failed = false;  // the connection ended: nothing more goes or comes
  std::uint64_t lastHeard = 0;
};
std::unique_ptr<Relay> gRelay;

// ---- Signalling: flat JSON objects ----

void SkipSpace(std::string_view t, std::size_t* at) {
  while (*at < t.size() && (t[*at] == ' ' || t[*at] == '\t' || t[*at] == '\n' || t[*at] == '\r')) {
    ++*at;
  }
}

// A JSON string at t[*at]; escapes of characters outside ASCII become '?'.
bool ParseString(std::string_view t, std::size_t* at, std::string* out) {
  if (*at >= t.size() || t[*at] != '"') return false;
  for (++*at; *at < t.size(); ++*at) {
    char c = t[*at];
    if (c == '"') {
      ++*at;
      return true;
    }
    if (c == '\\') {
      if (++*at >= t.size()) return false;
      c = t[*at];
      if (c == 'u') {
        if (*at + 4 >= t.size()) return false;
        unsigned value = 0;
        for (std::size_t i = 1; i <= 4; ++i) {
          const char h = t[*at + i];
          const int digit = (h >= '0' && h <= '9')   ? h - '0'
                            : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                            : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                                                     : -1;
          if (digit < 0) return false;
          value = value * 16 + static_cast<unsigned>(digit);
        }
        *at += 4;
        c = value < 0x80 ? static_cast<char>(value) : '?';
      } else {
        const std::string_view from = "\"\\/bfnrt";
        const std::string_view to = "\"\\/\b\f\n\r\t";
        const std::size_t i = from.find(c);
        if (i == std::string_view::npos) return false;
        c = to[i];
      }
    }
    out->push_back(c);
  }
  return false;
}

// The members of a flat JSON object: strings as they are, other values
// (true, numbers) as their text. Nothing for anything else.
std::optional<std::map<std::string, std::string>> ParseObject(std::string_view t) {
  std::map<std::string, std::string> members;
  std::size_t at = 0;
  SkipSpace(t, &at);
  if (at >= t.size() || t[at++] != '{') return std::nullopt;
  SkipSpace(t, &at);
  for (bool first = true;; first = false) {
    if (first && at < t.size() && t[at] == '}') break;
    std::string key;
    std::string value;
    SkipSpace(t, &at);
    if (!ParseString(t, &at, &key)) return std::nullopt;
    SkipSpace(t, &at);
    if (at >= t.size() || t[at++] != ':') return std::nullopt;
    SkipSpace(t, &at);
    if (at < t.size() && t[at] == '"') {
      if (!ParseString(t, &at, &value)) return std::nullopt;
    } else {
      const auto scalar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '+' || c == 'E';
      };
      while (at < t.size() && scalar(t[at])) value.push_back(t[at++]);
      if (value.empty()) return std::nullopt;
    }
    members[key] = value;
    SkipSpace(t, &at);
    if (at >= t.size()) return std::nullopt;
    if (t[at] == '}') break;
    if (t[at++] != ',') return std::nullopt;
  }
  ++at;
  SkipSpace(t, &at);
  return at == t.size() ? std::optional(members) : std::nullopt;
}

// ---- Running the connection ----

std::chrono::nanoseconds Until(std::uint64_t until) {
  const std::uint64_t now = NET_Now();
  return std::chrono::nanoseconds(now >= until ? 0 : std::min(until - now, kSliceNs));
}

// Runs the handlers due, waiting for one up to `until` (at most a slice);
// with nothing under way, it just waits.
void Pump(std::uint64_t until) {
  asio::io_context& io = gRelay->io;
  const std::chrono::nanoseconds wait = Until(until);
  io.restart();
  if (io.run_one_for(wait) == 0 && io.stopped()) std::this_thread::sleep_for(wait);
  io.restart();
  io.poll();
}

// Runs the connection until done() holds; false at the deadline or when
// cancelled, with the error set so.
bool RunUntil(const std::function<bool()>& done, std::uint64_t deadline, bool (*cancelled)(),
              const std::string& late, std::string* error) {
  for (;;) {
    if (done()) return true;
    if (cancelled != nullptr && cancelled()) {
      *error = "cancelled";
      return false;
    }
    if (NET_Now() >= deadline) {
      *error = late;
      return false;
    }
    Pump(deadline);
  }
}

void Write() {
  Relay* r = gRelay.get();
  if (r->writing || r->failed || r->out.empty()) return;
  r->writing = true;
  r->socket.text(r->out.front().text);
  r->socket.async_write(asio::buffer(r->out.front().bytes), [r](ErrorCode ec, std::size_t) {
    r->writing = false;
    r->out.pop_front();
    if (ec) {
      r->failed = true;
    } else {
      Write();
    }
  });
}

void Queue(std::vector<std::uint8_t> bytes, bool text) {
  if (gRelay->out.size() >= kMaxQueued) return;
  gRelay->out.push_back({std::move(bytes), text});
  Write();
}

void QueueText(const std::string& text) {
  Queue(std::vector<std::uint8_t>(text.begin(), text.end()), true);
}

void Read() {
  Relay* r = gRelay.get();
  if (r->reading || r->readDone || r->failed) return;
  r->reading = true;
  r->socket.async_read(r->in, [r](ErrorCode ec, std::size_t) {
    r->reading = false;
    r->readDone = true;
    r->readError = ec;
  });
}

// What came: a datagram, a text, or the end of the connection.
enum class Came : std::uint8_t { Nothing, Datagram, Text, Ended };

// Takes the message that was read, if any, and starts the next read.
Came Take(std::vector<std::uint8_t>* bytes) {
  Relay* r = gRelay.get();
  if (!r->readDone) {
    Read();
    return r->failed ? Came::Ended : Came::Nothing;
  }
  r->readDone = false;
  if (r->readError) {
    r->failed = true;
    return Came::Ended;
  }
  r->lastHeard = NET_Now();
  const auto data = r->in.cdata();
  const auto* begin = static_cast<const std::uint8_t*>(data.data());
  bytes->assign(begin, begin + data.size());
  r->in.consume(r->in.size());
  const bool text = r->socket.got_text();
  Read();
  return text ? Came::Text : Came::Datagram;
}

// The signalling text's members; nothing for a text that is none.
std::optional<std::map<std::string, std::string>> Signal(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() > kMaxText) return std::nullopt;
  return ParseObject(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The relay's own words, as shown to the player.
std::string Said(const std::string& text) { return NET_Printable(text.substr(0, kNetMaxText)); }

// Waits for the relay's answer that has `key`; its value, or false with
// the error (the relay's error said as it is, with `what` before it).
bool AwaitAnswer(const std::string& key, const std::string& what, const std::string& late,
                 std::uint64_t deadline, bool (*cancelled)(), std::string* value,
                 std::string* error) {
  std::vector<std::uint8_t> bytes;
  for (;;) {
    const Came came = Take(&bytes);
    if (came == Came::Ended) {
      *error = "the relay at " + gRelay->where + " closed the connection";
      return false;
    }
    if (came == Came::Text) {
      if (const auto signal = Signal(bytes)) {
        if (const auto it = signal->find(key); it != signal->end()) {
          *value = it->second;
          return true;
        }
        if (const auto it = signal->find("error"); it != signal->end()) {
          *error = what + ": " + Said(it->second);
          return false;
        }
      }
      continue;
    }
    if (came == Came::Datagram) continue;
    if (!RunUntil([] { return gRelay->readDone || gRelay->failed; }, deadline, cancelled, late,
                  error)) {
      return false;
    }
  }
}

// One attempt at the connection and the WebSocket handshake; false with
// `refused` when the relay did not take the connection (worth another
// attempt), or with the error.
bool Attempt(const Tcp::resolver::results_type& addresses, std::uint64_t deadline,
             bool (*cancelled)(), bool* refused, std::string* error) {
  Relay* r = gRelay.get();
  std::optional<ErrorCode> connected;
  asio::async_connect(r->socket.next_layer(), addresses,
                      [&connected](ErrorCode ec, const Tcp::endpoint&) { connected = ec; });
  const std::string late = "no answer from the relay at " + r->where;
  if (!RunUntil([&] { return connected.has_value(); }, deadline, cancelled, late, error)) {
    return false;
  }
  if (*connected) {
    *refused = true;
    return false;
  }
  r->socket.next_layer().set_option(Tcp::no_delay(true));
  std::optional<ErrorCode> shaken;
  r->socket.async_handshake(r->where, "/relay", [&shaken](ErrorCode ec) { shaken = ec; });
  if (!RunUntil([&] { return shaken.has_value(); }, deadline, cancelled, late, error)) return false;
  if (*shaken) {
    *error = "the relay at " + r->where + " did not take the connection: " + shaken->message();
    return false;
  }
  return true;
}

// Connects to the relay, attempting again while it refuses, until the
// deadline.
bool Open(const NET_Address& relay, std::uint64_t deadline, bool (*cancelled)(),
          std::string* error) {
  NET_Close();
  gRelay = std::make_unique<Relay>();
  gRelay->where = NET_AddressText(relay);
  ErrorCode ec;
  Tcp::resolver resolver(gRelay->io);
  const auto addresses = resolver.resolve(relay.host, std::to_string(relay.port), ec);
  if (ec || addresses.empty()) {
    *error = "cannot find the address of " + relay.host;
    gRelay.reset();
    return false;
  }
  for (;;) {
    bool refused = false;
    if (Attempt(addresses, deadline, cancelled, &refused, error)) break;
    if (!refused) {
      gRelay.reset();
      return false;
    }
    const std::uint64_t retry = std::min(deadline, NET_Now() + kRetryNs);
    if (!RunUntil([retry] { return NET_Now() >= retry; }, deadline, cancelled,
                  "no answer from the relay at " + gRelay->where, error)) {
      gRelay.reset();
      return false;
    }
    gRelay->socket.next_layer().close(ec);
  }
  gRelay->socket.read_message_max(kMaxMessage);
  gRelay->socket.auto_fragment(false);
  return true;
}

// ---- The link, once paired ----

void RelaySend(const std::vector<std::uint8_t>& datagram) {
  if (!gRelay || datagram.empty() || datagram.size() > kNetMaxDatagram) return;
  Queue(datagram, false);
  gRelay->io.restart();
  gRelay->io.poll();
}

NET_Received RelayReceive(std::vector<std::uint8_t>* datagram, std::uint64_t deadline) {
  if (!gRelay) return NET_Received::Gone;
  std::vector<std::uint8_t> bytes;
  for (;;) {
    switch (Take(&bytes)) {
      case Came::Ended: return NET_Received::Gone;
      case Came::Datagram:
        if (bytes.size() <= kNetMaxDatagram) {
          *datagram = std::move(bytes);
          return NET_Received::Datagram;
        }
        continue;
      case Came::Text:
        if (const auto signal = Signal(bytes);
            signal && signal->count("peer") != 0 && signal->at("peer") == "left") {
          gRelay->failed = true;
          return NET_Received::Gone;
        }
        continue;
      case Came::Nothing: break;
    }
    const std::uint64_t silent = gRelay->lastHeard + kSilenceNs;
    const std::uint64_t now = NET_Now();
    if (now >= silent) {
      gRelay->failed = true;
      return NET_Received::Gone;
    }
    if (now >= deadline) return NET_Received::Nothing;
    Pump(std::min(deadline, silent));
  }
}

// Sends what is queued, then closes the WebSocket, within kCloseWaitNs.
void RelayClose() {
  if (!gRelay) return;
  Relay* r = gRelay.get();
  const std::uint64_t until = NET_Now() + kCloseWaitNs;
  std::string ignored;
  RunUntil([r] { return r->out.empty() || r->failed; }, until, nullptr, {}, &ignored);
  if (!r->failed) {
    bool closed = false;
    r->socket.async_close(websocket::close_code::normal, [&closed](ErrorCode) { closed = true; });
    RunUntil([&closed] { return closed; }, until, nullptr, {}, &ignored);
  }
  gRelay.reset();
}

constexpr NET_Link kRelayLink{RelaySend, RelayReceive, RelayClose, nullptr};

// The room is paired: from now on the datagrams go through the relay.
bool Paired() {
  gRelay->lastHeard = NET_Now();
  NET_UseLink(&kRelayLink);
  return true;
}

std::string NoAnswer() {
  return "no answer from the relay at " + gRelay->where + " before the deadline";
}

// Ends an opening that failed; the error says why.
bool Abandon() {
  NET_UseLink(&kRelayLink);
  NET_Close();
  return false;
}
}  // namespace

bool NET_MakeRoom(const NET_Address& relay, std::uint64_t deadline, bool (*cancelled)(),
                  std::string* code, std::string* error) {
  if (!Open(relay, deadline, cancelled, error)) return false;
  QueueText(R"({"make":true})");
  std::string answer;
  if (!AwaitAnswer("room", "the relay made no room", NoAnswer(), deadline, cancelled, &answer,
                   error)) {
    return Abandon();
  }
  if (!NET_ParseRoomCode(answer, code, error)) {
    *error = "the relay answered with a room code that is none: " + Said(answer);
    return Abandon();
  }
  return true;
}

bool NET_AwaitRoomPeer(std::uint64_t deadline, bool (*cancelled)(), std::string* error) {
  if (!gRelay) {
    *error = "no room made";
    return false;
  }
  for (;;) {
    std::string peer;
    if (!AwaitAnswer("peer", "the relay closed the room", "no guest came before the deadline",
                     deadline, cancelled, &peer, error)) {
      return Abandon();
    }
    if (peer == "joined") return Paired();
  }
}

bool NET_JoinRoom(const NET_Address& relay, const std::string& code, std::uint64_t deadline,
                  bool (*cancelled)(), std::string* error) {
  std::string room;
  if (!NET_ParseRoomCode(code, &room, error) || !Open(relay, deadline, cancelled, error)) {
    return false;
  }
  QueueText(R"({"join":")" + room + R"("})");
  std::string joined;
  if (!AwaitAnswer("joined", "the relay refused to join room " + room, NoAnswer(), deadline,
                   cancelled, &joined, error)) {
    return Abandon();
  }
  return Paired();
}
