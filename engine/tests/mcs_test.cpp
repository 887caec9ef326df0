#include "engine/mcs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>

#include "engine/build.h"
#include "engine/failure.h"
#include "engine/tests/static_trees.h"

namespace tovra {
namespace {

using testing::eval_tree;
using testing::gate;
using testing::tree;
using Sets = std::vector<std::vector<std::string>>;

constexpr GateKind kAnd = GateKind::And;
constexpr GateKind kOr = GateKind::Or;

Sets cut_sets(const Tree& t) {
  BuiltBdd b = build_bdd(t);
  const NodeId m = minsol(b.bdd, b.root);
  EXPECT_EQ(count_sets(b.bdd, m), enumerate_sets(b.bdd, m, b.names).size());
  return enumerate_sets(b.bdd, m, b.names);
}

Sets path_sets(const Tree& t) { return cut_sets(dual(t)); }

TEST(MinimalSets, SmallTreesGiveTheirCutAndPathSets) {
  const std::vector<HouseEvent> houses{{"on", true}, {"off", false}};
  struct Case {
    const char* what;
    Tree tree;
    Sets cuts, paths;
  };
  const Case cases[] = {
      {"never occurs", tree("top", {gate("top", kAnd, {"A", "off"})}, {"A"}, houses), {}, {{}}},
      {"always occurs", tree("top", {gate("top", kOr, {"A", "on"})}, {"A"}, houses), {{}}, {}},
      {"absorption",
       tree("top", {gate("top", kOr, {"A", "g"}), gate("g", kAnd, {"A", "B"})}, {"A", "B"}),
       {{"A"}},
       {{"A"}}},
      {"inhibit", tree("top", {gate("top", GateKind::Inhibit, {"A", "C"})}, {"A", "C"}),
       {{"A", "C"}},
       {{"A"}, {"C"}}},
      {"2-of-3", tree("top", {gate("top", GateKind::Vote, {"A", "B", "C"}, 2)}, {"A", "B", "C"}),
       {{"A", "B"}, {"A", "C"}, {"B", "C"}},
       {{"A", "B"}, {"A", "C"}, {"B", "C"}}},
      {"redundant ands",
       tree("top",
            {gate("top", kOr, {"g1", "g2", "X1", "X2"}), gate("g1", kAnd, {"X1", "X3"}),
             gate("g2", kAnd, {"X2", "X3"})},
            {"X1", "X2", "X3"}),
       {{"X1"}, {"X2"}},
       {{"X1", "X2"}}},
      {"or under and",
       tree("top", {gate("top", kAnd, {"g", "X3"}), gate("g", kOr, {"X1", "X2"})},
            {"X1", "X2", "X3"}),
       {{"X1", "X3"}, {"X2", "X3"}},
       {{"X3"}, {"X1", "X2"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cut_sets(c.tree), c.cuts) << c.what;
    EXPECT_EQ(path_sets(c.tree), c.paths) << c.what;
  }
}

TEST(MinimalSets, NamesSortByBytesAndSetsBySizeFirst) {
  // X10 before X9 inside a set and among single-event sets; events listed in another order.
  const Tree t = tree("top",
                      {gate("top", kOr, {"X9", "X10", "g", "h"}), gate("g", kAnd, {"X9b", "X10"}),
                       gate("h", kAnd, {"b", "X2", "a"})},
                      {"X9", "b", "X9b", "X2", "a", "X10"});
  EXPECT_EQ(cut_sets(t), (Sets{{"X10"}, {"X9"}, {"X2", "a", "b"}}));
  const Tree u = tree("top", {gate("top", kOr, {"g", "h"}), gate("g", kAnd, {"X9", "Y"}),
                              gate("h", kAnd, {"X10", "Z"})},
                      {"Z", "Y", "X9", "X10"});
  EXPECT_EQ(cut_sets(u), (Sets{{"X10", "Z"}, {"X9", "Y"}}));
  // Non-ASCII ids compare by their UTF-8 bytes.
  const Tree w = tree("top", {gate("top", kOr, {"泵", "Z", "a"})}, {"泵", "a", "Z"});
  EXPECT_EQ(cut_sets(w), (Sets{{"Z"}, {"a"}, {"泵"}}));
}

TEST(MinimalSets, RandomTreesMatchEnumeration) {
  std::mt19937_64 rng(5);
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = 1 + rng() % 7;
    const Tree t = testing::random_tree(rng, n, 1 + rng() % 8, round % 3 == 0);
    BuiltBdd b = build_bdd(t);
    const NodeId m = minsol(b.bdd, b.root);
    const auto cuts = enumerate_set_indices(b.bdd, m, b.names);
    const auto expected_cuts = testing::minimal_sets(n, [&](std::uint64_t failed) {
      return eval_tree(t, t.top, failed);
    });
    ASSERT_EQ(testing::as_family(cuts), expected_cuts) << "round " << round;
    ASSERT_EQ(count_sets(b.bdd, m), expected_cuts.size());

    BuiltBdd d = build_bdd(dual(t));
    const NodeId pm = minsol(d.bdd, d.root);
    const auto paths = enumerate_set_indices(d.bdd, pm, d.names);
    const std::uint64_t all = (std::uint64_t{1} << n) - 1;
    const auto expected_paths = testing::minimal_sets(n, [&](std::uint64_t working) {
      return !eval_tree(t, t.top, all & ~working);
    });
    ASSERT_EQ(testing::as_family(paths), expected_paths) << "round " << round;

    // The listing order: by size, then by names.
    const auto named = enumerate_sets(b.bdd, m, b.names);
    for (std::size_t i = 1; i < named.size(); ++i) {
      ASSERT_TRUE(named[i - 1].size() < named[i].size() ||
                  (named[i - 1].size() == named[i].size() && named[i - 1] < named[i]));
    }
  }
}

// The family of the sets in `sets` (an antichain: no set inside another, which is what
// minimal solutions and their parts are) over variables from `v` on, with no node for a
// variable that no set holds.
NodeId family_of(Bdd& bdd, const testing::SetFamily& sets, std::uint32_t v, std::uint32_t vars) {
  if (sets.empty()) return kFalseNode;
  if (v == vars) return kTrueNode;
  testing::SetFamily without_v, with_v;
  for (std::set<std::uint32_t> s : sets) {
    if (s.erase(v) != 0) {
      with_v.insert(s);
    } else {
      without_v.insert(s);
    }
  }
  const NodeId low = family_of(bdd, without_v, v + 1, vars);
  return with_v.empty() ? low : bdd.mk(v, low, family_of(bdd, with_v, v + 1, vars));
}

// Random antichains F and G, G often on variables below all of F's: `without` keeps exactly the
// sets of F that contain no set of G, and gives the same node as that family built directly.
TEST(MinimalSets, FamilyDifferenceMatchesBruteForce) {
  constexpr std::uint32_t kVars = 8;
  std::mt19937_64 rng(17);
  auto antichain = [&](std::uint32_t first_var) {
    testing::SetFamily sets;
    const int count = static_cast<int>(rng() % 7);
    for (int i = 0; i < count; ++i) {
      std::set<std::uint32_t> s;
      for (std::uint32_t v = first_var; v < kVars; ++v)
        if (rng() % 3 == 0) s.insert(v);
      sets.insert(s);
    }
    testing::SetFamily minimal;
    for (const auto& s : sets) {
      const bool covered = std::any_of(sets.begin(), sets.end(), [&](const auto& o) {
        return o != s && std::includes(s.begin(), s.end(), o.begin(), o.end());
      });
      if (!covered) minimal.insert(s);
    }
    return minimal;
  };
  for (int round = 0; round < 2000; ++round) {
    const testing::SetFamily f = antichain(static_cast<std::uint32_t>(rng() % 4));
    const testing::SetFamily g = antichain(0);
    testing::SetFamily expected;
    for (const auto& s : f) {
      const bool hit = std::any_of(g.begin(), g.end(), [&](const auto& o) {
        return std::includes(s.begin(), s.end(), o.begin(), o.end());
      });
      if (!hit) expected.insert(s);
    }
    Bdd bdd;
    const NodeId fn = family_of(bdd, f, 0, kVars), gn = family_of(bdd, g, 0, kVars);
    const NodeId result = without(bdd, fn, gn);
    ASSERT_EQ(result, family_of(bdd, expected, 0, kVars)) << "round " << round;
  }
}

// A weighted count gives each set the product of its variables' weights: random families
// against their listed sets, with lists of weights that end early (the rest weigh 1) and weights
// of 0; products and sums past 64 bits saturate.
TEST(MinimalSets, WeightedCountsOfFamilies) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 500; ++round) {
    Bdd bdd;
    std::vector<NodeId> pool;
    const std::uint32_t vars = 2 + static_cast<std::uint32_t>(rng() % 13);
    for (std::uint32_t v = 0; v < vars; ++v) pool.push_back(bdd.mk(v, kFalseNode, kTrueNode));
    for (int k = 0, ops = 1 + static_cast<int>(rng() % 40); k < ops; ++k) {
      const NodeId x = pool[rng() % pool.size()], y = pool[rng() % pool.size()];
      pool.push_back(bdd.apply(rng() % 2 ? kOpAnd : kOpOr, x, y));
    }
    const NodeId family = minsol(bdd, pool.back());
    std::vector<std::uint64_t> weights(rng() % (vars + 1));
    for (std::uint64_t& w : weights) w = rng() % 4;
    const std::vector<std::string> names(vars, "x");
    std::uint64_t expected = 0;
    for (const auto& set : enumerate_set_indices(bdd, family, names)) {
      std::uint64_t product = 1;
      for (const std::uint32_t v : set) product *= v < weights.size() ? weights[v] : 1;
      expected += product;
    }
    ASSERT_EQ(count_sets(bdd, family, weights), expected) << "round " << round;
    ASSERT_EQ(count_sets(bdd, family, {}), count_sets(bdd, family)) << "round " << round;
  }
  // {a, b} and {c}: a and b weigh 2^40 each, so the first set alone passes 64 bits; with a and
  // b at 2^31 and c at 3 * 2^62, the sum of 2^62 and 3 * 2^62 passes them.
  Bdd bdd;
  const NodeId c = bdd.mk(2, kFalseNode, kTrueNode);
  const NodeId family = bdd.mk(0, c, bdd.mk(1, kFalseNode, kTrueNode));  // {c}, {a, b}
  const std::uint64_t big = std::uint64_t{1} << 40;
  EXPECT_EQ(count_sets(bdd, family, {big, big}), ~std::uint64_t{0});
  EXPECT_EQ(count_sets(bdd, family, {big, 1}), big + 1);
  const std::uint64_t half = std::uint64_t{1} << 31, most = std::uint64_t{3} << 62;
  EXPECT_EQ(count_sets(bdd, family, {half, half, most}), ~std::uint64_t{0});
  EXPECT_EQ(count_sets(bdd, family, {half, half / 2, most}), most + (std::uint64_t{1} << 61));
  EXPECT_EQ(count_sets(bdd, family, {0, 5, 7}), 7u);
  EXPECT_EQ(count_sets(bdd, kFalseNode, {3}), 0u);
  EXPECT_EQ(count_sets(bdd, kTrueNode, {3}), 1u);
}

// The limit: a family of exactly 100000 sets is counted as such, one of 100001 as such.
TEST(MinimalSets, CountsAroundTheLimit) {
  // An AND of ORs has the product of the OR widths as its number of cut sets.
  auto product_tree = [](std::vector<std::size_t> widths) {
    Tree t;
    t.top = "top";
    Gate top = gate("top", kAnd, {});
    for (std::size_t g = 0; g < widths.size(); ++g) {
      Gate o = gate("o" + std::to_string(g), kOr, {});
      for (std::size_t i = 0; i < widths[g]; ++i) {
        const std::string id = "e" + std::to_string(g) + "_" + std::to_string(i);
        t.events.push_back(testing::event(id, 0.5));
        o.inputs.push_back(id);
      }
      top.inputs.push_back(o.id);
      t.gates.push_back(o);
    }
    t.gates.insert(t.gates.begin(), top);
    return t;
  };
  {
    BuiltBdd b = build_bdd(product_tree({10, 10, 10, 10, 10}));
    const NodeId m = minsol(b.bdd, b.root);
    ASSERT_EQ(count_sets(b.bdd, m), kSetLimit);
    const Sets listed = enumerate_sets(b.bdd, m, b.names);
    ASSERT_EQ(listed.size(), kSetLimit);
    EXPECT_EQ(listed.front(), (std::vector<std::string>{"e0_0", "e1_0", "e2_0", "e3_0", "e4_0"}));
  }
  {
    // 100001 = 11 * 9091: a tree just past the limit, plus one single-event set.
    Tree t = product_tree({11, 9091});
    t.events.push_back(testing::event("solo", 0.5));
    t.gates.push_back(gate("root", kOr, {"top", "solo"}));
    t.top = "root";
    BuiltBdd b = build_bdd(t);
    EXPECT_EQ(count_sets(b.bdd, minsol(b.bdd, b.root)), 11u * 9091u + 1u);
    EXPECT_GT(count_sets(b.bdd, minsol(b.bdd, b.root)), kSetLimit);
  }
}

TEST(MinimalSets, CountSaturatesAndTerminalsCount) {
  Bdd bdd;
  EXPECT_EQ(count_sets(bdd, kFalseNode), 0u);
  EXPECT_EQ(count_sets(bdd, kTrueNode), 1u);
  // Two families that swap places on every level: each level doubles the count, 2^70 in all.
  NodeId a = kTrueNode, b = bdd.mk(200, kFalseNode, kTrueNode);
  for (std::uint32_t v = 70; v-- > 0;) {
    const NodeId na = bdd.mk(v, a, b), nb = bdd.mk(v, b, a);
    a = na;
    b = nb;
    if (v == 10) {
      EXPECT_EQ(count_sets(bdd, a), std::uint64_t{1} << 60);
    }
  }
  EXPECT_EQ(count_sets(bdd, a), ~std::uint64_t{0});
}

TEST(MinimalSets, UnknownNameIsIndexOutOfRange) {
  Bdd bdd;
  const NodeId f = bdd.mk(3, kFalseNode, kTrueNode);
  EXPECT_THROW(enumerate_sets(bdd, f, {"a", "b"}), EngineFailure);

  // A member past the names, after sets that are in range, in each way the sort reads members:
  // whole keys (few names), and a set sorted by a bit map or by comparison (many names).
  struct Case {
    std::size_t names;
    std::vector<std::uint32_t> bad_set;
  };
  std::vector<std::uint32_t> long_bad(150);
  std::iota(long_bad.begin(), long_bad.end(), 0u);
  long_bad.back() = 400;
  const Case cases[] = {{3, {0, 7}}, {200, {250}}, {200, long_bad}};
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (std::size_t v = 0; v < c.names; ++v) names.push_back("e" + std::to_string(v));
    FlatSets flat;
    for (const auto& set : {std::vector<std::uint32_t>{0, 1}, c.bad_set}) {
      flat.items.insert(flat.items.end(), set.begin(), set.end());
      flat.start.push_back(flat.items.size());
    }
    EXPECT_THROW(sort_sets(flat, names), EngineFailure) << c.names << " names";
  }
}

