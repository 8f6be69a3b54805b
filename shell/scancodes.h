// Scan codes the front-end screens act on (set 1 make codes, as the BIOS
// reports them with a key stroke).
#pragma once

#include <cstdint>

constexpr std::uint8_t kScanEsc = 0x01;
constexpr std::uint8_t kScanEnter = 0x1C;
constexpr std::uint8_t kScanSpace = 0x39;
constexpr std::uint8_t kScanUp = 0x48;
constexpr std::uint8_t kScanLeft = 0x4B;
constexpr std::uint8_t kScanRight = 0x4D;
constexpr std::uint8_t kScanDown = 0x50;
