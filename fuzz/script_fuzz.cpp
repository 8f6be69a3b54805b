// Runner scripts of any content: parsed into events or refused with a
// message that names a line.
#include <string>
#include <string_view>

#include "platform/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto events = HL_ParseScript(text, &error);
  if (!events && error.rfind("script line ", 0) != 0) __builtin_trap();
  if (events) {
    std::uint32_t last = 0;
    for (const HL_Event& e : *events) {
      if (e.frame < last) __builtin_trap();  // frames never decrease
      last = e.frame;
    }
  }
  HL_ParseFrameList(text);
  return 0;
}
