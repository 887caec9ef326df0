#include "engine/step_rules.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "engine/failure.h"
#include "engine/mix.h"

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

BitSet& BitSet::assign(const BitSet& other) {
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

std::size_t BitSet::hash() const {
  std::uint64_t h = bits_;
  const std::uint64_t* w = words();
  for (std::uint32_t i = 0; i < nwords_; ++i) h = hash_combine(h, w[i]);
  return static_cast<std::size_t>(h);
}

bool BitSet::operator==(const BitSet& other) const {
  if (bits_ != other.bits_) return false;
  return std::memcmp(words(), other.words(), nwords_ * sizeof(std::uint64_t)) == 0;
}

}  // namespace tovra::markov

namespace tovra {

using markov::BitSet;
using markov::Claims;
using markov::kMaxSpareGates;
using markov::kNoUnit;

namespace {

bool subset(const BitSet& a, const BitSet& b) { return b.includes(a); }

}  // namespace

StepRules::StepRules(const Tree& tree) : tree_(tree), add_(tree.events.size()) {
  const std::size_t n = tree.events.size();
  dormancy_.assign(n, 0.0);
  for (std::uint32_t i = 0; i < n; ++i) {
    const BasicEvent& ev = tree.events[i];
    event_index_.emplace(ev.id, i);
    ids_.emplace(ev.id, Ref{RefKind::Event, i});
    dormancy_[i] = ev.dormancy.value_or(0.0);
  }
  for (const HouseEvent& h : tree.houses) ids_.emplace(h.id, Ref{RefKind::Const, h.state ? 1U : 0U});
  for (std::uint32_t g = 0; g < tree.gates.size(); ++g) ids_.emplace(tree.gates[g].id, Ref{RefKind::Gate, g});

  is_spare_unit_.assign(n, 0);
  unit_slots_.assign(n, {});
  seq_pred_.assign(n, {});
  pand_hits_.assign(n, {});

  gates_.reserve(tree.gates.size());
  for (std::uint32_t g = 0; g < tree.gates.size(); ++g) {
    const Gate& gate = tree.gates[g];
    const auto listed = static_cast<std::uint32_t>(gate.inputs.size());
    const std::uint32_t need = gate.gate.kind == GateKind::Or     ? 1
                               : gate.gate.kind == GateKind::Vote ? gate.gate.k
                                                                  : listed;
    CGate c{gate.gate.kind, gate.gate.k, static_cast<std::uint32_t>(refs_.size()), listed, kNone32, need};
    for (const std::string& in : gate.inputs) refs_.push_back(resolve(in));

    switch (gate.gate.kind) {
      case GateKind::Pand: {
        c.aux = static_cast<std::uint32_t>(pand_count_++);
        // The first listing of each event decides its position; an event listed first at
        // position 0 never clears the flag. Only a direct basic-event input can clear the flag:
        // a failure that reaches the gate through an intermediate gate never does.
        for (std::uint32_t j = 0; j < c.count; ++j) {
          const Ref r = refs_[c.first + j];
          if (r.kind != RefKind::Event) continue;
          bool earlier = false;
          for (std::uint32_t i = 0; i < j; ++i) {
            const Ref q = refs_[c.first + i];
            if (q.kind == RefKind::Event && q.index == r.index) earlier = true;
          }
          if (!earlier && j > 0) pand_hits_[r.index].push_back({c.aux, g, j});
        }
        break;
      }
      case GateKind::Spare: {
        // Only the basic-event inputs count: the first is the primary, the others the spares.
        SpareGate sg;
        for (std::uint32_t j = 0; j < c.count; ++j) {
          const Ref r = refs_[c.first + j];
          if (r.kind == RefKind::Event) sg.units.push_back(r.index);
        }
        if (sg.units.empty()) break;  // no basic-event input: not registered
        if (sg.units.size() > kNoUnit)
          throw EngineFailure("spare gate " + gate.id + " lists more spares than a claim can hold");
        c.aux = static_cast<std::uint32_t>(spares_.size());
        unit_slots_[sg.units[0]].push_back({c.aux, markov::kPrimary});
        for (std::size_t j = 1; j < sg.units.size(); ++j) {
          is_spare_unit_[sg.units[j]] = 1;
          unit_slots_[sg.units[j]].push_back({c.aux, static_cast<std::uint32_t>(j)});
        }
        spares_.push_back(std::move(sg));
        break;
      }
      case GateKind::Seq: {
        // A later seq gate replaces the predecessors an earlier one gave the same event instead
        // of adding to them (kept on purpose, though other tools merge the lists).
        std::vector<std::uint32_t> before;
        for (std::uint32_t j = 0; j < c.count; ++j) {
          const Ref r = refs_[c.first + j];
          if (r.kind != RefKind::Event) continue;
          if (j >= 1) seq_pred_[r.index] = before;
          before.push_back(r.index);
        }
        break;
      }
      case GateKind::Fdep: {
        BitSet deps(n);
        for (std::uint32_t j = 1; j < c.count; ++j) {
          const Ref r = refs_[c.first + j];
          if (r.kind == RefKind::Event) deps.set(r.index);
        }
        if (c.count == 0) break;
        const Ref trigger = refs_[c.first];
        if (trigger.kind == RefKind::Event) basic_fdeps_.push_back({trigger.index, std::move(deps)});
        else if (trigger.kind == RefKind::Gate) gate_fdeps_.push_back({trigger, std::move(deps)});
        break;
      }
      default:
        break;
    }
    gates_.push_back(c);
  }
  top_ = resolve(tree.top);
  may_cascade_.assign(n, gate_fdeps_.empty() ? 0 : 1);
  for (const BasicFdep& d : basic_fdeps_) may_cascade_[d.trigger] = 1;
  for (std::uint32_t e = 0; e < n; ++e)
    if (!unit_slots_[e].empty()) may_cascade_[e] = 1;
  memo_stamp_.assign(gates_.size(), 0);
  memo_value_.assign(gates_.size(), 0);
  // The gates that fail on their count alone, with that count.
  need_.assign(gates_.size(), kByRule);
  for (std::size_t g = 0; g < gates_.size(); ++g) {
    const GateKind kind = gates_[g].kind;
    if (kind == GateKind::And || kind == GateKind::Inhibit || kind == GateKind::Seq || kind == GateKind::Or ||
        kind == GateKind::Vote)
      need_[g] = gates_[g].need;
  }

  // A topological order by iterative depth-first post-order (validation rules out cycles; a
  // gate met again on the stack is simply not descended into), then the parents.
  const std::size_t ng = gates_.size();
  std::vector<std::uint8_t> state(ng, 0);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;
  for (std::uint32_t root = 0; root < ng; ++root) {
    if (state[root]) continue;
    stack.push_back({root, 0});
    state[root] = 1;
    while (!stack.empty()) {
      auto& [g, i] = stack.back();
      if (i < gates_[g].count) {
        const Ref r = refs_[gates_[g].first + i++];
        if (r.kind == RefKind::Gate && state[r.index] == 0) {
          state[r.index] = 1;
          stack.push_back({r.index, 0});
        }
        continue;
      }
      topo_.push_back(g);
      state[g] = 2;
      stack.pop_back();
    }
  }
  // The top and the gates below it.
  std::vector<std::uint8_t> below_top(ng, 0);
  if (top_.kind == RefKind::Gate) {
    std::vector<std::uint32_t> todo{top_.index};
    below_top[top_.index] = 1;
    while (!todo.empty()) {
      const std::uint32_t g = todo.back();
      todo.pop_back();
      for (std::uint32_t i = 0; i < gates_[g].count; ++i) {
        const Ref r = refs_[gates_[g].first + i];
        if (r.kind != RefKind::Gate || below_top[r.index]) continue;
        below_top[r.index] = 1;
        todo.push_back(r.index);
      }
    }
  }
  // One edge per (input, gate) pair with the number of listings; an FDEP gate has no value of
  // its own to update, so it is nobody's parent.
  edge_begin_.assign(n + ng + 1, 0);
  auto node_of = [&](Ref r) { return r.kind == RefKind::Event ? r.index : static_cast<std::uint32_t>(n) + r.index; };
  std::vector<std::uint32_t> last(n + ng, kNone32);  // pass 0: the last gate counted for each node
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::uint32_t> fill;
    if (pass == 1) {
      for (std::size_t i = 0; i < n + ng; ++i) edge_begin_[i + 1] += edge_begin_[i];
      edges_.resize(edge_begin_[n + ng]);
      fill.assign(edge_begin_.begin(), edge_begin_.end() - 1);
    }
    for (std::uint32_t g = 0; g < ng; ++g) {
      if (gates_[g].kind == GateKind::Fdep) continue;
      for (std::uint32_t i = 0; i < gates_[g].count; ++i) {
        const Ref r = refs_[gates_[g].first + i];
        if (r.kind == RefKind::Const) continue;
        const std::uint32_t node = node_of(r);
        // Gates are visited in order, so an earlier listing of r by g made the node's last edge.
        if (pass == 0) {
          if (last[node] != g) ++edge_begin_[node + 1];
          last[node] = g;
          continue;
        }
        if (fill[node] > edge_begin_[node] && edges_[fill[node] - 1].gate == g) {
          ++edges_[fill[node] - 1].times;
        } else {
          edges_[fill[node]++] = ParentEdge{g, 1};
        }
      }
    }
  }
  below_top_end_.resize(n + ng);
  for (std::size_t node = 0; node < n + ng; ++node) {
    const auto first = edges_.begin() + edge_begin_[node];
    const auto split = std::stable_partition(first, edges_.begin() + edge_begin_[node + 1],
                                             [&](const ParentEdge& p) { return below_top[p.gate] != 0; });
    below_top_end_[node] = static_cast<std::uint32_t>(split - edges_.begin());
  }
}

