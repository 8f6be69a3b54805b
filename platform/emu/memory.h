// The emulated conventional memory: a budget of free bytes.
#pragma once

#include <cstdint>

constexpr std::uint32_t kDefaultFreeMemory = 520000;

// Every block given back, and the budget set to freeMemory.
void EMU_ResetMemory(std::uint32_t freeMemory);
