// The BIOS side of the keyboard: the interrupt vector, the BIOS keyboard
// routine that turns set-1 bytes into key strokes and shift flags, and the
// 15-stroke queue that the keyboard service reads.
#include <array>
#include <atomic>
#include <mutex>

#include "base/bytes.h"
#include "base/keys.h"
#include "base/scancodes.h"
#include "platform/emu/keyboard.h"
#include "platform/emu/snapshot_parts.h"

namespace {

// Shift-flag byte bits (0040:0017).
constexpr std::uint8_t kFlagRShift = 0x01;
constexpr std::uint8_t kFlagLShift = 0x02;
constexpr std::uint8_t kFlagCtrl = 0x04;
constexpr std::uint8_t kFlagAlt = 0x08;
constexpr std::uint8_t kFlagScroll = 0x10;
constexpr std::uint8_t kFlagNum = 0x20;
constexpr std::uint8_t kFlagCaps = 0x40;
constexpr std::uint8_t kFlagInsert = 0x80;

constexpr std::size_t kQueueSlots = 16;  // one slot stays free: 15 strokes

// The main block: the keys below Caps Lock. The keypad: 0x47..0x53.
constexpr std::uint8_t kMainEnd = kScanCapsLock;
constexpr std::uint8_t kKeypadFirst = KEYS_Make("KP7");
constexpr std::uint8_t kKeypadLast = KEYS_Make("KPPeriod");

constexpr bool IsLetter(char c) { return c >= 'a' && c <= 'z'; }

// Plain, shifted and Ctrl characters of the main keys by make code (US);
// 0 where the key gives none. A letter's capital is made from its plain
// character, so a letter key has no shifted character of its own here.
struct KeyChars {
  char plain;
  char shifted;
  char ctrl;
};
constexpr std::array<KeyChars, kMainEnd> kMainChars = [] {
  std::array<KeyChars, kMainEnd> t{};
  for (std::uint8_t make = 1; make < kMainEnd; ++make) {
    const PcKey* key = KEYS_ByCode(make, false);
    if (key == nullptr) continue;
    t[make] = {key->plain, IsLetter(key->plain) ? '\0' : key->shifted, 0};
  }
  auto ctrl = [&t](std::string_view name, char c) { t[KEYS_ByName(name)->make].ctrl = c; };
  ctrl("Esc", 27);
  ctrl("6", 30);
  ctrl("Minus", 31);
  ctrl("Backspace", 127);
  ctrl("LBracket", 27);
  ctrl("RBracket", 29);
  ctrl("Enter", 10);
  ctrl("Backslash", 28);
  ctrl("Space", ' ');
  return t;
}();

// The keypad's characters with Num Lock (or Shift), by make code from 0x47.
constexpr std::array<char, kKeypadLast - kKeypadFirst + 1> kKeypadChars = [] {
  std::array<char, kKeypadLast - kKeypadFirst + 1> t{};
  for (std::size_t i = 0; i < t.size(); ++i) {
    t[i] = KEYS_ByCode(static_cast<std::uint8_t>(kKeypadFirst + i), false)->plain;
  }
  return t;
}();

struct BiosState {
  std::mutex lock;
  std::array<std::uint16_t, kQueueSlots> queue{};
  std::size_t head = 0;
  std::size_t tail = 0;
  std::uint8_t flags = 0;
  bool greyPrefix = false;
  bool lCtrl = false, rCtrl = false, lAlt = false, rAlt = false;
  std::array<bool, 128> held{};  // for lock keys, which toggle once per press
  int altNumber = -1;            // Alt + keypad digits being typed
  char layoutChar = 0;
  bool strokeQueued = false;  // since the delivery began; the notifier is told after it
  void (*notify)() = nullptr;
  void (*listener)(EMU_Key key, bool down) = nullptr;
};
BiosState bios;

void BIOS_KeyboardRoutine(std::uint8_t code);
std::atomic<PC_KeyHandler> keyVector{BIOS_KeyboardRoutine};

void Enqueue(std::uint8_t scan, std::uint8_t ch) {
  const std::size_t next = (bios.tail + 1) % kQueueSlots;
  if (next == bios.head) return;  // queue full: the stroke is lost
  bios.queue[bios.tail] = static_cast<std::uint16_t>(scan << 8 | ch);
  bios.tail = next;
  bios.strokeQueued = true;
}

void UpdateModifierFlags() {
  bios.flags = static_cast<std::uint8_t>(bios.flags & ~(kFlagCtrl | kFlagAlt));
  if (bios.lCtrl || bios.rCtrl) bios.flags |= kFlagCtrl;
  if (bios.lAlt || bios.rAlt) bios.flags |= kFlagAlt;
}

// Modifier and lock keys change the flags and give no stroke; returns true
// when the byte was one of them.
bool ApplyShiftKey(std::uint8_t make, bool down, bool grey) {
  auto setBit = [](std::uint8_t bit, bool on) {
    bios.flags = static_cast<std::uint8_t>(on ? (bios.flags | bit) : (bios.flags & ~bit));
  };
  switch (make) {
    case kScanLShift:
      if (!grey) setBit(kFlagLShift, down);
      return true;  // a grey E0 2A is a fake shift: ignored
    case kScanRShift:
      if (!grey) setBit(kFlagRShift, down);
      return true;
    case kScanCtrl:
      (grey ? bios.rCtrl : bios.lCtrl) = down;
      UpdateModifierFlags();
      return true;
    case kScanAlt:
      (grey ? bios.rAlt : bios.lAlt) = down;
      UpdateModifierFlags();
      if (!down && !bios.lAlt && !bios.rAlt && bios.altNumber >= 0) {
        Enqueue(0, static_cast<std::uint8_t>(bios.altNumber));
        bios.altNumber = -1;
      }
      return true;
    case kScanCapsLock:
      if (down && !bios.held[make]) bios.flags ^= kFlagCaps;
      return true;
    case kScanNumLock:
      if (down && !bios.held[make]) bios.flags ^= kFlagNum;
      return true;
    case kScanScrollLock:
      if (down && !bios.held[make]) bios.flags ^= kFlagScroll;
      return true;
    default: return false;
  }
}

// The stroke for a function key F1..F10 (0x3B..0x44), F11, F12.
void FunctionKeyStroke(std::uint8_t make, bool shift, bool ctrl, bool alt) {
  if (make >= 0x57) return;  // F11 and F12 are not returned by function 00h
  const std::uint8_t n = static_cast<std::uint8_t>(make - 0x3B);
  std::uint8_t scan = make;
  if (alt) {
    scan = static_cast<std::uint8_t>(0x68 + n);
  } else if (ctrl) {
    scan = static_cast<std::uint8_t>(0x5E + n);
  } else if (shift) {
    scan = static_cast<std::uint8_t>(0x54 + n);
  }
  Enqueue(scan, 0);
}

// Cursor-block keys (keypad without Num Lock, or grey): character 0.
void CursorKeyStroke(std::uint8_t make, bool ctrl) {
  if (!ctrl) {
    Enqueue(make, 0);
    return;
  }
  switch (make) {
    case 0x4B: Enqueue(0x73, 0); break;
    case 0x4D: Enqueue(0x74, 0); break;
    case 0x4F: Enqueue(0x75, 0); break;
    case 0x51: Enqueue(0x76, 0); break;
    case 0x47: Enqueue(0x77, 0); break;
    case 0x49: Enqueue(0x84, 0); break;
    default: break;  // other Ctrl cursor keys have no stroke for function 00h
  }
}

void KeypadStroke(std::uint8_t make, bool shift, bool ctrl, bool alt) {
  const char c = kKeypadChars[make - kKeypadFirst];
  const bool isDigit = c >= '0' && c <= '9';
  if (alt) {
    if (isDigit)
      bios.altNumber = ((bios.altNumber < 0 ? 0 : bios.altNumber) * 10 + (c - '0')) & 0xFF;
    return;
  }
  if (!isDigit && c != '.') {  // keypad - and +
    Enqueue(make, static_cast<std::uint8_t>(c));
    return;
  }
  const bool numeric = ((bios.flags & kFlagNum) != 0) != shift;
  if (make == 0x52 && !numeric) bios.flags ^= kFlagInsert;
  if (numeric && !ctrl) {
    Enqueue(make, static_cast<std::uint8_t>(c));
  } else {
    CursorKeyStroke(make, ctrl);
  }
}

// Character keys of the main block, including Esc, Enter, Backspace, Tab.
void MainKeyStroke(std::uint8_t make, bool shift, bool ctrl, bool alt) {
  const KeyChars k = kMainChars[make];
  const char layout = bios.layoutChar;
  char plain = k.plain;
  if (layout != 0 && (IsLetter(layout) || (layout >= '0' && layout <= '9') || layout == ' ')) {
    plain = layout;
  }
  if (alt) {
    if (make >= 0x02 && make <= 0x0D) {
      Enqueue(static_cast<std::uint8_t>(make + 0x76), 0);  // Alt-1 .. Alt-=
    } else if (IsLetter(plain) || make == 0x01 || make == 0x0E || make == 0x1C || make == 0x39) {
      Enqueue(make, make == 0x39 ? ' ' : 0);
    }
    return;
  }
  if (ctrl) {
    if (IsLetter(plain)) {
      Enqueue(make, static_cast<std::uint8_t>(plain - 'a' + 1));
    } else if (make == 0x03) {
      Enqueue(make, 0);  // Ctrl-2 gives NUL
    } else if (k.ctrl != 0) {
      Enqueue(make, static_cast<std::uint8_t>(k.ctrl));
    }
    return;
  }
  char c = plain;
  if (IsLetter(plain)) {
    const bool upper = shift != ((bios.flags & kFlagCaps) != 0);
    if (upper) c = static_cast<char>(plain - 'a' + 'A');
  } else if (shift) {
    c = k.shifted;
  }
  if (make == 0x0F && shift) {
    Enqueue(make, 0);  // Shift-Tab
    return;
  }
  if (c != 0) Enqueue(make, static_cast<std::uint8_t>(c));
}

void MakeStroke(std::uint8_t make, bool grey) {
  const bool shift = (bios.flags & (kFlagLShift | kFlagRShift)) != 0;
  const bool ctrl = (bios.flags & kFlagCtrl) != 0;
  const bool alt = (bios.flags & kFlagAlt) != 0;
  if (grey) {
    if (make == 0x1C) {
      Enqueue(0x1C, ctrl ? 10 : 13);  // keypad Enter
    } else if (make == 0x35) {
      Enqueue(0x35, '/');                                      // keypad divide
    } else if (make >= kKeypadFirst && make <= kKeypadLast) {  // the cursor block
      if (make == 0x52 && !alt) bios.flags ^= kFlagInsert;
      if (!alt) CursorKeyStroke(make, ctrl);
    }
    return;
  }
  if ((make >= 0x3B && make <= 0x44) || make == 0x57 || make == 0x58) {
    FunctionKeyStroke(make, shift, ctrl, alt);
  } else if (make >= kKeypadFirst && make <= kKeypadLast) {
    KeypadStroke(make, shift, ctrl, alt);
  } else if (make < kMainChars.size()) {
    MainKeyStroke(make, shift, ctrl, alt);
  }
}

// The BIOS keyboard interrupt routine. Runs with bios.lock held.
void BIOS_KeyboardRoutine(std::uint8_t code) {
  if (code == 0xE0 || code == 0xE1) {
    bios.greyPrefix = true;
    return;
  }
  const bool grey = bios.greyPrefix;
  bios.greyPrefix = false;
  if (code == 0xFA || code == 0xFE || code == 0x00 || code == 0xFF) return;  // controller replies
  const bool down = code < 0x80;
  const std::uint8_t make = code & 0x7F;
  if (!ApplyShiftKey(make, down, grey) && down) MakeStroke(make, grey);
  bios.held[make] = down;
  bios.layoutChar = 0;
}

void DeliverLocked(std::uint8_t code) { keyVector.load()(code); }

// The notifier to call once the lock is let go, when the delivery queued a
// key stroke.
void (*TakeNotice())() {
  const bool queued = bios.strokeQueued;
  bios.strokeQueued = false;
  return queued ? bios.notify : nullptr;
}

// The routine's state that keys change, in the one order of a snapshot's
// save and load; not the lock, the notifier or the listener, which are the
// host's.
template <typename Copy>
void EachKeyboardPart(Copy copy) {
  copy(bios.queue);
  copy(bios.head);
  copy(bios.tail);
  copy(bios.flags);
  copy(bios.greyPrefix);
  copy(bios.lCtrl);
  copy(bios.rCtrl);
  copy(bios.lAlt);
  copy(bios.rAlt);
  copy(bios.held);
  copy(bios.altNumber);
  copy(bios.layoutChar);
  copy(bios.strokeQueued);
}
}  // namespace

