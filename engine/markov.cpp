#include "engine/markov.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/failure.h"

namespace tovra::markov {

// ---------------------------------------------------------------------------------------------
// BitSet

BitSet::BitSet(std::size_t bits, bool ones)
    : bits_(static_cast<std::uint32_t>(bits)), nwords_(static_cast<std::uint32_t>((bits + 63) / 64)) {
  if (nwords_ > kInlineWords) heap_.reset(new std::uint64_t[nwords_]());
  if (ones && bits_ > 0) {
    std::uint64_t* w = words();
    for (std::uint32_t i = 0; i < nwords_; ++i) w[i] = ~std::uint64_t{0};
    const std::uint32_t tail = bits_ & 63;  // keep the bits past the end clear
    if (tail != 0) w[nwords_ - 1] = (std::uint64_t{1} << tail) - 1;
  }
}

BitSet::BitSet(const BitSet& other) : bits_(other.bits_), nwords_(other.nwords_) {
  if (other.heap_) {
    heap_.reset(new std::uint64_t[nwords_]);
    std::memcpy(heap_.get(), other.heap_.get(), nwords_ * sizeof(std::uint64_t));
  } else {
    std::memcpy(inline_, other.inline_, sizeof inline_);
  }
}

BitSet::BitSet(BitSet&& other) noexcept
    : bits_(other.bits_), nwords_(other.nwords_), heap_(std::move(other.heap_)) {
  std::memcpy(inline_, other.inline_, sizeof inline_);
}

BitSet& BitSet::operator=(const BitSet& other) {
  if (this == &other) return *this;
  if (other.heap_) {
    if (!heap_ || nwords_ != other.nwords_) heap_.reset(new std::uint64_t[other.nwords_]);
    std::memcpy(heap_.get(), other.heap_.get(), other.nwords_ * sizeof(std::uint64_t));
  } else {
    heap_.reset();
    std::memcpy(inline_, other.inline_, sizeof inline_);
  }
  bits_ = other.bits_;
  nwords_ = other.nwords_;
  return *this;
}

BitSet& BitSet::operator=(BitSet&& other) noexcept {
  bits_ = other.bits_;
  nwords_ = other.nwords_;
  heap_ = std::move(other.heap_);
  std::memcpy(inline_, other.inline_, sizeof inline_);
  return *this;
}

void BitSet::unite(const BitSet& other) {
  assert(other.nwords_ == nwords_ && "BitSet::unite: sets of different widths");
  std::uint64_t* w = words();
  const std::uint64_t* o = other.words();
  for (std::uint32_t i = 0; i < nwords_; ++i) w[i] |= o[i];
}

bool BitSet::includes(const BitSet& other) const {
  assert(other.nwords_ == nwords_ && "BitSet::includes: sets of different widths");
  const std::uint64_t* w = words();
  const std::uint64_t* o = other.words();
  for (std::uint32_t i = 0; i < nwords_; ++i)
    if ((o[i] & ~w[i]) != 0) return false;
  return true;
}

std::size_t BitSet::count() const {
  std::size_t n = 0;
  const std::uint64_t* w = words();
  for (std::uint32_t i = 0; i < nwords_; ++i) n += static_cast<std::size_t>(std::popcount(w[i]));
  return n;
}

namespace {
inline std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  return h;
}
}  // namespace

std::size_t BitSet::hash() const {
  std::uint64_t h = bits_;
  const std::uint64_t* w = words();
  for (std::uint32_t i = 0; i < nwords_; ++i) h = mix(h, w[i]);
  return static_cast<std::size_t>(h);
}

bool BitSet::operator==(const BitSet& other) const {
  if (bits_ != other.bits_) return false;
  return std::memcmp(words(), other.words(), nwords_ * sizeof(std::uint64_t)) == 0;
}

// ---------------------------------------------------------------------------------------------
// The tree compiled into index arrays.

namespace {
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

struct PandCheck {
  std::uint32_t pand;      // pand index
  std::uint32_t gate;      // gate position
  std::uint32_t position;  // first position of the event among the gate's inputs (> 0)
};

struct UnitRole {
  std::uint32_t spare_gate;  // spare index
  std::uint32_t field;       // claim field value at which the event is the gate's active unit
};

struct GateFdep {
  std::uint32_t trigger_gate;  // gate position (its cone is precomputed)
  BitSet dependents;
};
}  // namespace

