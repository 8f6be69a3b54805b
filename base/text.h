// Texts of a fixed capacity that carry their length; a longer text assigned
// to one keeps its first characters up to the capacity.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

template <std::size_t Capacity>
struct Text {
  static_assert(Capacity <= 255, "texts hold at most 255 characters");
  std::array<char, Capacity> chars{};
  std::uint8_t length = 0;

  Text() = default;
  Text(std::string_view s) { Assign(s); }  // NOLINT(google-explicit-constructor)

  void Assign(std::string_view s) {
    length = static_cast<std::uint8_t>(std::min(s.size(), Capacity));
    std::copy_n(s.begin(), length, chars.begin());
  }
  std::string_view View() const { return {chars.data(), length}; }
  bool operator==(std::string_view s) const { return View() == s; }
};

using String = Text<255>;
