// The bodies of the analysis commands analyze_tree, analyze_curve and analyze_process: each
// reads `tree` (and `numPoints`), runs the engine and answers the result JSON, or the
// ValidationError array as the error value. The command table runs each request on a thread
// of its own with a 256 MiB stack. Keeps nothing between requests; an engine failure still
// answers (an error text), so the page never waits forever.
#pragma once

#include <cstdint>

#include "app/command_call.h"

namespace tovra {

// The most curve intervals a request may ask for (more is an argument error).
inline constexpr std::uint64_t kMaxCurvePoints = 100000;

void analyze_tree_command(CommandCall& call);
void analyze_curve_command(CommandCall& call);
void analyze_process_command(CommandCall& call);

}  // namespace tovra