struct MarkovModel::Compiled {
  // Gates: kind, vote threshold, inputs as resolved references (flattened with offsets).
  std::vector<GateKind> kind;
  std::vector<std::uint32_t> k;
  std::vector<std::uint32_t> input_begin;  // size gates + 1
  std::vector<NodeRef> inputs;
  std::vector<std::uint32_t> pand_of_gate;   // pand index or kNone
  std::vector<std::uint32_t> spare_of_gate;  // spare index or kNone (unregistered)
  std::vector<std::uint8_t> house_on;        // per house event
  // Gates in an order where every gate comes after the gates it lists.
  std::vector<std::uint32_t> topo;
  std::vector<std::uint32_t> topo_pos;
  // Gate lists in that order, each the gates a root depends on (root included).
  std::vector<std::vector<std::uint32_t>> cones;
  std::vector<std::uint32_t> cone_of_gate;  // cone index or kNone
  // Per event: pand gates whose order the event's failure may break, its roles as a spare unit,
  // its sequence predecessors.
  std::vector<std::vector<PandCheck>> pand_checks;
  std::vector<std::vector<UnitRole>> unit_roles;
  std::vector<std::vector<std::uint32_t>> seq_pred;
  // Functional dependencies with a basic-event trigger, and with a gate trigger.
  std::vector<std::pair<std::uint32_t, BitSet>> fdeps;
  std::vector<GateFdep> gate_fdeps;
  std::unordered_map<std::string_view, std::uint32_t> house_index;
  std::unordered_map<std::string_view, std::uint32_t> gate_index;
};

namespace {

bool input_value(const MarkovModel::Compiled& c, const NodeRef& r, const BitSet& failed,
                 const std::uint8_t* vals) {
  switch (r.kind) {
    case NodeKind::Event: return failed.test(r.index);
    case NodeKind::House: return c.house_on[r.index] != 0;
    case NodeKind::Gate: return vals[r.index] != 0;
    case NodeKind::Unknown: return false;
  }
  return false;
}

// The value of gate g from the values of its inputs; each case says when the gate fails.
bool gate_value(const MarkovModel::Compiled& c, std::uint32_t g, const BitSet& failed,
                const BitSet& pand_ok, const Claims& claims, const std::uint8_t* vals) {
  const std::uint32_t b = c.input_begin[g];
  const std::uint32_t e = c.input_begin[g + 1];
  switch (c.kind[g]) {
    case GateKind::And:
    case GateKind::Inhibit:
    case GateKind::Seq:  // fails when every input has failed (the order is enforced by rates)
      for (std::uint32_t i = b; i < e; ++i)
        if (!input_value(c, c.inputs[i], failed, vals)) return false;
      return true;
    case GateKind::Or:  // fails when some input has failed
      for (std::uint32_t i = b; i < e; ++i)
        if (input_value(c, c.inputs[i], failed, vals)) return true;
      return false;
    case GateKind::Vote: {  // fails when at least k inputs have failed
      std::uint64_t n = 0;
      for (std::uint32_t i = b; i < e; ++i) n += input_value(c, c.inputs[i], failed, vals) ? 1 : 0;
      return n >= c.k[g];
    }
    case GateKind::Pand:  // fails when every input has failed and none failed out of order
      for (std::uint32_t i = b; i < e; ++i)
        if (!input_value(c, c.inputs[i], failed, vals)) return false;
      return pand_ok.test(c.pand_of_gate[g]);
    case GateKind::Spare: {  // fails when it has no usable unit left
      const std::uint32_t s = c.spare_of_gate[g];
      if (s == kNone) throw EngineFailure("spare gate without basic-event inputs reached the chain");
      if (s >= kMaxSpareGates) throw EngineFailure("spare gate beyond the claim limit reached the chain");
      return claims.unit[s] == kNoUnit;
    }
    case GateKind::Fdep:  // a functional dependency has no value of its own: never fails
      return false;
  }
  return false;
}

thread_local std::vector<std::uint8_t> t_vals;

std::uint8_t* scratch(std::size_t gates) {
  if (t_vals.size() < gates) t_vals.resize(gates);
  return t_vals.data();
}

}  // namespace

MarkovModel::~MarkovModel() = default;

