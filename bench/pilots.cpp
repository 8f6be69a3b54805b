// starduel-pilot-bench: the computer pilots' levels against each other and
// against three fixed reference opponents, in quick matches on the headless
// machine at full speed, with the pilots' reaction times.
//
//   starduel-pilot-bench [--data DIR] [--seeds N] [--reference-seeds N]
//                        [--probes N] [--first-seed N] [--jobs N] [--frame-limit N]
//
// --seeds: matches per pair of levels and per side (default 200, so 400 a
// pair); --reference-seeds: matches per level, reference opponent and side
// (default 50); --probes: matches per level and kind of threat against the
// prober, each played twice, with the threat and without, for the reaction
// table (default 40); --jobs: worker processes (default: the cores). Exits 1 when
// a match failed or ran past the frame limit, 2 for a bad command line.
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench/pilot_pool.h"
#include "bench/pilot_table.h"

namespace {
// Compared with the low end of the Wilson interval, not with the rate itself: at 400 matches a
// pair it takes 279 wins (69.75 %, low end 65.1 %), while 278 fall short. The closing verdict in
// main spells out the 65 % in its text.
constexpr double kTargetLowBound = 0.65;

struct BenchOptions {
  std::string dataDir = STARDUEL_DATA_DIR;
  std::uint32_t seeds = 200;
  std::uint32_t referenceSeeds = 50;
  std::uint32_t probes = 40;
  std::uint64_t firstSeed = 1;
  // 0 means not given; main then takes the number of cores. Parse refuses a 0 from the command
  // line.
  unsigned jobs = 0;
  std::uint32_t frameLimit = 12000;
};

// Accepts only a text that is a decimal number from start to end: "12x" stops before the end, "-1"
// and an empty text do not parse, and a value beyond 64 bits reports a range error.
bool Number(std::string_view text, std::uint64_t* value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, *value);
  return error == std::errc() && at == end && !text.empty();
}

// Reads the arguments as pairs of flag and value, a later pair overriding an earlier one. On false
// the options may already be partly changed, so the caller must not go on with them.
bool Parse(int argc, char** argv, BenchOptions* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    // A last flag without a value ends here, which also sends a lone "--help" to the usage text.
    if (i + 1 >= argc) return false;
    const std::string_view value = argv[++i];
    std::uint64_t n = 0;
    if (flag == "--data") {
      options->dataDir = std::string(value);
      continue;
    }
    if (!Number(value, &n)) return false;
    if (flag == "--first-seed") {
      options->firstSeed = n;
      continue;
    }
    // The first seed keeps all 64 bits, but the remaining options are narrowed to 32, so larger
    // numbers are refused before the casts could cut them.
    if (n > UINT32_MAX) return false;
    if (flag == "--seeds") {
      options->seeds = static_cast<std::uint32_t>(n);
    } else if (flag == "--reference-seeds") {
      options->referenceSeeds = static_cast<std::uint32_t>(n);
    } else if (flag == "--probes") {
      options->probes = static_cast<std::uint32_t>(n);
    } else if (flag == "--jobs" && n > 0) {
      options->jobs = static_cast<unsigned>(n);
    } else if (flag == "--frame-limit" && n > 0) {
      options->frameLimit = static_cast<std::uint32_t>(n);
    } else {
      // Unknown flags end here, and so does a 0 for the jobs or the frame limit. A 0 for the seeds
      // or probes is accepted and plans no such matches.
      return false;
    }
  }
  return true;
}

// A row of a table: the matches of one flyer against another with the
// subject on one side.
struct Row {
  std::string label;
  Flyer subject;
  Flyer opponent;
  std::size_t side;  // the subject's: 0 first (missile), 1 second (flares)
  std::uint32_t seeds;
  // Index of the row's first match in the plans, and so in the ends too; set by Plan.
  std::size_t firstPlan = 0;
  Tally tally;
};

// Levels count from 1 and the Flyer values from 0, so this needs the three levels to be the first
// three values, in rising order.
Flyer LevelFlyer(int level) { return static_cast<Flyer>(level - 1); }

