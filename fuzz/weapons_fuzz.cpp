// Weapon table files of any content: a load either fills the table or ends
// in one of its fatal stops, which end only this run.
#include "files/weapons.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int status = FUZZ_RunWithFile("WEAPONS.INI", data, size, WEAPONS_Load);
  if (status != 0 && status != 1) __builtin_trap();
  return 0;
}
