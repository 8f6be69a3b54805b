// The text inputs of scripted runs: key scripts, "<frame> <action>
// [<argument>]" a line, and frame lists such as "1,5,10-20"
// (docs/headless.md).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/emu/keyboard.h"

// One script event, delivered right after the frame of its number.
struct EMU_ScriptEvent {
  enum class Kind { Down, Up, Quit, Clock };
  std::uint32_t frame = 0;
  Kind kind = Kind::Down;
  EMU_Key key{};
  // Clock: the clock's step per presented frame from the next frame on, in
  // units of the scripted run's clock (1 / 1,007,000,000 s).
  std::uint64_t units = 0;
};

// Parses a script; on an error returns nothing and sets error to a message
// that names the line ("script line 3: unknown key 'Foo'").
std::optional<std::vector<EMU_ScriptEvent>> EMU_ParseScript(std::string_view text,
                                                            std::string* error);
// The key of a name such as "Esc", "LCtrl", "KP8", "0x1D" (a code sent
// without prefix) or "0xE06F" (one sent with the grey keys' prefix).
std::optional<EMU_Key> EMU_KeyByName(std::string_view name);
// The name EMU_KeyByName takes back to the same code and prefix: the key
// table's name, else the hex form. The layout character is not part of it.
std::string EMU_KeyName(EMU_Key key);
// A layout character as a down or tap line's optional last word: "0x71".
std::string EMU_LayoutCharName(char layoutChar);
// Plays the events of frames up to `frame`, from *next on, and moves *next
// past them: a key's bytes go to the installed keyboard vector as a
// keyboard sends them, a clock event sets *clockStep. True when a quit was
// among them.
bool EMU_PlayEvents(const std::vector<EMU_ScriptEvent>& events, std::size_t* next,
                    std::uint32_t frame, std::uint64_t* clockStep);

struct EMU_FrameList {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // inclusive
  bool Contains(std::uint32_t frame) const;
};
std::optional<EMU_FrameList> EMU_ParseFrameList(std::string_view text);
