// Replays: their writer, which appends lines to a string or a file, and
// their reader, which splits a replay into header, events and checks.
#include "platform/emu/replay.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <fstream>
#include <iterator>

#include "base/screen.h"
#include "platform/emu/files.h"

namespace {
// Ends in a blank, with the version number following at once. The reader and EMU_IsReplay compare
// the line's front with this text, so changing it makes existing replays unreadable.
constexpr std::string_view kFormatLine = "# starduel replay ";

// The zeros in front matter, since Hash takes nothing but 16 digits: 0x1f becomes
// 000000000000001f. The 17th byte of the buffer holds snprintf's closing zero and is not returned.
std::string Hex16(std::uint64_t value) {
  std::array<char, 17> text{};
  std::snprintf(text.data(), text.size(), "%016llx", static_cast<unsigned long long>(value));
  return {text.data(), 16};
}

// The whole of s must be the number: "12x" stops before the end and gives nothing, as do an empty
// string, a sign or blank in front of an unsigned number, and a value too large for T, such as
// 5000000000 for 32 bits.
template <typename T>
std::optional<T> Number(std::string_view s, int base = 10) {
  T value{};
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Exactly 16 lower-case hex digits, as the writer writes them.
std::optional<std::uint64_t> Hash(std::string_view s) {
  if (s.size() != 16) return std::nullopt;
  for (const char c : s) {
    // from_chars takes upper-case digits too in base 16, so they have to be refused before Number
    // sees them.
    if ((c < '0' || c > '9') && (c < 'a' || c > 'f')) return std::nullopt;
  }
  return Number<std::uint64_t>(s, 16);
}

// Cuts the next word off the front of s; the word is empty when nothing is left. The blank after
// the word stays in s, so the callers' test for an empty rest refuses even a blank at the line's
// end. A tab does not separate words.
std::string_view Word(std::string_view& s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  const std::size_t end = std::min(s.find(' '), s.size());
  const std::string_view word = s.substr(0, end);
  s.remove_prefix(end);
  return word;
}

// A data file from the folder, or as the program reads it.
std::optional<std::string> ProgramFile(const std::string& folder, std::string_view name) {
  // A named folder is the only place looked in; the read fallback counts only when folder is
  // empty.
  if (!folder.empty()) return EMU_ReadBytes(folder + "/" + std::string(name));
  return EMU_ProgramFile(name);
}

// The string and the file are served apart: after a failed file write the string still gets each
// line, while the file gets nothing more, so no later line can follow a gap.
void Put(EMU_ReplayWriter* w, std::string_view line) {
  if (w->text != nullptr) *w->text += line;
  if (w->file != nullptr && !w->failed) {
    w->failed = std::fwrite(line.data(), 1, line.size(), w->file) != line.size();
  }
}

// Buffered bytes may meet their write error only here, so a failed flush sets the same flag as a
// short write.
void Flush(EMU_ReplayWriter* w) {
  if (w->file != nullptr && !w->failed) w->failed = std::fflush(w->file) != 0;
}

// A name in double quotes; a quote, a backslash and anything but A to Z and
// space (which a name never holds) as escapes.
std::string Quoted(std::string_view name) {
  // Escapes keep the name on one line and its closing quote unmistakable: A"b is written as
  // "A\"\x62", and a line feed inside a name as \x0a.
  std::string out = "\"";
  for (const char c : name) {
    if ((c >= 'A' && c <= 'Z') || c == ' ') {
      out += c;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      std::array<char, 5> hex{};
      // Without the cast a negative char would be widened to eight hex digits and be cut off by
      // the buffer, which has room for \xNN and the closing zero.
      std::snprintf(hex.data(), hex.size(), "\\x%02x", static_cast<unsigned char>(c));
      out += hex.data();
    }
  }
  return out + "\"";
}

// Reads a quoted name from the front of s.
std::optional<std::string> Unquote(std::string_view& s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  // Apart from blanks in front, s moves on only when a closing quote is found; it then starts just
  // after that quote, ready for the next name or word.
  if (s.empty() || s.front() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return out;
    }
    if (c != '\\') {
      out += c;
    } else if (i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) {
      out += s[++i];
    } else if (i + 3 < s.size() && s[i + 1] == 'x') {
      // i is at the backslash, so the two digits are at i + 2 and i + 3. The loop's own step adds
      // the fourth place: in \x62 at i = 5, i becomes 8 here and 9 on the next round.
      const auto code = Number<std::uint8_t>(s.substr(i + 2, 2), 16);
      if (!code) return std::nullopt;
      out += static_cast<char>(*code);
      i += 3;
    } else {
      return std::nullopt;
    }
  }
  // The text ran out before a closing quote.
  return std::nullopt;
}

// A result is one word of lower-case letters, digits and dashes.
std::string ResultWord(std::string_view result) {
  // Each other character becomes a dash, so "Time out" gives "-ime-out", and an empty result gives
  // "unknown". A word that is already valid comes back unchanged, which ReadMatch uses as its test
  // of validity.
  std::string word;
  for (const char c : result) {
    word += (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '-';
  }
  return word.empty() ? "unknown" : word;
}

bool IsPace(std::string_view pace) {
  // value_or(0) lets text that is no number fail the same way as a rate of 0.
  return pace == "display" || pace == "unlimited" || Number<std::uint32_t>(pace).value_or(0) > 0;
}

// What the reader keeps while it goes through the lines.
struct Reading {
  EMU_Replay replay;
  // Counted from 1, blank lines and comments included, so that messages and checks name the line
  // an editor shows.
  std::size_t line = 0;
  bool ended = false;
  // Set by the "# clock" header line only; the "0 clock N" event does not count.
  bool clockSeen = false;
  // The highest frame of the checks read so far, both kinds together; neither a later check nor
  // the end line may name an earlier one.
  std::uint32_t lastCheck = 0;
  std::string error;
};

// Returns false so that a reading function can refuse and leave in one statement. The number put
// in front is that of the line being read.
bool Fail(Reading& r, const std::string& what) {
  r.error = "replay line " + std::to_string(r.line) + ": " + what;
  return false;
}

bool ReadFormatLine(Reading& r, std::string_view line) {
  // substr stops at the line's end, so a line shorter than the format text compares unequal and
  // needs no length test.
  if (line.substr(0, kFormatLine.size()) != kFormatLine) return Fail(r, "not a replay");
  const auto version = Number<std::uint32_t>(line.substr(kFormatLine.size()));
  if (!version || *version == 0) return Fail(r, "bad format version");
  // Being the first line's test, this refuses a later format before any of its other lines could
  // be misread.
  if (*version > kReplayVersion) {
    return Fail(r, "format version " + std::to_string(*version) +
                       " is later than this program's (" + std::to_string(kReplayVersion) + ")");
  }
  r.replay.header.version = *version;
  return true;
}

bool ReadData(Reading& r, std::string_view rest) {
  const std::string_view name = Word(rest);
  const std::string_view hashWord = Word(rest);
  bool known = false;
  for (const std::string_view file : kReplayDataFiles) known = known || file == name;
  if (!known) return Fail(r, "unknown data file '" + std::string(name) + "'");
  // Known names without repeats are what let CheckComplete go by the count alone: as many lines as
  // kReplayDataFiles has names means that each file has its line. Their order is not checked.
  for (const EMU_ReplayDataFile& d : r.replay.header.data) {
    if (d.name == name) return Fail(r, "a second data line for " + std::string(name));
  }
  const auto hash = Hash(hashWord);
  // No hash can mean "missing" or a malformed word, and only the former is let through; it is then
  // stored as an empty hash.
  if ((!hash && hashWord != "missing") || !rest.empty()) return Fail(r, "bad data line");
  r.replay.header.data.push_back({std::string(name), hash});
  return true;
}

bool ReadCheck(Reading& r, EMU_ReplayCheck::Kind kind, std::string_view rest) {
  const auto frame = Number<std::uint32_t>(Word(rest));
  const auto hash = Hash(Word(rest));
  if (!frame || !hash || !rest.empty()) return Fail(r, "bad check line");
  // An equal frame is allowed, since a state and a picture check may share one. The order kept
  // here is needed by the binary search in EMU_ReplayFirstCheck and the forward walk in
  // EMU_ReplayCheckFrame.
  if (*frame < r.lastCheck)
    return Fail(r, "check of frame " + std::to_string(*frame) + " too late");
  r.lastCheck = *frame;
  r.replay.checks.push_back({*frame, kind, *hash, r.line});
  return true;
}

bool ReadMatch(Reading& r, std::string_view rest) {
  const auto frame = Number<std::uint32_t>(Word(rest));
  auto first = Unquote(rest);
  // Read only after a good first name, so testing second below covers both, and first can then be
  // dereferenced.
  auto second = first ? Unquote(rest) : std::nullopt;
  const std::string_view result = Word(rest);
  if (!frame || !second || result.empty() || ResultWord(result) != result || !rest.empty()) {
    return Fail(r, "bad match line");
  }
  r.replay.header.matches.push_back(
      {*frame, std::move(*first), std::move(*second), std::string(result)});
  return true;
}

// A "# keyword ..." line; comments of other words are left alone.
bool ReadComment(Reading& r, std::string_view line) {
  std::string_view rest = line.substr(1);
  const std::string_view keyword = Word(rest);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  EMU_ReplayHeader& h = r.replay.header;
  if (keyword == "state") return ReadCheck(r, EMU_ReplayCheck::Kind::State, rest);
  if (keyword == "frame") return ReadCheck(r, EMU_ReplayCheck::Kind::Picture, rest);
  // These readers take their line apart to the end and refuse leftovers, whereas program and date
  // keep the whole rest, blanks included. If pace, clock, program or date comes twice, the later
  // line replaces the earlier.
  if (keyword == "data") return ReadData(r, rest);
  if (keyword == "match") return ReadMatch(r, rest);
  if (keyword == "program") {
    h.program = rest;
  } else if (keyword == "date") {
    h.date = rest;
  } else if (keyword == "pace") {
    if (!IsPace(rest)) return Fail(r, "bad pace '" + std::string(rest) + "'");
    h.pace = rest;
  } else if (keyword == "clock") {
    const auto units = Number<std::uint64_t>(rest);
    if (!units || *units == 0) return Fail(r, "bad clock step '" + std::string(rest) + "'");
    h.clock = *units;
    r.clockSeen = true;
  } else if (keyword == "end") {
    const auto frame = Number<std::uint32_t>(rest);
    // The run may end on the frame checked last, but not before it.
    if (!frame || *frame < r.lastCheck) return Fail(r, "bad end line");
    h.end = *frame;
    r.ended = true;
  }
  return true;
}

bool ReadLines(Reading& r, std::string_view text) {
  if (text.empty()) return Fail(r, "not a replay");
  while (!text.empty()) {
    ++r.line;
    const std::size_t eol = text.find('\n');
    // The last line needs its line feed too. A file cut in the middle of "# end 1234" could
    // otherwise pass as one that ends at frame 12.
    if (eol == std::string_view::npos) return Fail(r, "cut short (no line end)");
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol + 1);
    // A replay saved with CR LF line ends reads the same; the CR would otherwise stick to the last
    // word and spoil its hash or number.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (r.line == 1) {
      if (!ReadFormatLine(r, line)) return false;
      continue;
    }
    // Blank lines are passed over before the test for the end line, so they may follow it while
    // other lines may not.
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    if (r.ended) return Fail(r, "after the end line");
    // Lines without the # are events. They are passed over here and parsed by EMU_ParseScript in
    // EMU_ReadReplay.
    if (line.front() == '#' && !ReadComment(r, line)) return false;
  }
  return true;
}

