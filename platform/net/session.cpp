// The online session: the two players' keys per tick, the lockstep of the
// menus, the guesses and the going back of a match, the exchange of the
// confirmed frames' hashes, and the ends of a run.
#include "platform/net/session.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <optional>

#include "platform/emu/framed.h"
#include "platform/emu/key_sources.h"
#include "platform/emu/machine.h"
#include "platform/emu/recorder.h"
#include "platform/emu/retrace.h"
#include "platform/emu/scripted.h"
#include "platform/emu/snapshot.h"
#include "platform/net/local_keys.h"
#include "platform/net/protocol.h"
#include "platform/net/transport.h"
#include "platform/pc.h"

namespace {
// How many ticks a match may run on guesses before it waits for the other
// side; the snapshots kept cover them with room to spare.
constexpr std::uint32_t kMaxGuessed = 8;
constexpr std::uint32_t kRing = 16;
// Confirmed frames' hashes kept for comparing with the other side's.
constexpr std::uint32_t kHashRing = 8192;
constexpr std::uint64_t kMs = 1000000;
constexpr std::uint64_t kSilence = 5000 * kMs;  // a peer silent this long is gone
constexpr std::uint64_t kResend = 10 * kMs;     // while waiting, the inputs go again
constexpr std::uint64_t kLinger = 2000 * kMs;   // at the end, for the other side's last needs
constexpr EMU_Key kEsc = EMU_NamedKey("Esc");

// One side's inputs of the ticks from `base` on.
struct InputLog {
  std::uint32_t base = 0;
  std::deque<NET_TickInput> ticks;
  std::uint32_t End() const { return base + static_cast<std::uint32_t>(ticks.size()); }
  const NET_TickInput& At(std::uint32_t tick) const { return ticks[tick - base]; }
  void DropBelow(std::uint32_t tick) {
    while (base < tick && !ticks.empty()) {
      ticks.pop_front();
      ++base;
    }
  }
};

// What a tick left: its snapshot (a match tick, before its keys went in),
// the recorder's place then, and the frame written at it.
struct TickEntry {
  std::uint32_t tick = UINT32_MAX;
  bool saved = false;
  EMU_Snapshot state;
  std::uint64_t place = 0;
  bool framed = false;
  std::uint32_t frame = 0;
  std::uint64_t hash = 0;
};

struct FrameHash {
  std::uint32_t frame = UINT32_MAX;
  std::uint64_t hash = 0;
};

struct Session {
  const NET_SessionOptions* options = nullptr;
  std::uint32_t nextTick = 0;                 // the index the next tick gets
  std::uint32_t ownTicks = 0;                 // ticks whose keys this side has taken from the host
  std::uint32_t replayUntil = 0;              // ticks below it are played again
  std::optional<std::uint32_t> firstGuessed;  // the first tick whose other keys were guessed
  std::optional<std::uint32_t> goBackTo;      // a wrong guess found: the tick to go back to
  std::uint32_t confirmed = 0;                // every tick below it is final
  InputLog local;                             // decided up to local.End()
  InputLog remote;                            // received up to remote.End()
  std::uint32_t peerHasInputs = 0;            // the other side has our inputs below it
  bool leaveSent = false;
  std::optional<std::uint8_t> leftBy;  // the side whose player left
  // The hashes: ours not yet acknowledged, ours kept, theirs waiting for ours.
  std::deque<FrameHash> hashesToSend;
  std::array<FrameHash, kHashRing> ownHashes{};
  std::deque<FrameHash> peerHashes;
  std::uint32_t peerHashNext = 0;  // the other side's hashes of frames below it are here
  // The other side's time: its tick when it last sent, and when that came.
  std::uint32_t peerTick = 0;
  std::uint64_t peerTickAt = 0;
  double advantage = 0;  // how far this side runs ahead, smoothed, in ticks
  std::uint64_t lastHeard = 0;
  std::uint64_t lastSent = 0;
  std::uint64_t lastKeyWait = 0;
  bool peerEnded = false;
  bool peerGone = false;
  std::array<TickEntry, kRing> ring;
  NET_Stats stats;
  std::vector<std::uint8_t> datagram;
};
Session session;

TickEntry& EntryOf(std::uint32_t tick) { return session.ring[tick % kRing]; }

EMU_KeySource SourceOf(std::uint8_t side) {
  return side == 0 ? EMU_KeySource::FirstOnline : EMU_KeySource::SecondOnline;
}

// ---- sending ----------------------------------------------------------------

// Our inputs and hashes the other side has not acknowledged, as many of the
// oldest as fit one datagram.
void Send() {
  NET_Inputs message;
  message.tick = session.nextTick;
  message.inputsHave = session.remote.End();
  message.hashesHave = session.peerHashNext;
  message.firstTick = std::max(session.peerHasInputs, session.local.base);
  const auto from = session.local.ticks.begin() + (message.firstTick - session.local.base);
  const std::size_t ticks =
      std::min<std::size_t>(session.local.End() - message.firstTick, kNetMaxTicksPerMessage);
  message.inputs.assign(from, from + static_cast<std::ptrdiff_t>(ticks));
  message.firstHash = session.hashesToSend.empty() ? 0 : session.hashesToSend.front().frame;
  const std::size_t hashes = std::min(session.hashesToSend.size(), kNetMaxHashesPerMessage);
  for (std::size_t i = 0; i < hashes; ++i) message.hashes.push_back(session.hashesToSend[i].hash);
  NET_EncodeInputs(message, &session.datagram);
  NET_Send(session.datagram);
  session.lastSent = NET_Now();
}

void SendBye(NET_ByeReason reason, std::uint32_t frame, int copies = 1) {
  NET_Encode(NET_Bye{reason, frame}, &session.datagram);
  for (int i = 0; i < copies; ++i) NET_Send(session.datagram);
}

// ---- ends -------------------------------------------------------------------

// The replay keeps what both sides confirmed: a run that guessed goes back
// to its first guess, and the recording ends there.
void EndRecordingAtConfirmed() {
  if (session.firstGuessed) {
    const TickEntry& entry = EntryOf(*session.firstGuessed);
    if (entry.saved && entry.tick == *session.firstGuessed) EMU_LoadSnapshot(entry.state);
  }
  if (EMU_Recording()) EMU_RecordEnd(EMU_FramesWritten());
}

// The bye's frame is the frame this side ends at, or for a difference the
// frame that differs. The connection stays open for the host to close once
// it has said why: closing waits a moment for the other side's answer, which
// a silent side never gives.
[[noreturn]] void Abort(int status, NET_ByeReason reason, const std::string& message,
                        std::optional<std::uint32_t> frame = {}) {
  EndRecordingAtConfirmed();
  SendBye(reason, frame.value_or(EMU_FramesWritten()), 3);
  EMU_Stop(status, message);
}

[[noreturn]] void Differs(std::uint32_t frame) {
  Abort(kExitDiffers, NET_ByeReason::Differs,
        "the two sides differ at frame " + std::to_string(frame) + ": the online run ends", frame);
}

[[noreturn]] void SilentAbort() {
  Abort(kExitOnline, NET_ByeReason::Left,
        "the other side went silent for 5 s: the online run ends");
}

// ---- the other side's hashes --------------------------------------------------

void Compare(const FrameHash& theirs) {
  const FrameHash& ours = session.ownHashes[theirs.frame % kHashRing];
  if (ours.frame != theirs.frame) return;  // too old to compare
  ++session.stats.hashesCompared;
  if (ours.hash == theirs.hash) return;
  Differs(theirs.frame);
}

// A hash of ours became final: kept, sent, and compared with theirs.
void OwnHash(std::uint32_t frame, std::uint64_t hash) {
  session.ownHashes[frame % kHashRing] = {frame, hash};
  session.hashesToSend.push_back({frame, hash});
  while (!session.peerHashes.empty() && session.peerHashes.front().frame <= frame) {
    const FrameHash theirs = session.peerHashes.front();
    session.peerHashes.pop_front();
    Compare(theirs);
  }
}

void TheirHash(const FrameHash& theirs) {
  const FrameHash& ours = session.ownHashes[theirs.frame % kHashRing];
  if (ours.frame == theirs.frame) {
    Compare(theirs);
  } else {
    session.peerHashes.push_back(theirs);
  }
}

// ---- what is final ------------------------------------------------------------

// Every tick before the first guess is final: its frame's hash goes out,
// and the recorder lets out the lines up to that tick's snapshot.
void UpdateConfirmed() {
  const std::uint32_t limit = session.firstGuessed.value_or(session.nextTick);
  for (; session.confirmed < limit; ++session.confirmed) {
    const TickEntry& entry = EntryOf(session.confirmed);
    if (entry.tick == session.confirmed && entry.framed) OwnHash(entry.frame, entry.hash);
  }
  if (!EMU_Recording()) return;
  if (session.firstGuessed) {
    const TickEntry& entry = EntryOf(*session.firstGuessed);
    if (entry.tick == *session.firstGuessed && entry.saved) EMU_RecordRelease(entry.place);
  } else {
    EMU_RecordRelease(EMU_RecordHeld());
  }
}

// ---- receiving -----------------------------------------------------------------

bool Empty(const NET_TickInput& input) { return input.keys.empty() && !input.leave; }

// The other side's keys of a tick: a tick already played on a guess that
// was wrong is where the run must go back to.
void TakeInput(const NET_TickInput& input) {
  const std::uint32_t tick = session.remote.End();
  session.remote.ticks.push_back(input);
  if (!session.firstGuessed || tick < *session.firstGuessed || tick >= session.nextTick) return;
  if (!Empty(input) && (!session.goBackTo || tick < *session.goBackTo)) session.goBackTo = tick;
}

void TakeInputs(const NET_Inputs& m) {
  session.peerTick = m.tick;
  session.peerTickAt = NET_Now();
  session.peerHasInputs = std::clamp(m.inputsHave, session.peerHasInputs, session.local.End());
  while (!session.hashesToSend.empty() && session.hashesToSend.front().frame < m.hashesHave) {
    session.hashesToSend.pop_front();
  }
  for (std::size_t i = 0; i < m.inputs.size(); ++i) {
    if (m.firstTick + i == session.remote.End()) TakeInput(m.inputs[i]);
  }
  for (std::size_t i = 0; i < m.hashes.size(); ++i) {
    const std::uint32_t frame = m.firstHash + static_cast<std::uint32_t>(i);
    if (frame < session.peerHashNext) continue;  // had it
    session.peerHashNext = frame + 1;
    TheirHash({frame, m.hashes[i]});
  }
  // Guesses the inputs bore out are guesses no more.
  if (session.firstGuessed && !session.goBackTo) {
    if (session.remote.End() >= session.nextTick) {
      session.firstGuessed.reset();
    } else if (session.remote.End() > *session.firstGuessed) {
      session.firstGuessed = session.remote.End();
    }
  }
}

void TakeBye(const NET_Bye& bye) {
  switch (bye.reason) {
    case NET_ByeReason::Ended: session.peerEnded = true; break;
    case NET_ByeReason::Differs: Differs(bye.frame);
    case NET_ByeReason::Left:
    case NET_ByeReason::Failed:
      Abort(kExitOnline, NET_ByeReason::Left, "the other side ended the online run");
  }
}

void Take(const std::vector<std::uint8_t>& datagram) {
  const std::optional<NET_Message> message = NET_Decode(datagram);
  if (!message) return;  // not ours, or damaged: as if lost
  session.lastHeard = NET_Now();
  if (const auto* inputs = std::get_if<NET_Inputs>(&*message)) {
    TakeInputs(*inputs);
  } else if (const auto* bye = std::get_if<NET_Bye>(&*message)) {
    TakeBye(*bye);
  } else if (const auto* ping = std::get_if<NET_Ping>(&*message)) {
    std::vector<std::uint8_t> pong;
    NET_Encode(NET_Pong{ping->stamp}, &pong);
    NET_Send(pong);
  }
}

// A connection that ended after a long silence went silent: the transport
// lets go of a peer that acknowledged nothing for as long as we heard
// nothing.
void PeerGone() {
  session.peerGone = true;
  if (session.peerEnded) return;
  if (NET_Now() - session.lastHeard >= kSilence - kSilence / 5) SilentAbort();
  Abort(kExitOnline, NET_ByeReason::Left, "the other side's connection ended: the online run ends");
}

// Takes what has come, waiting for it until the deadline.
void Receive(std::uint64_t deadline) {
  for (;;) {
    if (session.peerGone) return;
    const NET_Received got = NET_Receive(&session.datagram, deadline);
    if (got == NET_Received::Gone) {
      PeerGone();
      return;
    }
    if (got == NET_Received::Nothing) break;
    Take(session.datagram);
    deadline = 0;  // what else has come, without waiting
  }
  UpdateConfirmed();
  if (NET_Now() - session.lastHeard > kSilence) SilentAbort();
}

// ---- this side's keys ------------------------------------------------------------

bool InMatch() { return STATE_InMatchLoop(); }

// This side's keys taken from the host go in `delay` ticks from now (later
// when an earlier tick already has keys, as after a longer delay); more
// keys than a tick carries go on into the ticks after it.
void DecideLocal(std::uint32_t tick, bool inMatch) {
  NET_TickInput input;
  const std::vector<EMU_HostKeyEvent> events = EMU_FramedTake();
  if (!session.leaveSent) {
    NET_LocalKeys(session.options->side, events, ScreenShown, ScreenPlayer, &input.keys);
    if (session.options->quitRequested != nullptr && session.options->quitRequested()) {
      input.leave = true;
      session.leaveSent = true;
    }
  }
  const std::uint32_t delay = inMatch ? session.options->matchDelay : session.options->menuDelay;
  const std::uint32_t target = std::max(tick + delay, session.local.End());
  while (session.local.End() < target) session.local.ticks.emplace_back();
  std::size_t taken = 0;
  do {
    NET_TickInput part;
    const std::size_t count = std::min(input.keys.size() - taken, kNetMaxKeysPerTick);
    part.keys.assign(input.keys.begin() + static_cast<std::ptrdiff_t>(taken),
                     input.keys.begin() + static_cast<std::ptrdiff_t>(taken + count));
    taken += count;
    part.leave = input.leave && taken == input.keys.size();
    session.local.ticks.push_back(std::move(part));
  } while (taken < input.keys.size());
}

// Waits for the other side's keys of the tick; a wait longer than a
// millisecond is a stall.
void AwaitRemote(std::uint32_t tick) {
  if (tick < session.remote.End()) return;
  const std::uint64_t start = NET_Now();
  Send();
  while (tick >= session.remote.End() && !session.goBackTo) {
    Receive(std::min(NET_Now() + kMs, session.lastSent + kResend));
    if (NET_Now() - session.lastSent >= kResend) Send();
    if (session.peerGone) {
      Abort(kExitOnline, NET_ByeReason::Left, "the other side ended: the online run ends");
    }
  }
  const std::uint64_t waited = NET_Now() - start;
  if (waited > kMs) {
    ++session.stats.stalls;
    session.stats.stallNs += waited;
  }
}

// ---- a tick ---------------------------------------------------------------------

void Deliver(std::uint32_t tick, bool guessed) {
  const std::uint32_t frame = EMU_FramesWritten();
  for (std::uint8_t side = 0; side < 2; ++side) {
    const bool own = side == session.options->side;
    if (!own && guessed) continue;  // the guess: the other side's keys stay as they are
    const NET_TickInput& input = own ? session.local.At(tick) : session.remote.At(tick);
    for (const NET_KeyInput& k : input.keys) {
      const EMU_HostKeyKind kind = k.kind == NET_KeyKind::Down ? EMU_HostKeyKind::Down
                                   : k.kind == NET_KeyKind::Up ? EMU_HostKeyKind::Up
                                                               : EMU_HostKeyKind::Repeat;
      EMU_FramedDeliverEvent(frame, {SourceOf(side), kind, k.key});
    }
    if (input.leave && !session.leftBy) {
      session.leftBy = side;
      EMU_RecordEvent({frame, EMU_ScriptEvent::Kind::Quit});
    }
  }
}

bool EscHeld() {
  return EMU_SourceHolds(EMU_KeySource::FirstOnline, kEsc) ||
         EMU_SourceHolds(EMU_KeySource::SecondOnline, kEsc);
}

void Save(std::uint32_t tick) {
  TickEntry& entry = EntryOf(tick);
  if (entry.tick != tick) entry.framed = false;
  entry.tick = tick;
  entry.saved = true;
  EMU_SaveSnapshot(&entry.state);
  entry.place = EMU_Recording() ? EMU_RecordHeld() : 0;
}

// Back to the tick's snapshot, to play the ticks from it again up to the
// tick the run had reached.
void GoBack(std::uint32_t tick, std::uint32_t reached) {
  const TickEntry& entry = EntryOf(tick);
  EMU_LoadSnapshot(entry.state);
  session.replayUntil = std::max(session.replayUntil, reached);
  session.firstGuessed.reset();
  session.goBackTo.reset();
  session.nextTick = tick;
  ++session.stats.rollbacks;
  session.stats.replayedFrames += reached - tick;
  session.stats.longestRollback = std::max(session.stats.longestRollback, reached - tick);
}

// A tick's keys go in, both sides' of it when they are here or may be
// guessed. A guess that the wait showed wrong, and a tick that would leave
// the match's loop on a guess, go back and take the tick again.
void PlayTick(std::uint32_t tick) {
  for (;;) {
    const bool inMatch = InMatch();
    const bool leaving = session.local.At(tick).leave;
    const bool mayGuess = inMatch && !leaving && session.remote.End() <= tick &&
                          tick - session.remote.End() < kMaxGuessed;
    if (!mayGuess) AwaitRemote(tick);
    if (session.goBackTo) {
      // This tick's frame has been shown already: played again, it is
      // neither shown nor paced a second time.
      const std::uint32_t back = *session.goBackTo;
      GoBack(back, tick + 1);
      tick = back;
      continue;
    }
    const bool guessed = tick >= session.remote.End();
    if (inMatch) Save(tick);
    Deliver(tick, guessed);
    if (guessed && EscHeld()) {
      EMU_LoadSnapshot(EntryOf(tick).state);
      AwaitRemote(tick);
      continue;
    }
    if (guessed && !session.firstGuessed) session.firstGuessed = tick;
    session.nextTick = tick + 1;
    return;
  }
}

// Holds this side back when it runs ahead of the other. The other's tick
// now is the tick its last message was sent at, plus the time since it came
// and the half round trip it travelled; ours is the tick just played. A hold
// lasts two ticks: the host shows each frame at the first display refresh it
// may take, so a frame held less than that is still shown on time. It gives
// one tick back, which the smoothed lead takes in at once, so that it asks
// for no second hold before the other side's messages show the first.
void KeepTogether() {
  const std::uint64_t tickNs = session.options->tickNs;
  if (tickNs == 0 || session.peerTickAt == 0 || session.nextTick < session.replayUntil) return;
  const double travelled =
      static_cast<double>(NET_Now() - session.peerTickAt) + session.options->roundTripUs * 500.0;
  const double peerNow = session.peerTick + travelled / static_cast<double>(tickNs);
  const double ahead = static_cast<double>(session.nextTick - 1) - peerNow;
  session.advantage = 0.9 * session.advantage + 0.1 * ahead;
  if (session.advantage < 1) return;
  ++session.stats.syncWaits;
  session.advantage -= 1;
  NET_Sleep(2 * tickNs);
}

void Trim() {
  const std::uint32_t keep = session.nextTick > 2 * kRing ? session.nextTick - 2 * kRing : 0;
  session.remote.DropBelow(std::min(keep, session.remote.End()));
  session.local.DropBelow(std::min({keep, session.peerHasInputs, session.local.End()}));
}

// A tick of this side's own: its keys decided, sent, and the tick played.
void OwnTick() {
  const std::uint32_t tick = session.nextTick;
  const bool inMatch = InMatch();
  if (tick >= session.ownTicks) {
    DecideLocal(tick, inMatch);
    session.ownTicks = tick + 1;
    ++session.stats.ticks;
    if (inMatch) ++session.stats.matchTicks;
  }
  Send();
  PlayTick(tick);
  UpdateConfirmed();
  Trim();
  KeepTogether();
}
}  // namespace

