// build_bdd: the diagram of a static tree's top event in a fresh store, with basic event i of
// `events` as variable i, house events as constants, and the gates and/or/vote/inhibit as AND,
// OR and k-of-n combinations. Needs model.h and bdd.h. Never reorders variables, never changes
// the tree, and never recurses along the tree's depth (explicit stacks).
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/bdd.h"
#include "engine/model.h"

namespace tovra {

struct BuiltBdd {
  Bdd bdd;                         // the store; owned by the caller for the request
  NodeId root = kFalseNode;        // the diagram of `top`
  std::vector<std::string> names;  // entry i: the id of event i, also for unreferenced events
  // Filled by build_bdd_all_gates only: entry i is the diagram of gate i of `gates` (kFalseNode
  // for an fdep gate, which has no diagram).
  std::vector<NodeId> gate_roots;
};

// Builds the top event's diagram. Internal errors end the request with EngineFailure: a dynamic
// gate ("internal error: entered unreachable code: PAND 门由 markov 求解，不进静态 BDD" and its
// SPARE and SEQ/FDEP forms), an id that is no gate, house or event ("no entry found for key"),
// a cycle of gates, the node budget or exhausted memory.
BuiltBdd build_bdd(const Tree& tree);

// The same with a store of another node budget (tests and benchmarks).
BuiltBdd build_bdd(const Tree& tree, std::uint64_t node_budget);

// build_bdd, then the diagram of every other gate in the same store (top first, so its
// diagram has the ids that build_bdd gives; each gate's diagram is the one build_bdd gives
// with that gate as top, since diagrams are canonical for the fixed variable order).
BuiltBdd build_bdd_all_gates(const Tree& tree);

// The same with another node budget for the top event's diagram; the other gates' diagrams are
// then built under the default budget.
BuiltBdd build_bdd_all_gates(const Tree& tree, std::uint64_t top_node_budget);

// The diagram of the dual function of `root` (a node of `bdd`), not f(not x), in a fresh store
// of the default budget, with the same variable order and `names`: every node reachable from
// `root` once, its cofactors exchanged, and the terminals exchanged. For the diagram build_bdd
// gives for a tree this is, node for node, the diagram build_bdd gives for dual(tree), at the
// cost of one pass over the diagram instead of a build.
BuiltBdd build_dual(const Bdd& bdd, NodeId root, const std::vector<std::string>& names);

// The diagram of `root` alone, node for node, in a fresh store of the default budget with
// `names`: its nodes lie together, in the order they had, instead of among those of every gate.
BuiltBdd build_copy(const Bdd& bdd, NodeId root, const std::vector<std::string>& names);

// A build of the top event's diagram (as build_bdd makes it) that a node budget may stop and a
// later, larger budget resume where it stopped, instead of starting over. The tree must outlive
// the build.
class StoppableBuild {
 public:
  explicit StoppableBuild(const Tree& tree);
  explicit StoppableBuild(Tree&&) = delete;  // the tree must outlive the build
  StoppableBuild(StoppableBuild&&) noexcept;
  StoppableBuild& operator=(StoppableBuild&&) noexcept;
  ~StoppableBuild();

  // Goes on building within a store of at most `node_budget` nodes (at least the present
  // size). True when the diagram is done, false when the budget stopped the build: it may then
  // go on with a larger budget. Ends the request with EngineFailure as build_bdd does for
  // everything else (and when called again after the diagram is done, or after take()).
  bool run(std::uint64_t node_budget);

  // Nodes in the store so far.
  std::uint64_t size() const;

  // The finished build, its store moved to the default budget. Only after run gave true.
  BuiltBdd take();

  // Ends the request with the NodeBudgetExceeded that last stopped the build ("the diagram
  // needs more than N nodes").
  [[noreturn]] void fail() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tovra
