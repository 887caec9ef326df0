#include "engine/entry.h"

#include <utility>
#include <variant>

#include "engine/analyze.h"
#include "engine/failure.h"
#include "engine/process.h"
#include "engine/results.h"
#include "engine/validate.h"

namespace tovra {

namespace {

template <class T>
EngineAnswer answer(const Outcome<T>& outcome) {
  if (const auto* errors = std::get_if<std::vector<ValidationError>>(&outcome))
    return {false, to_json(*errors)};
  return {true, to_json(std::get<T>(outcome))};
}

}  // namespace

EngineAnswer analyze_json(const Tree& tree) {
  const Outcome<IndexedAnalysis> outcome = analyze_indexed(tree);
  if (const auto* errors = std::get_if<std::vector<ValidationError>>(&outcome))
    return {false, to_json(*errors)};
  const IndexedAnalysis& a = std::get<IndexedAnalysis>(outcome);
  return {true, to_json(a.result, a.cut_sets ? &*a.cut_sets : nullptr,
                        a.path_sets ? &*a.path_sets : nullptr)};
}

EngineAnswer analyze_curve_json(const Tree& tree, std::uint64_t num_points) {
  return answer(analyze_curve(tree, num_points));
}

EngineAnswer analyze_process_json(const Tree& tree) {
  Outcome<process::ProcessTrace> r = process::analyze_process(tree);
  if (const auto* errors = std::get_if<std::vector<ValidationError>>(&r)) return {false, to_json(*errors)};
  return {true, process::to_json(std::get<process::ProcessTrace>(r))};
}

}  // namespace tovra
