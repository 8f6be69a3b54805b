// What the backends share of the emulated PC: the memory budget, the key
// bytes arriving at the keyboard controller, the BIOS keyboard routine and
// its key-stroke queue. Only backends include this header.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/keys.h"
#include "base/scancodes.h"
#include "platform/pc.h"

constexpr std::uint32_t kDefaultFreeMemory = 520000;

// The VGA as the program sets it: the video mode, the 256 colour registers
// (red, green, blue; six bits each) and video memory.
struct EMU_Vga {
  std::uint8_t mode = kModeText;
  std::array<std::uint8_t, 768> registers{};
  std::array<std::uint8_t, kScreenBytes> video{};
};
// Sets the mode; switching clears video memory.
void EMU_SetVideoMode(EMU_Vga* vga, std::uint8_t mode);
// Loads all 256 colour registers from 768 bytes; each keeps the low six
// bits of its byte.
void EMU_LoadColourRegisters(EMU_Vga* vga, const std::uint8_t* table);

// Puts the machine into its power-on state with the given free memory.
void EMU_Reset(std::uint32_t freeMemory);
void EMU_ResetMemory(std::uint32_t freeMemory);
void EMU_ResetKeyboard();

// A key as a keyboard sends it: its set-1 make code, whether it is a grey key
// (sent with the 0xE0 prefix), and, for the BIOS, the character the host
// layout gives the key unshifted (0: use the US layout).
struct EMU_Key {
  std::uint8_t make;
  bool grey;
  char layoutChar;
};
// The key of that name in the key table, with the US layout; a name no key
// has does not compile.
consteval EMU_Key EMU_NamedKey(std::string_view name) {
  const PcKey& key = *KEYS_ByName(name);
  return {key.make, key.grey, 0};
}
// Sends the make (down) or break (up) bytes of the key to the installed
// keyboard vector, one byte at a time, as interrupts would deliver them.
void EMU_KeyEvent(EMU_Key key, bool down);
// Sends one raw byte to the installed vector.
void EMU_KeyByte(std::uint8_t code);
// True while the vector is the BIOS routine (no program handler installed).
bool EMU_BiosOwnsKeyboard();
// Takes the next key stroke of the BIOS queue, if there is one.
std::optional<std::uint16_t> EMU_TakeKeyStroke();
bool EMU_KeyStrokeQueued();
// Wakes a thread that waits for key strokes (set by a backend that waits).
void EMU_SetKeyStrokeNotifier(void (*notify)());

// A folder the DOS files read from when a bare name (no '/') is not found in
// the current folder; creates always go to the current folder. Empty (the
// start) turns the fallback off.
void EMU_SetReadFallback(const std::string& folder);

// The emulated VGA display: 800 dots by 449 lines a refresh at a dot clock
// of 25.175 MHz (70.0863 Hz), the vertical retrace during the last 2 lines.
constexpr std::uint64_t kRefreshDots = std::uint64_t{800} * 449;
constexpr std::uint64_t kRetraceDots = std::uint64_t{800} * 2;
// The dot count after `nanoseconds`, and the first nanosecond at which the
// count reaches `dot`.
std::uint64_t EMU_DotsAt(std::uint64_t nanoseconds);
std::uint64_t EMU_NanosecondsOfDot(std::uint64_t dot);
// The BIOS tick count (1193182 / 65536 a second, 32 bits, wrapping) after
// `time` units of 1 / unitsPerSecond s, computed exactly.
std::uint32_t EMU_TicksAt(std::uint64_t time, std::uint64_t unitsPerSecond);

// The emulated display's retrace bit: set during the last `retrace` units of
// every `period` units of time. A poll that would repeat the previous answer
// first waits for the change: the answer is then the changed bit, and
// waitUntil says when that change happens (nothing when no wait is needed).
struct EMU_RetracePoll {
  bool active;
  std::optional<std::uint64_t> waitUntil;
};
EMU_RetracePoll EMU_PollRetrace(std::uint64_t now, std::uint64_t period, std::uint64_t retrace,
                                std::optional<bool>& lastPoll);