// What a complete replay must have had.
bool CheckComplete(Reading& r) {
  r.line = 0;
  // The messages here are set without Fail, because a line that is absent has no number to name.
  if (!r.ended) {
    r.error = "the replay has no end line: it was cut short";
    return false;
  }
  if (!r.clockSeen || r.replay.header.pace.empty()) {
    r.error = r.clockSeen ? "the replay has no pace line" : "the replay has no clock line";
    return false;
  }
  if (r.replay.header.data.size() != kReplayDataFiles.size()) {
    r.error = "the replay has " + std::to_string(r.replay.header.data.size()) +
              " data lines, not " + std::to_string(kReplayDataFiles.size());
    return false;
  }
  return true;
}
}  // namespace

std::optional<std::string> EMU_ReadBytes(const std::string& path) {
  // Binary, so that no line end is converted on the way in: the hashes are of the exact bytes. An
  // empty file gives an empty string, which has a hash and so differs from a missing file.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::string> EMU_ProgramFile(std::string_view name) {
  auto bytes = EMU_ReadBytes(std::string(name));
  if (!bytes && !EMU_ReadFallback().empty()) {
    bytes = EMU_ReadBytes(EMU_ReadFallback() + "/" + std::string(name));
  }
  return bytes;
}

std::uint64_t EMU_ReplayHash(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    // Through unsigned char, as a negative char would be sign-extended and flip the upper 56 bits
    // as well. The product wraps at 64 bits, and no bytes at all give the starting value.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string EMU_ReplayProgram() {
#ifdef STARDUEL_PROGRAM_VERSION
  return STARDUEL_PROGRAM_VERSION;
#else
  return "unknown";
#endif
}

