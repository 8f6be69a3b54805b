// The bench's matches. The reference opponents hold their keys on the
// keyboard's key source, as a person's keyboard would; the pilots hold
// theirs on their own sources, which the bench reads to time reactions.
#include "bench/pilot_match.h"

#include <cstdlib>

#include "base/scancodes.h"
#include "duel/player.h"
#include "pilot/random.h"
#include "platform/emu/key_sources.h"
#include "platform/emu/machine.h"
#include "platform/emu/script.h"
#include "platform/headless/run.h"
#include "shell/settings.h"

namespace {
constexpr int kDecided = 90;                  // the bench's own ending of a run
constexpr std::uint32_t kFrameUs = 14268;     // the 70 Hz display's frame
constexpr std::uint32_t kDecisionTicks = 20;  // the timeout is decided within a second
constexpr std::uint32_t kAnswerFrames = 64;   // an answer counts within so many frames
constexpr std::uint32_t kProbeWait = 20;      // the prober's threat: not before this frame of
constexpr std::uint32_t kProbeSpread = 60;    // the match, plus up to so many more
constexpr std::size_t kRoles = 5;             // up, down, left, right, fire
constexpr std::size_t kMissileRole = 5;       // and the missile key, for the prober
constexpr std::uint32_t kStepFrames = 12;     // the prober's step: rows at most

struct SideWatch {
  Flyer flyer = Flyer::Still;
  EMU_KeySource source = EMU_KeySource::Keyboard;
  // A reference opponent's keys: which it holds, and for the wanderer
  // when it next changes them.
  std::array<bool, kRoles + 1> holds{};
  std::uint32_t changeAt = 0;
  bool named = false;  // a reference opponent has accepted its name
  std::uint32_t matchFrames = 0;
  std::uint16_t startY = 0;  // the prober's row as the match began
};

struct Watch {
  MatchPlan plan;
  PilotRandom random;
  std::array<SideWatch, 2> sides{};
  bool clockRan = false;  // the match's clock has shown more than 0
  std::uint32_t zeroTicks = 0;
  bool zeroSeen = false;
  bool missileFlew = false;   // the first player's missile flew in the frame before
  std::uint32_t probeAt = 0;  // the match frame from which the prober threatens
  MatchEnd end;
};

bool StrikeRow(std::int32_t shotY, std::int32_t shipY) {
  const std::int32_t d = shotY - shipY;
  return d >= -7 && d <= 7 && d != 0;
}

EMU_Key RoleKey(std::size_t index, std::size_t role) {
  if (role == kMissileRole) return EMU_Key{kScanRShift, false, 0};
  return EMU_Key{Players[index].keys[role], false, 0};
}

void Hold(SideWatch& side, std::size_t index, std::size_t role, bool down) {
  if (side.holds[role] == down) return;
  EMU_SourceKey(side.source, RoleKey(index, role), down);
  side.holds[role] = down;
}

// A reference opponent's name box: Enter once keeps the name it has. The
// key goes up on the next frame whatever the screen then is, so that it
// never stays down into the other player's box.
void AcceptName(SideWatch& side, std::size_t index, std::uint32_t frame) {
  const EMU_Key enter{kScanEnter, false, '\r'};
  if (side.changeAt != 0 && frame > side.changeAt) {
    EMU_SourceKey(side.source, enter, false);
    side.changeAt = 0;
    side.named = true;
  }
  if (side.named || ScreenShown != Screen::Names || ScreenPlayer != index) return;
  if (side.changeAt == 0) {
    side.changeAt = frame + 4;
  } else if (frame == side.changeAt) {
    EMU_SourceKey(side.source, enter, true);
  }
}

// The wanderer: one of the nine steering choices, held for 10 to 49 frames.
void Wander(Watch& watch, SideWatch& side, std::size_t index, std::uint32_t frame) {
  if (frame < side.changeAt) return;
  side.changeAt = frame + 10 + PILOT_Random(watch.random, 40);
  const std::uint32_t vertical = PILOT_Random(watch.random, 3);
  const std::uint32_t horizontal = PILOT_Random(watch.random, 3);
  Hold(side, index, 0, vertical == 1);
  Hold(side, index, 1, vertical == 2);
  Hold(side, index, 2, horizontal == 1);
  Hold(side, index, 3, horizontal == 2);
}

// The prober: from its frame on, it holds fire until its shot shows, once
// the pilot is in the row its shots strike; or fire and the missile key
// until the missile shows; or the key towards that row for up to 12 frames.
// The threat is first shown with the shot, the missile, or its first step.
void Probe(Watch& watch, SideWatch& side, std::size_t index, std::uint32_t frame) {
  const Player& me = Players[index];
  const Player& pilot = Players[1 - index];
  const Threat threat = watch.plan.probe;
  const bool shown = threat == Threat::Missile ? me.missileActive != 0
                     : threat == Threat::Shot  ? me.shotsInFlight != 0
                                               : me.y != side.startY;
  if (watch.end.threatFrame == 0 && shown) watch.end.threatFrame = frame;
  const bool due = watch.plan.threat && side.matchFrames >= watch.probeAt;
  const bool inRow = StrikeRow(me.y + me.muzzleDY, pilot.y);
  if (threat == Threat::Step) {
    const bool stepping =
        due && !inRow &&
        (watch.end.threatFrame == 0 || frame < watch.end.threatFrame + kStepFrames);
    Hold(side, index, 0, stepping && pilot.y < me.y);
    Hold(side, index, 1, stepping && pilot.y > me.y);
    return;
  }
  const bool wanted = due && watch.end.threatFrame == 0 && (threat == Threat::Missile || inRow);
  Hold(side, index, kMissileRole, wanted && threat == Threat::Missile);
  Hold(side, index, 4, wanted);
}

void PlayReference(Watch& watch, std::size_t index, std::uint32_t frame) {
  SideWatch& side = watch.sides[index];
  if (!side.named) AcceptName(side, index, frame);
  if (ScreenShown != Screen::Match) return;
  if (side.matchFrames++ == 0) side.startY = Players[index].y;
  if (side.flyer == Flyer::Wanderer) Wander(watch, side, index, frame);
  if (side.flyer == Flyer::Gunner) Hold(side, index, 4, true);
  if (side.flyer == Flyer::Prober) Probe(watch, side, index, frame);
}

// The keys seen now were pressed at the boundary of the frame before.
std::uint8_t HeldKeys(const SideWatch& side, std::size_t index) {
  std::uint8_t keys = 0;
  for (std::size_t role = 0; role < kRoles; ++role) {
    if (EMU_SourceHolds(side.source, RoleKey(index, role))) keys |= 1U << role;
  }
  if (EMU_SourceHolds(side.source, EMU_Key{kScanRShift, false, 0})) keys |= 1U << 5U;
  if (EMU_SourceHolds(side.source, EMU_Key{kScanX, false, 0})) keys |= 1U << 6U;
  return keys;
}

[[noreturn]] void Decide(Watch& watch, Outcome outcome) {
  watch.end.outcome = outcome;
  EMU_Stop(kDecided);
}

// A ship destroyed, or the timeout's second gone by with the hulls equal.
void CheckDecided(Watch& watch) {
  if (ScreenShown != Screen::Match) return;
  if (RoundClock > 0) watch.clockRan = true;
  if (!watch.clockRan) return;
  const bool firstDown = Players[0].destroyed != 0;
  const bool secondDown = Players[1].destroyed != 0;
  watch.end.byTimeout = RoundClock == 0;
  if (secondDown && !firstDown) {
    watch.end.byMissile = watch.missileFlew && Players[0].missileActive == 0;
    Decide(watch, Outcome::FirstWon);
  }
  if (firstDown) Decide(watch, secondDown ? Outcome::Draw : Outcome::SecondWon);
  watch.missileFlew = Players[0].hasMissile != 0 && Players[0].missileActive != 0;
  if (RoundClock != 0) return;
  if (!watch.zeroSeen) {
    watch.zeroSeen = true;
    watch.zeroTicks = EMU_Ticks();
  }
  if (EMU_Ticks() - watch.zeroTicks > kDecisionTicks) Decide(watch, Outcome::Draw);
}

void OnFrame(Watch& watch, std::uint32_t frame) {
  for (std::size_t index = 0; index < 2; ++index) {
    SideWatch& side = watch.sides[index];
    if (BENCH_IsPilot(side.flyer)) {
      if (watch.sides[1 - index].flyer == Flyer::Prober) {
        watch.end.keys.push_back(HeldKeys(side, index));
      }
    } else {
      PlayReference(watch, index, frame);
    }
  }
  const MatchPlan& plan = watch.plan;
  if (plan.threat && watch.end.threatFrame != 0 && frame > watch.end.threatFrame + kAnswerFrames) {
    Decide(watch, Outcome::Draw);
  }
  if (!plan.threat && plan.stopAt != 0 && frame > plan.stopAt) Decide(watch, Outcome::Draw);
  CheckDecided(watch);
}
}  // namespace

