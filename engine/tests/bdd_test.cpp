#include "engine/bdd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <random>

#include "engine/failure.h"
#include "engine/tests/static_trees.h"

namespace tovra {
namespace {

using testing::eval_bdd;

TEST(BddStore, NewStoreHoldsTheTwoTerminals) {
  Bdd bdd;
  ASSERT_EQ(bdd.size(), 2u);
  for (NodeId t : {kFalseNode, kTrueNode}) {
    EXPECT_EQ(bdd.var(t), kTerminalVar);
    EXPECT_EQ(bdd.low(t), 0u);
    EXPECT_EQ(bdd.high(t), 0u);
  }
  EXPECT_EQ(bdd.mk(3, kTrueNode, kTrueNode), kTrueNode);
  EXPECT_EQ(bdd.size(), 2u);
}

TEST(BddStore, MkSharesEqualNodesAndReducesEqualChildren) {
  Bdd bdd;
  const NodeId a = bdd.mk(2, kFalseNode, kTrueNode);
  EXPECT_EQ(bdd.size(), 3u);
  EXPECT_EQ(bdd.mk(2, kFalseNode, kTrueNode), a);
  EXPECT_EQ(bdd.size(), 3u);
  EXPECT_EQ(bdd.mk(1, a, a), a);
  const NodeId b = bdd.mk(1, kFalseNode, a);
  EXPECT_EQ(b, 3u);
  EXPECT_EQ(bdd.var(b), 1u);
  EXPECT_EQ(bdd.low(b), kFalseNode);
  EXPECT_EQ(bdd.high(b), a);
}

TEST(BddStore, TerminalRulesAndIdempotenceTouchNoTable) {
  Bdd bdd;
  const NodeId x = bdd.mk(0, kFalseNode, kTrueNode);
  const NodeId y = bdd.mk(1, kFalseNode, kTrueNode);
  const NodeId f = bdd.apply(kOpOr, x, y);
  const std::uint64_t nodes = bdd.size(), entries = bdd.cache_entries();
  for (NodeId n : {kFalseNode, kTrueNode, x, y, f}) {
    EXPECT_EQ(bdd.apply(kOpAnd, n, n), n);
    EXPECT_EQ(bdd.apply(kOpOr, n, n), n);
    EXPECT_EQ(bdd.apply(kOpAnd, kFalseNode, n), kFalseNode);
    EXPECT_EQ(bdd.apply(kOpAnd, n, kTrueNode), n);
    EXPECT_EQ(bdd.apply(kOpOr, kFalseNode, n), n);
    EXPECT_EQ(bdd.apply(kOpOr, n, kTrueNode), kTrueNode);
  }
  EXPECT_EQ(bdd.size(), nodes);
  EXPECT_EQ(bdd.cache_entries(), entries);
}

TEST(BddStore, SwappedOperandsAreAnsweredFromTheCache) {
  Bdd bdd;
  const NodeId x = bdd.mk(0, kFalseNode, kTrueNode);
  const NodeId y = bdd.mk(1, kFalseNode, kTrueNode);
  const NodeId xy = bdd.apply(kOpAnd, x, y);
  const std::uint64_t nodes = bdd.size(), entries = bdd.cache_entries();
  EXPECT_EQ(bdd.apply(kOpAnd, y, x), xy);
  EXPECT_EQ(bdd.size(), nodes);
  EXPECT_EQ(bdd.cache_entries(), entries);
  // AND of two variables: a node on the smaller one, low false, high the other variable.
  EXPECT_EQ(bdd.var(xy), 0u);
  EXPECT_EQ(bdd.low(xy), kFalseNode);
  EXPECT_EQ(bdd.high(xy), y);
}

TEST(BddStore, BadIdsEndTheRequestWithIndexOutOfRange) {
  Bdd bdd;
  EXPECT_THROW(bdd.node(2), EngineFailure);
  EXPECT_THROW(bdd.apply(kOpAnd, 0, 5), EngineFailure);
  try {
    bdd.var(9);
  } catch (const EngineFailure& e) {
    EXPECT_STREQ(e.what(), "index out of bounds: the len is 2 but the index is 9");
  }
}

TEST(BddStore, NodeBudgetEndsTheRequestCleanly) {
  Bdd bdd(10);
  NodeId acc = kTrueNode;
  EXPECT_THROW(
      {
        for (std::uint32_t v = 100; v-- > 0;) acc = bdd.mk(v, kFalseNode, acc);
      },
      EngineFailure);
  EXPECT_EQ(bdd.size(), 10u);
  // The store stays readable after the failure.
  EXPECT_EQ(bdd.var(9), 92u);
}

// Random functions over six variables, built from single variables by AND and OR, checked
// against their truth tables; the diagram is canonical, so equal functions have equal ids.
TEST(BddStore, RandomDiagramsMatchTruthTablesAndAreCanonical) {
  constexpr std::uint32_t kVars = 6;
  std::mt19937_64 rng(42);
  Bdd bdd;
  std::vector<NodeId> pool;
  std::vector<std::uint64_t> table;  // truth table of pool[i]: bit m = value under assignment m
  for (std::uint32_t v = 0; v < kVars; ++v) {
    pool.push_back(bdd.mk(v, kFalseNode, kTrueNode));
    std::uint64_t t = 0;
    for (std::uint64_t m = 0; m < 64; ++m)
      if ((m >> v) & 1u) t |= std::uint64_t{1} << m;
    table.push_back(t);
  }
  std::map<std::uint64_t, NodeId> by_table;
  for (int step = 0; step < 3000; ++step) {
    const std::size_t i = rng() % pool.size(), j = rng() % pool.size();
    const bool is_and = rng() % 2 == 0;
    const NodeId r = bdd.apply(is_and ? kOpAnd : kOpOr, pool[i], pool[j]);
    const std::uint64_t t = is_and ? (table[i] & table[j]) : (table[i] | table[j]);
    for (std::uint64_t m = 0; m < 64; ++m)
      ASSERT_EQ(eval_bdd(bdd, r, m), ((t >> m) & 1u) != 0) << "step " << step;
    auto [it, fresh] = by_table.emplace(t, r);
    ASSERT_EQ(it->second, r) << "two ids for one function";
    // Commutativity, absorption and distributivity give the same ids.
    ASSERT_EQ(bdd.apply(is_and ? kOpAnd : kOpOr, pool[j], pool[i]), r);
    ASSERT_EQ(bdd.apply(kOpAnd, pool[i], bdd.apply(kOpOr, pool[i], pool[j])), pool[i]);
    const std::size_t k = rng() % pool.size();
    ASSERT_EQ(bdd.apply(kOpAnd, pool[k], bdd.apply(kOpOr, pool[i], pool[j])),
              bdd.apply(kOpOr, bdd.apply(kOpAnd, pool[k], pool[i]),
                        bdd.apply(kOpAnd, pool[k], pool[j])));
    if (pool.size() < 200) {
      pool.push_back(r);
      table.push_back(t);
    } else {
      const std::size_t idx = rng() % pool.size();  // keep a varied pool
      pool[idx] = r;
      table[idx] = t;
    }
  }
  // Every node respects the order and the reduction rule, and no two are equal.
  std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> seen;
  for (NodeId n = 2; n < bdd.size(); ++n) {
    const BddNode& nd = bdd.node(n);
    EXPECT_NE(nd.low, nd.high);
    EXPECT_LT(nd.var, bdd.var(nd.low));
    EXPECT_LT(nd.var, bdd.var(nd.high));
    EXPECT_LT(nd.low, n);
    EXPECT_LT(nd.high, n);
    EXPECT_TRUE(seen.emplace(nd.var, nd.low, nd.high).second);
  }
}

// The cache keeps only part of each key in a slot. Whatever shape it has, a lookup answers the
// value last entered for exactly that key or nothing, never another key's value; a resize starts
// empty in the new shape.
TEST(ApplyCacheTest, AnswersOnlyTheKeyThatWasEnteredAcrossShapesAndResizes) {
  struct Shape {
    std::size_t slots;
    std::uint32_t bound;
  };
  const Shape shapes[] = {{1, 2},    {5, 5},       {4096, 2730},          {1000, 999},
                          {6151, 4100}, {3 << 20, 2 << 20}, {(1 << 22) + 3, 1 << 22}};
  std::mt19937_64 rng(7);
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(::testing::Message() << shape.slots << " slots, bound " << shape.bound);
    ApplyCache cache(shape.slots, shape.bound);
    const std::uint32_t bound = cache.bound();
    std::map<std::tuple<bool, std::uint32_t, std::uint32_t>, std::uint32_t> last;
    auto pick = [&]() -> std::tuple<bool, std::uint32_t, std::uint32_t> {
      // Mostly near the bound and near 2, where the bits of the key are full or sparse.
      auto id = [&]() -> std::uint32_t {
        const std::uint32_t r = static_cast<std::uint32_t>(rng() % 64);
        if (r < 16) return std::min<std::uint32_t>(2 + r, bound - 1);
        if (r < 32) return bound - 1 - std::min<std::uint32_t>(r - 16, bound - 2);
        return 2 + static_cast<std::uint32_t>(rng() % (bound - 2 + (bound == 2)));
      };
      std::uint32_t a = id(), b = id();
      if (a > b) std::swap(a, b);
      return {rng() % 2 == 0, a, b};
    };
    if (bound < 4) {
      // Only one pair (2, 3) can exist below a bound of 4; nothing below 3.
      EXPECT_EQ(cache.find(true, 2, 3), ApplyCache::kNone);
      continue;
    }
    for (int i = 0; i < 20000; ++i) {
      auto k = pick();
      auto [is_and, lo, hi] = k;
      if (lo == hi) continue;
      const std::uint32_t value = static_cast<std::uint32_t>(rng() % bound);
      cache.insert(is_and, lo, hi, value);
      last[k] = value;
      ASSERT_EQ(cache.find(is_and, lo, hi), value);
    }
    auto check = [&](std::size_t& found) {
      found = 0;
      for (const auto& [k, value] : last) {
        auto [is_and, lo, hi] = k;
        const std::uint32_t got = cache.find(is_and, lo, hi);
        if (got == ApplyCache::kNone) continue;
        ASSERT_EQ(got, value);
        ++found;
      }
    };
    std::size_t found = 0;
    check(found);
    EXPECT_GT(found, 0u);
    // Ids at or above the bound are never found.
    EXPECT_EQ(cache.find(true, 2, bound), ApplyCache::kNone);
    if (shape.slots < (std::size_t{1} << 22)) {  // small and mapped tables, kept in place or moved
      cache.resize(shape.slots * 3 / 2 + 1, bound + bound / 2);
      check(found);
      EXPECT_EQ(found, 0u);
      EXPECT_EQ(cache.size(), 0u);
      const std::uint32_t top = cache.bound() - 1;
      cache.insert(false, 2, top, top);
      EXPECT_EQ(cache.find(false, 2, top), top);
      EXPECT_EQ(cache.find(true, 2, top), ApplyCache::kNone);
    }
  }
}

// Stores whose caches differ in size (one reserved large, one grown from the smallest) make the
// same nodes in the same order: a lost entry is computed again and finds the nodes it made the
// first time. The grown store's node list, unique table and cache pass from small blocks to
// mapped ones and grow there, so every id must survive each move of the list and each rebuilt
// table.
TEST(BddStore, CacheSizeChangesNoNodeOrId) {
  // OR of x_i AND x_{i+n} under the order x_0 .. x_2n-1 needs about 2^(n+1) nodes; a second
  // pairing and their AND and OR make many more pairs than a small cache holds.
  constexpr std::uint32_t n = 16;
  auto run = [&](Bdd& bdd) {
    std::vector<NodeId> x;
    for (std::uint32_t v = 0; v < 2 * n; ++v) x.push_back(bdd.mk(v, kFalseNode, kTrueNode));
    NodeId f = kFalseNode, g = kFalseNode;
    for (std::uint32_t i = 0; i < n; ++i) {
      f = bdd.apply(kOpOr, f, bdd.apply(kOpAnd, x[i], x[i + n]));
      g = bdd.apply(kOpOr, bdd.apply(kOpAnd, x[i], x[2 * n - 1 - i]), g);
    }
    return std::vector<NodeId>{f, g, bdd.apply(kOpAnd, f, g), bdd.apply(kOpOr, g, f),
                               bdd.apply(kOpAnd, f, bdd.apply(kOpOr, g, x[3]))};
  };
  Bdd small, large;
  large.reserve(1 << 22);
  const std::vector<NodeId> a = run(small), b = run(large);
  EXPECT_EQ(a, b);
  ASSERT_EQ(small.size(), large.size());
  for (NodeId id = 0; id < small.size(); ++id) {
    EXPECT_EQ(small.var(id), large.var(id));
    EXPECT_EQ(small.low(id), large.low(id));
    EXPECT_EQ(small.high(id), large.high(id));
  }
  EXPECT_GT(small.size(), 300000u) << "the store must outgrow its first tables and map its lists";
}

// A store whose tables were freed keeps its nodes for reading, and building on in it later
// gives exactly the nodes and ids of a store that kept its tables.
TEST(BddStore, ReleasedTablesComeBackWithTheSameNodesAndIds) {
  constexpr std::uint32_t n = 10;
  auto first = [&](Bdd& bdd) {
    std::vector<NodeId> x;
    for (std::uint32_t v = 0; v < 2 * n; ++v) x.push_back(bdd.mk(v, kFalseNode, kTrueNode));
    NodeId f = kFalseNode;
    for (std::uint32_t i = 0; i < n; ++i) f = bdd.apply(kOpOr, f, bdd.apply(kOpAnd, x[i], x[i + n]));
    return std::pair{x, f};
  };
  auto second = [&](Bdd& bdd, const std::vector<NodeId>& x, NodeId f) {
    NodeId g = kFalseNode;
    for (std::uint32_t i = 0; i < n; ++i) g = bdd.apply(kOpOr, bdd.apply(kOpAnd, x[i], x[2 * n - 1 - i]), g);
    // Nodes that exist already must be found again, not made twice.
    return std::vector<NodeId>{bdd.apply(kOpAnd, f, g), bdd.apply(kOpOr, g, f),
                               bdd.mk(0, kFalseNode, kTrueNode), bdd.apply(kOpOr, f, f)};
  };
  struct Case {
    const char* what;
    void (*release)(Bdd&);
    void (*after_release)(Bdd&);
  };
  auto tables = [](Bdd& bdd) { bdd.release_tables(); };
  const Case cases[] = {
      {"mk and apply", tables, [](Bdd&) {}},
      {"reserve", tables, [](Bdd& bdd) { bdd.reserve(1 << 16); }},
      {"twice", tables, [](Bdd& bdd) { bdd.release_tables(); }},
      {"the cache alone", [](Bdd& bdd) { bdd.release_cache(); }, [](Bdd&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bdd kept, released;
    const auto [xk, fk] = first(kept);
    const auto [xr, fr] = first(released);
    const std::uint64_t size = released.size();
    const std::size_t bytes = released.memory_bytes();
    c.release(released);
    EXPECT_LT(released.memory_bytes(), bytes);
    ASSERT_EQ(released.size(), size);
    for (std::uint64_t m = 0; m < (std::uint64_t{1} << 12); ++m)
      ASSERT_EQ(eval_bdd(released, fr, m << 4 | m), eval_bdd(kept, fk, m << 4 | m));
    c.after_release(released);
    EXPECT_EQ(second(released, xr, fr), second(kept, xk, fk));
    ASSERT_EQ(released.size(), kept.size());
    for (NodeId id = 0; id < kept.size(); ++id) {
      EXPECT_EQ(released.var(id), kept.var(id));
      EXPECT_EQ(released.low(id), kept.low(id));
      EXPECT_EQ(released.high(id), kept.high(id));
    }
  }
}

// A chain far deeper than any call stack would allow for a recursive apply.
TEST(BddStore, DeepDiagramsNeedNoDeepStack) {
  constexpr std::uint32_t kVars = 300000;
  Bdd bdd;
  NodeId odd = kTrueNode, even = kTrueNode;  // AND of the odd / even variables
  for (std::uint32_t v = kVars; v-- > 0;) {
    if (v % 2 == 1) odd = bdd.mk(v, kFalseNode, odd);
    else even = bdd.mk(v, kFalseNode, even);
  }
  const NodeId all = bdd.apply(kOpAnd, odd, even);
  EXPECT_EQ(bdd.var(all), 0u);
  NodeId n = all;
  std::uint32_t tests = 0;
  for (; n > 1; ++tests) {
    EXPECT_EQ(bdd.low(n), kFalseNode);
    n = bdd.high(n);
  }
  EXPECT_EQ(n, kTrueNode);
  EXPECT_EQ(tests, kVars);
  const NodeId any = bdd.apply(kOpOr, odd, even);
  EXPECT_NE(any, all);
}

}  // namespace
}  // namespace tovra

namespace tovra {
namespace {

// Inserts that follow a missed lookup start where the lookup stopped; entries entered in
// between, and growth of the map in between, must not lose or misplace any key.
TEST(PairMapTest, InsertAfterMissKeepsEveryEntryThroughInterleavingAndGrowth) {
  PairMap map;
  std::vector<std::pair<std::uint32_t, PairMap::Miss>> pending;
  std::uint32_t next_key = 1;
  // Look up a batch of absent keys, enter many other keys (crossing several growths), then
  // enter the batch with their old hints.
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 50; ++i) {
      PairMap::Miss miss;
      const std::uint32_t k = next_key++;
      ASSERT_EQ(map.find(k, k * 7 + 3, miss), PairMap::kNone);
      pending.emplace_back(k, miss);
    }
    for (int i = 0; i < 700 << round; ++i) {
      const std::uint32_t k = next_key++;
      map.insert(k, k * 7 + 3, k ^ 0x5555u);
    }
    for (const auto& [k, miss] : pending) map.insert(k, k * 7 + 3, k ^ 0x5555u, miss);
    pending.clear();
  }
  EXPECT_EQ(map.size(), next_key - 1);
  for (std::uint32_t k = 1; k < next_key; ++k) ASSERT_EQ(map.find(k, k * 7 + 3), k ^ 0x5555u);
  EXPECT_EQ(map.find(next_key, next_key * 7 + 3), PairMap::kNone);
}

}  // namespace
}  // namespace tovra
