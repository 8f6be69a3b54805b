// The bench's matches played in worker processes: the runner's machine is
// process-wide, so each worker is a fork that plays its share of the matches
// one after another and sends their ends back through a pipe.
#pragma once

#include <string>
#include <vector>

#include "bench/pilot_match.h"

// The end of every planned match, in the plan's order. A match whose worker
// died before sending it ends as Failed.
std::vector<MatchEnd> BENCH_PlayAll(const std::vector<MatchPlan>& plans, const std::string& dataDir,
                                    unsigned jobs);
