// The failure chain of a tree with dynamic gates, compiled once: its state (`MarkovState`) and
// `StepRules`, the per-state rules (event rates, functional dependencies, spare claims, priority
// order, sequence constraints, gate values) applied to a state in place. Needs model.h. Never
// changes the tree and never allocates while stepping; one instance serves one request on one
// thread (gate values are memoised in scratch arrays it owns). Every explorer of states uses
// these rules: the breadth-first chain (markov.h), the cut sequences and Monte Carlo.
//
// Two points are settled here:
//  - an FDEP whose trigger is a gate counts: after the closure over basic triggers and the
//    spare claims, every gate trigger is evaluated on the new state and the dependents of the
//    true ones fail together, repeating until nothing changes (a house-event trigger, like
//    any other input that is not a basic event or a gate, contributes nothing);
//  - a gate that lists an FDEP gate as an input sees an input that never fails.
// Sets are as wide as the tree needs (no 64-event limit) and a spare gate may hold any number
// of spares; at most 16 spare gates have claims, which the callers check before stepping.
//
// Monte Carlo steps one state hundreds of thousands of times per request, so a state is
// changed in place and gate values can be brought up to date incrementally (Values) instead of
// being evaluated anew for every state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/model.h"

namespace tovra::markov {

// Limits of the chain: states stored, and spare gates with claims.
inline constexpr std::size_t kMaxStates = 4096;
inline constexpr std::size_t kMaxSpareGates = 16;

// A set of bits (basic events, or one order flag per pand gate) as wide as the tree needs.
// Up to 128 bits live inline, so the common trees never allocate per state.
class BitSet {
 public:
  BitSet() = default;
  explicit BitSet(std::size_t bits, bool ones = false);
  BitSet(const BitSet& other);
  BitSet(BitSet&& other) noexcept;
  BitSet& operator=(const BitSet& other) {
    if (heap_ || other.heap_) return assign(other);
    bits_ = other.bits_;
    nwords_ = other.nwords_;
    for (std::size_t i = 0; i < kInlineWords; ++i) inline_[i] = other.inline_[i];
    return *this;
  }
  BitSet& operator=(BitSet&& other) noexcept;
  ~BitSet() = default;

  std::size_t size() const { return bits_; }
  std::size_t word_count() const { return nwords_; }
  const std::uint64_t* words() const { return heap_ ? heap_.get() : inline_; }
  std::uint64_t* words() { return heap_ ? heap_.get() : inline_; }

  bool test(std::size_t i) const { return (words()[i >> 6] >> (i & 63)) & 1u; }
  void set(std::size_t i) { words()[i >> 6] |= std::uint64_t{1} << (i & 63); }
  void reset(std::size_t i) { words()[i >> 6] &= ~(std::uint64_t{1} << (i & 63)); }
  void unite(const BitSet& other);               // this |= other (same size)
  bool includes(const BitSet& other) const;      // other is a subset of this
  std::size_t count() const;
  std::size_t hash() const;

  bool operator==(const BitSet& other) const;

 private:
  static constexpr std::size_t kInlineWords = 2;
  BitSet& assign(const BitSet& other);  // copy assignment when either set lives on the heap
  std::uint32_t bits_ = 0;
  std::uint32_t nwords_ = 0;
  std::uint64_t inline_[kInlineWords] = {};
  std::unique_ptr<std::uint64_t[]> heap_;
};

// The active unit of every spare gate with claims: field g belongs to spare gate g.
// kPrimary: the gate's primary; n from 1: its n-th spare (1-based position in its spares);
// kNoUnit: no unit left, the spare gate has failed. Fields of non-existent gates stay 0.
// Each gate has its own 32-bit field, so no number of spares spills into another gate.
inline constexpr std::uint32_t kPrimary = 0;
inline constexpr std::uint32_t kNoUnit = 0xFFFFFFFFu;
struct Claims {
  std::array<std::uint32_t, kMaxSpareGates> unit{};
  bool operator==(const Claims&) const = default;
};

// One state of the chain: failed basic events (bit i = event index i), one order flag per pand
// gate (bit p = pand index p; set while no input failed out of order), and the spare claims.
struct MarkovState {
  BitSet failed;
  BitSet pand_ok;
  Claims claims;
  bool operator==(const MarkovState&) const = default;
};

struct ActiveEvent {
  std::uint32_t event = 0;  // event index
  double rate = 0.0;        // base rate, > 0
};

}  // namespace tovra::markov

