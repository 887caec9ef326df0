// EngineFailure: how an engine call ends when it cannot answer (memory budget exhausted, an
// internal invariant broken). Needs nothing. Callers at the thread boundary catch it and
// answer with its message; the engine never ends the process.
#pragma once

#include <stdexcept>
#include <string>

namespace tovra {

struct EngineFailure : std::runtime_error {
  explicit EngineFailure(const std::string& what) : std::runtime_error(what) {}
};

// The failure of a diagram store that reached its node budget.
struct NodeBudgetExceeded : EngineFailure {
  explicit NodeBudgetExceeded(const std::string& what) : EngineFailure(what) {}
};

}  // namespace tovra
