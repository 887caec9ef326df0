#include "engine/build.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/failure.h"

namespace tovra {
namespace {

const char* dynamic_gate_message(GateKind kind) {
  switch (kind) {
    case GateKind::Pand:
      return "internal error: entered unreachable code: PAND 门由 markov 求解，不进静态 BDD";
    case GateKind::Spare:
      return "internal error: entered unreachable code: SPARE 门由 markov 求解，不进静态 BDD";
    default:
      return "internal error: entered unreachable code: SEQ/FDEP 由 markov 求解，不进静态 BDD";
  }
}

// Top variable of a node; terminals sort after every variable.
inline std::uint32_t top_var(const Bdd& bdd, NodeId n) { return bdd.nodes()[n].var; }

// A gate input: its node, a weight that stands for the size of its diagram, and a bound on
// its variables: none of them is larger than `bottom` (a constant's bound is 0).
struct Input {
  NodeId node;
  std::uint64_t weight;
  std::uint32_t bottom;
};

// A join of an input to the running value that makes more than this many nodes per unit of the
// input's weight (and kCheapJoinNodes more) has rebuilt part of the running value.
constexpr std::uint64_t kCheapJoinPerWeight = 4;
constexpr std::uint64_t kCheapJoinNodes = 64;

// AND (or OR) of all inputs. The diagram is canonical, so the fold order changes no result, only
// the work. The inputs are taken lightest first, so the large diagrams come last; among equal
// weights, in descending order of their lowest variable, then of their top variable, so each
// input tends to reach no lower than the inputs already joined: joined in turn to one running
// value, it then makes about its own nodes only, with those of the few variables (shared
// events) above it that the running value also tests. Wide gates of single events, of inputs
// that follow one another in the variable order, and of ANDs that pair a few shared events with
// their own events (an OR of them) so stay linear in their width.
// Where a join rebuilds part of the running value all the same (inputs whose variables
// interleave with it), joining every later input in turn could cost the square of the width.
// From the first such join on, the partial results are kept as on a binary counter: each input
// goes on a stack, and two results on top of it are joined while the later one weighs at least
// as much as the one below, so results of equal weight are joined pairwise and each node takes
// part in about log2(width) joins; an input whose variables all lie above the top of the last
// result is still joined to it at once. Where each input weighs at least as much as all before
// it together, this too is the plain fold from the lightest.
NodeId fold(Bdd& bdd, BddOp op, std::vector<Input> inputs) {
  std::sort(inputs.begin(), inputs.end(),
            [](const Input& a, const Input& b) { return a.node < b.node; });
  inputs.erase(std::unique(inputs.begin(), inputs.end(),
                           [](const Input& a, const Input& b) { return a.node == b.node; }),
               inputs.end());  // x op x = x
  std::stable_sort(inputs.begin(), inputs.end(), [&](const Input& a, const Input& b) {
    if (a.weight != b.weight) return a.weight < b.weight;
    if (a.bottom != b.bottom) return a.bottom > b.bottom;
    return top_var(bdd, a.node) > top_var(bdd, b.node);
  });
  std::vector<Input> stack;
  const auto join = [&](const Input& upper, const Input& lower) {
    return Input{bdd.apply(op, upper.node, lower.node), upper.weight + lower.weight,
                 std::max(upper.bottom, lower.bottom)};
  };
  const auto join_top_two = [&] {
    const Input upper = stack.back();
    stack.pop_back();
    stack.back() = join(upper, stack.back());
  };
  bool in_turn = true;  // every input so far joined to one running value, each cheaply
  for (const Input& in : inputs) {
    if (!stack.empty() && (in_turn || in.bottom < top_var(bdd, stack.back().node))) {
      const std::uint64_t before = bdd.size();
      stack.back() = join(in, stack.back());
      if (bdd.size() - before > kCheapJoinPerWeight * in.weight + kCheapJoinNodes) in_turn = false;
    } else {
      stack.push_back(in);
    }
    while (stack.size() >= 2 && stack.back().weight >= stack[stack.size() - 2].weight)
      join_top_two();
  }
  while (stack.size() >= 2) join_top_two();
  if (stack.empty()) return op == kOpAnd ? kTrueNode : kFalseNode;
  return stack.back().node;
}

// The node true when at least k of the inputs are true (an input listed twice counts twice).
// Row i holds choose(i, j): at least j of inputs i.. are true, for the j reachable from (0, k).
// Inputs are taken in ascending order of top variable, so each AND puts its input above a
// diagram of later variables.
NodeId vote(Bdd& bdd, std::uint32_t k, std::vector<Input> inputs) {
  const std::size_t n = inputs.size();
  if (k == 0) return kTrueNode;
  if (n < k) return kFalseNode;
  std::stable_sort(inputs.begin(), inputs.end(), [&](const Input& a, const Input& b) {
    return top_var(bdd, a.node) < top_var(bdd, b.node);
  });
  // next[j] = choose(i + 1, j) for j in 0..k.
  std::vector<NodeId> next(k + 1, kFalseNode), cur(k + 1, kFalseNode);
  next[0] = kTrueNode;  // i = n: only "at least 0" holds
  for (std::size_t i = n; i-- > 0;) {
    const std::size_t remaining = n - i;
    const std::size_t j_min = k > i ? k - i : 0;
    cur[0] = kTrueNode;
    for (std::size_t j = std::max<std::size_t>(j_min, 1); j <= k; ++j) {
      if (remaining < j) {
        cur[j] = kFalseNode;
        continue;
      }
      const NodeId take = bdd.apply(kOpAnd, inputs[i].node, next[j - 1]);
      const NodeId skip = next[j];
      cur[j] = bdd.apply(kOpOr, take, skip);
    }
    std::swap(cur, next);
  }
  return next[k];
}

// What an id refers to. Ids are unique across gates, houses and events in a validated tree;
// otherwise a gate wins over a house event, a house event over a basic event, and among entries
// of one kind the last one listed, as lookups in that order in maps filled in list order give.
struct Ref {
  enum Kind : std::uint8_t { Gate, House, Event } kind;
  std::uint32_t index;  // into tree.gates, tree.houses or tree.events
};

constexpr NodeId kUnbuilt = ~NodeId{0};

struct Builder {
  const Tree& tree;
  Bdd& bdd;
  std::unordered_map<std::string_view, Ref> refs;
  std::vector<NodeId> gate_node;  // memo per gate index; kUnbuilt until built
  std::vector<std::uint8_t> open;  // per gate index: its inputs are being built
  // Per gate index, once built: the nodes created while it and the subgates first reached
  // through it were built, and at least the weight of each input. Cheap to keep, and close
  // enough to the diagram's size to order a fold; counting the diagram itself would cost a pass
  // per gate.
  std::vector<std::uint64_t> weight;
  // Per gate index, once built: no variable of its diagram is larger (the largest bound of its
  // inputs).
  std::vector<std::uint32_t> bottom;

