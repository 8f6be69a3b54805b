// Image-set files: the sets of equal-sized pictures the game draws from.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

constexpr std::size_t kImageSetCapacity = 100;

struct ImageSet {
  std::array<char, 3> magic{};
  std::uint8_t frameCount = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::array<std::uint8_t*, kImageSetCapacity> frames{};
  std::uint8_t loaded = 0;  // frames 0 .. loaded - 1 hold pictures
};

extern ImageSet ShipImages;
extern ImageSet ProjectileImages;
extern ImageSet ShieldImages;

// Loads the set from the named file, logging one line; 0 when loaded, 255
// for a wrong magic, otherwise the open error code.
std::uint8_t JXV_Load(std::string_view name, ImageSet& set);
void JXV_Free(ImageSet& set);
// The ship, projectile and shield sets empty, as at program start. Their
// frames are not released: they belong to the machine the program ran on.
void JXV_ResetState();
// Frame i of the set, or nullptr when the set holds no such picture of at
// least w by h pixels; drawing goes through this so that nothing outside a
// set is read.
const std::uint8_t* JXV_Frame(const ImageSet& set, std::uint16_t index, std::uint16_t w,
                              std::uint16_t h);
