// Long scripted duels full of crossing shots, replayed and compared with the
// frame and state hashes recorded in tests/golden/<duel>.txt. Any change in
// what the duel does (which shots meet, in which order, the hits, the random
// draws) changes a hash. Run with STARDUEL_UPDATE_GOLDEN=1 to rewrite the file
// after a change in behaviour that is meant.
#include <algorithm>
#include <array>
#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "base/random.h"
#include "duel/debris.h"
#include "duel/hit.h"
#include "duel/match.h"
#include "files/weapons.h"
#include "gfx/stars.h"
#include "gfx/text.h"
#include "gfx/vga.h"
#include "platform/pc.h"
#include "tests/duel_support.h"
#include "tests/support.h"

namespace {
constexpr std::uint32_t kCheckpointEvery = 50;

// The weapons the duels were recorded with: name, image (a test picture),
// fire delay, velocity. They are the test's own, apart from the shipped
// WEAPONS.INI, so that a change of the shipped table leaves the recordings
// proving the same duels: here row 5 is a mine, which the first pilot lays in
// three of them, and "PLASMA SPRAY" runs past the right edge on the second
// pilot's status line, in the frame hashes.
const WeaponSpec kWeapons[kWeaponCount] = {
    {Text<15>("PULSE LASER"), 0, 8, -6},   {Text<15>("PLASMA SPRAY"), 1, 1, -2},
    {Text<15>("FLAK CANNON"), 2, 4, -4},   {Text<15>("FIRE LANCE"), 3, 18, -10},
    {Text<15>("RAIL GUN"), 4, 40, -16},    {Text<15>("MINE LAYER"), 5, 4, 0},
    {Text<15>("PHASER"), 6, 8, 6},         {Text<15>("ION SPRAY"), 7, 1, 2},
    {Text<15>("SHARD GUN"), 8, 4, 4},      {Text<15>("ARC LANCE"), 9, 18, 10},
    {Text<15>("MASS DRIVER"), 10, 40, 16}, {Text<15>("SPACE MINES"), 11, 24, 0},
};

// ---- hashing -------------------------------------------------------------

struct Fnv {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  void Byte(std::uint8_t b) {
    h ^= b;
    h *= 0x100000001b3ULL;
  }
  void Add(std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) Byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  template <std::size_t N>
  void AddText(const Text<N>& t) {
    Add(t.length, 1);
    for (const char c : t.View()) Add(static_cast<std::uint8_t>(c), 1);
  }
};

// Each value as its bytes, lowest first; arrays element by element.
template <std::integral T>
void HashValue(Fnv& f, T v) {
  f.Add(static_cast<std::make_unsigned_t<T>>(v), sizeof v);
}

template <std::size_t N>
void HashValue(Fnv& f, const Text<N>& t) {
  f.AddText(t);
}

void HashValue(Fnv& f, const Shot& s) {
  HashValue(f, s.x);
  HashValue(f, s.y);
  HashValue(f, s.active);
}

void HashValue(Fnv& f, const Flare& fl) {
  HashValue(f, fl.x);
  HashValue(f, fl.y);
  HashValue(f, fl.dx);
  HashValue(f, fl.dy);
}

template <typename T, std::size_t N>
void HashValue(Fnv& f, const std::array<T, N>& values) {
  for (const T& v : values) HashValue(f, v);
}

void HashPlayer(Fnv& f, const Player& p) {
#define GOLDEN_HASH_FIELD(type, name, meaning) HashValue(f, p.name);
  PLAYER_FIELDS(GOLDEN_HASH_FIELD)
#undef GOLDEN_HASH_FIELD
}

// Everything the update changes: both records, the match values, the
// debris, the stars and the random seed.
std::uint64_t StateHash() {
  Fnv f;
  for (const Player& p : Players) HashPlayer(f, p);
  f.Add(RoundClock, 2);
  f.Add(MatchResult, 1);
  f.Add(RandomSeed, 4);
  for (const DebrisParticle& d : Debris) {
    f.Add(static_cast<std::uint16_t>(d.x), 2);
    f.Add(static_cast<std::uint16_t>(d.y), 2);
    f.Add(d.colour, 1);
    f.Add(static_cast<std::uint8_t>(d.dx), 1);
    f.Add(static_cast<std::uint8_t>(d.dy), 1);
  }
  f.Add(StarsInUse, 2);
  for (std::uint16_t i = 0; i < StarsInUse && Stars != nullptr; ++i) {
    f.Add(Stars[i].x, 2);
    f.Add(Stars[i].y, 2);
    f.Add(Stars[i].colour, 1);
    f.Add(Stars[i].speed, 1);
  }
  return f.h;
}

// ---- the scripts -----------------------------------------------------------

// The keys of one side and how its pilot flies.
struct Pilot {
  const char* up;
  const char* down;
  const char* left;
  const char* right;
  const char* fire;
  std::uint16_t y = 92;  // where the script believes the ship is
};

struct Duel {
  const char* name = "";
  std::uint8_t weapon0 = 0;
  std::uint8_t weapon1 = 0;
  std::uint32_t frames = 0;                 // Esc is pressed after this frame
  std::uint32_t frameMicroseconds = 14268;  // the display's refresh; more runs the clock down
  std::uint32_t scriptSeed = 0;
  int spread = 6;                       // how far apart in height the pilots keep
  std::vector<std::uint32_t> missiles;  // frames the first pilot launches at
  std::vector<std::uint32_t> flares;    // frames the second pilot releases at
  std::function<void()> setup;          // after the reset
  std::uint16_t stars = 0;
  // Between frames the test gives both ships their full shield back, so
  // that the streams go on crossing for the whole duel.
  bool shielded = false;
  bool closing = false;  // the pilots lean towards the middle, not their own edges
};

// A small generator of the script's own, apart from the game's.
struct ScriptRandom {
  std::uint32_t seed;
  int Below(int n) {
    seed = seed * 1103515245U + 12345U;
    return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(n));
  }
};

