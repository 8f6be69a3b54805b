// The connection of an online run through a relay (a WebSocket server that
// pairs two players by a room code and passes their messages on): each
// datagram of the protocol goes as one binary WebSocket message. Once a room
// is paired, NET_Send / NET_Receive / NET_Close (transport.h) go through it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/transport.h"

constexpr std::uint16_t kNetRelayPort = 7521;
// A room code: six characters of this alphabet (no 0/O, 1/I).
constexpr std::string_view kNetRoomAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr std::size_t kNetRoomCodeSize = 6;

// The code as the relay knows it (lower case taken as upper), or false with
// the reason when it is not one.
bool NET_ParseRoomCode(std::string_view text, std::string* code, std::string* error);

// The host side: connects to the relay at the address, asks for a room and
// gives its code. False with the reason (the relay's own error said as it is).
bool NET_MakeRoom(const NET_Address& relay, std::uint64_t deadline, bool (*cancelled)(),
                  std::string* code, std::string* error);
// After NET_MakeRoom: waits until the guest has joined the room.
bool NET_AwaitRoomPeer(std::uint64_t deadline, bool (*cancelled)(), std::string* error);
// The guest side: connects to the relay and joins the room, until the
// deadline (attempting the connection again while the relay does not answer).
bool NET_JoinRoom(const NET_Address& relay, const std::string& code, std::uint64_t deadline,
                  bool (*cancelled)(), std::string* error);
