// Runs a piece of the program on a fresh headless machine with one data file
// holding the fuzzer's bytes. A fatal stop ends only that run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

int FUZZ_RunWithFile(const char* name, const std::uint8_t* data, std::size_t size,
                     const std::function<void()>& body);
