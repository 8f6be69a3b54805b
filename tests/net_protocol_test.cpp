/*
 * Puts online play messages through NET_Encode, NET_EncodeInputs and NET_Decode and compares what
 * comes out with what went in. The round trip and the cut checks walk the same list of samples, so
 * a message added to EveryMessage gets both. Refusals are provoked by changing a valid encoding at
 * a known byte offset, which ties those tests to the exact layout of the bytes. The encoder is
 * expected to clip what goes over a limit, while the decoder is expected to refuse it.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/net/protocol.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

Bytes Encoded(const NET_Message& m) {
  Bytes bytes;
  NET_Encode(m, &bytes);
  return bytes;
}

// The fields vary with i so that mixed-up keys show: the kind cycles through 0, 1 and 2, odd keys
// are grey, and each fourth key has a layout character. Key 4, for example, has make 0x14, kind 1,
// no grey flag and 'e'.
NET_TickInput Tick(std::size_t keys, bool leave = false) {
  NET_TickInput tick;
  for (std::size_t i = 0; i < keys; ++i) {
    const auto kind = static_cast<NET_KeyKind>(i % 3);
    tick.keys.push_back({{static_cast<std::uint8_t>(0x10 + i), i % 2 == 1,
                          static_cast<char>(i % 4 == 0 ? 'a' + i : 0)},
                         kind});
  }
  tick.leave = leave;
  return tick;
}

// The five counters all differ, so two of them swapped on the wire would be noticed, and each is
// too large for 16 bits. The ticks cover an empty one, one with keys, one that leaves and a full
// one.
NET_Inputs SomeInputs() {
  NET_Inputs m;
  m.tick = 70000;
  m.inputsHave = 69990;
  m.hashesHave = 69000;
  m.firstTick = 69980;
  m.inputs = {Tick(0), Tick(3), Tick(0, true), Tick(kNetMaxKeysPerTick)};
  m.firstHash = 68990;
  m.hashes = {0, 0x0123456789abcdefULL, UINT64_MAX};
  return m;
}

// One of every message, with its limits' extremes where they have them.
std::vector<NET_Message> EveryMessage() {
  NET_Hello hello{kNetProtocolVersion, "3214de9-dirty", {}};
  // The three files cover a known hash, a missing hash and a hash of 0 under an empty name. A hash
  // of 0 is a value and must not turn into a missing one.
  hello.data = {{"SHIPS.JXV", 0xa3a4178cbdefa010ULL}, {"WEAPONS.INI", std::nullopt}, {"", 0}};
  // Text, file count, names and hashes are all at their largest together, to show that the limits
  // themselves still fit in one datagram.
  NET_Hello longest{UINT32_MAX, std::string(kNetMaxText, 'p'), {}};
  longest.data.assign(kNetMaxDataFiles, {std::string(kNetMaxFileName, 'F'), UINT64_MAX});
  return {hello,
          NET_Hello{0, "", {}},
          NET_Welcome{"2026-12-26T02:04:07Z"},
          NET_Welcome{""},
          NET_Refuse{"the guest's WEAPONS.INI differs from the host's"},
          NET_Refuse{std::string(kNetMaxText, '\xff')},
          NET_Ping{0x1122334455667788ULL, false},
          NET_Ping{0, true},
          NET_Pong{UINT64_MAX, true},
          SomeInputs(),
          NET_Inputs{},
          NET_Bye{NET_ByeReason::Left, 0},
          NET_Bye{NET_ByeReason::Failed, UINT32_MAX},
          longest};
}

TEST(NetProtocol, EveryMessageDecodesToWhatWasEncoded) {
  for (const NET_Message& m : EveryMessage()) {
    const Bytes bytes = Encoded(m);
    ASSERT_LE(bytes.size(), kNetMaxDatagram);
    const auto decoded = NET_Decode(bytes);
    ASSERT_TRUE(decoded) << "kind " << m.index();
    EXPECT_EQ(decoded->index(), m.index());
    // The encoding is the only one of its message: equal bytes, equal message.
    EXPECT_EQ(Encoded(*decoded), bytes) << "kind " << m.index();
  }
}

// The byte comparison of the previous test would still pass if the encoder dropped a field, since
// the second encoding would drop it too. Comparing the fields themselves closes that gap.
TEST(NetProtocol, FieldsSurviveTheRoundTrip) {
  const NET_Inputs sent = SomeInputs();
  const auto inputs = std::get<NET_Inputs>(*NET_Decode(Encoded(sent)));
  EXPECT_EQ(inputs.tick, 70000U);
  EXPECT_EQ(inputs.inputsHave, 69990U);
  EXPECT_EQ(inputs.hashesHave, 69000U);
  EXPECT_EQ(inputs.firstTick, 69980U);
  EXPECT_EQ(inputs.firstHash, 68990U);
  EXPECT_EQ(inputs.hashes, sent.hashes);
  ASSERT_EQ(inputs.inputs.size(), sent.inputs.size());
  for (std::size_t t = 0; t < sent.inputs.size(); ++t) {
    const NET_TickInput& a = inputs.inputs[t];
    const NET_TickInput& b = sent.inputs[t];
    EXPECT_EQ(a.leave, b.leave);
    ASSERT_EQ(a.keys.size(), b.keys.size());
    for (std::size_t k = 0; k < a.keys.size(); ++k) {
      EXPECT_EQ(a.keys[k].key.make, b.keys[k].key.make);
      EXPECT_EQ(a.keys[k].key.grey, b.keys[k].key.grey);
      EXPECT_EQ(a.keys[k].key.layoutChar, b.keys[k].key.layoutChar);
      EXPECT_EQ(a.keys[k].kind, b.keys[k].kind);
    }
  }
  // Relies on the first entry of EveryMessage being the hello with three data files; std::get
  // throws if another kind is put in front.
  const auto hello =
      std::get<NET_Hello>(*NET_Decode(Encoded(std::get<NET_Hello>(EveryMessage()[0]))));
  EXPECT_EQ(hello.program, "3214de9-dirty");
  ASSERT_EQ(hello.data.size(), 3U);
  EXPECT_EQ(hello.data[0].name, "SHIPS.JXV");
  EXPECT_EQ(hello.data[0].hash, 0xa3a4178cbdefa010ULL);
  EXPECT_FALSE(hello.data[1].hash);
  EXPECT_EQ(hello.data[2].hash, 0U);
  const auto ping = std::get<NET_Ping>(*NET_Decode(Encoded(NET_Ping{42, true})));
  EXPECT_EQ(ping.stamp, 42U);
  EXPECT_TRUE(ping.done);
}

// A tick's leave flag shares the byte that holds its key count, so setting it on the last of 100
// empty ticks adds nothing to the size.
TEST(NetProtocol, AnEmptyTickCostsOneByte) {
  NET_Inputs m;
  const std::size_t empty = Encoded(m).size();
  m.inputs.assign(100, NET_TickInput{});
  EXPECT_EQ(Encoded(m).size(), empty + 100);
  m.inputs.back().leave = true;
  EXPECT_EQ(Encoded(m).size(), empty + 100);
}

TEST(NetProtocol, CutOrLengthenedDatagramsDoNotDecode) {
  for (const NET_Message& m : EveryMessage()) {
    const Bytes bytes = Encoded(m);
    // Each shorter length is tried, from 0 bytes up to one byte missing, so the decoder has to
    // check its bounds at each field.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      EXPECT_FALSE(NET_Decode(std::span(bytes).first(n)))
          << "kind " << m.index() << " cut at " << n;
    }
    // One spare zero byte is enough for a refusal: a message has to use up its datagram exactly.
    Bytes longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(NET_Decode(longer)) << "kind " << m.index();
  }
}

// A valid encoding with one byte changed, or bytes written by hand.
struct Malformed {
  const char* what;
  Bytes bytes;
};

// Changes one byte and keeps the length, so a refusal comes from the value. An offset past the end
// throws from at() instead of writing outside the vector.
Bytes Patched(const NET_Message& m, std::size_t at, std::uint8_t value) {
  Bytes bytes = Encoded(m);
  bytes.at(at) = value;
  return bytes;
}

// Offsets in an inputs message: its tick count, its first tick's byte and
// that tick's first key's flags.
constexpr std::size_t kTickCount = 17;
// One kind byte and 16 bytes of counters come first, then a two-byte tick count at 17 and 18. The
// first tick's byte is at 19, its first key's make code at 20 and that key's flags at 21.
constexpr std::size_t kFirstTick = 19;

// The entries over a count or length limit also get the extra content they announce. Without it
// they would be refused as cut short, and the limit would go untested.
std::vector<Malformed> MalformedDatagrams() {
  NET_Inputs oneKey;
  oneKey.inputs = {Tick(1)};
  NET_Inputs fullTick;
  fullTick.inputs = {Tick(kNetMaxKeysPerTick)};
  Bytes keys33 = Encoded(fullTick);
  keys33[kFirstTick] = kNetMaxKeysPerTick + 1;
  // A key takes three bytes, so this adds the one key that the raised count promises.
  keys33.insert(keys33.begin() + kFirstTick + 1, {0x1E, 0, 0});
  NET_Inputs ticks = {};
  ticks.inputs.assign(kNetMaxTicksPerMessage, NET_TickInput{});
  Bytes ticks1001 = Encoded(ticks);
  // The count is stored low byte first: 1001 is 0x03E9, written as 0xE9 and then 0x03. The single
  // zero inserted below is the added empty tick.
  ticks1001[kTickCount] = (kNetMaxTicksPerMessage + 1) & 0xff;
  ticks1001[kTickCount + 1] = (kNetMaxTicksPerMessage + 1) >> 8;
  ticks1001.insert(ticks1001.begin() + kFirstTick, 0);
  NET_Inputs hashes;
  hashes.hashes.assign(kNetMaxHashesPerMessage, 7);
  Bytes hashes65 = Encoded(hashes);
  // The hash count is the one byte right before the hashes, so it is found by stepping back from
  // the end over 8 bytes a hash.
  hashes65[hashes65.size() - 8 * kNetMaxHashesPerMessage - 1] = kNetMaxHashesPerMessage + 1;
  hashes65.insert(hashes65.end(), 8, 7);
  NET_Inputs late;
  // The second tick would be numbered one past UINT32_MAX, which does not fit the 32-bit tick
  // number.
  late.firstTick = UINT32_MAX;
  late.inputs = {NET_TickInput{}, NET_TickInput{}};
  NET_Inputs lastTick;
  lastTick.firstTick = UINT32_MAX;
  lastTick.inputs = {NET_TickInput{}};
  Bytes welcome201 = {2, kNetMaxText + 1};
  welcome201.insert(welcome201.end(), kNetMaxText + 1, 'a');
  Bytes name13 = Encoded(NET_Hello{1, "", {{std::string(kNetMaxFileName, 'N'), 1}}});
  // In a hello with an empty program text, the kind is at 0, the version at 1 to 4, the text
  // length at 5, the file count at 6 and the first name's length at 7.
  name13[7] = kNetMaxFileName + 1;
  name13.insert(name13.begin() + 8, 'N');
  Bytes files33 = Encoded(NET_Hello{1, "", {}});
  // With no files the count is the last byte. Each entry added below is two zeros: an empty name
  // and no hash present.
  files33.back() = kNetMaxDataFiles + 1;
  for (std::size_t i = 0; i <= kNetMaxDataFiles; ++i) files33.insert(files33.end(), {0, 0});
  Bytes oversized = Encoded(NET_Refuse{std::string(kNetMaxText, 'r')});
  oversized.resize(kNetMaxDatagram + 1, 0);
  return {
      {"no kind 0", {0}},
      {"no kind 8", {8, 0, 0, 0, 0, 0}},
      {"no kind 255", {255}},
      {"a text over the limit", welcome201},
      {"more keys in a tick than the limit", keys33},
      {"more ticks than the limit", ticks1001},
      {"more hashes than the limit", hashes65},
      {"more data files than the limit", files33},
      {"a data file name over the limit", name13},
      {"a key kind past Repeat", Patched(oneKey, kFirstTick + 2, 3 << 1)},
      {"a key's unused flag bits", Patched(oneKey, kFirstTick + 2, 0x08)},
      {"a present flag of 2", Patched(NET_Hello{1, "", {{"A", 5}}}, 9, 2)},
      {"a done flag of 2", Patched(NET_Ping{}, 9, 2)},
      {"a bye reason past Failed", Patched(NET_Bye{}, 1, 4)},
      {"ticks past the last tick number", Encoded(late)},
      {"a datagram over the limit", oversized},
  };
}

TEST(NetProtocol, MalformedDatagramsDoNotDecode) {
  for (const Malformed& m : MalformedDatagrams()) EXPECT_FALSE(NET_Decode(m.bytes)) << m.what;
  // The last tick number itself is fine.
  NET_Inputs lastTick;
  // One tick numbered UINT32_MAX is accepted, which pins the limit to the number past it and not
  // to the number itself.
  lastTick.firstTick = UINT32_MAX;
  lastTick.inputs = {NET_TickInput{}};
  EXPECT_TRUE(NET_Decode(Encoded(lastTick)));
}

// Content over a limit is cut and still gives a message that decodes. Names are cut to their first
// 12 characters, so "LONGER.NAME.TXT" arrives as "LONGER.NAME.".
TEST(NetProtocol, EncodingKeepsToTheLimits) {
  NET_Hello hello{1, std::string(kNetMaxText + 50, 'x'), {}};
  hello.data.assign(kNetMaxDataFiles + 3, {"LONGER.NAME.TXT", 1});
  const auto back = std::get<NET_Hello>(*NET_Decode(Encoded(hello)));
  EXPECT_EQ(back.program, std::string(kNetMaxText, 'x'));
  ASSERT_EQ(back.data.size(), kNetMaxDataFiles);
  EXPECT_EQ(back.data[0].name, "LONGER.NAME.");

  NET_Inputs crowded;
  crowded.inputs = {Tick(kNetMaxKeysPerTick + 5)};
  const auto inputs = std::get<NET_Inputs>(*NET_Decode(Encoded(crowded)));
  EXPECT_EQ(inputs.inputs.at(0).keys.size(), kNetMaxKeysPerTick);
}

// The unacknowledged lists of a long stall: the oldest ticks and hashes go,
// as many as the datagram holds.
TEST(NetProtocol, InputsSendTheOldestThatFit) {
  // A full tick takes 1 + 32 * 3 = 97 bytes. Without hashes 1200 - 24 = 1176 bytes are left, room
  // for 12 such ticks; beside 64 hashes the 664 bytes hold 6. Hashes therefore get their room
  // before the ticks do.
  struct Case {
    const char* what;
    std::size_t ticks, keysPerTick, hashes;
    std::size_t sentTicks, sentHashes;
  };
  // A head of 24 bytes, 64 hashes of 8: 664 bytes left for ticks.
  const Case cases[] = {
      {"nothing", 0, 0, 0, 0, 0},
      {"empty ticks, the count's limit", 1500, 0, 0, kNetMaxTicksPerMessage, 0},
      {"empty ticks beside all hashes", 1500, 0, 100, 664, kNetMaxHashesPerMessage},
      {"full ticks", 50, kNetMaxKeysPerTick, 0, 12, 0},
      {"full ticks beside all hashes", 50, kNetMaxKeysPerTick, 100, 6, kNetMaxHashesPerMessage},
      {"all of a few", 5, 2, 3, 5, 3},
  };
  for (const Case& c : cases) {
    NET_Inputs all;
    all.firstTick = 500;
    all.firstHash = 400;
    // The leave flag on each seventh tick, and below it each hash's own index as its value, mark
    // the positions. The decoded lists can then be checked to start with the oldest entries.
    for (std::size_t i = 0; i < c.ticks; ++i) all.inputs.push_back(Tick(c.keysPerTick, i % 7 == 0));
    for (std::size_t i = 0; i < c.hashes; ++i) all.hashes.push_back(i);
    Bytes bytes;
    const NET_InputsSent sent = NET_EncodeInputs(all, &bytes);
    EXPECT_EQ(sent.ticks, c.sentTicks) << c.what;
    EXPECT_EQ(sent.hashes, c.sentHashes) << c.what;
    EXPECT_LE(bytes.size(), kNetMaxDatagram) << c.what;
    const auto decoded = NET_Decode(bytes);
    ASSERT_TRUE(decoded) << c.what;
    const auto& m = std::get<NET_Inputs>(*decoded);
    EXPECT_EQ(m.firstTick, 500U);
    EXPECT_EQ(m.firstHash, 400U);
    ASSERT_EQ(m.inputs.size(), sent.ticks);
    ASSERT_EQ(m.hashes.size(), sent.hashes);
    for (std::size_t i = 0; i < m.inputs.size(); ++i) EXPECT_EQ(m.inputs[i].leave, i % 7 == 0);
    for (std::size_t i = 0; i < m.hashes.size(); ++i) EXPECT_EQ(m.hashes[i], i);
    EXPECT_EQ(Encoded(all), bytes) << c.what;  // NET_Encode keeps the same part
  }
}

TEST(NetProtocol, AHelloOfAnyVersionNamesIt) {
  EXPECT_EQ(NET_HelloProtocol(Encoded(NET_Hello{})), kNetProtocolVersion);
  // A later version's hello this one cannot read.
  const Bytes later = {1, 7, 0, 0, 0, 0xff, 0xff};
  EXPECT_FALSE(NET_Decode(later));
  EXPECT_EQ(NET_HelloProtocol(later), 7U);
  // Only three of the four version bytes are there. The welcome below is long enough to hold a
  // version but has the wrong kind.
  EXPECT_FALSE(NET_HelloProtocol(Bytes{1, 7, 0, 0}));
  EXPECT_FALSE(NET_HelloProtocol(Encoded(NET_Welcome{"xxxx"})));
  EXPECT_FALSE(NET_HelloProtocol(Bytes{}));
}
}  // namespace