MarkovModel::MarkovModel(const Tree& tree) : tree_(tree), c_(std::make_unique<Compiled>()) {
  Compiled& c = *c_;
  const std::size_t ng = tree.gates.size();
  const std::size_t ne = tree.events.size();

  // 1. Indexes of the ids.
  for (std::uint32_t i = 0; i < ne; ++i) event_index_.emplace(tree.events[i].id, i);
  auto& house_index = c.house_index;
  for (std::uint32_t i = 0; i < tree.houses.size(); ++i) house_index.emplace(tree.houses[i].id, i);
  auto& gate_index = c.gate_index;
  for (std::uint32_t i = 0; i < ng; ++i) gate_index.emplace(tree.gates[i].id, i);
  c.house_on.resize(tree.houses.size());
  for (std::size_t i = 0; i < tree.houses.size(); ++i) c.house_on[i] = tree.houses[i].state ? 1 : 0;

  auto resolve = [&](std::string_view id) -> NodeRef {
    if (auto it = event_index_.find(id); it != event_index_.end()) return {NodeKind::Event, it->second};
    if (auto it = house_index.find(id); it != house_index.end()) return {NodeKind::House, it->second};
    if (auto it = gate_index.find(id); it != gate_index.end()) return {NodeKind::Gate, it->second};
    return {NodeKind::Unknown, 0};
  };
  c.kind.resize(ng);
  c.k.resize(ng);
  c.input_begin.resize(ng + 1);
  c.pand_of_gate.assign(ng, kNone);
  c.spare_of_gate.assign(ng, kNone);
  for (std::uint32_t g = 0; g < ng; ++g) {
    const Gate& gate = tree.gates[g];
    c.kind[g] = gate.gate.kind;
    c.k[g] = gate.gate.k;
    c.input_begin[g] = static_cast<std::uint32_t>(c.inputs.size());
    for (const std::string& in : gate.inputs) c.inputs.push_back(resolve(in));
    if (gate.gate.kind == GateKind::Pand) c.pand_of_gate[g] = static_cast<std::uint32_t>(pand_gate_count_++);
  }
  c.input_begin[ng] = static_cast<std::uint32_t>(c.inputs.size());
  top_ = resolve(tree.top);

  // Gates children first, by an explicit-stack depth-first walk (nesting follows the input).
  c.topo_pos.assign(ng, kNone);
  {
    std::vector<std::uint8_t> mark(ng, 0);  // 0 new, 1 on the stack, 2 done
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;
    for (std::uint32_t root = 0; root < ng; ++root) {
      if (mark[root] != 0) continue;
      stack.push_back({root, c.input_begin[root]});
      mark[root] = 1;
      while (!stack.empty()) {
        auto& [g, next] = stack.back();
        if (next < c.input_begin[g + 1]) {
          const NodeRef r = c.inputs[next++];
          if (r.kind != NodeKind::Gate) continue;
          if (mark[r.index] == 1) throw EngineFailure("cycle among gates reached the chain");
          if (mark[r.index] == 0) {
            mark[r.index] = 1;
            stack.push_back({r.index, c.input_begin[r.index]});
          }
          continue;
        }
        mark[g] = 2;
        c.topo_pos[g] = static_cast<std::uint32_t>(c.topo.size());
        c.topo.push_back(g);
        stack.pop_back();
      }
    }
  }
  c.cone_of_gate.assign(ng, kNone);
  auto cone_for = [&](std::uint32_t root) -> std::uint32_t {
    if (c.cone_of_gate[root] != kNone) return c.cone_of_gate[root];
    std::vector<std::uint8_t> seen(ng, 0);
    std::vector<std::uint32_t> todo{root}, members;
    seen[root] = 1;
    while (!todo.empty()) {
      const std::uint32_t g = todo.back();
      todo.pop_back();
      members.push_back(g);
      for (std::uint32_t i = c.input_begin[g]; i < c.input_begin[g + 1]; ++i) {
        const NodeRef r = c.inputs[i];
        if (r.kind == NodeKind::Gate && !seen[r.index]) {
          seen[r.index] = 1;
          todo.push_back(r.index);
        }
      }
    }
    std::sort(members.begin(), members.end(),
              [&](std::uint32_t a, std::uint32_t b) { return c.topo_pos[a] < c.topo_pos[b]; });
    c.cones.push_back(std::move(members));
    c.cone_of_gate[root] = static_cast<std::uint32_t>(c.cones.size() - 1);
    return c.cone_of_gate[root];
  };
  if (top_.kind == NodeKind::Gate) cone_for(top_.index);

  // 2. Spare gates in `gates` order; only their basic-event inputs count.
  is_spare_unit_.assign(ne, 0);
  c.unit_roles.resize(ne);
  for (std::uint32_t g = 0; g < ng; ++g) {
    if (c.kind[g] != GateKind::Spare) continue;
    std::vector<std::uint32_t> units;
    for (std::uint32_t i = c.input_begin[g]; i < c.input_begin[g + 1]; ++i)
      if (c.inputs[i].kind == NodeKind::Event) units.push_back(c.inputs[i].index);
    if (units.empty()) continue;
    SpareGate sg;
    sg.primary = units[0];
    sg.spares.assign(units.begin() + 1, units.end());
    const auto s = static_cast<std::uint32_t>(spare_gates_.size());
    for (std::uint32_t e : sg.spares) is_spare_unit_[e] = 1;
    c.unit_roles[sg.primary].push_back({s, kPrimary});
    for (std::uint32_t n = 0; n < sg.spares.size(); ++n) c.unit_roles[sg.spares[n]].push_back({s, n + 1});
    c.spare_of_gate[g] = s;
    spare_gates_.push_back(std::move(sg));
  }

  // 3. Sequence constraints. An event that is a later input of several seq gates keeps the
  // list of the last of them in `gates` order: a later SEQ replaces earlier predecessors
  // instead of adding to them (kept on purpose, though other tools merge the lists).
  c.seq_pred.resize(ne);
  for (std::uint32_t g = 0; g < ng; ++g) {
    if (c.kind[g] != GateKind::Seq) continue;
    const std::uint32_t b = c.input_begin[g];
    for (std::uint32_t j = b + 1; j < c.input_begin[g + 1]; ++j) {
      if (c.inputs[j].kind != NodeKind::Event) continue;
      std::vector<std::uint32_t> pred;
      for (std::uint32_t i = b; i < j; ++i)
        if (c.inputs[i].kind == NodeKind::Event) pred.push_back(c.inputs[i].index);
      c.seq_pred[c.inputs[j].index] = std::move(pred);
    }
  }

  // 4. Functional dependencies: the first input triggers, the basic events among the others
  // depend. A gate trigger counts as well: it fails its dependents once it is true.
  for (std::uint32_t g = 0; g < ng; ++g) {
    if (c.kind[g] != GateKind::Fdep) continue;
    const std::uint32_t b = c.input_begin[g];
    if (b == c.input_begin[g + 1]) continue;
    BitSet deps(ne);
    for (std::uint32_t i = b + 1; i < c.input_begin[g + 1]; ++i)
      if (c.inputs[i].kind == NodeKind::Event) deps.set(c.inputs[i].index);
    const NodeRef trig = c.inputs[b];
    if (trig.kind == NodeKind::Event) {
      c.fdeps.emplace_back(trig.index, std::move(deps));
    } else if (trig.kind == NodeKind::Gate) {
      cone_for(trig.index);
      c.gate_fdeps.push_back({trig.index, std::move(deps)});
    }
  }

  // Priority order: for each event, the pand gates that list it directly, with the first
  // position at which it occurs. Only a direct basic-event input can clear a gate's flag; a
  // failure that reaches the gate through an intermediate gate never does (kept on purpose,
  // though other tools differ).
  c.pand_checks.resize(ne);
  for (std::uint32_t g = 0; g < ng; ++g) {
    if (c.kind[g] != GateKind::Pand) continue;
    const std::uint32_t b = c.input_begin[g];
    for (std::uint32_t j = b; j < c.input_begin[g + 1]; ++j) {
      const NodeRef r = c.inputs[j];
      if (r.kind != NodeKind::Event) continue;
      bool first = true;
      for (std::uint32_t i = b; i < j; ++i)
        if (c.inputs[i].kind == NodeKind::Event && c.inputs[i].index == r.index) first = false;
      if (!first || j == b) continue;
      c.pand_checks[r.index].push_back({c.pand_of_gate[g], g, j - b});
      for (std::uint32_t i = b; i < j; ++i)
        if (c.inputs[i].kind == NodeKind::Gate) cone_for(c.inputs[i].index);
    }
  }
}

