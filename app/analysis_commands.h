// The analysis commands analyze_tree, analyze_curve and analyze_process: each request reads
// its arguments and runs the engine on its own detached thread with a 256 MiB stack, then
// answers the result JSON, or the ValidationError array as the error value. Needs the engine
// entry points and the bridge. Keeps nothing between requests; an engine failure still
// answers (an error text), so the page never waits forever.
#pragma once

#include <cstdint>
#include <string>

#include "app/bridge.h"

namespace tovra {

enum class AnalysisKind : std::uint8_t { Tree, Curve, Process };

// The most curve intervals a request may ask for (more is an argument error).
inline constexpr std::uint64_t kMaxCurvePoints = 100000;

// Starts the request on its worker thread and returns at once. When no thread can be
// started, answers with "failed to spawn <op> thread: <reason>".
void start_analysis(AnalysisKind kind, std::string args_text, Reply reply);

// The request's whole work on the calling thread: reading `tree` (and `numPoints`), the
// engine call and the answer.
void run_analysis(AnalysisKind kind, const std::string& args_text, Reply& reply);

const char* command_name(AnalysisKind kind);  // "analyze_tree", ...

}  // namespace tovra