bool BENCH_IsPilot(Flyer flyer) { return BENCH_LevelOf(flyer) != 0; }

std::uint8_t BENCH_LevelOf(Flyer flyer) {
  switch (flyer) {
    case Flyer::Level1: return 1;
    case Flyer::Level2: return 2;
    case Flyer::Level3: return 3;
    default: return 0;
  }
}

const char* BENCH_FlyerName(Flyer flyer) {
  switch (flyer) {
    case Flyer::Level1: return "level 1";
    case Flyer::Level2: return "level 2";
    case Flyer::Level3: return "level 3";
    case Flyer::Still: return "still";
    case Flyer::Wanderer: return "wanderer";
    case Flyer::Gunner: return "gunner";
    case Flyer::Prober: return "prober";
  }
  return "?";
}

const char* BENCH_ThreatName(Threat threat) {
  switch (threat) {
    case Threat::Shot: return "shot";
    case Threat::Missile: return "missile";
    case Threat::Step: return "step";
  }
  return "?";
}

MatchEnd BENCH_PlayMatch(const MatchPlan& plan, const std::string& dataDir) {
  Watch watch;
  watch.plan = plan;
  PILOT_Seed(watch.random, plan.seed ^ 0x5EEDULL);
  watch.probeAt = kProbeWait + PILOT_Random(watch.random, kProbeSpread);
  HL_Options options;
  options.dataDir = dataDir;
  std::string error;
  options.events = EMU_ParseScript("5 tap Enter\n", &error).value_or(options.events);
  options.frames = plan.frameLimit;
  options.frameMicroseconds = kFrameUs;
  options.pilots.seed = plan.seed;
  for (std::size_t index = 0; index < 2; ++index) {
    SideWatch& side = watch.sides[index];
    side.flyer = plan.sides[index];
    if (BENCH_IsPilot(side.flyer)) {
      options.pilots.flies[index] = true;
      options.pilots.level[index] = BENCH_LevelOf(side.flyer);
      side.source = index == 0 ? EMU_KeySource::FirstComputer : EMU_KeySource::SecondComputer;
    }
  }
  options.onFrame = [&watch](std::uint32_t frame) { OnFrame(watch, frame); };
  const int status = HL_Run(options);
  watch.end.frames = HL_FramesPresented();
  watch.end.status = status;
  if (status != kDecided)
    watch.end.outcome = status == kExitStopped ? Outcome::Hung : Outcome::Failed;
  return watch.end;
}

