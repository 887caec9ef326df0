#include "engine/step_rules.h"

#include <cmath>
#include <functional>

#include "engine/failure.h"

namespace tovra {

namespace {

void set_bit(std::vector<std::uint64_t>& w, std::uint32_t i) { w[i >> 6] |= std::uint64_t{1} << (i & 63); }

bool subset(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] & ~b[i]) return false;
  return true;
}

void unite(std::vector<std::uint64_t>& into, const std::vector<std::uint64_t>& from) {
  for (std::size_t i = 0; i < into.size(); ++i) into[i] |= from[i];
}

}  // namespace

StepRules::StepRules(const Tree& tree) : tree_(tree) {
  const std::size_t n = tree.events.size();
  words_ = n == 0 ? 1 : (n + 63) / 64;
  dormancy_.assign(n, 0.0);
  for (std::uint32_t i = 0; i < n; ++i) {
    const BasicEvent& ev = tree.events[i];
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
    CGate c{gate.gate.kind, gate.gate.k, static_cast<std::uint32_t>(refs_.size()),
            static_cast<std::uint32_t>(gate.inputs.size()), kNone32};
    for (const std::string& in : gate.inputs) refs_.push_back(resolve(in));

    switch (gate.gate.kind) {
      case GateKind::Pand: {
        c.aux = static_cast<std::uint32_t>(pand_count_++);
        // The first listing of each event decides its position; an event listed first at
        // position 0 never clears the flag.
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
        SpareGate sg{kNone32, {}};
        for (std::uint32_t j = 0; j < c.count; ++j) {
          const Ref r = refs_[c.first + j];
          if (r.kind != RefKind::Event) continue;
          if (sg.primary == kNone32) sg.primary = r.index;
          else sg.spares.push_back(r.index);
        }
        if (sg.primary == kNone32) break;  // no basic-event input: not registered
        if (sg.spares.size() >= kNoUnit)
          throw EngineFailure("spare gate " + gate.id + " lists more spares than a claim can hold");
        c.aux = static_cast<std::uint32_t>(spares_.size());
        unit_slots_[sg.primary].push_back({c.aux, 0});
        for (std::size_t j = 0; j < sg.spares.size(); ++j) {
          is_spare_unit_[sg.spares[j]] = 1;
          unit_slots_[sg.spares[j]].push_back({c.aux, static_cast<std::uint16_t>(j + 1)});
        }
        spares_.push_back(std::move(sg));
        break;
      }
      case GateKind::Seq: {
        // A later seq gate replaces the predecessors an earlier one gave the same event.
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
        std::vector<std::uint64_t> deps(words_, 0);
        for (std::uint32_t j = 1; j < c.count; ++j) {
          const Ref r = refs_[c.first + j];
          if (r.kind == RefKind::Event) set_bit(deps, r.index);
        }
        const Ref trigger = refs_[c.first];
        if (trigger.kind == RefKind::Event) basic_fdeps_.push_back({trigger.index, std::move(deps)});
        else if (trigger.kind == RefKind::Gate) other_fdeps_.push_back({trigger, std::move(deps)});
        break;
      }
      default:
        break;
    }
    gates_.push_back(c);
  }
  top_ = resolve(tree.top);
  memo_stamp_.assign(gates_.size(), 0);
  memo_value_.assign(gates_.size(), 0);

  // Parents, and a topological order by iterative depth-first post-order (validation rules
  // out cycles; a gate met again on the stack is simply not descended into).
  const std::size_t ng = gates_.size();
  event_parents_.assign(n, {});
  gate_parents_.assign(ng, {});
  for (std::uint32_t g = 0; g < ng; ++g) {
    if (gates_[g].kind == GateKind::Fdep) continue;  // no value of its own to update
    for (std::uint32_t i = 0; i < gates_[g].count; ++i) {
      const Ref r = refs_[gates_[g].first + i];
      if (r.kind == RefKind::Const) continue;
      auto& list = r.kind == RefKind::Event ? event_parents_[r.index] : gate_parents_[r.index];
      if (list.empty() || list.back() != g) list.push_back(g);
    }
  }
  topo_pos_.assign(ng, kNone32);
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
      topo_pos_[g] = static_cast<std::uint32_t>(topo_.size());
      topo_.push_back(g);
      state[g] = 2;
      stack.pop_back();
    }
  }
}

bool StepRules::ref_value(Ref r, const RuleState& s, const Values& v) const {
  switch (r.kind) {
    case RefKind::Event: return failed(s, r.index);
    case RefKind::Const: return r.index != 0;
    case RefKind::Gate: return v.gate[r.index] != 0;
  }
  return false;
}

