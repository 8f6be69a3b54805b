// Runs a piece of the program on a fresh headless machine with one data file
// holding the fuzzer's bytes. A fatal stop ends only that run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The run's exit status: 0 when body returned, 1 after a fatal stop.
int FUZZ_RunWithFile(const char* name, const std::uint8_t* data, std::size_t size,
                     const std::function<void()>& body);

// Stops the fuzzer with a report when a property of the program does not hold.
inline void FUZZ_Check(bool holds) {
  if (!holds) __builtin_trap();
}
