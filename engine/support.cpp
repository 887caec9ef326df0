#include "engine/support.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/build.h"
#include "engine/failure.h"
#include "engine/mcs.h"

namespace tovra::cutseq {

namespace {

// Upper bound on the gate copies made while unfolding cycles: a guard against pathological
// nests of trigger gates, far above any tree a person draws.
constexpr std::size_t kMaxUnfoldedGates = 1000000;

// Unique id from a base: append underscores while the id is taken.
std::string fresh_id(std::string id, const std::unordered_set<std::string>& taken) {
  while (taken.count(id)) id += '_';
  return id;
}

bool has_gate_cycle(const Tree& t) {
  std::unordered_map<std::string_view, std::uint32_t> index;
  for (std::uint32_t g = 0; g < t.gates.size(); ++g) index.emplace(t.gates[g].id, g);
  std::vector<std::uint8_t> mark(t.gates.size(), 0);  // 0 new, 1 on stack, 2 done
  std::vector<std::pair<std::uint32_t, std::size_t>> stack;
  for (std::uint32_t start = 0; start < t.gates.size(); ++start) {
    if (mark[start]) continue;
    stack.push_back({start, 0});
    mark[start] = 1;
    while (!stack.empty()) {
      auto& [g, next] = stack.back();
      const auto& inputs = t.gates[g].inputs;
      if (next == inputs.size()) {
        mark[g] = 2;
        stack.pop_back();
        continue;
      }
      auto it = index.find(inputs[next++]);
      if (it == index.end()) continue;
      if (mark[it->second] == 1) return true;
      if (mark[it->second] == 0) {
        mark[it->second] = 1;
        stack.push_back({it->second, 0});
      }
    }
  }
  return false;
}

// Unfolds the cycles that trigger gates create, by path: a generated gate met again inside
// its own expansion stands for its dependent. Copies are shared per (gate, the generated gates
// open on the path that the gate can still reach).
class Unfolder {
 public:
  Unfolder(const Tree& cyclic, const std::unordered_map<std::string, std::string>& dependent_of,
           std::unordered_set<std::string> taken)
      : in_(cyclic), taken_(std::move(taken)) {
    for (std::uint32_t g = 0; g < in_.gates.size(); ++g) index_.emplace(in_.gates[g].id, g);
    gen_slot_.assign(in_.gates.size(), kNotGenerated);
    for (std::uint32_t g = 0; g < in_.gates.size(); ++g) {
      auto it = dependent_of.find(in_.gates[g].id);
      if (it == dependent_of.end()) continue;
      gen_slot_[g] = static_cast<std::uint32_t>(dependents_.size());
      dependents_.push_back(it->second);
    }
    words_ = (dependents_.size() + 63) / 64;
    // Generated gates reachable from each gate (itself included), to a fixed point.
    reach_.assign(in_.gates.size(), std::vector<std::uint64_t>(words_, 0));
    for (std::uint32_t g = 0; g < in_.gates.size(); ++g)
      if (gen_slot_[g] != kNotGenerated) reach_[g][gen_slot_[g] >> 6] |= std::uint64_t{1} << (gen_slot_[g] & 63);
    for (bool changed = true; changed;) {
      changed = false;
      for (std::uint32_t g = 0; g < in_.gates.size(); ++g)
        for (const std::string& input : in_.gates[g].inputs) {
          auto it = index_.find(input);
          if (it == index_.end()) continue;
          for (std::size_t w = 0; w < words_; ++w) {
            const std::uint64_t add = reach_[it->second][w] & ~reach_[g][w];
            if (add) {
              reach_[g][w] |= add;
              changed = true;
            }
          }
        }
    }
  }

  Tree run() {
    Tree out = in_;
    out.gates.clear();
    auto it = index_.find(in_.top);
    if (it != index_.end()) emit(it->second, std::vector<std::uint64_t>(words_, 0), out);
    return out;
  }

 private:
  static constexpr std::uint32_t kNotGenerated = 0xFFFFFFFFU;

  std::string emit(std::uint32_t g, std::vector<std::uint64_t> open, Tree& out) {
    const std::uint32_t slot = gen_slot_[g];
    if (slot != kNotGenerated && ((open[slot >> 6] >> (slot & 63)) & 1U)) {
      // Back inside its own expansion: the generated gate stands for its dependent alone.
      auto dep = index_.find(dependents_[slot]);
      if (dep == index_.end()) return dependents_[slot];
      g = dep->second;  // a gate as dependent: expanded in the same context
    }
    for (std::size_t w = 0; w < words_; ++w) open[w] &= reach_[g][w];
    auto key = std::make_pair(g, open);
    if (auto found = memo_.find(key); found != memo_.end())
      return found->second.empty() ? off_id(out) : found->second;  // empty: on the path
    if (++copies_ > kMaxUnfoldedGates)
      throw EngineFailure("support tree: trigger gates nest too deeply to unfold");
    memo_.emplace(key, std::string());

    std::vector<std::uint64_t> inner = open;
    if (slot != kNotGenerated) inner[slot >> 6] |= std::uint64_t{1} << (slot & 63);
    Gate copy = in_.gates[g];
    for (std::string& input : copy.inputs) {
      auto it = index_.find(input);
      if (it != index_.end()) input = emit(it->second, inner, out);
    }
    bool empty_context = true;
    for (std::uint64_t w : open) empty_context = empty_context && w == 0;
    if (!empty_context) {
      copy.id = fresh_id(copy.id + "_", taken_);
      taken_.insert(copy.id);
    }
    memo_[key] = copy.id;
    std::string id = copy.id;
    out.gates.push_back(std::move(copy));
    return id;
  }

