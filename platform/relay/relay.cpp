// The relay's server: one thread, asynchronous (Boost.Beast over Asio).
// Every client is a record held by the handlers of its operations; the
// rooms and the set of clients are the relay's one global record.
#include "platform/relay/relay.h"

#include <sys/random.h>

// Boost 1.74's Asio uses std::exchange without including <utility>.
// clang-format off
#include <utility>
// clang-format on

#include <array>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cctype>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Socket = websocket::stream<beast::tcp_stream>;

struct Outgoing {
  std::string data;
  bool binary = false;
};

struct Client {
  explicit Client(tcp::socket socket) : ws(std::move(socket)) {}
  Socket ws;
  beast::flat_buffer in;
  http::request_parser<http::empty_body> request;
  std::deque<Outgoing> out;
  std::size_t queued = 0;       // bytes in out
  bool writing = false;         // an async_write is under way
  bool open = false;            // the WebSocket handshake is done
  bool closing = false;         // a close follows the queue
  bool closed = false;          // the socket is shut
  bool heard = false;           // its first message has come
  std::string room;             // the room's code once made or joined
  bool host = false;            // the maker of its room
  Clock::time_point since;      // connected, or closing from
  Clock::time_point lastHeard;  // the last message
  double tokens = kRelayMaxRate;
};
using ClientPtr = std::shared_ptr<Client>;

struct Room {
  ClientPtr host;
  ClientPtr guest;
  std::uint64_t passed = 0;  // messages passed between the two
  Clock::time_point made;
};

struct Relay {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  asio::steady_timer sweep{io};
  std::map<std::string, Room> rooms;
  std::set<ClientPtr> clients;
  std::size_t maxRooms = 0;
};
Relay* relay = nullptr;

