// Opening a run. Every step repeats what it sent until the answer comes, as
// any datagram may be lost: the guest its hello, the host its welcome (for
// each hello) or its refusal (likewise), each side its pings.
#include "platform/net/connect.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "platform/emu/replay.h"
#include "platform/net/protocol.h"
#include "platform/net/relay_link.h"

namespace {
constexpr std::uint64_t kMs = 1'000'000;
// How often a hello or an unanswered ping goes again.
constexpr std::uint64_t kResendNs = 200 * kMs;
// Measurements of the round trip, of which the median counts.
constexpr std::size_t kRoundTrips = 10;
// How long a refusing host answers the guest's hellos with the refusal.
constexpr std::uint64_t kRefuseLingerNs = 1000 * kMs;
// Pings waiting for their pong, at most: older ones count as lost.
constexpr std::size_t kPingsOutstanding = 32;
// Waits are cut into slices this long to ask cancelled().
constexpr std::uint64_t kSliceNs = 100 * kMs;

void Send(const NET_Message& message) {
  std::vector<std::uint8_t> bytes;
  NET_Encode(message, &bytes);
  NET_Send(bytes);
}

// What waiting for the next datagram gave.
enum class Next : std::uint8_t { Message, Garbage, Quiet, Gone, Cancelled, Late };

// Waits for the next datagram until `wake` (a resend's time), the deadline
// or the end of a slice, whichever is first.
Next Await(std::uint64_t deadline, std::uint64_t wake, bool (*cancelled)(),
           std::vector<std::uint8_t>* bytes, std::optional<NET_Message>* message) {
  if (cancelled != nullptr && cancelled()) return Next::Cancelled;
  const std::uint64_t now = NET_Now();
  if (now >= deadline) return Next::Late;
  switch (NET_Receive(bytes, std::min({deadline, wake, now + kSliceNs}))) {
    case NET_Received::Gone: return Next::Gone;
    case NET_Received::Nothing: return Next::Quiet;
    case NET_Received::Datagram: break;
  }
  *message = NET_Decode(*bytes);
  return *message ? Next::Message : Next::Garbage;
}

// The error of a wait that ended without what it waited for; `other` names
// the other side, `late` what did not come in time.
std::string Ended(Next next, const std::string& other, const std::string& late) {
  switch (next) {
    case Next::Gone: return other + " closed the connection";
    case Next::Cancelled: return "cancelled";
    default: return late;
  }
}

// ---- The round trip ----

struct RoundTrip {
  std::vector<std::uint64_t> pending;  // stamps of pings without their pong
  std::vector<std::uint32_t> samples;  // microseconds
  bool peerDone = false;
  std::uint64_t nextPing = 0;
};

bool Measured(const RoundTrip& r) { return r.samples.size() >= kRoundTrips; }

std::uint32_t Median(std::vector<std::uint32_t> samples) {
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  return n % 2 == 1
             ? samples[n / 2]
             : static_cast<std::uint32_t>((std::uint64_t{samples[n / 2 - 1]} + samples[n / 2]) / 2);
}

void SendPing(RoundTrip* r) {
  const std::uint64_t now = NET_Now();
  if (!Measured(*r)) {
    r->pending.push_back(now);
    if (r->pending.size() > kPingsOutstanding) r->pending.erase(r->pending.begin());
  }
  Send(NET_Ping{now, Measured(*r)});
  r->nextPing = now + kResendNs;
}

// A pong of one of our pings is a measurement; any pong says whether the
// other side has its own.
void TakePong(RoundTrip* r, const NET_Pong& pong) {
  r->peerDone = r->peerDone || pong.done;
  const auto it = std::find(r->pending.begin(), r->pending.end(), pong.stamp);
  if (it == r->pending.end() || Measured(*r)) return;
  const std::uint64_t us = (NET_Now() - pong.stamp) / 1000;
  r->samples.push_back(static_cast<std::uint32_t>(std::min<std::uint64_t>(us, UINT32_MAX)));
  r->pending.erase(it);
  r->nextPing = 0;  // the next ping at once
}

// Both sides ping and answer each other's pings until each has its
// measurements and knows the other has. The last word is a pong that says
// so; were it lost, the other side's first inputs tell the same. Messages
// of the steps before go to `earlier`.
std::optional<std::uint32_t> MeasureRoundTrip(
    std::uint64_t deadline, bool (*cancelled)(), const std::string& other,
    const std::function<void(const NET_Message&)>& earlier, std::string* error) {
  RoundTrip r;
  std::vector<std::uint8_t> bytes;
  while (!(Measured(r) && r.peerDone)) {
    if (NET_Now() >= r.nextPing) SendPing(&r);
    std::optional<NET_Message> message;
    const Next next = Await(deadline, r.nextPing, cancelled, &bytes, &message);
    if (next == Next::Quiet || next == Next::Garbage) continue;
    if (next != Next::Message) {
      *error = Ended(next, other, "no round trip measured with " + other + " before the deadline");
      return std::nullopt;
    }
    if (const auto* ping = std::get_if<NET_Ping>(&*message)) {
      r.peerDone = r.peerDone || ping->done;
      Send(NET_Pong{ping->stamp, Measured(r)});
    } else if (const auto* pong = std::get_if<NET_Pong>(&*message)) {
      TakePong(&r, *pong);
    } else if (std::holds_alternative<NET_Inputs>(*message)) {
      r.peerDone = r.peerDone || Measured(r);  // the other side has begun the run
    } else if (std::holds_alternative<NET_Bye>(*message)) {
      *error = other + " ended the run";
      return std::nullopt;
    } else {
      earlier(*message);
    }
  }
  Send(NET_Pong{0, true});
  return Median(r.samples);
}

// Whether a welcome's date can go in a replay's header as it is: ISO 8601
// in UTC, or empty when the host's clock gave none.
bool IsDate(const std::string& date) {
  return std::all_of(date.begin(), date.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == ':' || c == 'T' || c == 'Z';
  });
}

