/*
 * Turns match ends into the printed tables of win rates and reaction times. BENCH_Count files one
 * end under the chosen side's wins, draws, losses or errors, and BENCH_PrintTally later derives
 * the match total, the rate and the interval from those counters. The reaction table takes the raw
 * ends instead, groups their samples by level and threat, and prints one row per group.
 */
#include "bench/pilot_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string>

Interval BENCH_Wilson(std::uint32_t wins, std::uint32_t matches) {
  // Without matches nothing is known, so the interval is the whole range; this also keeps n out of
  // the divisions below.
  if (matches == 0) return {0, 1};
  constexpr double z = 1.959963984540054;
  const double n = matches;
  const double p = wins / n;
  const double centre = p + z * z / (2 * n);
  const double spread = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n));
  const double scale = 1 + z * z / n;
  // 280 wins of 400 give about 0.653 to 0.743. The clamps absorb rounding at the extremes: with no
  // wins, centre and spread are equal and the low end is 0.
  return {std::max(0.0, (centre - spread) / scale), std::min(1.0, (centre + spread) / scale)};
}

void BENCH_Count(Tally& tally, const MatchEnd& end, std::size_t side) {
  switch (end.outcome) {
    case Outcome::Draw: ++tally.draws; return;
    case Outcome::Failed:
    case Outcome::Hung: ++tally.errors; return;
    default: break;
  }
  // Side 1 wins exactly when the first player did not, so comparing the two truths serves both
  // sides. Draws and errors must have returned by now, or they would count as wins for side 1.
  const bool won = (end.outcome == Outcome::FirstWon) == (side == 0);
  if (won) {
    ++tally.wins;
    if (end.byMissile) ++tally.missileWins;
  } else {
    ++tally.losses;
  }
}

void BENCH_PrintTallyHeader(std::FILE* out, const char* first) {
  std::fprintf(out, "%-34s %5s %5s %6s %7s %7s %6s  %s\n", first, "wins", "draws", "losses",
               "matches", "missile", "rate", "95% interval");
}

void BENCH_PrintTally(std::FILE* out, const char* label, const Tally& tally) {
  // Errors stay out of the total, so a failed run lowers neither the rate nor the interval.
  const std::uint32_t matches = tally.wins + tally.draws + tally.losses;
  const Interval interval = BENCH_Wilson(tally.wins, matches);
  const double rate = matches == 0 ? 0 : 100.0 * tally.wins / matches;
  std::fprintf(out, "%-34s %5u %5u %6u %7u %7u %5.1f%%  [%5.1f%%, %5.1f%%]", label, tally.wins,
               tally.draws, tally.losses, matches, tally.missileWins, rate, 100 * interval.low,
               100 * interval.high);
  if (tally.errors != 0) std::fprintf(out, "  %u ERRORS", tally.errors);
  std::fprintf(out, "\n");
}

namespace {
void PrintReactionRow(std::FILE* out, const std::string& label, std::size_t threats,
                      std::vector<std::uint16_t>& frames) {
  if (frames.empty()) {
    std::fprintf(out, "%-16s %7zu %8d %5s %7s %7s %5s\n", label.c_str(), threats, 0, "-", "-", "-",
                 "-");
    return;
  }
  // Sorts the caller's vector in place; the median and the front and back printed as min and max
  // depend on it. Frames 3, 5, 8, 9 have the median 6.5.
  std::sort(frames.begin(), frames.end());
  const std::size_t n = frames.size();
  const double median = n % 2 == 1 ? frames[n / 2] : (frames[n / 2 - 1] + frames[n / 2]) / 2.0;
  const double mean = std::accumulate(frames.begin(), frames.end(), 0.0) / static_cast<double>(n);
  std::fprintf(out, "%-16s %7zu %8zu %5u %7.1f %7.1f %5u\n", label.c_str(), threats, n,
               frames.front(), median, mean, frames.back());
}
}  // namespace

void BENCH_PrintReactions(std::FILE* out, const std::vector<MatchEnd>& ends) {
  // By level, then by threat with all threats last.
  std::array<std::array<std::vector<std::uint16_t>, kThreats + 1>, 3> frames;
  std::array<std::array<std::size_t, kThreats + 1>, 3> threats{};
  for (const MatchEnd& end : ends) {
    for (const Reaction& r : end.reactions) {
      if (r.level < 1 || r.level > 3) continue;
      const std::size_t level = r.level - 1U;
      // Each reaction counts twice, under its own threat and under the last column for all of
      // them. An unanswered one raises only the threat count, which is why the two printed counts
      // can differ.
      for (const std::size_t kind : {static_cast<std::size_t>(r.threat), kThreats}) {
        ++threats[level][kind];
        if (r.answered) frames[level][kind].push_back(r.frames);
      }
    }
  }
  std::fprintf(out, "%-16s %7s %8s %5s %7s %7s %5s\n", "level, threat", "threats", "answered",
               "min", "median", "mean", "max");
  for (std::size_t level = 0; level < frames.size(); ++level) {
    for (std::size_t kind = 0; kind <= kThreats; ++kind) {
      const char* name = kind == kThreats ? "all" : BENCH_ThreatName(static_cast<Threat>(kind));
      PrintReactionRow(out, std::to_string(level + 1) + " " + name, threats[level][kind],
                       frames[level][kind]);
    }
  }
}