// Listing in its two steps: the walk takes exactly the memory its sets need, and the sort
// orders members and sets by name; equal names compare equal, so their sets keep the walk's
// order (low branch first), whichever way the sort holds its keys.
TEST(MinimalSets, ListingSortsInPlaceForDistinctAndEqualNames) {
  Bdd bdd;
  // The family {x1}, {x0}, {x0 x1 x2}, in the order the walk meets its sets.
  const NodeId x1 = bdd.mk(1, kFalseNode, kTrueNode);
  const NodeId family = bdd.mk(0, x1, bdd.mk(1, kTrueNode, bdd.mk(2, kFalseNode, kTrueNode)));
  struct Case {
    std::vector<std::string> names;
    std::vector<std::vector<std::uint32_t>> listed;
  };
  const Case cases[] = {
      {{"a", "b", "c"}, {{0}, {1}, {0, 1, 2}}},
      {{"c", "b", "a"}, {{1}, {0}, {2, 1, 0}}},
      {{"a", "a", "b"}, {{1}, {0}, {0, 1, 2}}},  // equal names: the walk's order stays
      {{"b", "a", "a"}, {{1}, {0}, {1, 2, 0}}},
      {{"z", "z", "z"}, {{1}, {0}, {0, 1, 2}}},
  };
  for (const Case& c : cases) {
    FlatSets walked = walk_sets(bdd, family);
    EXPECT_EQ(walked.items.capacity(), walked.items.size());
    EXPECT_EQ(walked.start.capacity(), walked.start.size());
    ASSERT_EQ(walked.size(), 3u);
    sort_sets(walked, c.names);
    std::vector<std::vector<std::uint32_t>> listed;
    for (std::size_t i = 0; i < walked.size(); ++i) listed.emplace_back(walked.begin(i), walked.end(i));
    EXPECT_EQ(listed, c.listed) << c.names[0] << c.names[1] << c.names[2];
    EXPECT_EQ(enumerate_set_indices(bdd, family, c.names), c.listed);
  }
  // The terminals: no set, and the one empty set.
  EXPECT_EQ(list_sets(bdd, kFalseNode, {}).size(), 0u);
  const FlatSets empty_set = list_sets(bdd, kTrueNode, {});
  ASSERT_EQ(empty_set.size(), 1u);
  EXPECT_EQ(empty_set.begin(0), empty_set.end(0));
}

