// starduel_bench: the cost of one frame of the game, measured inside the
// headless machine, against the bare pixel work of a frame in the window.
//
//   starduel_bench [--data=DIR] [--plot-data=DIR] [Google Benchmark flags]
//
// --data names the folder with the game's data files (default: the build's);
// --plot-data writes the sweeps there for bench/plot.sh. After the usual
// report the bench prints the two ratios its targets are set on.
//
// Every benchmark is repeated and the repetitions of all of them run in a
// random interleaving (unless the command line says otherwise), so that the
// floor and the match frames are measured side by side under the same load
// of the machine; the ratios compare medians.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "bench/report.h"
#include "bench/scene.h"
#include "platform/headless/run.h"

namespace {
// Points of the sweeps: shots per side, and stars.
constexpr std::uint16_t kShotSteps[] = {0, 1, 8, 16, 32, 64, 96, 128, 160, 192, 224, 255};
constexpr std::uint16_t kStarSteps[] = {1,    100,  1000, 2000, 3000, 4000,
                                        5000, 6000, 7000, 8000, 9000, 10000};

// The loop variable of a benchmark loop only counts the iterations.
void Floor(benchmark::State& state) {
  for (auto _ : state) SCENE_FloorFrame();  // NOLINT(clang-analyzer-deadcode.DeadStores)
}

void MatchFrames(benchmark::State& state, SceneRecipe recipe) {
  const Scene scene = SCENE_Build(recipe);
  for (auto _ : state) SCENE_MatchFrame(scene);  // NOLINT(clang-analyzer-deadcode.DeadStores)
}

constexpr int kTargetRepetitions = 9;
constexpr int kSweepRepetitions = 3;

void Set(benchmark::internal::Benchmark* b, int repetitions) {
  b->Unit(benchmark::kMicrosecond)->Repetitions(repetitions)->ReportAggregatesOnly(true);
}

void Register() {
  // The three frames the targets compare.
  Set(benchmark::RegisterBenchmark("Floor", Floor), kTargetRepetitions);
  Set(benchmark::RegisterBenchmark("WorstFrame", MatchFrames, kWorstScene), kTargetRepetitions);
  Set(benchmark::RegisterBenchmark("QuietFrame", MatchFrames, kQuietScene), kTargetRepetitions);
  // The worst case with fewer shots, and with fewer stars.
  for (const std::uint16_t shots : kShotSteps) {
    SceneRecipe recipe = kWorstScene;
    recipe.shotsPerSide = shots;
    const std::string name = "Shots/" + std::to_string(shots);
    Set(benchmark::RegisterBenchmark(name.c_str(), MatchFrames, recipe), kSweepRepetitions);
  }
  for (const std::uint16_t stars : kStarSteps) {
    SceneRecipe recipe = kWorstScene;
    recipe.stars = stars;
    const std::string name = "Stars/" + std::to_string(stars);
    Set(benchmark::RegisterBenchmark(name.c_str(), MatchFrames, recipe), kSweepRepetitions);
  }
}

// Takes the bench's own flags out of the command line.
std::string TakeFlag(std::vector<char*>& args, std::string_view flag) {
  std::string value;
  for (auto it = args.begin() + 1; it != args.end();) {
    const std::string_view arg = *it;
    if (arg.rfind(flag, 0) == 0 && arg.size() > flag.size() && arg[flag.size()] == '=') {
      value = std::string(arg.substr(flag.size() + 1));
      it = args.erase(it);
    } else {
      ++it;
    }
  }
  return value;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string dataDir = TakeFlag(args, "--data");
  const std::string plotData = TakeFlag(args, "--plot-data");
  if (dataDir.empty()) dataDir = STARDUEL_DATA_DIR;
  if (!std::filesystem::is_directory(dataDir)) {
    std::fprintf(stderr, "starduel_bench: no data folder %s (the build's data target makes it)\n",
                 dataDir.c_str());
    return 2;
  }
  bool interleaving = false;
  for (const char* arg : args) {
    interleaving = interleaving ||
                   std::string_view(arg).rfind("--benchmark_enable_random_interleaving", 0) == 0;
  }
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  if (!interleaving) args.push_back(interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

  // Every frame is presented to the headless machine, which keeps no
  // pictures, hashes or state lines and never stops the run.
  HL_Options options;
  options.dataDir = dataDir;
  options.frames = std::numeric_limits<std::uint32_t>::max();
  const int status = HL_Run(options, [&plotData] {
    if (!SCENE_StartUp()) return 1;
    Register();
    SummaryReporter reporter(plotData);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
  });
  return status;
}