// Appends two neighbouring rows, the subject on side 0 and then on side 1. PrintPairs walks the
// rows in twos and relies on this order.
void AddRows(std::vector<Row>& rows, Flyer subject, Flyer opponent, std::uint32_t seeds) {
  for (std::size_t side = 0; side < 2; ++side) {
    const std::string label = std::string(BENCH_FlyerName(subject)) +
                              (side == 0 ? " first" : " second") + " v " +
                              BENCH_FlyerName(opponent);
    rows.push_back({label, subject, opponent, side, seeds, 0, Tally{}});
  }
}

// Lays the rows' matches one after another and notes in each row where its own begin: with 200
// seeds a row they start at 0, 200, 400 and so on. Every row counts its seeds from the same first
// one, so both sides of a pairing meet the same seeds.
std::vector<MatchPlan> Plan(std::vector<Row>& rows, const BenchOptions& options) {
  std::vector<MatchPlan> plans;
  for (Row& row : rows) {
    row.firstPlan = plans.size();
    for (std::uint32_t s = 0; s < row.seeds; ++s) {
      MatchPlan plan;
      plan.sides[row.side] = row.subject;
      plan.sides[1 - row.side] = row.opponent;
      plan.seed = options.firstSeed + s;
      plan.frameLimit = options.frameLimit;
      plans.push_back(plan);
    }
  }
  return plans;
}

// Each level against the prober: its missile at the second player, its
// shots and its steps at either.
void AddProbes(std::vector<MatchPlan>& plans, const BenchOptions& options) {
  // By default 3 levels, 5 cases and 40 seeds make 600 plans. They go behind those of the rows, so
  // the rows' start indices stay valid.
  for (int level = 1; level <= 3; ++level) {
    for (const auto& [side, threat] :
         {std::pair{1, Threat::Missile}, std::pair{1, Threat::Shot}, std::pair{0, Threat::Shot},
          std::pair{1, Threat::Step}, std::pair{0, Threat::Step}}) {
      for (std::uint32_t s = 0; s < options.probes; ++s) {
        MatchPlan plan;
        plan.sides[side] = LevelFlyer(level);
        plan.sides[1 - side] = Flyer::Prober;
        plan.probe = threat;
        plan.seed = options.firstSeed + s;
        plan.frameLimit = options.frameLimit;
        plans.push_back(plan);
      }
    }
  }
}

void Sum(Tally& into, const Tally& more) {
  into.wins += more.wins;
  into.draws += more.draws;
  into.losses += more.losses;
  into.missileWins += more.missileWins;
  into.errors += more.errors;
}

// Pairs of rows (first, second side) and their sum.
bool PrintPairs(std::FILE* out, const std::vector<Row>& rows, std::size_t from, std::size_t to,
                bool judge) {
  // Holds only if every pair meets its criterion; one miss is enough, but the remaining pairs are
  // still printed.
  bool met = true;
  for (std::size_t i = from; i + 1 < to; i += 2) {
    BENCH_PrintTally(out, rows[i].label.c_str(), rows[i].tally);
    BENCH_PrintTally(out, rows[i + 1].label.c_str(), rows[i + 1].tally);
    Tally both;
    Sum(both, rows[i].tally);
    Sum(both, rows[i + 1].tally);
    const std::string label = std::string(BENCH_FlyerName(rows[i].subject)) + " both v " +
                              BENCH_FlyerName(rows[i].opponent);
    BENCH_PrintTally(out, label.c_str(), both);
    const Interval interval = BENCH_Wilson(both.wins, both.wins + both.draws + both.losses);
    if (judge && interval.low < kTargetLowBound) met = false;
    // Draws count against the subject: 50 wins of 100 miss, 51 meet. A pair without matches misses
    // under either criterion.
    if (!judge && both.wins <= both.losses + both.draws) met = false;
  }
  return met;
}

