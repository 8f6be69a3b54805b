// The bytes the emulated keyboard sends, as a keyboard vector that records
// them: for the tests of the key sources and of the host's key queue.
#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "platform/emu/machine.h"
#include "platform/emu/memory.h"
#include "platform/host/pads.h"

inline std::vector<std::uint8_t>& ReceivedKeyBytes() {
  static std::vector<std::uint8_t> received;
  return received;
}

inline void RecordByte(std::uint8_t code) { ReceivedKeyBytes().push_back(code); }

// The bytes received since the last call.
inline std::vector<std::uint8_t> TakeBytes() {
  std::vector<std::uint8_t> bytes;
  bytes.swap(ReceivedKeyBytes());
  return bytes;
}

// A fresh PC's keyboard, its key sources and controllers, with the bytes
// recorded from the start.
class KeyBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EMU_Reset(kDefaultFreeMemory);
    HOST_ResetPads();
    PC_SetKeyVector(RecordByte);
    ReceivedKeyBytes().clear();
  }
  void TearDown() override { PC_SetKeyVector(nullptr); }
};