void StepRules::fresh() const {
  ++stamp_;
  if (stamp_ == 0) {
    std::fill(memo_stamp_.begin(), memo_stamp_.end(), 0U);
    stamp_ = 1;
  }
}

inline bool StepRules::ref_value(Ref r, const MarkovState& s, const Values& v) const {
  switch (r.kind) {
    case RefKind::Event: return failed(s, r.index);
    case RefKind::Const: return r.index != 0;
    case RefKind::Gate: return v.gate[r.index] != 0;
  }
  return false;
}

// When a gate fails, given the values of its inputs through `input`: the one statement of the
// gate rules, shared by the incremental values and the memoised evaluation. `check_pand` false
// skips the order flags (a PAND then fails like an AND).
template <class InputValue>
bool StepRules::gate_rule(std::uint32_t gi, const MarkovState& s, bool check_pand,
                          InputValue input) const {
  const CGate& g = gates_[gi];
  const Ref* in = refs_.data() + g.first;
  switch (g.kind) {
    case GateKind::And:
    case GateKind::Inhibit:
    case GateKind::Seq:  // fails when every input has failed (the order is enforced by rates)
      for (std::uint32_t i = 0; i < g.count; ++i)
        if (!input(in[i])) return false;
      return true;
    case GateKind::Or:  // fails when some input has failed
      for (std::uint32_t i = 0; i < g.count; ++i)
        if (input(in[i])) return true;
      return false;
    case GateKind::Vote: {  // fails when at least k inputs have failed
      std::uint32_t n = 0;
      for (std::uint32_t i = 0; i < g.count && n < g.k; ++i) n += input(in[i]) ? 1 : 0;
      return n >= g.k;
    }
    case GateKind::Pand:  // fails when every input has failed and none failed out of order
      if (check_pand && !s.pand_ok.test(g.aux)) return false;
      for (std::uint32_t i = 0; i < g.count; ++i)
        if (!input(in[i])) return false;
      return true;
    case GateKind::Spare:  // fails when it has no usable unit left
      if (g.aux == kNone32) throw EngineFailure("spare gate without a basic-event input");
      if (g.aux >= kMaxSpareGates) throw EngineFailure("spare gate beyond the claim limit reached the chain");
      return s.claims.unit[g.aux] == kNoUnit;
    case GateKind::Fdep:
      return false;  // no value of its own: a reference to it never fails
  }
  return false;
}