// ---- The host's checks ----

std::string FileProblem(const EMU_ReplayDataFile& guest, const EMU_ReplayDataFile& host) {
  if (guest.hash == host.hash) return {};
  if (!guest.hash) return "the guest's " + host.name + " is missing";
  if (!host.hash) return "the host's " + host.name + " is missing";
  return "the guest's " + host.name + " differs from the host's";
}

// The first difference between the guest's hello and this side, in words
// both sides' players read; empty when there is none.
std::string Difference(const NET_Hello& hello) {
  if (hello.protocol != kNetProtocolVersion) {
    return "the guest speaks version " + std::to_string(hello.protocol) +
           " of the online protocol, the host " + std::to_string(kNetProtocolVersion);
  }
  const std::string program = EMU_ReplayProgram();
  if (hello.program != program) {
    return "the guest runs version " + NET_Printable(hello.program) + " of the program, the host " +
           program;
  }
  const std::vector<EMU_ReplayDataFile> own = EMU_ReplayHashData("");
  const bool sameFiles = hello.data.size() == own.size() &&
                         std::equal(own.begin(), own.end(), hello.data.begin(),
                                    [](const EMU_ReplayDataFile& a, const EMU_ReplayDataFile& b) {
                                      return a.name == b.name;
                                    });
  if (!sameFiles) return "the guest reads other data files than the host";
  for (std::size_t i = 0; i < own.size(); ++i) {
    if (std::string problem = FileProblem(hello.data[i], own[i]); !problem.empty()) {
      return problem;
    }
  }
  return {};
}

// The guest's hello, until the deadline. A hello of another protocol
// version need not decode; its version is all the host needs of it.
std::optional<NET_Hello> AwaitHello(std::uint64_t deadline, bool (*cancelled)(),
                                    std::string* error) {
  std::vector<std::uint8_t> bytes;
  std::size_t garbage = 0;
  for (;;) {
    std::optional<NET_Message> message;
    const Next next = Await(deadline, deadline, cancelled, &bytes, &message);
    if (next == Next::Message && std::holds_alternative<NET_Hello>(*message)) {
      return std::get<NET_Hello>(*message);
    }
    if (next == Next::Garbage) {
      const auto protocol = NET_HelloProtocol(bytes);
      if (protocol && *protocol != kNetProtocolVersion) return NET_Hello{*protocol, {}, {}};
      ++garbage;
    }
    if (next == Next::Gone || next == Next::Cancelled || next == Next::Late) {
      std::string late = "the guest sent no hello";
      if (garbage > 0) {
        late += " (" + std::to_string(garbage) + " datagrams that are no messages of this program)";
      }
      *error = Ended(next, "the guest", late);
      return std::nullopt;
    }
  }
}

