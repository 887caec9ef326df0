// The continuous-time Markov chain of a tree with dynamic gates: the indexed model of the tree
// with the per-state rules (gate values, rates, spare claims, priority order, functional
// dependencies) and the breadth-first exploration of the chain. Needs a validated Tree, which
// must outlive the model. Never changes the tree, and keeps no mutable state after construction.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/model.h"
#include "engine/validation_error.h"

namespace tovra::markov {

// Limits of the chain: states stored, and registered spare gates.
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
  BitSet& operator=(const BitSet& other);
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
  std::uint32_t bits_ = 0;
  std::uint32_t nwords_ = 0;
  std::uint64_t inline_[kInlineWords] = {};
  std::unique_ptr<std::uint64_t[]> heap_;
};

// The active unit of every registered spare gate: field g belongs to spare gate g.
// kPrimary: the gate's primary; n from 1: its n-th spare (1-based position in `spares`);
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

struct ActiveEvent {
  std::uint32_t event = 0;  // event index
  double rate = 0.0;        // base rate, > 0
};

struct SpareGate {
  std::uint32_t primary = 0;           // event index of the first basic-event input
  std::vector<std::uint32_t> spares;   // event indices of the other basic-event inputs
};

// A resolved node id: basic event, house event, gate, or an id found nowhere (always false).
enum class NodeKind : std::uint8_t { Event, House, Gate, Unknown };
struct NodeRef {
  NodeKind kind = NodeKind::Unknown;
  std::uint32_t index = 0;  // event index, house position or gate position in `gates`
};

class MarkovModel {
 public:
  explicit MarkovModel(const Tree& tree);
  ~MarkovModel();
  MarkovModel(const MarkovModel&) = delete;
  MarkovModel& operator=(const MarkovModel&) = delete;

  const Tree& tree() const { return tree_; }
  std::size_t event_count() const { return tree_.events.size(); }
  std::size_t pand_count() const { return pand_gate_count_; }
  const std::vector<SpareGate>& spare_gates() const { return spare_gates_; }
  std::size_t spare_gate_count() const { return spare_gates_.size(); }
  bool is_spare_unit(std::uint32_t event) const { return is_spare_unit_[event] != 0; }
  // The events that must all have failed before `event` may fail; empty when unconstrained.
  const std::vector<std::uint32_t>& seq_predecessors(std::uint32_t event) const;
  bool predecessors_failed(std::uint32_t event, const BitSet& failed) const;
  // Resolves an id: basic events first, then house events, then gates.
  NodeRef node(std::string_view id) const;
  const std::unordered_map<std::string_view, std::uint32_t>& event_index() const { return event_index_; }

  BitSet no_events() const { return BitSet(event_count()); }
  BitSet all_pand_ok() const { return BitSet(pand_count(), true); }

  // The events that can fail with their base rates, in event order. A `prob`-only event fails
  // at -ln(1 - prob) / task_time; task_time must be > 0 when such an event exists.
  std::vector<ActiveEvent> active_events(double task_time) const;
  // Events with no `rate` and `prob` >= 1: failed from the start (before the FDEP closure).
  BitSet initial_failed() const;
  // Closure over the functional dependencies whose trigger is a basic event.
  BitSet fdep_closure(BitSet failed) const;
  // Value of a node in a state. Gates are evaluated bottom-up with sharing.
  bool eval(NodeRef node, const MarkovState& state) const;
  bool eval(std::string_view id, const MarkovState& state) const { return eval(node(id), state); }
  bool eval_top(const MarkovState& state) const { return eval(top_, state); }
  // Value of every gate in a state, one entry per entry of the tree's `gates`.
  void eval_gates(const MarkovState& state, std::vector<std::uint8_t>& values) const;
  // Rate of `event` in a state with these claims: the base rate, or base rate x dormancy for a
  // spare unit that is the active unit of no spare gate.
  double state_rate(std::uint32_t event, const Claims& claims, double base_rate) const;
  // Order flags after `event` fails in a state whose failed set is `failed_before`.
  BitSet update_pand_ok(std::uint32_t event, const BitSet& failed_before, BitSet pand_ok,
                        const Claims& claims) const;
  // Claims after the failures in `failed`, starting from `claims`.
  Claims resolve_claims(const BitSet& failed, Claims claims) const;

  // The per-state operations below need at most kMaxSpareGates registered spare gates; callers
  // refuse larger trees first (an internal failure is thrown otherwise).
  //
  // The complete per-state rule, shared by every explorer of states (chain, Monte Carlo, cut
  // sequences): closure over basic-event triggers, claims, then every FDEP whose trigger is a
  // gate that is true fails its dependents, repeated until nothing changes.
  void settle(MarkovState& state) const;
  // The start state: settled initial failures, every order flag set, every gate on its primary.
  MarkovState initial_state() const;
  // Whether `event` (not yet failed, predecessors failed) may fail in the state at all, and its
  // rate there; 0 when it cannot (failed, waiting for predecessors, or a cold standby spare).
  double transition_rate(std::uint32_t event, const MarkovState& state, double base_rate) const;
  // The state after `event` fails in `state` (flags from the old state, then settled).
  MarkovState successor(const MarkovState& state, std::uint32_t event) const;

  // Explores the chain breadth-first. `too_many_states` with the number of spare gates when
  // there are more than 16 of them, or with 4096 when a 4097th state would be needed.
  std::variant<StateSpace, ValidationError> build_state_space_impl(bool stop_at_top,
                                                                   double task_time) const;

  // Transient distributions by uniformization (one entry per state). `too_many_states` (with
  // the number of states) when lambda x t is not finite or would need more than 10 million
  // steps. `transient_distributions` shares one sequence of steps among all the times.
  std::variant<std::vector<double>, ValidationError> state_distribution(const StateSpace& space,
                                                                        double t) const;
  std::variant<std::vector<std::vector<double>>, ValidationError> transient_distributions(
      const StateSpace& space, const std::vector<double>& times) const;

  // The tree compiled into index arrays (internal to the chain's implementation).
  struct Compiled;

 private:
  const Tree& tree_;
  std::unordered_map<std::string_view, std::uint32_t> event_index_;
  std::size_t pand_gate_count_ = 0;
  std::vector<SpareGate> spare_gates_;
  std::vector<std::uint8_t> is_spare_unit_;
  NodeRef top_;
  std::unique_ptr<Compiled> c_;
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

// Largest number of uniformization steps taken before answering `too_many_states`.
inline constexpr std::uint64_t kMaxUniformizationSteps = 10'000'000;

}  // namespace tovra::markov
