// StepRules (Monte Carlo's in-place rules) against MarkovModel (the chain's rules): every state
// the chain reaches, and every event that can fail there, must give the same rate, failed set,
// order flags, spare claims and top value, through both the plain and the incremental gate
// values. Galileo reference trees and small random dynamic trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/markov.h"
#include "engine/step_rules.h"
#include "engine/tests/markov_tree_json.h"
#include "engine/validate.h"

namespace tovra {
namespace {

using markov::MarkovModel;
using markov::MarkovState;
using testing_support::gate;
using testing_support::make_tree;
using testing_support::rated;

bool bit(const std::vector<std::uint64_t>& words, std::size_t i) { return (words[i >> 6] >> (i & 63)) & 1U; }

std::vector<std::uint64_t> words_of(const markov::BitSet& b, std::size_t words) {
  std::vector<std::uint64_t> out(words, 0);
  for (std::size_t i = 0; i < b.size(); ++i)
    if (b.test(i)) out[i >> 6] |= std::uint64_t{1} << (i & 63);
  return out;
}

// The chain state in StepRules' form; `shape` gives the word counts and claim slots.
RuleState rule_state(const MarkovState& s, const RuleState& shape) {
  RuleState r;
  r.failed = words_of(s.failed, shape.failed.size());
  r.pand_ok = words_of(s.pand_ok, shape.pand_ok.size());
  // Padding flags beyond the pand gates keep StepRules' own start values.
  for (std::size_t w = 0; w < r.pand_ok.size(); ++w)
    for (std::size_t i = w * 64; i < (w + 1) * 64; ++i)
      if (i >= s.pand_ok.size() && bit(shape.pand_ok, i)) r.pand_ok[w] |= std::uint64_t{1} << (i & 63);
  r.claims.assign(shape.claims.size(), 0);
  for (std::size_t g = 0; g < r.claims.size(); ++g)
    r.claims[g] = s.claims.unit[g] == markov::kNoUnit ? StepRules::kNoUnit : static_cast<std::uint16_t>(s.claims.unit[g]);
  return r;
}

// Empty when the two states agree on events, order flags and claims; else what differs.
std::string difference(const MarkovModel& model, const MarkovState& chain, const RuleState& step) {
  std::string out;
  for (std::size_t e = 0; e < model.event_count(); ++e)
    if (chain.failed.test(e) != bit(step.failed, e)) out += " event " + model.tree().events[e].id;
  for (std::size_t p = 0; p < model.pand_count(); ++p)
    if (chain.pand_ok.test(p) != bit(step.pand_ok, p)) out += " pand flag " + std::to_string(p);
  for (std::size_t g = 0; g < model.spare_gate_count(); ++g) {
    const std::uint32_t c = chain.claims.unit[g];
    const std::uint32_t s = step.claims[g] == StepRules::kNoUnit ? markov::kNoUnit : step.claims[g];
    if (c != s) out += " claim of spare gate " + std::to_string(g);
  }
  return out;
}

std::string key(const MarkovState& s) {
  std::string k;
  for (std::size_t i = 0; i < s.failed.size(); ++i) k += s.failed.test(i) ? '1' : '0';
  k += '|';
  for (std::size_t i = 0; i < s.pand_ok.size(); ++i) k += s.pand_ok.test(i) ? '1' : '0';
  for (std::uint32_t c : s.claims.unit) k += '|' + std::to_string(c);
  return k;
}

// Walks the full chain breadth-first (up to the chain's state limit) and compares every step.
// Returns the number of steps compared.
std::size_t cross_check(const Tree& tree) {
  const MarkovModel model(tree);
  const StepRules rules(tree);
  EXPECT_EQ(rules.num_spare_gates(), model.spare_gate_count());
  if (model.spare_gate_count() > markov::kMaxSpareGates) return 0;
  const double task_time = tree.task_time.value_or(1.0);
  std::vector<double> base(model.event_count(), 0.0);
  for (const markov::ActiveEvent& a : model.active_events(task_time)) base[a.event] = a.rate;
  {
    std::vector<double> step_base(model.event_count(), 0.0);
    for (const auto& [e, rate] : rules.active_events(task_time)) step_base[e] = rate;
    EXPECT_EQ(step_base, base);
  }

  const RuleState shape = rules.start_state();
  const MarkovState start = model.initial_state();
  EXPECT_EQ(difference(model, start, shape), "") << "start state";
  EXPECT_EQ(rules.top(shape), model.eval_top(start)) << "start state";

  std::unordered_set<std::string> seen{key(start)};
  std::deque<MarkovState> queue{start};
  std::size_t steps = 0;
  StepRules::Values values;
  while (!queue.empty() && seen.size() < markov::kMaxStates) {
    const MarkovState state = std::move(queue.front());
    queue.pop_front();
    const RuleState before = rule_state(state, shape);
    EXPECT_EQ(rules.top(before), model.eval_top(state));
    for (std::uint32_t e = 0; e < model.event_count(); ++e) {
      if (base[e] <= 0.0 || state.failed.test(e)) continue;
      const double chain_rate = model.transition_rate(e, state, base[e]);
      const double step_rate = rules.enabled(before, e) ? rules.state_rate(before, e, base[e]) : 0.0;
      EXPECT_EQ(step_rate, chain_rate) << "rate of " << tree.events[e].id << " in " << key(state);
      if (chain_rate <= 0.0) continue;

      const MarkovState next = model.successor(state, e);
      RuleState after = before;
      rules.init_values(after, values);
      rules.fail(after, e);
      rules.update_values(after, before.failed, values);
      EXPECT_EQ(difference(model, next, after), "") << "after " << tree.events[e].id << " in " << key(state);
      EXPECT_EQ(rules.top(after), model.eval_top(next)) << "after " << tree.events[e].id << " in " << key(state);
      EXPECT_EQ(rules.top_value(after, values), model.eval_top(next))
          << "incremental, after " << tree.events[e].id << " in " << key(state);
      ++steps;
      if (seen.insert(key(next)).second) queue.push_back(next);
    }
  }
  return steps;
}

TEST(StepRulesAgainstChain, GalileoReferenceTrees) {
  const std::string dir = std::string(TOVRA_REFERENCE_DIR) + "/galileo";
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const Tree tree = testing_support::read_tree_file(file);
    ASSERT_TRUE(validate(tree).empty());
    EXPECT_GT(cross_check(tree), 0u);
  }
}

// Small random trees: two spare gates sharing spares (some warm, some cold), a pand over events
// and spare gates, a seq, FDEPs with basic triggers (cascading) and with gate triggers, an
// event failed from the start now and then, and an and/or/vote top.
Tree random_tree(std::mt19937& rng) {
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const std::size_t n = 6 + pick(3);
  std::vector<BasicEvent> events;
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < n; ++i) {
    ids.push_back("e" + std::to_string(i));
    const double dormancy[] = {-1.0, 0.0, 0.5, 1.0};
    const double d = dormancy[pick(4)];
    events.push_back(rated(ids.back(), 0.5 + 0.25 * static_cast<double>(pick(5)),
                           d < 0 ? std::nullopt : std::optional<double>(d)));
  }
  if (pick(4) == 0) {
    events.back().rate.reset();
    events.back().prob = 1.0;
  }
  const auto distinct = [&](std::vector<std::string> pool, std::size_t k) {
    std::shuffle(pool.begin(), pool.end(), rng);
    pool.resize(std::min(k, pool.size()));
    return pool;
  };

