// A small WebSocket relay for the tests, on 127.0.0.1 and a thread of its
// own: rooms made and joined by code, the messages of two paired sides
// passed on as they are, {"peer":"left"} to the one that stays.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct TestRelay {
  // Starts at a port the system chooses. A non-empty makeError is the answer
  // to every {"make":true}.
  explicit TestRelay(std::string makeError = {});
  ~TestRelay();
  TestRelay(const TestRelay&) = delete;
  TestRelay& operator=(const TestRelay&) = delete;
  std::uint16_t port = 0;
  struct State;
  std::unique_ptr<State> state;
};
