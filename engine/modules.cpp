#include "engine/modules.h"

#include <algorithm>
#include <limits>
#include <new>
#include <optional>
#include <utility>
#include <string_view>
#include <unordered_map>

#include "engine/bdd.h"
#include "engine/build.h"
#include "engine/failure.h"
#include "engine/mcs.h"

namespace tovra {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }
std::uint64_t mul_sat(std::uint64_t a, std::uint64_t b) {
  return a != 0 && b > kMax / a ? kMax : a * b;
}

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

// The variable orders tried for a large part, each a depth-first walk from the top that takes
// a gate's inputs in list order, the larger subtrees first, or the smaller first. The number of
// minimal solutions does not depend on the order, but the size of the diagram, and the time to
// count on it, can differ tenfold between them; on the published trees each of the three is the
// smallest for some tree.
enum class Order : std::uint8_t { List, LargeFirst, SmallFirst };
constexpr Order kOrders[] = {Order::List, Order::LargeFirst, Order::SmallFirst};

// Below this many nodes a part's diagram is counted in the first order tried.
constexpr std::uint64_t kTryOrdersNodes = 65536;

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

struct Ordered {
  BuiltBdd built;
  std::vector<std::uint64_t> weights;  // per variable of `built`
};

// The part's diagram in the first order; when that is large, the smallest of the orders, each
// later build stopped once it passes the smallest so far.
Ordered smallest_diagram(const Tree& part, const std::vector<std::uint64_t>& weights) {
  std::optional<Ordered> best;
  for (const Order order : kOrders) {
    const std::vector<std::uint32_t> perm = event_order(part, order);
    Tree t = part;
    t.events.clear();
    Ordered o;
    for (const std::uint32_t i : perm) {
      t.events.push_back(part.events[i]);
      o.weights.push_back(weights[i]);
    }
    if (!best) {
      o.built = build_bdd(t);
      best = std::move(o);
      if (best->built.bdd.size() < kTryOrdersNodes) break;
      continue;
    }
    try {
      o.built = build_bdd(t, best->built.bdd.size());
    } catch (const EngineFailure&) {
      continue;  // larger than the smallest so far
    }
    best = std::move(o);
  }
  // Counting adds nodes to the store: the full budget again.
  best->built.bdd.set_node_budget(Bdd::kDefaultNodeBudget);
  return std::move(*best);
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
        count = kind == GateKind::Or ? add_sat(count, weight(c)) : mul_sat(count, weight(c));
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
    Ordered best = smallest_diagram(part, weights);
    const NodeId root = best.built.root;
    if (root == kFalseNode || root == kTrueNode) return Solved{root == kTrueNode ? 1u : 0u, true, root == kTrueNode};
    return Solved{count_minimal_solutions(best.built.bdd, root, best.weights), false, false};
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

}  // namespace tovra
