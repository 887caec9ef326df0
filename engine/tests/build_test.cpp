#include "engine/build.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/failure.h"
#include "engine/mcs.h"
#include "engine/tests/static_trees.h"

namespace tovra {
namespace {

using testing::eval_bdd;
using testing::eval_tree;
using testing::gate;
using testing::tree;

constexpr GateKind kAnd = GateKind::And;
constexpr GateKind kOr = GateKind::Or;
constexpr GateKind kVote = GateKind::Vote;

TEST(BuildBdd, SharedEventIsOneVariableAtTheRoot) {
  // (A and B) or (A and C), A first: the root tests A, low is false, high is B or C.
  const Tree t = tree("top",
                      {gate("top", kOr, {"g1", "g2"}), gate("g1", kAnd, {"A", "B"}),
                       gate("g2", kAnd, {"A", "C"})},
                      {"A", "B", "C", "unused"});
  BuiltBdd b = build_bdd(t);
  EXPECT_EQ(b.names, (std::vector<std::string>{"A", "B", "C", "unused"}));
  EXPECT_EQ(b.bdd.var(b.root), 0u);
  EXPECT_EQ(b.bdd.low(b.root), kFalseNode);
  const NodeId bc = b.bdd.high(b.root);
  const NodeId vb = b.bdd.mk(1, kFalseNode, kTrueNode), vc = b.bdd.mk(2, kFalseNode, kTrueNode);
  EXPECT_EQ(bc, b.bdd.apply(kOpOr, vb, vc));
}

TEST(BuildBdd, HouseEventsFoldIntoConstants) {
  const std::vector<HouseEvent> houses{{"on", true}, {"off", false}};
  struct Case {
    GateKind kind;
    std::vector<std::string> inputs;
    NodeId root;  // kTrueNode, kFalseNode, or 2 for "the variable A"
  };
  const Case cases[] = {
      {kOr, {"on", "A"}, kTrueNode},  {kOr, {"off", "A"}, 2},  {kAnd, {"off", "A"}, kFalseNode},
      {kAnd, {"on", "A"}, 2},         {kOr, {"off"}, kFalseNode}, {kAnd, {"on"}, kTrueNode},
  };
  for (const Case& c : cases) {
    const BuiltBdd b = build_bdd(tree("top", {gate("top", c.kind, c.inputs)}, {"A"}, houses));
    EXPECT_EQ(b.root, c.root);
  }
}

TEST(BuildBdd, VoteMatchesAndOrAndCountsRepeats) {
  const std::vector<std::string> in{"A", "B", "C", "D"};
  auto root_of = [&](const Gate& g) {
    BuiltBdd b = build_bdd(tree("top", {g}, in));
    return std::pair{std::move(b.bdd), b.root};
  };
  {
    // Built in separate stores, so compare functions by truth table.
    auto [va, ra] = root_of(gate("top", kVote, in, 4));
    auto [aa, raa] = root_of(gate("top", kAnd, in));
    auto [vo, ro] = root_of(gate("top", kVote, in, 1));
    auto [oo, roo] = root_of(gate("top", kOr, in));
    for (std::uint64_t m = 0; m < 16; ++m) {
      EXPECT_EQ(eval_bdd(va, ra, m), eval_bdd(aa, raa, m));
      EXPECT_EQ(eval_bdd(vo, ro, m), eval_bdd(oo, roo, m));
    }
  }
  // 2-of-(A, A, B) is true when A alone is true.
  BuiltBdd b = build_bdd(tree("top", {gate("top", kVote, {"A", "A", "B"}, 2)}, {"A", "B"}));
  EXPECT_EQ(b.root, b.bdd.mk(0, kFalseNode, kTrueNode));
  // k = 0 is true; k above the number of inputs is false.
  EXPECT_EQ(build_bdd(tree("top", {gate("top", kVote, in, 0)}, in)).root, kTrueNode);
  EXPECT_EQ(build_bdd(tree("top", {gate("top", kVote, in, 5)}, in)).root, kFalseNode);
}

TEST(BuildBdd, EmptyGatesAndRepeatedInputs) {
  EXPECT_EQ(build_bdd(tree("top", {gate("top", kAnd, {})}, {})).root, kTrueNode);
  EXPECT_EQ(build_bdd(tree("top", {gate("top", GateKind::Inhibit, {})}, {})).root, kTrueNode);
  EXPECT_EQ(build_bdd(tree("top", {gate("top", kOr, {})}, {})).root, kFalseNode);
  BuiltBdd once = build_bdd(tree("top", {gate("top", kAnd, {"A", "B"})}, {"A", "B"}));
  BuiltBdd twice = build_bdd(tree("top", {gate("top", kAnd, {"B", "A", "B", "A"})}, {"A", "B"}));
  EXPECT_EQ(once.root, twice.root);
  EXPECT_EQ(once.bdd.size(), twice.bdd.size());
}

TEST(BuildBdd, InternalErrorsEndTheRequestWithTheirTexts) {
  struct Case {
    GateKind kind;
    const char* message;
  };
  const Case cases[] = {
      {GateKind::Pand, "internal error: entered unreachable code: PAND 门由 markov 求解，不进静态 BDD"},
      {GateKind::Spare, "internal error: entered unreachable code: SPARE 门由 markov 求解，不进静态 BDD"},
      {GateKind::Seq, "internal error: entered unreachable code: SEQ/FDEP 由 markov 求解，不进静态 BDD"},
      {GateKind::Fdep, "internal error: entered unreachable code: SEQ/FDEP 由 markov 求解，不进静态 BDD"},
  };
  for (const Case& c : cases) {
    const Tree t = tree("top", {gate("top", kOr, {"d", "A"}), gate("d", c.kind, {"A", "B"})},
                        {"A", "B"});
    try {
      build_bdd(t);
      ADD_FAILURE() << "no failure";
    } catch (const EngineFailure& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  try {
    build_bdd(tree("top", {gate("top", kOr, {"A", "nowhere"})}, {"A"}));
    ADD_FAILURE() << "no failure";
  } catch (const EngineFailure& e) {
    EXPECT_STREQ(e.what(), "no entry found for key");
  }
  // A cycle (which validation rejects) ends the request instead of looping.
  EXPECT_THROW(build_bdd(tree("top", {gate("top", kOr, {"g"}), gate("g", kAnd, {"top", "A"})},
                              {"A"})),
               EngineFailure);
}

TEST(BuildBdd, NodeBudgetEndsTheRequestWithEngineFailure) {
  std::vector<std::string> ids;
  for (int i = 0; i < 200; ++i) ids.push_back("X" + std::to_string(i));
  const Tree t = tree("top", {gate("top", GateKind::Vote, ids, 100)}, ids);
  EXPECT_THROW(build_bdd(t, 1000), EngineFailure);
  // The same budget also bounds the minimal-solutions diagram built in the store: pairs of
  // neighbours, whose diagram read as a family holds non-minimal sets.
  std::vector<Gate> gates{gate("top", kOr, {})};
  for (int i = 0; i + 1 < 200; ++i) {
    gates.push_back(gate("p" + std::to_string(i), kAnd, {ids[i], ids[i + 1]}));
    gates[0].inputs.push_back(gates.back().id);
  }
  const Tree pairs = tree("top", gates, ids);
  const std::uint64_t built = build_bdd(pairs).bdd.size();
  BuiltBdd b = build_bdd(pairs, built + 5);
  EXPECT_THROW(minsol(b.bdd, b.root), EngineFailure);
}

// A build stopped by its node budget again and again, each time going on with a larger one,
// ends with the store an unstopped build leaves: the same nodes under the same ids.
TEST(BuildBdd, StoppedBuildsGoOnWhereTheyStopped) {
  std::mt19937_64 rng(19);
  int stops = 0;
  for (int round = 0; round < 200; ++round) {
    const Tree t = testing::random_tree(rng, 4 + rng() % 9, 4 + rng() % 16, round % 2 == 0);
    const BuiltBdd whole = build_bdd(t);
    StoppableBuild stoppable(t);
    for (std::uint64_t budget = 2 + rng() % 4;; budget += 1 + budget / (1 + rng() % 4)) {
      if (stoppable.run(budget)) break;
      ASSERT_EQ(stoppable.size(), budget) << "round " << round;  // stopped when full
      ++stops;
    }
    const BuiltBdd resumed = stoppable.take();
    ASSERT_EQ(resumed.bdd.size(), whole.bdd.size()) << "round " << round;
    ASSERT_EQ(resumed.root, whole.root) << "round " << round;
    for (NodeId n = 2; n < whole.bdd.size(); ++n) {
      ASSERT_EQ(resumed.bdd.var(n), whole.bdd.var(n));
      ASSERT_EQ(resumed.bdd.low(n), whole.bdd.low(n));
      ASSERT_EQ(resumed.bdd.high(n), whole.bdd.high(n));
    }
    EXPECT_EQ(resumed.names, whole.names);
    EXPECT_EQ(resumed.bdd.node_budget(), Bdd::kDefaultNodeBudget);
  }
  EXPECT_GT(stops, 400);
}

// Only a full store stops a build: the faults of a tree end the request at once, and fail()
// gives the failure of the last stop.
TEST(BuildBdd, StoppedBuildsTellStopsFromFaults) {
  const Tree pand = tree("top", {gate("top", kOr, {"d", "A"}), gate("d", GateKind::Pand, {"A", "B"})},
                         {"A", "B"});
  StoppableBuild faulty(pand);
  EXPECT_THROW(faulty.run(1000), EngineFailure);
  const Tree nowhere = tree("top", {gate("top", kOr, {"A", "nowhere"})}, {"A"});
  StoppableBuild missing(nowhere);
  EXPECT_THROW(missing.run(1000), EngineFailure);

  std::vector<std::string> ids;
  for (int i = 0; i < 40; ++i) ids.push_back("X" + std::to_string(i));
  const Tree twenty_of_forty = tree("top", {gate("top", kVote, ids, 20)}, ids);
  StoppableBuild vote(twenty_of_forty);
  ASSERT_FALSE(vote.run(100));
  try {
    vote.fail();
    ADD_FAILURE() << "no failure";
  } catch (const EngineFailure& e) {
    EXPECT_STREQ(e.what(), "internal error: the diagram needs more than 100 nodes");
  }
  ASSERT_TRUE(vote.run(Bdd::kDefaultNodeBudget));
  EXPECT_EQ(vote.take().bdd.size(), build_bdd(twenty_of_forty).bdd.size());

  // A top that is an event.
  const Tree one_event = tree("A", {}, {"A"});
  StoppableBuild event(one_event);
  ASSERT_TRUE(event.run(10));
  const BuiltBdd e = event.take();
  EXPECT_EQ(e.bdd.var(e.root), 0u);
}

TEST(BuildBdd, RandomTreesMatchTheirTruthTables) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = 1 + rng() % 7;
    const Tree t = testing::random_tree(rng, n, 1 + rng() % 8, round % 2 == 0);
    const BuiltBdd b = build_bdd(t);
    for (std::uint64_t m = 0; m < (std::uint64_t{1} << n); ++m)
      ASSERT_EQ(eval_bdd(b.bdd, b.root, m), eval_tree(t, t.top, m)) << "round " << round;
  }
}

TEST(BuildBdd, EventOrderChangesIdsButNotTheFunction) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 50; ++round) {
    const Tree t = testing::random_tree(rng, 6, 6, false);
    Tree r = t;
    std::reverse(r.events.begin(), r.events.end());
    BuiltBdd a = build_bdd(t), b = build_bdd(r);
    for (std::uint64_t m = 0; m < 64; ++m) {
      std::uint64_t rm = 0;  // the same assignment in reversed numbering
      for (int v = 0; v < 6; ++v)
        if ((m >> v) & 1u) rm |= std::uint64_t{1} << (5 - v);
      ASSERT_EQ(eval_bdd(a.bdd, a.root, m), eval_bdd(b.bdd, b.root, rm));
    }
    EXPECT_EQ(count_sets(a.bdd, minsol(a.bdd, a.root)), count_sets(b.bdd, minsol(b.bdd, b.root)));
  }
}

