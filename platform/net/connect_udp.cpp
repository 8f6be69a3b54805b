// Opening an online run over UDP (transport.cpp's ENet socket): the host
// listens for one guest, the guest connects to it; the opening that follows
// is connect.cpp's.
#include "platform/net/connect.h"

bool NET_HostRun(const NET_Address& at, std::uint64_t deadline, bool (*cancelled)(), NET_Peer* peer,
                 std::string* error) {
  if (!NET_Listen(at, error)) return false;
  if (!NET_AwaitPeer(deadline, cancelled, error)) {
    NET_Close();
    return false;
  }
  return NET_HostOpening(deadline, cancelled, peer, error);
}

bool NET_JoinRun(const NET_Address& to, std::uint64_t deadline, bool (*cancelled)(), NET_Peer* peer,
                 std::string* error) {
  if (!NET_Connect(to, deadline, cancelled, error)) return false;
  return NET_GuestOpening(NET_AddressText(to), deadline, cancelled, peer, error);
}
