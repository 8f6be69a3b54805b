// HIT_ShotOnShot (s, t) needs t.x in s.x - 7 .. s.x - 1 and t.y in
// s.y - 5 .. s.y - 1: a window that lies in at most two columns and two rows
// of 8 by 8 cells. The index holds the shots by cell, each cell's slots in
// index order. Coordinates beyond the field wrap onto the cells (x modulo
// 512, y modulo 256); that only brings candidates, which the box test turns
// away.
#include "duel/shot_index.h"

#include <array>

#include "duel/match.h"

namespace {
constexpr int kCellColumns = 64;
constexpr int kCellRows = 32;

struct ShotIndex {
  std::array<std::uint16_t, kCellColumns * kCellRows> head{};  // lowest slot in the cell
  std::array<std::uint16_t, 256> next{};                       // next higher slot in its cell
  std::array<std::uint16_t, 256> filled{};  // cells to empty at the next indexing
  std::uint16_t filledCount = 0;
  bool empty = false;  // no cell holds a slot (head[] then is all kNoShot too)
};
ShotIndex Index;

int CellOf(int x, int y) {
  return ((y >> 3) & (kCellRows - 1)) * kCellColumns + ((x >> 3) & (kCellColumns - 1));
}

// The lowest slot of the cell below limit whose shot is still active and
// lies under s, or limit.
std::uint16_t FirstInCell(const Shot& s, const Player& o, int cell, std::uint16_t limit) {
  for (std::uint16_t l = Index.head[static_cast<std::size_t>(cell)]; l < limit; l = Index.next[l]) {
    const Shot& t = o.shots[l];
    if (t.active != 0 && HIT_ShotOnShot(s, t)) return l;
  }
  return limit;
}
}  // namespace

// Only the cells the last indexing filled are emptied.
void HIT_IndexShots(const Player& o) {
  static bool started = false;
  if (!started) {
    Index.head.fill(kNoShot);
    started = true;
  }
  for (std::uint16_t k = 0; k < Index.filledCount; ++k) Index.head[Index.filled[k]] = kNoShot;
  Index.filledCount = 0;
  for (int l = static_cast<int>(o.shots.size()) - 1; l >= 0; --l) {
    const Shot& t = o.shots[static_cast<std::size_t>(l)];
    if (t.active == 0) continue;
    const auto cell = static_cast<std::uint16_t>(CellOf(t.x, t.y));
    std::uint16_t& head = Index.head[cell];
    Index.next[static_cast<std::size_t>(l)] = head;
    head = static_cast<std::uint16_t>(l);
    Index.filled[Index.filledCount++] = cell;
  }
  Index.empty = Index.filledCount == 0;
}

// Each cell gives its lowest match; the lowest of those is the answer.
std::uint16_t HIT_FirstShotUnder(const Shot& s, const Player& o) {
  if (Index.empty || s.x == 0 || s.y == 0) return kNoShot;
  // Neighbouring columns and rows stay apart when they wrap onto the cells.
  const int left = ((s.x < 7 ? 0 : s.x - 7) >> 3) & (kCellColumns - 1);
  const int right = ((s.x - 1) >> 3) & (kCellColumns - 1);
  const int top = ((s.y < 5 ? 0 : s.y - 5) >> 3) & (kCellRows - 1);
  const int bottom = ((s.y - 1) >> 3) & (kCellRows - 1);
  std::uint16_t found = FirstInCell(s, o, top * kCellColumns + left, kNoShot);
  if (right != left) found = FirstInCell(s, o, top * kCellColumns + right, found);
  if (bottom == top) return found;
  found = FirstInCell(s, o, bottom * kCellColumns + left, found);
  if (right != left) found = FirstInCell(s, o, bottom * kCellColumns + right, found);
  return found;
}

bool HIT_ShotOnShot(const Shot& s, const Shot& t) {
  return t.x < s.x && s.x < t.x + 8 && t.y < s.y && s.y < t.y + 6;
}
