// Datagrams of any content, as a peer could send them: a datagram decodes
// to nothing or to a message whose encoding is the datagram itself, and
// that decodes to the same again. An inputs message fits whole in the
// datagram its sender could send.
#include <algorithm>
#include <span>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/net/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> datagram(data, size);
  const auto protocol = NET_HelloProtocol(datagram);
  FUZZ_Check(protocol.has_value() == (size >= 5 && data[0] == 1));
  const auto message = NET_Decode(datagram);
  if (!message) return 0;
  FUZZ_Check(size <= kNetMaxDatagram);
  std::vector<std::uint8_t> again;
  NET_Encode(*message, &again);
  FUZZ_Check(again.size() == size && std::equal(again.begin(), again.end(), data));
  const auto twice = NET_Decode(again);
  FUZZ_Check(twice.has_value() && twice->index() == message->index());
  std::vector<std::uint8_t> third;
  NET_Encode(*twice, &third);
  FUZZ_Check(third == again);
  if (const auto* hello = std::get_if<NET_Hello>(&*message)) {
    FUZZ_Check(protocol == hello->protocol);
  }
  if (const auto* inputs = std::get_if<NET_Inputs>(&*message)) {
    const NET_InputsSent sent = NET_EncodeInputs(*inputs, &third);
    FUZZ_Check(sent.ticks == inputs->inputs.size() && sent.hashes == inputs->hashes.size());
  }
  return 0;
}
