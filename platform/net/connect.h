// Opening an online run: the guest connects, says which program and data
// files it has, the host checks them against its own and welcomes or
// refuses it, and both measure the round trip.
#pragma once

#include <cstdint>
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
