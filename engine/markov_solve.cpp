/*
 * Answers the queries on a dynamic tree by exploring its Markov chain and then summing state
 * probabilities or solving for a mean time. The top probability, the mean time and the curve share
 * one chain that stops at the top failure, explored by whichever of them asks first and then kept
 * in the solver. Node probabilities explore a separate chain that goes on past the top failure.
 * Errors travel as values: each step's variant is tested for a ValidationError before its result
 * is read.
 */
#include "engine/markov_solve.h"

#include <algorithm>
#include <cmath>

namespace tovra::markov {

namespace {

// Absent, zero and negative times all fail this test, so the callers may dereference task_time
// after it.
bool has_task_time(const Tree& tree) { return tree.task_time && *tree.task_time > 0.0; }

std::vector<ValidationError> one(ValidationError e) { return {std::move(e)}; }

}  // namespace

ChainSolver::ChainSolver(const Tree& tree) : tree_(tree), model_(tree) {}
ChainSolver::~ChainSolver() = default;

// An error is kept like a chain, so a tree that was refused once is not explored again. The
// reference stays valid as long as the solver, since stopped_ is set only once.
const std::variant<StateSpace, ValidationError>& ChainSolver::stopped_chain() {
  if (!stopped_) {
    const double t = tree_.task_time.value_or(0.0);
    stopped_ = std::make_unique<std::variant<StateSpace, ValidationError>>(
        model_.build_state_space_impl(/*stop_at_top=*/true, t));
  }
  return *stopped_;
}

Outcome<double> ChainSolver::top_probability() {
  if (!has_task_time(tree_)) return one(ValidationError::missing_task_time());
  const auto& chain = stopped_chain();
  if (const auto* e = std::get_if<ValidationError>(&chain)) return one(*e);
  const StateSpace& space = std::get<StateSpace>(chain);
  auto dist = model_.state_distribution(space, *tree_.task_time);
  if (const auto* e = std::get_if<ValidationError>(&dist)) return one(*e);
  const std::vector<double>& pi = std::get<0>(dist);
  // The chain stops at the top failure, so mass that enters a top-failed state stays there. The
  // mass found at the mission time is therefore the probability that the top has failed by then.
  double p = 0.0;
  for (std::size_t i = 0; i < pi.size(); ++i)
    if (space.top_failed[i]) p += pi[i];
  return p;
}

Outcome<Mttf> ChainSolver::mttf() {
  // This test comes before the one on task_time: a tree with an event that has no rate is not
  // applicable even when its time is missing too.
  for (const BasicEvent& ev : tree_.events)
    if (!ev.rate) return Mttf::not_applicable();
  if (!has_task_time(tree_)) return one(ValidationError::missing_task_time());
  const auto& chain = stopped_chain();
  if (const auto* e = std::get_if<ValidationError>(&chain)) return one(*e);
  return chain_mttf(std::get<StateSpace>(chain));
}

Outcome<CurveValues> ChainSolver::curve(const std::vector<double>& times) {
  if (!has_task_time(tree_)) return one(ValidationError::missing_task_time());
  const auto& chain = stopped_chain();
  if (const auto* e = std::get_if<ValidationError>(&chain)) return one(*e);
  const StateSpace& space = std::get<StateSpace>(chain);
  auto sums = model_.curve_sums(space, times);
  if (const auto* e = std::get_if<ValidationError>(&sums)) return one(*e);
  CurveSums& s = std::get<CurveSums>(sums);
  // The flow into failure is the derivative of the unreliability.
  CurveValues out{std::move(s.top_mass), std::move(s.flow)};
  return out;
}

Outcome<std::vector<NodeProb>> ChainSolver::node_probabilities() {
  if (!has_task_time(tree_)) return one(ValidationError::missing_task_time());
  // Failures after the top event are followed too, so every value is a marginal probability.
  auto chain = model_.build_state_space_impl(/*stop_at_top=*/false, *tree_.task_time);
  if (const auto* e = std::get_if<ValidationError>(&chain)) {
    // Too large a chain, or too many solution steps below, gives an empty list; other errors are
    // passed on.
    if (e->kind == ErrorKind::TooManyStates) return std::vector<NodeProb>{};
    return one(*e);
  }
  const StateSpace& space = std::get<StateSpace>(chain);
  auto dist = model_.state_distribution(space, *tree_.task_time);
  if (const auto* e = std::get_if<ValidationError>(&dist)) {
    if (e->kind == ErrorKind::TooManyStates) return std::vector<NodeProb>{};
    return one(*e);
  }
  const std::vector<double>& pi = std::get<0>(dist);
  const std::size_t ng = tree_.gates.size();
  const std::size_t ne = tree_.events.size();
  std::vector<double> gate_p(ng, 0.0), event_p(ne, 0.0);
  StepRules::Values values;
  for (std::size_t s = 0; s < space.states.size(); ++s) {
    const MarkovState& st = space.states[s];
    model_.eval_gates(st, values);
    // A state adds its whole mass to each node that is true in it. With mass 0.3 and two true
    // gates, both gain 0.3, so the sums over the nodes need not add up to 1.
    for (std::size_t g = 0; g < ng; ++g)
      if (values.gate[g]) gate_p[g] += pi[s];
    for (std::size_t e = 0; e < ne; ++e)
      if (st.failed.test(e)) event_p[e] += pi[s];
  }
  std::vector<NodeProb> out;
  out.reserve(ng + ne);
  for (std::size_t g = 0; g < ng; ++g)
    if (tree_.gates[g].gate.kind != GateKind::Fdep) out.push_back({tree_.gates[g].id, gate_p[g]});
  for (std::size_t e = 0; e < ne; ++e) out.push_back({tree_.events[e].id, event_p[e]});
  return out;
}

Mttf chain_mttf(const StateSpace& space) {
  const std::size_t n = space.states.size();
  if (space.top_failed[space.initial]) return Mttf::finite(0.0);
  // Transitions of each source (sources in any order in the list).
  std::vector<std::uint32_t> begin(n + 1, 0);
  // Counts go one place up, so that the running sum turns them into start offsets. Sources 0, 0, 2
  // among three states give 0, 2, 0, 1 and then 0, 2, 2, 3; state 1 has the empty range from 2 to
  // 2.
  for (const Transition& t : space.transitions) ++begin[t.from + 1];
  for (std::size_t i = 0; i < n; ++i) begin[i + 1] += begin[i];
  std::vector<std::uint32_t> order(space.transitions.size());
  {
    // The cursors are a copy because begin must keep the range bounds for the loop over the
    // states.
    std::vector<std::uint32_t> fill(begin.begin(), begin.end() - 1);
    for (std::uint32_t j = 0; j < space.transitions.size(); ++j) order[fill[space.transitions[j].from]++] = j;
  }
  // Every transition fails at least one more event, so states taken in decreasing number of
  // failed events come after all their successors.
  std::vector<std::uint32_t> by_count(n);
  for (std::uint32_t i = 0; i < n; ++i) by_count[i] = i;
  std::vector<std::size_t> failed_count(n);
  for (std::size_t i = 0; i < n; ++i) failed_count[i] = space.states[i].failed.count();
  std::stable_sort(by_count.begin(), by_count.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return failed_count[a] > failed_count[b]; });
  // The mean time is infinite exactly when some reachable non-failed state can never reach a
  // top-failed state: a structural test, independent of how small the rates are.
  std::vector<std::uint8_t> reaches(n, 0);
  std::vector<double> x(n, 0.0);
  for (std::uint32_t s : by_count) {
    // x stays 0 here, as no time is left once the top has failed.
    if (space.top_failed[s]) {
      reaches[s] = 1;
      continue;
    }
    // The mean time is x = (1 + sum of rate * x of each successor) / (sum of rates). For two
    // events of rate 1 that must both fail, a state with one failure has 1 / 1 = 1, and the
    // initial state has (1 + 1 + 1) / 2 = 1.5.
    double exit = 0.0;
    double flow = 1.0;
    for (std::uint32_t k = begin[s]; k < begin[s + 1]; ++k) {
      const Transition& t = space.transitions[order[k]];
      exit += t.rate;
      if (reaches[t.to]) reaches[s] = 1;
      if (!space.top_failed[t.to]) flow += t.rate * x[t.to];
    }
    // This return also guards the division: a state without transitions leaves here, and one that
    // goes on has at least one positive rate in exit.
    if (!reaches[s]) return Mttf::infinite();
    x[s] = flow / exit;
  }
  return Mttf::finite(x[space.initial]);
}

// Each of these calls explores its chain anew; several queries on one tree share the stopped chain
// only through a common ChainSolver.
Outcome<double> solve(const Tree& tree) { return ChainSolver(tree).top_probability(); }
Outcome<Mttf> solve_mttf(const Tree& tree) { return ChainSolver(tree).mttf(); }
Outcome<CurveValues> solve_curve_with_density(const Tree& tree, const std::vector<double>& times) {
  return ChainSolver(tree).curve(times);
}
Outcome<std::vector<NodeProb>> node_probabilities(const Tree& tree) {
  return ChainSolver(tree).node_probabilities();
}

}  // namespace tovra::markov