// When a gate fails, given the values of its inputs through `input`: the one statement of the gate
// rules, shared by the incremental values and the memoised evaluation. `check_pand` false skips
// the order flags (a PAND then fails like an AND).
template <class InputValue>
bool StepRules::gate_rule(std::uint32_t gi, const RuleState& s, bool check_pand,
                          InputValue input) const {
  const CGate& g = gates_[gi];
  const Ref* in = refs_.data() + g.first;
  switch (g.kind) {
    case GateKind::And:
    case GateKind::Inhibit:
    case GateKind::Seq:
      for (std::uint32_t i = 0; i < g.count; ++i)
        if (!input(in[i])) return false;
      return true;
    case GateKind::Or:
      for (std::uint32_t i = 0; i < g.count; ++i)
        if (input(in[i])) return true;
      return false;
    case GateKind::Vote: {
      std::uint32_t n = 0;
      for (std::uint32_t i = 0; i < g.count && n < g.k; ++i) n += input(in[i]) ? 1 : 0;
      return n >= g.k;
    }
    case GateKind::Pand:
      if (check_pand && !((s.pand_ok[g.aux >> 6] >> (g.aux & 63)) & 1U)) return false;
      for (std::uint32_t i = 0; i < g.count; ++i)
        if (!input(in[i])) return false;
      return true;
    case GateKind::Spare:
      if (g.aux == kNone32) throw EngineFailure("spare gate without a basic-event input");
      return s.claims[g.aux] == kNoUnit;
    case GateKind::Fdep:
      return false;  // no value of its own: a reference to it never fails
  }
  return false;
}

// The value of gate g from the stored values of its inputs.
bool StepRules::gate_value(std::uint32_t gi, const RuleState& s, const Values& v) const {
  return gate_rule(gi, s, true, [&](const Ref& r) { return ref_value(r, s, v); });
}

void StepRules::init_values(const RuleState& s, Values& v) const {
  v.gate.assign(gates_.size(), 0);
  v.queued.assign(gates_.size(), 0);
  v.heap.clear();
  for (std::uint32_t g : topo_) v.gate[g] = gate_value(g, s, v) ? 1 : 0;
}

void StepRules::enqueue_parents(const std::vector<std::uint32_t>& parents, Values& v) const {
  for (std::uint32_t p : parents) {
    if (v.queued[p]) continue;
    v.queued[p] = 1;
    v.heap.push_back(topo_pos_[p]);
    std::push_heap(v.heap.begin(), v.heap.end(), std::greater<>());
  }
}

void StepRules::update_values(const RuleState& s, const std::vector<std::uint64_t>& before, Values& v) const {
  // Order flags and claims change only for gates that list a newly failed event directly, so
  // the parents of those events cover every gate whose own inputs changed.
  for (std::size_t w = 0; w < words_; ++w) {
    std::uint64_t changed = s.failed[w] & ~before[w];
    while (changed) {
      const auto e = static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(changed)));
      changed &= changed - 1;
      enqueue_parents(event_parents_[e], v);
    }
  }
  while (!v.heap.empty()) {
    std::pop_heap(v.heap.begin(), v.heap.end(), std::greater<>());
    const std::uint32_t g = topo_[v.heap.back()];
    v.heap.pop_back();
    v.queued[g] = 0;
    const std::uint8_t value = gate_value(g, s, v) ? 1 : 0;
    if (value == v.gate[g]) continue;
    v.gate[g] = value;
    enqueue_parents(gate_parents_[g], v);
  }
}

bool StepRules::top_value(const RuleState& s, const Values& v) const { return ref_value(top_, s, v); }

StepRules::Ref StepRules::resolve(const std::string& id) const {
  auto it = ids_.find(id);
  if (it == ids_.end()) return Ref{RefKind::Const, 0};  // validation rules this out
  return it->second;
}

std::vector<std::pair<std::uint32_t, double>> StepRules::active_events(double task_time) const {
  std::vector<std::pair<std::uint32_t, double>> out;
  for (std::uint32_t i = 0; i < tree_.events.size(); ++i) {
    const BasicEvent& ev = tree_.events[i];
    if (ev.rate) {
      if (*ev.rate > 0) out.emplace_back(i, *ev.rate);
    } else if (ev.prob && *ev.prob > 0 && *ev.prob < 1) {
      // -ln(1 - p) / T: the constant rate that reaches p at the mission time (the same
      // expression as the chain, so both methods sample one model).
      out.emplace_back(i, -std::log(1.0 - *ev.prob) / task_time);
    }
  }
  return out;
}

std::vector<std::uint64_t> StepRules::initial_failed() const {
  std::vector<std::uint64_t> f(words_, 0);
  for (std::uint32_t i = 0; i < tree_.events.size(); ++i) {
    const BasicEvent& ev = tree_.events[i];
    if (!ev.rate && ev.prob && *ev.prob >= 1) set_bit(f, i);
  }
  return f;
}

