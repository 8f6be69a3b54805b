// The messages two online peers exchange, and their encoding: one message
// per datagram, little-endian, a kind byte first. Decoding takes any bytes
// and never reads past them: a datagram that is not a whole, well-formed
// message of the protocol decodes to nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/emu/keyboard.h"
#include "platform/emu/replay.h"

// Raised whenever the messages or their meaning change: peers of two
// versions refuse each other.
constexpr std::uint32_t kNetProtocolVersion = 1;
// No datagram is larger; an encoder that would exceed it sends fewer ticks.
constexpr std::size_t kNetMaxDatagram = 1200;
// Limits a decoder holds every message to (longer ones do not decode).
constexpr std::size_t kNetMaxText = 200;        // program, date, reason texts
constexpr std::size_t kNetMaxKeysPerTick = 32;  // key events of one side in one tick
constexpr std::size_t kNetMaxTicksPerMessage = 1000;
constexpr std::size_t kNetMaxHashesPerMessage = 64;
constexpr std::size_t kNetMaxDataFiles = 32;  // of a hello
constexpr std::size_t kNetMaxFileName = 12;   // a DOS name: 8 and 3

// The guest's first message: who it is and which data files it reads.
struct NET_Hello {
  std::uint32_t protocol = kNetProtocolVersion;
  std::string program;                   // EMU_ReplayProgram()
  std::vector<EMU_ReplayDataFile> data;  // kReplayDataFiles, in that order
};
// The host's answer: the run may start. Both sides record the date the host
// gives, so that their replays are identical.
struct NET_Welcome {
  std::string date;
};
// The host's answer: the run may not start, and why, in words.
struct NET_Refuse {
  std::string reason;
};
// A round-trip measurement: the pong returns the ping's stamp. Both say
// whether their sender has measured its round trip, so that each side knows
// when the other needs no more answers.
struct NET_Ping {
  std::uint64_t stamp = 0;
  bool done = false;
};
struct NET_Pong {
  std::uint64_t stamp = 0;
  bool done = false;
};

// One key event of a side's player, as the player's own machine sends it.
enum class NET_KeyKind : std::uint8_t { Down, Up, Repeat };
struct NET_KeyInput {
  EMU_Key key;
  NET_KeyKind kind = NET_KeyKind::Down;
};
// What one side's player did in one tick: keys, and whether the player left
// the online run then.
struct NET_TickInput {
  std::vector<NET_KeyInput> keys;
  bool leave = false;
};

// The steady message: the sender's inputs the receiver has not acknowledged,
// the confirmed frames' state hashes likewise, and the sender's own
// acknowledgements.
struct NET_Inputs {
  std::uint32_t tick = 0;        // the sender's tick as it sent this (time sync)
  std::uint32_t inputsHave = 0;  // the sender has the receiver's inputs of ticks below this
  std::uint32_t hashesHave = 0;  // ... and its hashes of frames below this
  std::uint32_t firstTick = 0;   // tick of inputs[0]
  std::vector<NET_TickInput> inputs;
  std::uint32_t firstHash = 0;  // frame of hashes[0]
  std::vector<std::uint64_t> hashes;
};

// The sender ends the online run: why, and the frame it ends at.
enum class NET_ByeReason : std::uint8_t { Left, Ended, Differs, Failed };
struct NET_Bye {
  NET_ByeReason reason = NET_ByeReason::Left;
  std::uint32_t frame = 0;
};

using NET_Message =
    std::variant<NET_Hello, NET_Welcome, NET_Refuse, NET_Ping, NET_Pong, NET_Inputs, NET_Bye>;

// Appends the message's encoding to out (cleared first). The encoding stays
// within the limits above, and so within kNetMaxDatagram: texts are cut at
// kNetMaxText bytes and a data file's name at kNetMaxFileName, a hello's
// files at kNetMaxDataFiles, a tick's keys at kNetMaxKeysPerTick, and an
// inputs message keeps what fits (NET_EncodeInputs).
void NET_Encode(const NET_Message& message, std::vector<std::uint8_t>* out);
// How many of an inputs message's ticks and hashes an encoding holds.
struct NET_InputsSent {
  std::size_t ticks = 0;
  std::size_t hashes = 0;
};
// Encodes an inputs message given every tick and hash the receiver has not
// acknowledged: the oldest of them, as many as fit in kNetMaxDatagram (and
// the per-message limits). The hashes go first, and at most 64 of them take
// 512 bytes, so a message always has room for several ticks too.
NET_InputsSent NET_EncodeInputs(const NET_Inputs& all, std::vector<std::uint8_t>* out);
// The message a datagram holds; nothing for anything else.
std::optional<NET_Message> NET_Decode(std::span<const std::uint8_t> datagram);
// The protocol version of a hello of any version: its kind byte and version
// come first in every version, so that a peer can name the version it
// refuses. Nothing when the datagram does not start as a hello.
std::optional<std::uint32_t> NET_HelloProtocol(std::span<const std::uint8_t> datagram);

// A text of the other side (or of a relay) as this side shows it: bytes
// outside printable ASCII become '?'.
std::string NET_Printable(std::string text);
