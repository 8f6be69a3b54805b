// The weapon table file: per weapon a name line and three number lines, then
// the twelve description lines. Lines end with CR, optionally followed by
// LF; Ctrl-Z ends the data.
#include "files/weapons.h"

#include <optional>

#include "files/log.h"
#include "platform/pc.h"

std::array<WeaponSpec, kWeaponCount> WeaponTable{};
std::array<Text<35>, kWeaponCount> WeaponDescriptions{};

namespace {
constexpr int kEnd = -1;
constexpr std::uint8_t kCtrlZ = 0x1A;
constexpr std::uint8_t kCR = 0x0D;
constexpr std::uint8_t kLF = 0x0A;

// A buffered text file with a remembered failure: once a read has failed,
// further reads do nothing until the failure is fetched.
struct TextFile {
  PC_File file = -1;
  std::array<std::uint8_t, 128> buffer{};
  std::size_t pos = 0;
  std::size_t len = 0;
  bool atEnd = false;
  bool failed = false;
};
TextFile Input;

int Peek() {
  if (Input.atEnd) return kEnd;
  if (Input.pos == Input.len) {
    const std::int32_t got = PC_FileRead(Input.file, Input.buffer.data(), Input.buffer.size());
    if (got < 0) Input.failed = true;
    if (got <= 0) {
      Input.atEnd = true;
      return kEnd;
    }
    Input.pos = 0;
    Input.len = static_cast<std::size_t>(got);
  }
  if (Input.buffer[Input.pos] == kCtrlZ) {
    Input.atEnd = true;
    return kEnd;
  }
  return Input.buffer[Input.pos];
}

void Skip() {
  if (Peek() != kEnd) ++Input.pos;
}

// Passes the rest of the line and its end (CR, or CR LF).
void SkipLine() {
  while (Peek() != kEnd && Peek() != kCR) Skip();
  if (Peek() == kCR) {
    Skip();
    if (Peek() == kLF) Skip();
  }
}

template <std::size_t Capacity>
void ReadTextLine(Text<Capacity>& text) {
  if (Input.failed) return;
  std::string line;
  while (Peek() != kEnd && Peek() != kCR) {
    if (line.size() < Capacity) line += static_cast<char>(Peek());
    Skip();
  }
  SkipLine();
  text.Assign(line);
}

int DigitValue(char c, int base) {
  int v = base;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  return v < base ? v : -1;
}

// The characters of a number as they are read, with no limit on how many:
// an optional sign, then decimal digits or "$" and hexadecimal digits,
// within the signed 32-bit range; nothing else may follow.
class NumberScan {
 public:
  void Take(char c) {
    const bool first = taken_++ == 0;
    if (first && (c == '-' || c == '+')) {
      negative_ = c == '-';
      signed_ = true;
      return;
    }
    if (c == '$' && base_ == 10 && !digits_ && taken_ == (signed_ ? 2 : 1)) {
      base_ = 16;
      return;
    }
    const int digit = DigitValue(c, base_);
    if (digit < 0) {
      bad_ = true;
      return;
    }
    digits_ = true;
    // Past 2^31 the number is out of range whatever follows; stop growing.
    if (magnitude_ <= kLimit) magnitude_ = magnitude_ * base_ + digit;
  }
  bool Empty() const { return taken_ == 0; }
  std::optional<std::int32_t> Value() const {
    if (bad_ || !digits_) return std::nullopt;
    const std::int64_t value = negative_ ? -magnitude_ : magnitude_;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<std::int32_t>(value);
  }

 private:
  static constexpr std::int64_t kLimit = std::int64_t{1} << 31;
  std::size_t taken_ = 0;
  bool negative_ = false;
  bool signed_ = false;
  int base_ = 10;
  bool digits_ = false;
  bool bad_ = false;
  std::int64_t magnitude_ = 0;
};

// A number line; the low 8 bits of the value are stored.
std::uint8_t ReadNumberLine() {
  if (Input.failed) return 0;
  while (Peek() != kEnd && Peek() <= 0x20) Skip();
  NumberScan number;
  while (Peek() > 0x20) {
    number.Take(static_cast<char>(Peek()));
    Skip();
  }
  if (number.Empty()) return 0;  // the data ended before a number
  const auto value = number.Value();
  SkipLine();
  if (!value) {
    Input.failed = true;
    return 0;
  }
  return static_cast<std::uint8_t>(*value & 0xFF);
}

bool FetchFailure() {
  const bool failed = Input.failed;
  Input.failed = false;
  return failed;
}
}  // namespace

void WEAPONS_Load() {
  Input = TextFile{};
  if (PC_FileOpenRead("WEAPONS.INI", &Input.file) != 0) FatalError("Can not open WEAPONS.INI");
  for (WeaponSpec& weapon : WeaponTable) {
    ReadTextLine(weapon.name);
    weapon.image = ReadNumberLine();
    weapon.fireDelay = ReadNumberLine();
    weapon.velocity = static_cast<std::int8_t>(ReadNumberLine());
    if (FetchFailure()) {
      PC_FileClose(Input.file);
      FatalError("Error reading weapon data");
    }
  }
  for (Text<35>& description : WeaponDescriptions) {
    ReadTextLine(description);
    if (FetchFailure()) {
      PC_FileClose(Input.file);
      FatalError("Error reading weapon names");
    }
  }
  PC_FileClose(Input.file);
}

void WEAPONS_ResetState() {
  WeaponTable = {};
  WeaponDescriptions = {};
  Input = TextFile{};
}