std::vector<EMU_ReplayDataFile> EMU_ReplayHashData(const std::string& folder) {
  std::vector<EMU_ReplayDataFile> data;
  for (const std::string_view name : kReplayDataFiles) {
    // A file that cannot be read still gets its entry, with an empty hash, so the header has the
    // full number of data lines that reading demands.
    const auto bytes = ProgramFile(folder, name);
    data.push_back(
        {std::string(name), bytes ? std::optional(EMU_ReplayHash(*bytes)) : std::nullopt});
  }
  return data;
}

EMU_ReplayHeader EMU_ReplayNewHeader(const std::string& folder, std::string pace,
                                     std::uint64_t clock) {
  EMU_ReplayHeader header;
  header.program = EMU_ReplayProgram();
  header.data = EMU_ReplayHashData(folder);
  header.pace = std::move(pace);
  header.clock = clock;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  std::array<char, 32> date{};
  if (gmtime_r(&now, &utc) != nullptr) {
    // strftime returns the length without the closing zero, or 0 if the text did not fit. If
    // gmtime_r fails, the date stays empty; the reader does not insist on one.
    header.date.assign(date.data(),
                       std::strftime(date.data(), date.size(), "%Y-%m-%dT%H:%M:%SZ", &utc));
  }
  return header;
}

