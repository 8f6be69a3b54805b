// The pilot outside the duel: it types its name in its own name box, takes
// a weapon on its own selection screen, and, when both pilots are
// computers, leaves a finished match after a few seconds.
#include <string_view>

#include "base/keys.h"
#include "base/scancodes.h"
#include "files/weapons.h"
#include "pilot/record.h"

namespace {
constexpr std::string_view kName = "COMPUTER";
constexpr std::uint8_t kNameLimit = 10;     // the box's capacity: so many backspaces clear it
constexpr std::uint32_t kFinishTicks = 55;  // about 3 s between the end and Esc
constexpr std::uint8_t kStandardWeapon[2] = {6, 0};  // the rows a reset installs
// Frames a pilot looks at a new screen before its first key: the keys of
// the screen before are let go by then.
constexpr std::uint8_t kLookFrames = 15;

EMU_Key KeyNamed(std::string_view name) {
  const PcKey& key = *KEYS_ByName(name);
  return EMU_Key{key.make, key.grey, 0};
}

void Queue(Pilot& pilot, EMU_Key key) {
  if (pilot.tapCount < pilot.taps.size()) pilot.taps[pilot.tapCount++] = key;
}

void QueueName(Pilot& pilot) {
  for (std::uint8_t i = 0; i < kNameLimit; ++i) Queue(pilot, KeyNamed("Backspace"));
  for (const char c : kName) Queue(pilot, KeyNamed(std::string_view(&c, 1)));
  Queue(pilot, KeyNamed("Enter"));
}

bool Usable(std::uint8_t side, std::uint8_t row) {
  const std::int8_t velocity = WeaponTable[row].velocity;
  return side == 1 ? velocity <= 0 : velocity >= 0;
}

// The row the highlight moves to from `row`, as the selection screen moves
// it: on to the first usable row, wrapping.
std::uint8_t NextUsable(std::uint8_t side, std::uint8_t row) {
  for (std::size_t tried = 0; tried < kWeaponCount && !Usable(side, row); ++tried) {
    row = row + 1U == kWeaponCount ? 0 : static_cast<std::uint8_t>(row + 1);
  }
  return row;
}

// Level 1 keeps the standard weapon, level 2 takes one at random, level 3
// the one whose shots cross the field fastest for how often it fires.
std::uint8_t ChooseWeapon(Pilot& pilot, std::uint8_t side) {
  const std::uint8_t standard = kStandardWeapon[side];
  if (pilot.level == &kPilotLevelTable[0]) return standard;
  std::uint8_t best = standard;
  std::uint32_t bestScore = 0;
  std::uint8_t usable = 0;
  for (std::uint8_t row = 0; row < kWeaponCount; ++row) {
    const WeaponSpec& weapon = WeaponTable[row];
    if (!Usable(side, row) || weapon.velocity == 0) continue;
    ++usable;
    if (pilot.level == &kPilotLevelTable[1]) {
      if (PILOT_Random(pilot.random, usable) == 0) best = row;  // one of them, evenly
      continue;
    }
    const std::uint32_t speed = weapon.velocity < 0 ? -weapon.velocity : weapon.velocity;
    const std::uint32_t score = speed * 1000U / (weapon.fireDelay + 1U);
    if (score > bestScore) {
      bestScore = score;
      best = row;
    }
  }
  return best;
}

void QueueWeapon(Pilot& pilot) {
  const std::uint8_t side = Players[pilot.index].side;
  const std::uint8_t target = ChooseWeapon(pilot, side);
  std::uint8_t row = NextUsable(side, 0);
  for (std::size_t steps = 0; row < target && steps < kWeaponCount; ++steps) {
    Queue(pilot, KeyNamed("Down"));
    row = NextUsable(side, static_cast<std::uint8_t>(row + 1));
  }
  Queue(pilot, KeyNamed("Enter"));
}

// One key of the queue at a time: down for the level's typing frames, then
// up as long.
void Type(Pilot& pilot) {
  if (pilot.lookFrames > 0) {
    --pilot.lookFrames;
    return;
  }
  if (pilot.tapNext >= pilot.tapCount) return;
  const std::uint8_t frames = pilot.level->typingFrames;
  PILOT_Want(pilot.hands, Hand::Typed) = pilot.tapFrames < frames;
  if (pilot.tapFrames == 0) {
    pilot.hands.typed = pilot.taps[pilot.tapNext];
  }
  if (++pilot.tapFrames >= 2 * frames) {
    pilot.tapFrames = 0;
    ++pilot.tapNext;
  }
}

bool MatchFinished(const Sight& now) {
  return now.ships[0].destroyed || now.ships[1].destroyed || (now.clockShown && now.clock == 0);
}

// The first pilot of two computers ends a finished match: a few seconds
// after it sees the end (for a timeout, after the decision's second too).
void LeaveFinishedMatch(Pilot& pilot, const Sight& now) {
  if (pilot.index != 0 || !Pilots[1].flies || !MatchFinished(now)) return;
  if (!pilot.finishSeen) {
    pilot.finishSeen = true;
    pilot.finishTicks = now.ticks;
  }
  PILOT_Want(pilot.hands, Hand::Esc) = now.ticks - pilot.finishTicks >= kFinishTicks;
}

void Arrive(Pilot& pilot, const Sight& now) {
  pilot.screen = now.screen;
  pilot.screenPlayer = now.screenPlayer;
  pilot.tapCount = 0;
  pilot.tapNext = 0;
  pilot.tapFrames = 0;
  pilot.lookFrames = kLookFrames;
  pilot.finishSeen = false;
  pilot.hands.wanted = {};  // nothing held from the screen before
  const bool mine = now.screenPlayer == pilot.index;
  if (now.screen == Screen::Names && mine) QueueName(pilot);
  if (now.screen == Screen::Weapons && mine) QueueWeapon(pilot);
}
}  // namespace

void PILOT_FrontEnd(Pilot& pilot, const Sight& now) {
  if (now.screen != pilot.screen || now.screenPlayer != pilot.screenPlayer) Arrive(pilot, now);
  if (now.screen == Screen::Match) {
    LeaveFinishedMatch(pilot, now);
    return;
  }
  Type(pilot);
}
