// The connection and the opening of a run, between this process and a
// forked one (the connection is one per process), over 127.0.0.1 only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/emu/files.h"
#include "platform/emu/replay.h"
#include "platform/net/connect.h"
#include "platform/net/protocol.h"
#include "platform/net/transport.h"
#include "tests/support.h"

namespace {
constexpr std::uint64_t kSecond = 1'000'000'000;

std::uint64_t In(double seconds) { return NET_Now() + static_cast<std::uint64_t>(seconds * 1e9); }

// A UDP port of 127.0.0.1 nothing used a moment ago.
std::uint16_t FreePort() {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  const bool ok = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0;
  if (s >= 0) close(s);
  EXPECT_TRUE(ok);
  return ntohs(a.sin_port);
}

NET_Address Local(std::uint16_t port) { return {"127.0.0.1", port}; }

// Listens at a port of 127.0.0.1 the system chooses, and returns it.
std::uint16_t Listening() {
  std::string error;
  EXPECT_TRUE(NET_Listen(Local(0), &error)) << error;
  EXPECT_NE(NET_ListeningPort(), 0);
  return NET_ListeningPort();
}

// A forked process running body, which reports a text back; it is killed
// if it outlives its alarm.
struct Child {
  pid_t pid = -1;
  int report = -1;
};

Child Spawn(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    alarm(30);
    const std::string text = body();
    NET_Close();
    const bool written =
        write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    _exit(written ? 0 : 1);
  }
  close(fds[1]);
  return {pid, fds[0]};
}

// The child's report, once it has ended.
std::string Finish(const Child& child) {
  std::string text;
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(child.report, buffer, sizeof buffer)) > 0) text.append(buffer, n);
  close(child.report);
  int status = 0;
  waitpid(child.pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  return text;
}

void Send(const NET_Message& m) {
  std::vector<std::uint8_t> bytes;
  NET_Encode(m, &bytes);
  NET_Send(bytes);
}

// The next message from the peer, skipping datagrams that are none.
std::optional<NET_Message> Next(std::uint64_t deadline) {
  std::vector<std::uint8_t> bytes;
  while (NET_Receive(&bytes, deadline) == NET_Received::Datagram) {
    if (auto m = NET_Decode(bytes)) return m;
  }
  return std::nullopt;
}

// A forked guest that connects to the port, then reports what `then` does.
Child Connected(std::uint16_t port, const std::function<std::string()>& then) {
  return Spawn([port, then] {
    std::string error;
    return NET_Connect(Local(port), In(5), nullptr, &error) ? then() : error;
  });
}

// Services the connection until the peer leaves or the deadline.
void Drain(std::uint64_t deadline) {
  std::vector<std::uint8_t> bytes;
  while (NET_Receive(&bytes, deadline) == NET_Received::Datagram) {
  }
}

std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(NetTransport, AddressesParse) {
  struct Case {
    const char* text;
    const char* host;  // nullptr: refused
    std::uint16_t port;
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1", kNetDefaultPort},
      {"example.org:9000", "example.org", 9000},
      {"host-1.lan:1", "host-1.lan", 1},
      {"10.0.0.2:65535", "10.0.0.2", 65535},
      {"[::1]:7600", "::1", 7600},
      {"[fe80::1]", "fe80::1", kNetDefaultPort},
      {"", nullptr, 0},
      {":7520", nullptr, 0},
      {"host:", nullptr, 0},
      {"host:0", nullptr, 0},
      {"host:65536", nullptr, 0},
      {"host:+80", nullptr, 0},
      {"host:80x", nullptr, 0},
      {"::1", nullptr, 0},
      {"[::1", nullptr, 0},
      {"[::1]x", nullptr, 0},
      {"[::1]:", nullptr, 0},
      {"[]:80", nullptr, 0},
      {"a b", nullptr, 0},
      {"host;rm -rf:80", nullptr, 0},
      {"ho\nst", nullptr, 0},
  };
  for (const Case& c : cases) {
    NET_Address a;
    std::string error;
    const bool ok = NET_ParseAddress(c.text, &a, &error);
    EXPECT_EQ(ok, c.host != nullptr) << c.text;
    if (ok && c.host != nullptr) {
      EXPECT_EQ(a.host, c.host);
      EXPECT_EQ(a.port, c.port) << c.text;
    }
    if (!ok) {
      EXPECT_NE(error.find('\''), std::string::npos) << "no quoted address: " << error;
    }
  }
  NET_Address a;
  std::string error;
  ASSERT_FALSE(NET_ParseAddress(std::string(254, 'a'), &a, &error));
  // ENet knows IPv4 only: an IPv6 address parses, and is refused here.
  EXPECT_FALSE(NET_Listen({"::1", 0}, &error));
  EXPECT_EQ(error, "cannot use ::1: only IPv4 addresses are supported");
  EXPECT_FALSE(NET_Connect({"::1", 7520}, In(1), nullptr, &error));
  EXPECT_EQ(error, "cannot use ::1: only IPv4 addresses are supported");
}

