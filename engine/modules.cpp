#include "engine/modules.h"

#include <algorithm>
#include <limits>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <utility>
#include <string_view>
#include <unordered_map>

#include "engine/bdd.h"
#include "engine/build.h"
#include "engine/failure.h"
#include "engine/mcs.h"
#include "engine/saturating.h"

namespace tovra {
namespace {

// The tree as a graph: node ids are gate indices, then event indices + G, then house indices
// + G + E. References resolve as build_bdd resolves them (a gate before a house event, a house
// event before a basic event, the last one listed among equals).
class Graph {
 public:
  explicit Graph(const Tree& tree)
      : tree_(tree),
        gates_(static_cast<std::uint32_t>(tree.gates.size())),
        events_(static_cast<std::uint32_t>(tree.events.size())) {
    refs_.reserve(tree.gates.size() + tree.events.size() + tree.houses.size());
    for (std::uint32_t i = 0; i < events_; ++i) refs_.insert_or_assign(tree.events[i].id, gates_ + i);
    for (std::uint32_t i = 0; i < tree.houses.size(); ++i)
      refs_.insert_or_assign(tree.houses[i].id, gates_ + events_ + i);
    for (std::uint32_t i = 0; i < gates_; ++i) refs_.insert_or_assign(tree.gates[i].id, i);
    kids_.resize(gates_);
    resolved_.assign(gates_, 0);
  }

  std::uint32_t size() const {
    return gates_ + events_ + static_cast<std::uint32_t>(tree_.houses.size());
  }
  bool is_gate(std::uint32_t v) const { return v < gates_; }
  bool is_event(std::uint32_t v) const { return v >= gates_ && v < gates_ + events_; }
  std::uint32_t lookup(std::string_view id) const {
    auto it = refs_.find(id);
    if (it == refs_.end()) throw EngineFailure("no entry found for key");
    return it->second;
  }
  // The inputs of gate g as node ids, in list order (repeats kept).
  const std::vector<std::uint32_t>& kids(std::uint32_t g) {
    if (!resolved_[g]) {
      for (const std::string& in : tree_.gates[g].inputs) kids_[g].push_back(lookup(in));
      resolved_[g] = 1;
    }
    return kids_[g];
  }

