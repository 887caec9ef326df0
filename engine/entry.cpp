#include "engine/entry.h"

#include "engine/failure.h"
#include "engine/validate.h"
#include "engine/validation_error.h"

namespace tovra {

namespace {

// Every entry point validates first; a non-empty list is the whole answer.
bool refused(const Tree& tree, EngineAnswer& answer) {
  const std::vector<ValidationError> errors = validate(tree);
  if (errors.empty()) return false;
  answer = EngineAnswer{false, to_json(errors)};
  return true;
}

}  // namespace

EngineAnswer analyze_json(const Tree& tree) {
  EngineAnswer answer;
  if (refused(tree, answer)) return answer;
  throw EngineFailure("analysis is not built yet");
}

EngineAnswer analyze_curve_json(const Tree& tree, std::uint64_t) {
  EngineAnswer answer;
  if (refused(tree, answer)) return answer;
  throw EngineFailure("analysis is not built yet");
}

EngineAnswer analyze_process_json(const Tree& tree) {
  EngineAnswer answer;
  if (refused(tree, answer)) return answer;
  throw EngineFailure("analysis is not built yet");
}

}  // namespace tovra
