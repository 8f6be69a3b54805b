// The bench's console report, followed by the two ratios of its targets and,
// when asked for, the sweeps as data files for the plot.
#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(std::string dataDir) : dataDir_(std::move(dataDir)) {}
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  void PrintRatios() const;
  void WriteSweep(const std::string& family, const std::string& file) const;
  void WriteTable() const;

  std::string dataDir_;  // empty: no data files
  // Processor time of one frame in microseconds, by benchmark name; the
  // median where the run was repeated.
  std::map<std::string, double> micros_;
  std::vector<std::string> order_;
};