// Sends the refusal, and again for each hello that comes while the guest
// has not left (a lost refusal makes the guest say hello again).
void Refuse(const std::string& reason, std::uint64_t deadline) {
  const std::uint64_t until = std::min(deadline, NET_Now() + kRefuseLingerNs);
  Send(NET_Refuse{reason});
  std::vector<std::uint8_t> bytes;
  for (;;) {
    std::optional<NET_Message> message;
    const Next next = Await(until, until, nullptr, &bytes, &message);
    if (next == Next::Gone || next == Next::Late) return;
    const bool hello = (next == Next::Message && std::holds_alternative<NET_Hello>(*message)) ||
                       (next == Next::Garbage && NET_HelloProtocol(bytes));
    if (hello) Send(NET_Refuse{reason});
  }
}

// Ends the connection of an opening that failed; the error says why.
bool Abandon() {
  NET_Close();
  return false;
}

// ---- The guest's wait ----

// The host's welcome, saying hello until it comes; its refusal becomes the
// error.
std::optional<NET_Welcome> AwaitWelcome(const std::string& host, std::uint64_t deadline,
                                        bool (*cancelled)(), std::string* error) {
  const NET_Hello hello{kNetProtocolVersion, EMU_ReplayProgram(), EMU_ReplayHashData("")};
  std::vector<std::uint8_t> bytes;
  std::uint64_t resend = 0;
  for (;;) {
    if (NET_Now() >= resend) {
      Send(hello);
      resend = NET_Now() + kResendNs;
    }
    std::optional<NET_Message> message;
    const Next next = Await(deadline, resend, cancelled, &bytes, &message);
    if (next == Next::Message) {
      if (const auto* welcome = std::get_if<NET_Welcome>(&*message)) {
        if (IsDate(welcome->date)) return *welcome;
        *error = "the host's welcome has a date that is none: " + NET_Printable(welcome->date);
        return std::nullopt;
      }
      if (const auto* refuse = std::get_if<NET_Refuse>(&*message)) {
        *error = "the host refused the run: " + NET_Printable(refuse->reason);
        return std::nullopt;
      }
    }
    if (next == Next::Gone || next == Next::Cancelled || next == Next::Late) {
      *error = Ended(next, "the host", "no welcome from " + host + " before the deadline");
      return std::nullopt;
    }
  }
}
}  // namespace

// The host's opening once the guest's link is open: its hello checked, then
// the welcome and the round trip.
bool NET_HostOpening(std::uint64_t deadline, bool (*cancelled)(), NET_Peer* peer,
                     std::string* error) {
  const auto hello = AwaitHello(deadline, cancelled, error);
  if (!hello) return Abandon();
  if (std::string reason = Difference(*hello); !reason.empty()) {
    Refuse(reason, deadline);
    *error = std::move(reason);
    return Abandon();
  }
  const NET_Welcome welcome{EMU_ReplayNewHeader("", "display", 1).date};
  Send(welcome);
  const auto roundTrip = MeasureRoundTrip(
      deadline, cancelled, "the guest",
      [&welcome](const NET_Message& m) {
        if (std::holds_alternative<NET_Hello>(m)) Send(welcome);  // the welcome was lost
      },
      error);
  if (!roundTrip) return Abandon();
  *peer = {0, welcome.date, *roundTrip};
  return true;
}

bool NET_GuestOpening(const std::string& host, std::uint64_t deadline, bool (*cancelled)(),
                      NET_Peer* peer, std::string* error) {
  const auto welcome = AwaitWelcome(host, deadline, cancelled, error);
  if (!welcome) return Abandon();
  const auto roundTrip = MeasureRoundTrip(
      deadline, cancelled, "the host", [](const NET_Message&) {}, error);
  if (!roundTrip) return Abandon();
  *peer = {1, welcome->date, *roundTrip};
  return true;
}

bool NET_HostRoomRun(const NET_Address& relay, std::uint64_t deadline, bool (*cancelled)(),
                     const std::function<void(const std::string&)>& roomMade, NET_Peer* peer,
                     std::string* error) {
  std::string code;
  if (!NET_MakeRoom(relay, deadline, cancelled, &code, error)) return false;
  roomMade(code);
  if (!NET_AwaitRoomPeer(deadline, cancelled, error)) return false;
  return NET_HostOpening(deadline, cancelled, peer, error);
}

bool NET_JoinRoomRun(const NET_Address& relay, const std::string& code, std::uint64_t deadline,
                     bool (*cancelled)(), NET_Peer* peer, std::string* error) {
  if (!NET_JoinRoom(relay, code, deadline, cancelled, error)) return false;
  return NET_GuestOpening("the host in room " + code, deadline, cancelled, peer, error);
}
