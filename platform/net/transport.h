// The one connection of an online run: UDP to one peer through a well-kept
// library (transport.cpp), or a relay's WebSocket; unreliable datagrams
// only (every message repeats what the other side has not acknowledged).
// One connection per process, on one thread. The addresses, the clock and
// the open link's procedures are link.cpp's, shared by every host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr std::uint16_t kNetDefaultPort = 7520;

struct NET_Address {
  std::string host;  // a name or a numeric address
  std::uint16_t port = kNetDefaultPort;
};
// "HOST", "HOST:PORT", "[IPv6]:PORT"; the port 1 to 65535. False, with the
// reason, for anything else.
bool NET_ParseAddress(std::string_view text, NET_Address* address, std::string* error,
                      std::uint16_t defaultPort = kNetDefaultPort);
// The address as the messages name it: "HOST:PORT", "[IPv6]:PORT".
std::string NET_AddressText(const NET_Address& address);

// The steady clock in nanoseconds, what the deadlines below are in.
std::uint64_t NET_Now();

// The host side: listens at the address for one guest; only one peer is
// ever let in, later ones are turned away.
bool NET_Listen(const NET_Address& at, std::string* error);
// The port the host listens at (the one the system chose for port 0); 0
// when not listening.
std::uint16_t NET_ListeningPort();
// Waits for the guest's connection until the deadline (or until cancelled()
// says so, asked a few times a second); false with the reason otherwise.
bool NET_AwaitPeer(std::uint64_t deadline, bool (*cancelled)(), std::string* error);
// The guest side: connects to the host, until the deadline.
bool NET_Connect(const NET_Address& to, std::uint64_t deadline, bool (*cancelled)(),
                 std::string* error);

// Sends one datagram to the peer (at most kNetMaxDatagram bytes; it may be
// lost). Nothing when there is no peer.
void NET_Send(const std::vector<std::uint8_t>& datagram);
enum class NET_Received : std::uint8_t { Datagram, Nothing, Gone };
// The next datagram from the peer, waiting for one until the deadline:
// Nothing when the deadline passed, Gone when the peer disconnected or the
// connection timed out: the peer acknowledged nothing for 5 seconds.
NET_Received NET_Receive(std::vector<std::uint8_t>* datagram, std::uint64_t deadline);
// Ends the connection: what is queued is sent, the peer is told (after it
// has read what was sent before; at most 300 ms are spent waiting), and the
// socket is closed. Safe to call when nothing is open.
void NET_Close();

// The procedures of the link an open connection goes through: ENet's
// socket, the relay's WebSocket (relay_link.h) or a page's. sleep is how
// the program waits a while with the link open (none: the thread sleeps; a
// page's program is suspended instead).
struct NET_Link {
  void (*send)(const std::vector<std::uint8_t>& datagram);
  NET_Received (*receive)(std::vector<std::uint8_t>* datagram, std::uint64_t deadline);
  void (*close)();
  void (*sleep)(std::uint64_t nanoseconds);
};
// NET_Send / NET_Receive / NET_Close go through the link from when it opens
// until NET_Close, which closes it. With no link open nothing is sent and
// NET_Receive says Gone.
void NET_UseLink(const NET_Link* link);
// Waits the time, as the open link's program waits.
void NET_Sleep(std::uint64_t nanoseconds);