  // A house event that is off, for a gate met again on its own path (it cannot have fired
  // before itself).
  std::string off_id(Tree& out) {
    if (off_.empty()) {
      off_ = fresh_id("__fdep_off", taken_);
      taken_.insert(off_);
      out.houses.push_back(HouseEvent{off_, false});
    }
    return off_;
  }

  const Tree& in_;
  std::string off_;
  std::unordered_set<std::string> taken_;
  std::unordered_map<std::string_view, std::uint32_t> index_;
  std::vector<std::uint32_t> gen_slot_;
  std::vector<std::string> dependents_;
  std::size_t words_ = 0;
  std::vector<std::vector<std::uint64_t>> reach_;
  std::map<std::pair<std::uint32_t, std::vector<std::uint64_t>>, std::string> memo_;
  std::size_t copies_ = 0;
};

GateType static_type(const GateType& t) {
  switch (t.kind) {
    case GateKind::Pand:
    case GateKind::Spare:
    case GateKind::Seq:
      return GateType{GateKind::And, 0};
    default:
      return t;
  }
}

}  // namespace

Tree structuralize(const Tree& tree) {
  // 1. Dependents and their trigger lists (one entry per listing), ordered by dependent id.
  std::unordered_set<std::string_view> removed;
  std::map<std::string, std::vector<std::string>> triggers;
  for (const Gate& g : tree.gates) {
    if (g.gate.kind != GateKind::Fdep) continue;
    removed.insert(g.id);
    if (g.inputs.size() < 2) continue;
    for (std::size_t i = 1; i < g.inputs.size(); ++i) triggers[g.inputs[i]].push_back(g.inputs[0]);
  }

  // 2. Every id of the input is reserved.
  std::unordered_set<std::string> taken;
  for (const Gate& g : tree.gates) taken.insert(g.id);
  for (const BasicEvent& e : tree.events) taken.insert(e.id);
  for (const HouseEvent& h : tree.houses) taken.insert(h.id);

  // 3. One generated OR gate per dependent, in ascending id order.
  std::unordered_map<std::string, std::string> replacement;   // dependent -> generated id
  std::unordered_map<std::string, std::string> dependent_of;  // generated id -> dependent
  std::vector<Gate> generated;
  for (const auto& [dependent, list] : triggers) {
    const std::string id = fresh_id("__fdep_" + dependent, taken);
    taken.insert(id);
    Gate g{id, GateType{GateKind::Or, 0}, {dependent}};
    g.inputs.insert(g.inputs.end(), list.begin(), list.end());
    replacement.emplace(dependent, id);
    dependent_of.emplace(id, dependent);
    generated.push_back(std::move(g));
  }
  // A trigger that is itself a dependent stands for its own generated gate, so that failures
  // cascade along chains of functional dependencies as they do in the chain. Trigger cycles
  // (a dependent among its own triggers' triggers) are unfolded below like any other cycle.
  for (Gate& g : generated)
    for (std::size_t i = 1; i < g.inputs.size(); ++i)
      if (auto it = replacement.find(g.inputs[i]); it != replacement.end()) g.inputs[i] = it->second;

  // 4-5. Converted gates in input order, then the generated ones.
  Tree out;
  out.top = tree.top;
  out.events = tree.events;
  out.houses = tree.houses;
  out.task_time = tree.task_time;
  out.mc_trials = tree.mc_trials;
  out.solve_method = tree.solve_method;
  out.gates.reserve(tree.gates.size() + generated.size());
  for (const Gate& g : tree.gates) {
    if (g.gate.kind == GateKind::Fdep) continue;
    Gate c{g.id, static_type(g.gate), g.inputs};
    for (std::string& input : c.inputs)
      if (auto it = replacement.find(input); it != replacement.end()) input = it->second;
    out.gates.push_back(std::move(c));
  }
  for (Gate& g : generated) out.gates.push_back(std::move(g));

  // An FDEP gate that something still names becomes a gate that never fails.
  std::vector<std::string> named;
  {
    std::unordered_set<std::string_view> seen;
    auto note = [&](const std::string& id) {
      if (removed.count(id) && seen.insert(id).second) named.push_back(id);
    };
    note(out.top);
    for (const Gate& g : out.gates)
      for (const std::string& input : g.inputs) note(input);
  }
  if (!named.empty()) {
    const std::string off = fresh_id("__fdep_off", taken);
    taken.insert(off);
    out.houses.push_back(HouseEvent{off, false});
    for (const Gate& g : tree.gates)  // the FDEP gates' own order
      if (g.gate.kind == GateKind::Fdep && std::find(named.begin(), named.end(), g.id) != named.end())
        out.gates.push_back(Gate{g.id, GateType{GateKind::Or, 0}, {off}});
  }

  if (!dependent_of.empty() && has_gate_cycle(out)) return Unfolder(out, dependent_of, taken).run();
  return out;
}

std::vector<std::vector<std::string>> dynamic_path_sets(const Tree& tree, std::uint64_t* unlisted) {
  const Tree support = structuralize(tree);
  const BuiltBdd primal = build_bdd(support);
  BuiltBdd built = build_dual(primal.bdd, primal.root, primal.names);
  const NodeId family = minsol(built.bdd, built.root);
  const std::uint64_t count = count_sets(built.bdd, family);
  if (unlisted) *unlisted = count > kSetLimit ? count : 0;
  if (count > kSetLimit) return {};
  return enumerate_sets(built.bdd, family, built.names);
}

}  // namespace tovra::cutseq
