// The bench's tables: win rates with their 95 % Wilson intervals, and the
// pilots' reaction times.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/pilot_match.h"

struct Tally {
  std::uint32_t wins = 0;
  std::uint32_t draws = 0;
  std::uint32_t losses = 0;
  std::uint32_t missileWins = 0;  // of the wins, by the missile
  std::uint32_t errors = 0;       // failed or hung runs, counted in no other column
};

struct Interval {
  double low = 0;
  double high = 0;
};

// The 95 % Wilson score interval of `wins` successes in `matches`.
Interval BENCH_Wilson(std::uint32_t wins, std::uint32_t matches);
// Adds the match's end to the tally of the side `side` (0 first, 1 second).
void BENCH_Count(Tally& tally, const MatchEnd& end, std::size_t side);
void BENCH_PrintTallyHeader(std::FILE* out, const char* first);
void BENCH_PrintTally(std::FILE* out, const char* label, const Tally& tally);
// Per level: the threats shown, how many the pilot answered, and the min,
// median, mean and max frames to the answer.
void BENCH_PrintReactions(std::FILE* out, const std::vector<MatchEnd>& ends);
