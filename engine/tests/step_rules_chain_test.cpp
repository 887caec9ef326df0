// The chain explorer against Monte Carlo's way of stepping, on the one compiled rule set: a
// breadth-first walk that takes each event's rate and each successor as a trajectory does
// (candidate rates, failure in place, gate values brought up to date incrementally) must give the
// explorer's chain state for state and transition for transition (same order, targets, rates,
// events and top flags), every incremental gate value must equal the full evaluation in
// every state, and every state a failure leads to must be settled. Galileo reference trees
// and small random dynamic trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/markov.h"
#include "engine/step_rules.h"
#include "engine/tests/markov_tree_json.h"
#include "engine/validate.h"

namespace tovra {
namespace {

using markov::MarkovModel;
using testing_support::gate;
using testing_support::make_tree;
using testing_support::rated;

std::string key(const MarkovState& s) {
  std::string k;
  for (std::size_t i = 0; i < s.failed.size(); ++i) k += s.failed.test(i) ? '1' : '0';
  k += '|';
  for (std::size_t i = 0; i < s.pand_ok.size(); ++i) k += s.pand_ok.test(i) ? '1' : '0';
  for (std::uint32_t c : s.claims.unit) k += '|' + std::to_string(c);
  return k;
}

// The chain as a trajectory sees it: states in breadth-first order from the start state,
// transitions source by source in active-event order. Stops adding states at the chain's limit.
struct Walk {
  std::vector<MarkovState> states;
  std::vector<std::uint8_t> top;
  std::vector<markov::Transition> transitions;
  std::vector<std::uint32_t> events;
  bool complete = true;
};

// Every gate's kept value against its full evaluation in the state.
void expect_values(const StepRules& rules, const MarkovState& s, const StepRules::Values& v, const std::string& where) {
  for (std::uint32_t g = 0; g < rules.tree().gates.size(); ++g)
    EXPECT_EQ(v.gate[g] != 0, rules.value({StepRules::RefKind::Gate, g}, s))
        << "gate " << rules.tree().gates[g].id << " " << where << " " << key(s);
}

Walk walk_by_steps(const StepRules& rules, double task_time) {
  Walk w;
  const auto active = rules.active_events(task_time);
  std::map<std::string, std::uint32_t> index;
  std::vector<StepRules::Values> values(1);
  w.states.push_back(rules.start_state());
  rules.init_values(w.states[0], values[0]);
  std::vector<StepRules::Values> top_values = values;  // kept for the top only
  EXPECT_EQ(rules.top_value(w.states[0], values[0]), rules.top(w.states[0])) << "start state";
  expect_values(rules, w.states[0], values[0], "in the start state");
  w.top.push_back(rules.top(w.states[0]) ? 1 : 0);
  index.emplace(key(w.states[0]), 0);
  for (std::uint32_t i = 0; i < w.states.size(); ++i) {
    for (const markov::ActiveEvent& a : active) {
      const MarkovState& s = w.states[i];
      if (!rules.enabled(s, a.event)) continue;
      const double rate = rules.state_rate(s.claims, a.event, a.rate);
      if (!(rate > 0)) continue;
      MarkovState next = s;
      StepRules::Values v = values[i];
      StepRules::Values t = top_values[i];
      rules.fail(next, a.event);
      MarkovState settled = next;  // a failure leaves nothing for settling to do
      rules.settle(settled);
      EXPECT_EQ(key(settled), key(next)) << "after " << a.event << " in " << key(s);
      rules.update_values(next, s.failed, v);
      rules.update_values(next, s.failed, t, StepRules::Scope::TopOnly);
      const bool top = rules.top(next);
      EXPECT_EQ(rules.top_value(next, v), top) << "incremental top after " << a.event << " in " << key(s);
      EXPECT_EQ(rules.top_value(next, t), top) << "top kept alone, after " << a.event << " in " << key(s);
      expect_values(rules, next, v, "after " + std::to_string(a.event) + " failed, in");
      auto [it, added] = index.emplace(key(next), static_cast<std::uint32_t>(w.states.size()));
      if (added) {
        if (w.states.size() == markov::kMaxStates) {
          w.complete = false;
          return w;
        }
        w.states.push_back(std::move(next));
        values.push_back(std::move(v));
        top_values.push_back(std::move(t));
        w.top.push_back(top ? 1 : 0);
      }
      w.transitions.push_back({i, it->second, rate});
      w.events.push_back(a.event);
    }
  }
  return w;
}

// Compares the explorer's full chain with the walk; returns the number of transitions compared.
std::size_t cross_check(const Tree& tree) {
  const MarkovModel model(tree);
  if (model.spare_gate_count() > markov::kMaxSpareGates) return 0;
  const double task_time = tree.task_time.value_or(1.0);
  const Walk w = walk_by_steps(model.rules(), task_time);
  auto explored = model.build_state_space_impl(/*stop_at_top=*/false, task_time);
  if (!w.complete) {
    EXPECT_EQ(explored.index(), 1u) << "the walk passed the state limit, the explorer did not";
    return w.transitions.size();
  }
  EXPECT_EQ(explored.index(), 0u);
  if (explored.index() != 0) return 0;
  const markov::StateSpace& space = std::get<0>(explored);
  EXPECT_EQ(space.states.size(), w.states.size());
  EXPECT_EQ(space.transitions.size(), w.transitions.size());
  for (std::size_t i = 0; i < std::min(space.states.size(), w.states.size()); ++i) {
    EXPECT_EQ(key(space.states[i]), key(w.states[i])) << "state " << i;
    EXPECT_EQ(space.top_failed[i], w.top[i]) << "top of state " << i;
  }
  for (std::size_t j = 0; j < std::min(space.transitions.size(), w.transitions.size()); ++j) {
    const markov::Transition& a = space.transitions[j];
    const markov::Transition& b = w.transitions[j];
    EXPECT_TRUE(a.from == b.from && a.to == b.to && a.rate == b.rate && space.transition_events[j] == w.events[j])
        << "transition " << j;
  }
  return w.transitions.size();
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

// Inputs listed more than once (an and, votes, a pand and an or over the same events and
// gates), house events on and off, a gate listing an FDEP gate, and gates above no part of the
// top over the same inputs: counts of true listings must give each gate's value.
TEST(StepRulesAgainstChain, RepeatedInputsAndConstants) {
  std::vector<Gate> gates = {
      gate("TOP", GateKind::Or, {"A2", "V2", "P", "H", "VD"}),
      gate("A2", GateKind::And, {"a", "a", "B"}),
      gate("B", GateKind::Or, {"b", "b", "c", "off"}),
      gate("V2", GateKind::Vote, {"a", "B", "B", "c"}, 3),
      gate("P", GateKind::Pand, {"B", "d", "B"}),
      gate("H", GateKind::And, {"on", "c", "d", "F"}),
      gate("VD", GateKind::Vote, {"d", "F", "d", "c"}, 3),
      gate("F", GateKind::Fdep, {"B", "d"}),
      gate("X", GateKind::Or, {"a", "P", "Y"}),
      gate("Y", GateKind::And, {"B", "d", "d"}),
  };
  std::vector<BasicEvent> events = {rated("a", 0.3), rated("b", 0.2), rated("c", 0.5), rated("d", 0.4)};
  Tree tree = make_tree("TOP", std::move(gates), std::move(events), 1.0);
  tree.houses = {HouseEvent{"on", true}, HouseEvent{"off", false}};
  ASSERT_TRUE(validate(tree).empty());
  EXPECT_GT(cross_check(tree), 0u);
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
