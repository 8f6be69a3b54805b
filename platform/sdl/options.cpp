// The window's command line: the folder the emulated PC runs in, its pace,
// full screen, the keyboard grab and the computer pilots. These are the
// host's options; the game has none.
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/relay_link.h"
#include "platform/sdl/window.h"

namespace {
// Turns the command line into a filled WINDOW_Options, or into an exit status when the run should
// end at once. WINDOW_ParseOptions walks argv once and offers each argument to one option after
// another; ValueOf, TakeFile and TakeOnline share its index and move it past a value they consume.
// Bad values go through BadValue or Refuse, which print the problem with the usage text and yield
// status 2. Which options go together is decided after the walk, by CheckOnline among others, so
// the order on the command line does not matter to those rules.
constexpr const char* kUsage =
    "usage: starduel [--data DIR] [--speed display|unlimited|N] [--fullscreen]\n"
    "                [--no-grab] [--computer 1|2|both] [--level N|N,M]\n"
    "                [--pilot-seed N] [--record FILE | --no-record]\n"
    "                [--state-record FILE] [--help]\n"
    "       starduel --host [PORT] [--listen ADDRESS] | --join ADDRESS[:PORT]\n"
    "                | --make-room --relay ADDRESS[:PORT]\n"
    "                | --join-room CODE --relay ADDRESS[:PORT]\n"
    "                [--delay N] [--data DIR] [--fullscreen] [--no-grab]\n"
    "                [--record FILE | --no-record]\n"
    "       starduel --replay FILE [--data DIR] [--fullscreen] [--playback-log FILE]\n"
    "\n"
    "Starts the game in a window. It runs in the user's folder\n"
    "$XDG_DATA_HOME/starduel (~/.local/share/starduel), made when missing, and\n"
    "writes SHIPS.LOG and F12's screenshots there; the data files it does not\n"
    "find there it reads from the installed ones.\n"
    "\n"
    "  --data DIR         runs in the folder DIR instead, which holds the data files\n"
    "                     and takes what the game writes\n"
    "  --speed display    at most one frame per refresh of the emulated 70 Hz display\n"
    "                     (the default): every screen runs at 70 frames a second\n"
    "  --speed unlimited  as many frames as the machine can make, as the game ran on a\n"
    "                     fast PC of its day\n"
    "  --speed N          at most N frames a second (1 to 100000)\n"
    "  --fullscreen       starts in full screen (F11 toggles it)\n"
    "  --no-grab          leaves the desktop's shortcuts to the desktop during a match\n"
    "  --computer WHO     the computer flies the first pilot (1), the second (2) or\n"
    "                     both (both): it types its own name, picks its own weapon,\n"
    "                     and two computers leave a finished match by themselves\n"
    "  --level N          how well the computer flies, 1 (beatable by anyone) to 3\n"
    "                     (the default 2); N,M for the first and the second pilot\n"
    "  --pilot-seed N     the computer's own random choices; without it one is\n"
    "                     drawn and printed at the start, so that a run can be\n"
    "                     played again\n"
    "  --record FILE      records the run as a replay into FILE, a new file (one\n"
    "                     that exists is refused), instead of the replays folder\n"
    "  --no-record        records nothing\n"
    "  --replay FILE      plays the replay FILE in the window instead of the game\n"
    "                     (its data files must be the ones it was recorded with)\n"
    "  --help             shows this text\n"
    "\n"
    "Online, two windows on two machines play one run together:\n"
    "  --host [PORT]      waits for the other player on PORT (default 7520) and flies\n"
    "                     the first ship\n"
    "  --listen ADDRESS   the address --host listens on (default 127.0.0.1, this\n"
    "                     machine only; 0.0.0.0 for every network it is on)\n"
    "  --join ADDRESS[:PORT]  plays with the player who hosts there, flying the\n"
    "                     second ship\n"
    "  --make-room --relay ADDRESS[:PORT]  makes a room on the relay there (port\n"
    "                     7521 unless given), prints its code and waits for the\n"
    "                     other player in it, flying the first ship\n"
    "  --join-room CODE --relay ADDRESS[:PORT]  joins the room CODE on that relay,\n"
    "                     flying the second ship\n"
    "  --delay N          frames a key waits in a match before it goes in (1 to 30;\n"
    "                     by default chosen from the round trip)\n"
    "Each player flies with either key set or a controller. The host drives the\n"
    "title menu and the star count; each name box and each weapon selection is\n"
    "driven by the player it serves; either player leaves a match with Esc. Both\n"
    "windows record the same replay.\n"
    "\n"
    "Every run is recorded as a replay from start to exit, into a new file named by\n"
    "the date and time it began in $XDG_DATA_HOME/starduel/replays, where the\n"
    "newest 100 are kept; starduel-headless --script FILE plays one again.\n"
    "\n"
    "Test options, for comparing a window run with the runner's:\n"
    "  --state-record FILE  a state line per presented frame, as the runner's --state\n"
    "  --playback-log FILE  with --replay: each frame shown, its picture's hash, and\n"
    "                     how long each jump took\n"
    "\n"
    "In the window: Pause pauses and goes on, F11 toggles full screen, F12 saves a\n"
    "screenshot into the folder the game runs in.\n"
    "\n"
    "Playing a replay: Space or Pause pauses and plays on, Right (or .) steps a\n"
    "frame, Left (or ,) steps back, Up (or +) and Down (or -) play faster and\n"
    "slower (1, 2, 4 and 8 times, and as fast as the machine goes), Page Down (or\n"
    "N) and Page Up (or P) jump to the next and the previous match, Home and End\n"
    "to the start and the end, Esc (or Q) ends.\n";

// The number has to be the whole text: "12" is taken, while "12x", " 12" and an empty text are
// refused. With the unsigned types used here a minus sign is refused too, and a number too large
// for the type fails instead of wrapping. For "12x" from_chars has already stored 12 when the
// result is false, so callers parse into a local and copy it only on success.
template <typename Number>
bool ParseNumber(const char* text, Number* value) {
  const char* end = text + std::strlen(text);
  const auto [at, error] = std::from_chars(text, end, *value);
  return error == std::errc() && at == end && at != text;
}

// The 16-bit type sets the upper limit, so 65536 fails inside ParseNumber; only 0 needs a test of
// its own.
bool ParsePort(const char* text, std::uint16_t* port) {
  return ParseNumber(text, port) && *port != 0;
}

// Writes to stderr, unlike --help, which prints the same text to stdout and ends with 0. The 2 is
// handed up unchanged as the status of WINDOW_ParseOptions.
int Refuse(const std::string& problem) {
  std::fprintf(stderr, "starduel: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

// The value of the option `name` when arg is that option, as "NAME VALUE"
// (moving i past the value) or "NAME=VALUE"; null when the value is
// missing. Nothing when arg is another option.
std::optional<const char*> ValueOf(const std::string& arg, std::string_view name, int argc,
                                   const char* const* argv, int* i) {
  // A null pointer here still makes an optional that holds something: "this option, but no value",
  // which differs from the nullopt below. The index moves only when a next argument exists, and
  // that argument is taken whatever it looks like, even if it starts with dashes.
  if (arg == name) return *i + 1 < argc ? argv[++*i] : nullptr;
  // The character after the name must be '=', so "--join-room=X" is not mistaken for "--join":
  // there a '-' follows the name. That is why options sharing a prefix can be tried in any order.
  if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
      arg[name.size()] == '=') {
    // Points into argv and not into arg, which is the caller's copy and is gone after its turn of
    // the loop. "--data=" gives an empty text, not null, so callers that need something there test
    // for both.
    return argv[*i] + name.size() + 1;
  }
  return std::nullopt;
}

// A value the option's parser does not take, or none at all.
int BadValue(std::string_view name, const char* value) {
  // The null case has to leave first, because appending a null pointer to a std::string is
  // undefined.
  if (value == nullptr) return Refuse(std::string(name) + " needs a value");
  return Refuse("bad value for " + std::string(name) + ": " + value);
}

// Gives the three PILOT_ parsers one shared null test. It must come before the call, since a
// string_view cannot be built from a null pointer.
bool Takes(bool (*parse)(std::string_view, PILOT_Options*), const char* value,
           PILOT_Options* pilots) {
  return value != nullptr && parse(value, pilots);
}
// The options that name a file, and where each goes.
struct FileOption {
  // Pairs an option's name with a pointer to the string member it fills, so one loop serves them
  // all.
  std::string_view name;
  std::string WINDOW_Options::*file;
};
// A further option that names a file needs a row here and a larger array size; TakeFile and its
// error message need no change.
constexpr std::array<FileOption, 4> kFileOptions = {{
    {"--state-record", &WINDOW_Options::stateRecord},
    {"--record", &WINDOW_Options::recordFile},
    {"--replay", &WINDOW_Options::replay},
    {"--playback-log", &WINDOW_Options::playbackLog},
}};

// An option that names a file: true with the file taken, false when it
// names none; nothing when arg is another option.
std::optional<bool> TakeFile(const std::string& arg, int argc, const char* const* argv, int* i,
                             WINDOW_Options* options) {
  for (const FileOption& option : kFileOptions) {
    if (const auto file = ValueOf(arg, option.name, argc, argv, i)) {
      // Covers both "--record" as the last argument and "--record=". The null test also protects
      // the assignment to a std::string below.
      if (*file == nullptr || **file == '\0') return false;
      options->*option.file = *file;
      return true;
    }
  }
  return std::nullopt;
}
// The online options: 0 with the option taken, a status to end with, or
// nothing when arg is another option. --host's port may be left out.
std::optional<int> TakeOnline(const std::string& arg, int argc, const char* const* argv, int* i,
                              WINDOW_Options* options) {
  WINDOW_Online& online = options->online;
  if (arg == "--host") {
    online.mode = WINDOW_OnlineMode::Host;
    std::uint16_t port = 0;
    // Only looks at the next argument and moves the index if it is a port. In "--host --no-grab"
    // the second word is not one, so it stays for the main loop and the port keeps its earlier
    // value. In "--host 70000" the number is left as well, and the loop then refuses it as an
    // unknown option.
    if (*i + 1 < argc && ParsePort(argv[*i + 1], &port)) {
      online.port = port;
      ++*i;
    }
    return 0;
  }
  if (const auto join = ValueOf(arg, "--join", argc, argv, i)) {
    std::string error;
    if (*join == nullptr || !NET_ParseAddress(*join, &online.address, &error)) {
      return BadValue("--join", *join);
    }
    online.mode = WINDOW_OnlineMode::Join;
    return 0;
  }
  if (arg == "--make-room") {
    // A room's maker runs in Host mode like --host; makeRoom is what lets CheckOnline tell the two
    // apart and demand a relay.
    online.mode = WINDOW_OnlineMode::Host;
    online.makeRoom = true;
    return 0;
  }
  if (const auto room = ValueOf(arg, "--join-room", argc, argv, i)) {
    std::string error;
    if (*room == nullptr || !NET_ParseRoomCode(*room, &online.room, &error)) {
      return BadValue("--join-room", *room);
    }
    online.mode = WINDOW_OnlineMode::Join;
    return 0;
  }
  if (const auto relay = ValueOf(arg, "--relay", argc, argv, i)) {
    std::string error;
    // Passes kNetRelayPort, where --join leaves that argument at its default. The mode is not
    // touched, so --relay alone still counts as offline and CheckOnline refuses it.
    if (*relay == nullptr || !NET_ParseAddress(*relay, &online.relay, &error, kNetRelayPort)) {
      return BadValue("--relay", *relay);
    }
    return 0;
  }
  if (const auto listen = ValueOf(arg, "--listen", argc, argv, i)) {
    if (*listen == nullptr || **listen == '\0') return BadValue("--listen", *listen);
    online.listen = *listen;
    return 0;
  }
  if (const auto delay = ValueOf(arg, "--delay", argc, argv, i)) {
    std::uint32_t frames = 0;
    // Zero is refused along with everything above 30, so a delay that was given always tests true
    // in CheckOnline.
    if (*delay == nullptr || !ParseNumber(*delay, &frames) || frames < 1 || frames > 30) {
      return BadValue("--delay", *delay);
    }
    online.delay = frames;
    return 0;
  }
  return std::nullopt;
}

// What an online run cannot be combined with.
std::optional<int> CheckOnline(const WINDOW_Options& options) {
  const bool online = options.online.mode != WINDOW_OnlineMode::None;
  if (!online) {
    // The address and room options need no test here, because taking any of them sets the mode.
    // These three do not, so they can turn up without one.
    if (options.online.delay || !options.online.listen.empty() ||
        !options.online.relay.host.empty()) {
      return Refuse("--delay, --listen and --relay go with --host, --join or a room");
    }
    return std::nullopt;
  }
  const bool relay = !options.online.relay.host.empty();
  const bool joinRoom = !options.online.room.empty();
  if (relay && !options.online.listen.empty()) return Refuse("--listen goes with --host");
  if (joinRoom && (!relay || options.online.mode != WINDOW_OnlineMode::Join)) {
    return Refuse("--join-room goes with --relay, without --host or --join");
  }
  // True when exactly one side is present. "--host --relay A" has a relay but no room,
  // "--make-room" alone has a room but no relay, and both are refused; "--join A" has neither and
  // passes.
  if (relay != (options.online.makeRoom || joinRoom)) {
    return Refuse("--relay goes with --make-room or --join-room, and they with it");
  }
  if (!options.replay.empty()) return Refuse("--replay cannot be played online");
  if (options.pilots.flies[0] || options.pilots.flies[1]) {
    return Refuse("--computer cannot fly online");
  }
  if (options.pace != HOST_PaceMode::Display) return Refuse("online play runs at --speed display");
  if (!options.stateRecord.empty()) return Refuse("--state-record is for runs of one window");
  // Listening through a relay was refused above, so this catches a direct --join. What remains is
  // --listen with --host.
  if (options.online.mode == WINDOW_OnlineMode::Join && !options.online.listen.empty()) {
    return Refuse("--listen goes with --host");
  }
  return std::nullopt;
}
}  // namespace

// Returns nothing when the run should go on, 0 after --help and 2 after a refusal. Options are
// written as they are read, so after a refusal the struct may be partly filled.
std::optional<int> WINDOW_ParseOptions(int argc, const char* const* argv, WINDOW_Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Acts as soon as it is reached: a bad option before it still ends with 2, and whatever
    // follows it is not looked at.
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--fullscreen") {
      options->fullscreen = true;
    } else if (arg == "--no-grab") {
      options->grab = false;
    } else if (const auto data = ValueOf(arg, "--data", argc, argv, &i)) {
      if (*data == nullptr || **data == '\0') return Refuse("--data needs a folder");
      options->dataDir = *data;
    } else if (const auto speed = ValueOf(arg, "--speed", argc, argv, &i)) {
      if (*speed == nullptr || !HOST_ParseSpeed(*speed, &options->pace, &options->rate)) {
        return BadValue("--speed", *speed);
      }
    } else if (const auto computer = ValueOf(arg, "--computer", argc, argv, &i)) {
      if (!Takes(PILOT_ParseComputer, *computer, &options->pilots)) {
        return BadValue("--computer", *computer);
      }
    } else if (const auto level = ValueOf(arg, "--level", argc, argv, &i)) {
      if (!Takes(PILOT_ParseLevel, *level, &options->pilots)) return BadValue("--level", *level);
    } else if (const auto seed = ValueOf(arg, "--pilot-seed", argc, argv, &i)) {
      if (!Takes(PILOT_ParseSeed, *seed, &options->pilots)) return BadValue("--pilot-seed", *seed);
      // Kept apart from the seed itself, so that a seed from the command line can be told from
      // none given.
      options->pilotSeedGiven = true;
    } else if (const std::optional<int> online = TakeOnline(arg, argc, argv, &i, options)) {
      // A 0 here means "taken, go on" and must not be returned, since from this function 0 means
      // the run is over, as after --help.
      if (*online != 0) return *online;
    } else if (arg == "--no-record") {
      options->record = false;
    } else if (const std::optional<bool> taken = TakeFile(arg, argc, argv, &i, options)) {
      // Cuts the text at '=', so "--record=" is reported as "--record needs a file"; without a '='
      // the whole argument is kept.
      if (!*taken) return Refuse(arg.substr(0, arg.find('=')) + " needs a file");
    } else {
      return Refuse("unknown option " + arg);
    }
  }
  // Waits until the loop is done, so the pair is refused in either order.
  if (!options->record && !options->recordFile.empty()) {
    return Refuse("--record and --no-record exclude each other");
  }
  return CheckOnline(*options);
}
