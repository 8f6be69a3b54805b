// A WebSocket client of the relay for the tests (Beast), each operation
// bounded in time on its own io_context.
#pragma once

// Boost 1.74's Asio uses std::exchange without including <utility>.
// clang-format off
#include <utility>
// clang-format on

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct RelayMessage {
  std::string data;
  bool binary = false;
};

struct RelayClient {
  // Connects to the relay on 127.0.0.1; connected says whether it did.
  explicit RelayClient(std::uint16_t port, int receiveBuffer = 0) {
    boost::beast::error_code error;
    auto& socket = ws.next_layer();
    socket.open(boost::asio::ip::tcp::v4(), error);
    if (receiveBuffer > 0) {
      socket.set_option(boost::asio::socket_base::receive_buffer_size(receiveBuffer), error);
    }
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port}, error);
    if (!error) ws.handshake("127.0.0.1:" + std::to_string(port), "/relay", error);
    connected = !error;
  }

  bool Send(const std::string& data, bool binary = false) {
    boost::beast::error_code error;
    ws.binary(binary);
    ws.write(boost::asio::buffer(data), error);
    return !error;
  }

  // The next message, or nothing when the connection ended (closed) or
  // none came in time (then the client is no longer usable).
  std::optional<RelayMessage> Read(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    bool done = false;
    boost::beast::error_code error;
    buffer.consume(buffer.size());
    ws.async_read(buffer, [&](boost::beast::error_code e, std::size_t) {
      error = e;
      done = true;
    });
    io.restart();
    io.run_for(timeout);
    if (!done) {
      boost::beast::error_code ignored;
      ws.next_layer().close(ignored);
      io.restart();
      io.run();
      return std::nullopt;
    }
    closed = static_cast<bool>(error);
    if (closed) return std::nullopt;
    return RelayMessage{boost::beast::buffers_to_string(buffer.data()), ws.got_binary()};
  }

  // The text of the next message, or "" when none came.
  std::string ReadText() {
    const auto message = Read();
    return message && !message->binary ? message->data : "";
  }

  boost::asio::io_context io;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws{io};
  boost::beast::flat_buffer buffer;
  bool connected = false;
  bool closed = false;  // the last read found the connection ended
};