struct ScriptWriter {
  std::ostringstream out;
  void Key(std::uint32_t frame, bool down, const char* key) {
    out << frame << (down ? " down " : " up ") << key << '\n';
  }
};

// Both pilots fire almost all the time. In stretches of a few hundred frames
// they either fly apart, so that their streams of shots fill the field, or
// the second keeps near the first one's height, a few rows above or below,
// so that the streams cross within the rows where shots meet.
class ScriptMaker {
 public:
  explicit ScriptMaker(const Duel& duel) : duel_(duel), r_{duel.scriptSeed} {}

  std::string Make() {
    for (std::uint32_t f = 1; f < duel_.frames; ++f) {
      if (f >= nextStretch_) NewStretch(f);
      if (f >= nextAim_) Aim(f);
      for (int k = 0; k < 2; ++k) Fly(f, k);
      Secondary(f);
    }
    w_.Key(duel_.frames, true, "Esc");
    return w_.out.str();
  }

 private:
  struct Side {
    Pilot pilot;
    int target = 92;
    const char* vertical = nullptr;  // the key held, if any
    const char* horizontal = nullptr;
    std::uint32_t nextTurn = 0;
    bool firing = false;
  };

  void NewStretch(std::uint32_t f) {
    apart_ = r_.Below(3) == 0;
    nextStretch_ = f + 60 + static_cast<std::uint32_t>(r_.Below(240));
    if (apart_) {
      const bool firstHigh = r_.Below(2) == 0;
      sides_[0].target = firstHigh ? 20 + r_.Below(40) : 130 + r_.Below(40);
      sides_[1].target = firstHigh ? 130 + r_.Below(40) : 20 + r_.Below(40);
    }
  }

  void Aim(std::uint32_t f) {
    nextAim_ = f + 5 + static_cast<std::uint32_t>(r_.Below(20));
    if (apart_) return;
    if (r_.Below(4) == 0) sides_[0].target = 30 + r_.Below(130);
    sides_[1].target = sides_[0].pilot.y + r_.Below(2 * duel_.spread + 1) - duel_.spread;
  }

  void Hold(std::uint32_t f, const char*& held, const char* key) {
    if (held == key) return;
    if (held != nullptr) w_.Key(f, false, held);
    if (key != nullptr) w_.Key(f, true, key);
    held = key;
  }

  void Fly(std::uint32_t f, int k) {
    Side& s = sides_[k];
    Pilot& p = s.pilot;
    if (s.vertical == p.up && p.y > 4) --p.y;
    if (s.vertical == p.down && p.y < 180) ++p.y;
    Hold(f, s.vertical, s.target < p.y ? p.up : s.target > p.y ? p.down : nullptr);
    if (f >= s.nextTurn) {
      // Each pilot leans towards its own edge, which lengthens the flights,
      // or towards the middle.
      const int pick = r_.Below(5);
      const char* away = (k == 0) != duel_.closing ? p.left : p.right;
      const char* towards = away == p.left ? p.right : p.left;
      Hold(f, s.horizontal, pick < 2 ? away : pick == 2 ? towards : nullptr);
      s.nextTurn = f + 1 + static_cast<std::uint32_t>(r_.Below(40));
    }
    const bool fire = r_.Below(30) != 0;
    if (fire != s.firing) w_.Key(f, fire, p.fire);
    s.firing = fire;
  }

  void Secondary(std::uint32_t f) {
    for (const std::uint32_t m : duel_.missiles) {
      if (f == m) w_.Key(f, true, "RShift");
      if (f == m + 3) w_.Key(f, false, "RShift");
    }
    for (const std::uint32_t x : duel_.flares) {
      if (f == x) w_.Key(f, true, "X");
      if (f == x + 3) w_.Key(f, false, "X");
    }
  }

