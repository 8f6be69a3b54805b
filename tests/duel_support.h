// Helpers for the duel's tests: a scripted match on the headless machine,
// small recognisable pictures, the weapon rows the tests rely on, and an
// independent copy of the random sequence to predict draws.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "duel/player.h"
#include "platform/headless/run.h"
#include "tests/support.h"

// The weapons of a reset: row 6 for the first player, row 0 for the second.
constexpr std::uint8_t kLaserImage = 1;    // row 6: delay 5, velocity 4
constexpr std::uint8_t kBlasterImage = 0;  // row 0: delay 5, velocity -3
void FillTestWeapons();

// Picture colours: every picture is one colour with a few transparent
// pixels, so the frame shows which picture lies where.
constexpr std::uint8_t kProjectileColour = 100;  // + frame, 14 frames
constexpr std::uint8_t kShipColour = 230;        // + frame, 5 frames
constexpr std::uint8_t kLetterColour = 150;      // + frame, 52 frames
constexpr std::uint8_t kDigitColour = 210;       // + frame, 20 frames
std::uint8_t ProjectilePixel(int frame, int r, int c);
std::uint8_t ShipPixel(int frame, int r, int c);
std::uint8_t ShieldMaskPixel(int r, int c);  // 255 on a ring, else not
std::uint8_t GlyphPixel(std::uint8_t colour, int r, int c);
// Builds ShipImages, ProjectileImages, ShieldImages, LetterImages and
// DigitImages in the machine's memory from the pixel rules above.
void LoadTestPictures();
// The letters of a 6 by 6 text drawn in letter set 0, read back from the
// frame ('?' where no letter is found).
std::string ReadLetters(const std::uint8_t* frame, int x, int y, int count);
// Byte of pixel (x, y) in a 320 by 200 frame.
inline std::size_t PixelAt(int x, int y) {
  return static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x);
}

// One match from a reset with the globals the duel reads in their start
// state (seed 0, no stars, timer on, retrace off, empty debris), run as
// RunProgram(run.Options(), run.Match()), and the records after each update:
// After(k) is the state MATCH_Update left in frame k, as the next frame's
// drawing starts to show it.
struct DuelRun {
  std::string script;  // must press Esc to end the match
  bool pictures = false;
  std::uint32_t frameMicroseconds = 1000;
  std::function<void()> setup;                       // after MATCH_Reset, before MATCH_Run
  std::function<void(std::uint32_t frame)> onFrame;  // at each presented frame
  std::set<std::uint32_t> keep;                      // presented frames to keep
  std::string stateFile;                             // the runner's state lines, if set

  std::vector<std::array<Player, 2>> seen;  // seen[n]: Players at presented frame n + 1
  std::vector<std::uint16_t> clocks;        // RoundClock at presented frame n + 1
  std::vector<std::uint32_t> ticks;         // PC_Ticks at presented frame n + 1
  std::vector<std::uint64_t> hashes;        // of presented frame n + 1
  std::map<std::uint32_t, std::vector<std::uint8_t>> frames;  // the kept ones

  const std::array<Player, 2>& After(std::size_t update) const { return seen.at(update); }
  // The runner's options: the script's keys, and the records taken at every
  // presented frame. The run must outlive them.
  HL_Options Options();
  // The program's body: the reset, setup, then the match until Esc.
  std::function<void()> Match() const;
};

// The random sequence, stepped on its own.
struct RandomCopy {
  std::uint32_t seed = 0;
  std::uint16_t Next(std::uint16_t n);
};
// How many draws lead from one seed to another (-1: none within limit).
int DrawsBetween(std::uint32_t from, std::uint32_t to, int limit = 100000);
