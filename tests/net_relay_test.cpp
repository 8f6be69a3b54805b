// Online play through a relay: the relay link against a small relay of the
// test's own (tests/relay_server.h), in this process and between two runner
// processes, on 127.0.0.1 only.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/connect.h"
#include "platform/net/protocol.h"
#include "platform/net/relay_link.h"
#include "tests/relay_server.h"
#include "tests/support.h"

namespace {
namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using Tcp = asio::ip::tcp;

// Gives a deadline on NET_Now's nanosecond clock, not a duration: In(0.2) is 200,000,000 past the
// moment of the call. It has to be worked out anew for each wait.
std::uint64_t In(double seconds) { return NET_Now() + static_cast<std::uint64_t>(seconds * 1e9); }

NET_Address At(const TestRelay& relay) { return {"127.0.0.1", relay.port}; }

// A plain WebSocket client of the relay: the other side, by hand.
struct Client {
  // Connects and upgrades to WebSocket before returning, blocking for both. These overloads throw
  // on failure, so a constructed Client is ready to send.
  explicit Client(std::uint16_t port) {
    Tcp::resolver resolver(io);
    asio::connect(ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
    ws.handshake("127.0.0.1", "/relay");
  }
  void Text(const std::string& text) {
    ws.text(true);
    ws.write(asio::buffer(text));
  }
  void Binary(const std::vector<std::uint8_t>& bytes) {
    ws.binary(true);
    ws.write(asio::buffer(bytes));
  }
  // Blocks without a deadline until a whole message is in. Text and binary both come back as a
  // string; ws.got_text() tells afterwards which it was.
  std::string Read() {
    boost::beast::flat_buffer in;
    ws.read(in);
    return boost::beast::buffers_to_string(in.data());
  }
  // Has to stay declared before ws, which is built on it: members are constructed in this order
  // and destroyed in reverse.
  asio::io_context io;
  websocket::stream<Tcp::socket> ws{io};
};

TEST(NetRelay, RoomCodes) {
  struct Case {
    const char* text;
    const char* code;  // nullptr: refused
  };
  // Lower case is accepted and raised. The refused codes have the wrong length, or six characters
  // of which some are not allowed; the one with a quote and a brace would also break the JSON that
  // carries a code.
  for (const Case& c : {Case{"ABC234", "ABC234"}, Case{"abc234", "ABC234"}, Case{"ABC23", nullptr},
                        Case{"ABC2345", nullptr}, Case{"ABC0O1", nullptr}, Case{"AB\"}23", nullptr},
                        Case{"", nullptr}}) {
    std::string code;
    std::string error;
    EXPECT_EQ(NET_ParseRoomCode(c.text, &code, &error), c.code != nullptr) << c.text;
    if (c.code != nullptr) {
      EXPECT_EQ(code, c.code);
    } else {
      EXPECT_NE(error.find("is no room code"), std::string::npos) << error;
    }
  }
  NET_Address relay;
  std::string error;
  // The text names no port, so the default passed last is used.
  ASSERT_TRUE(NET_ParseAddress("example.net", &relay, &error, kNetRelayPort));
  EXPECT_EQ(relay.port, kNetRelayPort);
}

// The relay's errors, and no relay at all, are said as such.
TEST(NetRelay, RefusalsAreSaid) {
  TestRelay relay;
  std::string error;
  EXPECT_FALSE(NET_JoinRoom(At(relay), "ZZZ999", In(5), nullptr, &error));
  EXPECT_EQ(error, "the relay refused to join room ZZZ999: no such room");

  std::string code;
  // Making the room returns its code at once, while the guest's arrival is awaited by a separate
  // call. That leaves the test time to join with the code in between.
  ASSERT_TRUE(NET_MakeRoom(At(relay), In(5), nullptr, &code, &error)) << error;
  Client guest(relay.port);
  // The raw strings put the code between JSON quotes: for ABC234 the text sent is
  // {"join":"ABC234"}.
  guest.Text(R"({"join":")" + code + R"("})");
  EXPECT_EQ(guest.Read(), R"({"joined":")" + code + R"("})");
  ASSERT_TRUE(NET_AwaitRoomPeer(In(5), nullptr, &error)) << error;
  // The link functions take no handle, so there is one link at a time; it is closed before the
  // next room is made.
  NET_Close();
  // A room of which one side is still there is full to a third.
  TestRelay second;
  ASSERT_TRUE(NET_MakeRoom(At(second), In(5), nullptr, &code, &error)) << error;
  Client joined(second.port);
  joined.Text(R"({"join":")" + code + R"("})");
  joined.Read();
  // The third client is turned away while the host's link and the joined client are both still
  // open. The thread is joined before NET_Close, so the room cannot empty under it, and before the
  // variables it captures go away.
  std::thread third([&] {
    Client late(second.port);
    late.Text(R"({"join":")" + code + R"("})");
    EXPECT_EQ(late.Read(), R"({"error":"the room is full"})");
  });
  third.join();
  NET_Close();

  // The doubled backslash puts a JSON escape into the relay's message, not the character itself.
  // The link shows an escaped character outside ASCII as a question mark.
  TestRelay refusing("too many rooms \\u00e9");
  EXPECT_FALSE(NET_MakeRoom(At(refusing), In(5), nullptr, &code, &error));
  EXPECT_EQ(error, "the relay made no room: too many rooms ?");

  // Takes the port of a relay that is then destroyed at the end of the block, to get a port where
  // no relay answers. The join has a one-second deadline and must be back within two.
  std::uint16_t closed = 0;
  {
    const TestRelay gone;
    closed = gone.port;
  }
  const std::uint64_t start = NET_Now();
  EXPECT_FALSE(NET_JoinRoom({"127.0.0.1", closed}, "ABC234", In(1), nullptr, &error));
  EXPECT_EQ(error, "no answer from the relay at 127.0.0.1:" + std::to_string(closed));
  EXPECT_LT(NET_Now() - start, 2'000'000'000U);
}

// A room made here and joined by a client by hand: the code, the guest's
// arrival, and datagrams both ways.
std::unique_ptr<Client> Paired(const TestRelay& relay) {
  std::string code;
  std::string error;
  // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
  EXPECT_TRUE(NET_MakeRoom(At(relay), In(5), nullptr, &code, &error)) << error;
  // Held by pointer because a Client cannot be moved: its io_context is neither copyable nor
  // movable, and ws refers to it.
  auto guest = std::make_unique<Client>(relay.port);
  guest->Text(R"({"join":")" + code + R"("})");
  EXPECT_EQ(guest->Read(), R"({"joined":")" + code + R"("})");
  EXPECT_TRUE(NET_AwaitRoomPeer(In(5), nullptr, &error)) << error;
  return guest;
}

TEST(NetRelay, DatagramsBothWaysUntilThePeerLeaves) {
  TestRelay relay;
  const auto guest = Paired(relay);
  std::vector<std::uint8_t> got;
  EXPECT_EQ(NET_Receive(&got, In(0.2)), NET_Received::Nothing);
  // The signal and the overlong message go ahead of the good datagram, so the single receive below
  // has to get past both and still return 1, 2, 3.
  guest->Text(R"({"some":"signal", "n": 3})");  // unknown signalling: passed over
  guest->Binary(std::vector<std::uint8_t>(kNetMaxDatagram + 1, 7));  // too long: dropped
  guest->Binary({1, 2, 3});
  ASSERT_EQ(NET_Receive(&got, In(2)), NET_Received::Datagram);
  EXPECT_EQ(got, (std::vector<std::uint8_t>{1, 2, 3}));
  NET_Send({4, 5});
  const std::string sent = guest->Read();
  EXPECT_EQ(sent, std::string("\x04\x05"));
  // A datagram travels as a binary message, which keeps it apart from the text used for
  // signalling.
  EXPECT_FALSE(guest->ws.got_text());
  guest->ws.next_layer().close();  // the relay tells the host {"peer":"left"}
  EXPECT_EQ(NET_Receive(&got, In(2)), NET_Received::Gone);
  NET_Close();
}

// The guest stays connected and says nothing, so it is silence that ends the link and not a closed
// connection.
TEST(NetRelay, SilenceEndsTheLinkAfterFiveSeconds) {
  TestRelay relay;
  const auto guest = Paired(relay);
  std::vector<std::uint8_t> got;
  const std::uint64_t start = NET_Now();
  NET_Received received = NET_Received::Nothing;
  // Waits in slices of half a second and gives up after eight, so a link that never ends fails the
  // test instead of hanging it.
  while (received == NET_Received::Nothing && NET_Now() - start < 8'000'000'000U) {
    received = NET_Receive(&got, In(0.5));
  }
  const double seconds = static_cast<double>(NET_Now() - start) / 1e9;
  EXPECT_EQ(received, NET_Received::Gone);
  // The lower bound is a little under five seconds because the silence may begin before start is
  // read.
  EXPECT_GT(seconds, 4.8);
  EXPECT_LT(seconds, 5.6);
  NET_Close();
}

// ---- Two runner processes through the relay ----

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Plays one run: the host makes a room, the guest joins it by the code the
// host printed. guestPrefix goes before the guest's command (a timeout).
// Returns the shell's report: "host STATUS guest STATUS".
std::string PlayPair(const TestRelay& relay, const TempDir& dir, const std::string& pace,
                     const std::string& guestPrefix = {}) {
  const std::string headless = Quoted(STARDUEL_HEADLESS);
  const std::string common = " --data " + Quoted(STARDUEL_DATA_DIR) +
                             " --relay 127.0.0.1:" + std::to_string(relay.port) + " --pace " + pace;
  // The host runs in the background and the shell polls its output for the room line, up to 100
  // times 0.1 s. The code cut from that line goes to the guest. The host is waited for after the
  // guest ends, so both exit statuses are known when the report is printed.
  const std::string command =
      "cd " + Quoted(dir.path) + " || exit 1; " + headless + common +
      " --make-room --script host.script --record host.replay >host.out 2>host.err & host=$!; "
      "for i in $(seq 100); do grep -q 'room ' host.out && break; sleep 0.1; done; code=$(sed -n "
      "'s/^starduel-headless: room //p' host.out); " +
      guestPrefix + " " + headless + common +
      " --join-room \"$code\" --script guest.script --record guest.replay >guest.out "
      "2>guest.err; guest=$?; wait $host; echo host $? guest $guest";
  // The command contains quotes of its own, so it goes into a file instead of being quoted again
  // for the shell.
  dir.Write("pair.sh", command + "\n");
  std::string report;
  // The 120 seconds cover both runners. If they run out, no report line is printed and the
  // caller's comparison fails.
  RunCommand("timeout 120 bash " + Quoted(dir.File("pair.sh")), &report);
  return report.substr(0, report.find('\n'));
}

// Writes both sides' scripts into dir under the names PlayPair expects, so it has to run first.
// The same seed and rounds serve both sides; an empty leaver adds no argument.
void MakeScripts(const TempDir& dir, int seed, int rounds, const std::string& leaver = {}) {
  ASSERT_EQ(RunCommand("python3 " +
                       Quoted(std::string(STARDUEL_SOURCE_DIR) + "/tests/online/make_scripts.py") +
                       " " + std::to_string(seed) + " " + std::to_string(rounds) + " " +
                       Quoted(dir.File("host.script")) + " " + Quoted(dir.File("guest.script")) +
                       " " + leaver),
            0);
}

TEST(NetRelay, TwoRunnersPlayARunWithTheSameReplay) {
  TestRelay relay;
  const TempDir dir;
  MakeScripts(dir, 7, 2, "guest");
  EXPECT_EQ(PlayPair(relay, dir, "unlimited"), "host 0 guest 0")
      << dir.Read("host.err") << dir.Read("guest.err");
  EXPECT_NE(dir.Read("host.out").find("starduel-headless: room ABCD22"), std::string::npos);
  // Two empty replays would also be equal, so the host's is checked for content before the
  // comparison.
  ASSERT_FALSE(dir.Read("host.replay").empty());
  EXPECT_EQ(dir.Read("host.replay"), dir.Read("guest.replay"));
  EXPECT_NE(dir.Read("host.replay").find("# match "), std::string::npos);
  // The recorded replay is itself a script: one runner plays it alone, without the relay, and has
  // to end with status 0.
  EXPECT_EQ(RunCommand(Quoted(STARDUEL_HEADLESS) + " --data " + Quoted(STARDUEL_DATA_DIR) +
                       " --script " + Quoted(dir.File("host.replay")) + " >/dev/null"),
            0);
}

// A guest killed in the middle of the run: the relay tells the host, which
// ends as over ENet when the connection ends without the run ending.
TEST(NetRelay, AGuestKilledEndsTheHost) {
  TestRelay relay;
  const TempDir dir;
  MakeScripts(dir, 8, 1);
  // The display pace makes the run last, so that the kill after five seconds falls inside it.
  // Status 137 is 128 plus signal 9, and the host ends with its own status 6.
  EXPECT_EQ(PlayPair(relay, dir, "display", "timeout -s KILL 5"), "host 6 guest 137");
  EXPECT_NE(dir.Read("host.err").find("the other side's connection ended: the online run ends"),
            std::string::npos)
      << dir.Read("host.err");
}

TEST(NetRelay, RunnerSaysTheRelaysError) {
  TestRelay relay;
  const TempDir dir;
  std::string out;
  // Standard error is joined to the output so that the message can be compared whole. The code is
  // given in lower case and reported in upper case.
  EXPECT_EQ(RunCommand(Quoted(STARDUEL_HEADLESS) + " --data " + Quoted(STARDUEL_DATA_DIR) +
                           " --relay 127.0.0.1:" + std::to_string(relay.port) +
                           " --join-room abc234 2>&1",
                       &out),
            6);
  EXPECT_EQ(out, "starduel-headless: the relay refused to join room ABC234: no such room\n");
  // Status 2 and not 6: a room code without a relay, and a relay room combined with --host, are
  // refused as options and not as failed connections.
  EXPECT_EQ(RunCommand(Quoted(STARDUEL_HEADLESS) + " --join-room ABC234 2>/dev/null"), 2);
  EXPECT_EQ(RunCommand(Quoted(STARDUEL_HEADLESS) + " --make-room --relay x --host 2>/dev/null"), 2);
}
}  // namespace