// Long sets that agree on many leading members, under few and many names, distinct and
// repeated: the listed order is the one a plain sort by (size, member names) gives, members
// by (name, variable), ties in the order the sets came.
TEST(MinimalSets, ListingOrdersLongSetsThatShareLongPrefixes) {
  struct Case {
    std::size_t names;
    bool repeated;  // names drawn from a third as many distinct texts
  };
  // 121 distinct names are the most whose sets are keyed whole (size and one bit per name in
  // 128 bits); 122 take the general road.
  const Case cases[] = {{1, false},   {3, false},   {3, true},    {40, false},
                        {100, false}, {100, true},  {121, false}, {122, false},
                        {300, false}, {5000, false}, {5000, true}};
  std::mt19937_64 rng(7);
  for (const Case& c : cases) {
    std::vector<std::string> names(c.names);
    for (std::size_t v = 0; v < c.names; ++v)
      names[v] = "n" + std::to_string(c.repeated ? rng() % (c.names / 3 + 1) : rng() % 100000) +
                 "_" + std::to_string(c.repeated ? 0 : v);
    // Sets made of one of a few long shared prefixes and a short varying tail.
    std::vector<std::vector<std::uint32_t>> prefixes(3);
    for (auto& prefix : prefixes)
      for (std::size_t k = 0, len = std::min<std::size_t>(c.names, 30 + rng() % 40); k < len; ++k)
        prefix.push_back(static_cast<std::uint32_t>(rng() % c.names));
    std::vector<std::vector<std::uint32_t>> sets;
    for (int i = 0; i < 400; ++i) {
      const std::vector<std::uint32_t>& prefix = prefixes[rng() % 3];
      std::set<std::uint32_t> members(prefix.begin(), prefix.end());
      for (int k = 0, tail = static_cast<int>(rng() % 4); k < tail; ++k)
        members.insert(static_cast<std::uint32_t>(rng() % c.names));
      sets.emplace_back(members.begin(), members.end());
    }
    FlatSets flat;
    for (const auto& set : sets) {
      flat.items.insert(flat.items.end(), set.begin(), set.end());
      flat.start.push_back(flat.items.size());
    }
    sort_sets(flat, names);

    auto by_name = [&](std::uint32_t a, std::uint32_t b) {
      return names[a] != names[b] ? names[a] < names[b] : a < b;
    };
    std::vector<std::vector<std::uint32_t>> expected = sets;
    for (auto& set : expected) std::sort(set.begin(), set.end(), by_name);
    auto key = [&](const std::vector<std::uint32_t>& set) {
      std::vector<std::string> k;
      for (const std::uint32_t v : set) k.push_back(names[v]);
      return std::make_pair(set.size(), k);
    };
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const auto& a, const auto& b) { return key(a) < key(b); });
    std::vector<std::vector<std::uint32_t>> listed;
    for (std::size_t i = 0; i < flat.size(); ++i) listed.emplace_back(flat.begin(i), flat.end(i));
    EXPECT_EQ(listed, expected) << c.names << " names" << (c.repeated ? ", repeated" : "");
  }
}

