#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/random.h"
#include "duel/debris.h"
#include "duel/match.h"
#include "gfx/vga.h"
#include "tests/duel_support.h"

namespace {
// The expected frame, painted from the drawing rules with the test pictures.
struct Canvas {
  std::vector<std::uint8_t> px = std::vector<std::uint8_t>(64000, 0);
  RandomCopy random;

  void Put(int x, int y, std::uint8_t c) {
    if (x >= 0 && x < 320 && y >= 0 && y < 200) px[PixelAt(x, y)] = c;
  }
  std::uint8_t Get(int x, int y) const { return px[PixelAt(x, y)]; }
  template <typename Pixel>
  void Sprite(int x, int y, int size, Pixel pixel) {
    for (int r = 0; r < size; ++r) {
      for (int c = 0; c < size; ++c) {
        if (const std::uint8_t v = pixel(r, c); v != 0) Put(x + c, y + r, v);
      }
    }
  }
  void Projectile(int x, int y, int frame) {
    Sprite(x, y, 8, [frame](int r, int c) { return ProjectilePixel(frame, r, c); });
  }
  void Ship(int x, int y, int frame) {
    Sprite(x, y, 16, [frame](int r, int c) { return ShipPixel(frame, r, c); });
  }
  void Glyph(int x, int y, int colour) {
    Sprite(x, y, 6,
           [colour](int r, int c) { return GlyphPixel(static_cast<std::uint8_t>(colour), r, c); });
  }
  void Text(int x, int y, const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] >= 'A' && s[i] <= 'Z')
        Glyph(x + 6 * static_cast<int>(i), y, kLetterColour + s[i] - 'A');
    }
  }
  void Shield(int x, int y) {
    for (int r = 0; r < 24; ++r) {
      for (int c = 0; c < 24; ++c) {
        if (ShieldMaskPixel(r, c) != 255) continue;
        const int n = random.Next(10);
        const std::uint8_t p = Get(x + c, y + r);
        const int sum = Palette[p * 3] + Palette[p * 3 + 1] + Palette[p * 3 + 2];
        Put(x + c, y + r, static_cast<std::uint8_t>(std::clamp(sum / 3 + 64 + n, 65, 92)));
      }
    }
  }
  void Status(int statusX, int hull, int shield, const std::string& label) {
    Text(statusX, 9, label);
    for (int k = 0; k < hull; ++k) Projectile(statusX + 8 * k, 0, 9 - k);
    for (int k = 0; k < shield; ++k) Projectile(statusX + 8 * k, 16, 13);
  }
};

int MaskPixels() {
  int n = 0;
  for (int r = 0; r < 24; ++r) {
    for (int c = 0; c < 24; ++c) n += ShieldMaskPixel(r, c) == 255;
  }
  return n;
}

void ExpectSameFrame(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want) {
  ASSERT_EQ(got.size(), want.size());
  int differences = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] == want[i]) continue;
    if (differences++ < 5) {
      ADD_FAILURE() << "pixel (" << i % 320 << ", " << i / 320 << ") is " << int{got[i]}
                    << ", expected " << int{want[i]};
    }
  }
  EXPECT_EQ(differences, 0);
}