namespace tovra {

using markov::MarkovState;

class StepRules {
 public:
  explicit StepRules(const Tree& tree);

  const Tree& tree() const { return tree_; }
  std::size_t event_count() const { return tree_.events.size(); }
  std::size_t pand_count() const { return pand_count_; }
  std::size_t num_spare_gates() const { return spares_.size(); }

  // A resolved id: a basic event, a constant (house event; an id found nowhere is false), or a
  // gate. Lookup order: basic events, then house events, then gates.
  enum class RefKind : std::uint8_t { Event, Const, Gate };
  struct Ref {
    RefKind kind;
    std::uint32_t index;  // event or gate index; for Const 0 = false, 1 = true
  };
  Ref resolve(std::string_view id) const;
  const std::unordered_map<std::string_view, std::uint32_t>& event_index() const { return event_index_; }

  // The events that can fail by themselves with their base rates, in event order: a `rate`
  // above 0, else a `prob` strictly between 0 and 1 turned into the constant rate that reaches
  // it at task_time (task_time must be > 0 when such an event exists).
  std::vector<markov::ActiveEvent> active_events(double task_time) const;
  // Events failed from the start: no `rate` and `prob` of at least 1 (before any closure).
  markov::BitSet initial_failed() const;
  // The events that must all have failed before e may fail; empty when unconstrained.
  const std::vector<std::uint32_t>& seq_predecessors(std::uint32_t e) const { return seq_pred_[e]; }

  // The start state: initial failures closed under functional dependencies, every order flag
  // set, claims resolved from every gate on its primary.
  MarkovState start_state() const;

  static bool failed(const MarkovState& s, std::uint32_t e) { return s.failed.test(e); }
  // Whether e's rate can depend on the state (sequence predecessors, or a spare unit).
  bool has_step_conditions(std::uint32_t e) const { return !seq_pred_[e].empty() || is_spare_unit_[e]; }
  // The units (primary and spares) of every spare gate with claims that lists e as a unit: a
  // gate's claim changes only when one of its units fails, so these are the events whose
  // failure can change whether e is in use.
  std::vector<std::uint32_t> claim_partners(std::uint32_t e) const;
  // Not failed, and every sequence predecessor already failed.
  bool enabled(const MarkovState& s, std::uint32_t e) const {
    if (failed(s, e)) return false;
    return seq_pred_[e].empty() || predecessors_failed(s.failed, e);
  }
  bool predecessors_failed(const markov::BitSet& failed, std::uint32_t e) const;
  // The rate at which e fails with these claims: base rate, or base x dormancy for a spare unit
  // that no spare gate is using (a cold spare, without dormancy, gets 0).
  double state_rate(const markov::Claims& claims, std::uint32_t e, double base) const {
    return is_spare_unit_[e] ? unit_rate(claims, e, base) : base;
  }
  // The rate of e in the state, 0 when it cannot fail there (failed, waiting for predecessors,
  // or a cold standby spare).
  double transition_rate(const MarkovState& s, std::uint32_t e, double base) const {
    if (!enabled(s, e)) return 0.0;
    const double r = state_rate(s.claims, e, base);
    return r > 0.0 ? r : 0.0;
  }

  // Fails e: order flags from the state before the failure, then e and everything that fails
  // with it (functional dependencies, basic and gate triggers), and the claims that follow.
  // s must be settled, as the start state and every state reached from it by fail are.
  void fail(MarkovState& s, std::uint32_t e) const;
  // Closes a state whose `failed` set has grown and whose claims are those from before:
  // functional dependencies, claims, gate triggers, repeated until nothing changes.
  void settle(MarkovState& s) const;
  // The order flags after e fails in s (s not yet changed otherwise).
  void update_pand_ok(MarkovState& s, std::uint32_t e) const;
  // Closure of a failed set over the functional dependencies with a basic-event trigger.
  void close_basic(markov::BitSet& failed) const;
  // Claims after the failures in `failed`, starting from `claims`.
  void resolve_claims(const markov::BitSet& failed, markov::Claims& claims) const;

  // Value of a resolved id in a state (gates evaluated with sharing), and of the top.
  bool value(Ref r, const MarkovState& s) const;
  bool top(const MarkovState& s) const;

