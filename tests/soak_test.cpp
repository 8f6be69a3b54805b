// The whole program played by a random player through every screen and
// long matches, checked after every frame (see SoakDriver); then a recorded
// run replayed by the runner under valgrind's memcheck. The soak's length
// and seed come from STARDUEL_SOAK_FRAMES and STARDUEL_SOAK_SEED.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "platform/pc.h"
#include "tests/program_run.h"
#include "tests/soak_driver.h"
#include "tests/support.h"

#if defined(__SANITIZE_ADDRESS__)
#define STARDUEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STARDUEL_SANITIZED 1
#endif
#endif

namespace {
constexpr std::uint32_t kFrameMicroseconds = 14000;  // about 70 frames a second

std::uint32_t FromEnvironment(const char* name, std::uint32_t fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10)) : fallback;
}

struct Soak {
  ProgramRun run;
  std::vector<std::string> log;
  std::vector<std::uint64_t> hashes;
  double seconds = 0;
};

Soak RunSoak(SoakDriver& driver, std::uint32_t frames, bool hashes) {
  const TempDir data(TempDir::Contents::Data);
  HL_Options options;
  options.dataDir = data.path;
  options.frames = frames + 50000;  // a guard: the driver chooses EXIT before
  options.frameMicroseconds = kFrameMicroseconds;
  Soak soak;
  options.onFrame = [&](std::uint32_t frame) {
    if (hashes) soak.hashes.push_back(HL_HashFrame(PC_VideoMemory()));
    driver.OnFrame(frame);
  };
  const auto start = std::chrono::steady_clock::now();
  soak.run = RunProgram(options);
  soak.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  soak.log = data.Log();
  return soak;
}

void ExpectCleanEnd(const Soak& soak, const SoakDriver& driver) {
  for (const std::string& failure : driver.Failures()) ADD_FAILURE() << failure;
  EXPECT_EQ(soak.run.status, 0) << soak.run.console;
  EXPECT_TRUE(soak.run.returned);
  EXPECT_EQ(soak.run.memoryAfter, HL_DefaultMemory()) << "memory leaked";
  EXPECT_EQ(soak.run.console, "");
  // The six lines of start-up and one for each visit of the title menu.
  EXPECT_EQ(soak.log.size(), 6 + driver.Figures().titleChoices);
}

TEST(Soak, RandomPlayThroughEveryScreenKeepsItsInvariants) {
  const std::uint32_t frames = FromEnvironment("STARDUEL_SOAK_FRAMES", 100000);
  const std::uint32_t seed = FromEnvironment("STARDUEL_SOAK_SEED", 1);
  SoakDriver driver(seed, frames, false);
  const Soak soak = RunSoak(driver, frames, false);
  ExpectCleanEnd(soak, driver);
  const SoakFigures& f = driver.Figures();
  std::printf(
      "soak seed %u: %u frames in %.1f s; %u title choices, %u quick and %u custom matches "
      "(%u with the super laser), %llu match frames, longest match %u frames; %u ships shot "
      "down, %u timeouts; at most %u shots of one side in flight, %u stars; %u star count "
      "visits, %u retrace and %u timer toggles; %u storms in menus, %u in matches; %llu key "
      "events\n",
      seed, f.frames, soak.seconds, f.titleChoices, f.quickMatches, f.customMatches,
      f.superLaserMatches, static_cast<unsigned long long>(f.matchFrames), f.longestMatch,
      f.shotDown, f.timeouts, f.mostShotsInFlight, f.mostStars, f.starCountVisits, f.retraceToggles,
      f.timerToggles, f.menuStorms, f.matchStorms, static_cast<unsigned long long>(f.keyEvents));
  // The run went everywhere it was meant to.
  EXPECT_GE(f.frames + 1000, frames);
  EXPECT_GT(f.quickMatches, 0U);
  EXPECT_GT(f.customMatches, 0U);
  EXPECT_GT(f.starCountVisits, 0U);
  EXPECT_GT(f.matchStorms, 0U);
  EXPECT_GT(f.longestMatch, 90U * 70U);  // longer than a round
}

TEST(Soak, ARecordedRunReplaysCleanUnderValgrind) {
#ifdef STARDUEL_SANITIZED
  GTEST_SKIP() << "valgrind does not run sanitized programs";
#else
  ASSERT_EQ(RunCommand("valgrind --version >/dev/null 2>&1"), 0) << "valgrind is not installed";
  const std::uint32_t frames = FromEnvironment("STARDUEL_VALGRIND_FRAMES", 50000);
  SoakDriver driver(FromEnvironment("STARDUEL_SOAK_SEED", 7), frames, true);
  const Soak soak = RunSoak(driver, frames, true);
  ExpectCleanEnd(soak, driver);
  const TempDir dir;
  const TempDir data(TempDir::Contents::Data);
  RunnerCommand command;
  command.under =
      "valgrind --error-exitcode=99 --leak-check=full --show-leak-kinds=definite "
      "--errors-for-leak-kinds=definite --log-file=" +
      dir.File("valgrind.log");
  command.dataDir = data.path;
  command.script = driver.Script();
  command.frames = frames + 50000;
  command.frameUs = kFrameMicroseconds;
  command.hashes = true;
  command.errorsApart = true;
  const RunnerRun replay = RunRunner(command);
  EXPECT_EQ(replay.status, 0) << dir.Read("valgrind.log");
  const std::string report = dir.Read("valgrind.log");
  EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
  // Without a leak the summary has no line of what is definitely lost.
  const std::size_t lost = report.find("definitely lost: ");
  if (lost != std::string::npos) {
    EXPECT_EQ(report.substr(lost + 17, 8), "0 bytes ") << report;
  }
  // The replay showed the same frames as the run that recorded it.
  std::vector<std::uint64_t> replayed;
  for (const auto& [frame, hash] : replay.hashes)
    replayed.push_back(std::stoull(hash, nullptr, 16));
  EXPECT_EQ(replayed, soak.hashes);
#endif
}
}  // namespace