RuleState StepRules::start_state() const {
  RuleState s;
  s.failed = initial_failed();
  s.pand_ok.assign(pand_count_ == 0 ? 1 : (pand_count_ + 63) / 64, ~std::uint64_t{0});
  s.claims.assign(spares_.size(), 0);
  settle(s);
  return s;
}

bool StepRules::predecessors_failed(const RuleState& s, std::uint32_t e) const {
  for (std::uint32_t p : seq_pred_[e])
    if (!failed(s, p)) return false;
  return true;
}

double StepRules::unit_rate(const RuleState& s, std::uint32_t e, double base) const {
  for (const auto& [g, field] : unit_slots_[e])
    if (s.claims[g] == field) return base;  // the active unit of some spare gate
  return base * dormancy_[e];               // standby: cold (0), warm, or hot (1)
}

void StepRules::close_basic(std::vector<std::uint64_t>& f) const {
  bool changed = true;
  while (changed) {
    changed = false;
    for (const BasicFdep& d : basic_fdeps_) {
      if (!unit_failed(f, d.trigger) || subset(d.deps, f)) continue;
      unite(f, d.deps);
      changed = true;
    }
  }
}

void StepRules::resolve_claims(const std::vector<std::uint64_t>& f,
                               std::vector<std::uint16_t>& claims) const {
  if (spares_.empty()) return;
  bool changed = true;
  while (changed) {
    changed = false;
    for (std::size_t g = 0; g < spares_.size(); ++g) {
      const std::uint16_t c = claims[g];
      if (c == kNoUnit) continue;  // out of units for good
      const SpareGate& sg = spares_[g];
      const std::uint32_t unit = c == 0 ? sg.primary : sg.spares[c - 1];
      if (!unit_failed(f, unit)) continue;
      std::uint16_t next = kNoUnit;
      for (std::size_t j = 0; j < sg.spares.size() && next == kNoUnit; ++j) {
        const std::uint32_t cand = sg.spares[j];
        if (unit_failed(f, cand)) continue;
        bool held = false;
        for (std::size_t h = 0; h < spares_.size() && !held; ++h) {
          if (h == g || claims[h] == kNoUnit) continue;
          const SpareGate& other = spares_[h];
          held = (claims[h] == 0 ? other.primary : other.spares[claims[h] - 1]) == cand;
        }
        if (!held) next = static_cast<std::uint16_t>(j + 1);
      }
      if (next != c) {
        claims[g] = next;
        changed = true;
      }
    }
  }
}

void StepRules::settle(RuleState& s) const {
  close_basic(s.failed);
  resolve_claims(s.failed, s.claims);
  if (other_fdeps_.empty()) return;
  // Triggers that are gates (or house events) are read on the settled state; their dependents
  // fail in the same instant, which may in turn fail more through basic triggers.
  // Every gate trigger is read on the same settled state and their dependents fail together,
  // as in the chain.
  thread_local std::vector<std::uint64_t> add;
  for (;;) {
    add.assign(words_, 0);
    bool changed = false;
    fresh();
    for (const OtherFdep& d : other_fdeps_) {
      if (subset(d.deps, s.failed)) continue;
      if (!eval(d.trigger, s, false)) continue;
      unite(add, d.deps);
      changed = true;
    }
    if (!changed) return;
    unite(s.failed, add);
    close_basic(s.failed);
    resolve_claims(s.failed, s.claims);
  }
}

void StepRules::update_pand_ok(RuleState& s, std::uint32_t e) const {
  // Only a basic event listed directly by the pand gate clears its flag, and only when an
  // earlier input is not yet true; dependents failing through an FDEP never do.
  bool fresh_done = false;
  for (const PandHit& h : pand_hits_[e]) {
    std::uint64_t& word = s.pand_ok[h.pand >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (h.pand & 63);
    if (!(word & bit)) continue;
    const CGate& g = gates_[h.gate];
    for (std::uint32_t i = 0; i < h.pos; ++i) {
      const Ref r = refs_[g.first + i];
      bool value;
      if (r.kind == RefKind::Event) {
        value = failed(s, r.index);
      } else {
        if (!fresh_done) { fresh(); fresh_done = true; }
        value = eval(r, s, true);
      }
      if (!value) {
        word &= ~bit;
        break;
      }
    }
  }
}

void StepRules::fail(RuleState& s, std::uint32_t e) const {
  update_pand_ok(s, e);
  set_bit(s.failed, e);
  settle(s);
}

bool StepRules::top(const RuleState& s) const {
  fresh();
  return eval(top_, s, false);
}

bool StepRules::eval(Ref r, const RuleState& s, bool all_flags) const {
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

bool StepRules::eval_gate(std::uint32_t gi, const RuleState& s, bool all_flags) const {
  return gate_rule(gi, s, !all_flags, [&](const Ref& r) { return eval(r, s, all_flags); });
}

}  // namespace tovra