void Log(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

// Shuts the connection at once: its pending operations end with an error.
void Shut(const ClientPtr& client) {
  if (client->closed) return;
  client->closed = true;
  beast::error_code ignored;
  beast::get_lowest_layer(client->ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
  beast::get_lowest_layer(client->ws).socket().close(ignored);
}

void CloseWebSocket(const ClientPtr& client) {
  client->ws.async_close(websocket::close_code::normal,
                         [client](beast::error_code) { Shut(client); });
}

void WriteNext(const ClientPtr& client) {
  if (client->closed || client->writing) return;
  if (client->out.empty()) {
    if (client->closing) CloseWebSocket(client);
    return;
  }
  client->writing = true;
  client->ws.binary(client->out.front().binary);
  client->ws.async_write(asio::buffer(client->out.front().data),
                         [client](beast::error_code error, std::size_t) {
                           client->writing = false;
                           client->queued -= client->out.front().data.size();
                           client->out.pop_front();
                           if (error) {
                             Shut(client);
                             return;
                           }
                           WriteNext(client);
                         });
}

void Leave(const ClientPtr& client, const std::string& why);

// Queues a message to the client; one that lets its queue grow past the
// limit (it does not read) is dropped.
void Send(const ClientPtr& client, std::string data, bool binary) {
  if (client->closed || client->closing) return;
  if (client->queued + data.size() > kRelayMaxQueued) {
    Shut(client);
    Leave(client, "dropped: not reading (256 KB unsent)");
    return;
  }
  client->queued += data.size();
  client->out.push_back({std::move(data), binary});
  WriteNext(client);
}

// Sends a last text message, then closes.
void SendAndClose(const ClientPtr& client, const std::string& text) {
  Send(client, text, false);
  if (client->closed || client->closing) return;
  client->closing = true;
  client->since = Clock::now();
  WriteNext(client);
}

void CloseRoom(const std::string& code, const std::string& why) {
  const auto at = relay->rooms.find(code);
  if (at == relay->rooms.end()) return;
  Log("room " + code + " closed: " + why + " (" + std::to_string(at->second.passed) +
      " messages passed)");
  for (const ClientPtr& member : {at->second.host, at->second.guest}) {
    if (member) member->room.clear();
  }
  relay->rooms.erase(at);
}

// The client is gone or dropped: its room closes and the other is told.
void Leave(const ClientPtr& client, const std::string& why) {
  if (client->room.empty()) return;
  const std::string code = client->room;
  Room& room = relay->rooms.at(code);
  const ClientPtr other = client->host ? room.guest : room.host;
  CloseRoom(code, std::string(client->host ? "the host " : "the guest ") + why);
  if (other) SendAndClose(other, R"({"peer":"left"})");
}

// Drops a client for a broken limit: the socket is shut at once.
void Drop(const ClientPtr& client, const std::string& why) {
  Shut(client);
  Leave(client, "dropped: " + why);
}

std::string NewCode() {
  const std::string chars = kRelayCodeChars;
  for (;;) {
    std::array<unsigned char, kRelayCodeLength> bytes{};
    if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) continue;
    std::string code;
    // 32 characters: the low five bits of a random byte pick one evenly.
    for (const unsigned char byte : bytes) code += chars[byte % chars.size()];
    if (!relay->rooms.contains(code)) return code;
  }
}

// The first message: {"make":true} or {"join":"CODE"}, with any spaces
// between the tokens. Returns the key and the value (true or the code).
struct FirstMessage {
  std::string key;
  std::string value;
};

void SkipSpaces(const std::string& text, std::size_t* at) {
  while (*at < text.size() && std::isspace(static_cast<unsigned char>(text[*at]))) ++*at;
}

bool Expect(const std::string& text, std::size_t* at, char wanted) {
  SkipSpaces(text, at);
  if (*at >= text.size() || text[*at] != wanted) return false;
  ++*at;
  return true;
}

// A JSON string of letters and digits only (a key or a room code).
bool ReadWord(const std::string& text, std::size_t* at, std::string* word) {
  if (!Expect(text, at, '"')) return false;
  word->clear();
  while (*at < text.size() && std::isalnum(static_cast<unsigned char>(text[*at]))) {
    *word += text[(*at)++];
  }
  return Expect(text, at, '"') && word->size() <= 16;
}

std::optional<FirstMessage> ParseFirst(const std::string& text) {
  std::size_t at = 0;
  FirstMessage message;
  if (!Expect(text, &at, '{') || !ReadWord(text, &at, &message.key) || !Expect(text, &at, ':')) {
    return std::nullopt;
  }
  SkipSpaces(text, &at);
  if (message.key == "make" && text.compare(at, 4, "true") == 0) {
    at += 4;
    message.value = "true";
  } else if (message.key != "join" || !ReadWord(text, &at, &message.value)) {
    return std::nullopt;
  }
  if (!Expect(text, &at, '}')) return std::nullopt;
  SkipSpaces(text, &at);
  if (at != text.size()) return std::nullopt;
  return message;
}

void Make(const ClientPtr& client) {
  if (relay->rooms.size() >= relay->maxRooms) {
    SendAndClose(client, R"({"error":"the relay is full"})");
    return;
  }
  const std::string code = NewCode();
  relay->rooms[code] = Room{client, nullptr, 0, Clock::now()};
  client->room = code;
  client->host = true;
  Log("room " + code + " opened");
  Send(client, R"({"room":")" + code + R"("})", false);
}

void Join(const ClientPtr& client, std::string code) {
  for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto at = relay->rooms.find(code);
  if (at == relay->rooms.end()) {
    SendAndClose(client, R"({"error":"no such room"})");
    return;
  }
  if (at->second.guest) {
    SendAndClose(client, R"({"error":"the room is full"})");
    return;
  }
  at->second.guest = client;
  client->room = code;
  client->host = false;
  Send(client, R"({"joined":")" + code + R"("})", false);
  Send(at->second.host, R"({"peer":"joined"})", false);
}

void First(const ClientPtr& client, const std::string& data, bool binary) {
  const auto message = binary ? std::nullopt : ParseFirst(data);
  if (!message) {
    SendAndClose(client,
                 R"({"error":"the first message must be {\"make\":true} or {\"join\":\"CODE\"}"})");
  } else if (message->key == "make") {
    Make(client);
  } else {
    Join(client, message->value);
  }
}

// Takes one message: the first opens or joins a room, those of a paired
// client go to the other as they are; a waiting host's go nowhere.
void Take(const ClientPtr& client) {
  const Clock::time_point now = Clock::now();
  const double seconds = std::chrono::duration<double>(now - client->lastHeard).count();
  client->tokens = std::min(kRelayMaxRate, client->tokens + seconds * kRelayMaxRate) - 1.0;
  const bool first = !client->heard;
  client->heard = true;
  client->lastHeard = now;
  if (client->tokens < 0.0) {
    Drop(client, "over 200 messages a second");
    return;
  }
  const bool binary = client->ws.got_binary();
  std::string data = beast::buffers_to_string(client->in.data());
  client->in.consume(client->in.size());
  if (client->closing) return;
  if (first) {
    First(client, data, binary);
    return;
  }
  if (client->room.empty()) return;
  Room& room = relay->rooms.at(client->room);
  const ClientPtr other = client->host ? room.guest : room.host;
  if (!other) return;
  ++room.passed;
  Send(other, std::move(data), binary);
}

// Reads a message in parts, so that one over the limit drops the client as
// soon as its first bytes too many are in.
void ReadNext(const ClientPtr& client) {
  const std::size_t room = kRelayMaxMessage + 1 - client->in.size();
  client->ws.async_read_some(client->in, room, [client](beast::error_code error, std::size_t) {
    if (error) {
      Leave(client, "left");
      Shut(client);
    } else if (client->in.size() > kRelayMaxMessage) {
      Drop(client, "a message over 4096 bytes");
    }
    if (client->closed) {
      relay->clients.erase(client);
      return;
    }
    if (client->ws.is_message_done()) Take(client);
    ReadNext(client);
  });
}

void Accept(const ClientPtr& client) {
  beast::get_lowest_layer(client->ws).expires_never();
  if (client->request.get().target() != "/relay") {
    Shut(client);
    relay->clients.erase(client);
    return;
  }
  websocket::stream_base::timeout timeout{};
  timeout.handshake_timeout = kRelayCloseWait;
  // A waiting host sends nothing: pings find one that is gone.
  timeout.idle_timeout = kRelayIdle;
  timeout.keep_alive_pings = true;
  client->ws.set_option(timeout);
  // The limit is kept by ReadNext; this one only bounds a frame's parts.
  client->ws.read_message_max(kRelayMaxMessage + 1);
  client->ws.async_accept(client->request.get(), [client](beast::error_code error) {
    if (error) {
      Shut(client);
      relay->clients.erase(client);
      return;
    }
    client->open = true;
    client->since = client->lastHeard = Clock::now();
    ReadNext(client);
  });
}

// The HTTP upgrade request, within the first message's time.
void ReadRequest(const ClientPtr& client) {
  client->request.header_limit(8192);
  beast::get_lowest_layer(client->ws).expires_after(kRelayFirstMessage);
  http::async_read(beast::get_lowest_layer(client->ws), client->in, client->request,
                   [client](beast::error_code error, std::size_t) {
                     if (error || !websocket::is_upgrade(client->request.get())) {
                       Shut(client);
                       relay->clients.erase(client);
                       return;
                     }
                     Accept(client);
                   });
}

void AcceptNext() {
  relay->acceptor.async_accept([](beast::error_code error, tcp::socket socket) {
    if (!error) {
      beast::error_code ignored;
      socket.set_option(asio::socket_base::send_buffer_size(kRelaySendBuffer), ignored);
      socket.set_option(tcp::no_delay(true), ignored);
      const auto client = std::make_shared<Client>(std::move(socket));
      client->since = client->lastHeard = Clock::now();
      relay->clients.insert(client);
      ReadRequest(client);
    }
    AcceptNext();
  });
}

// Every quarter second: the time limits of the clients and the rooms.
void Sweep() {
  const Clock::time_point now = Clock::now();
  for (const ClientPtr& client : std::set<ClientPtr>(relay->clients)) {
    if (client->closed || !client->open) continue;
    if (client->closing) {
      if (now - client->since > kRelayCloseWait) Shut(client);
    } else if (!client->heard) {
      if (now - client->since > kRelayFirstMessage) {
        SendAndClose(client, R"({"error":"no first message within 5 s"})");
      }
    } else if (!client->room.empty() && relay->rooms.at(client->room).guest &&
               now - client->lastHeard > kRelayIdle) {
      Drop(client, "silent for 30 s");
    }
  }
  for (auto at = relay->rooms.begin(); at != relay->rooms.end();) {
    const auto next = std::next(at);
    if (!at->second.guest && now - at->second.made > kRelayRoomWait) {
      const ClientPtr host = at->second.host;
      CloseRoom(at->first, "expired, nobody joined in 10 minutes");
      SendAndClose(host, R"({"error":"the room expired"})");
    }
    at = next;
  }
  relay->sweep.expires_after(std::chrono::milliseconds(250));
  relay->sweep.async_wait([](beast::error_code error) {
    if (!error) Sweep();
  });
}
}  // namespace