// The value of gate g from the stored values of its inputs.
bool StepRules::gate_value(std::uint32_t gi, const MarkovState& s, const Values& v) const {
  return gate_rule(gi, s, true, [&](const Ref& r) { return ref_value(r, s, v); });
}

void StepRules::init_values(const MarkovState& s, Values& v) const {
  v.gate.assign(gates_.size(), 0);
  v.count.assign(gates_.size(), 0);
  if (v.queue.size() < event_count() + gates_.size()) v.queue.resize(event_count() + gates_.size());
  for (std::uint32_t g : topo_) {
    std::uint32_t count = 0;
    const Ref* in = refs_.data() + gates_[g].first;
    for (std::uint32_t i = 0; i < gates_[g].count; ++i) count += ref_value(in[i], s, v) ? 1 : 0;
    v.count[g] = count;
    v.gate[g] = (need_[g] != kByRule ? count >= need_[g] : gate_value(g, s, v)) ? 1 : 0;
  }
}

// The value of gate g from its count of true listings: the gate rule stated on counts (every
// listing true for and-like gates, one for or, k for vote), with the order flag of a pand; a
// spare gate reads its claim as in the rule itself.
inline bool StepRules::counted_value(std::uint32_t gi, std::uint32_t count, const MarkovState& s,
                                     const Values& v) const {
  const CGate& g = gates_[gi];
  switch (g.kind) {
    case GateKind::And:
    case GateKind::Inhibit:
    case GateKind::Seq:
    case GateKind::Or:
    case GateKind::Vote:
      return count >= g.need;
    case GateKind::Pand:
      return count >= g.need && s.pand_ok.test(g.aux);
    case GateKind::Spare:
    case GateKind::Fdep:
      break;
  }
  return gate_value(gi, s, v);
}