// Goes through all ends, so it also finds errors in probe matches, which belong to no row's tally.
// The ends share the plans' order, so one index gives both the players and the result.
std::size_t ReportErrors(std::FILE* out, const std::vector<MatchPlan>& plans,
                         const std::vector<MatchEnd>& ends) {
  std::size_t errors = 0;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    if (ends[i].outcome != Outcome::Failed && ends[i].outcome != Outcome::Hung) continue;
    ++errors;
    std::fprintf(out, "ERROR: %s v %s, seed %llu: %s (status %d, %u frames)\n",
                 BENCH_FlyerName(plans[i].sides[0]), BENCH_FlyerName(plans[i].sides[1]),
                 static_cast<unsigned long long>(plans[i].seed),
                 ends[i].outcome == Outcome::Hung ? "reached the frame limit"
                                                  : "run failed or its worker was stopped",
                 ends[i].status, ends[i].frames);
  }
  return errors;
}
}  // namespace

int main(int argc, char** argv) {
  BenchOptions options;
  if (!Parse(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: starduel-pilot-bench [--data DIR] [--seeds N] [--reference-seeds N] "
                 "[--probes N] [--first-seed N] [--jobs N] [--frame-limit N]\n");
    return 2;
  }
  if (!std::filesystem::is_directory(options.dataDir)) {
    std::fprintf(stderr, "starduel-pilot-bench: no data folder %s\n", options.dataDir.c_str());
    return 2;
  }
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 when it cannot tell the number of cores; one worker is used then.
  if (options.jobs == 0) options.jobs = cores > 0 ? static_cast<unsigned>(cores) : 1;
  const auto start = std::chrono::steady_clock::now();

  std::vector<Row> rows;
  for (const auto& [low, high] : {std::pair{1, 2}, std::pair{2, 3}, std::pair{1, 3}}) {
    // The higher level is the subject, so the wins in these rows are its own.
    AddRows(rows, LevelFlyer(high), LevelFlyer(low), options.seeds);
  }
  // The first 6 rows are the level pairs and the 18 after them the references; this index splits
  // the two tables and their different criteria.
  const std::size_t pairRows = rows.size();
  for (int level = 1; level <= 3; ++level) {
    for (const Flyer reference : {Flyer::Still, Flyer::Wanderer, Flyer::Gunner}) {
      AddRows(rows, LevelFlyer(level), reference, options.referenceSeeds);
    }
  }
  std::vector<MatchPlan> plans = Plan(rows, options);
  AddProbes(plans, options);
  const std::vector<MatchEnd> ends = BENCH_PlayAll(plans, options.dataDir, options.jobs);
  for (Row& row : rows) {
    // Only the row's own stretch of the ends is counted. The probe matches behind the last row
    // reach the report through their reactions and errors alone.
    for (std::uint32_t s = 0; s < row.seeds; ++s) {
      BENCH_Count(row.tally, ends[row.firstPlan + s], row.side);
    }
  }

  std::FILE* out = stdout;
  std::fprintf(out, "Levels against each other (the higher level's wins; first = missile)\n");
  BENCH_PrintTallyHeader(out, "higher level, side, v lower");
  const bool pairsMet = PrintPairs(out, rows, 0, pairRows, true);
  std::fprintf(out, "\nLevels against the reference opponents\n");
  BENCH_PrintTallyHeader(out, "level, side, v reference");
  const bool referencesMet = PrintPairs(out, rows, pairRows, rows.size(), false);
  std::fprintf(out,
               "\nReaction: frames from a threat shown to the first held key that differs from "
               "the same match without it\n");
  BENCH_PrintReactions(out, ends);
  const std::size_t errors = ReportErrors(out, plans, ends);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(out, "\nEach level beats the one below (95%% low bound >= 65%%): %s\n",
               pairsMet ? "yes" : "NO");
  std::fprintf(out, "Each level wins more than it draws or loses against each reference: %s\n",
               referencesMet ? "yes" : "NO");
  std::fprintf(out, "%zu matches, %zu errors, %.1f s with %u jobs on %ld cores\n", plans.size(),
               errors, seconds, options.jobs, cores);
  // Only errors decide the exit status; a missed target shows as "NO" in the text and still exits
  // with 0.
  return errors == 0 ? 0 : 1;
}
