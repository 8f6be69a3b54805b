// The weapon names of the shipped table on the match's status line, drawn
// with the shipped letters exactly as the line draws them.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "duel/player.h"
#include "files/weapons.h"
#include "gfx/text.h"
#include "gfx/vga.h"
#include "tests/support.h"

namespace {
struct Label {
  std::string name;
  int ink = 0;     // pixels the letters colour
  int right = -1;  // rightmost column they colour
};

// A name drawn on a cleared frame at the label's place, (statusX, 9).
Label DrawLabel(std::string_view name, std::uint16_t statusX) {
  std::fill_n(FrameBuffer, 64000, 0);
  FONT_DrawText(static_cast<std::int16_t>(statusX), 9, name, 0);
  Label label{std::string(name)};
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (FrameBuffer[y * 320 + x] != 0) {
        ++label.ink;
        label.right = std::max(label.right, x);
      }
  return label;
}

// The letters do not clip by themselves: a name that runs past the right edge
// loses its last columns there. So each name usable by the second pilot must
// show as many pixels from that pilot's label place as from x 0, and each
// usable by the first must end left of where the second pilot's label begins,
// on the same row.
TEST(StatusLabel, ShippedWeaponNamesFitTheLabelOfEachPilotWhoCanTakeThem) {
  HL_Options options;
  options.dataDir = STARDUEL_DATA_DIR;
  std::uint16_t secondX = 0;
  std::vector<std::pair<Label, Label>> secondNames;  // drawn at x 0 and at the second's place
  std::vector<Label> firstNames;
  const int status =
      RunProgram(options, [&] {
        WEAPONS_Load();
        FONT_Load();
        ASSERT_EQ(LetterImages.loaded, 52);
        VGA_Init();
        MATCH_Reset();
        secondX = Players[1].statusX;
        for (std::uint8_t row = 0; row < kWeaponCount; ++row) {
          for (Player& p : Players) MATCH_InstallWeapon(p, row);
          const std::int8_t velocity = WeaponTable[row].velocity;
          if (velocity <= 0) {
            secondNames.emplace_back(DrawLabel(Players[1].weaponName.View(), 0),
                                     DrawLabel(Players[1].weaponName.View(), secondX));
          }
          if (velocity >= 0) {
            firstNames.push_back(DrawLabel(Players[0].weaponName.View(), Players[0].statusX));
          }
        }
      }).status;
  ASSERT_EQ(status, 0);
  EXPECT_GE(secondNames.size(), 2U);
  EXPECT_GE(firstNames.size(), 2U);
  for (const auto& [whole, shown] : secondNames) {
    EXPECT_GT(whole.ink, 0) << whole.name;
    EXPECT_EQ(shown.ink, whole.ink) << "\"" << whole.name << "\" is cut at the right edge: it "
                                    << "reaches x " << secondX + whole.right;
  }
  for (const Label& label : firstNames) {
    EXPECT_GT(label.ink, 0) << label.name;
    EXPECT_LT(label.right, secondX) << "\"" << label.name << "\" runs into the second label";
  }
}
}  // namespace