std::uint64_t NET_DisplayTickNs() {
  return kRefreshDots * kUnitsPerDot * 1000 / kUnitsPerMicrosecond;
}

void NET_ChooseDelays(std::uint32_t roundTripUs, std::optional<std::uint32_t> matchDelay,
                      NET_SessionOptions* options) {
  const double tickUs = static_cast<double>(NET_DisplayTickNs()) / 1000.0;
  options->roundTripUs = roundTripUs;
  const double oneWay = roundTripUs / 2.0 / tickUs;
  options->matchDelay =
      matchDelay ? std::max<std::uint32_t>(1, *matchDelay)
                 : std::clamp(static_cast<std::uint32_t>(std::lround(oneWay / 2)), 1U, 4U);
  const auto menu = static_cast<std::uint32_t>(std::ceil(oneWay + 1));
  options->menuDelay = std::clamp(menu, options->matchDelay, 30U);
}

void NET_SessionStart(const NET_SessionOptions* options) {
  session = Session{};
  session.options = options;
  session.lastHeard = NET_Now();
  session.stats.menuDelay = options->menuDelay;
  session.stats.matchDelay = options->matchDelay;
  NET_LocalKeysReset();
  if (EMU_Recording()) EMU_RecordHold();
}

bool NET_FrameBegin(std::uint32_t frame) {
  (void)frame;
  Receive(0);
  if (!session.goBackTo) return true;
  const std::uint32_t back = *session.goBackTo;
  GoBack(back, session.nextTick);
  PlayTick(back);
  UpdateConfirmed();
  return false;
}