int RELAY_Serve(const RELAY_Options& options) {
  Relay state;
  relay = &state;
  state.maxRooms = options.maxRooms;
  beast::error_code error;
  const auto address = asio::ip::make_address(options.listen, error);
  if (error) {
    std::fprintf(stderr, "starduel-relay: %s is not an address\n", options.listen.c_str());
    return 2;
  }
  const tcp::endpoint endpoint(address, options.port);
  state.acceptor.open(endpoint.protocol(), error);
  if (!error) state.acceptor.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) state.acceptor.bind(endpoint, error);
  if (!error) state.acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    std::fprintf(stderr, "starduel-relay: cannot listen on %s port %u: %s\n",
                 options.listen.c_str(), options.port, error.message().c_str());
    return 1;
  }
  const tcp::endpoint bound = state.acceptor.local_endpoint();
  std::string shown = bound.address().to_string();
  if (bound.address().is_v6()) shown = "[" + shown + "]";
  Log("listening on ws://" + shown + ":" + std::to_string(bound.port()) + "/relay");
  asio::signal_set signals(state.io, SIGINT, SIGTERM);
  signals.async_wait([](beast::error_code, int) { relay->io.stop(); });
  AcceptNext();
  Sweep();
  state.io.run();
  relay = nullptr;
  return 0;
}