  // Gate values kept along a trajectory: computed once for a state, then brought up to date
  // after each step from the events that failed in it. Each gate keeps the number of its input
  // listings that are true; a change of an input changes the counts of the gates listing it,
  // and a gate whose value changes with its count passes the change on to its own parents, so
  // only gates above the failed events are looked at, and above those only while a value
  // changes.
  struct Values {
    std::vector<std::uint8_t> gate;     // value of each gate, `gates` order
    std::vector<std::uint32_t> count;   // true input listings of each gate, `gates` order
    std::vector<std::uint32_t> queue;   // scratch of update_values: 2 x node + new value (node:
                                        // event, or event count + gate)
  };
  void init_values(const MarkovState& s, Values& v) const;
  // Which gates update_values keeps up to date: every gate, or only the top and the gates
  // below it (the others then keep stale values).
  enum class Scope : std::uint8_t { AllGates, TopOnly };
  // `before` is the failed set of the state before the step; s is the state after it.
  void update_values(const MarkovState& s, const markov::BitSet& before, Values& v,
                     Scope scope = Scope::AllGates) const;
  bool top_value(const MarkovState& s, const Values& v) const;

 private:
  struct CGate {
    GateKind kind;
    std::uint32_t k;
    std::uint32_t first, count;  // slice of refs_
    std::uint32_t aux;           // pand index or spare index (kNone32 when not registered)
    std::uint32_t need;          // true listings at which an and/or/vote/pand-like gate fails
  };
  // A gate listing an event or a gate `times` times.
  struct ParentEdge {
    std::uint32_t gate;
    std::uint32_t times;
  };
  struct SpareGate {
    std::vector<std::uint32_t> units;  // the primary, then the spares: claim field n is units[n]
  };
  struct PandHit {  // e is first listed at position `pos` (> 0) of pand gate `gate`
    std::uint32_t pand;
    std::uint32_t gate;
    std::uint32_t pos;
  };
  static constexpr std::uint32_t kNone32 = 0xFFFFFFFFU;

  double unit_rate(const markov::Claims& claims, std::uint32_t e, double base) const;
  bool eval(Ref r, const MarkovState& s, bool all_flags) const;
  bool ref_value(Ref r, const MarkovState& s, const Values& v) const;
  template <class InputValue>
  bool gate_rule(std::uint32_t g, const MarkovState& s, bool check_pand, InputValue input) const;
  bool gate_value(std::uint32_t g, const MarkovState& s, const Values& v) const;
  bool counted_value(std::uint32_t g, std::uint32_t count, const MarkovState& s, const Values& v) const;
  bool eval_gate(std::uint32_t g, const MarkovState& s, bool all_flags) const;
  void fresh() const;

  const Tree& tree_;
  std::unordered_map<std::string_view, std::uint32_t> event_index_;
  std::unordered_map<std::string_view, Ref> ids_;  // looked up only, never walked
  std::vector<Ref> refs_;
  std::vector<CGate> gates_;
  Ref top_{RefKind::Const, 0};
  std::size_t pand_count_ = 0;
  std::vector<SpareGate> spares_;
  std::vector<std::uint8_t> is_spare_unit_;
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> unit_slots_;  // (gate, field)
  std::vector<double> dormancy_;
  std::vector<std::vector<std::uint32_t>> seq_pred_;
  std::vector<std::vector<PandHit>> pand_hits_;
  struct BasicFdep {
    std::uint32_t trigger;
    markov::BitSet deps;
  };
  struct GateFdep {
    Ref trigger;
    markov::BitSet deps;
  };
  std::vector<BasicFdep> basic_fdeps_;
  std::vector<GateFdep> gate_fdeps_;
  // Whether the failure of each event can bring more with it in a settled state: it triggers
  // a dependency, it is a unit of a spare gate, or some gate triggers a dependency.
  std::vector<std::uint8_t> may_cascade_;
  std::vector<std::uint32_t> topo_;        // gates, children before parents
  // The gates listing each node (events first, then gates: node = event, or event count +
  // gate): edges_[edge_begin_[node] .. edge_begin_[node + 1]), the gates below the top first,
  // up to below_top_end_[node].
  std::vector<std::uint32_t> edge_begin_;
  std::vector<std::uint32_t> below_top_end_;
  std::vector<ParentEdge> edges_;
  // For each gate, the count of true listings at which it fails, or kByRule when its value
  // also depends on an order flag or a claim (or it has none of its own).
  static constexpr std::uint32_t kByRule = 0xFFFFFFFFU;
  std::vector<std::uint32_t> need_;

  mutable std::uint32_t stamp_ = 0;
  mutable std::vector<std::uint32_t> memo_stamp_;
  mutable std::vector<std::uint8_t> memo_value_;
  mutable markov::BitSet add_;  // scratch of settle
};

}  // namespace tovra
