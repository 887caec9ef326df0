/*
 * Builds the table of solver callbacks, each a lambda that forwards to the Markov, Monte Carlo or
 * cut-sequence code. The Markov entries reach their chain through the ChainCache they are given,
 * so calls with the same cache share one ChainSolver; the other entries work from the tree alone.
 */
#include "engine/solvers.h"

#include <memory>
#include <utility>

#include "engine/failure.h"
#include "engine/markov_solve.h"
#include "engine/cutseq.h"
#include "engine/montecarlo.h"
#include "engine/support.h"

namespace tovra {

ChainCache::ChainCache(const Tree& tree) : tree_(tree) {}
// Defined here because deleting the solver through unique_ptr needs the complete ChainSolver type,
// which the header only forward-declares.
ChainCache::~ChainCache() = default;

markov::ChainSolver& ChainCache::solver() {
  // Created on the first call and kept, so the returned reference stays valid as long as the
  // cache.
  if (!solver_) solver_ = std::make_unique<markov::ChainSolver>(tree_);
  return *solver_;
}

namespace {

Solvers make_default_solvers() {
  Solvers s;
  s.markov_solve = [](ChainCache& chains) { return chains.solver().top_probability(); };
  s.markov_mttf = [](ChainCache& chains) { return chains.solver().mttf(); };
  s.markov_node_probabilities = [](ChainCache& chains) { return chains.solver().node_probabilities(); };
  s.markov_curve = [](ChainCache& chains, const std::vector<double>& times) { return chains.solver().curve(times); };
  s.monte_carlo = [](const Tree& tree, std::uint32_t trials, std::uint64_t seed) {
    return montecarlo::solve_montecarlo(tree, trials, seed);
  };
  s.monte_carlo_curve = [](const Tree& tree, std::uint32_t trials, std::uint64_t seed,
                           const std::vector<double>& times) {
    return montecarlo::solve_montecarlo_curve_with_density(tree, trials, seed, times);
  };
  s.dynamic_path_sets = [](const Tree& tree) {
    std::uint64_t unlisted = 0;
    PathSets paths(cutseq::dynamic_path_sets(tree, &unlisted));
    // A count of 0 leaves the optional empty, which tells callers that `sets` is the full list.
    if (unlisted) paths.unlisted = unlisted;
    return paths;
  };
  s.minimal_cut_sequences = [](const Tree& tree) { return cutseq::minimal_cut_sequences(tree); };
  return s;
}

}  // namespace

const Solvers& default_solvers() {
  // Built once, on the first call; initialisation of a local static is thread-safe.
  static const Solvers solvers = make_default_solvers();
  return solvers;
}

}  // namespace tovra
