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
ChainCache::~ChainCache() = default;

markov::ChainSolver& ChainCache::solver() {
  if (!solver_) solver_ = std::make_unique<markov::ChainSolver>(tree_);
  return *solver_;
}

namespace {

// Maps the value of a solver's answer into the facade's record; errors pass unchanged.
template <class T, class F>
auto convert(markov::Solved<T>&& solved, F&& f) -> Outcome<decltype(f(std::move(std::get<T>(solved))))> {
  if (auto* errors = std::get_if<std::vector<ValidationError>>(&solved)) return std::move(*errors);
  return f(std::move(std::get<T>(solved)));
}

Solvers make_default_solvers() {
  Solvers s;
  s.markov_solve = [](ChainCache& chains) { return chains.solver().top_probability(); };
  s.markov_mttf = [](ChainCache& chains) -> Outcome<Mttf> {
    return convert(chains.solver().mttf(), [](const markov::Mttf& m) {
      switch (m.kind) {
        case markov::Mttf::Kind::Finite: return Mttf::finite(m.value);
        case markov::Mttf::Kind::Infinite: return Mttf::infinite();
        case markov::Mttf::Kind::NotApplicable: break;
      }
      return Mttf::not_applicable();
    });
  };
  s.markov_node_probabilities = [](ChainCache& chains) -> Outcome<std::vector<NodeProb>> {
    return convert(chains.solver().node_probabilities(), [](std::vector<markov::NodeProb>&& rows) {
      std::vector<NodeProb> out;
      out.reserve(rows.size());
      for (markov::NodeProb& r : rows) out.push_back({std::move(r.node_id), r.prob});
      return out;
    });
  };
  s.markov_curve = [](ChainCache& chains, const std::vector<double>& times) -> Outcome<CurveValues> {
    return convert(chains.solver().curve(times), [](markov::CurveValues&& v) {
      return CurveValues{std::move(v.unreliability), std::move(v.density)};
    });
  };
  s.monte_carlo = [](const Tree& tree, std::uint32_t trials, std::uint64_t seed) -> Outcome<McEstimate> {
    auto r = montecarlo::solve_montecarlo(tree, trials, seed);
    if (auto* errors = std::get_if<std::vector<ValidationError>>(&r)) return std::move(*errors);
    const auto& e = std::get<montecarlo::Estimate>(r);
    return McEstimate{e.probability, e.std_error};
  };
  s.monte_carlo_curve = [](const Tree& tree, std::uint32_t trials, std::uint64_t seed,
                           const std::vector<double>& times) -> Outcome<CurveValues> {
    auto r = montecarlo::solve_montecarlo_curve_with_density(tree, trials, seed, times);
    if (auto* errors = std::get_if<std::vector<ValidationError>>(&r)) return std::move(*errors);
    auto& c = std::get<montecarlo::Curve>(r);
    return CurveValues{std::move(c.unreliability), std::move(c.density)};
  };
  s.dynamic_path_sets = [](const Tree& tree) -> SetList { return cutseq::dynamic_path_sets(tree); };
  s.minimal_cut_sequences = [](const Tree& tree) -> Outcome<std::optional<std::vector<CutSequence>>> {
    auto r = cutseq::minimal_cut_sequences(tree);
    if (auto* errors = std::get_if<std::vector<ValidationError>>(&r)) return std::move(*errors);
    return std::move(std::get<std::optional<std::vector<CutSequence>>>(r));
  };
  return s;
}

}  // namespace

const Solvers& default_solvers() {
  static const Solvers solvers = make_default_solvers();
  return solvers;
}

}  // namespace tovra
