// starduel-headless: the command line of the headless machine.
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/headless/run.h"
#include "platform/net/relay_link.h"

namespace {
// Turns the argument list into an HL_Options and an OnlineArgs, loads the key script or replay,
// then starts HL_Run, or RunOnline for an online run. main reads the whole command line before it
// opens the script, because a replay yields to a clock step or frame count given anywhere on it.
// Relative output paths are settled before the run starts, since a run may change the current
// folder. Once a run starts, its result becomes the exit status.
constexpr const char* kUsage =
    "usage: starduel-headless [--data DIR] [--script FILE] [--frames N] [--memory BYTES]\n"
    "                         [--frame-us N] [--frame-units N] [--dump DIR]\n"
    "                         [--dump-format png|raw] [--dump-frames LIST] [--hashes FILE]\n"
    "                         [--state FILE] [--state-frames LIST] [--computer 1|2|both]\n"
    "                         [--level N|N,M] [--pilot-seed N] [--record FILE]\n"
    "                         [--rollback-test N]\n"
    "       online: --host [PORT] [--listen ADDRESS] | --join ADDRESS[:PORT]\n"
    "               [--delay N] [--pace display|unlimited] [--online-stats FILE]\n"
    "       through a relay: --make-room --relay ADDRESS[:PORT]\n"
    "                      | --join-room CODE --relay ADDRESS[:PORT]\n";

// The most frames a rollback test goes back: it keeps a snapshot of each.
constexpr std::uint32_t kMaxRollback = 100;

int Usage(const std::string& message) {
  std::fprintf(stderr, "starduel-headless: %s\n%s", message.c_str(), kUsage);
  return kExitUsage;
}

// Takes the text only when from_chars uses all of it: "12" passes, "12x" and "" fail, and so does
// a number too big for the type, such as 70000 for a 16-bit port. A failed call may still have
// written *value ("12x" leaves 12), so it must not be used after false.
template <typename Number>
bool ParseCount(const char* text, Number* value) {
  const char* end = text + std::strlen(text);
  const auto [at, error] = std::from_chars(text, end, *value);
  return error == std::errc() && at == end && at != text;
}

int ReplayRefused(const std::string& path, const std::string& message) {
  std::fprintf(stderr, "starduel-headless: %s: the replay cannot play: %s\n", path.c_str(),
               message.c_str());
  return kExitReplay;
}

// A replay as the script: its data files must be the recorded ones; it
// plays at its own clock step unless the command line gives one, up to its
// end frame unless --frames gives another.
int TakeReplay(const std::string& path, const std::string& text, bool stepGiven, bool framesGiven,
               HL_Options* options, EMU_Replay* replay) {
  std::string error;
  auto read = EMU_ReadReplay(text, &error);
  if (!read) return ReplayRefused(path, error);
  if (!EMU_ReplayDataMatches(read->header, options->dataDir, &error)) {
    return ReplayRefused(path, error);
  }
  *replay = std::move(*read);
  // Without its clock events the replay cannot change the step the command line set. They must go
  // before the copy into options below, or the run would still get them.
  if (stepGiven) {
    std::erase_if(replay->events,
                  [](const EMU_ScriptEvent& e) { return e.kind == EMU_ScriptEvent::Kind::Clock; });
  }
  if (!framesGiven) options->frames = replay->header.end;
  options->events = replay->events;
  // Only the address is kept: the caller owns the replay and must keep it alive until the run is
  // over.
  options->replay = replay;
  return 0;
}

// What the command line asks of an online run.
struct OnlineArgs {
  bool host = false;
  bool join = false;
  bool makeRoom = false;
  bool joinRoom = false;
  bool relayGiven = false;
  // Port and listen serve --host alone and become online.address in RunOnline; --join and --relay
  // fill that address directly.
  std::uint16_t port = kNetDefaultPort;
  std::string listen = "127.0.0.1";
  HL_Online online;
};

// An online option with its value; false: not one of them.
bool TakeOnlineOption(const std::string& flag, const char* value, OnlineArgs* args, bool* ok) {
  if (flag == "--join") {
    args->join = true;
    std::string error;
    *ok = NET_ParseAddress(value, &args->online.address, &error);
  } else if (flag == "--join-room") {
    args->joinRoom = true;
    std::string error;
    *ok = NET_ParseRoomCode(value, &args->online.room, &error);
  } else if (flag == "--relay") {
    args->relayGiven = true;
    // Shares online.address with --join, so the later of the two would win; RunOnline refuses the
    // pair before the address is used.
    std::string error;
    *ok = NET_ParseAddress(value, &args->online.address, &error, kNetRelayPort);
  } else if (flag == "--listen") {
    args->listen = value;
  } else if (flag == "--delay") {
    // Parsed into a local because online.delay is an optional: left empty, the delay is chosen
    // from the round trip. 1 and 30 pass, 0 and 31 do not.
    std::uint32_t delay = 0;
    *ok = ParseCount(value, &delay) && delay >= 1 && delay <= 30;
    args->online.delay = delay;
  } else if (flag == "--pace") {
    *ok = std::strcmp(value, "display") == 0 || std::strcmp(value, "unlimited") == 0;
    args->online.realTime = std::strcmp(value, "display") == 0;
  } else if (flag == "--online-stats") {
    args->online.statsFile = value;
  } else {
    // ok stays untouched here, and main goes on to its own options.
    return false;
  }
  return true;
}

// The online run the options ask for; usage errors for what it cannot take.
int RunOnline(HL_Options& options, OnlineArgs& args, bool stepOrFramesGiven) {
  // Counts the flags given: --host with --join makes 2, --relay alone makes 0, and both are
  // refused.
  const int sides = int{args.host} + int{args.join} + int{args.makeRoom} + int{args.joinRoom};
  if (sides != 1) return Usage("give one of --host, --join, --make-room and --join-room");
  if (args.relayGiven != (args.makeRoom || args.joinRoom)) {
    return Usage("--relay goes with --make-room or --join-room, and they with it");
  }
  if (stepOrFramesGiven || options.replay != nullptr || !options.dumpDir.empty() ||
      !options.hashesFile.empty() || !options.stateFile.empty() || options.pilots.flies[0] ||
      options.pilots.flies[1]) {
    return Usage("an online run takes --data, --memory, --script and --record only");
  }
  args.online.relay = args.relayGiven;
  // Making a room is the host's part too; together with the relay flag this picks one of the four
  // ways to connect in HL_RunOnline.
  args.online.host = args.host || args.makeRoom;
  // Only a direct host builds its address here; for a room this would overwrite the relay's
  // address.
  if (args.host) args.online.address = {args.listen, args.port};
  return HL_RunOnline(options, args.online);
}

// Port 0 is not taken. After --host, a word that fails here is not consumed and is read as the
// next option.
bool IsPort(const char* text, std::uint16_t* port) {
  return text != nullptr && ParseCount(text, port) && *port != 0;
}
}  // namespace

