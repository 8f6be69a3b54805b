// relay_load: the relay under the load of many rooms at once.
//   relay_load RELAY_PROGRAM [SECONDS] [ROOMS]   (defaults 60 and 200)
// Each client of each room sends 70 binary messages a second of 100 to 200
// bytes with a sequence number; every message must come to the other side,
// in order. Beside them, one room's guest never reads while its host sends
// big messages: the relay must drop it, and the others' counts stay exact.
// Prints the messages a second through the relay, the lost and
// out-of-order ones, the relay's peak memory and its CPU; exits 1 on a loss.

// Boost 1.74's Asio uses std::exchange without including <utility>.
// clang-format off
#include <utility>
// clang-format on

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/relay/relay_process.h"

namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 70;  // messages a second, as the game
// The big messages to the guest that never reads, and their rate.
constexpr std::size_t kBigMessage = 4000;
constexpr int kBigRate = 150;

struct Client {
  explicit Client(asio::io_context& io) : ws(io), timer(io) {}
  websocket::stream<tcp::socket> ws;
  asio::steady_timer timer;
  beast::flat_buffer in;
  std::deque<std::string> out;
  bool writing = false;
  bool sending = true;
  std::uint64_t sent = 0;
  std::uint64_t received = 0;  // in order
  std::uint64_t disorder = 0;  // out of order or damaged
  std::string lastText;        // the last text message (the relay's own)
  bool ended = false;          // the connection ended
  int rate = kRate;
  std::size_t size = 0;  // fixed message size, or 0 for 100 to 200 bytes
  Clock::time_point start;
};
using ClientPtr = std::shared_ptr<Client>;

bool Connect(Client* client, std::uint16_t port, int receiveBuffer) {
  beast::error_code error;
  auto& socket = client->ws.next_layer();
  socket.open(tcp::v4(), error);
  if (receiveBuffer > 0) {
    socket.set_option(asio::socket_base::receive_buffer_size(receiveBuffer), error);
  }
  socket.connect({asio::ip::make_address("127.0.0.1"), port}, error);
  if (!error) client->ws.handshake("127.0.0.1", "/relay", error);
  return !error;
}

std::string ReadText(Client* client) {
  beast::error_code error;
  beast::flat_buffer buffer;
  client->ws.read(buffer, error);
  return error ? "" : beast::buffers_to_string(buffer.data());
}

