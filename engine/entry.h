// The engine's three entry points with their answers written as JSON, for the analysis commands
// and the harness. Needs the whole engine. Validates first; never keeps anything between calls.
// Internal failures (memory budget, broken invariant) are thrown as EngineFailure for the caller
// at the thread boundary to turn into an error text.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/analyze.h"
#include "engine/model.h"
#include "engine/process.h"
#include "engine/results.h"
#include "engine/validation_error.h"

namespace tovra {

// An entry point's answer, computed and not yet written: the caller learns whether it is a
// result before any text exists, then has it written where it goes (as one string, or in pieces
// to a stream), so the answer's records and its text never need a second copy.
class Answer {
 public:
  using Content = std::variant<std::vector<ValidationError>, IndexedAnalysis,
                               std::vector<CurvePoint>, process::ProcessTrace>;
  explicit Answer(Content content) : content_(std::move(content)) {}

  // true: the answer is the result; false: it is the ValidationError array.
  bool ok() const { return content_.index() != 0; }
  // Appends the answer's compact JSON, one line, to `out`.
  void write(JsonOut& out) const;

 private:
  Content content_;
};

Answer analyze_answer(const Tree& tree);
Answer analyze_curve_answer(const Tree& tree, std::uint64_t num_points);
Answer analyze_process_answer(const Tree& tree);

struct EngineAnswer {
  bool ok = false;   // true: `json` is the result; false: `json` is the ValidationError array
  std::string json;  // compact JSON, one line
};

// The same answers as one string each.
EngineAnswer analyze_json(const Tree& tree);
EngineAnswer analyze_curve_json(const Tree& tree, std::uint64_t num_points);
EngineAnswer analyze_process_json(const Tree& tree);

}  // namespace tovra