void EMU_ReplayBegin(EMU_ReplayWriter* writer, const EMU_ReplayHeader& header) {
  std::string text = std::string(kFormatLine) + std::to_string(header.version) + "\n";
  text += "# program " + header.program + "\n";
  for (const EMU_ReplayDataFile& d : header.data) {
    text += "# data " + d.name + " " + (d.hash ? Hex16(*d.hash) : "missing") + "\n";
  }
  text += "# pace " + header.pace + "\n";
  text += "# clock " + std::to_string(header.clock) + "\n";
  text += "# date " + header.date + "\n";
  // The step is written twice because the script parser skips # lines: the comment is for the
  // header, this event is what sets the step in playback.
  text += "0 clock " + std::to_string(header.clock) + "\n";
  Put(writer, text);
  Flush(writer);
}

void EMU_ReplayAddEvent(EMU_ReplayWriter* writer, const EMU_ScriptEvent& event) {
  // A script's frames never decrease: a late caller's event keeps its place
  // in the order, at the last frame written.
  writer->lastFrame = std::max(writer->lastFrame, event.frame);
  // With frame 120 written last, an event of frame 118 becomes "120 down ..."; as "118" the script
  // parser would refuse the whole replay as out of order.
  std::string line = std::to_string(writer->lastFrame);
  switch (event.kind) {
    case EMU_ScriptEvent::Kind::Quit: line += " quit"; break;
    case EMU_ScriptEvent::Kind::Clock: line += " clock " + std::to_string(event.units); break;
    case EMU_ScriptEvent::Kind::Down:
      line += " down " + EMU_KeyName(event.key);
      // 0 means that the layout gives no character. An up line carries none even if its key has
      // one.
      if (event.key.layoutChar != 0) line += " " + EMU_LayoutCharName(event.key.layoutChar);
      break;
    case EMU_ScriptEvent::Kind::Up: line += " up " + EMU_KeyName(event.key); break;
  }
  // Not flushed here: an event reaches the file at the latest with the next frame's checks.
  Put(writer, line + "\n");
}

void EMU_ReplayAddKey(EMU_ReplayWriter* writer, std::uint32_t frame, bool down, EMU_Key key) {
  EMU_ReplayAddEvent(writer,
                     {frame, down ? EMU_ScriptEvent::Kind::Down : EMU_ScriptEvent::Kind::Up, key});
}

void EMU_ReplayAddFrame(EMU_ReplayWriter* writer, std::uint32_t frame, std::string_view stateLine,
                        const std::uint8_t* pixels) {
  // Raised so that a key arriving after this frame's checks is not written as an event of an
  // earlier frame.
  writer->lastFrame = std::max(writer->lastFrame, frame);
  std::string text =
      "# state " + std::to_string(frame) + " " + Hex16(EMU_ReplayHash(stateLine)) + "\n";
  // Frames 0, 70, 140 and so on; for the frames between, pixels is not read.
  if (frame % kReplayPictureEvery == 0) {
    const std::string_view picture(reinterpret_cast<const char*>(pixels), kScreenBytes);
    text += "# frame " + std::to_string(frame) + " " + Hex16(EMU_ReplayHash(picture)) + "\n";
  }
  Put(writer, text);
  Flush(writer);
}

void EMU_ReplayAddMatch(EMU_ReplayWriter* writer, const EMU_ReplayMatch& match) {
  // lastFrame stays as it is, since the line names the match's first frame, which may lie far
  // behind. Being a comment, it is exempt from the script's frame order.
  Put(writer, "# match " + std::to_string(match.frame) + " " + Quoted(match.first) + " " +
                  Quoted(match.second) + " " + ResultWord(match.result) + "\n");
}