  const Duel& duel_;
  ScriptRandom r_;
  ScriptWriter w_;
  Side sides_[2] = {{{"Up", "Down", "Left", "Right", "RCtrl"}}, {{"W", "S", "A", "D", "LAlt"}}};
  bool apart_ = false;
  std::uint32_t nextStretch_ = 0;
  std::uint32_t nextAim_ = 0;
};

// ---- running ---------------------------------------------------------------

// What a duel showed: the checkpoint hashes, and counts that tell that the
// script did what it is meant to do.
struct Outcome {
  std::vector<std::string> lines;  // "<duel> <frame> <hash>"
  std::uint32_t frames = 0;
  int shotDown = 0;    // shots ended by enemy shots
  int busyFrames = 0;  // frames with at least 40 shots of each side in flight
  int mostShots = 0;   // the most shots one side had in flight
  int strikes = 0;     // shield levels and hull points lost
  bool destroyed = false;
  bool missileFlew = false;
  bool flaresFlew = false;
  bool shotsCountTrue = true;  // shotsInFlight equal to the active slots all along
};

int Active(const Player& p) {
  int n = 0;
  for (const Shot& s : p.shots) n += s.active;
  return n;
}

// Shots of p that the last update ended although they were in the field and
// struck nothing: those an enemy shot met (as the one met or the meeting one).
int ShotDown(const Player& was, const Player& other, const Player& now) {
  int n = 0;
  const std::int8_t v = was.shotVelocity;  // signed: the sums below sign-extend it
  for (std::size_t k = 0; k < was.shots.size(); ++k) {
    const Shot& s = was.shots[k];
    if (s.active == 0 || now.shots[k].active != 0) continue;
    const bool flies = s.x + 8 < 320 - v && s.x > std::abs(v);
    if (flies && !HIT_ShipStruck(other, s.x, s.y)) ++n;
  }
  return n;
}

void Observe(Outcome& out, const std::array<Player, 2>& before, int& lastDamage) {
  const Player& a = Players[0];
  const Player& b = Players[1];
  out.shotDown += ShotDown(before[0], before[1], a) + ShotDown(before[1], before[0], b);
  if (a.shotsInFlight >= 40 && b.shotsInFlight >= 40) ++out.busyFrames;
  out.mostShots = std::max({out.mostShots, Active(a), Active(b)});
  const int damage = 32 - a.shieldLevel - a.hull - b.shieldLevel - b.hull;
  if (damage > lastDamage) out.strikes += damage - lastDamage;
  lastDamage = damage;
  out.destroyed = out.destroyed || a.destroyed != 0 || b.destroyed != 0;
  out.missileFlew = out.missileFlew || a.missileActive != 0;
  out.flaresFlew = out.flaresFlew || b.flaresActive != 0;
  out.shotsCountTrue =
      out.shotsCountTrue && a.shotsInFlight == Active(a) && b.shotsInFlight == Active(b);
}

Outcome Play(const Duel& duel) {
  std::string error;
  const auto events = EMU_ParseScript(ScriptMaker(duel).Make(), &error);
  EXPECT_TRUE(events.has_value()) << error;
  Outcome out;
  if (!events) return out;
  HL_Options options;
  options.events = *events;
  options.frameMicroseconds = duel.frameMicroseconds;
  options.frames = duel.frames + 10;
  Fnv chain;
  int lastDamage = 0;
  std::array<Player, 2> before{};
  options.onFrame = [&](std::uint32_t frame) {
    chain.Add(HL_HashFrame(PC_VideoMemory()), 8);
    chain.Add(StateHash(), 8);
    if (frame > 1) Observe(out, before, lastDamage);
    out.frames = frame;
    if (duel.shielded) {
      for (Player& p : Players) p.shieldLevel = 8;
    }
    before = Players;
    if (frame % kCheckpointEvery == 0 || frame == duel.frames) {
      char line[96];
      std::snprintf(line, sizeof line, "%s %u %016llx", duel.name, frame,
                    static_cast<unsigned long long>(chain.h));
      out.lines.emplace_back(line);
    }
  };
  const auto body = [&duel] {
    MATCH_FillOneThirdTable();
    std::copy(std::begin(kWeapons), std::end(kWeapons), WeaponTable.begin());
    VGA_Init();
    LoadTestPictures();
    if (duel.stars > 0) STARS_Init(duel.stars);
    MATCH_Reset();
    MATCH_InstallWeapon(Players[0], duel.weapon0);
    MATCH_InstallWeapon(Players[1], duel.weapon1);
    if (duel.setup) duel.setup();
    MATCH_Run();
    if (duel.stars > 0) STARS_Done();
  };
  const int status = RunProgram(options, body).status;
  EXPECT_EQ(status, 0) << duel.name;
  return out;
}