NodeRef MarkovModel::node(std::string_view id) const {
  if (auto it = event_index_.find(id); it != event_index_.end()) return {NodeKind::Event, it->second};
  if (auto it = c_->house_index.find(id); it != c_->house_index.end()) return {NodeKind::House, it->second};
  if (auto it = c_->gate_index.find(id); it != c_->gate_index.end()) return {NodeKind::Gate, it->second};
  return {NodeKind::Unknown, 0};
}

const std::vector<std::uint32_t>& MarkovModel::seq_predecessors(std::uint32_t event) const {
  return c_->seq_pred[event];
}

bool MarkovModel::predecessors_failed(std::uint32_t event, const BitSet& failed) const {
  for (std::uint32_t p : c_->seq_pred[event])
    if (!failed.test(p)) return false;
  return true;
}

std::vector<ActiveEvent> MarkovModel::active_events(double task_time) const {
  std::vector<ActiveEvent> out;
  for (std::uint32_t i = 0; i < tree_.events.size(); ++i) {
    const BasicEvent& ev = tree_.events[i];
    if (ev.rate) {
      // A rate of 0 makes the event inactive even when a probability is given as well.
      if (*ev.rate > 0.0) out.push_back({i, *ev.rate});
    } else if (ev.prob && *ev.prob > 0.0 && *ev.prob < 1.0) {
      out.push_back({i, -std::log(1.0 - *ev.prob) / task_time});
    }
  }
  return out;
}

