// An online run: two machines, each running the whole program on its own
// emulated PC, kept in step by exchanging their players' keys. Every tick (a
// frame boundary, or a wait for a key stroke) each side's keys go in on both
// machines, the first player's then the second's, through their online key
// sources. A key pressed on this machine goes in a few ticks later (the
// input delay), so that it reaches the other machine in time.
//
// Outside a match the run is in lockstep: a tick goes on only once both
// sides' keys for it are here. In a match the other side's keys are guessed
// (held as they were) and the tick goes on; every match tick saves a
// snapshot first (platform/emu/snapshot.h), and when the other side's keys
// turn out different, the run goes back to that tick and plays the frames
// since again, unseen. A tick that would leave the match's loop (Esc, a
// player leaving) waits for both sides' keys instead.
//
// Each confirmed frame's state hash goes to the other side, which compares
// it with its own: the first difference ends the run on both. The replay
// recorder is held (recorder.h): only confirmed lines are written, so the
// two sides' replays are identical.
//
// On the program's thread only. The connection is platform/net/transport.h,
// opened before (connect.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The run's status when it ended early: the other side left without the
// run's end, went silent, or the connection ended; and when the two sides
// differed.
constexpr int kExitOnline = 6;
constexpr int kExitDiffers = 7;

struct NET_SessionOptions {
  std::uint8_t side = 0;  // this machine's player: 0 the first pilot (the host), 1 the second
  // Ticks a local key waits before it goes in: at the menus (lockstep),
  // and in a match (rollback). The session changes neither during a run.
  std::uint32_t menuDelay = 2;
  std::uint32_t matchDelay = 2;
  // The round trip measured when the run opened, in microseconds: a message
  // from the other side is half of it old when it comes.
  std::uint32_t roundTripUs = 0;
  // The real time of a tick in nanoseconds, for the pace of key waits and
  // for keeping the two sides' ticks together; 0: as fast as the other side
  // allows (a runner's soak).
  std::uint64_t tickNs = 0;
  // Asked at every tick and while waiting: the host's request to end (the
  // window closed, a signal, a script's quit). Once true, this side's player
  // leaves the run at its next tick, on both machines.
  bool (*quitRequested)() = nullptr;
};

// The real time of one refresh of the emulated display, in nanoseconds:
// the tick of a run at the display's pace.
std::uint64_t NET_DisplayTickNs();
// The input delays for a measured round trip: at the menus the one-way
// time and a tick to spare, so that lockstep rarely waits; in a match half
// the one-way time (1 to 4 ticks), the rest covered by going back. A match
// delay given (--delay N) is taken as it is (at least 1), and the menus'
// is then at least as long. The round trip is kept in the options.
void NET_ChooseDelays(std::uint32_t roundTripUs, std::optional<std::uint32_t> matchDelay,
                      NET_SessionOptions* options);

// Starts the session on a connection that is open: the recorder is held
// from here on (if it records). The options must outlive the run.
void NET_SessionStart(const NET_SessionOptions* options);

// A frame boundary, in the host's frameWritten, before anything else: reads
// what the other side sent. False when the frame is dropped: the run went
// back to an earlier tick, and the program plays on from there (the host
// returns at once).
bool NET_FrameBegin(std::uint32_t frame);
// Whether the frame now being played is played again: the host records it
// (its checks, its clock step), but neither paces, shows nor waits for it.
bool NET_Replaying();
// The frame's end, after the host recorded its checks: this side's keys are
// taken from the host's queue (platform/emu/framed.h) and sent, and both
// sides' keys of this tick go in.
void NET_FrameEnd(std::uint32_t frame, std::string_view stateLine);
// A wait for a key stroke: one tick in lockstep, paced by tickNs. True as
// the host's waitForKey returns.
bool NET_KeyWait();
// Whether a player has left, on this tick or before: the host's quitAsked;
// and which side's player it was.
bool NET_QuitDelivered();
std::optional<std::uint8_t> NET_LeftBy();

// A run the session ended early (EMU_Stop with kExitOnline or kExitDiffers,
// the other side told) leaves the connection open: the host closes it with
// NET_Close once it has shown why.
//
// The program ended on its own (both sides end at the same tick): tells
// the other side, waits a little while it still needs this side's keys,
// and closes the connection.
void NET_SessionEnd();

// What the session did, for the host's log and the fault tests.
struct NET_Stats {
  std::uint32_t ticks = 0;
  std::uint32_t matchTicks = 0;
  std::uint32_t replayedFrames = 0;  // frames played again after a wrong guess (and dropped)
  std::uint32_t rollbacks = 0;
  std::uint32_t longestRollback = 0;
  std::uint32_t stalls = 0;  // ticks that waited for the other side
  std::uint64_t stallNs = 0;
  std::uint32_t syncWaits = 0;  // ticks held back to keep the sides together
  std::uint32_t menuDelay = 0;
  std::uint32_t matchDelay = 0;
  std::uint32_t hashesCompared = 0;
};
const NET_Stats& NET_SessionStats();
// The stats as one line of JSON.
std::string NET_StatsJson();