  std::vector<Gate> gates;
  gates.push_back(gate("SP1", GateKind::Spare, {ids[0], ids[2], ids[3]}));
  const bool second_spare = pick(2) == 0;
  if (second_spare) gates.push_back(gate("SP2", GateKind::Spare, {ids[1], ids[3], ids[2]}));
  std::vector<std::string> pool(ids.begin(), ids.end());
  pool.push_back("SP1");
  if (second_spare) pool.push_back("SP2");
  gates.push_back(gate("P", GateKind::Pand, distinct(pool, 2 + pick(2))));
  const bool seq = pick(2) == 0;
  if (seq) gates.push_back(gate("S", GateKind::Seq, distinct(ids, 2 + pick(2))));
  gates.push_back(gate("K", pick(2) ? GateKind::Or : GateKind::And, distinct(ids, 2)));
  // Basic triggers, one of which may fail another trigger.
  const std::vector<std::string> chain = distinct(ids, 3);
  gates.push_back(gate("F1", GateKind::Fdep, {chain[0], chain[1]}));
  if (pick(2)) gates.push_back(gate("F2", GateKind::Fdep, {chain[1], chain[2]}));
  const std::vector<std::string> gate_triggers = {"K", "P", "SP1"};
  gates.push_back(gate("F3", GateKind::Fdep, {gate_triggers[pick(3)], ids[pick(n)]}));

  std::vector<std::string> top_inputs = {"P", ids[pick(n)]};
  if (seq) top_inputs.push_back("S");
  if (second_spare) top_inputs.push_back("SP2");
  const std::size_t kind = pick(3);
  gates.push_back(gate("TOP", kind == 0 ? GateKind::Or : kind == 1 ? GateKind::And : GateKind::Vote, top_inputs,
                       kind == 2 ? 2 : 0));
  return make_tree("TOP", std::move(gates), std::move(events), 1.0);
}

TEST(StepRulesAgainstChain, RandomDynamicTrees) {
  std::mt19937 rng(20261217);
  int checked = 0;
  for (int i = 0; i < 60; ++i) {
    const Tree tree = random_tree(rng);
    if (!validate(tree).empty()) continue;
    SCOPED_TRACE("random tree " + std::to_string(i));
    EXPECT_GT(cross_check(tree), 0u);
    ++checked;
  }
  EXPECT_GE(checked, 50);
}

}  // namespace
}  // namespace tovra
