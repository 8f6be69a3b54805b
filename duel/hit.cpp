// The box tests that decide every contact: all bounds strict, all
// coordinates unsigned.
#include "duel/hit.h"

bool HIT_PointInBox(std::uint16_t bx, std::uint16_t by, std::uint16_t px, std::uint16_t py) {
  return bx < px && px < bx + 8 && by < py && py < by + 8;
}

// The four points are the corners of two columns and two rows: one of them
// lies inside when a column and a row both do.
bool HIT_ShipStruck(const Player& ship, std::uint16_t bx, std::uint16_t by) {
  if (ship.destroyed != 0) return false;
  const auto right = static_cast<std::uint16_t>(ship.x + 8);
  const auto lower = static_cast<std::uint16_t>(ship.y + 8);
  const bool column = (bx < ship.x && ship.x < bx + 8) || (bx < right && right < bx + 8);
  const bool row = (by < ship.y && ship.y < by + 8) || (by < lower && lower < by + 8);
  return column && row;
}

bool HIT_ShotOnShot(const Shot& s, const Shot& t) {
  return t.x < s.x && s.x < t.x + 8 && t.y < s.y && s.y < t.y + 6;
}
