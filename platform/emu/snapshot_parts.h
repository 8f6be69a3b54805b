// Each part of the PC saves and loads its own state for a snapshot
// (snapshot.h): a save appends its bytes, a load reads them back from *at
// and moves *at past them, without allocating. A load takes only what a
// save of the same run gave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using EMU_SnapshotBytes = std::vector<std::uint8_t>;

// The display (mode, colour registers, video memory), the frames written and
// the last retrace poll (machine.cpp).
void EMU_SaveDisplay(EMU_SnapshotBytes* into);
void EMU_LoadDisplay(const EMU_SnapshotBytes& from, std::size_t* at);
// The virtual clock, not its real-time anchor (framed.cpp).
void EMU_SaveClock(EMU_SnapshotBytes* into);
void EMU_LoadClock(const EMU_SnapshotBytes& from, std::size_t* at);
// The BIOS keyboard: vector, queue, flags and the routine's pending state
// (bios_keyboard.cpp).
void EMU_SaveKeyboard(EMU_SnapshotBytes* into);
void EMU_LoadKeyboard(const EMU_SnapshotBytes& from, std::size_t* at);
// The key sources' hold counts (key_sources.cpp).
void EMU_SaveKeySources(EMU_SnapshotBytes* into);
void EMU_LoadKeySources(const EMU_SnapshotBytes& from, std::size_t* at);
// The recorder's place: its step, the match under way, the last frame
// written and how far the held lines had come; a load takes back the held
// lines written since (recorder.cpp).
void EMU_SaveRecorder(EMU_SnapshotBytes* into);
void EMU_LoadRecorder(const EMU_SnapshotBytes& from, std::size_t* at);