// Datagrams both ways, one over the limit dropped, and the guest's close
// seen as the peer gone.
TEST(NetTransport, DatagramsGoBothWaysUntilThePeerLeaves) {
  std::string error;
  const std::uint16_t port = Listening();
  const Child guest = Connected(port, [] {
    NET_Send(std::vector<std::uint8_t>(kNetMaxDatagram + 1, 'x'));  // not sent
    NET_Send(Bytes("hello"));
    std::vector<std::uint8_t> bytes;
    if (NET_Receive(&bytes, In(5)) != NET_Received::Datagram) return std::string("no answer");
    return Text(bytes);
  });
  ASSERT_TRUE(NET_AwaitPeer(In(5), nullptr, &error)) << error;
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(NET_Receive(&bytes, In(5)), NET_Received::Datagram);
  EXPECT_EQ(Text(bytes), "hello");
  const std::vector<std::uint8_t> largest(kNetMaxDatagram, 'y');
  NET_Send(largest);
  const std::uint64_t start = NET_Now();
  EXPECT_EQ(NET_Receive(&bytes, In(5)), NET_Received::Gone);
  EXPECT_LT(NET_Now() - start, 2 * kSecond);
  EXPECT_EQ(Finish(guest), Text(largest));
  EXPECT_EQ(NET_Receive(&bytes, In(0.1)), NET_Received::Gone);
  NET_Close();
  NET_Close();  // nothing open: nothing done
}

TEST(NetTransport, ASecondGuestIsTurnedAway) {
  std::string error;
  const std::uint16_t port = Listening();
  const Child first = Connected(port, [] {
    Drain(In(5));
    return std::string("left");
  });
  ASSERT_TRUE(NET_AwaitPeer(In(5), nullptr, &error)) << error;
  const Child second = Spawn([port] {
    std::string error;
    return NET_Connect(Local(port), In(1.5), nullptr, &error) ? "let in" : error;
  });
  Drain(In(2));  // serves the first guest while the second knocks
  EXPECT_EQ(Finish(second), "no answer from 127.0.0.1:" + std::to_string(port));
  NET_Close();
  EXPECT_EQ(Finish(first), "left");
}

// A peer that keeps its connection but sends nothing for longer than the
// silence is still there; one that stops answering altogether (stopped,
// its machine gone) is gone after five seconds.
TEST(NetTransport, OnlyAPeerThatStopsAnsweringIsGone) {
  std::string error;
  const std::uint16_t port = Listening();
  const Child guest = Connected(port, [] {
    Drain(In(6));
    NET_Send(Bytes("still here"));
    raise(SIGSTOP);
    return std::string();
  });
  ASSERT_TRUE(NET_AwaitPeer(In(5), nullptr, &error)) << error;
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(NET_Receive(&bytes, In(8)), NET_Received::Datagram);
  EXPECT_EQ(Text(bytes), "still here");
  const std::uint64_t start = NET_Now();
  EXPECT_EQ(NET_Receive(&bytes, In(12)), NET_Received::Gone);
  const double seconds = static_cast<double>(NET_Now() - start) / kSecond;
  EXPECT_GT(seconds, 4.5);
  EXPECT_LT(seconds, 6.0);
  kill(guest.pid, SIGKILL);
  close(guest.report);
  waitpid(guest.pid, nullptr, 0);
  NET_Close();
}

// A guest joining the run at the port; it reports what `report` makes of
// its peer, or its error.
Child Joiner(std::uint16_t port, double seconds, std::string (*report)(const NET_Peer&)) {
  return Spawn([=] {
    NET_Peer peer;
    std::string error;
    return NET_JoinRun(Local(port), In(seconds), nullptr, &peer, &error) ? report(peer) : error;
  });
}

std::string Date(const NET_Peer& peer) { return peer.date; }

