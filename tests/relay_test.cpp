// The relay (starduel-relay) as a child process, driven by WebSocket
// clients over 127.0.0.1: pairing, passing, refusals and the limits.
#include "platform/relay/relay.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "tests/relay/relay_client.h"
#include "tests/relay/relay_process.h"

namespace {
using std::chrono::milliseconds;

// A made room and its joined guest.
struct Pair {
  std::unique_ptr<RelayClient> host;
  std::unique_ptr<RelayClient> guest;
  std::string code;
};

// Takes the code out of {"room":"CODE"}. The 2 in the length check is the closing quote and brace,
// so a reply with the right start but a code of another length gives "", as an error reply does.
std::string CodeOf(const std::string& reply) {
  const std::string head = R"({"room":")";
  if (reply.rfind(head, 0) != 0 || reply.size() != head.size() + kRelayCodeLength + 2) return "";
  return reply.substr(head.size(), kRelayCodeLength);
}

// Reads both answers to the join as well, so the tests start with no message waiting on either
// side. It uses EXPECT because the ASSERT macros return without a value and need a void function.
Pair MakePair(std::uint16_t port) {
  Pair pair{std::make_unique<RelayClient>(port), std::make_unique<RelayClient>(port), ""};
  EXPECT_TRUE(pair.host->Send(R"({"make":true})"));
  pair.code = CodeOf(pair.host->ReadText());
  EXPECT_EQ(pair.code.size(), kRelayCodeLength);
  EXPECT_TRUE(pair.guest->Send(R"({"join":")" + pair.code + R"("})"));
  EXPECT_EQ(pair.guest->ReadText(), R"({"joined":")" + pair.code + R"("})");
  EXPECT_EQ(pair.host->ReadText(), R"({"peer":"joined"})");
  return pair;
}

// The client gets this last text, then the relay closes the connection.
void ExpectLastWords(RelayClient* client, const std::string& text) {
  EXPECT_EQ(client->ReadText(), text);
  EXPECT_FALSE(client->Read());
  // Read also gives nothing when its time runs out, but then closed stays false; this check tells
  // a closed connection from a silent one.
  EXPECT_TRUE(client->closed);
}

// Messages go both ways in order, byte for byte, the same type.
void ExpectPassing(Pair* pair, int count) {
  for (int i = 0; i < count; ++i) {
    // Binary ones with every byte value; text must be UTF-8 (WebSocket checks it).
    const bool binary = i % 3 != 0;
    // The remainder is taken before the 1 is added: i = 1 gives 38 bytes and i = 19 gives 704, so
    // no message is empty.
    std::string bytes(1 + i * 37 % 1200, '\0');
    for (std::size_t b = 0; b < bytes.size(); ++b) {
      // 7 has no common factor with 256, so 256 bytes in a row take each value once, and a binary
      // message of that length or more holds them all. Text stays within 32 to 126, printable
      // ASCII, which is valid UTF-8.
      bytes[b] = static_cast<char>(binary ? (b * 7 + i) & 255 : ' ' + (b + i) % 95);
    }
    ASSERT_TRUE(pair->host->Send(bytes, binary));
    ASSERT_TRUE(pair->guest->Send(bytes + "back", binary));
    const auto there = pair->guest->Read();
    const auto back = pair->host->Read();
    ASSERT_TRUE(there && back);
    EXPECT_EQ(there->data, bytes);
    EXPECT_EQ(there->binary, binary);
    EXPECT_EQ(back->data, bytes + "back");
    EXPECT_EQ(back->binary, binary);
  }
}

// googletest builds a new fixture for each test, so each one has its own relay process, rooms and
// log.
class Relay : public testing::Test {
 protected:
  RelayProcess relay{STARDUEL_RELAY};
};

TEST_F(Relay, PairsPassesAndTellsTheOtherWhenOneLeaves) {
  ASSERT_NE(relay.port, 0);
  Pair pair = MakePair(relay.port);
  for (const char c : pair.code) EXPECT_NE(std::string(kRelayCodeChars).find(c), std::string::npos);
  // The RelayProcess constructor has already read the "listening" line, so this is the next one.
  EXPECT_EQ(relay.Line(), "room " + pair.code + " opened");
  // Many messages sent before any is read still come in order.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(pair.host->Send(std::to_string(i), true));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(pair.guest->Read()->data, std::to_string(i));
  ExpectPassing(&pair, 20);
  pair.guest->ws.close(boost::beast::websocket::close_code::normal);
  ExpectLastWords(pair.host.get(), R"({"peer":"left"})");
  // The count is 50 numbers plus 20 rounds of ExpectPassing with two messages each; the make, the
  // join and the relay's own answers are not in it.
  EXPECT_EQ(relay.Line(), "room " + pair.code + " closed: the guest left (90 messages passed)");
}