// Wide and deep gates: linear in size, no deep recursion.
TEST(BuildBdd, WideGatesAndDeepChainsStayLinear) {
  constexpr std::size_t kWidth = 10000;
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < kWidth; ++i) ids.push_back("X" + std::to_string(i));
  for (GateKind kind : {kOr, kAnd}) {
    const BuiltBdd b = build_bdd(tree("top", {gate("top", kind, ids)}, ids));
    EXPECT_LE(b.bdd.size(), 2 * kWidth + 2);  // one leaf and one gate node per event
    EXPECT_EQ(b.bdd.var(b.root), 0u);
  }
  // A chain of 5000 nested gates: g_i = e_i or g_{i+1}.
  constexpr std::size_t kDepth = 5000;
  Tree t;
  for (std::size_t i = 0; i < kDepth; ++i) {
    t.events.push_back(testing::event("e" + std::to_string(i), 0.5));
    std::vector<std::string> in{"e" + std::to_string(i)};
    if (i + 1 < kDepth) in.push_back("g" + std::to_string(i + 1));
    t.gates.push_back(gate("g" + std::to_string(i), i % 2 ? kOr : kAnd, in));
  }
  t.top = "g0";
  const BuiltBdd chain = build_bdd(t);
  EXPECT_LE(chain.bdd.size(), 2 * kDepth + 2);
  // 50-of-100 vote: about n * k / 2 nodes, not one per subset.
  std::vector<std::string> hundred(ids.begin(), ids.begin() + 100);
  BuiltBdd v = build_bdd(tree("top", {gate("top", kVote, hundred, 50)}, hundred));
  EXPECT_LE(v.bdd.size(), 100u * 52u);
  // C(100, 50) minimal cut sets: more than 64 bits count, so the count saturates.
  EXPECT_EQ(count_sets(v.bdd, minsol(v.bdd, v.root)), ~std::uint64_t{0});
}