  Builder(const Tree& t, Bdd& b) : tree(t), bdd(b) {
    refs.reserve(t.gates.size() + t.houses.size() + t.events.size());
    for (std::size_t i = 0; i < t.events.size(); ++i)
      refs.insert_or_assign(t.events[i].id, Ref{Ref::Event, static_cast<std::uint32_t>(i)});
    for (std::size_t i = 0; i < t.houses.size(); ++i)
      refs.insert_or_assign(t.houses[i].id, Ref{Ref::House, static_cast<std::uint32_t>(i)});
    for (std::size_t i = 0; i < t.gates.size(); ++i)
      refs.insert_or_assign(t.gates[i].id, Ref{Ref::Gate, static_cast<std::uint32_t>(i)});
    gate_node.assign(t.gates.size(), kUnbuilt);
    open.assign(t.gates.size(), 0);
    weight.assign(t.gates.size(), 0);
    bottom.assign(t.gates.size(), 0);
  }

  Ref lookup(std::string_view id) const {
    auto it = refs.find(id);
    if (it == refs.end()) throw EngineFailure("no entry found for key");
    return it->second;
  }

  // The node of a built reference: a built gate, a house event or a basic event.
  NodeId node_of(Ref r) {
    switch (r.kind) {
      case Ref::Gate:
        return gate_node[r.index];
      case Ref::House:
        return tree.houses[r.index].state ? kTrueNode : kFalseNode;
      default:
        return bdd.mk(r.index, kFalseNode, kTrueNode);
    }
  }

  // A built reference as a gate input: a house event is a constant (weight 0, no variable), a
  // basic event one node on its own variable.
  Input input_of(Ref r) {
    switch (r.kind) {
      case Ref::Gate:
        return Input{gate_node[r.index], weight[r.index], bottom[r.index]};
      case Ref::House:
        return Input{node_of(r), 0, 0};
      default:
        return Input{node_of(r), 1, r.index};
    }
  }

  std::vector<Input> inputs_of(const Gate& g) {
    std::vector<Input> inputs;
    inputs.reserve(g.inputs.size());
    for (const std::string& in : g.inputs) {
      const Ref r = lookup(in);
      inputs.push_back(input_of(r));
    }
    return inputs;
  }