void StepRules::update_values(const MarkovState& s, const BitSet& before, Values& v, Scope scope) const {
  // Order flags and claims change only for gates that list a newly failed event directly, so
  // the parents of those events cover every gate whose own inputs changed. Each change of a
  // value is queued with the value it brought, so its parents count every change once; the
  // counts, and with them the values, end the same in whatever order the changes are passed on.
  // Values only grow along a trajectory, so the queue holds each event and gate at most once;
  // it grows all the same if that ever fails to hold.
  std::uint32_t* queue = v.queue.data();
  std::size_t queued = 0;
  auto push = [&](std::uint32_t change) {
    if (queued == v.queue.size()) {
      v.queue.resize(2 * v.queue.size() + 16);
      queue = v.queue.data();
    }
    queue[queued++] = change;
  };
  const std::uint64_t* now = s.failed.words();
  const std::uint64_t* old = before.words();
  for (std::size_t w = 0; w < s.failed.word_count(); ++w) {
    for (std::uint64_t changed = now[w] & ~old[w]; changed != 0; changed &= changed - 1)
      push(2 * static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(changed))) + 1);
  }
  const auto gate_node = static_cast<std::uint32_t>(event_count());
  const std::uint32_t* begin = edge_begin_.data();
  // A gate below the top lists only gates below the top: those edges keep them all exact.
  const std::uint32_t* end_of = scope == Scope::TopOnly ? below_top_end_.data() : edge_begin_.data() + 1;
  const ParentEdge* edges = edges_.data();
  std::uint32_t* count = v.count.data();
  std::uint8_t* value = v.gate.data();
  while (queued != 0) {
    const std::uint32_t change = queue[--queued];
    // Every parent's count gains (or loses) the node's listings.
    const std::uint32_t delta = (change & 1) != 0 ? 1 : ~std::uint32_t{0};
    const std::uint32_t node = change >> 1;
    const ParentEdge* end = edges + end_of[node];
    for (const ParentEdge* p = edges + begin[node]; p != end; ++p) {
      const std::uint32_t g = p->gate;
      const std::uint32_t c = count[g] + delta * p->times;
      count[g] = c;
      const std::uint32_t need = need_[g];
      const std::uint8_t now_value = (need != kByRule ? c >= need : counted_value(g, c, s, v)) ? 1 : 0;
      if (now_value == value[g]) continue;
      value[g] = now_value;
      push(2 * (gate_node + g) + now_value);
    }
  }
}