BitSet MarkovModel::initial_failed() const {
  BitSet f(event_count());
  for (std::uint32_t i = 0; i < tree_.events.size(); ++i) {
    const BasicEvent& ev = tree_.events[i];
    if (!ev.rate && ev.prob && *ev.prob >= 1.0) f.set(i);
  }
  return f;
}

BitSet MarkovModel::fdep_closure(BitSet failed) const {
  // The closure is the least fixed point, so the order of the passes does not matter.
  bool changed = !c_->fdeps.empty();
  while (changed) {
    changed = false;
    for (const auto& [trigger, deps] : c_->fdeps) {
      if (failed.test(trigger) && !failed.includes(deps)) {
        failed.unite(deps);
        changed = true;
      }
    }
  }
  return failed;
}

namespace {
bool eval_node(const MarkovModel::Compiled& c, std::size_t gate_count, const NodeRef& r,
               const BitSet& failed, const BitSet& pand_ok, const Claims& claims) {
  switch (r.kind) {
    case NodeKind::Event: return failed.test(r.index);
    case NodeKind::House: return c.house_on[r.index] != 0;
    case NodeKind::Unknown: return false;
    case NodeKind::Gate: break;
  }
  std::uint8_t* vals = scratch(gate_count);
  const std::uint32_t cone = c.cone_of_gate[r.index];
  if (cone != kNone) {
    for (std::uint32_t g : c.cones[cone]) vals[g] = gate_value(c, g, failed, pand_ok, claims, vals) ? 1 : 0;
  } else {
    // Every gate up to this one in children-first order: a superset of its cone.
    const std::uint32_t last = c.topo_pos[r.index];
    for (std::uint32_t p = 0; p <= last; ++p) {
      const std::uint32_t g = c.topo[p];
      vals[g] = gate_value(c, g, failed, pand_ok, claims, vals) ? 1 : 0;
    }
  }
  return vals[r.index] != 0;
}
}  // namespace

bool MarkovModel::eval(NodeRef node, const MarkovState& state) const {
  return eval_node(*c_, tree_.gates.size(), node, state.failed, state.pand_ok, state.claims);
}

void MarkovModel::eval_gates(const MarkovState& state, std::vector<std::uint8_t>& values) const {
  values.assign(tree_.gates.size(), 0);
  for (std::uint32_t g : c_->topo)
    values[g] = gate_value(*c_, g, state.failed, state.pand_ok, state.claims, values.data()) ? 1 : 0;
}

double MarkovModel::state_rate(std::uint32_t event, const Claims& claims, double base_rate) const {
  if (!is_spare_unit_[event]) return base_rate;
  for (const UnitRole& role : c_->unit_roles[event]) {
    if (role.spare_gate >= kMaxSpareGates) throw EngineFailure("spare gate beyond the claim limit reached the chain");
    if (claims.unit[role.spare_gate] == role.field) return base_rate;  // in use: full rate
  }
  // In standby: reduced by the dormancy factor; no factor means a cold spare.
  const std::optional<double>& d = tree_.events[event].dormancy;
  return base_rate * (d ? *d : 0.0);
}

