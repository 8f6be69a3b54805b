/*
 * Pairs WebSocket clients by room code and passes their messages on, all on one background thread.
 * The constructor listens and queues the first accept before that thread starts; from then on the
 * handlers on it are what touches rooms, sides and queues, so they take no lock. An accepted
 * socket becomes a Side, which loops through Read and Take and answers through Send and Write.
 * Pending handlers own the sides, while rooms and partners hold weak pointers, so a side goes away
 * once its operations end.
 */
#include "tests/relay_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <map>
#include <thread>
#include <utility>

namespace {
namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using Tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;
}  // namespace

struct Side;

struct TestRelay::State {
  // Declared first so that it is destroyed last: the acceptor still needs it while it closes.
  asio::io_context io;
  Tcp::acceptor acceptor{io};
  std::string makeError;
  std::map<std::string, std::weak_ptr<Side>> rooms;
  std::uint32_t made = 0;
  std::thread thread;
};

// One client of the relay, and the side it is paired with.
struct Side : std::enable_shared_from_this<Side> {
  Side(Tcp::socket socket, TestRelay::State* relay) : ws(std::move(socket)), relay(relay) {}
  websocket::stream<Tcp::socket> ws;
  TestRelay::State* relay;
  boost::beast::flat_buffer in;
  std::deque<std::pair<std::string, bool>> out;  // messages and whether they are text
  bool writing = false;
  bool closeAfter = false;  // closes once what is queued went
  bool first = true;
  bool gone = false;
  std::weak_ptr<Side> other;

  void Start() {
    ws.async_accept([self = shared_from_this()](ErrorCode ec) {
      if (!ec) self->Read();
    });
  }
  void Read() {
    ws.async_read(in, [self = shared_from_this()](ErrorCode ec, std::size_t) {
      if (ec) {
        self->Leave();
        return;
      }
      const std::string message = boost::beast::buffers_to_string(self->in.data());
      // async_read appends to the buffer, so the copied message has to go before the next Read.
      self->in.consume(self->in.size());
      self->Take(message, self->ws.got_text());
      self->Read();
    });
  }
  void Send(std::string message, bool text) {
    out.emplace_back(std::move(message), text);
    Write();
  }
  void SendAndClose(const std::string& text) {
    Send(text, true);
    // The write's handler cannot run inside Send, so setting this afterwards still comes before
    // the handler checks it.
    closeAfter = true;
  }
  void Write() {
    // Beast allows one write at a time on a stream; a message queued meanwhile goes out when the
    // handler below calls Write again.
    if (writing || out.empty()) return;
    writing = true;
    ws.text(out.front().second);
    // The buffer points into the front element, which must stay until the handler pops it; adding
    // to the back of a deque leaves it in place.
    ws.async_write(asio::buffer(out.front().first),
                   [self = shared_from_this()](ErrorCode ec, std::size_t) {
                     self->writing = false;
                     self->out.pop_front();
                     if (ec) return;
                     if (self->out.empty() && self->closeAfter) {
                       self->ws.async_close(websocket::close_code::normal,
                                            [self](ErrorCode) { self->gone = true; });
                     } else {
                       self->Write();
                     }
                   });
  }
  // The first message makes or joins a room; later ones go to the other.
  void Take(const std::string& message, bool text) {
    if (!first) {
      if (const auto peer = other.lock()) peer->Send(message, text);
      return;
    }
    first = false;
    if (message == R"({"make":true})") {
      if (!relay->makeError.empty()) {
        SendAndClose(R"({"error":")" + relay->makeError + R"("})");
        return;
      }
      std::string code = "ABCD";
      // The last two characters count in base eight, starting at 2: made = 10 gives indexes 1 and
      // 2, so ABCD34. After 64 rooms the codes start again.
      code += "23456789"[relay->made / 8 % 8];
      code += "23456789"[relay->made++ % 8];
      relay->rooms[code] = shared_from_this();
      Send(R"({"room":")" + code + R"("})", true);
      return;
    }
    const std::string prefix = R"({"join":")";
    const std::string code = message.substr(prefix.size(), 6);
    const auto room = relay->rooms.find(code);
    // A maker whose side is gone leaves an expired pointer, which counts as no room.
    const auto maker = room != relay->rooms.end() ? room->second.lock() : nullptr;
    if (message.rfind(prefix, 0) != 0 || !maker) {
      SendAndClose(R"({"error":"no such room"})");
    } else if (!maker->other.expired()) {
      SendAndClose(R"({"error":"the room is full"})");
    } else {
      other = maker;
      maker->other = shared_from_this();
      Send(R"({"joined":")" + code + R"("})", true);
      maker->Send(R"({"peer":"joined"})", true);
    }
  }
  void Leave() {
    if (const auto peer = other.lock(); peer && !peer->closeAfter) {
      peer->SendAndClose(R"({"peer":"left"})");
    }
    other.reset();
  }
};

namespace {
void Accept(TestRelay::State* relay) {
  relay->acceptor.async_accept([relay](ErrorCode ec, Tcp::socket socket) {
    if (ec) return;
    std::make_shared<Side>(std::move(socket), relay)->Start();
    Accept(relay);
  });
}
}  // namespace

TestRelay::TestRelay(std::string makeError) : state(std::make_unique<State>()) {
  state->makeError = std::move(makeError);
  const Tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
  state->acceptor.open(at.protocol());
  state->acceptor.set_option(Tcp::acceptor::reuse_address(true));
  state->acceptor.bind(at);
  state->acceptor.listen();
  port = state->acceptor.local_endpoint().port();
  // run returns at once when it has no work, so an accept must be pending before the thread
  // starts.
  Accept(state.get());
  state->thread = std::thread([this] { state->io.run(); });
}

TestRelay::~TestRelay() {
  // stop makes run return with operations still pending; the join then keeps State alive until the
  // thread is done with it.
  state->io.stop();
  state->thread.join();
}
