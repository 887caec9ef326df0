// The continuous-time Markov chain of a tree with dynamic gates: the breadth-first exploration
// of its states with the compiled per-state rules of step_rules.h (the same rules Monte Carlo
// steps with), and its transient solution by uniformization. Needs a validated Tree, which must
// outlive the model. Never changes the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/model.h"
#include "engine/step_rules.h"
#include "engine/validation_error.h"

namespace tovra::markov {

struct Transition {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  double rate = 0.0;  // always > 0
};

// The explored chain: states in breadth-first discovery order (state 0 is the initial state),
// transitions source by source and, within a source, by event index.
struct StateSpace {
  std::vector<MarkovState> states;
  std::vector<Transition> transitions;
  std::vector<std::uint32_t> transition_events;  // failing basic event of each transition
  std::vector<std::uint8_t> top_failed;          // 1 when the top gate is true in the state
  std::uint32_t initial = 0;
};

// Per time of a curve: the probability of the top-failed states, and the probability flow from
// the other states into them.
struct CurveSums {
  std::vector<double> top_mass;
  std::vector<double> flow;
};

// The chain's view of a tree: the compiled rules (StepRules, shared with Monte Carlo and the cut
// sequences) and the breadth-first exploration of the chain with its own state table.
class MarkovModel {
 public:
  explicit MarkovModel(const Tree& tree);
  MarkovModel(const MarkovModel&) = delete;
  MarkovModel& operator=(const MarkovModel&) = delete;

  const Tree& tree() const { return rules_.tree(); }
  const StepRules& rules() const { return rules_; }
  std::size_t event_count() const { return rules_.event_count(); }
  std::size_t pand_count() const { return rules_.pand_count(); }
  std::size_t spare_gate_count() const { return rules_.num_spare_gates(); }
  // The events that must all have failed before `event` may fail; empty when unconstrained.
  const std::vector<std::uint32_t>& seq_predecessors(std::uint32_t event) const {
    return rules_.seq_predecessors(event);
  }
  const std::unordered_map<std::string_view, std::uint32_t>& event_index() const { return rules_.event_index(); }

  BitSet no_events() const { return BitSet(event_count()); }
  BitSet all_pand_ok() const { return BitSet(pand_count(), true); }

  // The events that can fail with their base rates, in event order. A `prob`-only event fails
  // at -ln(1 - prob) / task_time; task_time must be > 0 when such an event exists.
  std::vector<ActiveEvent> active_events(double task_time) const { return rules_.active_events(task_time); }
  // Events with no `rate` and `prob` >= 1: failed from the start (before the FDEP closure).
  BitSet initial_failed() const { return rules_.initial_failed(); }
  // Closure over the functional dependencies whose trigger is a basic event.
  BitSet fdep_closure(BitSet failed) const {
    rules_.close_basic(failed);
    return failed;
  }
  // Value of a basic event, house event or gate (found by id) in a state, and of the top.
  bool eval(std::string_view id, const MarkovState& state) const { return rules_.value(rules_.resolve(id), state); }
  bool eval_top(const MarkovState& state) const { return rules_.top(state); }
  // Value of every gate in a state, one entry per entry of the tree's `gates`.
  void eval_gates(const MarkovState& state, StepRules::Values& values) const { rules_.init_values(state, values); }
  // Rate of `event` in a state with these claims: the base rate, or base rate x dormancy for a
  // spare unit that is the active unit of no spare gate.
  double state_rate(std::uint32_t event, const Claims& claims, double base_rate) const {
    return rules_.state_rate(claims, event, base_rate);
  }
  // Claims after the failures in `failed`, starting from `claims`.
  Claims resolve_claims(const BitSet& failed, Claims claims) const {
    rules_.resolve_claims(failed, claims);
    return claims;
  }

  // The per-state operations below need at most kMaxSpareGates spare gates; callers refuse
  // larger trees first (an internal failure is thrown otherwise).
  //
  // Closure over basic-event triggers, claims, then every FDEP whose trigger is a gate that is
  // true fails its dependents, repeated until nothing changes.
  void settle(MarkovState& state) const { rules_.settle(state); }
  // The start state: settled initial failures, every order flag set, every gate on its primary.
  MarkovState initial_state() const { return rules_.start_state(); }
  // The rate of `event` in the state; 0 when it cannot fail there (failed, waiting for
  // predecessors, or a cold standby spare).
  double transition_rate(std::uint32_t event, const MarkovState& state, double base_rate) const {
    return rules_.transition_rate(state, event, base_rate);
  }
  // The state after `event` fails in `state` (flags from the old state, then settled).
  MarkovState successor(const MarkovState& state, std::uint32_t event) const {
    MarkovState next = state;
    rules_.fail(next, event);
    return next;
  }

  // Explores the chain breadth-first. `too_many_states` with the number of spare gates when
  // there are more than 16 of them, or with 4096 when a 4097th state would be needed.
  std::variant<StateSpace, ValidationError> build_state_space_impl(bool stop_at_top,
                                                                   double task_time) const;

  // Transient distributions by uniformization (one entry per state), one sequence of steps
  // shared by all the times, ending early once the distribution no longer changes.
  // `too_many_states` when the steps reach their cap first; its count is the number of steps
  // the answer would need, always above the cap (and so above any state count).
  std::variant<std::vector<double>, ValidationError> state_distribution(const StateSpace& space,
                                                                        double t) const;
  std::variant<std::vector<std::vector<double>>, ValidationError> transient_distributions(
      const StateSpace& space, const std::vector<double>& times) const;
  // The same sweep for a curve, keeping per time only the probability of the top-failed states
  // and the flow into them (their derivative), so that memory follows the number of times.
  std::variant<CurveSums, ValidationError> curve_sums(const StateSpace& space,
                                                      const std::vector<double>& times) const;

 private:
  StepRules rules_;
};

// The Poisson window of mean lambda: index `left` has weight weights[0]; the mode has weight
// exactly 1; `total` is the sum of the weights. Every caller passes eps = 1e-14.
struct PoissonWindow {
  std::uint64_t left = 0;
  std::vector<double> weights;
  double total = 1.0;
  std::uint64_t right() const { return left + weights.size() - 1; }
};
PoissonWindow poisson_weights(double lambda, double eps);

// Caps of the uniformization steps: at most kMaxUniformizationSteps, and at most
// kMaxUniformizationWork visits of states and transitions in all (about a second), but never
// fewer than kMinUniformizationSteps.
inline constexpr std::uint64_t kMaxUniformizationSteps = 10'000'000;
inline constexpr std::uint64_t kMaxUniformizationWork = 1'000'000'000;
inline constexpr std::uint64_t kMinUniformizationSteps = 10'000;

}  // namespace tovra::markov
