// The dynamic and Monte Carlo solvers as the analysis facade and the curve call them, gathered
// in one table so that every dispatch to them goes through one place (tests put their own
// recorders in its place). Needs model.h, results.h and validation_error.h. default_solvers()
// holds the engine's own solvers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/model.h"
#include "engine/results.h"
#include "engine/validation_error.h"

namespace tovra {

namespace markov {
class ChainSolver;
}

// The Markov chains of one request: the caller makes one per request and hands it to every
// Markov entry it calls, so the chain explored up to the top failure is built at most once and
// the full chain (for node probabilities) at most once. Nothing is built until an entry asks.
// The tree must outlive it.
class ChainCache {
 public:
  explicit ChainCache(const Tree& tree);
  ~ChainCache();
  ChainCache(const ChainCache&) = delete;
  ChainCache& operator=(const ChainCache&) = delete;

  const Tree& tree() const { return tree_; }
  markov::ChainSolver& solver();

 private:
  const Tree& tree_;
  std::unique_ptr<markov::ChainSolver> solver_;
};

using SetList = std::vector<std::vector<std::string>>;

// Minimal path sets as listed, or, when there are too many to list, none and their count.
struct PathSets {
  SetList sets;
  std::optional<std::uint64_t> unlisted;

  PathSets(SetList listed = {}) : sets(std::move(listed)) {}  // NOLINT: listed sets convert
};

struct Solvers {
  // Markov chain of a dynamic tree: top probability at task_time, mean time to failure, node
  // probabilities, and the curve at the given times, each on the chains of the request's
  // cache. `too_many_states` when the chain is too large.
  std::function<Outcome<double>(ChainCache&)> markov_solve;
  std::function<Outcome<Mttf>(ChainCache&)> markov_mttf;
  std::function<Outcome<std::vector<NodeProb>>(ChainCache&)> markov_node_probabilities;
  std::function<Outcome<CurveValues>(ChainCache&, const std::vector<double>& times)> markov_curve;

  // Monte Carlo estimate of any tree with the given trials and seed, and its curve.
  std::function<Outcome<McEstimate>(const Tree&, std::uint32_t trials, std::uint64_t seed)>
      monte_carlo;
  std::function<Outcome<CurveValues>(const Tree&, std::uint32_t trials, std::uint64_t seed,
                                     const std::vector<double>& times)>
      monte_carlo_curve;

  // Minimal path sets of a dynamic tree's static support tree (none, with their count, when
  // there are too many).
  std::function<PathSets(const Tree&)> dynamic_path_sets;

  // Minimal cut sequences of a dynamic tree; no list when the search gives up.
  std::function<Outcome<std::optional<std::vector<CutSequence>>>(const Tree&)>
      minimal_cut_sequences;
};

// The engine's own solvers.
const Solvers& default_solvers();

}  // namespace tovra
