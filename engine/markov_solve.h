// Solution of the Markov chain of a dynamic tree: top probability at the mission time, mean time
// to failure, unreliability curve with its density, and node probabilities. Needs a validated
// Tree and markov.h. Builds each chain once per solver and never keeps anything between calls.
#pragma once

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "engine/markov.h"
#include "engine/model.h"
#include "engine/results.h"
#include "engine/validation_error.h"

namespace tovra::markov {

// Solves one tree, building the chain explored up to the top failure at most once and the full
// chain (for node probabilities) at most once, shared by all the calls made on this solver.
// The tree must outlive the solver.
class ChainSolver {
 public:
  explicit ChainSolver(const Tree& tree);
  ~ChainSolver();

  Outcome<double> top_probability();
  Outcome<Mttf> mttf();
  Outcome<CurveValues> curve(const std::vector<double>& times);
  Outcome<std::vector<NodeProb>> node_probabilities();

  // The chain explored until the top event fails (built on first use; needs task_time > 0).
  const std::variant<StateSpace, ValidationError>& stopped_chain();
  const MarkovModel& model() const { return model_; }

 private:
  const Tree& tree_;
  MarkovModel model_;
  std::unique_ptr<std::variant<StateSpace, ValidationError>> stopped_;
};

// The four tree-level operations; each builds its own model and chain.
// `missing_task_time` when task_time is absent or not > 0 (for solve_mttf only once every event
// has a rate); `too_many_states` when the chain or its uniformization is too large.
Outcome<double> solve(const Tree& tree);
Outcome<Mttf> solve_mttf(const Tree& tree);
Outcome<CurveValues> solve_curve_with_density(const Tree& tree, const std::vector<double>& times);
// Every non-FDEP gate in `gates` order, then every basic event in `events` order. A chain that
// is too large gives an empty list, not an error.
Outcome<std::vector<NodeProb>> node_probabilities(const Tree& tree);

// Mean time to failure from the initial state of an explored chain (top-failed states
// absorbing): back substitution in decreasing order of failed count, which is a topological
// order since every transition fails at least one more event. Infinite when some non-failed
// state reaches no top-failed state.
Mttf chain_mttf(const StateSpace& space);

}  // namespace tovra::markov