  NodeId combine(const Gate& g, std::vector<Input> inputs) {
    switch (g.gate.kind) {
      case GateKind::And:
      case GateKind::Inhibit:
        return fold(bdd, kOpAnd, std::move(inputs));
      case GateKind::Or:
        return fold(bdd, kOpOr, std::move(inputs));
      case GateKind::Vote:
        return vote(bdd, g.gate.k, std::move(inputs));
      default:
        throw EngineFailure(dynamic_gate_message(g.gate.kind));
    }
  }

  // build_ref of `top`: every gate's inputs are built in list order before the gate combines
  // them; the explicit stack stands for the recursion.
  NodeId build(std::string_view top) {
    const Ref r = lookup(top);
    if (r.kind != Ref::Gate || gate_node[r.index] != kUnbuilt) return node_of(r);
    enter(r.index);
    resume();
    return gate_node[r.index];
  }

  // Goes on with the gates on the stack. When the node budget (or anything else) stops a gate's
  // combination, the stack stays as it was, so a later call combines that gate again and goes
  // on: the nodes made before the stop are still in the store and are found again, and the gate
  // gets the diagram an unstopped build gives it (the joins may take another order the second
  // time, as fewer of them make new nodes, so the store may keep a few more nodes).
  void resume() {
    while (!stack.empty()) {
      Frame& f = stack.back();
      const Gate& g = tree.gates[f.gate];
      if (f.next_input < g.inputs.size()) {
        const Ref in = lookup(g.inputs[f.next_input++]);
        if (in.kind == Ref::Gate && gate_node[in.index] == kUnbuilt) enter(in.index);
        continue;
      }
      const std::uint32_t gi = f.gate;
      std::vector<Input> inputs = inputs_of(g);
      std::uint64_t heaviest = 0;
      std::uint32_t lowest = 0;
      for (const Input& in : inputs) {
        heaviest = std::max(heaviest, in.weight);
        lowest = std::max(lowest, in.bottom);
      }
      gate_node[gi] = combine(g, std::move(inputs));
      weight[gi] = std::max<std::uint64_t>(bdd.size() - f.store_size, heaviest);
      bottom[gi] = lowest;
      open[gi] = 0;
      stack.pop_back();
    }
  }

 private:
  struct Frame {
    std::uint32_t gate;
    std::size_t next_input;
    std::uint64_t store_size;  // when the gate was entered
  };
  std::vector<Frame> stack;