BitSet MarkovModel::update_pand_ok(std::uint32_t event, const BitSet& failed_before, BitSet pand_ok,
                                   const Claims& claims) const {
  const Compiled& c = *c_;
  const std::vector<PandCheck>& checks = c.pand_checks[event];
  if (checks.empty()) return pand_ok;
  BitSet ones;  // every flag taken as set while testing gate inputs
  bool have_ones = false;
  for (const PandCheck& pc : checks) {
    if (!pand_ok.test(pc.pand)) continue;  // a cleared flag stays cleared
    const std::uint32_t b = c.input_begin[pc.gate];
    bool in_order = true;
    for (std::uint32_t i = b; i < b + pc.position && in_order; ++i) {
      const NodeRef r = c.inputs[i];
      if (r.kind == NodeKind::Event) {
        in_order = failed_before.test(r.index);
      } else {
        if (!have_ones) {
          ones = all_pand_ok();
          have_ones = true;
        }
        in_order = eval_node(c, tree_.gates.size(), r, failed_before, ones, claims);
      }
    }
    if (!in_order) pand_ok.reset(pc.pand);
  }
  return pand_ok;
}

Claims MarkovModel::resolve_claims(const BitSet& failed, Claims claims) const {
  const std::size_t ns = spare_gates_.size();
  if (ns == 0) return claims;
  if (ns > kMaxSpareGates) throw EngineFailure("more spare gates than the claim limit reached the chain");
  const Compiled& c = *c_;
  // Whether `unit` is the active unit of a spare gate other than `self`.
  auto in_use_elsewhere = [&](std::uint32_t unit, std::uint32_t self) {
    for (const UnitRole& role : c.unit_roles[unit])
      if (role.spare_gate != self && claims.unit[role.spare_gate] == role.field) return true;
    return false;
  };
  bool changed = true;
  while (changed) {
    changed = false;
    for (std::uint32_t g = 0; g < ns; ++g) {
      const std::uint32_t cur = claims.unit[g];
      if (cur == kNoUnit) continue;  // out of units: stays failed
      const SpareGate& sg = spare_gates_[g];
      const std::uint32_t unit = cur == kPrimary ? sg.primary : sg.spares[cur - 1];
      if (!failed.test(unit)) continue;
      // Next free spare in input order; never back to the primary.
      std::uint32_t next = kNoUnit;
      for (std::uint32_t n = 0; n < sg.spares.size(); ++n) {
        const std::uint32_t s = sg.spares[n];
        if (failed.test(s) || in_use_elsewhere(s, g)) continue;
        next = n + 1;
        break;
      }
      if (next != cur) {
        claims.unit[g] = next;
        changed = true;
      }
    }
  }
  return claims;
}

void MarkovModel::settle(MarkovState& state) const {
  const Compiled& c = *c_;
  for (;;) {
    state.failed = fdep_closure(std::move(state.failed));
    state.claims = resolve_claims(state.failed, state.claims);
    if (c.gate_fdeps.empty()) return;
    // Every gate trigger is evaluated on the same settled state; their dependents fail
    // together, and the closure repeats until no trigger adds anything.
    BitSet add(event_count());
    bool any = false;
    for (const GateFdep& f : c.gate_fdeps) {
      if (state.failed.includes(f.dependents)) continue;
      if (eval_node(c, tree_.gates.size(), {NodeKind::Gate, f.trigger_gate}, state.failed, state.pand_ok,
                    state.claims)) {
        add.unite(f.dependents);
        any = true;
      }
    }
    if (!any) return;
    state.failed.unite(add);
  }
}

MarkovState MarkovModel::initial_state() const {
  MarkovState s{initial_failed(), all_pand_ok(), Claims{}};
  settle(s);
  return s;
}

double MarkovModel::transition_rate(std::uint32_t event, const MarkovState& state, double base_rate) const {
  if (state.failed.test(event)) return 0.0;
  if (!predecessors_failed(event, state.failed)) return 0.0;
  return state_rate(event, state.claims, base_rate);
}

