#include "platform/net/protocol.h"

#include <algorithm>

namespace {
// The kind byte of each message (docs/online.md has the whole format).
enum class Kind : std::uint8_t { Hello = 1, Welcome, Refuse, Ping, Pong, Inputs, Bye };

// The fixed part of an inputs message: kind, four tick numbers, the tick
// count, the first hash's frame and the hash count.
constexpr std::size_t kInputsHead = 1 + 4 * 4 + 2 + 4 + 1;
constexpr std::size_t kKeyBytes = 3;
// The longest hello: kind, version, program, file count, files of a name
// with its length byte, the present flag and the hash.
static_assert(1 + 4 + 1 + kNetMaxText + 1 + kNetMaxDataFiles * (1 + kNetMaxFileName + 1 + 8) <=
              kNetMaxDatagram);
// A key's flags byte: the grey bit, then the kind in two bits.
constexpr std::uint8_t kGreyBit = 1;
constexpr std::uint8_t kKindShift = 1;
// A tick's byte: the key count below, the leave flag in the top bit.
constexpr std::uint8_t kLeaveBit = 0x80;

// ---- Writing ----

using Bytes = std::vector<std::uint8_t>;

void Put8(Bytes* out, std::uint8_t v) { out->push_back(v); }
void Put16(Bytes* out, std::uint16_t v) {
  for (int i = 0; i < 2; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put32(Bytes* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put64(Bytes* out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutKind(Bytes* out, Kind kind) { Put8(out, static_cast<std::uint8_t>(kind)); }
// A text as a length byte and its bytes, cut at the limit.
void PutText(Bytes* out, const std::string& text, std::size_t limit = kNetMaxText) {
  const std::size_t n = std::min(text.size(), limit);
  Put8(out, static_cast<std::uint8_t>(n));
  out->insert(out->end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

std::size_t KeysSent(const NET_TickInput& tick) {
  return std::min(tick.keys.size(), kNetMaxKeysPerTick);
}
std::size_t TickBytes(const NET_TickInput& tick) { return 1 + kKeyBytes * KeysSent(tick); }

void PutTick(Bytes* out, const NET_TickInput& tick) {
  const std::size_t n = KeysSent(tick);
  Put8(out, static_cast<std::uint8_t>(n | (tick.leave ? kLeaveBit : 0)));
  for (std::size_t i = 0; i < n; ++i) {
    const NET_KeyInput& k = tick.keys[i];
    Put8(out, k.key.make);
    Put8(out, static_cast<std::uint8_t>((k.key.grey ? kGreyBit : 0) |
                                        (static_cast<std::uint8_t>(k.kind) << kKindShift)));
    Put8(out, static_cast<std::uint8_t>(k.key.layoutChar));
  }
}

void Put(Bytes* out, const NET_Hello& m) {
  PutKind(out, Kind::Hello);
  Put32(out, m.protocol);
  PutText(out, m.program);
  const std::size_t n = std::min(m.data.size(), kNetMaxDataFiles);
  Put8(out, static_cast<std::uint8_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    PutText(out, m.data[i].name, kNetMaxFileName);
    Put8(out, m.data[i].hash ? 1 : 0);
    if (m.data[i].hash) Put64(out, *m.data[i].hash);
  }
}
void Put(Bytes* out, const NET_Welcome& m) {
  PutKind(out, Kind::Welcome);
  PutText(out, m.date);
}
void Put(Bytes* out, const NET_Refuse& m) {
  PutKind(out, Kind::Refuse);
  PutText(out, m.reason);
}
void Put(Bytes* out, const NET_Ping& m) {
  PutKind(out, Kind::Ping);
  Put64(out, m.stamp);
  Put8(out, m.done ? 1 : 0);
}
void Put(Bytes* out, const NET_Pong& m) {
  PutKind(out, Kind::Pong);
  Put64(out, m.stamp);
  Put8(out, m.done ? 1 : 0);
}
void Put(Bytes* out, const NET_Inputs& m) { NET_EncodeInputs(m, out); }
void Put(Bytes* out, const NET_Bye& m) {
  PutKind(out, Kind::Bye);
  Put8(out, static_cast<std::uint8_t>(m.reason));
  Put32(out, m.frame);
}

// ---- Reading ----

// Reads a datagram front to back; a read past its end fails the reader
// (and yields zeros), so a message is checked once, at its end.
struct Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  bool ok = true;

  bool Has(std::size_t n) {
    ok = ok && bytes.size() - at >= n;
    return ok;
  }
  std::uint64_t Little(std::size_t n) {
    if (!Has(n)) return 0;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{bytes[at + i]} << (8 * i);
    at += n;
    return v;
  }
  std::uint8_t U8() { return static_cast<std::uint8_t>(Little(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Little(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Little(4)); }
  std::uint64_t U64() { return Little(8); }
  // A flag byte: 0 or 1, anything else fails.
  bool Flag() {
    const std::uint8_t v = U8();
    ok = ok && v <= 1;
    return v == 1;
  }
  std::string Text(std::size_t limit = kNetMaxText) {
    const std::size_t n = U8();
    ok = ok && n <= limit;
    if (!Has(n)) return {};
    std::string text(reinterpret_cast<const char*>(bytes.data() + at), n);
    at += n;
    return text;
  }
  // Fails unless the count is within the limit.
  void Within(std::size_t count, std::size_t limit) { ok = ok && count <= limit; }
  // Fails when `count` items from `first` on would pass the last number of
  // 32 bits: every tick and frame of a message has one. In 64 bits, as a
  // size is 32 bits wide on some machines (the page's).
  void Numbered(std::uint32_t first, std::size_t count) {
    ok = ok && std::uint64_t{count} <= std::uint64_t{UINT32_MAX} - first + 1;
  }
};

NET_Hello ReadHello(Reader* r) {
  NET_Hello m;
  m.protocol = r->U32();
  m.program = r->Text();
  const std::size_t n = r->U8();
  r->Within(n, kNetMaxDataFiles);
  for (std::size_t i = 0; i < n && r->ok; ++i) {
    EMU_ReplayDataFile file;
    file.name = r->Text(kNetMaxFileName);
    if (r->Flag()) file.hash = r->U64();
    m.data.push_back(std::move(file));
  }
  return m;
}

NET_TickInput ReadTick(Reader* r) {
  NET_TickInput tick;
  const std::uint8_t head = r->U8();
  tick.leave = (head & kLeaveBit) != 0;
  const std::size_t n = head & ~kLeaveBit;
  r->Within(n, kNetMaxKeysPerTick);
  for (std::size_t i = 0; i < n && r->ok; ++i) {
    NET_KeyInput k;
    k.key.make = r->U8();
    const std::uint8_t flags = r->U8();
    k.key.layoutChar = static_cast<char>(r->U8());
    k.key.grey = (flags & kGreyBit) != 0;
    const std::uint8_t kind = flags >> kKindShift;
    r->ok = r->ok && kind <= static_cast<std::uint8_t>(NET_KeyKind::Repeat);
    k.kind = static_cast<NET_KeyKind>(kind);
    tick.keys.push_back(k);
  }
  return tick;
}

NET_Inputs ReadInputs(Reader* r) {
  NET_Inputs m;
  m.tick = r->U32();
  m.inputsHave = r->U32();
  m.hashesHave = r->U32();
  m.firstTick = r->U32();
  const std::size_t ticks = r->U16();
  r->Within(ticks, kNetMaxTicksPerMessage);
  r->Numbered(m.firstTick, ticks);
  for (std::size_t i = 0; i < ticks && r->ok; ++i) m.inputs.push_back(ReadTick(r));
  m.firstHash = r->U32();
  const std::size_t hashes = r->U8();
  r->Within(hashes, kNetMaxHashesPerMessage);
  r->Numbered(m.firstHash, hashes);
  for (std::size_t i = 0; i < hashes && r->ok; ++i) m.hashes.push_back(r->U64());
  return m;
}

NET_Bye ReadBye(Reader* r) {
  NET_Bye m;
  const std::uint8_t reason = r->U8();
  r->ok = r->ok && reason <= static_cast<std::uint8_t>(NET_ByeReason::Failed);
  m.reason = static_cast<NET_ByeReason>(reason);
  m.frame = r->U32();
  return m;
}

// The message after the kind byte; the reader fails on anything malformed.
std::optional<NET_Message> ReadBody(Kind kind, Reader* r) {
  switch (kind) {
    case Kind::Hello: return ReadHello(r);
    case Kind::Welcome: return NET_Welcome{r->Text()};
    case Kind::Refuse: return NET_Refuse{r->Text()};
    case Kind::Ping: {
      NET_Ping m;
      m.stamp = r->U64();
      m.done = r->Flag();
      return m;
    }
    case Kind::Pong: {
      NET_Pong m;
      m.stamp = r->U64();
      m.done = r->Flag();
      return m;
    }
    case Kind::Inputs: return ReadInputs(r);
    case Kind::Bye: return ReadBye(r);
  }
  return std::nullopt;
}
}  // namespace

void NET_Encode(const NET_Message& message, std::vector<std::uint8_t>* out) {
  out->clear();
  std::visit([out](const auto& m) { Put(out, m); }, message);
}

NET_InputsSent NET_EncodeInputs(const NET_Inputs& all, std::vector<std::uint8_t>* out) {
  NET_InputsSent sent;
  std::size_t room = kNetMaxDatagram - kInputsHead;
  sent.hashes = std::min({all.hashes.size(), kNetMaxHashesPerMessage, room / 8});
  room -= sent.hashes * 8;
  while (sent.ticks < std::min(all.inputs.size(), kNetMaxTicksPerMessage) &&
         TickBytes(all.inputs[sent.ticks]) <= room) {
    room -= TickBytes(all.inputs[sent.ticks]);
    ++sent.ticks;
  }
  out->clear();
  PutKind(out, Kind::Inputs);
  Put32(out, all.tick);
  Put32(out, all.inputsHave);
  Put32(out, all.hashesHave);
  Put32(out, all.firstTick);
  Put16(out, static_cast<std::uint16_t>(sent.ticks));
  for (std::size_t i = 0; i < sent.ticks; ++i) PutTick(out, all.inputs[i]);
  Put32(out, all.firstHash);
  Put8(out, static_cast<std::uint8_t>(sent.hashes));
  for (std::size_t i = 0; i < sent.hashes; ++i) Put64(out, all.hashes[i]);
  return sent;
}

std::optional<NET_Message> NET_Decode(std::span<const std::uint8_t> datagram) {
  if (datagram.empty() || datagram.size() > kNetMaxDatagram) return std::nullopt;
  const std::uint8_t kind = datagram[0];
  if (kind < static_cast<std::uint8_t>(Kind::Hello) ||
      kind > static_cast<std::uint8_t>(Kind::Bye)) {
    return std::nullopt;
  }
  Reader r{datagram, 1};
  auto message = ReadBody(static_cast<Kind>(kind), &r);
  if (!r.ok || r.at != datagram.size()) return std::nullopt;
  return message;
}

std::optional<std::uint32_t> NET_HelloProtocol(std::span<const std::uint8_t> datagram) {
  if (datagram.empty() || datagram[0] != static_cast<std::uint8_t>(Kind::Hello)) {
    return std::nullopt;
  }
  Reader r{datagram, 1};
  const std::uint32_t protocol = r.U32();
  if (!r.ok) return std::nullopt;
  return protocol;
}

std::string NET_Printable(std::string text) {
  for (char& c : text) {
    if (c < ' ' || c > '~') c = '?';
  }
  return text;
}