void EMU_SaveKeyboard(EMU_SnapshotBytes* into) {
  std::lock_guard guard(bios.lock);
  EachKeyboardPart([into](const auto& part) { BYTES_Put(into, part); });
  BYTES_Put(into, keyVector.load());
}

void EMU_LoadKeyboard(const EMU_SnapshotBytes& from, std::size_t* at) {
  std::lock_guard guard(bios.lock);
  EachKeyboardPart([&from, at](auto& part) { BYTES_Take(from, at, &part); });
  PC_KeyHandler vector = nullptr;
  BYTES_Take(from, at, &vector);
  keyVector = vector;
}

void EMU_ResetKeyboard() {
  std::lock_guard guard(bios.lock);
  bios.head = bios.tail = 0;
  bios.flags = 0;
  bios.greyPrefix = false;
  bios.lCtrl = bios.rCtrl = bios.lAlt = bios.rAlt = false;
  bios.held.fill(false);
  bios.altNumber = -1;
  bios.layoutChar = 0;
  bios.strokeQueued = false;
  keyVector = BIOS_KeyboardRoutine;
}

void EMU_KeyEvent(EMU_Key key, bool down) {
  void (*notify)() = nullptr;
  {
    std::lock_guard guard(bios.lock);
    const std::uint8_t code = down ? key.make : static_cast<std::uint8_t>(key.make | 0x80);
    if (key.grey) DeliverLocked(0xE0);
    bios.layoutChar = down ? key.layoutChar : 0;
    DeliverLocked(code);
    bios.layoutChar = 0;
    if (bios.listener != nullptr) bios.listener(key, down);
    notify = TakeNotice();
  }
  if (notify != nullptr) notify();
}

