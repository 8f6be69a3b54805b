// The connection over ENet: one host (the library's socket) with room for a
// single peer, one channel, and every datagram sent unsequenced. Unsequenced
// rather than unreliable-sequenced: ENet's sequencing drops a datagram that
// arrives after a later one, and the protocol's own tick numbers already
// order what a message holds, so a late datagram is still worth its content
// (a late pong still measures a round trip).
#include "platform/net/transport.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/net/protocol.h"

namespace {
// A peer that acknowledges nothing for this long is gone. ENet's own timeout
// is set to it too, but ENet only looks when a resend falls due, which late
// in a silence is seconds apart; the transport looks itself at every slice.
constexpr enet_uint32 kSilenceMs = 5000;
// How often ENet asks an idle peer for a sign of life (an acknowledged
// ping), well within that.
constexpr enet_uint32 kPingIntervalMs = 250;
// How long a closing connection waits for the peer to confirm.
constexpr std::uint64_t kCloseWaitNs = 300'000'000;
// Waits are cut into slices this long to ask cancelled().
constexpr std::uint64_t kSliceNs = 100'000'000;

struct Connection {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  enet_uint32 connected = 0;  // ENet's time of the connect event
};
Connection gNet;

void UseEnet();

bool Initialized(std::string* error) {
  static const bool ok = [] {
    if (enet_initialize() != 0) return false;
    std::atexit(enet_deinitialize);
    return true;
  }();
  if (!ok) *error = "the network library could not start";
  return ok;
}

// The address in ENet's form; ENet knows IPv4 only.
bool Resolve(const NET_Address& a, ENetAddress* out, std::string* error) {
  if (enet_address_set_host(out, a.host.c_str()) != 0) {
    *error = a.host.find(':') != std::string::npos
                 ? "cannot use " + a.host + ": only IPv4 addresses are supported"
                 : "cannot find the address of " + a.host;
    return false;
  }
  out->port = a.port;
  return true;
}

// A new host: bound to the address (listening) or to any free port.
bool Open(const ENetAddress* bind, std::string* error) {
  NET_Close();
  if (!Initialized(error)) return false;
  errno = 0;
  gNet.host = enet_host_create(bind, 1, 1, 0, 0);
  if (gNet.host == nullptr) {
    *error = "cannot open the connection's socket";
    if (errno != 0) *error += std::string(" (") + std::strerror(errno) + ")";
    return false;
  }
  gNet.host->maximumPacketSize = kNetMaxDatagram;
  UseEnet();
  return true;
}

// The peer's timeout and pings, from the first connection attempt on.
void Configure(ENetPeer* peer) {
  enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, kSilenceMs, kSilenceMs);
  enet_peer_ping_interval(peer, kPingIntervalMs);
}

// No throttle on a connected peer: ENet would drop unreliable datagrams of
// its own accord when the round trip grows, while the protocol already
// sends at its own pace (a message a tick). (ENet tells the peer of this,
// so it waits for the connection.)
void Unthrottle(ENetPeer* peer) {
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                               ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
}