MarkovState MarkovModel::successor(const MarkovState& state, std::uint32_t event) const {
  MarkovState next{state.failed, update_pand_ok(event, state.failed, state.pand_ok, state.claims), state.claims};
  next.failed.set(event);
  settle(next);
  return next;
}

// ---------------------------------------------------------------------------------------------
// Exploration

namespace {

std::size_t state_hash(const MarkovState& s, std::size_t spare_count) {
  std::uint64_t h = s.failed.hash();
  h = mix(h, s.pand_ok.hash());
  for (std::size_t g = 0; g < spare_count; ++g) h = mix(h, s.claims.unit[g]);
  // Final avalanche, so the low bits used by the table depend on every bit of the state.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return static_cast<std::size_t>(h);
}

}  // namespace

std::variant<StateSpace, ValidationError> MarkovModel::build_state_space_impl(bool stop_at_top,
                                                                              double task_time) const {
  const std::size_t ns = spare_gates_.size();
  if (ns > kMaxSpareGates) return ValidationError::too_many_states(ns);
  const std::vector<ActiveEvent> rates = active_events(task_time);

  StateSpace space;
  // Flat open-addressing table of state indices, grown at half load.
  std::vector<std::int32_t> slots(64, -1);
  auto grow = [&]() {
    std::vector<std::int32_t> bigger(slots.size() * 2, -1);
    const std::size_t mask = bigger.size() - 1;
    for (std::int32_t at : slots) {
      if (at < 0) continue;
      std::size_t i = state_hash(space.states[static_cast<std::size_t>(at)], ns) & mask;
      while (bigger[i] >= 0) i = (i + 1) & mask;
      bigger[i] = at;
    }
    slots.swap(bigger);
  };
  auto find_or_add = [&](MarkovState&& s, bool& added, bool& full) -> std::uint32_t {
    const std::size_t mask = slots.size() - 1;
    std::size_t i = state_hash(s, ns) & mask;
    for (;;) {
      const std::int32_t at = slots[i];
      if (at < 0) break;
      if (space.states[static_cast<std::size_t>(at)] == s) return static_cast<std::uint32_t>(at);
      i = (i + 1) & mask;
    }
    if (space.states.size() >= kMaxStates) {
      full = true;
      return 0;
    }
    const auto idx = static_cast<std::uint32_t>(space.states.size());
    slots[i] = static_cast<std::int32_t>(idx);
    space.top_failed.push_back(eval_top(s) ? 1 : 0);
    space.states.push_back(std::move(s));
    added = true;
    if (space.states.size() * 2 > slots.size()) grow();
    return idx;
  };

  bool added = false, full = false;
  find_or_add(initial_state(), added, full);
  for (std::size_t i = 0; i < space.states.size(); ++i) {
    if (stop_at_top && space.top_failed[i]) continue;  // absorbing
    const MarkovState s = space.states[i];  // the list grows below
    for (const ActiveEvent& a : rates) {
      const double r = transition_rate(a.event, s, a.rate);
      if (!(r > 0.0)) continue;
      const std::uint32_t to = find_or_add(successor(s, a.event), added, full);
      if (full) return ValidationError::too_many_states(kMaxStates);
      space.transitions.push_back({static_cast<std::uint32_t>(i), to, r});
      space.transition_events.push_back(a.event);
    }
  }
  space.initial = 0;
  return space;
}

// ---------------------------------------------------------------------------------------------
// Uniformization

PoissonWindow poisson_weights(double lambda, double eps) {
  PoissonWindow w;
  if (!(lambda > 0.0)) {
    w.left = 0;
    w.weights = {1.0};
    w.total = 1.0;
    return w;
  }
  const auto m = static_cast<std::uint64_t>(std::floor(lambda));
  std::vector<double> up;
  {
    double g = lambda / static_cast<double>(m + 1);
    std::uint64_t i = 1;
    while (g >= eps) {
      up.push_back(g);
      g = g * (lambda / static_cast<double>(m + i + 1));
      ++i;
    }
  }
  std::vector<double> down;  // weights of m-1, m-2, ...
  {
    double g = 1.0;
    for (std::uint64_t k = m; k >= 1; --k) {
      g = (static_cast<double>(k) / lambda) * g;
      if (g < eps) break;
      down.push_back(g);
    }
  }
  w.left = m - down.size();
  w.weights.reserve(down.size() + 1 + up.size());
  w.weights.assign(down.rbegin(), down.rend());
  w.weights.push_back(1.0);
  w.weights.insert(w.weights.end(), up.begin(), up.end());
  double total = 0.0;
  for (double x : w.weights) total += x;
  w.total = total;
  return w;
}