// Wide gates whose inputs share a few events: an OR of ANDs that each pair one of four shared
// events with an event of their own, and an OR of ANDs of ORs of an own and a shared event,
// the shared events listed first (and last). Each AND's own events then lie in long chains below the
// shared ones, so joining the inputs one at a time to one running value rebuilds those chains
// for every input: the square of the width, far past these budgets. Their cut sets are found
// in full.
TEST(BuildBdd, WideGatesOverSharedEventsStayWithinLinearBudgets) {
  constexpr std::size_t kShared = 4, kWidth = 4000;
  std::vector<std::string> shared;
  for (std::size_t j = 0; j < kShared; ++j) shared.push_back("S" + std::to_string(j));
  struct Case {
    const char* name;
    Tree tree;
    std::uint64_t cut_sets;
  };
  std::vector<Case> cases;
  {
    Tree t = tree("top", {}, shared);
    std::vector<std::string> ands;
    for (std::size_t i = 0; i < kWidth; ++i) {
      const std::string n = std::to_string(i);
      t.events.push_back(testing::event("X" + n, 0.5));
      t.gates.push_back(gate("A" + n, kAnd, {shared[i % kShared], "X" + n}));
      ands.push_back("A" + n);
    }
    t.gates.push_back(gate("top", kOr, ands));
    cases.push_back({"or of pairs", std::move(t), kWidth});
  }
  {
    // (B0 or S_j) and (B1 or S_j) and (B2 or S_j+1) and (B3 or S_j+1): the sets {S_j, S_j+1},
    // {S_j, B2, B3}, {B0, B1, S_j+1} and {B0, B1, B2, B3}; the first kind is shared.
    Tree t = tree("top", {}, shared);
    std::vector<std::string> ands;
    for (std::size_t i = 0; i < kWidth / 4; ++i) {
      std::vector<std::string> ors;
      for (std::size_t k = 0; k < 4; ++k) {
        const std::string n = std::to_string(i) + "_" + std::to_string(k);
        t.events.push_back(testing::event("B" + n, 0.5));
        t.gates.push_back(gate("O" + n, kOr, {"B" + n, shared[(i + k / 2) % kShared]}));
        ors.push_back("O" + n);
      }
      t.gates.push_back(gate("A" + std::to_string(i), kAnd, ors));
      ands.push_back("A" + std::to_string(i));
    }
    t.gates.push_back(gate("top", kOr, ands));
    cases.push_back({"or of ands of ors", std::move(t), 3 * (kWidth / 4) + kShared});
  }
  {
    // The same triples with one more shared event, listed last: every input then reaches the
    // lowest variable, and joined in turn each would rebuild the chains above it.
    Tree t = tree("top", {}, shared);
    std::vector<std::string> ands;
    for (std::size_t i = 0; i < kWidth; ++i) {
      const std::string n = std::to_string(i);
      t.events.push_back(testing::event("X" + n, 0.5));
      t.gates.push_back(gate("A" + n, kAnd, {shared[i % kShared], "X" + n, "Z"}));
      ands.push_back("A" + n);
    }
    t.events.push_back(testing::event("Z", 0.5));
    t.gates.push_back(gate("top", kOr, ands));
    cases.push_back({"or of triples with a shared last event", std::move(t), kWidth});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuiltBdd b;
    ASSERT_NO_THROW(b = build_bdd(c.tree, 40 * kWidth));
    EXPECT_EQ(count_sets(b.bdd, minsol(b.bdd, b.root)), c.cut_sets);
  }
}

