// starduel_bench: the cost of one frame of the game, measured inside the
// headless machine, against the bare pixel work of a frame in the window.
//
//   starduel_bench [--data=DIR] [--plot-data=DIR] [Google Benchmark flags]
//
// --data names the folder with the game's data files (default: the build's);
// --plot-data writes the sweeps there for bench/plot.sh. After the usual
// report the bench prints the two ratios its targets are set on.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "bench/report.h"
#include "bench/scene.h"
#include "platform/headless/headless.h"

namespace {
// Points of the sweeps: shots per side, and stars.
constexpr std::uint16_t kShotSteps[] = {0, 1, 8, 16, 32, 64, 96, 128, 160, 192, 224, 255};
constexpr std::uint16_t kStarSteps[] = {1, 100, 1000, 2000, 3000, 4000, 5000,
                                        6000, 7000, 8000, 9000, 10000};

void Floor(benchmark::State& state) {
  for (auto _ : state) SCENE_FloorFrame();
}

void MatchFrames(benchmark::State& state, SceneSpec spec) {
  const Scene scene = SCENE_Build(spec);
  for (auto _ : state) SCENE_MatchFrame(scene);
}

void Register() {
  // The three frames the targets compare come first, side by side.
  benchmark::RegisterBenchmark("Floor", Floor)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("WorstFrame", MatchFrames, kWorstScene)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("QuietFrame", MatchFrames, kQuietScene)
      ->Unit(benchmark::kMicrosecond);
  for (const std::uint16_t shots : kShotSteps) {
    SceneSpec spec = kWorstScene;
    spec.shotsPerSide = shots;
    benchmark::RegisterBenchmark(("Shots/" + std::to_string(shots)).c_str(), MatchFrames, spec)
        ->Unit(benchmark::kMicrosecond);
  }
  for (const std::uint16_t stars : kStarSteps) {
    SceneSpec spec = kWorstScene;
    spec.stars = stars;
    benchmark::RegisterBenchmark(("Stars/" + std::to_string(stars)).c_str(), MatchFrames, spec)
        ->Unit(benchmark::kMicrosecond);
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