// The first frame of a staged scene: shots, missile, marker and label of an
// armed missile, flares partly off the screen, a shot picture that the set
// lacks, both shields, the status lines with a clipped label, the clock.
TEST(MatchDraw, FrameFollowsTheDrawingRules) {
  DuelRun run;
  run.pictures = true;
  run.keep = {1};
  run.script = "1 down Esc\n";
  std::uint32_t seedAfterDrawing = 0;
  run.onFrame = [&seedAfterDrawing](std::uint32_t) { seedAfterDrawing = RandomSeed; };
  run.setup = [] {
    Player& hunter = Players[0];
    hunter.shots[0] = {100, 40, 1};
    hunter.shots[2] = {44, 90, 1};  // under the shield ring
    hunter.shots[5] = {200, 60, 1};
    hunter.shotsInFlight = 3;
    hunter.missileActive = 1;
    hunter.missileX = 120;
    hunter.missileY = 150;
    hunter.missileAnimCount = 5;
    hunter.missileArmed = 1;
    hunter.shieldLevel = 2;
    hunter.hull = 3;
    Player& miner = Players[1];
    miner.shotImage = 50;  // no such picture
    miner.shots[1] = {250, 100, 1};
    miner.shotsInFlight = 1;
    miner.flaresActive = 1;
    miner.flareReady = 1;
    miner.flares[0] = {0, 5, -1, 0};
    miner.flares[1] = {10, 10, -1, 0};
    miner.flares[2] = {319, 199, -1, 0};
    miner.flares[3] = {320, 5, -1, 0};
    miner.flares[4] = {5, 200, -1, 0};
    miner.flares[5] = {-3, 7, -1, 0};
  };
  RunProgram(run.Options(), run.Match());

  Canvas want;
  want.Projectile(100, 40, kLaserImage);
  want.Projectile(44, 90, kLaserImage);
  want.Projectile(200, 60, kLaserImage);
  want.Projectile(120, 150, 10);
  want.Ship(50, 92, 0);
  want.Shield(46, 88);
  want.Text(0, 192, "HUNTER");
  want.Status(0, 3, 2, "MISSILE");
  want.Put(10, 10, static_cast<std::uint8_t>(40 + want.random.Next(10)));
  want.Put(319, 199, static_cast<std::uint8_t>(40 + want.random.Next(10)));
  want.Ship(150, 92, 0);
  want.Shield(146, 88);
  want.Ship(150, 92, 4);  // the target marker
  want.Text(255, 192, "MINER");
  want.Status(255, 8, 8, "CNTRMEASURE");
  want.Glyph(152, 0, kDigitColour + 9);
  want.Glyph(158, 0, kDigitColour + 0);
  ExpectSameFrame(run.frames.at(1), want.px);

  // One draw per shield pixel and one per plotted flare, nothing else.
  EXPECT_EQ(DrawsBetween(0, seedAfterDrawing), 2 * MaskPixels() + 2);
  EXPECT_EQ(seedAfterDrawing, want.random.seed);
  // The shimmer of the first ship, with nothing drawn over it, stays in its band.
  const auto& got = run.frames.at(1);
  for (int r = 0; r < 24; ++r) {
    for (int c = 0; c < 24; ++c) {
      const std::uint8_t v = got[PixelAt(46 + c, 88 + r)];
      if (ShieldMaskPixel(r, c) == 255) {
        EXPECT_TRUE(v >= 65 && v <= 92) << r << ", " << c;
      }
    }
  }
  // The drawing advances the animations.
  const auto& drawn = run.seen[0];
  EXPECT_EQ(drawn[0].missileAnimCount, 0);
  EXPECT_EQ(drawn[0].missileImage, 11);
  EXPECT_EQ(drawn[0].shipFrameCount, 1);
  EXPECT_EQ(drawn[1].shipFrameCount, 10);
}

// A destroyed ship leaves its status line; its shots, flares, ship and name
// go, the winner's name and the debris come.
TEST(MatchDraw, DestroyedShipShowsTheWinnerAndItsDebris) {
  DuelRun run;
  run.pictures = true;
  run.keep = {1};
  run.script = "1 down Esc\n";
  std::vector<DebrisParticle> debris;
  std::uint32_t seedAtStart = 0;
  run.setup = [&debris, &seedAtStart] {
    Player& miner = Players[1];
    miner.shots[0] = {200, 50, 1};
    miner.shotsInFlight = 1;
    miner.flaresActive = 1;
    miner.flares[0] = {100, 100, -1, 0};
    miner.x = 200;
    miner.y = 20;
    MATCH_DestroyShip(miner);
    Players[0].missileArmed = 1;
    debris.assign(Debris.begin(), Debris.end());
    seedAtStart = RandomSeed;
  };
  RunProgram(run.Options(), run.Match());

  Canvas want;
  want.random.seed = seedAtStart;
  want.Ship(50, 92, 0);
  want.Shield(46, 88);
  want.Text(0, 192, "HUNTER");
  want.Status(0, 8, 8, "MISSILE");
  want.Text(100, 92, "HUNTER WINS");
  for (const DebrisParticle& d : debris) want.Put(d.x, d.y, d.colour);
  want.Status(255, 0, 8, "BLASTER");
  want.Glyph(152, 0, kDigitColour + 9);
  want.Glyph(158, 0, kDigitColour + 0);
  ExpectSameFrame(run.frames.at(1), want.px);
  for (std::size_t j = 0; j < debris.size(); ++j) {
    EXPECT_EQ(run.seen[0][1].shipFrameCount, 10);  // the ship's animation runs on
    ASSERT_EQ(Debris[j].x, debris[j].x + debris[j].dx) << j;
  }
}

