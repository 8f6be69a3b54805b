// The state line of a presented frame: one JSON object (docs/headless.md).
#include "platform/headless/run.h"
#include "platform/pc.h"

std::string HL_StateLine(std::uint32_t frame, std::uint32_t ticks, std::uint8_t mode) {
  std::string line = "{\"frame\":" + std::to_string(frame) + ",\"ticks\":" + std::to_string(ticks) +
                     ",\"mode\":" + std::to_string(mode);
  STATE_AppendJson(line);
  line += '}';
  return line;
}