void EMU_KeyByte(std::uint8_t code) {
  void (*notify)() = nullptr;
  {
    std::lock_guard guard(bios.lock);
    DeliverLocked(code);
    notify = TakeNotice();
  }
  if (notify != nullptr) notify();
}

bool EMU_BiosOwnsKeyboard() { return keyVector.load() == BIOS_KeyboardRoutine; }

std::optional<std::uint16_t> EMU_TakeKeyStroke() {
  std::lock_guard guard(bios.lock);
  if (bios.head == bios.tail) return std::nullopt;
  const std::uint16_t stroke = bios.queue[bios.head];
  bios.head = (bios.head + 1) % kQueueSlots;
  return stroke;
}

bool EMU_KeyStrokeQueued() {
  std::lock_guard guard(bios.lock);
  return bios.head != bios.tail;
}

void EMU_SetKeyStrokeNotifier(void (*notify)()) {
  std::lock_guard guard(bios.lock);
  bios.notify = notify;
}

void EMU_SetKeyListener(void (*listener)(EMU_Key key, bool down)) {
  std::lock_guard guard(bios.lock);
  bios.listener = listener;
}

PC_KeyHandler PC_GetKeyVector() { return keyVector.load(); }

void PC_SetKeyVector(PC_KeyHandler handler) {
  std::lock_guard guard(bios.lock);
  keyVector = handler != nullptr ? handler : BIOS_KeyboardRoutine;
}

std::uint8_t PC_GetShiftFlags() {
  std::lock_guard guard(bios.lock);
  return bios.flags;
}

void PC_SetShiftFlags(std::uint8_t flags) {
  std::lock_guard guard(bios.lock);
  bios.flags = flags;
}