TEST(NetConnect, HostAndGuestOpenARun) {
  EMU_SetReadFallback(STARDUEL_DATA_DIR);
  const std::uint16_t port = FreePort();
  const Child guest = Joiner(
      port, 10, [](const NET_Peer& peer) { return std::to_string(peer.side) + " " + peer.date; });
  NET_Peer peer;
  std::string error;
  ASSERT_TRUE(NET_HostRun(Local(port), In(10), nullptr, &peer, &error)) << error;
  EXPECT_EQ(peer.side, 0);
  EXPECT_EQ(peer.date.size(), 20U) << peer.date;  // 2026-12-26T02:04:07Z
  EXPECT_GT(peer.roundTripUs, 0U);
  EXPECT_LT(peer.roundTripUs, 1'000'000U);
  EXPECT_EQ(Finish(guest), "1 " + peer.date);
  NET_Close();
  EMU_SetReadFallback("");
}

// The guest's first hellos and the host's first welcome are lost: each side
// repeats until the other answers. The host here is this test's own; a
// welcome whose date could not go in a replay's header as it is, is none.
TEST(NetConnect, TheGuestSaysHelloUntilWelcomed) {
  struct Case {
    std::string date;
    std::string report;
  };
  const Case cases[] = {
      {"2000-01-02T03:04:05Z", "2000-01-02T03:04:05Z"},
      {"2000\n0 quit", "the host's welcome has a date that is none: 2000?0 quit"},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::uint16_t port = Listening();
    const Child guest = Joiner(port, 10, Date);
    ASSERT_TRUE(NET_AwaitPeer(In(5), nullptr, &error)) << error;
    int hellos = 0;
    while (auto m = Next(In(5))) {
      if (std::holds_alternative<NET_Hello>(*m) && ++hellos >= 3) Send(NET_Welcome{c.date});
      if (const auto* ping = std::get_if<NET_Ping>(&*m)) Send(NET_Pong{ping->stamp, true});
    }
    EXPECT_EQ(hellos, 3);
    EXPECT_EQ(Finish(guest), c.report);
    NET_Close();
  }
}

// A guest started before its host: ENet gives up on a connection attempt
// after 5 seconds, and the guest attempts again until its deadline.
TEST(NetConnect, AGuestWaitsForAHostThatComesLate) {
  EMU_SetReadFallback(STARDUEL_DATA_DIR);
  const std::uint16_t port = FreePort();
  const Child guest = Joiner(port, 15, [](const NET_Peer&) { return std::string("joined"); });
  usleep(6'500'000);
  NET_Peer peer;
  std::string error;
  EXPECT_TRUE(NET_HostRun(Local(port), In(10), nullptr, &peer, &error)) << error;
  EXPECT_EQ(Finish(guest), "joined");
  NET_Close();
  EMU_SetReadFallback("");
}

// A guest whose first datagram is the given one, said again until refused;
// it reports the refusal's reason.
Child FakeGuest(std::uint16_t port, const std::vector<std::uint8_t>& hello) {
  return Connected(port, [hello] {
    for (const std::uint64_t deadline = In(5); NET_Now() < deadline;) {
      NET_Send(hello);
      if (const auto m = Next(In(0.2))) {
        if (const auto* refuse = std::get_if<NET_Refuse>(&*m)) return refuse->reason;
      }
    }
    return std::string("not refused");
  });
}

std::vector<std::uint8_t> Encoded(const NET_Message& m) {
  std::vector<std::uint8_t> bytes;
  NET_Encode(m, &bytes);
  return bytes;
}

TEST(NetConnect, AnotherVersionIsRefusedByName) {
  EMU_SetReadFallback(STARDUEL_DATA_DIR);
  const std::string program = EMU_ReplayProgram();
  const auto data = EMU_ReplayHashData("");
  struct Case {
    const char* what;
    std::vector<std::uint8_t> hello;
    std::string reason;
  };
  const Case cases[] = {
      {"a protocol of its own", Encoded(NET_Hello{kNetProtocolVersion + 1, program, data}),
       "the guest speaks version 2 of the online protocol, the host 1"},
      {"a later hello this version cannot read",
       {1, 9, 0, 0, 0, 0xff, 0xff, 0xff},
       "the guest speaks version 9 of the online protocol, the host 1"},
      {"another program", Encoded(NET_Hello{kNetProtocolVersion, "v0.9", data}),
       "the guest runs version v0.9 of the program, the host " + program},
      {"a program name with control bytes",
       Encoded(NET_Hello{kNetProtocolVersion, "v\x1b[2J\n", data}),
       "the guest runs version v?[2J? of the program, the host " + program},
      {"fewer data files", Encoded(NET_Hello{kNetProtocolVersion, program, {data[0]}}),
       "the guest reads other data files than the host"},
  };
  for (const Case& c : cases) {
    const std::uint16_t port = FreePort();
    const Child guest = FakeGuest(port, c.hello);
    NET_Peer peer;
    std::string error;
    EXPECT_FALSE(NET_HostRun(Local(port), In(5), nullptr, &peer, &error)) << c.what;
    EXPECT_EQ(error, c.reason) << c.what;
    EXPECT_EQ(Finish(guest), c.reason) << c.what;
  }
  EMU_SetReadFallback("");
}