namespace {

// The uniformized step v -> v P, with P = I + Q / Lambda, in the order of the transitions.
struct Stepper {
  std::vector<double> stay;  // 1 - q_i / Lambda
  std::vector<double> move;  // rate / Lambda per transition
  const std::vector<Transition>* trans = nullptr;

  void step(const std::vector<double>& v, std::vector<double>& out) const {
    const std::size_t n = v.size();
    for (std::size_t i = 0; i < n; ++i) out[i] = stay[i] * v[i];
    const Transition* t = trans->data();
    const std::size_t m = trans->size();
    for (std::size_t j = 0; j < m; ++j) out[t[j].to] += move[j] * v[t[j].from];
  }
};

// Exit rates and Lambda; Lambda 0 when nothing can fail.
double exit_rates(const StateSpace& space, std::vector<double>& q) {
  q.assign(space.states.size(), 0.0);
  for (const Transition& t : space.transitions) q[t.from] += t.rate;
  double lambda = 0.0;
  for (double x : q) lambda = std::max(lambda, x);
  return lambda;
}

Stepper make_stepper(const StateSpace& space, const std::vector<double>& q, double lambda) {
  Stepper s;
  s.stay.resize(q.size());
  for (std::size_t i = 0; i < q.size(); ++i) s.stay[i] = 1.0 - q[i] / lambda;
  s.move.resize(space.transitions.size());
  for (std::size_t j = 0; j < space.transitions.size(); ++j) s.move[j] = space.transitions[j].rate / lambda;
  s.trans = &space.transitions;
  return s;
}

// The window for lambda x t, or nothing when the number of steps would pass the limit.
std::optional<PoissonWindow> bounded_window(double mean) {
  if (!std::isfinite(mean) || mean > static_cast<double>(kMaxUniformizationSteps)) return std::nullopt;
  PoissonWindow w = poisson_weights(mean, 1e-14);
  if (w.right() > kMaxUniformizationSteps) return std::nullopt;
  return w;
}

}  // namespace

std::variant<std::vector<double>, ValidationError> MarkovModel::state_distribution(const StateSpace& space,
                                                                                   double t) const {
  auto r = transient_distributions(space, std::vector<double>{t});
  if (auto* e = std::get_if<ValidationError>(&r)) return *e;
  return std::move(std::get<0>(r)[0]);
}

std::variant<std::vector<std::vector<double>>, ValidationError> MarkovModel::transient_distributions(
    const StateSpace& space, const std::vector<double>& times) const {
  const std::size_t n = space.states.size();
  std::vector<std::vector<double>> result(times.size());
  if (n == 1) {
    for (auto& d : result) d = {1.0};
    return result;
  }
  std::vector<double> q;
  const double lambda = exit_rates(space, q);
  if (!(lambda > 0.0)) {
    for (auto& d : result) {
      d.assign(n, 0.0);
      d[space.initial] = 1.0;
    }
    return result;
  }
  std::vector<PoissonWindow> windows;
  windows.reserve(times.size());
  std::uint64_t k_max = 0;
  for (double t : times) {
    std::optional<PoissonWindow> w = bounded_window(t * lambda);
    if (!w) return ValidationError::too_many_states(n);
    k_max = std::max(k_max, w->right());
    windows.push_back(std::move(*w));
  }
  const Stepper stepper = make_stepper(space, q, lambda);
  std::vector<double> v(n, 0.0), next(n, 0.0);
  v[space.initial] = 1.0;
  for (auto& d : result) d.assign(n, 0.0);
  for (std::uint64_t k = 0; k <= k_max; ++k) {
    for (std::size_t j = 0; j < times.size(); ++j) {
      const PoissonWindow& w = windows[j];
      if (k < w.left || k > w.right()) continue;
      const double weight = w.weights[k - w.left] / w.total;
      std::vector<double>& d = result[j];
      for (std::size_t i = 0; i < n; ++i) d[i] += weight * v[i];
    }
    if (k < k_max) {
      stepper.step(v, next);
      v.swap(next);
    }
  }
  return result;
}

}  // namespace tovra::markov
