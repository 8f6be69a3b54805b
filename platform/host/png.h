#pragma once

#include <cstdint>
#include <string>

// Writes a 320 by 200 picture of palette indices as an RGB PNG, with the
// colour registers (six bits per component) shown at eight bits.
bool HOST_WritePng(const std::string& path, const std::uint8_t* pixels,
                   const std::uint8_t* colourRegisters);
