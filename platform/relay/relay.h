// The relay: pairs two WebSocket clients by a room code and passes every
// message of one to the other (docs/online.md, The relay).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// What one client may cost the relay; beyond each it is dropped.
// The largest message (the game's datagrams are at most 1200 bytes).
constexpr std::size_t kRelayMaxMessage = 4096;
// Messages a second per client, averaged over a second (the game sends 70).
constexpr double kRelayMaxRate = 200.0;
// Silence of a paired client before it is taken for dead.
constexpr std::chrono::seconds kRelayIdle{30};
// Time from the connection to its first message.
constexpr std::chrono::seconds kRelayFirstMessage{5};
// How long a room waits for its guest.
constexpr std::chrono::minutes kRelayRoomWait{10};
// Bytes queued to a client that does not read them.
constexpr std::size_t kRelayMaxQueued = 256 * 1024;
// The kernel's send buffer of each connection, so that the queue above
// fills, rather than kernel memory, when a client stops reading.
constexpr int kRelaySendBuffer = 64 * 1024;
// Time a closing client has to answer the close.
constexpr std::chrono::seconds kRelayCloseWait{5};
// Room codes: 6 characters of these, no 0/O or 1/I to mistake.
constexpr const char* kRelayCodeChars = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr std::size_t kRelayCodeLength = 6;

struct RELAY_Options {
  std::string listen = "127.0.0.1";
  std::uint16_t port = 7521;  // 0: a free port, printed on start
  std::size_t maxRooms = 500;
};

// Listens and serves until SIGINT or SIGTERM. Prints the address it listens
// on, then one line per room opened and closed. Returns the exit status.
int RELAY_Serve(const RELAY_Options& options);