bool StepRules::top_value(const MarkovState& s, const Values& v) const { return ref_value(top_, s, v); }

StepRules::Ref StepRules::resolve(std::string_view id) const {
  auto it = ids_.find(id);
  if (it == ids_.end()) return Ref{RefKind::Const, 0};  // an id found nowhere is false
  return it->second;
}

std::vector<markov::ActiveEvent> StepRules::active_events(double task_time) const {
  std::vector<markov::ActiveEvent> out;
  for (std::uint32_t i = 0; i < tree_.events.size(); ++i) {
    const BasicEvent& ev = tree_.events[i];
    if (ev.rate) {
      // A rate of 0 makes the event inactive even when a probability is given as well.
      if (*ev.rate > 0) out.push_back({i, *ev.rate});
    } else if (ev.prob && *ev.prob > 0 && *ev.prob < 1) {
      // -ln(1 - p) / T: the constant rate that reaches p at the mission time.
      out.push_back({i, -std::log(1.0 - *ev.prob) / task_time});
    }
  }
  return out;
}

BitSet StepRules::initial_failed() const {
  BitSet f(tree_.events.size());
  for (std::uint32_t i = 0; i < tree_.events.size(); ++i) {
    const BasicEvent& ev = tree_.events[i];
    if (!ev.rate && ev.prob && *ev.prob >= 1) f.set(i);
  }
  return f;
}

MarkovState StepRules::start_state() const {
  MarkovState s{initial_failed(), BitSet(pand_count_, true), Claims{}};
  settle(s);
  return s;
}

bool StepRules::predecessors_failed(const BitSet& failed, std::uint32_t e) const {
  for (std::uint32_t p : seq_pred_[e])
    if (!failed.test(p)) return false;
  return true;
}

std::vector<std::uint32_t> StepRules::claim_partners(std::uint32_t e) const {
  std::vector<std::uint32_t> out;
  for (const auto& [g, field] : unit_slots_[e]) out.insert(out.end(), spares_[g].units.begin(), spares_[g].units.end());
  return out;
}

double StepRules::unit_rate(const Claims& claims, std::uint32_t e, double base) const {
  for (const auto& [g, field] : unit_slots_[e]) {
    if (g >= kMaxSpareGates) throw EngineFailure("spare gate beyond the claim limit reached the chain");
    if (claims.unit[g] == field) return base;  // the active unit of some spare gate
  }
  return base * dormancy_[e];  // standby: cold (0), warm, or hot (1)
}

void StepRules::close_basic(BitSet& f) const {
  // The closure is the least fixed point, so the order of the passes does not matter.
  bool changed = !basic_fdeps_.empty();
  while (changed) {
    changed = false;
    for (const BasicFdep& d : basic_fdeps_) {
      if (!f.test(d.trigger) || subset(d.deps, f)) continue;
      f.unite(d.deps);
      changed = true;
    }
  }
}