void EMU_ReplayEnd(EMU_ReplayWriter* writer, std::uint32_t frame) {
  Put(writer, "# end " + std::to_string(frame) + "\n");
  Flush(writer);
}

void EMU_ReplayAddText(EMU_ReplayWriter* writer, std::string_view text) {
  // lastFrame is not taken from the text, so events added later are held only to the frames noted
  // in this writer.
  Put(writer, text);
  Flush(writer);
}

bool EMU_IsReplay(std::string_view text) {
  // The version is not looked at: a replay of a later format still counts as one, and
  // EMU_ReadReplay then gives the reason for refusing it.
  return text.substr(0, kFormatLine.size()) == kFormatLine;
}

// Goes over the same text twice, first for the # lines and then for the events; both passes count
// every line, so their numbers agree. What is absent is checked last, so a malformed line is
// reported ahead of a missing one.
std::optional<EMU_Replay> EMU_ReadReplay(std::string_view text, std::string* error) {
  Reading r;
  if (!ReadLines(r, text)) {
    *error = r.error;
    return std::nullopt;
  }
  auto events = EMU_ParseScript(text, error);
  // The parser's message begins with "script line N"; its first word is exchanged so that both
  // passes report alike.
  if (!events) {
    *error = "replay " + error->substr(std::string_view("script ").size());
    return std::nullopt;
  }
  if (!CheckComplete(r)) {
    *error = r.error;
    return std::nullopt;
  }
  r.replay.events = std::move(*events);
  return std::move(r.replay);
}

bool EMU_ReplayDataMatches(const EMU_ReplayHeader& header, const std::string& folder,
                           std::string* error) {
  for (const EMU_ReplayDataFile& recorded : header.data) {
    const auto bytes = ProgramFile(folder, recorded.name);
    const std::optional<std::uint64_t> now =
        bytes ? std::optional(EMU_ReplayHash(*bytes)) : std::nullopt;
    // A file missing both then and now agrees, as two empty optionals are equal; missing on one
    // side only is a difference.
    if (now == recorded.hash) continue;
    *error = "the data file " + recorded.name + " differs from the recorded one: ";
    *error += now ? "hash " + Hex16(*now) : std::string("missing");
    *error += ", recorded " + (recorded.hash ? "hash " + Hex16(*recorded.hash) : "missing");
    return false;
  }
  return true;
}

std::optional<std::string> EMU_ReplayCheckFrame(const EMU_Replay& replay, std::size_t* next,
                                                std::uint32_t frame, std::string_view stateLine,
                                                const std::uint8_t* pixels) {
  const std::vector<EMU_ReplayCheck>& checks = replay.checks;
  // Relies on checks being in frame order and on frames being asked for in rising order; a check
  // of a later frame stays for its own call.
  for (; *next < checks.size() && checks[*next].frame <= frame; ++*next) {
    const EMU_ReplayCheck& check = checks[*next];
    if (check.frame < frame) continue;  // a frame the run never presented
    const bool state = check.kind == EMU_ReplayCheck::Kind::State;
    const std::uint64_t now =
        state ? EMU_ReplayHash(stateLine)
              : EMU_ReplayHash({reinterpret_cast<const char*>(pixels), kScreenBytes});
    if (now == check.hash) continue;
    char text[160];
    std::snprintf(text, sizeof text,
                  "the replay differs at frame %u: %s hash %016llx, recorded %016llx (replay "
                  "line %zu)",
                  frame, state ? "state" : "picture", static_cast<unsigned long long>(now),
                  static_cast<unsigned long long>(check.hash), check.line);
    // The return skips the loop's own step, so the failed check is passed here, or it would be met
    // again. If the state of frame 70 differs, *next is left at the picture check of 70, which a
    // call for frame 71 skips as past.
    ++*next;
    return std::string(text);
  }
  return std::nullopt;
}

std::size_t EMU_ReplayFirstCheck(const EMU_Replay& replay, std::uint32_t frame) {
  // Finds the first of several checks of one frame, so none of them is skipped. With no check left
  // the result is the number of checks, at which EMU_ReplayCheckFrame does nothing.
  const auto at = std::lower_bound(
      replay.checks.begin(), replay.checks.end(), frame,
      [](const EMU_ReplayCheck& check, std::uint32_t f) { return check.frame < f; });
  return static_cast<std::size_t>(at - replay.checks.begin());
}