bool NET_Replaying() { return session.nextTick < session.replayUntil; }

void NET_FrameEnd(std::uint32_t frame, std::string_view stateLine) {
  TickEntry& entry = EntryOf(session.nextTick);
  if (entry.tick != session.nextTick) {
    entry.tick = session.nextTick;
    entry.saved = false;
  }
  entry.framed = true;
  entry.frame = frame;
  entry.hash = EMU_ReplayHash(stateLine);
  if (NET_Replaying()) {
    PlayTick(session.nextTick);
    UpdateConfirmed();
    return;
  }
  OwnTick();
}

bool NET_KeyWait() {
  TickEntry& entry = EntryOf(session.nextTick);
  entry.tick = session.nextTick;
  entry.saved = false;
  entry.framed = false;
  Receive(0);
  OwnTick();
  const std::uint64_t tickNs = session.options->tickNs;
  if (tickNs != 0) {
    const std::uint64_t due = session.lastKeyWait + tickNs;
    const std::uint64_t now = NET_Now();
    if (due > now && due - now <= tickNs) NET_Sleep(due - now);
    session.lastKeyWait = std::max(due, now);
  }
  return true;
}

bool NET_QuitDelivered() { return session.leftBy.has_value(); }
std::optional<std::uint8_t> NET_LeftBy() { return session.leftBy; }

