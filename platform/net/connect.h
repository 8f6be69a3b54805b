// Opening an online run: the guest connects, says which program and data
// files it has, the host checks them against its own and welcomes or
// refuses it, and both measure the round trip.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/net/transport.h"

struct NET_Peer {
  std::uint8_t side = 0;          // this side: 0 the host (the first pilot), 1 the guest
  std::string date;               // the replay header's date, the host's
  std::uint32_t roundTripUs = 0;  // the median of the measurements
};

// The host: listens, takes one guest, checks its hello (protocol version,
// program, every data file's hash as this program reads it); a mismatch is
// refused with a message naming it, sent to the guest and returned here.
// On success the peer is welcomed and the round trip measured.
bool NET_HostRun(const NET_Address& at, std::uint64_t deadline, bool (*cancelled)(), NET_Peer* peer,
                 std::string* error);
// The guest: connects, says hello, waits for the welcome (a refusal's reason
// becomes the error), then measures the round trip.
bool NET_JoinRun(const NET_Address& to, std::uint64_t deadline, bool (*cancelled)(), NET_Peer* peer,
                 std::string* error);

// The opening itself, once the link to the other side is open (as the two
// above, or a page's own link): the host checks the guest's hello and
// welcomes or refuses it, the guest waits for the welcome (`host` names the
// other side in its messages); both measure the round trip. On failure the
// link is closed.
bool NET_HostOpening(std::uint64_t deadline, bool (*cancelled)(), NET_Peer* peer,
                     std::string* error);
bool NET_GuestOpening(const std::string& host, std::uint64_t deadline, bool (*cancelled)(),
                      NET_Peer* peer, std::string* error);

// The same two sides through a relay (relay_link.h). The host makes a room,
// hands its code to roomMade (to be shown to the player who will join) and
// waits for the guest in it; the guest joins the room by its code. The
// opening that follows is the one above.
bool NET_HostRoomRun(const NET_Address& relay, std::uint64_t deadline, bool (*cancelled)(),
                     const std::function<void(const std::string&)>& roomMade, NET_Peer* peer,
                     std::string* error);
bool NET_JoinRoomRun(const NET_Address& relay, const std::string& code, std::uint64_t deadline,
                     bool (*cancelled)(), NET_Peer* peer, std::string* error);
