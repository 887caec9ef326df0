#include "engine/modules.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "engine/build.h"
#include "engine/failure.h"
#include "engine/mcs.h"
#include "engine/tests/static_trees.h"

namespace tovra {
namespace {

using testing::gate;
using testing::tree;

std::uint64_t family_count(const Tree& t) {
  BuiltBdd b = build_bdd(t);
  return count_sets(b.bdd, minsol(b.bdd, b.root));
}

// Every id of `t` with `prefix` in front, so several random trees can sit side by side.
Tree renamed(Tree t, const std::string& prefix) {
  for (Gate& g : t.gates) {
    g.id = prefix + g.id;
    for (std::string& in : g.inputs) in = prefix + in;
  }
  for (BasicEvent& e : t.events) e.id = prefix + e.id;
  for (HouseEvent& h : t.houses) h.id = prefix + h.id;
  t.top = prefix + t.top;
  return t;
}

// A top gate over random subtrees with their own events (modules, some constant through house
// events), and now and then an event shared between subtrees or repeated at the top, which
// makes gates above it stop being modules.
Tree modular_tree(std::mt19937_64& rng, int depth) {
  Tree out;
  const std::size_t parts = 2 + rng() % 3;
  std::vector<std::string> inputs;
  for (std::size_t i = 0; i < parts; ++i) {
    const std::string prefix = "p" + std::to_string(i) + "_";
    Tree part = depth > 0 && rng() % 2 ? modular_tree(rng, depth - 1)
                                       : testing::random_tree(rng, 1 + rng() % 5, 1 + rng() % 5,
                                                              rng() % 3 == 0);
    part = renamed(std::move(part), prefix);
    inputs.push_back(part.top);
    out.gates.insert(out.gates.end(), part.gates.begin(), part.gates.end());
    out.events.insert(out.events.end(), part.events.begin(), part.events.end());
    out.houses.insert(out.houses.end(), part.houses.begin(), part.houses.end());
  }
  if (rng() % 4 == 0) inputs.push_back(out.events[rng() % out.events.size()].id);
  if (rng() % 4 == 0 && out.gates.size() > 1)  // a subtree's gate also fed by another part
    out.gates[rng() % out.gates.size()].inputs.push_back(out.events[rng() % out.events.size()].id);
  const int kind = static_cast<int>(rng() % 3);
  GateType type{kind == 0 ? GateKind::And : kind == 1 ? GateKind::Or : GateKind::Vote, 0};
  if (type.kind == GateKind::Vote) type.k = 1 + static_cast<std::uint32_t>(rng() % inputs.size());
  out.gates.push_back(Gate{"top", type, inputs});
  out.top = "top";
  return out;
}

// Counting by modules gives what the family of the whole diagram gives, for cut and path sets.
TEST(ModuleCount, MatchesTheFamilyOnRandomTrees) {
  std::mt19937_64 rng(23);
  for (int round = 0; round < 600; ++round) {
    const Tree t = round % 3 == 0 ? testing::random_tree(rng, 1 + rng() % 7, 1 + rng() % 8, true)
                                  : modular_tree(rng, 2);
    ASSERT_EQ(count_minimal_cut_sets(t), family_count(t)) << "round " << round;
    const Tree d = dual(t);
    ASSERT_EQ(count_minimal_cut_sets(d), family_count(d)) << "round " << round;
  }
}

// A random tree reshaped so that parts shrink before their diagram is built: events twinned
// into every gate that uses them (alike events, some under a vote, which must stay apart),
// events of a gate's own, gates split into chains of gates of their kind, and an event whose id
// looks like the names given to merged events.
Tree condensable_tree(std::mt19937_64& rng) {
  Tree t = testing::random_tree(rng, 2 + rng() % 6, 2 + rng() % 8, rng() % 2 == 0);
  const std::size_t originals = t.events.size();
  for (std::size_t e = 0; e < originals; ++e) {
    if (rng() % 3 != 0) continue;
    const std::string id = t.events[e].id;
    const std::size_t twins = 1 + rng() % 2;
    for (std::size_t k = 0; k < twins; ++k) {
      const std::string twin = id + "_t" + std::to_string(k);
      t.events.push_back(BasicEvent{twin, 0.5, {}, {}});
      for (Gate& g : t.gates)
        for (std::size_t i = 0; i < g.inputs.size(); ++i)
          if (g.inputs[i] == id && g.gate.kind != GateKind::Inhibit) {
            g.inputs.insert(g.inputs.begin() + static_cast<std::ptrdiff_t>(i) + 1, twin);
            ++i;
          }
    }
  }
  for (std::size_t gi = 0, n = t.gates.size(); gi < n; ++gi) {
    const GateKind kind = t.gates[gi].gate.kind;
    if (kind != GateKind::And && kind != GateKind::Or) continue;
    if (rng() % 3 == 0) {
      const std::size_t own = 2 + rng() % 2;
      for (std::size_t k = 0; k < own; ++k) {
        const std::string id = t.gates[gi].id + "_own" + std::to_string(k);
        t.events.push_back(BasicEvent{id, 0.5, {}, {}});
        t.gates[gi].inputs.push_back(id);
      }
    }
    if (t.gates[gi].inputs.size() >= 3 && rng() % 2 == 0) {
      Gate tail{t.gates[gi].id + "_tail", {kind, 0},
                std::vector<std::string>(t.gates[gi].inputs.begin() + 1, t.gates[gi].inputs.end())};
      t.gates[gi].inputs.resize(1);
      t.gates[gi].inputs.push_back(tail.id);
      t.gates.push_back(std::move(tail));
    }
  }
  if (rng() % 4 == 0) {
    t.events.push_back(BasicEvent{"\x1f" "0", 0.5, {}, {}});
    t.gates.back().inputs.push_back("\x1f" "0");
  }
  return t;
}

// Merged alike events and joined chains leave the count what the family of the whole diagram
// gives, for cut and path sets.
TEST(ModuleCount, CondensedPartsKeepTheCount) {
  std::mt19937_64 rng(41);
  for (int round = 0; round < 800; ++round) {
    const Tree t = condensable_tree(rng);
    ASSERT_EQ(count_minimal_cut_sets(t), family_count(t)) << "round " << round;
    const Tree d = dual(t);
    ASSERT_EQ(count_minimal_cut_sets(d), family_count(d)) << "round " << round;
  }
}

// Two copies of a random tree under an AND (or an OR), every `shared_every`-th event of the
// copy common to both and the rest their own: the shape of the largest published trees, where
// the shared events keep the top from splitting into modules.
Tree doubled_tree(const Tree& t, std::size_t shared_every, GateKind top_kind) {
  Tree out;
  std::set<std::string> shared;
  for (std::size_t i = 0; i < t.events.size(); i += shared_every) {
    shared.insert(t.events[i].id);
    out.events.push_back(t.events[i]);
  }
  for (const std::string prefix : {"a_", "b_"}) {
    Tree copy = renamed(t, prefix);
    for (Gate& g : copy.gates)
      for (std::string& in : g.inputs)
        if (shared.count(in.substr(2)) != 0) in = in.substr(2);
    for (const BasicEvent& e : copy.events)
      if (shared.count(e.id.substr(2)) == 0) out.events.push_back(e);
    out.gates.insert(out.gates.end(), copy.gates.begin(), copy.gates.end());
    out.houses.insert(out.houses.end(), copy.houses.begin(), copy.houses.end());
  }
  out.gates.push_back(Gate{"top2", {top_kind, 0}, {"a_" + t.top, "b_" + t.top}});
  out.top = "top2";
  return out;
}

// On doubled trees with shared events the count is the number of minimal sets found by trying
// every set of events, for cut and path sets.
TEST(ModuleCount, DoubledTreesWithSharedEventsMatchBruteForce) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 150; ++round) {
    const Tree base = testing::random_tree(rng, 4 + rng() % 5, 2 + rng() % 6, rng() % 3 == 0);
    const std::size_t every = 1 + rng() % 3;
    const GateKind kind = round % 4 == 3 ? GateKind::Or : GateKind::And;
    const Tree t = doubled_tree(base, every, kind);
    ASSERT_LE(t.events.size(), 16u);
    for (const Tree& u : {t, dual(t)}) {
      const auto fn = [&](std::uint64_t m) { return testing::eval_tree(u, u.top, m); };
      ASSERT_EQ(count_minimal_cut_sets(u), testing::minimal_sets(u.events.size(), fn).size())
          << "round " << round;
    }
  }
}