// A made room and its joined guest, or false.
bool Pair(Client* host, Client* guest, std::uint16_t port, int guestBuffer) {
  if (!Connect(host, port, 0) || !Connect(guest, port, guestBuffer)) return false;
  host->ws.write(asio::buffer(std::string(R"({"make":true})")));
  const std::string reply = ReadText(host);
  if (reply.rfind(R"({"room":")", 0) != 0) return false;
  guest->ws.write(asio::buffer(R"({"join":")" + reply.substr(9, 6) + R"("})"));
  return ReadText(guest).rfind(R"({"joined":)", 0) == 0 && ReadText(host) == R"({"peer":"joined"})";
}

// Message n: its number in 8 bytes, then bytes that follow from it.
std::string Message(std::uint64_t n, std::size_t size) {
  std::string data(size == 0 ? 100 + n * 37 % 101 : size, '\0');
  std::memcpy(data.data(), &n, sizeof n);
  for (std::size_t i = sizeof n; i < data.size(); ++i) data[i] = static_cast<char>(n + i);
  return data;
}

void WriteNext(const ClientPtr& client) {
  if (client->writing || client->out.empty() || client->ended) return;
  client->writing = true;
  client->ws.binary(true);
  client->ws.async_write(asio::buffer(client->out.front()),
                         [client](beast::error_code error, std::size_t) {
                           client->writing = false;
                           client->out.pop_front();
                           if (error) {
                             client->ended = true;
                             return;
                           }
                           WriteNext(client);
                         });
}

// Sends message `sent` at its time on the client's own schedule. A client
// that runs late (a loaded machine) does not make the lost time up with a
// burst, as the game sends one message a tick: its schedule moves on.
void SendNext(const ClientPtr& client) {
  if (!client->sending || client->ended) return;
  client->out.push_back(Message(client->sent++, client->size));
  WriteNext(client);
  const auto period = std::chrono::microseconds(1000000) / client->rate;
  const Clock::time_point now = Clock::now();
  const Clock::time_point due = client->start + client->sent * period;
  if (now - due > period) client->start += now - due;
  client->timer.expires_at(client->start + client->sent * period);
  client->timer.async_wait([client](beast::error_code error) {
    if (!error) SendNext(client);
  });
}

void ReadNext(const ClientPtr& client) {
  client->ws.async_read(client->in, [client](beast::error_code error, std::size_t) {
    if (error) {
      client->ended = true;
      return;
    }
    const std::string data = beast::buffers_to_string(client->in.data());
    client->in.consume(client->in.size());
    if (!client->ws.got_binary()) {
      // The relay's own word (the other left): this side stops sending.
      client->lastText = data;
      client->sending = false;
    } else if (data == Message(client->received, 0)) {
      ++client->received;
    } else {
      ++client->disorder;
    }
    ReadNext(client);
  });
}

// The relay's peak memory (VmHWM) in kB, or -1.
long PeakMemory(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The relay's CPU time (user and system) in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: relay_load RELAY_PROGRAM [SECONDS] [ROOMS]\n");
    return 2;
  }
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
  const int rooms = argc > 3 ? std::atoi(argv[3]) : 200;
  RelayProcess relay(argv[1], {"--max-rooms", std::to_string(rooms + 1)});
  if (relay.port == 0) {
    std::fprintf(stderr, "relay_load: the relay did not start\n");
    return 1;
  }
  asio::io_context io;
  std::vector<ClientPtr> clients;
  for (int r = 0; r < rooms; ++r) {
    clients.push_back(std::make_shared<Client>(io));
    clients.push_back(std::make_shared<Client>(io));
    if (!Pair(clients[clients.size() - 2].get(), clients.back().get(), relay.port, 0)) {
      std::fprintf(stderr, "relay_load: room %d could not be paired\n", r);
      return 1;
    }
  }
  // The room whose guest never reads (a small receive buffer, no reads).
  const auto bigHost = std::make_shared<Client>(io);
  const auto deaf = std::make_shared<Client>(io);
  if (!Pair(bigHost.get(), deaf.get(), relay.port, 4096)) {
    std::fprintf(stderr, "relay_load: the non-reading room could not be paired\n");
    return 1;
  }
  bigHost->rate = kBigRate;
  bigHost->size = kBigMessage;

  const double cpuBefore = CpuSeconds(relay.pid);
  const Clock::time_point start = Clock::now();
  for (const ClientPtr& client : clients) {
    client->start = start;
    ReadNext(client);
    SendNext(client);
  }
  bigHost->start = start;
  ReadNext(bigHost);
  SendNext(bigHost);
  io.run_for(std::chrono::seconds(seconds));
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = CpuSeconds(relay.pid) - cpuBefore;
  // Stop sending, then let what is under way arrive (on a loaded machine it
  // may take a while).
  for (const ClientPtr& client : clients) client->sending = false;
  bigHost->sending = false;
  const auto delivered = [&clients] {
    for (std::size_t i = 0; i < clients.size(); ++i) {
      if (clients[i]->sent != clients[i ^ 1]->received + clients[i ^ 1]->disorder) return false;
    }
    return true;
  };
  const Clock::time_point drainEnd = Clock::now() + std::chrono::seconds(10);
  do {
    io.run_for(std::chrono::milliseconds(100));
  } while (!delivered() && Clock::now() < drainEnd);

  std::uint64_t sent = 0;
  std::uint64_t received = 0;
  std::uint64_t disorder = 0;
  int ended = 0;
  for (std::size_t i = 0; i < clients.size(); ++i) {
    const Client& from = *clients[i];
    const Client& to = *clients[i ^ 1];
    sent += from.sent;
    received += to.received;
    disorder += to.disorder;
    ended += from.ended ? 1 : 0;
  }
  const std::uint64_t lost = sent - received - disorder;
  const bool deafDropped = bigHost->lastText == R"({"peer":"left"})";
  std::printf("relay_load: %d rooms (%zu clients) for %.1f s\n", rooms, clients.size(), elapsed);
  std::printf("  messages through the relay: %llu (%.0f a second)\n",
              static_cast<unsigned long long>(received), static_cast<double>(received) / elapsed);
  std::printf("  lost: %llu, out of order: %llu, connections ended: %d\n",
              static_cast<unsigned long long>(lost), static_cast<unsigned long long>(disorder),
              ended);
  std::printf("  relay peak memory (VmHWM): %ld kB\n", PeakMemory(relay.pid));
  std::printf("  relay CPU: %.2f s in %.1f s (%.1f%% of one core)\n", cpu, elapsed,
              100.0 * cpu / elapsed);
  std::printf("  the guest that never reads: %s after %llu big messages to it\n",
              deafDropped ? "dropped, its host told" : "NOT dropped",
              static_cast<unsigned long long>(bigHost->sent));
  // Its log line, which has come when it was dropped.
  for (std::string line; deafDropped && !(line = relay.Line()).empty();) {
    if (line.find("not reading") == std::string::npos) continue;
    std::printf("  relay: %s\n", line.c_str());
    break;
  }
  return lost == 0 && disorder == 0 && ended == 0 && deafDropped ? 0 : 1;
}
