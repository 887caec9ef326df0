#include "engine/bdd.h"

#include <gtest/gtest.h>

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
  // Any non-zero code is OR.
  EXPECT_EQ(bdd.apply(7, x, y), bdd.apply(kOpOr, x, y));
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