// A family of sets, no set inside another (as minimal solutions are), as a diagram: at variable
// v the sets without it (low) and the rest of those with it (high); no node where no set holds
// v. (In such a family the two parts never coincide, so mk keeps every node.)
NodeId family_of(Bdd& bdd, const std::set<std::vector<std::uint32_t>>& sets, std::uint32_t v,
                 std::uint32_t vars) {
  if (sets.empty()) return kFalseNode;
  if (v == vars) return kTrueNode;  // only the empty set is left
  std::set<std::vector<std::uint32_t>> without, with;
  for (const auto& set : sets) {
    if (!set.empty() && set.front() == v)
      with.emplace(set.begin() + 1, set.end());
    else
      without.insert(set);
  }
  const NodeId low = family_of(bdd, without, v + 1, vars);
  if (with.empty()) return low;
  return bdd.mk(v, low, family_of(bdd, with, v + 1, vars));
}

// The walk that sorts as it goes lists what walk_sets and sort_sets list, where the names allow
// it; with other names it leaves the sort to sort_sets.
TEST(MinimalSets, WalkThatSortsListsWhatTheSortGives) {
  struct Case {
    std::size_t names;
    bool repeated;
    bool sorted_by_walk;
  };
  const Case cases[] = {{3, false, true},    {40, false, true},  {121, false, true},
                        {122, false, false}, {40, true, false}};
  std::mt19937_64 rng(11);
  for (const Case& c : cases) {
    std::vector<std::string> names(c.names);
    for (std::size_t v = 0; v < c.names; ++v)
      names[v] = "n" + std::to_string(rng() % (c.repeated ? 5 : 100000)) + "_" +
                 std::to_string(c.repeated ? 0 : v);
    const auto vars = static_cast<std::uint32_t>(c.names);
    std::vector<std::set<std::uint32_t>> drawn;
    for (int i = 0; i < 300; ++i) {
      std::set<std::uint32_t> members;
      for (std::size_t k = 0, len = 1 + rng() % std::min<std::size_t>(c.names, 60); k < len; ++k)
        members.insert(static_cast<std::uint32_t>(rng() % vars));
      drawn.push_back(members);
    }
    std::set<std::vector<std::uint32_t>> sets;  // the drawn sets that hold no other
    for (const auto& a : drawn) {
      const bool holds_another = std::any_of(drawn.begin(), drawn.end(), [&](const auto& b) {
        return b != a && std::includes(a.begin(), a.end(), b.begin(), b.end());
      });
      if (!holds_another) sets.emplace(a.begin(), a.end());
    }
    Bdd bdd;
    const NodeId family = family_of(bdd, sets, 0, vars);
    WalkedSets walked = walk_sorting_sets(bdd, family, names);
    EXPECT_EQ(walked.sorted, c.sorted_by_walk) << c.names << " names";
    if (!walked.sorted) sort_sets(walked.sets, names);
    FlatSets expected = walk_sets(bdd, family);
    sort_sets(expected, names);
    ASSERT_GT(sets.size(), 2u);
    ASSERT_EQ(walked.sets.size(), sets.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(std::vector<std::uint32_t>(walked.sets.begin(i), walked.sets.end(i)),
                std::vector<std::uint32_t>(expected.begin(i), expected.end(i)))
          << c.names << " names, set " << i;
    // A variable without a name ends the request, in the walk or in the sort after it.
    std::uint32_t last = 0;
    for (const auto& set : sets) last = std::max(last, set.back());
    const std::vector<std::string> too_few(names.begin(), names.begin() + last);
    EXPECT_THROW(
        {
          WalkedSets short_of_names = walk_sorting_sets(bdd, family, too_few);
          if (!short_of_names.sorted) sort_sets(short_of_names.sets, too_few);
        },
        EngineFailure)
        << c.names << " names";
  }
}

TEST(DualTree, SwapsGatesNegatesHousesAndKeepsTheRest) {
  Tree t = tree("top",
                {gate("top", kAnd, {"a", "g"}), gate("g", kOr, {"b", "c"}),
                 gate("i", GateKind::Inhibit, {"a", "b"}),
                 gate("v", GateKind::Vote, {"a", "b", "c", "d"}, 3),
                 gate("big", GateKind::Vote, {"a", "b"}, 7),
                 gate("zero", GateKind::Vote, {"a", "b"}, 0)},
                {"a", "b", "c", "d"}, {{"on", true}, {"off", false}});
  t.task_time = 2.5;
  t.events[1].rate = 0.1;
  const Tree d = dual(t);
  EXPECT_EQ(d.top, "top");
  ASSERT_EQ(d.gates.size(), 6u);
  EXPECT_EQ(d.gates[0].gate.kind, kOr);
  EXPECT_EQ(d.gates[0].inputs, t.gates[0].inputs);
  EXPECT_EQ(d.gates[1].gate.kind, kAnd);
  EXPECT_EQ(d.gates[2].gate.kind, kOr);
  EXPECT_EQ(d.gates[3].gate.kind, GateKind::Vote);
  EXPECT_EQ(d.gates[3].gate.k, 2u);   // 4 - 3 + 1
  EXPECT_EQ(d.gates[4].gate.k, 1u);   // k above n gives 1
  EXPECT_EQ(d.gates[5].gate.k, 3u);   // 2 - 0 + 1
  EXPECT_FALSE(d.houses[0].state);
  EXPECT_TRUE(d.houses[1].state);
  EXPECT_EQ(d.events[1].rate, 0.1);
  EXPECT_EQ(d.task_time, 2.5);
  EXPECT_EQ(t.gates[0].gate.kind, kAnd);  // the input is unchanged

  const char* pand = "internal error: entered unreachable code: PAND 门由 markov 求解，不进静态对偶";
  const char* spare = "internal error: entered unreachable code: SPARE 门由 markov 求解，不进静态对偶";
  const char* seq = "internal error: entered unreachable code: SEQ/FDEP 由 markov 求解，不进静态对偶";
  const std::pair<GateKind, const char*> dynamic[] = {{GateKind::Pand, pand},
                                                      {GateKind::Spare, spare},
                                                      {GateKind::Seq, seq},
                                                      {GateKind::Fdep, seq}};
  for (const auto& [kind, text] : dynamic) {
    Tree x = t;
    x.gates.push_back(gate("dyn", kind, {"a", "b"}));
    try {
      dual(x);
      ADD_FAILURE() << "no failure";
    } catch (const EngineFailure& e) {
      EXPECT_STREQ(e.what(), text);
    }
  }
}

// Minimal solutions of a deep chain run without a deep call stack: g_i = (a_i and b_i) or g_i+1,
// 100000 events on one path of the diagram.
TEST(MinimalSets, DeepDiagramsNeedNoDeepStack) {
  constexpr std::size_t kPairs = 50000;
  Tree t;
  for (std::size_t i = 0; i < kPairs; ++i) {
    const std::string n = std::to_string(i);
    t.events.push_back(testing::event("a" + n, 0.5));
    t.events.push_back(testing::event("b" + n, 0.5));
    t.gates.push_back(gate("h" + n, kAnd, {"a" + n, "b" + n}));
    std::vector<std::string> in{"h" + n};
    if (i + 1 < kPairs) in.push_back("g" + std::to_string(i + 1));
    t.gates.push_back(gate("g" + n, kOr, in));
  }
  t.top = "g0";
  BuiltBdd b = build_bdd(t);
  const NodeId m = minsol(b.bdd, b.root);
  EXPECT_EQ(count_sets(b.bdd, m), kPairs);
  const auto sets = enumerate_sets(b.bdd, m, b.names);
  ASSERT_EQ(sets.size(), kPairs);
  EXPECT_EQ(sets.front(), (std::vector<std::string>{"a0", "b0"}));
  EXPECT_EQ(sets.back(), (std::vector<std::string>{"a9999", "b9999"}));
  BuiltBdd d = build_bdd(dual(t));
  EXPECT_EQ(count_sets(d.bdd, minsol(d.bdd, d.root)), ~std::uint64_t{0});  // 2^50000 path sets
}

// An OR of two-event ANDs, each pairing one of four common events with an event of its own, the
// common events listed last (so last in the variable order): each AND's family is filtered
// against the chain of the ANDs after it. The search's work grows with the number of events,
// not with its square; the cut sets are the ANDs, and the path sets pick, for each common event,
// it or every own event it is paired with.
TEST(MinimalSets, CommonEventsLastCostWorkLinearInTheEvents) {
  const auto shared_last = [](std::size_t n) {
    Tree t;
    std::vector<std::string> ands;
    for (std::size_t i = 0; i < n; ++i) {
      const std::string x = "x" + std::to_string(i), a = "a" + std::to_string(i);
      t.events.push_back(testing::event(x, 0.01));
      t.gates.push_back(gate(a, kAnd, {"s" + std::to_string(i % 4), x}));
      ands.push_back(a);
    }
    for (int j = 0; j < 4; ++j) t.events.push_back(testing::event("s" + std::to_string(j), 0.001));
    t.gates.push_back(gate("top", kOr, ands));
    t.top = "top";
    return t;
  };
  struct Cost {
    MinsolWork cuts, paths;
  };
  const auto cost = [&](std::size_t n) {
    const Tree t = shared_last(n);
    Cost c;
    BuiltBdd b = build_bdd(t);
    EXPECT_EQ(count_sets(b.bdd, minsol(b.bdd, b.root, c.cuts)), n);
    BuiltBdd d = build_bdd(dual(t));
    EXPECT_EQ(count_sets(d.bdd, minsol(d.bdd, d.root, c.paths)), 16u);
    return c;
  };
  // Sixteen times the events: the work may grow by a logarithmic factor over sixteen, never by
  // the square (256).
  const Cost small = cost(1000), large = cost(16000);
  EXPECT_LE(large.cuts.pairs, 20 * small.cuts.pairs);
  EXPECT_LE(large.cuts.moves, 20 * small.cuts.moves);
  EXPECT_LE(large.paths.pairs, 20 * small.paths.pairs);
  EXPECT_LE(large.paths.moves, 20 * std::max<std::uint64_t>(small.paths.moves, 1000));
}

}  // namespace
}  // namespace tovra
