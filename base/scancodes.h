// Scan codes the program acts on by name: the set-1 make codes of the keys
// of the menus, the duel and the BIOS keyboard routine. Ctrl and Alt are the
// left keys' codes, which the right keys share behind their prefix.
#pragma once

#include <cstdint>

#include "base/keys.h"

constexpr std::uint8_t kScanEsc = KEYS_Make("Esc");
constexpr std::uint8_t kScanEnter = KEYS_Make("Enter");
constexpr std::uint8_t kScanBackspace = KEYS_Make("Backspace");
constexpr std::uint8_t kScanSpace = KEYS_Make("Space");
constexpr std::uint8_t kScanUp = KEYS_Make("Up");
constexpr std::uint8_t kScanLeft = KEYS_Make("Left");
constexpr std::uint8_t kScanRight = KEYS_Make("Right");
constexpr std::uint8_t kScanDown = KEYS_Make("Down");

constexpr std::uint8_t kScanLShift = KEYS_Make("LShift");
constexpr std::uint8_t kScanRShift = KEYS_Make("RShift");
constexpr std::uint8_t kScanCtrl = KEYS_Make("LCtrl");
constexpr std::uint8_t kScanAlt = KEYS_Make("LAlt");
constexpr std::uint8_t kScanCapsLock = KEYS_Make("CapsLock");
constexpr std::uint8_t kScanNumLock = KEYS_Make("NumLock");
constexpr std::uint8_t kScanScrollLock = KEYS_Make("ScrollLock");

constexpr std::uint8_t kScanW = KEYS_Make("W");
constexpr std::uint8_t kScanA = KEYS_Make("A");
constexpr std::uint8_t kScanS = KEYS_Make("S");
constexpr std::uint8_t kScanD = KEYS_Make("D");
constexpr std::uint8_t kScanX = KEYS_Make("X");
constexpr std::uint8_t kScan1 = KEYS_Make("1");
constexpr std::uint8_t kScan2 = KEYS_Make("2");
constexpr std::uint8_t kScan3 = KEYS_Make("3");
constexpr std::uint8_t kScan4 = KEYS_Make("4");
constexpr std::uint8_t kScan5 = KEYS_Make("5");
constexpr std::uint8_t kScan6 = KEYS_Make("6");
constexpr std::uint8_t kScan7 = KEYS_Make("7");
constexpr std::uint8_t kScan8 = KEYS_Make("8");
constexpr std::uint8_t kScan9 = KEYS_Make("9");
constexpr std::uint8_t kScan0 = KEYS_Make("0");