std::uint8_t Pixel(const DuelRun& run, std::uint32_t frame, int x, int y) {
  return run.frames.at(frame)[PixelAt(x, y)];
}

// A pixel of each ship that neither the shimmer nor a transparent byte
// touches shows which picture is drawn.
TEST(MatchDraw, AnimatesShipsAndMissileAndMarksTheTargetWhileArmed) {
  DuelRun run;
  run.pictures = true;
  run.script = "1 down RShift\n1 down RCtrl\n2 up RCtrl\n90 down Esc\n";
  for (std::uint32_t f = 1; f <= 90; ++f) run.keep.insert(f);
  RunProgram(run.Options(), run.Match());
  struct ShipCase {
    std::uint32_t frame;
    int first, second;
  };
  const ShipCase ships[] = {{1, 0, 0},  {12, 0, 0}, {13, 0, 1}, {21, 0, 1}, {22, 1, 1},
                            {33, 1, 1}, {34, 1, 2}, {64, 3, 2}, {76, 3, 3}, {85, 0, 3}};
  for (const ShipCase& c : ships) {
    EXPECT_EQ(Pixel(run, c.frame, 50 + 9, 92 + 8), kShipColour + c.first) << "frame " << c.frame;
  }
  // The marker lies over the second ship from the frame after Right Shift
  // went down, and the label names the secondary weapon.
  EXPECT_EQ(Pixel(run, 1, 150 + 9, 92 + 8), kShipColour + 0);
  EXPECT_EQ(ReadLetters(run.frames.at(1).data(), 0, 9, 7), "LASER  ");
  for (const std::uint32_t f : {2U, 40U, 77U}) {
    EXPECT_EQ(Pixel(run, f, 150 + 9, 92 + 8), kShipColour + 4) << "frame " << f;
    EXPECT_EQ(ReadLetters(run.frames.at(f).data(), 0, 9, 7), "MISSILE") << "frame " << f;
  }
  // Each missile picture for six drawn frames, from frame 2 on.
  for (std::uint32_t f = 20; f <= 76; ++f) {
    const Player& p = run.seen[f - 1][0];
    ASSERT_EQ(p.missileActive, 1);
    const int image = 10 + static_cast<int>((f - 2) / 6 % 3);
    EXPECT_EQ(Pixel(run, f, p.missileX + 1, p.missileY), kProjectileColour + image) << f;
  }
  // Once the missile has struck, the second ship and the marker are gone.
  EXPECT_EQ(ReadLetters(run.frames.at(79).data(), 100, 92, 8), "HUNTER W");
}

// The countermeasure label while X is held with no flares in flight; the
// weapon name again while they fly. Long labels end at the screen's edge.
TEST(MatchDraw, LabelsTheCountermeasureOnlyWhileItCanBeReleased) {
  DuelRun run;
  run.pictures = true;
  run.script = "1 down X\n10 down LAlt\n12 down Esc\n";
  run.keep = {1, 2, 10, 11, 12};
  run.setup = [] { Players[0].weaponName.Assign(""); };  // leaves the wrap column bare
  RunProgram(run.Options(), run.Match());
  EXPECT_EQ(ReadLetters(run.frames.at(1).data(), 255, 9, 11), "BLASTER    ");
  EXPECT_EQ(ReadLetters(run.frames.at(2).data(), 255, 9, 11), "CNTRMEASURE");
  EXPECT_EQ(ReadLetters(run.frames.at(10).data(), 255, 9, 11), "CNTRMEASURE");
  // Released in update 10, whose key read still found no flares in flight.
  EXPECT_EQ(ReadLetters(run.frames.at(11).data(), 255, 9, 11), "CNTRMEASURE");
  EXPECT_EQ(ReadLetters(run.frames.at(12).data(), 255, 9, 11), "BLASTER    ");
  // The last letter's columns 315 to 319 are drawn, its sixth is cut off
  // rather than wrapped onto the next row.
  EXPECT_EQ(Pixel(run, 2, 319, 9), kLetterColour + 'E' - 'A');
  for (int y = 10; y <= 15; ++y) EXPECT_EQ(Pixel(run, 2, 0, y), 0) << y;
}
}  // namespace