// Whether two diagrams are the same node for node (ids may differ): reduced diagrams in one
// variable order are, exactly when their functions are equal.
bool same_shape(const Bdd& a, NodeId x, const Bdd& b, NodeId y) {
  std::map<NodeId, NodeId> paired;
  std::vector<std::pair<NodeId, NodeId>> stack{{x, y}};
  while (!stack.empty()) {
    const auto [p, q] = stack.back();
    stack.pop_back();
    if (p < 2 || q < 2) {
      if (p != q) return false;
      continue;
    }
    const auto [it, fresh] = paired.emplace(p, q);
    if (!fresh) {
      if (it->second != q) return false;
      continue;
    }
    if (a.var(p) != b.var(q)) return false;
    stack.push_back({a.low(p), b.low(q)});
    stack.push_back({a.high(p), b.high(q)});
  }
  return true;
}

// The dual diagram derived from a tree's diagram is the one its dual tree builds, and a copy of
// it is the diagram itself, alone in its store: and/or, inhibit, votes (repeated inputs
// counted), house events, empty gates and an event or a house event as top.
TEST(BuildBdd, DerivedDualAndCopyAreTheTreesDiagrams) {
  const std::vector<HouseEvent> houses{{"on", true}, {"off", false}};
  std::vector<Tree> trees = {
      tree("top", {gate("top", kVote, {"A", "B", "A", "C"}, 2)}, {"A", "B", "C"}),
      tree("top", {gate("top", kVote, {"A", "B", "C"}, 3)}, {"A", "B", "C"}),
      tree("top", {gate("top", GateKind::Inhibit, {"A", "g"}), gate("g", kOr, {"B", "on"})},
           {"A", "B"}, houses),
      tree("top", {gate("top", kOr, {"A", "off", "g"}), gate("g", kAnd, {})}, {"A"}, houses),
      tree("top", {gate("top", kAnd, {"A", "off"})}, {"A"}, houses),
      tree("top", {gate("top", kOr, {})}, {}),
      tree("A", {}, {"A", "B"}),
      tree("on", {}, {"A"}, houses),
  };
  std::mt19937_64 rng(23);
  for (int round = 0; round < 300; ++round)
    trees.push_back(testing::random_tree(rng, 1 + rng() % 7, 1 + rng() % 8, round % 2 == 0));
  // The copied nodes were entered without lookups: making any of them again must find it.
  auto finds_every_node = [](Bdd& bdd) {
    const std::uint64_t size = bdd.size();
    for (NodeId id = 2; id < size; ++id) {
      const BddNode n = bdd.node(id);
      if (bdd.mk(n.var, n.low, n.high) != id) return false;
    }
    return bdd.size() == size;
  };
  for (std::size_t i = 0; i < trees.size(); ++i) {
    const BuiltBdd b = build_bdd(trees[i]);
    BuiltBdd derived = build_dual(b.bdd, b.root, b.names);
    const BuiltBdd expected = build_bdd(dual(trees[i]));
    ASSERT_TRUE(same_shape(derived.bdd, derived.root, expected.bdd, expected.root)) << "tree " << i;
    EXPECT_EQ(derived.names, expected.names);
    EXPECT_EQ(derived.bdd.size(), reachable_nodes(b.bdd, b.root).size() + 2) << "tree " << i;
    EXPECT_TRUE(finds_every_node(derived.bdd)) << "tree " << i;

    // Copied out of the store of every gate, where the top's nodes lie among the others.
    const BuiltBdd all = build_bdd_all_gates(trees[i]);
    BuiltBdd copy = build_copy(all.bdd, all.root, all.names);
    ASSERT_TRUE(same_shape(copy.bdd, copy.root, b.bdd, b.root)) << "tree " << i;
    EXPECT_EQ(copy.names, b.names);
    EXPECT_EQ(copy.bdd.size(), reachable_nodes(all.bdd, all.root).size() + 2) << "tree " << i;
    EXPECT_TRUE(finds_every_node(copy.bdd)) << "tree " << i;
  }
}

}  // namespace
}  // namespace tovra
