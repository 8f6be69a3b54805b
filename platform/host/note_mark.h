// A line of words a host shows over the top of its picture (online play:
// whose turn a screen is, how the run ended), on an opaque strip so that it
// stays clear of what the game draws there. Only the host's copy of the
// picture is marked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

void HOST_DrawNoteMark(std::string_view text, std::uint32_t* out, std::size_t pitch, int width,
                       int height);
// A host's own words as a note: in capitals, as the screens' own notes are.
std::string HOST_NoteText(std::string text);
