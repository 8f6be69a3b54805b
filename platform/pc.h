// The services the game needs of the PC it was written for: video BIOS and
// VGA memory, the keyboard interrupt path and the BIOS key-stroke queue, the
// BIOS tick count, DOS memory blocks and files, the console and program exit.
// Every other folder reaches the machine only through this header; the
// emulated PC (platform/emu/) implements it, once for every host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/screen.h"

// ---- video ----------------------------------------------------------------
constexpr std::uint8_t kModeText = 0x03;
constexpr std::uint8_t kModeGraphics = 0x13;

// Sets the video mode (0x13 or 0x03); switching clears the screen.
void PC_SetVideoMode(std::uint8_t mode);
std::uint8_t PC_VideoMode();
// Loads all 256 colour registers from 768 bytes (red, green, blue per entry);
// each register keeps the low six bits of its byte.
void PC_LoadColourRegisters(const std::uint8_t* table);
// The colour registers as the display holds them (six bits per component).
const std::uint8_t* PC_ColourRegisters();
// Writes all 64000 bytes of video memory; one call is one presented frame.
void PC_WriteVideoMemory(const std::uint8_t* pixels);
const std::uint8_t* PC_VideoMemory();
// The vertical-retrace status bit. A poll that would return the same value
// as the previous poll may first sleep until the bit changes, so a loop that
// waits for retrace costs almost no processor time.
bool PC_RetraceActive();

// The ROM's 8 by 8 character patterns of codes 0 to 127, eight bytes a code,
// one byte per pixel row from the top, bit 7 the leftmost pixel.
const std::uint8_t* PC_RomFont();

// ---- keyboard ---------------------------------------------------------------
// The keyboard interrupt vector: a routine that receives every make and break
// byte of scancode set 1 as it arrives. The initial vector is the BIOS
// routine, which turns the bytes into key strokes and shift flags.
using PC_KeyHandler = void (*)(std::uint8_t code);
PC_KeyHandler PC_GetKeyVector();
void PC_SetKeyVector(PC_KeyHandler handler);
// The BIOS keyboard service: a queue of at most 15 key strokes.
bool PC_KeyStrokeWaiting();
// Takes the next key stroke, waiting for one if the queue is empty; the scan
// code is the high byte, the character code the low byte.
std::uint16_t PC_ReadKeyStroke();
// The BIOS shift-flag byte (0040:0017).
std::uint8_t PC_GetShiftFlags();
void PC_SetShiftFlags(std::uint8_t flags);

// ---- timer -------------------------------------------------------------------
// BIOS tick count: 1193182 / 65536 ticks per second since program start,
// 32 bits, wrapping. Take differences with unsigned subtraction.
std::uint32_t PC_Ticks();

// ---- memory ------------------------------------------------------------------
// Conventional memory, emulated with a fixed budget of free bytes.
std::uint32_t PC_MemFree();
// Takes a zeroed block of the given size; nullptr when it does not fit.
std::uint8_t* PC_MemTake(std::uint32_t bytes);
// Returns a block taken with PC_MemTake; nullptr is ignored.
void PC_MemRelease(std::uint8_t* block);

// ---- files in the current directory --------------------------------------------
using PC_File = int;  // a handle; negative when closed
// Opens for reading; returns 0 or a DOS error code (2 not found, 5 denied ...).
std::uint16_t PC_FileOpenRead(const char* name, PC_File* file);
// Creates or truncates for writing; same result convention.
std::uint16_t PC_FileCreate(const char* name, PC_File* file);
// Reads up to bytes bytes; returns how many were read, or -1 on a device error.
std::int32_t PC_FileRead(PC_File file, std::uint8_t* buffer, std::uint32_t bytes);
// Writes the bytes; false on a device error.
bool PC_FileWrite(PC_File file, const std::uint8_t* data, std::uint32_t bytes);
void PC_FileClose(PC_File file);

// ---- console and exit ------------------------------------------------------------
// Text output of the text mode (standard output).
void PC_ConsoleWrite(const char* text, std::size_t length);
// Ends the program with the exit code; does not return.
[[noreturn]] void PC_Exit(int code);

// Thrown out of a waiting or presenting call when the host asks the program
// to end (window closed, SIGINT, SIGTERM, a script's quit). The entry point
// catches it and leaves through the normal shut-down.
struct PC_HostQuit {};
// Thrown by PC_Exit; caught where the backend started the program.
struct PC_ProgramExit {
  int code;
};

// ---- hooks into the program ----------------------------------------------------
// The program's entry point; returns its exit code.
int SHELL_Main();
// Puts every program-wide variable back to its value at program start, one
// reset per unit (none reads another unit's variables): with a fresh
// machine, the program starts as from a fresh load.
void SHELL_ResetState();
// Puts the units that hold the machine's memory or files (the log, the image
// sets, the frame buffer, the stars) back to their start state, without
// giving the memory back: for a run that ends, whose memory goes with its
// machine. Nothing of the program points into that machine afterwards.
void SHELL_ForgetMachine();
// Appends the program's observable state as JSON members (,"name":value ...),
// each with a leading comma, for the headless runner's state lines.
void STATE_AppendJson(std::string& out);
// A match as the program's records show it at a presented frame, read only,
// for a replay's match lines: the pilots' names and how it stands, "first"
// or "second" once that pilot has shot the other down, "time" once the round
// clock has run out, empty while neither. Nothing while no match is shown.
struct STATE_Match {
  std::string first;
  std::string second;
  std::string result;
};
std::optional<STATE_Match> STATE_MatchShown();

// The program's records that a frame of its match loop changes, for a host
// that rolls a match back and plays its frames again (online play): whether
// the frame just written was written from inside the match loop, where
// everything the next frames depend on is in these records (none in a
// local of the loop); and the records copied out and back in. A load takes
// only what a save of the same match gave.
bool STATE_InMatchLoop();
void STATE_SaveMatch(std::vector<std::uint8_t>* into);
void STATE_LoadMatch(const std::vector<std::uint8_t>& from);
