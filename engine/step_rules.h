// StepRules: a validated tree compiled once into index arrays, with the per-state rules of its
// failure chain (event rates, functional dependencies, spare claims, priority order, sequence
// constraints, gate values) applied to states in place. Needs model.h. Never changes the tree,
// never allocates while stepping; one instance serves one request on one thread (gate values
// are memoised in scratch arrays it owns).
//
// The rules are those of the Markov chain, with two points settled here as in the chain:
//  - an FDEP whose trigger is a gate counts: after the closure over basic triggers and the
//    spare claims, every gate trigger is evaluated on the new state and the dependents of the
//    true ones fail together, repeating until nothing changes (a house-event trigger, like
//    any other input that is not a basic event or a gate, contributes nothing);
//  - a gate that lists an FDEP gate as an input sees an input that never fails.
// Sets are as wide as the tree needs (no 64-event limit) and a spare gate may hold any number
// of spares; the 16-spare-gate limit of the chain is checked by the callers.
//
// Why beside markov.h: Monte Carlo steps one state hundreds of thousands of times per request,
// so here a state is changed in place and gate values are brought up to date incrementally
// instead of building a new chain state per step. The rules are the chain's, rule for rule;
// the Monte Carlo tests hold estimates to the chain's exact values on the reference trees.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/model.h"

namespace tovra {

// One state of the failure chain. `claims[g]` is the active unit of registered spare gate g:
// 0 its primary, n its n-th spare, StepRules::kNoUnit when it has run out of units.
struct RuleState {
  std::vector<std::uint64_t> failed;   // bit i: basic event i (tree `events` order)
  std::vector<std::uint64_t> pand_ok;  // bit p: no input of pand gate p failed out of order
  std::vector<std::uint16_t> claims;
  bool operator==(const RuleState&) const = default;
};

class StepRules {
 public:
  static constexpr std::uint16_t kNoUnit = 0xFFFF;

  explicit StepRules(const Tree& tree);

  std::size_t num_spare_gates() const { return spares_.size(); }

  // (event index, base rate) of the events that can fail by themselves, in event order: a
  // `rate` above 0, else a `prob` strictly between 0 and 1 turned into the constant rate that
  // reaches it at task_time.
  std::vector<std::pair<std::uint32_t, double>> active_events(double task_time) const;
  // Events failed from the start: no `rate` and `prob` of at least 1 (before any closure).
  std::vector<std::uint64_t> initial_failed() const;

  // The start state: initial failures closed under functional dependencies, every order flag
  // set, claims resolved from every gate on its primary.
  RuleState start_state() const;

  bool failed(const RuleState& s, std::uint32_t e) const {
    return (s.failed[e >> 6] >> (e & 63)) & 1U;
  }
  // Whether e's rate can depend on the state (sequence predecessors, or a spare unit).
  bool has_step_conditions(std::uint32_t e) const { return !seq_pred_[e].empty() || is_spare_unit_[e]; }
  // Not failed, and every sequence predecessor already failed.
  bool enabled(const RuleState& s, std::uint32_t e) const {
    if (failed(s, e)) return false;
    return seq_pred_[e].empty() || predecessors_failed(s, e);
  }
  // The rate at which e fails in this state: base rate, or base x dormancy for a spare unit
  // that no spare gate is using (a cold spare, without dormancy, gets 0).
  double state_rate(const RuleState& s, std::uint32_t e, double base) const {
    return is_spare_unit_[e] ? unit_rate(s, e, base) : base;
  }

  // Fails e: order flags from the state before the failure, then e and everything that fails
  // with it (functional dependencies, basic and other triggers), and the claims that follow.
  void fail(RuleState& s, std::uint32_t e) const;
  // Closes a state whose `failed` set has grown and whose claims are those from before:
  // functional dependencies, claims, non-basic triggers, repeated until nothing changes.
  void settle(RuleState& s) const;
  // The order flags after e fails in s (s not yet changed).
  void update_pand_ok(RuleState& s, std::uint32_t e) const;

  bool top(const RuleState& s) const;