 private:
  const Tree& tree_;
  std::uint32_t gates_, events_;
  std::unordered_map<std::string_view, std::uint32_t> refs_;
  std::vector<std::vector<std::uint32_t>> kids_;
  std::vector<std::uint8_t> resolved_;
};

// Dutuit and Rauzy's linear-time module detection: one depth-first walk stamps each node's
// first visit, its last visit and, for a gate, the end of its walk; a gate is a module when
// every node below it was first visited after it and last visited before its walk ended.
// Returns the flags and the reached gates in post-order (each after every gate below it).
std::vector<std::uint8_t> detect(const Tree& tree, Graph& graph, std::vector<std::uint32_t>& post) {
  const std::uint32_t n = graph.size();
  std::vector<std::uint8_t> module(tree.gates.size(), 0);
  const std::uint32_t top = graph.lookup(tree.top);
  if (!graph.is_gate(top)) return module;
  std::vector<std::uint32_t> first(n, 0), last(n, 0), done(n, 0);
  std::uint32_t clock = 0;
  struct Frame {
    std::uint32_t gate;
    std::size_t next;
  };
  std::vector<Frame> stack;
  auto visit = [&](std::uint32_t v) {
    if (first[v] != 0) {
      if (graph.is_gate(v) && done[v] == 0)
        throw EngineFailure("internal error: gate " + tree.gates[v].id + " is its own input");
      last[v] = ++clock;
      return;
    }
    first[v] = last[v] = ++clock;
    if (graph.is_gate(v))
      stack.push_back(Frame{v, 0});
    else
      done[v] = first[v];
  };
  visit(top);
  while (!stack.empty()) {
    Frame& f = stack.back();
    const std::vector<std::uint32_t>& kids = graph.kids(f.gate);
    if (f.next < kids.size()) {
      visit(kids[f.next++]);
      continue;
    }
    done[f.gate] = ++clock;
    post.push_back(f.gate);
    stack.pop_back();
  }
  // lo/hi: the earliest first visit and the latest last visit of any node below a gate.
  std::vector<std::uint32_t> lo(tree.gates.size(), std::numeric_limits<std::uint32_t>::max());
  std::vector<std::uint32_t> hi(tree.gates.size(), 0);
  for (const std::uint32_t g : post) {
    for (const std::uint32_t c : graph.kids(g)) {
      lo[g] = std::min(lo[g], first[c]);
      hi[g] = std::max(hi[g], last[c]);
      if (graph.is_gate(c)) {
        lo[g] = std::min(lo[g], lo[c]);
        hi[g] = std::max(hi[g], hi[c]);
      }
    }
    module[g] = first[g] < lo[g] && hi[g] < done[g];
  }
  return module;
}

// The variable orders tried for a part, each a depth-first walk from the top that takes a
// gate's inputs in list order, the larger subtrees first, or the smaller first. The number of
// minimal solutions does not depend on the order, but the size of the diagram, and far more the
// time to count on it, can differ tenfold and more between them. On the published trees larger
// first gives the smallest diagram and by far the cheapest count on most large parts, and yet
// on some it grows without end where the other two stay small.
using Order = EventWalk;
constexpr Order kOrders[] = {Order::LargeFirst, Order::SmallFirst, Order::List};

// The node budget of the first round of builds; each later round has kRoundGrowth times the
// budget of the one before, up to the last. A stopped build goes on where it stopped in the
// next round, so an order costs about the nodes it reaches; with large steps, the orders that
// lose to one that fits have mostly reached only the budget of the round before.
constexpr std::uint64_t kFirstRoundNodes = 65536;
constexpr std::uint64_t kRoundGrowth = 4;
// The last round's budget: a part that passes it in every order fails at once.
constexpr std::uint64_t kLastRoundNodes = std::uint64_t{1} << 22;
// The budget of the store in which the minimal solutions of a part's diagram are found: its
// diagram and the search's nodes. A search that passes it ends the request; with the last
// round's budget, a request stays under about half a gigabyte.
constexpr std::uint64_t kFamilyNodes = std::uint64_t{1} << 23;
// A build stopped by a round's budget waits for the next round while the budget is at most
// this; a larger one is dropped and started over, as three stores of its size would take too
// much memory.
constexpr std::uint64_t kKeepNodes = std::uint64_t{1} << 20;

// Within a round, a later order replaces the best so far only when its diagram has at most
// this share of the best one's nodes: a diagram only a little smaller seldom counts faster
// (the first order mostly counts fastest), and a build stopped sooner wastes less.
constexpr double kClearlySmaller = 0.85;

// The events of `part` (all reached from its top) in the order `order`, as event indices.
std::vector<std::uint32_t> event_order(const Tree& part, Order order) {
  Graph graph(part);
  const std::uint32_t g_count = static_cast<std::uint32_t>(part.gates.size());
  const std::uint32_t n = graph.size();
  // Subtree sizes (events below a gate, counted along every path, as a double), post-order.
  std::vector<double> size(n, 1.0);
  std::vector<std::uint8_t> state(n, 0);  // 0 new, 1 open, 2 done
  std::vector<std::pair<std::uint32_t, std::size_t>> stack;
  const std::uint32_t top = graph.lookup(part.top);
  if (graph.is_gate(top)) {
    stack.emplace_back(top, 0);
    state[top] = 1;
  }
  while (!stack.empty()) {
    auto& [g, next] = stack.back();
    const std::vector<std::uint32_t>& kids = graph.kids(g);
    if (next < kids.size()) {
      const std::uint32_t c = kids[next++];
      if (graph.is_gate(c) && state[c] == 0) {
        state[c] = 1;
        stack.emplace_back(c, 0);
      }
      continue;
    }
    double s = 0;
    for (const std::uint32_t c : kids) s += graph.is_gate(c) ? size[c] : 1.0;
    size[g] = s;
    state[g] = 2;
    stack.pop_back();
  }
  // The walk itself: inputs sorted by the order's key, events numbered at their first visit.
  std::vector<std::uint32_t> out;
  std::vector<std::uint8_t> seen(n, 0);
  std::vector<std::pair<std::vector<std::uint32_t>, std::size_t>> walk;
  auto enter = [&](std::uint32_t v) {
    if (seen[v]) return;
    seen[v] = 1;
    if (graph.is_event(v)) out.push_back(v - g_count);
    if (!graph.is_gate(v)) return;
    std::vector<std::uint32_t> kids = graph.kids(v);
    auto key = [&](std::uint32_t c) {
      const bool gate = graph.is_gate(c);
      switch (order) {
        case Order::LargeFirst:
          return -(gate ? size[c] : 0.5);
        case Order::SmallFirst:
          return gate ? size[c] : 0.5;
        default:
          return 0.0;
      }
    };
    std::stable_sort(kids.begin(), kids.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    walk.emplace_back(std::move(kids), 0);
  };
  enter(top);
  while (!walk.empty()) {
    auto& [kids, next] = walk.back();
    if (next == kids.size()) {
      walk.pop_back();
      continue;
    }
    enter(kids[next++]);
  }
  return out;
}

// Shrinks a part before its diagram is built, keeping its weighted number of minimal solutions.
// A gate that is the only user of an AND gate (OR gate) while being one itself takes that
// gate's inputs in its place; then events with the same parent gates, all AND (all OR), two or
// more, become one event weighing the product (sum) of their weights. Such events enter the
// function only through their AND (OR), an independent part of it, so the minimal solutions with
// them merged are those with the merged event standing for each combination of theirs (each one
// of theirs, for OR). Fewer variables make a smaller diagram and a far cheaper count.
void condense(Tree& part, std::vector<std::uint64_t>& weights) {
  enum : std::uint8_t { kGate, kEvent, kHouse };
  struct Ref {
    std::uint8_t kind;
    std::uint32_t index;
  };
  // Room for the merged events first: the map below views the ids in place.
  part.events.reserve(part.events.size() + part.gates.size());
  std::unordered_map<std::string_view, Ref> refs;
  refs.reserve(part.gates.size() + part.events.size() + part.houses.size());
  // The resolution of build_bdd: a gate before a house event before a basic event, the last
  // listed among equals.
  for (std::uint32_t i = 0; i < part.events.size(); ++i)
    refs.insert_or_assign(part.events[i].id, Ref{kEvent, i});
  for (std::uint32_t i = 0; i < part.houses.size(); ++i)
    refs.insert_or_assign(part.houses[i].id, Ref{kHouse, i});
  for (std::uint32_t i = 0; i < part.gates.size(); ++i)
    refs.insert_or_assign(part.gates[i].id, Ref{kGate, i});
  const auto top_it = refs.find(part.top);
  if (top_it == refs.end() || top_it->second.kind != kGate) return;
  const std::uint32_t top = top_it->second.index;
  // 1 for OR, 2 for AND (an inhibit gate is an AND of its inputs), 0 for the rest.
  auto group_of = [&](std::uint32_t g) -> int {
    switch (part.gates[g].gate.kind) {
      case GateKind::Or:
        return 1;
      case GateKind::And:
      case GateKind::Inhibit:
        return 2;
      default:
        return 0;
    }
  };
  const std::size_t g_count = part.gates.size();
  std::vector<std::vector<Ref>> in(g_count);
  std::vector<std::uint32_t> gate_uses(g_count, 0), event_uses(part.events.size(), 0);
  for (std::uint32_t g = 0; g < g_count; ++g) {
    for (const std::string& id : part.gates[g].inputs) {
      const auto it = refs.find(id);
      if (it == refs.end()) return;  // the build reports it
      in[g].push_back(it->second);
      if (it->second.kind == kGate) ++gate_uses[it->second.index];
      if (it->second.kind == kEvent) ++event_uses[it->second.index];
    }
  }
  std::vector<std::uint8_t> absorbed(g_count, 0);
  auto absorbable = [&](std::uint32_t into, Ref r) {
    return r.kind == kGate && r.index != top && r.index != into && !absorbed[r.index] &&
           gate_uses[r.index] == 1 && !in[r.index].empty() && group_of(r.index) != 0 &&
           group_of(r.index) == group_of(into);
  };
  bool changed = false;
  for (std::uint32_t g = 0; g < g_count; ++g) {
    if (absorbed[g] || group_of(g) == 0) continue;
    bool any = false;
    for (const Ref r : in[g]) any = any || absorbable(g, r);
    if (!any) continue;
    changed = true;
    std::vector<Ref> out;
    std::vector<std::pair<std::uint32_t, std::size_t>> walk{{g, 0}};
    while (!walk.empty()) {
      const std::uint32_t x = walk.back().first;
      if (walk.back().second == in[x].size()) {
        walk.pop_back();
        continue;
      }
      const Ref r = in[x][walk.back().second++];
      if (absorbable(g, r)) {
        absorbed[r.index] = 1;
        walk.emplace_back(r.index, 0);
      } else {
        out.push_back(r);
      }
    }
    in[g] = std::move(out);
  }
  // Events with the same parents, all of one group, enter the function only through their OR
  // (AND): one merged event stands for them. An event used by one gate alone is the common case.
  constexpr std::uint32_t kMixed = 0xFFFFFFFFu;
  std::vector<std::vector<std::uint32_t>> parents(part.events.size());
  std::vector<std::uint32_t> event_group(part.events.size(), 0);  // 1 OR, 2 AND, kMixed
  for (std::uint32_t g = 0; g < g_count; ++g) {
    if (absorbed[g]) continue;
    const int group = group_of(g);
    for (const Ref r : in[g]) {
      if (r.kind != kEvent) continue;
      std::uint32_t& eg = event_group[r.index];
      eg = group == 0 || (eg != 0 && eg != static_cast<std::uint32_t>(group)) ? kMixed : group;
      std::vector<std::uint32_t>& ps = parents[r.index];
      if (ps.empty() || ps.back() != g) ps.push_back(g);
    }
  }
  std::map<std::pair<std::uint32_t, std::vector<std::uint32_t>>, std::vector<std::uint32_t>> alike;
  for (std::uint32_t e = 0; e < part.events.size(); ++e)
    if (event_group[e] != 0 && event_group[e] != kMixed)
      alike[{event_group[e], parents[e]}].push_back(e);
  constexpr std::uint32_t kAlone = 0xFFFFFFFFu;
  std::vector<std::uint32_t> merged_into(part.events.size(), kAlone);
  std::uint32_t fresh = 0;
  for (const auto& [key, members] : alike) {
    if (members.size() < 2) continue;
    changed = true;
    std::uint64_t w = key.first == 1 ? 0 : 1;
    const auto merged = static_cast<std::uint32_t>(part.events.size());
    for (const std::uint32_t e : members) {
      w = key.first == 1 ? add_saturating(w, weights[e]) : mul_saturating(w, weights[e]);
      merged_into[e] = merged;
    }
    BasicEvent e;  // a name no id of the part has
    do e.id = "\x1f" + std::to_string(fresh++);
    while (refs.count(e.id) != 0);
    part.events.push_back(std::move(e));
    weights.push_back(w);
  }
  for (std::uint32_t g = 0; g < g_count; ++g) {
    if (absorbed[g]) continue;
    std::vector<Ref> out;
    out.reserve(in[g].size());
    for (const Ref r : in[g]) {
      if (r.kind != kEvent || r.index >= merged_into.size() || merged_into[r.index] == kAlone) {
        out.push_back(r);
        continue;
      }
      const Ref m{kEvent, merged_into[r.index]};
      bool placed = false;
      for (const Ref o : out) placed = placed || (o.kind == kEvent && o.index == m.index);
      if (!placed) out.push_back(m);
    }
    in[g] = std::move(out);
  }
  if (!changed) return;
  auto name = [&](Ref r) -> const std::string& {
    return r.kind == kGate ? part.gates[r.index].id
                           : r.kind == kEvent ? part.events[r.index].id : part.houses[r.index].id;
  };
  std::vector<Gate> gates;
  for (std::uint32_t g = 0; g < g_count; ++g) {
    if (absorbed[g]) continue;
    Gate out{part.gates[g].id, part.gates[g].gate, {}};
    out.inputs.reserve(in[g].size());
    for (const Ref r : in[g]) out.inputs.push_back(name(r));
    gates.push_back(std::move(out));
  }
  part.gates = std::move(gates);
}

struct Ordered {
  BuiltBdd built;
  std::vector<std::uint64_t> weights;  // per variable of `built`
};

// The part's diagram in the smallest of the orders, found in rounds of growing node budgets:
// every order is built within the round's budget (a later one also within a share of the best
// of the round), and the first round where some order fits gives the diagram. An order whose
// diagram explodes so costs no more than a round where another one fits. A build the budget
// stops goes on in the next round where it stopped, so each order's diagram is built about
// once; only past kKeepNodes is a stopped build dropped (and started over in the next round),
// which keeps three large stores from being held at once. Ends the request with EngineFailure,
// as build_bdd does, when no order fits the last round.
Ordered smallest_diagram(const Tree& part, const std::vector<std::uint64_t>& weights) {
  std::vector<std::vector<std::uint64_t>> order_weights;  // per order: per variable
  std::vector<Tree> trees;  // per order: the part with its events in that order
  trees.reserve(std::size(kOrders));
  for (const Order order : kOrders) {
    Tree t = part;
    t.events.clear();
    std::vector<std::uint64_t> w;
    for (const std::uint32_t i : event_order(part, order)) {
      t.events.push_back(part.events[i]);
      w.push_back(weights[i]);
    }
    trees.push_back(std::move(t));
    order_weights.push_back(std::move(w));
  }
  std::vector<std::optional<StoppableBuild>> builds(trees.size());
  for (std::uint64_t round = kFirstRoundNodes;; round *= kRoundGrowth) {
    const std::uint64_t limit = std::min(round, kLastRoundNodes);
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < trees.size(); ++i) {
      std::uint64_t budget = limit;
      if (best)
        budget = std::min(budget, static_cast<std::uint64_t>(
                                      kClearlySmaller * static_cast<double>(builds[*best]->size())));
      if (!builds[i]) builds[i].emplace(trees[i]);
      if (builds[i]->size() <= budget && builds[i]->run(budget)) {
        if (best) builds[*best].reset();  // the store of the former best, freed
        best = i;
        continue;
      }
      // Stopped by the budget (a fault of the tree ends the request at once).
      if (!best && limit == kLastRoundNodes && i + 1 == trees.size()) builds[i]->fail();
      if (best || limit > kKeepNodes) builds[i].reset();
    }
    if (best) return Ordered{builds[*best]->take(), std::move(order_weights[*best])};
  }
}

// What a solved module stands for in the modules above it.
struct Solved {
  std::uint64_t count = 0;  // its number of minimal cut sets
  bool constant = false;    // its function is a constant (then `value`)
  bool value = false;
};

class Counter {
 public:
  Counter(const Tree& tree, Graph& graph, const std::vector<std::uint8_t>& module)
      : tree_(tree), graph_(graph), module_(module), solved_(tree.gates.size()),
        stamp_(graph.size(), kNoStamp) {}

