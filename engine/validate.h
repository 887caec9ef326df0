// validate: checks a Tree as a whole before any analysis and returns every problem found, in a
// fixed order (by check, then by the tree's list order). Needs model.h and validation_error.h.
// Never changes the tree, keeps nothing, and never recurses with the tree's depth.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/model.h"
#include "engine/validation_error.h"

namespace tovra {

// Longest chain of gates accepted, both ends counted.
inline constexpr std::uint32_t kMaxGateDepth = 2000;

// Every problem of `tree`; empty when the tree is valid. The checks, in order:
//   1. repeated ids across gates, events and houses (one entry per repeat);
//   3. top names no gate;
//   4. per gate: unknown inputs or no inputs, then its type's arity / k / spare-input rules;
//   5. prob outside [0, 1] or not finite;  6. dormancy likewise;
//   7. rates present but no task_time;     8. rate negative or not finite;
//   9. rates present and task_time negative or not finite;
//  10. one cycle among the gates (naming a gate on it), else gate depth above kMaxGateDepth.
std::vector<ValidationError> validate(const Tree& tree);

}  // namespace tovra
