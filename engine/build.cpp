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

// AND (or OR) of all inputs. The diagram is canonical, so the fold order changes no result;
// folding in descending order of top variable lets each step add its input above the running
// value, which keeps wide gates of single events linear in their width.
NodeId fold(Bdd& bdd, std::uint8_t op, std::vector<NodeId> inputs) {
  std::sort(inputs.begin(), inputs.end());
  inputs.erase(std::unique(inputs.begin(), inputs.end()), inputs.end());  // x op x = x
  std::stable_sort(inputs.begin(), inputs.end(), [&](NodeId a, NodeId b) {
    return top_var(bdd, a) > top_var(bdd, b);
  });
  NodeId acc = op == kOpAnd ? kTrueNode : kFalseNode;
  for (NodeId n : inputs) acc = bdd.apply(op, n, acc);
  return acc;
}

// The node true when at least k of the inputs are true (an input listed twice counts twice).
// Row i holds choose(i, j): at least j of inputs i.. are true, for the j reachable from (0, k).
// Inputs are taken in ascending order of top variable, so each AND puts its input above a
// diagram of later variables.
NodeId vote(Bdd& bdd, std::uint32_t k, std::vector<NodeId> inputs) {
  const std::size_t n = inputs.size();
  if (k == 0) return kTrueNode;
  if (n < k) return kFalseNode;
  std::stable_sort(inputs.begin(), inputs.end(), [&](NodeId a, NodeId b) {
    return top_var(bdd, a) < top_var(bdd, b);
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
      const NodeId take = bdd.apply(kOpAnd, inputs[i], next[j - 1]);
      const NodeId skip = next[j];
      cur[j] = bdd.apply(kOpOr, take, skip);
    }
    std::swap(cur, next);
  }
  return next[k];
}

struct Builder {
  const Tree& tree;
  Bdd& bdd;
  std::unordered_map<std::string_view, std::size_t> gates;  // id -> index in tree.gates
  std::unordered_map<std::string_view, bool> houses;        // id -> state
  std::unordered_map<std::string_view, std::uint32_t> events;  // id -> variable
  std::unordered_map<std::string_view, NodeId> memo;
  std::unordered_map<std::string_view, bool> open;  // gates whose inputs are being built

  struct Frame {
    std::size_t gate;
    std::size_t next_input;
  };

  // The node of a leaf (house or event) id, or false when the id is a gate. Unknown ids end
  // the request.
  bool leaf(std::string_view id, NodeId& out) {
    if (gates.count(id) != 0) return false;
    if (auto h = houses.find(id); h != houses.end()) {
      out = h->second ? kTrueNode : kFalseNode;
    } else if (auto e = events.find(id); e != events.end()) {
      out = bdd.mk(e->second, kFalseNode, kTrueNode);
    } else {
      throw EngineFailure("no entry found for key");
    }
    memo.emplace(id, out);
    return true;
  }

  NodeId combine(const Gate& g) {
    std::vector<NodeId> inputs;
    inputs.reserve(g.inputs.size());
    for (const std::string& in : g.inputs) inputs.push_back(memo.at(in));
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
    if (auto m = memo.find(top); m != memo.end()) return m->second;
    NodeId out = kFalseNode;
    if (leaf(top, out)) return out;
    std::vector<Frame> stack;
    auto enter = [&](std::string_view id) {
      const std::size_t gi = gates.at(id);
      if (!open.emplace(id, true).second)
        throw EngineFailure("internal error: gate " + std::string(id) + " is its own input");
      stack.push_back(Frame{gi, 0});
    };
    enter(top);
    while (!stack.empty()) {
      Frame& f = stack.back();
      const Gate& g = tree.gates[f.gate];
      if (f.next_input < g.inputs.size()) {
        std::string_view id = g.inputs[f.next_input++];
        if (memo.count(id) != 0) continue;
        NodeId n;
        if (!leaf(id, n)) enter(id);
        continue;
      }
      const NodeId r = combine(g);
      std::string_view id = g.id;
      open.erase(id);
      memo.emplace(id, r);
      stack.pop_back();
      out = r;
    }
    return out;
  }
};

}  // namespace

BuiltBdd build_bdd(const Tree& tree) { return build_bdd(tree, Bdd::kDefaultNodeBudget); }

BuiltBdd build_bdd(const Tree& tree, std::uint64_t node_budget) {
  try {
    BuiltBdd out{Bdd(node_budget), kFalseNode, {}};
    out.names.reserve(tree.events.size());
    for (const BasicEvent& e : tree.events) out.names.push_back(e.id);

    Builder b{tree, out.bdd, {}, {}, {}, {}, {}};
    // Later entries replace earlier ones with the same id, as a map filled in list order does.
    for (std::size_t i = 0; i < tree.gates.size(); ++i) b.gates[tree.gates[i].id] = i;
    for (const HouseEvent& h : tree.houses) b.houses[h.id] = h.state;
    for (std::size_t i = 0; i < tree.events.size(); ++i)
      b.events[tree.events[i].id] = static_cast<std::uint32_t>(i);

    out.root = b.build(tree.top);
    return out;
  } catch (const std::bad_alloc&) {
    throw_out_of_memory();
  }
}

}  // namespace tovra
