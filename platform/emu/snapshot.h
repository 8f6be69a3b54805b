// The whole emulated PC at a frame boundary of the program's match loop,
// saved and restored, so that a host can roll a match back a few frames and
// play them again with other keys (online play): the machine's display and
// frame count, the virtual clock, the keyboard and its key sources, the
// recorder's place, and the program's match records (STATE_SaveMatch).
// What is not in it stays as it is on a load: the host's hooks, its queued
// key events, the memory blocks' layout (a match takes none), the files.
#pragma once

#include <cstdint>
#include <vector>

struct EMU_Snapshot {
  std::vector<std::uint8_t> machine;  // the PC's own parts
  std::vector<std::uint8_t> program;  // STATE_SaveMatch
};

// Saves into the snapshot (its buffers are reused: no allocation once they
// have grown), and puts the PC and the program back to a saved moment.
void EMU_SaveSnapshot(EMU_Snapshot* snapshot);
void EMU_LoadSnapshot(const EMU_Snapshot& snapshot);
