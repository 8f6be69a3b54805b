/*
 * Collects one processor time per benchmark while the library reports its runs, and evaluates them
 * once all are in. ReportRuns fills a map of times and a list of names in the order first seen;
 * Finalize sorts that list, prints the ratios to the floor frame and, given a data folder, writes
 * the sweeps, a table and the floor itself. The sort has to come before the writers, as they
 * follow the list.
 */
#include "bench/report.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <utility>

namespace {
// Both targets are upper limits on a frame's time divided by the floor's, so they carry no unit.
constexpr double kWorstTarget = 2.0;
constexpr double kQuietTarget = 1.2;

double Micros(const benchmark::BenchmarkReporter::Run& run) {
  // The multiplier is the number of the run's time units in a second: 2.5 ms become 0.0025 s and
  // then 2500 us.
  return run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
}

// The argument of a name such as "Shots/255", or -1 for another family.
long ArgumentOf(const std::string& name, const std::string& family) {
  // The slash belongs to the test, so a longer family name that merely starts alike does not
  // match. What follows must begin with a number, or stol throws.
  if (name.rfind(family + "/", 0) != 0) return -1;
  return std::stol(name.substr(family.size() + 1));
}

// The frames of the targets first, then each sweep by its argument; the
// repetitions ran in a random order.
bool ReportsBefore(const std::string& a, const std::string& b) {
  // Pairs compare by group first and then by argument as a number, which puts Shots/64 before
  // Shots/255. Names of no known group tie, and the stable sort leaves them in the order they were
  // seen.
  auto rank = [](const std::string& name) {
    if (name == "Floor") return std::pair<int, long>{0, 0};
    if (name == "WorstFrame") return std::pair<int, long>{1, 0};
    if (name == "QuietFrame") return std::pair<int, long>{2, 0};
    if (const long shots = ArgumentOf(name, "Shots"); shots >= 0) return std::pair{3, shots};
    if (const long stars = ArgumentOf(name, "Stars"); stars >= 0) return std::pair{4, stars};
    return std::pair<int, long>{5, 0};
  };
  return rank(a) < rank(b);
}
}  // namespace

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    if (run.error_occurred) continue;
    const std::string name = run.run_name.function_name;  // without "/repeats:N"
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    // Mean, deviation and other aggregates must not overwrite the time kept for the name.
    if (run.run_type == Run::RT_Aggregate && !median) continue;
    if (!micros_.contains(name)) order_.push_back(name);
    // A repeated run reports its repetitions first and its median last.
    micros_[name] = Micros(run);
  }
}

void SummaryReporter::PrintRatios() const {
  const auto floor = micros_.find("Floor");
  if (floor == micros_.end()) return;
  std::printf("\nProcessor time of one frame, against the floor of %.2f us:\n", floor->second);
  const std::pair<const char*, double> targets[] = {{"WorstFrame", kWorstTarget},
                                                    {"QuietFrame", kQuietTarget}};
  for (const auto& [name, target] : targets) {
    const auto found = micros_.find(name);
    if (found == micros_.end()) continue;
    // A floor of 50 us and a worst frame of 90 us give 1.8, which meets 2.0. The comparison uses
    // the unrounded ratio, not the three decimals printed.
    const double ratio = found->second / floor->second;
    std::printf("  %-10s %8.2f us  = %.3f x floor  (target <= %.1f: %s)\n", name, found->second,
                ratio, target, ratio <= target ? "met" : "NOT MET");
  }
}

void SummaryReporter::WriteSweep(const std::string& family, const std::string& file) const {
  const auto floor = micros_.find("Floor");
  std::ofstream out(dataDir_ + "/" + file);
  out << "# " << family << " frame_us ratio_to_floor\n";
  for (const std::string& name : order_) {
    const long arg = ArgumentOf(name, family);
    if (arg < 0) continue;
    const double us = micros_.at(name);
    // A ratio of 0 marks a run without the floor benchmark.
    out << arg << ' ' << us << ' ' << (floor == micros_.end() ? 0.0 : us / floor->second) << '\n';
  }
}

// The figures of the run as a markdown table, for the performance notes.
void SummaryReporter::WriteTable() const {
  std::ofstream out(dataDir_ + "/table.md");
  const auto floor = micros_.find("Floor");
  const double base = floor == micros_.end() ? 0.0 : floor->second;
  out << "| frame | shots per side | stars | us per frame | x floor |\n";
  out << "|---|---:|---:|---:|---:|\n";
  char line[160];
  for (const std::string& name : order_) {
    const double us = micros_.at(name);
    const long shots = ArgumentOf(name, "Shots");
    const long stars = ArgumentOf(name, "Stars");
    std::string what = name;
    // Presets for the worst frame, which the sweeps change in one number at a time. These and the
    // quiet frame's 3 and 100 repeat the recipes in bench/scene.h and must follow them.
    std::string shotsText = "255";
    std::string starsText = "10000";
    if (shots >= 0) {
      what = "worst case, fewer shots";
      shotsText = std::to_string(shots);
    } else if (stars >= 0) {
      what = "worst case, fewer stars";
      starsText = std::to_string(stars);
    } else if (name == "Floor") {
      shotsText = starsText = "-";
    } else if (name == "QuietFrame") {
      shotsText = "3";
      starsText = "100";
    }
    std::snprintf(line, sizeof line, "| %s | %s | %s | %.2f | %.3f |\n", what.c_str(),
                  shotsText.c_str(), starsText.c_str(), us, base > 0 ? us / base : 0.0);
    out << line;
  }
}

void SummaryReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::stable_sort(order_.begin(), order_.end(), ReportsBefore);
  PrintRatios();
  if (dataDir_.empty()) return;
  WriteSweep("Shots", "shots.dat");
  WriteSweep("Stars", "stars.dat");
  WriteTable();
  // Stays last because the index operator adds a 0 when the floor was not run; the writers above
  // recognise a missing floor by its absence from the map.
  std::ofstream(dataDir_ + "/floor.dat") << micros_["Floor"] << '\n';
}