  void enter(std::uint32_t gi) {
    if (open[gi]) throw EngineFailure("internal error: gate " + tree.gates[gi].id + " is its own input");
    open[gi] = 1;
    stack.push_back(Frame{gi, 0, bdd.size()});
  }
};

BuiltBdd build_in_store(const Tree& tree, std::uint64_t node_budget, bool every_gate);

}  // namespace

BuiltBdd build_bdd(const Tree& tree) { return build_bdd(tree, Bdd::kDefaultNodeBudget); }

BuiltBdd build_bdd(const Tree& tree, std::uint64_t node_budget) {
  return build_in_store(tree, node_budget, false);
}

BuiltBdd build_bdd_all_gates(const Tree& tree) {
  return build_in_store(tree, Bdd::kDefaultNodeBudget, true);
}

BuiltBdd build_bdd_all_gates(const Tree& tree, std::uint64_t top_node_budget) {
  return build_in_store(tree, top_node_budget, true);
}

namespace {

// Every node reachable from `root` once, in a fresh store, children first; with `exchange`, each
// node's cofactors and the terminals exchanged.
BuiltBdd copy_diagram(const Bdd& bdd, NodeId root, const std::vector<std::string>& names,
                      bool exchange) {
  const std::vector<std::uint32_t> order = reachable_nodes(bdd, root);  // children first
  try {
    BuiltBdd out{Bdd(), kFalseNode, names, {}};
    const NodeId f = exchange ? kTrueNode : kFalseNode, t = exchange ? kFalseNode : kTrueNode;
    if (root < 2) {
      out.root = root == kFalseNode ? f : t;
      return out;
    }
    // The image of each reached node, at its own index. The source's nodes are all distinct and
    // reduced, and so are their images (exchanging cofactors and terminals is one-to-one): each
    // takes the next id, with no lookup.
    std::vector<std::uint32_t> image(static_cast<std::size_t>(root) + 1, 0);
    image[kFalseNode] = static_cast<std::uint32_t>(f);
    image[kTrueNode] = static_cast<std::uint32_t>(t);
    GrowingArray<BddNode> copied;
    copied.reserve(order.size() + 2);
    const BddNode* nodes = bdd.nodes();
    copied.push_back_reserved(nodes[kFalseNode]);  // the terminals
    copied.push_back_reserved(nodes[kTrueNode]);
    for (const std::uint32_t n : order) {
      const BddNode& node = nodes[n];
      const std::uint32_t low = image[node.low], high = image[node.high];
      image[n] = static_cast<std::uint32_t>(copied.size());
      copied.push_back_reserved(exchange ? BddNode{node.var, high, low}
                                         : BddNode{node.var, low, high});
    }
    out.bdd = Bdd::of_distinct_nodes(std::move(copied));
    out.root = image[root];
    return out;
  } catch (const std::bad_alloc&) {
    throw_out_of_memory();
  }
}

}  // namespace

BuiltBdd build_dual(const Bdd& bdd, NodeId root, const std::vector<std::string>& names) {
  return copy_diagram(bdd, root, names, true);
}

BuiltBdd build_copy(const Bdd& bdd, NodeId root, const std::vector<std::string>& names) {
  return copy_diagram(bdd, root, names, false);
}

namespace {

// A fresh store for the tree's build, with the events' names.
BuiltBdd empty_build(const Tree& tree, std::uint64_t node_budget) {
  BuiltBdd out{Bdd(node_budget), kFalseNode, {}, {}};
  out.names.reserve(tree.events.size());
  for (const BasicEvent& e : tree.events) out.names.push_back(e.id);
  // Room for a few nodes per gate input from the start: most trees then build without
  // rehashing their tables while small.
  std::uint64_t inputs = tree.events.size();
  for (const Gate& g : tree.gates) inputs += g.inputs.size();
  out.bdd.reserve(std::min<std::uint64_t>(inputs * 2, std::uint64_t{1} << 16));
  return out;
}

BuiltBdd build_in_store(const Tree& tree, std::uint64_t node_budget, bool every_gate) {
  try {
    BuiltBdd out = empty_build(tree, node_budget);
    Builder b(tree, out.bdd);
    out.root = b.build(tree.top);
    if (every_gate) {
      out.bdd.set_node_budget(std::max(node_budget, Bdd::kDefaultNodeBudget));
      out.gate_roots.assign(tree.gates.size(), kFalseNode);
      for (std::size_t i = 0; i < tree.gates.size(); ++i)
        if (tree.gates[i].gate.kind != GateKind::Fdep) out.gate_roots[i] = b.build(tree.gates[i].id);
    }
    return out;
  } catch (const std::bad_alloc&) {
    throw_out_of_memory();
  }
}

}  // namespace

struct StoppableBuild::State {
  const Tree& tree;
  BuiltBdd out;
  Builder builder;
  bool started = false, done = false, taken = false;
  std::exception_ptr stop;  // the failure that last stopped the build

  explicit State(const Tree& t)
      : tree(t), out(empty_build(t, Bdd::kDefaultNodeBudget)), builder(t, out.bdd) {}
};

StoppableBuild::StoppableBuild(const Tree& tree) {
  try {
    state_ = std::make_unique<State>(tree);
  } catch (const std::bad_alloc&) {
    throw_out_of_memory();
  }
}
StoppableBuild::StoppableBuild(StoppableBuild&&) noexcept = default;
StoppableBuild& StoppableBuild::operator=(StoppableBuild&&) noexcept = default;
StoppableBuild::~StoppableBuild() = default;

bool StoppableBuild::run(std::uint64_t node_budget) {
  State& s = *state_;
  if (s.done) throw EngineFailure("internal error: the build is done already");
  Bdd& bdd = s.out.bdd;
  bdd.set_node_budget(node_budget);
  try {
    try {
      if (!s.started) {
        s.started = true;
        s.out.root = s.builder.build(s.tree.top);
      } else {
        s.builder.resume();
        s.out.root = s.builder.node_of(s.builder.lookup(s.tree.top));
      }
    } catch (const std::bad_alloc&) {
      throw_out_of_memory();
    }
  } catch (const EngineFailure&) {
    // Only a full store stops the build; anything else is the tree's fault or the memory's.
    if (bdd.size() < bdd.node_budget()) throw;
    s.stop = std::current_exception();
    return false;
  }
  s.done = true;
  return true;
}

std::uint64_t StoppableBuild::size() const { return state_->out.bdd.size(); }

BuiltBdd StoppableBuild::take() {
  State& s = *state_;
  if (!s.done || s.taken) throw EngineFailure("internal error: the build is not done");
  s.taken = true;
  s.out.bdd.set_node_budget(Bdd::kDefaultNodeBudget);
  return std::move(s.out);
}

void StoppableBuild::fail() const {
  if (state_->stop) std::rethrow_exception(state_->stop);
  throw EngineFailure("internal error: the build was not stopped");
}

}  // namespace tovra
