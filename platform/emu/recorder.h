// A run recorded as a replay (replay.h), the same way by every host: the
// header, every key as it goes into the PC (whoever sends it), the clock's
// steps and the host's quit as events, each presented frame's checks, a
// match line for each match the program's records show, and the end line.
// One recording at a time, on the program's thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/emu/replay.h"

// Starts recording into the writer's string or file (the writer is copied):
// the header of a run that starts now, with the data files the program
// reads from the current folder (and its read fallback), the host's pace
// word and its clock step at the start (0: the real time, each frame's own
// step then written as it comes); from now on every key sent into the
// PC is recorded as an event of the frame last written.
// A date that is not empty is the header's instead of now's (online play:
// both sides record the host's).
void EMU_RecordBegin(const EMU_ReplayWriter& writer, std::string pace, std::uint64_t step,
                     std::string date = {});
bool EMU_Recording();
// An event that is not a key: the host's quit, a script's quit or clock.
void EMU_RecordEvent(const EMU_ScriptEvent& event);
// The clock's step after frame `frame` was written, for a host whose step
// is its own: written, when it changed, as a clock event of the frame
// before, which is where a script sets the step of that frame. Called
// before the frame's checks.
void EMU_RecordStep(std::uint32_t frame, std::uint64_t step);
// A presented frame: its checks (the state line taken at the frame's own
// time, the pixels), then the match the program shows. True when a match
// ended with this frame and its line was written.
bool EMU_RecordFrame(std::uint32_t frame, std::string_view stateLine, const std::uint8_t* pixels);
// The run has ended after frame `frame`: a match still under way is written
// as "unfinished", then the end line; keys are no longer recorded.
void EMU_RecordEnd(std::uint32_t frame);
// Stops recording without the end line, so that the replay reads as cut
// short: for a run that failed.
void EMU_RecordStop();
// Whether a write of the recording's file failed (the file then stays as it
// was at the failure; a string goes on).
bool EMU_RecordFailed();

// ---- Held lines, for a host that plays frames again (online play) ----
// From now on the recording's lines wait in memory instead of going out: a
// snapshot (platform/emu/snapshot.h) notes how far they had come, and its
// load takes back those written after it; EMU_RecordRelease lets out those
// that stand. Places are counted in bytes from the first held line on.
// EMU_RecordEnd and EMU_RecordStop let out all that are held.
void EMU_RecordHold();
// The place the held lines have reached.
std::uint64_t EMU_RecordHeld();
// Writes out the held lines before the place (one EMU_RecordHeld gave, at
// or after the last place released).
void EMU_RecordRelease(std::uint64_t place);
