// The emulated VGA as the program sets it: the video mode, the 256 colour
// registers and video memory.
#pragma once

#include <array>
#include <cstdint>

#include "base/screen.h"
#include "platform/pc.h"

// Red, green, blue per register, six bits each.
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