std::vector<Duel> Duels() {
  std::vector<Duel> all;
  // Each duel gets a script of its own.
  auto add = [&all](const char* name, std::uint8_t weapon0, std::uint8_t weapon1,
                    std::uint32_t frames) -> Duel& {
    Duel& d = all.emplace_back();
    d.name = name;
    d.weapon0 = weapon0;
    d.weapon1 = weapon1;
    d.frames = frames;
    d.scriptSeed = static_cast<std::uint32_t>(all.size());
    return d;
  };
  // The reset's weapons; a missile caught by flares, another that strikes.
  Duel* d = &add("phaser-pulse", 6, 0, 2500);
  d->missiles = {700, 2100};
  d->flares = {690, 1500};
  // The densest streams: a shot every second frame from both sides, up to
  // the limit of 255. In the first the first ship is worn down and its
  // frozen shots keep blocking the other's.
  d = &add("sprays", 7, 1, 2500);
  d->flares = {1200};
  d->setup = [] {
    Players[0].shieldLevel = 3;
    Players[0].hull = 3;
  };
  d = &add("sprays-long", 7, 1, 3000);
  d->missiles = {2500};
  d->flares = {2480};
  d->shielded = true;
  // Mines that stand still, against flak and sprays; stacks of mines build
  // up where a ship keeps still, and the limit of 255 shots is reached.
  d = &add("mines-flak", 5, 2, 2000);
  d->missiles = {1500};
  d->flares = {400};
  d = &add("mines-spray", 5, 1, 2500);
  d->shielded = true;
  d->closing = true;
  d = &add("mines-rail", 5, 4, 3000);
  d->shielded = true;
  d = &add("spray-mines", 7, 11, 2500);
  d->shielded = true;
  d->closing = true;
  // Fast shots that jump past each other, and fast against slow.
  d = &add("rail-lance", 10, 3, 2000);
  d->flares = {900};
  d->shielded = true;
  d = &add("arc-spray", 9, 1, 2000);
  d->shielded = true;
  // Both streams flying right: the faster overtakes the slower.
  d = &add("same-way", 8, 7, 2000);
  d->shielded = true;
  // A slow clock runs out: the timeout destroys the weaker hull.
  d = &add("timeout", 8, 2, 2400);
  d->frameMicroseconds = 40000;
  d->setup = [] { Players[1].hull = 6; };
  d->shielded = true;
  // A starfield behind the duel, so that its draws mix with the shimmer's,
  // the flares' and the debris'.
  d = &add("stars", 6, 0, 1500);
  d->missiles = {600};
  d->flares = {590};
  d->stars = 500;
  return all;
}

std::string GoldenFile(const std::string& duel) {
  return std::string(STARDUEL_SOURCE_DIR "/tests/golden/") + duel + ".txt";
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

void PrintTo(const Duel& duel, std::ostream* out) { *out << duel.name; }

class DuelGolden : public ::testing::TestWithParam<Duel> {};

TEST_P(DuelGolden, GivesTheRecordedFramesAndStates) {
  const Duel& duel = GetParam();
  const Outcome out = Play(duel);
  ASSERT_EQ(out.frames, duel.frames);
  // The duel is what it claims to be.
  EXPECT_GT(out.shotDown, 0);
  EXPECT_GT(out.strikes, 0);
  EXPECT_TRUE(out.shotsCountTrue);
  EXPECT_EQ(out.missileFlew, !duel.missiles.empty());
  EXPECT_EQ(out.flaresFlew, !duel.flares.empty());
  const std::string path = GoldenFile(duel.name);
  if (std::getenv("STARDUEL_UPDATE_GOLDEN") != nullptr) {
    std::ofstream file(path);
    file << "# " << duel.name << ": " << out.frames << " frames, " << out.shotDown
         << " shots shot down, " << out.strikes << " strikes, at most " << out.mostShots
         << " shots of one side in flight, " << out.busyFrames
         << " frames with 40 or more of each, a ship destroyed: " << (out.destroyed ? "yes" : "no")
         << "\n# <duel> <frame> <FNV-1a chain of every frame's picture and state hashes so far>\n";
    for (const std::string& line : out.lines) file << line << '\n';
    return;
  }
  const std::vector<std::string> recorded = ReadLines(path);
  ASSERT_EQ(out.lines.size(), recorded.size()) << "recorded hashes in " << path;
  // The first checkpoint that differs brackets the frame where the duel went
  // another way.
  for (std::size_t i = 0; i < out.lines.size(); ++i) ASSERT_EQ(out.lines[i], recorded[i]);
}

INSTANTIATE_TEST_SUITE_P(Duels, DuelGolden, ::testing::ValuesIn(Duels()),
                         [](const ::testing::TestParamInfo<Duel>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });
}  // namespace