  // Solves module gate m; every module below it is solved already.
  void solve(std::uint32_t m) {
    // The module's own part: the gates reached from m without passing another module, and its
    // leaves (events and the modules below) in the order of their first visit.
    std::vector<std::uint32_t> gates{m}, leaves, houses;
    stamp_[m] = m;
    for (std::size_t i = 0; i < gates.size(); ++i) {
      for (const std::uint32_t c : graph_.kids(gates[i])) {
        if (stamp_[c] == m) continue;
        stamp_[c] = m;
        if (graph_.is_gate(c) && !module_[c])
          gates.push_back(c);
        else if (graph_.is_gate(c) && solved_[c].constant)
          houses.push_back(c);
        else if (graph_.is_gate(c) || graph_.is_event(c))
          leaves.push_back(c);
        else
          houses.push_back(c);
      }
    }
    const GateKind kind = tree_.gates[m].gate.kind;
    const bool flat = gates.size() == 1 && houses.empty() && !leaves.empty() &&
                      (kind == GateKind::And || kind == GateKind::Inhibit || kind == GateKind::Or);
    if (flat) {
      // An AND or OR of distinct independent parts: products or sums of their counts.
      std::uint64_t count = kind == GateKind::Or ? 0 : 1;
      for (const std::uint32_t c : leaves)
        count = kind == GateKind::Or ? add_saturating(count, weight(c)) : mul_saturating(count, weight(c));
      solved_[m] = Solved{count, false, false};
      return;
    }
    solved_[m] = by_diagram(m, gates, leaves, houses);
  }

