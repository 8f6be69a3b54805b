// The whole PC at a frame boundary: each part's bytes one after another,
// and the program's match records beside them.
#include "platform/emu/snapshot.h"

#include <stdexcept>

#include "platform/emu/snapshot_parts.h"
#include "platform/pc.h"

void EMU_SaveSnapshot(EMU_Snapshot* snapshot) {
  snapshot->machine.clear();
  EMU_SaveDisplay(&snapshot->machine);
  EMU_SaveClock(&snapshot->machine);
  EMU_SaveKeyboard(&snapshot->machine);
  EMU_SaveKeySources(&snapshot->machine);
  EMU_SaveRecorder(&snapshot->machine);
  STATE_SaveMatch(&snapshot->program);
}

void EMU_LoadSnapshot(const EMU_Snapshot& snapshot) {
  std::size_t at = 0;
  EMU_LoadDisplay(snapshot.machine, &at);
  EMU_LoadClock(snapshot.machine, &at);
  EMU_LoadKeyboard(snapshot.machine, &at);
  EMU_LoadKeySources(snapshot.machine, &at);
  EMU_LoadRecorder(snapshot.machine, &at);
  if (at != snapshot.machine.size()) throw std::length_error("a snapshot longer than its parts");
  STATE_LoadMatch(snapshot.program);
}