TEST_F(Relay, RefusesBadFirstMessagesAndAThirdJoiner) {
  ASSERT_NE(relay.port, 0);
  Pair pair = MakePair(relay.port);
  struct Case {
    std::string first;
    bool binary;
    std::string answer;
  };
  const std::string badFirst =
      R"({"error":"the first message must be {\"make\":true} or {\"join\":\"CODE\"}"})";
  const Case cases[] = {
      {R"({"join":")" + pair.code + R"("})", false, R"({"error":"the room is full"})"},
      {R"({"join":"ZZZZZZ"})", false, R"({"error":"no such room"})"},
      {R"({"make":true} x)", false, badFirst},
      {R"({"make":false})", false, badFirst},
      {R"({"join":"AB\"})", false, badFirst},
      {"\x01\x02garbage", false, badFirst},
      {R"({"make":true})", true, badFirst},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    // A refusal ends the connection, so each case needs a new client.
    RelayClient client(relay.port);
    ASSERT_TRUE(client.Send(c.first, c.binary));
    ExpectLastWords(&client, c.answer);
  }
  // Spaces between the tokens and a code in small letters are taken.
  RelayClient host(relay.port);
  host.Send(" { \"make\" : true } ");
  const std::string code = CodeOf(host.ReadText());
  ASSERT_FALSE(code.empty());
  RelayClient guest(relay.port);
  std::string lower = code;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  guest.Send(R"({"join":")" + lower + R"("})");
  // The answer holds the code as it was given out, not in the small letters that were sent.
  EXPECT_EQ(guest.ReadText(), R"({"joined":")" + code + R"("})");
  // The first pair still works after the third joiner and the other refusals.
  ExpectPassing(&pair, 3);
}

// Each broken limit drops its client and closes its room; a room open at the
// same time passes on as before.
TEST_F(Relay, DropsOverLimitsWithoutHarmToAnotherRoom) {
  ASSERT_NE(relay.port, 0);
  Pair kept = MakePair(relay.port);
  {
    Pair big = MakePair(relay.port);
    ASSERT_TRUE(big.host->Send(std::string(kRelayMaxMessage, 'x'), true));
    EXPECT_EQ(big.guest->Read()->data.size(), kRelayMaxMessage);
    // The result is not checked, since the write may succeed locally before the relay drops the
    // host; what the guest sees decides.
    big.host->Send(std::string(kRelayMaxMessage + 1, 'x'), true);
    ExpectLastWords(big.guest.get(), R"({"peer":"left"})");
  }
  {
    Pair fast = MakePair(relay.port);
    for (int i = 0; i < 2 * static_cast<int>(kRelayMaxRate) && fast.host->Send("x", true); ++i) {
    }
    for (int i = 0; i < 2 * static_cast<int>(kRelayMaxRate); ++i) {
      const auto message = fast.guest->Read();
      // The host's messages are binary and the relay's notice is text, so the first text message
      // marks the end of what was passed.
      if (!message || !message->binary) {
        EXPECT_TRUE(message && message->data == R"({"peer":"left"})");
        break;
      }
    }
    EXPECT_FALSE(fast.guest->Read());
    EXPECT_TRUE(fast.guest->closed);
  }
  ExpectPassing(&kept, 5);
  std::string log;
  // Five lines are due: kept opened, big opened and closed, fast opened and closed. Line waits for
  // each, so asking for a sixth would block while the relay runs.
  for (int i = 0; i < 5; ++i) log += relay.Line() + "\n";
  EXPECT_NE(log.find("closed: the host dropped: a message over 4096 bytes (1 messages passed)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("closed: the host dropped: over 200 messages a second"), std::string::npos)
      << log;
}

TEST_F(Relay, ClosesAClientWhoseFirstMessageNeverComes) {
  ASSERT_NE(relay.port, 0);
  RelayClient client(relay.port);
  ASSERT_TRUE(client.connected);
  const auto start = std::chrono::steady_clock::now();
  // The wait must be longer than the relay's 5 s; Read's default of 5 s could run out first.
  EXPECT_EQ(client.Read(milliseconds(8000))->data, R"({"error":"no first message within 5 s"})");
  EXPECT_GE(std::chrono::steady_clock::now() - start, kRelayFirstMessage);
  EXPECT_FALSE(client.Read());
  EXPECT_TRUE(client.closed);
}

TEST(RelayRooms, RefusesAMakeBeyondTheMostRooms) {
  RelayProcess relay(STARDUEL_RELAY, {"--max-rooms", "2"});
  ASSERT_NE(relay.port, 0);
  RelayClient first(relay.port);
  RelayClient second(relay.port);
  RelayClient third(relay.port);
  first.Send(R"({"make":true})");
  second.Send(R"({"make":true})");
  EXPECT_FALSE(CodeOf(first.ReadText()).empty());
  EXPECT_FALSE(CodeOf(second.ReadText()).empty());
  // Sent after both replies are read, because messages on separate connections have no order and
  // this make must be the third.
  third.Send(R"({"make":true})");
  ExpectLastWords(&third, R"({"error":"the relay is full"})");
}
}  // namespace