  const Solved& solved(std::uint32_t m) const { return solved_[m]; }

 private:
  static constexpr std::uint32_t kNoStamp = std::numeric_limits<std::uint32_t>::max();

  std::uint64_t weight(std::uint32_t leaf) const {
    return graph_.is_gate(leaf) ? solved_[leaf].count : 1;
  }

  // The module's part as a tree of its own, each module below it an event (or, when constant,
  // a house event) of the same id.
  Solved by_diagram(std::uint32_t m, const std::vector<std::uint32_t>& gates,
                    const std::vector<std::uint32_t>& leaves,
                    const std::vector<std::uint32_t>& houses) const {
    const std::uint32_t g_count = static_cast<std::uint32_t>(tree_.gates.size());
    const std::uint32_t e_count = static_cast<std::uint32_t>(tree_.events.size());
    Tree part;
    part.top = tree_.gates[m].id;
    part.gates.reserve(gates.size());
    for (const std::uint32_t g : gates) part.gates.push_back(tree_.gates[g]);
    std::vector<std::uint64_t> weights;
    weights.reserve(leaves.size());
    for (const std::uint32_t c : leaves) {
      BasicEvent e;
      e.id = graph_.is_gate(c) ? tree_.gates[c].id : tree_.events[c - g_count].id;
      part.events.push_back(std::move(e));
      weights.push_back(weight(c));
    }
    for (const std::uint32_t h : houses) {
      if (graph_.is_gate(h))
        part.houses.push_back(HouseEvent{tree_.gates[h].id, solved_[h].value});
      else
        part.houses.push_back(tree_.houses[h - g_count - e_count]);
    }
    condense(part, weights);
    Ordered best = smallest_diagram(part, weights);
    const NodeId root = best.built.root;
    if (root == kFalseNode || root == kTrueNode) return Solved{root == kTrueNode ? 1u : 0u, true, root == kTrueNode};
    // The store holds every gate's diagram and the partial results of the folds as well: on
    // the published trees the module's own diagram is a twelfth to two fifths of it. Its minimal
    // solutions are found on a copy of that diagram alone, whose nodes lie together, once the
    // store is gone, and the family is counted with the weights.
    best.built.bdd.release_tables();
    BuiltBdd top = build_copy(best.built.bdd, root, best.built.names);
    best.built = BuiltBdd{};
    top.bdd.set_node_budget(kFamilyNodes);
    const NodeId family = minsol(top.bdd, top.root);
    return Solved{count_sets(top.bdd, family, best.weights), false, false};
  }

