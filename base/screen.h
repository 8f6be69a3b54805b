// The size of the picture: mode 13h's 320 by 200 pixels, one byte each.
#pragma once

#include <cstddef>

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr std::size_t kScreenBytes = std::size_t{kScreenWidth} * kScreenHeight;
