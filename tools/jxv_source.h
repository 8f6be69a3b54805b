// The text source of an image set, parsed into frames and written from them.
//
// A source is a list of lines:
//   # comment                      (only outside frame rows)
//   size W H                       frame width and height, once, first
//   colour C N                     character C (printable, not blank) stands for index N
//   frame K                        followed by exactly H rows of exactly W characters
//   frame K copy J XY XY ...       frame J again, with each character X replaced by Y
// Frames are numbered from 0 in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/jxv_codec.h"

// The words of a line, split at blanks and tabs.
std::vector<std::string> SplitWords(std::string_view line);
// The whole of s as a decimal number up to max, or nothing.
std::optional<std::uint32_t> ParseNumber(std::string_view s, std::uint32_t max);

ImageFile LoadSource(const std::string& path);
// Writes a source that builds the same frames: '.' for index 0, and one
// character per other index in use, in index order.
std::string MakeSource(const ImageFile& img, const std::string& from);
