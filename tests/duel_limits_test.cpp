// The duel at the limits a weapon table allows: every velocity from -128 to
// 127 on both sides, firing in every frame while the ships sweep their
// fields. Shots stay inside the field, the count of shots in flight always
// equals the active slots and never passes 255, and the ships keep to their
// limits.
#include <gtest/gtest.h>

#include "duel/match.h"
#include "files/weapons.h"
#include "gfx/vga.h"
#include "input/kbd.h"
#include "tests/support.h"

namespace {
constexpr int kFrames = 340;  // the slowest moving shots cross the field
constexpr std::uint8_t kFirstFire = 0x1D;
constexpr std::uint8_t kSecondFire = 0x38;
constexpr std::uint8_t kFirstUp = 0x48;
constexpr std::uint8_t kSecondDown = 0x1F;

std::string CheckPlayer(const Player& p) {
  int active = 0;
  for (const Shot& s : p.shots) {
    if (s.active == 0) continue;
    ++active;
    if (s.x < 1 || s.x > 311) return "a shot at x " + std::to_string(s.x);
  }
  if (active != p.shotsInFlight) return "shotsInFlight " + std::to_string(p.shotsInFlight);
  if (p.x < p.minX || p.x > p.maxX || p.y < 4 || p.y > 180) return "the ship left its field";
  return "";
}

TEST(DuelLimits, EveryVelocityKeepsShotsAndCountsRight) {
  for (int velocity = -128; velocity <= 127; ++velocity) {
    SCOPED_TRACE(testing::Message() << "velocity " << velocity);
    std::string fault;
    int mostInFlight = 0;
    RunProgram({}, [&] {
      VGA_Init();
      WeaponTable[0] = {Text<15>("FIRST"), 1, 0, static_cast<std::int8_t>(velocity)};
      WeaponTable[1] = {Text<15>("SECOND"), 2, 0, static_cast<std::int8_t>(-velocity)};
      MATCH_Reset();
      MATCH_InstallWeapon(Players[0], 0);
      MATCH_InstallWeapon(Players[1], 1);
      Players[0].shieldLevel = 0;  // hits reach the hull, and may end a side
      KBD_Install();
      for (const std::uint8_t key : {kFirstFire, kSecondFire, kFirstUp, kSecondDown}) {
        KBD_ApplyCode(key);
      }
      for (int frame = 0; frame < kFrames && fault.empty(); ++frame) {
        if (frame == kFrames / 2) {
          KBD_ApplyCode(kFirstUp | 0x80);  // the other way now
          KBD_ApplyCode(0x50);
        }
        MATCH_Draw();
        MATCH_Update();
        for (const Player& p : Players) {
          fault = CheckPlayer(p);
          if (!fault.empty()) break;
          mostInFlight = std::max<int>(mostInFlight, p.shotsInFlight);
        }
      }
      KBD_Remove();
      VGA_Done();
    });
    EXPECT_EQ(fault, "");
    // Standing shots pile up to the limit of 255; fast ones leave at once.
    if (velocity == 0) {
      EXPECT_EQ(mostInFlight, 255);
    }
  }
}
}  // namespace
