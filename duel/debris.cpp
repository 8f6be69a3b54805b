// The exploding-ship debris: single pixels thrown out of a ship picture.
#include "duel/debris.h"

#include "base/random.h"
#include "gfx/vga.h"

std::array<DebrisParticle, 257> Debris{};

namespace {
constexpr int kPictureBytes = 16 * 16;

// 1 to 5 pixels per frame, either way: two draws, the size then the sign.
std::int8_t RandomSpeed() {
  auto speed = static_cast<std::int8_t>(Random(5) + 1);
  if (Random(2) == 1) speed = static_cast<std::int8_t>(-speed);
  return speed;
}

// The table has one particle more than the picture has bytes; the last one
// takes the colour of the last byte. A missing picture gives black debris.
std::uint8_t ColourOf(const std::uint8_t* picture, int j) {
  if (picture == nullptr) return 0;
  return picture[j < kPictureBytes ? j : kPictureBytes - 1];
}
}  // namespace

void DEBRIS_ResetState() { Debris = {}; }

// The particles are laid out on a grid 17 columns wide that starts at
// column 1, so the first frame shows the picture sheared.
void DEBRIS_Start(std::uint16_t x, std::uint16_t y, const std::uint8_t* picture) {
  int column = 0;
  int row = 0;
  for (int j = 0; j < static_cast<int>(Debris.size()); ++j) {
    DebrisParticle& d = Debris[static_cast<std::size_t>(j)];
    if (column < 16) {
      ++column;
    } else {
      column = 0;
      ++row;
    }
    d.x = static_cast<std::int16_t>(x + column);
    d.y = static_cast<std::int16_t>(y + row);
    d.colour = ColourOf(picture, j);
    d.dx = RandomSpeed();
    d.dy = RandomSpeed();
  }
}

// Particles off the screen are not plotted but keep moving; coordinates
// wrap at the ends of their 16-bit range.
void DEBRIS_Step() {
  for (DebrisParticle& d : Debris) {
    if (d.x >= 0 && d.x < kScreenWidth && d.y >= 0 && d.y < kScreenHeight) {
      VGA_PutPixel(d.x, d.y, d.colour);
    }
    d.x = static_cast<std::int16_t>(d.x + d.dx);
    d.y = static_cast<std::int16_t>(d.y + d.dy);
  }
}