  // Gate values kept along a trajectory: computed once for a state, then brought up to date
  // after each step by re-evaluating, children before parents, only the gates above the events
  // that failed in it, and above those only while a value changes.
  struct Values {
    std::vector<std::uint8_t> gate;    // value of each gate, `gates` order
    std::vector<std::uint8_t> queued;  // scratch of update_values
    std::vector<std::uint32_t> heap;   // scratch: topological positions to evaluate
  };
  void init_values(const RuleState& s, Values& v) const;
  // `before` is the failed set of the state before the step; s is the state after it.
  void update_values(const RuleState& s, const std::vector<std::uint64_t>& before, Values& v) const;
  bool top_value(const RuleState& s, const Values& v) const;

 private:
  enum class RefKind : std::uint8_t { Event, Const, Gate };
  struct Ref {
    RefKind kind;
    std::uint32_t index;  // event or gate index; for Const 0 = false, 1 = true
  };
  struct CGate {
    GateKind kind;
    std::uint32_t k;
    std::uint32_t first, count;  // slice of refs_
    std::uint32_t aux;           // pand index or spare index (kNone32 when not registered)
  };
  struct SpareGate {
    std::uint32_t primary;
    std::vector<std::uint32_t> spares;
  };
  struct PandHit {  // e is first listed at position `pos` (> 0) of pand gate `gate`
    std::uint32_t pand;
    std::uint32_t gate;
    std::uint32_t pos;
  };
  static constexpr std::uint32_t kNone32 = 0xFFFFFFFFU;

  Ref resolve(const std::string& id) const;
  bool predecessors_failed(const RuleState& s, std::uint32_t e) const;
  double unit_rate(const RuleState& s, std::uint32_t e, double base) const;
  bool eval(Ref r, const RuleState& s, bool all_flags) const;
  bool ref_value(Ref r, const RuleState& s, const Values& v) const;
  template <class InputValue>
  bool gate_rule(std::uint32_t g, const RuleState& s, bool check_pand, InputValue input) const;
  bool gate_value(std::uint32_t g, const RuleState& s, const Values& v) const;
  void enqueue_parents(const std::vector<std::uint32_t>& parents, Values& v) const;
  bool eval_gate(std::uint32_t g, const RuleState& s, bool all_flags) const;
  void close_basic(std::vector<std::uint64_t>& failed) const;
  void resolve_claims(const std::vector<std::uint64_t>& failed,
                      std::vector<std::uint16_t>& claims) const;
  bool unit_failed(const std::vector<std::uint64_t>& failed, std::uint32_t e) const {
    return (failed[e >> 6] >> (e & 63)) & 1U;
  }
  void fresh() const { ++stamp_; if (stamp_ == 0) { std::fill(memo_stamp_.begin(), memo_stamp_.end(), 0U); stamp_ = 1; } }

  const Tree& tree_;
  std::size_t words_ = 1;
  std::unordered_map<std::string_view, Ref> ids_;  // looked up only, never walked
  std::vector<Ref> refs_;
  std::vector<CGate> gates_;
  Ref top_{RefKind::Const, 0};
  std::size_t pand_count_ = 0;
  std::vector<SpareGate> spares_;
  std::vector<std::uint8_t> is_spare_unit_;
  std::vector<std::vector<std::pair<std::uint32_t, std::uint16_t>>> unit_slots_;  // (gate, field)
  std::vector<double> dormancy_;
  std::vector<std::vector<std::uint32_t>> seq_pred_;
  std::vector<std::vector<PandHit>> pand_hits_;
  struct BasicFdep {
    std::uint32_t trigger;
    std::vector<std::uint64_t> deps;
  };
  struct OtherFdep {
    Ref trigger;
    std::vector<std::uint64_t> deps;
  };
  std::vector<BasicFdep> basic_fdeps_;
  std::vector<OtherFdep> other_fdeps_;
  std::vector<std::uint32_t> topo_;        // gates, children before parents
  std::vector<std::uint32_t> topo_pos_;    // position of each gate in topo_
  std::vector<std::vector<std::uint32_t>> event_parents_;  // gates listing each event
  std::vector<std::vector<std::uint32_t>> gate_parents_;   // gates listing each gate

  mutable std::uint32_t stamp_ = 0;
  mutable std::vector<std::uint32_t> memo_stamp_;
  mutable std::vector<std::uint8_t> memo_value_;
};

}  // namespace tovra