int main(int argc, char** argv) {
  HL_Options options;
  std::string scriptPath;
  bool stepGiven = false;
  bool framesGiven = false;
  OnlineArgs online;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Options without a required value come before the check for a missing one, or --host as the
    // last argument would be refused.
    if (flag == "--host") {  // its port may be left out
      online.host = true;
      if (i + 1 < argc && IsPort(argv[i + 1], &online.port)) ++i;
      continue;
    }
    if (flag == "--make-room") {
      online.makeRoom = true;
      continue;
    }
    if (i + 1 >= argc) return Usage("missing value after " + flag);
    const char* value = argv[++i];
    bool ok = true;
    if (TakeOnlineOption(flag, value, &online, &ok)) {
    } else if (flag == "--data") {
      options.dataDir = value;
    } else if (flag == "--script") {
      scriptPath = value;
    } else if (flag == "--frames") {
      ok = ParseCount(value, &options.frames);
      framesGiven = true;
    } else if (flag == "--memory") {
      ok = ParseCount(value, &options.memory);
    } else if (flag == "--frame-us") {
      ok = ParseCount(value, &options.frameMicroseconds);
      stepGiven = true;
    } else if (flag == "--frame-units") {
      // Zero is refused because in HL_Options it means that frameMicroseconds sets the step.
      ok = ParseCount(value, &options.frameUnits) && options.frameUnits != 0;
      stepGiven = true;
    } else if (flag == "--dump") {
      options.dumpDir = value;
    } else if (flag == "--dump-format") {
      ok = std::strcmp(value, "png") == 0 || std::strcmp(value, "raw") == 0;
      options.dumpRaw = std::strcmp(value, "raw") == 0;
    } else if (flag == "--dump-frames") {
      options.dumpFrames = EMU_ParseFrameList(value);
      // A list that failed to parse would look like no list, which means every frame, so it has to
      // be refused here.
      ok = options.dumpFrames.has_value();
    } else if (flag == "--hashes") {
      options.hashesFile = value;
    } else if (flag == "--state") {
      options.stateFile = value;
    } else if (flag == "--state-frames") {
      options.stateFrames = EMU_ParseFrameList(value);
      ok = options.stateFrames.has_value();
    } else if (flag == "--computer") {
      ok = PILOT_ParseComputer(value, &options.pilots);
    } else if (flag == "--level") {
      ok = PILOT_ParseLevel(value, &options.pilots);
    } else if (flag == "--pilot-seed") {
      ok = PILOT_ParseSeed(value, &options.pilots);
    } else if (flag == "--record") {
      options.recordFile = value;
    } else if (flag == "--rollback-test") {
      ok = ParseCount(value, &options.rollbackTest) && options.rollbackTest >= 1 &&
           options.rollbackTest <= kMaxRollback;
    } else {
      return Usage("unknown option " + flag);
    }
    if (!ok) return Usage("bad value '" + std::string(value) + "' for " + flag);
  }
  // The pilots' keys come from their own state, which no snapshot holds.
  if (options.rollbackTest != 0 && (options.pilots.flies[0] || options.pilots.flies[1])) {
    return Usage("--rollback-test plays the script's keys only, not --computer");
  }
  EMU_Replay replay;
  if (!scriptPath.empty()) {
    // Read now, while a relative script path still refers to the folder the runner was started in.
    const std::optional<std::string> text = EMU_ReadBytes(scriptPath);
    if (!text) return Usage("cannot read script " + scriptPath);
    if (EMU_IsReplay(*text)) {
      if (const int refused =
              TakeReplay(scriptPath, *text, stepGiven, framesGiven, &options, &replay)) {
        return refused;
      }
    } else {
      std::string error;
      auto events = EMU_ParseScript(*text, &error);
      if (!events) {
        std::fprintf(stderr, "starduel-headless: %s: %s\n", scriptPath.c_str(), error.c_str());
        return kExitUsage;
      }
      options.events = std::move(*events);
    }
  }
  // Output paths are taken relative to where the runner was started, before
  // it enters the data folder.
  auto absolute = [](std::string& path) {
    // An empty path means no such output and must stay empty, or it would turn into the folder
    // itself. Started in /home, "out/a" becomes "/home/out/a"; if getcwd fails, the path stays
    // relative.
    if (path.empty() || path[0] == '/') return;
    std::array<char, 4096> cwd{};
    if (getcwd(cwd.data(), cwd.size()) != nullptr) path = std::string(cwd.data()) + "/" + path;
  };
  absolute(options.dumpDir);
  absolute(options.hashesFile);
  absolute(options.stateFile);
  absolute(options.recordFile);
  absolute(online.online.statsFile);
  if (!options.dumpDir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.dumpDir, error);
    if (error) return Usage("cannot create dump folder " + options.dumpDir);
  }
  // relayGiven is tested too, so that a lone --relay reaches RunOnline's usage error instead of
  // starting a local run.
  if (online.host || online.join || online.makeRoom || online.joinRoom || online.relayGiven) {
    return RunOnline(options, online, stepGiven || framesGiven);
  }
  return HL_Run(options);
}
