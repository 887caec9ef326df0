#include "engine/prob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>

#include "engine/build.h"
#include "engine/failure.h"
#include "engine/tests/static_trees.h"

namespace tovra {
namespace {

using testing::eval_tree;
using testing::gate;
using testing::tree;

constexpr GateKind kAnd = GateKind::And;
constexpr GateKind kOr = GateKind::Or;

// The single-event functions, as the facade would call them one by one.
struct Measures {
  double p, p1, p0, structural, fv;
  std::optional<double> raw, rrw;
};

Measures measures(const BuiltBdd& b, const std::vector<double>& q, std::size_t i) {
  const auto [p1, p0] = importance_endpoints(b.bdd, b.root, q, i);
  return {probability(b.bdd, b.root, q),
          p1,
          p0,
          structural(b.bdd, b.root, q.size(), i),
          fussell_vesely(b.bdd, b.root, q, i),
          risk_achievement_worth(b.bdd, b.root, q, i),
          risk_reduction_worth(b.bdd, b.root, q, i)};
}

TEST(Importance, OrAndAndOfTwoHalfEvents) {
  const BuiltBdd o = build_bdd(tree("top", {gate("top", kOr, {"A", "B"})}, {"A", "B"}));
  const Measures m = measures(o, {0.5, 0.5}, 0);
  EXPECT_EQ(m.p, 0.75);
  EXPECT_EQ(m.p1, 1.0);
  EXPECT_EQ(m.p0, 0.5);
  EXPECT_EQ(m.structural, 0.5);
  EXPECT_DOUBLE_EQ(m.fv, 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(*m.raw, 4.0 / 3.0);
  EXPECT_EQ(*m.rrw, 1.5);

  const BuiltBdd a = build_bdd(tree("top", {gate("top", kAnd, {"A", "B"})}, {"A", "B"}));
  const Measures n = measures(a, {0.5, 0.5}, 0);
  EXPECT_EQ(n.p, 0.25);
  EXPECT_EQ(n.p1, 0.5);
  EXPECT_EQ(n.p0, 0.0);
  EXPECT_EQ(n.fv, 1.0);
  EXPECT_EQ(*n.raw, 2.0);
  EXPECT_FALSE(n.rrw.has_value());
}

TEST(Importance, OmissionsAndZeroCases) {
  const std::vector<HouseEvent> houses{{"on", true}, {"off", false}};
  // An event the diagram does not test: P1 = P0 = P.
  const BuiltBdd b = build_bdd(tree("top", {gate("top", kOr, {"A", "B"})}, {"A", "B", "C"}));
  const Measures c = measures(b, {0.3, 0.2, 0.9}, 2);
  EXPECT_EQ(c.p1, c.p);
  EXPECT_EQ(c.p0, c.p);
  EXPECT_EQ(c.structural, 0.0);
  EXPECT_EQ(c.fv, 0.0);
  EXPECT_EQ(*c.raw, 1.0);
  EXPECT_EQ(*c.rrw, 1.0);

  // Constant tops: node 1 has P = 1 even with an empty list; node 0 has P = 0, FV 0, no RAW/RRW.
  const BuiltBdd one = build_bdd(tree("top", {gate("top", kOr, {"on"})}, {}, houses));
  EXPECT_EQ(probability(one.bdd, one.root, {}), 1.0);
  const BuiltBdd zero = build_bdd(tree("top", {gate("top", kAnd, {"A", "off"})}, {"A"}, houses));
  const Measures z = measures(zero, {0.4}, 0);
  EXPECT_EQ(z.p, 0.0);
  EXPECT_EQ(z.fv, 0.0);
  EXPECT_FALSE(z.raw.has_value());
  EXPECT_FALSE(z.rrw.has_value());

  // Probability 1 gives RAW 1; probability 0 gives RRW 1.
  EXPECT_EQ(*measures(b, {1.0, 0.2, 0.0}, 0).raw, 1.0);
  EXPECT_EQ(*measures(b, {0.0, 0.2, 0.0}, 0).rrw, 1.0);

  // Every event at probability 0: P = 0, FV 0 and no RAW/RRW, but Birnbaum still defined.
  const Measures all_zero = measures(b, {0.0, 0.0, 0.0}, 0);
  EXPECT_EQ(all_zero.p1 - all_zero.p0, 1.0);
  EXPECT_FALSE(all_zero.raw.has_value());

  // A top probability near 1e-320 with P1 = 1: the RAW quotient is infinite, so absent.
  const BuiltBdd tiny = build_bdd(tree("top", {gate("top", kAnd, {"A", "B"})}, {"A", "B"}));
  const Measures t = measures(tiny, {1e-160, 1e-160}, 0);
  EXPECT_GT(t.p, 0.0);
  EXPECT_LT(t.p, 1e-300);
  const Measures u = measures(tiny, {1.0, 1e-320}, 1);
  EXPECT_EQ(u.p1, 1.0);
  EXPECT_FALSE(u.raw.has_value());
}

TEST(Importance, IndexAndListErrorsAreIndexOutOfRange) {
  const BuiltBdd b = build_bdd(tree("top", {gate("top", kOr, {"A", "B"})}, {"A", "B"}));
  EXPECT_THROW(probability(b.bdd, b.root, {0.5}), EngineFailure);  // B has no entry
  EXPECT_THROW(importance_endpoints(b.bdd, b.root, {0.5, 0.5}, 2), EngineFailure);
  EXPECT_THROW(structural(b.bdd, b.root, 2, 2), EngineFailure);
  EXPECT_THROW(structural(b.bdd, b.root, 1, 0), EngineFailure);
  EXPECT_THROW(fussell_vesely(b.bdd, b.root, {0.5, 0.5}, 5), EngineFailure);
  const PreparedDiagram prepared(b.bdd, b.root);
  EXPECT_THROW(prepared.probability({0.5}), EngineFailure);
  EXPECT_THROW(prepared.importance_endpoints({0.5, 0.5}, 2), EngineFailure);
  // A constant diagram needs no entries.
  Bdd empty;
  EXPECT_EQ(PreparedDiagram(empty, kTrueNode).probability({}), 1.0);
  EXPECT_EQ(PreparedDiagram(empty, kFalseNode).probability({}), 0.0);
}

// Random trees: the probability equals the sum over all assignments, and the all-events
// functions give the same bits as the one-event functions.
TEST(Importance, RandomTreesMatchEnumerationAndTheBatchMatchesBitForBit) {
  std::mt19937_64 rng(3);
  for (int round = 0; round < 200; ++round) {
    const std::size_t n = 1 + rng() % 7;
    const Tree t = testing::random_tree(rng, n, 1 + rng() % 8, round % 2 == 0);
    const BuiltBdd b = build_bdd(t);
    std::vector<double> q;
    for (const BasicEvent& e : t.events) q.push_back(*e.prob);
    if (round % 5 == 0) q[rng() % n] = (rng() % 2) ? 1.0 : 0.0;
    auto fn = [&](std::uint64_t m) { return eval_tree(t, t.top, m); };
    const double p = probability(b.bdd, b.root, q);
    ASSERT_NEAR(p, testing::brute_probability(q, fn), 1e-12) << "round " << round;

    const PreparedDiagram prepared(b.bdd, b.root);
    ASSERT_EQ(prepared.probability(q), p);
    const auto prepared_ends = prepared.all_importance_endpoints(q);

    const ImportanceTable table = importance_table(b.bdd, b.root, q);
    const auto ends = all_importance_endpoints(b.bdd, b.root, q);
    const auto structurals = all_structural(b.bdd, b.root, n);
    const ImportanceTable prepared_table = prepared.importance_table(q);
    const auto prepared_structurals = prepared.all_structural(n);
    ASSERT_EQ(table.top, p);
    ASSERT_EQ(prepared_table.top, p);
    for (std::size_t i = 0; i < n; ++i) {
      const Measures m = measures(b, q, i);
      const EventImportance& r = table.rows[i];
      const EventImportance& pr = prepared_table.rows[i];
      ASSERT_EQ(std::tie(pr.p1, pr.p0, pr.birnbaum, pr.fussell_vesely, pr.raw, pr.rrw),
                std::tie(r.p1, r.p0, r.birnbaum, r.fussell_vesely, r.raw, r.rrw));
      ASSERT_EQ(prepared_structurals[i], structurals[i]);
      ASSERT_EQ(r.p1, m.p1);
      ASSERT_EQ(r.p0, m.p0);
      ASSERT_EQ(ends[i].first, m.p1);
      ASSERT_EQ(ends[i].second, m.p0);
      ASSERT_EQ(prepared_ends[i], ends[i]);
      ASSERT_EQ(prepared.importance_endpoints(q, i), ends[i]);
      ASSERT_EQ(r.birnbaum, m.p1 - m.p0);
      ASSERT_EQ(r.fussell_vesely, m.fv);
      ASSERT_EQ(r.raw, m.raw);
      ASSERT_EQ(r.rrw, m.rrw);
      ASSERT_EQ(structurals[i], m.structural);
      // The endpoints are the conditional probabilities.
      std::vector<double> q1 = q, q0 = q;
      q1[i] = 1.0;
      q0[i] = 0.0;
      ASSERT_EQ(m.p1, probability(b.bdd, b.root, q1));
      ASSERT_EQ(m.p0, probability(b.bdd, b.root, q0));
      // Structural importance: the share of the other variables' states in which i is critical.
      std::uint64_t critical = 0;
      for (std::uint64_t s = 0; s < (std::uint64_t{1} << n); ++s)
        if (!((s >> i) & 1u) && fn(s | (std::uint64_t{1} << i)) != fn(s)) ++critical;
      ASSERT_DOUBLE_EQ(m.structural, static_cast<double>(critical) /
                                         static_cast<double>(std::uint64_t{1} << (n - 1)));
    }
  }
}

// A diagram made node by node in a chosen creation order: each step is (variable, low, high),
// where a child is kFalse, kTrue or the index of an earlier step. The root is the last step; no
// steps make the constant true.
constexpr int kFalse = -1;
constexpr int kTrue = -2;
struct Step {
  std::uint32_t var;
  int low, high;
};

NodeId make_diagram(Bdd& bdd, const std::vector<Step>& steps) {
  std::vector<NodeId> made;
  auto child = [&](int ref) {
    if (ref == kFalse) return kFalseNode;
    if (ref == kTrue) return kTrueNode;
    return made.at(static_cast<std::size_t>(ref));
  };
  for (const Step& s : steps) made.push_back(bdd.mk(s.var, child(s.low), child(s.high)));
  return made.empty() ? kTrueNode : made.back();
}

// Steps of the parity of variables first .. last (two nodes a level), then of an OR of variables
// or_first .. or_last, then a root on variable 0 choosing between them. Built parity first, the
// parity's many nodes are made before the OR's; built the other way, after them.
std::vector<Step> parity_or_choice(std::uint32_t first, std::uint32_t last, std::uint32_t or_first,
                                   std::uint32_t or_last, bool parity_first) {
  std::vector<Step> parity, chain;
  // Indices into `parity` until the parts are joined.
  int even = static_cast<int>(parity.size());
  parity.push_back({last, kFalse, kTrue});
  int odd = static_cast<int>(parity.size());
  parity.push_back({last, kTrue, kFalse});
  for (std::uint32_t v = last; v-- > first;) {
    const int e = static_cast<int>(parity.size());
    parity.push_back({v, even, odd});
    if (v > first) {
      const int o = static_cast<int>(parity.size());
      parity.push_back({v, odd, even});
      odd = o;
    }
    even = e;
  }
  chain.push_back({or_last, kFalse, kTrue});
  for (std::uint32_t v = or_last; v-- > or_first;)
    chain.push_back({v, static_cast<int>(chain.size()) - 1, kTrue});
  std::vector<Step> steps;
  auto append = [&](const std::vector<Step>& part) {
    const int shift = static_cast<int>(steps.size());
    for (Step s : part) {
      if (s.low >= 0) s.low += shift;
      if (s.high >= 0) s.high += shift;
      steps.push_back(s);
    }
    return static_cast<int>(steps.size()) - 1;  // the part's top
  };
  const int parity_top = parity_first ? append(parity) : 0;
  const int chain_top = append(chain);
  const int top = parity_first ? parity_top : append(parity);
  steps.push_back({0, top, chain_top});
  return steps;
}

// Each event's pair from the every-event functions equals, bit for bit, the probability of the
// diagram with the event's entry set to 1 and to 0, whatever order the nodes were made in, which
// decides how the pairs are computed.
TEST(Importance, EveryEventPairEqualsTheProbabilitiesWithTheEventSetToOneAndZero) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::size_t events;  // entries in the list; events beyond the diagram's are not tested by it
  };
  std::vector<Case> cases{
      {"constant true", {}, 3},
      {"one node", {{1, kFalse, kTrue}}, 3},
      {"parity made before a long OR", parity_or_choice(1, 5, 6, 14, true), 15},
      {"parity made after a long OR", parity_or_choice(1, 5, 6, 14, false), 16},
      {"variables skipped",
       {{7, kTrue, kFalse}, {4, kFalse, 0}, {2, 1, 0}, {2, 0, kTrue}, {0, 2, 3}},
       9},
  };
  std::mt19937_64 rng(11);
  // Random diagrams made in random orders: each node tests a random variable and takes children
  // among the terminals and the nodes made so far that test later variables.
  for (int round = 0; round < 300; ++round) {
    const auto vars = static_cast<std::uint32_t>(2 + rng() % 10);
    std::vector<Step> steps;
    const std::size_t count = 1 + rng() % 40;
    for (std::size_t k = 0; k < count; ++k) {
      const auto var = static_cast<std::uint32_t>(rng() % vars);
      std::vector<int> below{kFalse, kTrue};
      for (std::size_t j = 0; j < steps.size(); ++j)
        if (steps[j].var > var) below.push_back(static_cast<int>(j));
      steps.push_back({var, below[rng() % below.size()], below[rng() % below.size()]});
    }
    cases.push_back({"random", steps, vars + rng() % 2});
  }

