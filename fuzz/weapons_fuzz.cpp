// Weapon table files of any content: a load either fills the table or ends
// in the fatal stop for a bad number, which ends only this run. Nothing
// after a Ctrl-Z changes the outcome, and a loaded table holds texts within
// their capacities.
#include <array>
#include <vector>

#include "files/weapons.h"
#include "fuzz/fuzz_support.h"

namespace {
struct Load {
  int status = -1;
  std::array<WeaponSpec, kWeaponCount> table{};
  std::array<Text<35>, kWeaponCount> descriptions{};
};

Load LoadBytes(const std::uint8_t* data, std::size_t size) {
  Load load;
  load.status = FUZZ_RunWithFile("WEAPONS.INI", data, size, WEAPONS_Load);
  load.table = WeaponTable;
  load.descriptions = WeaponDescriptions;
  return load;
}

bool SameTable(const Load& a, const Load& b) {
  for (std::size_t i = 0; i < kWeaponCount; ++i) {
    const WeaponSpec& x = a.table[i];
    const WeaponSpec& y = b.table[i];
    if (!(x.name == y.name.View()) || x.image != y.image || x.fireDelay != y.fireDelay ||
        x.velocity != y.velocity || !(a.descriptions[i] == b.descriptions[i].View())) {
      return false;
    }
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Load load = LoadBytes(data, size);
  // Text after a Ctrl-Z is never read: the same file with junk after one.
  std::vector<std::uint8_t> longer(data, data + size);
  longer.push_back(0x1A);
  longer.insert(longer.end(), {'x', '\r', '-', '\r', '\n'});
  const Load again = LoadBytes(longer.data(), longer.size());
  FUZZ_Check(again.status == load.status);
  if (load.status != 0) return 0;
  FUZZ_Check(SameTable(load, again));
  for (std::size_t i = 0; i < kWeaponCount; ++i) {
    FUZZ_Check(load.table[i].name.length <= 15);
    FUZZ_Check(load.descriptions[i].length <= 35);
  }
  return 0;
}
