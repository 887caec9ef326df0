// The engine's three entry points with their answers already written as JSON, for the
// analysis commands and the harness. Needs the whole engine. Validates first; never keeps
// anything between calls. Internal failures (memory budget, broken invariant) are thrown as
// EngineFailure for the caller at the thread boundary to turn into an error text.
#pragma once

#include <cstdint>
#include <string>

#include "engine/model.h"

namespace tovra {

struct EngineAnswer {
  bool ok = false;   // true: `json` is the result; false: `json` is the ValidationError array
  std::string json;  // compact JSON, one line
};

EngineAnswer analyze_json(const Tree& tree);
EngineAnswer analyze_curve_json(const Tree& tree, std::uint64_t num_points);
EngineAnswer analyze_process_json(const Tree& tree);

}  // namespace tovra