TEST(ModuleCount, FindsTheGatesThatShareNothing) {
  // g1 and g2 share B; g3 and g4 (below g3) share nothing with the rest; g5 is not reached.
  const Tree t = tree("top",
                      {gate("top", GateKind::Or, {"g1", "g2", "g3"}),
                       gate("g1", GateKind::And, {"A", "B"}), gate("g2", GateKind::And, {"B", "C"}),
                       gate("g3", GateKind::And, {"D", "g4"}), gate("g4", GateKind::Or, {"E", "F"}),
                       gate("g5", GateKind::Or, {"A", "D"})},
                      {"A", "B", "C", "D", "E", "F"});
  EXPECT_EQ(find_modules(t), (std::vector<std::uint8_t>{1, 0, 0, 1, 1, 0}));
}

TEST(ModuleCount, WalksNumberEventsAtTheirFirstVisitThenTheUnreached) {
  // top = (D or g1), g1 = (C and g2 and B), g2 = (A or B); E is not reached. Subtree sizes: g2
  // 2 events, g1 4.
  const Tree t = tree("top",
                      {gate("top", GateKind::Or, {"D", "g1"}),
                       gate("g1", GateKind::And, {"C", "g2", "B"}),
                       gate("g2", GateKind::Or, {"A", "B"})},
                      {"A", "B", "C", "D", "E"});
  EXPECT_EQ(walked_event_order(t, EventWalk::List), (std::vector<std::uint32_t>{3, 2, 0, 1, 4}));
  EXPECT_EQ(walked_event_order(t, EventWalk::LargeFirst),
            (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(walked_event_order(t, EventWalk::SmallFirst),
            (std::vector<std::uint32_t>{3, 2, 1, 0, 4}));
}

TEST(ModuleCount, WeightsMultiplyAndSaturate) {
  auto wide_and = [](std::size_t width, GateKind top_kind, std::uint32_t k) {
    // top over `width` ORs of two events each.
    Tree t;
    std::vector<std::string> ors;
    for (std::size_t i = 0; i < width; ++i) {
      const std::string a = "a" + std::to_string(i), b = "b" + std::to_string(i);
      t.events.push_back(BasicEvent{a, 0.5, {}, {}});
      t.events.push_back(BasicEvent{b, 0.5, {}, {}});
      t.gates.push_back(Gate{"o" + std::to_string(i), {GateKind::Or, 0}, {a, b}});
      ors.push_back("o" + std::to_string(i));
    }
    t.gates.push_back(Gate{"top", {top_kind, k}, ors});
    t.top = "top";
    return t;
  };
  EXPECT_EQ(count_minimal_cut_sets(wide_and(60, GateKind::And, 0)), std::uint64_t{1} << 60);
  EXPECT_EQ(count_minimal_cut_sets(wide_and(70, GateKind::And, 0)), ~std::uint64_t{0});
  // 2-of-40 over ORs of two: choose(40, 2) * 4 sets, counted on a diagram of weighted variables.
  EXPECT_EQ(count_minimal_cut_sets(wide_and(40, GateKind::Vote, 2)), 780u * 4u);
  // A vote of 35 out of 70 such ORs: far past 64 bits.
  EXPECT_EQ(count_minimal_cut_sets(wide_and(70, GateKind::Vote, 35)), ~std::uint64_t{0});
}

TEST(ModuleCount, TopsThatAreNoGateAndFaults) {
  EXPECT_EQ(count_minimal_cut_sets(tree("A", {}, {"A"})), 1u);
  const std::vector<HouseEvent> houses{{"on", true}, {"off", false}};
  EXPECT_EQ(count_minimal_cut_sets(tree("on", {}, {"A"}, houses)), 1u);
  EXPECT_EQ(count_minimal_cut_sets(tree("off", {}, {"A"}, houses)), 0u);
  EXPECT_THROW(count_minimal_cut_sets(tree("top", {gate("top", GateKind::Or, {"A", "nowhere"})}, {"A"})),
               EngineFailure);
  EXPECT_THROW(count_minimal_cut_sets(tree("top", {gate("top", GateKind::Or, {"A", "g"}),
                                                   gate("g", GateKind::And, {"top", "A"})},
                                           {"A"})),
               EngineFailure);
}

}  // namespace
}  // namespace tovra