void NET_SessionEnd() {
  SendBye(NET_ByeReason::Ended, EMU_FramesWritten());
  const std::uint64_t until = NET_Now() + kLinger;
  while (!session.peerGone && NET_Now() < until &&
         (session.peerHasInputs < session.nextTick || !session.peerEnded)) {
    Send();
    SendBye(NET_ByeReason::Ended, EMU_FramesWritten());
    const NET_Received got = NET_Receive(&session.datagram, NET_Now() + kResend);
    if (got == NET_Received::Gone) break;
    if (got == NET_Received::Datagram) {
      if (const auto message = NET_Decode(session.datagram)) {
        if (const auto* inputs = std::get_if<NET_Inputs>(&*message)) {
          session.peerHasInputs = std::max(session.peerHasInputs, inputs->inputsHave);
        } else if (const auto* bye = std::get_if<NET_Bye>(&*message)) {
          if (bye->reason == NET_ByeReason::Ended) session.peerEnded = true;
        }
      }
    }
  }
  NET_Close();
}

const NET_Stats& NET_SessionStats() { return session.stats; }

std::string NET_StatsJson() {
  const NET_Stats& s = session.stats;
  return "{\"ticks\":" + std::to_string(s.ticks) +
         ",\"matchTicks\":" + std::to_string(s.matchTicks) +
         ",\"replayedFrames\":" + std::to_string(s.replayedFrames) +
         ",\"rollbacks\":" + std::to_string(s.rollbacks) +
         ",\"longestRollback\":" + std::to_string(s.longestRollback) +
         ",\"stalls\":" + std::to_string(s.stalls) +
         ",\"stallMs\":" + std::to_string(s.stallNs / kMs) +
         ",\"syncWaits\":" + std::to_string(s.syncWaits) +
         ",\"menuDelay\":" + std::to_string(s.menuDelay) +
         ",\"matchDelay\":" + std::to_string(s.matchDelay) +
         ",\"hashesCompared\":" + std::to_string(s.hashesCompared) + ",\"roundTripUs\":" +
         std::to_string(session.options != nullptr ? session.options->roundTripUs : 0) + "}";
}