  const Tree& tree_;
  Graph& graph_;
  const std::vector<std::uint8_t>& module_;
  std::vector<Solved> solved_;
  std::vector<std::uint32_t> stamp_;  // per node: the module whose part last reached it
};

}  // namespace

std::vector<std::uint8_t> find_modules(const Tree& tree) {
  try {
    Graph graph(tree);
    std::vector<std::uint32_t> post;
    return detect(tree, graph, post);
  } catch (const std::bad_alloc&) {
    throw_out_of_memory();
  }
}

std::uint64_t count_minimal_cut_sets(const Tree& tree) {
  try {
    Graph graph(tree);
    const std::uint32_t top = graph.lookup(tree.top);
    if (!graph.is_gate(top)) {
      // One event: one set of one event; a house event: the empty set when it holds.
      if (graph.is_event(top)) return 1;
      return tree.houses[top - tree.gates.size() - tree.events.size()].state ? 1 : 0;
    }
    std::vector<std::uint32_t> post;
    const std::vector<std::uint8_t> module = detect(tree, graph, post);
    Counter counter(tree, graph, module);
    for (const std::uint32_t g : post)
      if (module[g]) counter.solve(g);
    return counter.solved(top).count;
  } catch (const std::bad_alloc&) {
    throw_out_of_memory();
  }
}

std::vector<std::uint32_t> walked_event_order(const Tree& tree, EventWalk walk) {
  std::vector<std::uint32_t> order = event_order(tree, walk);
  std::vector<std::uint8_t> placed(tree.events.size(), 0);
  for (const std::uint32_t i : order) placed[i] = 1;
  for (std::uint32_t i = 0; i < tree.events.size(); ++i)
    if (!placed[i]) order.push_back(i);
  return order;
}

}  // namespace tovra