MatchEnd BENCH_PlayProbe(const MatchPlan& plan, const std::string& dataDir) {
  MatchEnd with = BENCH_PlayMatch(plan, dataDir);
  if (with.outcome == Outcome::Failed || with.outcome == Outcome::Hung) return with;
  const std::size_t pilot = plan.sides[0] == Flyer::Prober ? 1 : 0;
  Reaction reaction{BENCH_LevelOf(plan.sides[pilot]), plan.probe, false, 0};
  if (with.threatFrame != 0) {
    MatchPlan without = plan;
    without.threat = false;
    without.stopAt = with.threatFrame + kAnswerFrames;
    MatchEnd alone = BENCH_PlayMatch(without, dataDir);
    if (alone.outcome == Outcome::Failed || alone.outcome == Outcome::Hung) return alone;
    // keys[f - 1] is what frame f saw: the keys pressed at boundary f - 1.
    for (std::uint32_t f = with.threatFrame + 1; f <= without.stopAt; ++f) {
      if (f > with.keys.size() || f > alone.keys.size()) break;
      if (with.keys[f - 1] != alone.keys[f - 1]) {
        reaction.answered = true;
        reaction.frames = static_cast<std::uint16_t>(f - 1 - with.threatFrame);
        break;
      }
    }
    with.reactions.push_back(reaction);
  }
  with.keys.clear();
  return with;
}
