// HIT_ShotOnShot (s, t) needs t.x in s.x - 7 .. s.x - 1 and t.y in
// s.y - 5 .. s.y - 1: a window that lies in at most two columns and two rows
// of 8 by 8 cells. The index holds the shots by cell, each cell's slots in
// index order, and a bit per cell that tells whether it holds any; most
// windows are done with once those bits show their cells empty. Coordinates
// beyond the field wrap onto the cells (x modulo 512, y modulo 256); that
// only brings candidates, which the box test turns away.
#include <array>
#include <bit>
#include <type_traits>

#include "duel/hit.h"

namespace {
constexpr int kCellColumns = 64;
constexpr int kCellRows = 32;

struct ShotIndex {
  std::array<std::uint64_t, kCellRows> occupied{};  // bit c: cell c of the row holds slots
  // Lowest slot of each occupied cell; the cells whose bit is clear are
  // never read.
  std::array<std::uint16_t, kCellColumns * kCellRows> head{};
  std::array<std::uint16_t, 256> next{};  // next higher slot in its cell
};
ShotIndex Index;

// The lowest slot of the cell below limit whose shot is still active and
// lies under s, or limit.
std::uint16_t FirstInCell(const Shot& s, const Player& o, int cell, std::uint16_t limit) {
  for (std::uint16_t l = Index.head[static_cast<std::size_t>(cell)]; l < limit; l = Index.next[l]) {
    const Shot& t = o.shots[l];
    if (t.active != 0 && HIT_ShotOnShot(s, t)) return l;
  }
  return limit;
}

// The lowest match in the occupied cells of one row of cells, below limit.
std::uint16_t FirstInRow(const Shot& s, const Player& o, int row, std::uint64_t cells,
                         std::uint16_t limit) {
  while (cells != 0) {
    const int column = std::countr_zero(cells);
    cells &= cells - 1;
    limit = FirstInCell(s, o, row * kCellColumns + column, limit);
  }
  return limit;
}
}  // namespace

void HIT_ResetState() { Index = ShotIndex{}; }

std::span<std::uint8_t> HIT_IndexBytes() {
  static_assert(std::is_trivially_copyable_v<ShotIndex>, "the index is copied as bytes");
  return {reinterpret_cast<std::uint8_t*>(&Index), sizeof Index};
}

void HIT_IndexShots(const Player& o) {
  Index.occupied.fill(0);
  for (int l = static_cast<int>(o.shots.size()) - 1; l >= 0; --l) {
    const Shot& t = o.shots[static_cast<std::size_t>(l)];
    if (t.active == 0) continue;
    const int row = (t.y >> 3) & (kCellRows - 1);
    const int column = (t.x >> 3) & (kCellColumns - 1);
    const std::uint64_t bit = std::uint64_t{1} << column;
    std::uint64_t& cells = Index.occupied[static_cast<std::size_t>(row)];
    std::uint16_t& head = Index.head[static_cast<std::size_t>(row * kCellColumns + column)];
    Index.next[static_cast<std::size_t>(l)] = (cells & bit) != 0 ? head : kNoShot;
    head = static_cast<std::uint16_t>(l);
    cells |= bit;
  }
}

// Each cell gives its lowest match; the lowest of those is the answer.
std::uint16_t HIT_FirstShotUnder(const Shot& s, const Player& o) {
  if (s.x == 0 || s.y == 0) return kNoShot;
  // Neighbouring columns and rows stay apart when they wrap onto the cells.
  const int left = ((s.x < 7 ? 0 : s.x - 7) >> 3) & (kCellColumns - 1);
  const int right = ((s.x - 1) >> 3) & (kCellColumns - 1);
  const int top = ((s.y < 5 ? 0 : s.y - 5) >> 3) & (kCellRows - 1);
  const int bottom = ((s.y - 1) >> 3) & (kCellRows - 1);
  const std::uint64_t columns = std::uint64_t{1} << left | std::uint64_t{1} << right;
  const std::uint64_t upper = Index.occupied[static_cast<std::size_t>(top)] & columns;
  const std::uint64_t lower =
      bottom == top ? 0 : Index.occupied[static_cast<std::size_t>(bottom)] & columns;
  if ((upper | lower) == 0) return kNoShot;
  return FirstInRow(s, o, bottom, lower, FirstInRow(s, o, top, upper, kNoShot));
}
