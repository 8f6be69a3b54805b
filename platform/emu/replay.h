// Replays: a run recorded as a key script the runner plays as it is, with a
// header of comment lines (format version, program, data file hashes, pace,
// clock, date), match lines, an end line, and check lines that let a replay
// tell at which frame a run differs from the recorded one (docs/replays.md).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/emu/script.h"

constexpr std::uint32_t kReplayVersion = 1;
// Every frame gets a state check; every this many frames a picture check too.
constexpr std::uint32_t kReplayPictureEvery = 70;
// The files the program reads, whose hashes a replay records.
inline constexpr std::array<std::string_view, 7> kReplayDataFiles = {
    "SHIPS.JXV", "PROJ.JXV", "SHD.JXV", "WEAPONS.INI", "FONT6X6.JXV", "NUM6X6.JXV", "MEGALOGO.JXV"};

// A whole file's bytes; nothing when it cannot be read.
std::optional<std::string> EMU_ReadBytes(const std::string& path);
// A data file as the program reads it: from the current folder, or, when it
// is not there, from the read fallback (platform/emu/files.h).
std::optional<std::string> EMU_ProgramFile(std::string_view name);

// FNV-1a, 64 bits: the data files', state lines' and pictures' hash.
std::uint64_t EMU_ReplayHash(std::string_view bytes);

struct EMU_ReplayDataFile {
  std::string name;
  std::optional<std::uint64_t> hash;  // nothing: the file was missing
};

// A match as it happened: its first frame, the pilots' names (up to 10 of
// A to Z and space) and how it ended, a word such as "first", "second",
// "time" or "left".
struct EMU_ReplayMatch {
  std::uint32_t frame = 0;
  std::string first;
  std::string second;
  std::string result;
};

struct EMU_ReplayHeader {
  std::uint32_t version = kReplayVersion;
  std::string program;                   // git describe of the build
  std::vector<EMU_ReplayDataFile> data;  // in the order of kReplayDataFiles
  std::string pace;                      // display, unlimited or frames a second
  std::uint64_t clock = 0;               // clock units per frame at the start
  std::string date;                      // ISO 8601, UTC
  // Read from a replay only: its match lines and its end frame.
  std::vector<EMU_ReplayMatch> matches;
  std::uint32_t end = 0;
};

struct EMU_ReplayCheck {
  enum class Kind { State, Picture };
  std::uint32_t frame = 0;
  Kind kind = Kind::State;
  std::uint64_t hash = 0;
  std::size_t line = 0;  // the replay's line of it
};

struct EMU_Replay {
  EMU_ReplayHeader header;
  std::vector<EMU_ScriptEvent> events;
  std::vector<EMU_ReplayCheck> checks;  // in frame order
};

// The build's own name for itself (git describe, or the project version).
std::string EMU_ReplayProgram();
// The hashes of the data files in a folder; "": as the program reads them,
// from the current folder or else from the read fallback (files.h).
std::vector<EMU_ReplayDataFile> EMU_ReplayHashData(const std::string& folder);
// A header for a recording that starts now: this program, the data files of
// the folder, the pace's word and the clock's step.
EMU_ReplayHeader EMU_ReplayNewHeader(const std::string& folder, std::string pace,
                                     std::uint64_t clock);

// ---- Writing ----

// Where a replay goes: appended to a string, written to a file, or both. A
// file is flushed after each frame's checks, so a crash loses at most the
// frame being played. A failed write sets failed and the file is written no
// more.
struct EMU_ReplayWriter {
  std::string* text = nullptr;
  std::FILE* file = nullptr;
  bool failed = false;
  std::uint32_t lastFrame = 0;  // of the lines written so far
};

// The header, then "0 clock N" so that the replay plays at its own step.
void EMU_ReplayBegin(EMU_ReplayWriter* writer, const EMU_ReplayHeader& header);
// An event as a script line. Keys are written down or up with their names;
// a layout character follows a down as its code. An event of a frame before
// the last one written is written at that one, keeping its order.
void EMU_ReplayAddEvent(EMU_ReplayWriter* writer, const EMU_ScriptEvent& event);
void EMU_ReplayAddKey(EMU_ReplayWriter* writer, std::uint32_t frame, bool down, EMU_Key key);
// The checks of a presented frame: its state line's hash, and every
// kReplayPictureEvery frames the hash of its 64000 pixels. Flushes a file.
void EMU_ReplayAddFrame(EMU_ReplayWriter* writer, std::uint32_t frame, std::string_view stateLine,
                        const std::uint8_t* pixels);
// A match line; a name's characters outside A to Z and space are written as
// escapes, so the line always reads back.
void EMU_ReplayAddMatch(EMU_ReplayWriter* writer, const EMU_ReplayMatch& match);
// The end line: the last frame of the run. Flushes a file.
void EMU_ReplayEnd(EMU_ReplayWriter* writer, std::uint32_t frame);
// Lines already made (a held recording's), as they are. Flushes a file.
void EMU_ReplayAddText(EMU_ReplayWriter* writer, std::string_view text);

// ---- Reading ----

// Whether a script is a replay: its first line is the format line.
bool EMU_IsReplay(std::string_view text);
// Parses a replay; on a refusal returns nothing and sets error to a message
// naming the line (a later format version, a line cut short, no end line,
// a malformed header or check line, a script line that does not parse).
std::optional<EMU_Replay> EMU_ReadReplay(std::string_view text, std::string* error);
// The replay's checks of a presented frame, from check *next on; *next
// goes past the frame's checks (and any of frames never presented). Returns
// nothing when they agree, else the first difference in words: "the replay
// differs at frame 1234: state hash 038eec6040e5b189, recorded
// 0000000000000000 (replay line 21151)".
std::optional<std::string> EMU_ReplayCheckFrame(const EMU_Replay& replay, std::size_t* next,
                                                std::uint32_t frame, std::string_view stateLine,
                                                const std::uint8_t* pixels);
// The first check of a frame at or after `frame`: where a playback that
// jumps there goes on checking.
std::size_t EMU_ReplayFirstCheck(const EMU_Replay& replay, std::uint32_t frame);
// Compares the data files of a folder with the recorded hashes; on a
// difference sets error naming the first file that differs.
bool EMU_ReplayDataMatches(const EMU_ReplayHeader& header, const std::string& folder,
                           std::string* error);