void StepRules::resolve_claims(const BitSet& f, Claims& claims) const {
  const std::size_t ns = spares_.size();
  if (ns == 0) return;
  if (ns > kMaxSpareGates) throw EngineFailure("more spare gates than the claim limit reached the chain");
  // A gate whose unit failed takes the first spare, in its input order, that has not failed and
  // is not the active unit of another gate; it never returns to its primary.
  const std::uint64_t* words = f.words();
  auto failed_unit = [words](std::uint32_t e) { return ((words[e >> 6] >> (e & 63)) & 1) != 0; };
  bool changed = true;
  while (changed) {
    changed = false;
    for (std::size_t g = 0; g < ns; ++g) {
      const std::uint32_t c = claims.unit[g];
      if (c == kNoUnit) continue;  // out of units for good
      const std::vector<std::uint32_t>& units = spares_[g].units;
      if (!failed_unit(units[c])) continue;
      std::uint32_t next = kNoUnit;
      for (std::size_t j = 1; j < units.size() && next == kNoUnit; ++j) {
        const std::uint32_t cand = units[j];
        if (failed_unit(cand)) continue;
        bool held = false;
        for (const auto& [h, field] : unit_slots_[cand])
          if (h != g && claims.unit[h] == field) held = true;
        if (!held) next = static_cast<std::uint32_t>(j);
      }
      if (next != c) {
        claims.unit[g] = next;
        changed = true;
      }
    }
  }
}

void StepRules::settle(MarkovState& s) const {
  for (;;) {
    close_basic(s.failed);
    resolve_claims(s.failed, s.claims);
    if (gate_fdeps_.empty()) return;
    // Every gate trigger is read on the same settled state; their dependents fail together in
    // the same instant, which may in turn fail more through basic triggers.
    add_ = BitSet(tree_.events.size());
    bool any = false;
    fresh();
    for (const GateFdep& d : gate_fdeps_) {
      if (subset(d.deps, s.failed)) continue;
      if (!eval(d.trigger, s, false)) continue;
      add_.unite(d.deps);
      any = true;
    }
    if (!any) return;
    s.failed.unite(add_);
  }
}

void StepRules::update_pand_ok(MarkovState& s, std::uint32_t e) const {
  // Only a basic event listed directly by the pand gate clears its flag, and only when an
  // earlier input is not yet true (gates read with every order flag set); dependents failing
  // through an FDEP never do.
  bool fresh_done = false;
  for (const PandHit& h : pand_hits_[e]) {
    if (!s.pand_ok.test(h.pand)) continue;  // a cleared flag stays cleared
    const CGate& g = gates_[h.gate];
    for (std::uint32_t i = 0; i < h.pos; ++i) {
      const Ref r = refs_[g.first + i];
      bool value;
      if (r.kind == RefKind::Event) {
        value = failed(s, r.index);
      } else {
        if (!fresh_done) {
          fresh();
          fresh_done = true;
        }
        value = eval(r, s, true);
      }
      if (!value) {
        s.pand_ok.reset(h.pand);
        break;
      }
    }
  }
}

void StepRules::fail(MarkovState& s, std::uint32_t e) const {
  if (!pand_hits_[e].empty()) update_pand_ok(s, e);
  s.failed.set(e);
  // In a settled state every failed trigger's dependents have failed and no claimed unit has
  // failed, so settling finds nothing to do unless e itself can start something.
  if (may_cascade_[e]) settle(s);
}

bool StepRules::value(Ref r, const MarkovState& s) const {
  fresh();
  return eval(r, s, false);
}

bool StepRules::top(const MarkovState& s) const { return value(top_, s); }

bool StepRules::eval(Ref r, const MarkovState& s, bool all_flags) const {
  switch (r.kind) {
    case RefKind::Event: return failed(s, r.index);
    case RefKind::Const: return r.index != 0;
    case RefKind::Gate: break;
  }
  if (memo_stamp_[r.index] == stamp_) return memo_value_[r.index] != 0;
  const bool v = eval_gate(r.index, s, all_flags);
  memo_stamp_[r.index] = stamp_;
  memo_value_[r.index] = v ? 1 : 0;
  return v;
}

bool StepRules::eval_gate(std::uint32_t gi, const MarkovState& s, bool all_flags) const {
  return gate_rule(gi, s, !all_flags, [&](const Ref& r) { return eval(r, s, all_flags); });
}

}  // namespace tovra
