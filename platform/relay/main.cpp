// starduel-relay: the command line of the relay that pairs two players by a
// room code (docs/online.md, The relay).
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/relay/relay.h"

namespace {
// Turns the command line into a RELAY_Options and hands it to RELAY_Serve, whose result becomes
// the exit status. Options are taken left to right, so a repeated one overrides the earlier value,
// and the first bad one ends the run with status 2 before anything listens.
constexpr const char* kUsage =
    "usage: starduel-relay [--listen ADDRESS] [--port N] [--max-rooms N]\n"
    "  --listen ADDRESS  the address to listen on (default 127.0.0.1)\n"
    "  --port N          the TCP port (default 7521; 0: a free one)\n"
    "  --max-rooms N     rooms open at once (default 500)\n";

int Usage(const std::string& message) {
  std::fprintf(stderr, "starduel-relay: %s\n%s", message.c_str(), kUsage);
  return 2;
}

template <typename Number>
bool ParseCount(const char* text, Number* value) {
  // from_chars accepts no leading space or plus sign and reports a value too large for Number, so
  // 65536 fails for the 16-bit port. Requiring at == end refuses trailing text such as 80x.
  const char* end = text + std::strlen(text);
  const auto [at, error] = std::from_chars(text, end, *value);
  return error == std::errc() && at == end && at != text;
}
}  // namespace

int main(int argc, char** argv) {
  RELAY_Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg != "--listen" && arg != "--port" && arg != "--max-rooms") {
      return Usage("unknown option " + arg);
    }
    // The value is taken as it stands, even when it looks like another option.
    if (i + 1 >= argc) return Usage(arg + " needs a value");
    const char* value = argv[++i];
    if (arg == "--listen") {
      options.listen = value;
    } else if (arg == "--port" && !ParseCount(value, &options.port)) {
      return Usage("--port needs a number from 0 to 65535");
    } else if (arg == "--max-rooms" &&
               (!ParseCount(value, &options.maxRooms) || options.maxRooms == 0)) {
      return Usage("--max-rooms needs a number above 0");
    }
  }
  return RELAY_Serve(options);
}