// A real guest whose data files are not the host's: both sides name the file.
TEST(NetConnect, OtherDataFilesAreRefusedByName) {
  EMU_SetReadFallback(STARDUEL_DATA_DIR);
  struct Case {
    const char* what;
    const char* file;
    bool remove;  // else changed
    std::string reason;
  };
  const Case cases[] = {
      {"a changed weapon table", "WEAPONS.INI", false,
       "the guest's WEAPONS.INI differs from the host's"},
      {"a missing image set", "MEGALOGO.JXV", true, "the guest's MEGALOGO.JXV is missing"},
  };
  for (const Case& c : cases) {
    const TempDir own(TempDir::Contents::Data);
    if (c.remove) {
      own.Remove(c.file);
    } else {
      own.Write(c.file, own.Read(c.file) + "\r\n");
    }
    const std::uint16_t port = FreePort();
    const Child guest = Spawn([&own, port] {
      EMU_SetReadFallback("");
      if (chdir(own.path.c_str()) != 0) return std::string("no folder");
      NET_Peer peer;
      std::string error;
      return NET_JoinRun(Local(port), In(10), nullptr, &peer, &error) ? "welcomed" : error;
    });
    NET_Peer peer;
    std::string error;
    EXPECT_FALSE(NET_HostRun(Local(port), In(10), nullptr, &peer, &error)) << c.what;
    EXPECT_EQ(error, c.reason) << c.what;
    EXPECT_EQ(Finish(guest), "the host refused the run: " + c.reason) << c.what;
  }
  EMU_SetReadFallback("");
}

// Guests that connect and then say nothing the host can use: nothing at
// all, garbage, or a hello and then no answer to the pings.
TEST(NetConnect, AGuestThatSaysNothingUsefulRunsOutTheDeadline) {
  EMU_SetReadFallback(STARDUEL_DATA_DIR);
  struct Case {
    const char* what;
    std::vector<std::vector<std::uint8_t>> sends;
    std::string error;
  };
  const Case cases[] = {
      {"nothing", {}, "the guest sent no hello"},
      {"garbage",
       {{0xee, 1, 2}, {}, {2}},
       "the guest sent no hello (2 datagrams that are no messages of this program)"},
      {"a hello, then silence",
       {Encoded(NET_Hello{kNetProtocolVersion, EMU_ReplayProgram(), EMU_ReplayHashData("")})},
       "no round trip measured with the guest before the deadline"},
  };
  for (const Case& c : cases) {
    const std::uint16_t port = FreePort();
    const Child guest = Connected(port, [&c] {
      for (const auto& bytes : c.sends) NET_Send(bytes);
      Drain(In(10));
      return std::string("left");
    });
    NET_Peer peer;
    std::string error;
    const std::uint64_t start = NET_Now();
    EXPECT_FALSE(NET_HostRun(Local(port), In(1.5), nullptr, &peer, &error)) << c.what;
    EXPECT_LT(NET_Now() - start, 3 * kSecond) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(Finish(guest), "left") << c.what;
  }
  EMU_SetReadFallback("");
}

TEST(NetConnect, NoHostIsNoAnswer) {
  const std::uint16_t port = FreePort();
  struct Case {
    bool (*cancelled)();
    std::string error;
  };
  const Case cases[] = {
      {nullptr, "no answer from 127.0.0.1:" + std::to_string(port)},
      {[] { return true; }, "cancelled"},
  };
  for (const Case& c : cases) {
    NET_Peer peer;
    std::string error;
    const std::uint64_t start = NET_Now();
    EXPECT_FALSE(NET_JoinRun(Local(port), In(1), c.cancelled, &peer, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_LT(NET_Now() - start, 2 * kSecond);
  }
  // A host that is never joined: the same deadline on its side.
  NET_Peer peer;
  std::string error;
  EXPECT_FALSE(NET_HostRun(Local(port), In(0.5), nullptr, &peer, &error));
  EXPECT_EQ(error, "no guest came before the deadline");
}
}  // namespace
