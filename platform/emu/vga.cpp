// The emulated VGA's mode and colour registers, as every backend keeps them.
#include "platform/emu/vga.h"

void EMU_SetVideoMode(EMU_Vga* vga, std::uint8_t mode) {
  vga->mode = mode;
  vga->video.fill(0);
}

void EMU_LoadColourRegisters(EMU_Vga* vga, const std::uint8_t* table) {
  for (std::size_t i = 0; i < vga->registers.size(); ++i) {
    vga->registers[i] = static_cast<std::uint8_t>(table[i] & 0x3F);
  }
}