  for (const Case& c : cases) {
    Bdd bdd;
    const NodeId root = make_diagram(bdd, c.steps);
    std::vector<double> q(c.events);
    // Some certain, impossible and even entries among exact binary fractions.
    for (double& x : q) {
      const std::uint64_t pick = rng() % 8;
      x = pick == 0   ? 0.0
          : pick == 1 ? 1.0
          : pick == 2 ? 0.5
                      : std::ldexp(static_cast<double>(rng() % 1000 + 1), -10);
    }
    const auto ends = all_importance_endpoints(bdd, root, q);
    const ImportanceTable table = importance_table(bdd, root, q);
    const PreparedDiagram prepared(bdd, root);
    const auto prepared_ends = prepared.all_importance_endpoints(q);
    const auto prepared_again = prepared.all_importance_endpoints(q);
    const std::vector<double> half(c.events, 0.5);
    const auto structurals = all_structural(bdd, root, c.events);
    const ImportanceTable prepared_table = prepared.importance_table(q);
    const auto prepared_structurals = prepared.all_structural(c.events);
    ASSERT_EQ(ends.size(), c.events) << c.name;
    for (std::size_t i = 0; i < c.events; ++i) {
      std::vector<double> q1 = q, q0 = q, h1 = half, h0 = half;
      q1[i] = h1[i] = 1.0;
      q0[i] = h0[i] = 0.0;
      const std::pair<double, double> expected{probability(bdd, root, q1),
                                               probability(bdd, root, q0)};
      ASSERT_EQ(ends[i], expected) << c.name << " event " << i;
      ASSERT_EQ(table.rows[i].p1, expected.first) << c.name << " event " << i;
      ASSERT_EQ(table.rows[i].p0, expected.second) << c.name << " event " << i;
      ASSERT_EQ(prepared_ends[i], expected) << c.name << " event " << i;
      ASSERT_EQ(prepared_again[i], expected) << c.name << " event " << i;
      ASSERT_EQ(structurals[i], probability(bdd, root, h1) - probability(bdd, root, h0))
          << c.name << " event " << i;
      ASSERT_EQ(prepared_table.rows[i].p1, expected.first) << c.name << " event " << i;
      ASSERT_EQ(prepared_table.rows[i].p0, expected.second) << c.name << " event " << i;
      ASSERT_EQ(prepared_structurals[i], structurals[i]) << c.name << " event " << i;
    }
  }
}

TEST(EventProbabilities, RateUsesExpm1AndProbIsTakenAsIs) {
  Tree t;
  t.task_time = 1.0;
  t.events = {BasicEvent{"small", {}, 1e-9, {}}, BasicEvent{"both", 0.7, 2.0, {}},
              BasicEvent{"prob", 0.25, {}, {}}, BasicEvent{"zero", {}, 0.0, {}}};
  const std::vector<double> q = event_probabilities(t);
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(q[0], -std::expm1(-1e-9));
  EXPECT_NE(q[0], 1.0 - std::exp(-1e-9));  // the digits 1 - exp would lose
  EXPECT_EQ(q[1], -std::expm1(-2.0));
  EXPECT_EQ(q[2], 0.25);
  EXPECT_EQ(q[3], 0.0);
  t.task_time.reset();
  EXPECT_EQ(event_probabilities(t)[1], 0.0);  // no mission time: t = 0
  t.events.push_back(BasicEvent{"none", {}, {}, {}});
  EXPECT_THROW(event_probabilities(t), EngineFailure);
}

// A long chain: probability and importance run without a deep call stack.
TEST(Importance, DeepDiagramsNeedNoDeepStack) {
  constexpr std::size_t kDepth = 100000;
  Tree t;
  for (std::size_t i = 0; i < kDepth; ++i) {
    t.events.push_back(testing::event("e" + std::to_string(i), 0.5));
    std::vector<std::string> in{"e" + std::to_string(i)};
    if (i + 1 < kDepth) in.push_back("g" + std::to_string(i + 1));
    t.gates.push_back(gate("g" + std::to_string(i), kOr, in));
  }
  t.top = "g0";
  const BuiltBdd b = build_bdd(t);
  std::vector<double> q(kDepth, 1e-6);
  const double p = probability(b.bdd, b.root, q);
  EXPECT_NEAR(p, -std::expm1(kDepth * std::log1p(-1e-6)), 1e-12);
  const auto [p1, p0] = importance_endpoints(b.bdd, b.root, q, kDepth - 1);
  EXPECT_EQ(p1, 1.0);
  EXPECT_LT(p0, p);
}

// A wide OR, where partial passes for every event would be quadratic: the whole table agrees
// with the closed forms P1 = 1 and P0 = 1 - prod_{j != i} (1 - q_j).
TEST(Importance, WideOrTableIsExactUpToRounding) {
  constexpr std::size_t kWidth = 30000;
  Tree t;
  Gate top = gate("top", kOr, {});
  std::vector<double> q;
  for (std::size_t i = 0; i < kWidth; ++i) {
    const std::string id = "e" + std::to_string(i);
    q.push_back(1e-5 * static_cast<double>(1 + i % 7));
    t.events.push_back(testing::event(id, q.back()));
    top.inputs.push_back(id);
  }
  t.gates.push_back(top);
  t.top = "top";
  const BuiltBdd b = build_bdd(t);
  double log_none = 0.0;
  for (double x : q) log_none += std::log1p(-x);
  const ImportanceTable table = importance_table(b.bdd, b.root, q);
  EXPECT_NEAR(table.top, -std::expm1(log_none), 1e-13);
  ASSERT_EQ(table.rows.size(), kWidth);
  for (std::size_t i = 0; i < kWidth; i += 997) {
    const double p0 = -std::expm1(log_none - std::log1p(-q[i]));
    EXPECT_NEAR(table.rows[i].p1, 1.0, 1e-13) << i;
    EXPECT_NEAR(table.rows[i].p0, p0, 1e-13 * p0) << i;
    const auto [one_p1, one_p0] = importance_endpoints(b.bdd, b.root, q, i);
    EXPECT_NEAR(table.rows[i].p0, one_p0, 1e-13 * p0) << i;
    EXPECT_NEAR(table.rows[i].p1, one_p1, 1e-13) << i;
  }
}

}  // namespace
}  // namespace tovra