// Milliseconds until the deadline, rounded up, at most one slice.
enet_uint32 WaitMs(std::uint64_t until) {
  const std::uint64_t now = NET_Now();
  if (now >= until) return 0;
  const std::uint64_t ns = std::min(until - now, kSliceNs);
  return static_cast<enet_uint32>((ns + 999'999) / 1'000'000);
}

// Services the host once, waiting up to the slice; false on an error of
// the socket, which ends the connection.
bool Service(std::uint64_t until, ENetEvent* event) {
  if (enet_host_service(gNet.host, event, WaitMs(until)) >= 0) return true;
  if (gNet.peer != nullptr) enet_peer_reset(gNet.peer);
  gNet.peer = nullptr;
  return false;
}

// Whether the peer has acknowledged nothing for kSilenceMs since it
// connected; it is then let go. (A peer's first acknowledgement may come
// after its connect event.)
bool Silent() {
  enet_uint32 last = gNet.peer->lastReceiveTime;
  if (ENET_TIME_LESS(last, gNet.connected)) last = gNet.connected;
  if (ENET_TIME_DIFFERENCE(enet_time_get(), last) < kSilenceMs) return false;
  enet_peer_reset(gNet.peer);
  gNet.peer = nullptr;
  return true;
}

// A connection attempt to the host; false when ENet has no room for one.
bool Attempt(const ENetAddress& to) {
  ENetPeer* attempt = enet_host_connect(gNet.host, &to, 1, 0);
  if (attempt != nullptr) Configure(attempt);
  return attempt != nullptr;
}

// Waits for the connect event of a peer, until the deadline. The guest
// (`to` given) attempts again whenever ENet gives up on an attempt, as the
// host may start listening later; the host sees those of guests that went
// away halfway and waits on.
bool AwaitConnect(std::uint64_t deadline, bool (*cancelled)(), const ENetAddress* to,
                  const std::string& noAnswer, std::string* error) {
  for (;;) {
    if (cancelled != nullptr && cancelled()) {
      *error = "cancelled";
      return false;
    }
    if (NET_Now() >= deadline) {
      *error = noAnswer;
      return false;
    }
    ENetEvent event;
    if (!Service(deadline, &event)) {
      *error = "the connection's socket failed";
      return false;
    }
    if (event.type == ENET_EVENT_TYPE_CONNECT) {
      gNet.peer = event.peer;
      gNet.connected = enet_time_get();
      Configure(gNet.peer);
      Unthrottle(gNet.peer);
      return true;
    }
    if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    if (event.type == ENET_EVENT_TYPE_DISCONNECT && to != nullptr && !Attempt(*to)) {
      *error = noAnswer;
      return false;
    }
  }
}
}  // namespace

bool NET_Listen(const NET_Address& at, std::string* error) {
  ENetAddress bind;
  if (!Resolve(at, &bind, error)) return false;
  if (Open(&bind, error)) return true;
  *error = "cannot listen at " + NET_AddressText(at) + ": " + *error;
  return false;
}

std::uint16_t NET_ListeningPort() { return gNet.host != nullptr ? gNet.host->address.port : 0; }

bool NET_AwaitPeer(std::uint64_t deadline, bool (*cancelled)(), std::string* error) {
  if (gNet.host == nullptr) {
    *error = "not listening";
    return false;
  }
  return AwaitConnect(deadline, cancelled, nullptr, "no guest came before the deadline", error);
}

bool NET_Connect(const NET_Address& to, std::uint64_t deadline, bool (*cancelled)(),
                 std::string* error) {
  ENetAddress address;
  if (!Resolve(to, &address, error) || !Open(nullptr, error)) return false;
  if (!Attempt(address)) {
    *error = "cannot connect to " + NET_AddressText(to);
  } else if (AwaitConnect(deadline, cancelled, &address, "no answer from " + NET_AddressText(to),
                          error)) {
    return true;
  }
  NET_Close();
  return false;
}

namespace {
void EnetSend(const std::vector<std::uint8_t>& datagram) {
  if (gNet.peer == nullptr || datagram.empty() || datagram.size() > kNetMaxDatagram) return;
  ENetPacket* packet =
      enet_packet_create(datagram.data(), datagram.size(), ENET_PACKET_FLAG_UNSEQUENCED);
  if (packet == nullptr) return;
  if (enet_peer_send(gNet.peer, 0, packet) != 0) {
    enet_packet_destroy(packet);
    return;
  }
  enet_host_flush(gNet.host);
}

NET_Received EnetReceive(std::vector<std::uint8_t>* datagram, std::uint64_t deadline) {
  for (;;) {
    if (gNet.host == nullptr || gNet.peer == nullptr || Silent()) return NET_Received::Gone;
    ENetEvent event;
    if (!Service(deadline, &event)) return NET_Received::Gone;
    switch (event.type) {
      case ENET_EVENT_TYPE_RECEIVE: {
        const bool ours = event.peer == gNet.peer && event.packet->dataLength <= kNetMaxDatagram;
        if (ours) {
          datagram->assign(event.packet->data, event.packet->data + event.packet->dataLength);
        }
        enet_packet_destroy(event.packet);
        if (ours) return NET_Received::Datagram;
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT:
        if (event.peer == gNet.peer) {
          gNet.peer = nullptr;
          return NET_Received::Gone;
        }
        break;
      case ENET_EVENT_TYPE_CONNECT:  // not with the one slot taken by our peer
        break;
      case ENET_EVENT_TYPE_NONE:
        if (NET_Now() >= deadline) return NET_Received::Nothing;
        break;
    }
  }
}

void EnetClose() {
  if (gNet.host == nullptr) return;
  if (gNet.peer != nullptr) {
    // ENet drops what a peer received but did not hand out yet when the
    // disconnect comes in the same read, so the last datagrams could be
    // lost to the close. The disconnect waits instead for the peer to
    // acknowledge a ping sent after them: it has read them by then.
    enet_peer_ping(gNet.peer);
    enet_peer_disconnect_later(gNet.peer, 0);
    const std::uint64_t until = NET_Now() + kCloseWaitNs;
    bool confirmed = false;
    while (!confirmed && NET_Now() < until) {
      ENetEvent event;
      if (!Service(until, &event)) break;
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
      confirmed = event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == gNet.peer;
    }
    if (!confirmed && gNet.peer != nullptr) enet_peer_reset(gNet.peer);
  }
  enet_host_destroy(gNet.host);
  gNet = {};
}

constexpr NET_Link kEnetLink{EnetSend, EnetReceive, EnetClose, nullptr};

// An open socket takes the connection's procedures.
void UseEnet() { NET_UseLink(&kEnetLink); }
}  // namespace
