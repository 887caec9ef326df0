// The chain's rules on small trees: claims, shared spares, dormancy, priority order, sequences,
// functional dependencies (basic and gate triggers), limits, wide sets, and the solution's closed
// forms, errors and uniformization window.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/markov.h"
#include "engine/markov_solve.h"
#include "engine/tests/markov_tree_json.h"
#include "engine/validate.h"

namespace tovra::markov {
namespace {

using testing_support::gate;
using testing_support::make_tree;
using testing_support::rated;
using testing_support::with_prob;

// The chain's functions expect a validated tree: every tree built here must pass.
void expect_valid(const Tree& t) {
  const auto errors = validate(t);
  EXPECT_TRUE(errors.empty()) << to_json(errors);
}

StateSpace explore(const Tree& t, bool stop_at_top = true) {
  expect_valid(t);
  const MarkovModel model(t);
  auto r = model.build_state_space_impl(stop_at_top, t.task_time.value_or(1.0));
  if (r.index() != 0) ADD_FAILURE() << "exploration failed: " << to_json(std::get<1>(r));
  return r.index() == 0 ? std::move(std::get<0>(r)) : StateSpace{};
}

double prob(const Tree& t) {
  expect_valid(t);
  const auto r = solve(t);
  if (r.index() != 0) {
    ADD_FAILURE() << to_json(std::get<1>(r));
    return NAN;
  }
  return std::get<0>(r);
}

Mttf mttf(const Tree& t) {
  expect_valid(t);
  const auto r = solve_mttf(t);
  if (r.index() != 0) {
    ADD_FAILURE() << to_json(std::get<1>(r));
    return Mttf::not_applicable();
  }
  return std::get<0>(r);
}

template <class T>
ValidationError only_error(const Outcome<T>& r) {
  if (r.index() != 1 || std::get<1>(r).size() != 1) {
    ADD_FAILURE() << "expected exactly one error";
    return ValidationError::top_not_gate();
  }
  return std::get<1>(r)[0];
}

// Indices of events by id, as a set of failed events, for comparing states.
std::vector<std::string> failed_ids(const Tree& t, const MarkovState& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < t.events.size(); ++i)
    if (s.failed.test(i)) out.push_back(t.events[i].id);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Closed forms

TEST(MarkovClosedForm, ProbabilityAndMeanTimeMatchFormulas) {
  const double a = 0.01, b = 0.02, T = 100.0;
  struct Case {
    const char* name;
    Tree tree;
    double p;     // NAN: not checked
    double mttf;  // NAN: not checked; INFINITY: infinite
  };
  const double r = 0.3;
  const double lp = 0.5, ls = 0.8, d = 0.25;
  const Case cases[] = {
      {"single event", make_tree("G", {gate("G", GateKind::Or, {"x"})}, {rated("x", r)}, 2.0),
       1.0 - std::exp(-r * 2.0), 1.0 / r},
      {"and of two", make_tree("G", {gate("G", GateKind::And, {"a", "b"})}, {rated("a", a), rated("b", b)}, T),
       (1 - std::exp(-a * T)) * (1 - std::exp(-b * T)), 1 / a + 1 / b - 1 / (a + b)},
      {"cold spare", make_tree("S", {gate("S", GateKind::Spare, {"p", "s"})}, {rated("p", lp), rated("s", ls)}, 1.0),
       1 - (ls * std::exp(-lp) - lp * std::exp(-ls)) / (ls - lp), 1 / lp + 1 / ls},
      {"warm spare",
       make_tree("S", {gate("S", GateKind::Spare, {"p", "s"})}, {rated("p", lp), rated("s", ls, d)}, 1.0), NAN,
       1 / lp + (lp / (lp + d * ls)) / ls},
      {"hot spare is an and",
       make_tree("S", {gate("S", GateKind::Spare, {"p", "s"})}, {rated("p", lp), rated("s", ls, 1.0)}, 1.0),
       (1 - std::exp(-lp)) * (1 - std::exp(-ls)), 1 / lp + 1 / ls - 1 / (lp + ls)},
      {"pand of two", make_tree("P", {gate("P", GateKind::Pand, {"a", "b"})}, {rated("a", a), rated("b", b)}, T),
       a / (a + b) * (1 - std::exp(-(a + b) * T)) - std::exp(-b * T) * (1 - std::exp(-a * T)), INFINITY},
      {"seq forces the order",
       make_tree("G", {gate("G", GateKind::And, {"a", "b"}), gate("Q", GateKind::Seq, {"a", "b"})},
                 {rated("a", lp), rated("b", ls)}, 1.0),
       1 - (ls * std::exp(-lp) - lp * std::exp(-ls)) / (ls - lp), 1 / lp + 1 / ls},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!std::isnan(c.p)) {
      EXPECT_NEAR(prob(c.tree), c.p, 1e-12);
    }
    if (!std::isnan(c.mttf)) {
      const Mttf m = mttf(c.tree);
      if (std::isinf(c.mttf)) {
        EXPECT_EQ(m.kind, Mttf::Kind::Infinite);
      } else {
        ASSERT_EQ(m.kind, Mttf::Kind::Finite);
        EXPECT_NEAR(m.value, c.mttf, 1e-12 * c.mttf);
      }
    }
  }
  // The worked value of the pand case.
  EXPECT_NEAR(prob(cases[5].tree), 0.231189, 5e-7);
}

TEST(MarkovClosedForm, CurveHasTheExponentialDensity) {
  const double r = 0.7;
  const Tree t = make_tree("G", {gate("G", GateKind::Or, {"x"})}, {rated("x", r)}, 3.0);
  const std::vector<double> times = {0.0, 0.5, 1.5, 3.0};
  const auto c = solve_curve_with_density(t, times);
  ASSERT_EQ(c.index(), 0u);
  const CurveValues& v = std::get<0>(c);
  ASSERT_EQ(v.unreliability.size(), times.size());
  ASSERT_EQ(v.density.size(), times.size());
  for (std::size_t i = 0; i < times.size(); ++i) {
    EXPECT_NEAR(v.unreliability[i], 1 - std::exp(-r * times[i]), 1e-12);
    EXPECT_NEAR(v.density[i], r * std::exp(-r * times[i]), 1e-12);
  }
}

// A gate trigger: FDEP(AND(a, b), c) under OR(c). Ignoring the trigger would give only c's
// probability.
TEST(MarkovClosedForm, GateTriggerFailsItsDependents) {
  const double ra = 1.0, rb = 2.0, rc = 0.1, T = 1.5;
  const Tree t = make_tree("Top",
                           {gate("Top", GateKind::Or, {"c"}), gate("Trig", GateKind::And, {"a", "b"}),
                            gate("F", GateKind::Fdep, {"Trig", "c"})},
                           {rated("a", ra), rated("b", rb), rated("c", rc)}, T);
  const double pa = 1 - std::exp(-ra * T), pb = 1 - std::exp(-rb * T), pc = 1 - std::exp(-rc * T);
  EXPECT_NEAR(prob(t), 1 - (1 - pc) * (1 - pa * pb), 1e-12);
  // The failure of the trigger gate's last input fails c in the same transition.
  const StateSpace s = explore(t);
  for (std::size_t i = 0; i < s.states.size(); ++i) {
    const bool a_and_b = s.states[i].failed.test(0) && s.states[i].failed.test(1);
    if (a_and_b) {
      EXPECT_TRUE(s.states[i].failed.test(2)) << i;
    }
  }
  // Mean time of min(c, max(a, b)): the integral of (1 - pa(t) pb(t)) (1 - pc(t)).
  const double want = 1 / (ra + rc) + 1 / (rb + rc) - 1 / (ra + rb + rc);
  const Mttf m = mttf(t);
  ASSERT_EQ(m.kind, Mttf::Kind::Finite);
  EXPECT_NEAR(m.value, want, 1e-12 * want);
}

// ---------------------------------------------------------------------------------------------
// Rules of the state space

TEST(MarkovRules, ActiveEventsAndInitialFailures) {
  Tree t = make_tree("G", {gate("G", GateKind::Or, {"r0", "p", "one", "one_rated", "none"})}, {}, 10.0);
  BasicEvent r0 = rated("r0", 0.0);
  r0.prob = 0.5;  // a rate of 0 wins over the probability
  BasicEvent one_rated = rated("one_rated", 0.2);
  one_rated.prob = 1.0;
  BasicEvent none;
  none.id = "none";
  t.events = {r0, with_prob("p", 0.5), with_prob("one", 1.0), one_rated, none};
  const MarkovModel m(t);
  const auto act = m.active_events(10.0);
  ASSERT_EQ(act.size(), 2u);
  EXPECT_EQ(act[0].event, 1u);
  EXPECT_NEAR(act[0].rate, std::log(2.0) / 10.0, 1e-15);
  EXPECT_EQ(act[1].event, 3u);
  EXPECT_EQ(act[1].rate, 0.2);
  const BitSet init = m.initial_failed();
  EXPECT_EQ(init.count(), 1u);
  EXPECT_TRUE(init.test(2));
}

TEST(MarkovRules, PandOrderDecidesTheGate) {
  const Tree t = make_tree("P", {gate("P", GateKind::Pand, {"a", "b"})}, {rated("a", 1.0), rated("b", 1.0)});
  const StateSpace s = explore(t);
  ASSERT_EQ(s.states.size(), 5u);  // {}, {a}, {b}, {a,b} in order, {a,b} out of order
  int both_true = 0, both_false = 0;
  for (std::size_t i = 0; i < s.states.size(); ++i) {
    if (s.states[i].failed.count() != 2) continue;
    (s.top_failed[i] ? both_true : both_false)++;
  }
  EXPECT_EQ(both_true, 1);
  EXPECT_EQ(both_false, 1);
  // Transitions: source by source, within a source by event index.
  ASSERT_EQ(s.transitions.size(), 4u);
  EXPECT_EQ(s.transitions[0].from, 0u);
  EXPECT_EQ(s.transition_events[0], 0u);
  EXPECT_EQ(s.transitions[1].from, 0u);
  EXPECT_EQ(s.transition_events[1], 1u);
}

// Kept on purpose: only a direct basic-event input clears the order flag. In PAND(a, OR(b)), b
// failing first reaches the gate through OR and breaks nothing, so b then a fails the gate.
TEST(MarkovRules, OnlyDirectInputsClearThePandFlag) {
  const Tree t = make_tree("P", {gate("P", GateKind::Pand, {"a", "G"}), gate("G", GateKind::Or, {"b"})},
                           {rated("a", 1.0), rated("b", 1.0)});
  const StateSpace s = explore(t);
  ASSERT_EQ(s.states.size(), 4u);
  for (std::size_t i = 0; i < s.states.size(); ++i)
    if (s.states[i].failed.count() == 2) {
      EXPECT_TRUE(s.top_failed[i]);
    }
  // A gate input below a failing direct input is evaluated in the state before the failure.
  const Tree u = make_tree("P", {gate("P", GateKind::Pand, {"G", "b"}), gate("G", GateKind::Or, {"a"})},
                           {rated("a", 1.0), rated("b", 1.0)});
  const StateSpace su = explore(u);
  ASSERT_EQ(su.states.size(), 5u);
}

TEST(MarkovRules, SequenceConstraints) {
  {  // SEQ(a, b): b never fails before a.
    const Tree t = make_tree("G", {gate("G", GateKind::And, {"a", "b"}), gate("Q", GateKind::Seq, {"a", "b"})},
                             {rated("a", 1.0), rated("b", 1.0)});
    const StateSpace s = explore(t);
    EXPECT_EQ(s.states.size(), 3u);
    for (const MarkovState& st : s.states)
      if (st.failed.test(1)) {
        EXPECT_TRUE(st.failed.test(0));
      }
  }
  {  // SEQ(a, G, b): b waits for a only; the gate input is skipped.
    const Tree t = make_tree("T", {gate("T", GateKind::And, {"a", "b", "c"}), gate("G", GateKind::Or, {"c"}),
                                   gate("Q", GateKind::Seq, {"a", "G", "b"})},
                             {rated("a", 1.0), rated("b", 1.0), rated("c", 1.0)});
    const MarkovModel m(t);
    EXPECT_EQ(m.seq_predecessors(1), (std::vector<std::uint32_t>{0}));
    EXPECT_TRUE(m.seq_predecessors(2).empty());
  }
  {  // Kept on purpose: a later SEQ replaces the predecessors an earlier one gave.
    const Tree t = make_tree("T", {gate("T", GateKind::And, {"a", "b", "c"}), gate("Q1", GateKind::Seq, {"a", "c"}),
                                   gate("Q2", GateKind::Seq, {"b", "c"})},
                             {rated("a", 1.0), rated("b", 1.0), rated("c", 1.0)});
    const MarkovModel m(t);
    EXPECT_EQ(m.seq_predecessors(2), (std::vector<std::uint32_t>{1}));
  }
}

TEST(MarkovRules, ColdAndWarmSpareClaims) {
  {  // Cold: only p can fail first; s is claimed at full rate; then the gate runs out.
    const Tree t = make_tree("S", {gate("S", GateKind::Spare, {"p", "s"})}, {rated("p", 1.0), rated("s", 3.0)});
    const StateSpace sp = explore(t);
    ASSERT_EQ(sp.states.size(), 3u);
    ASSERT_EQ(sp.transitions.size(), 2u);
    EXPECT_EQ(sp.transition_events[0], 0u);
    EXPECT_EQ(sp.states[1].claims.unit[0], 1u);
    EXPECT_EQ(sp.transitions[1].rate, 3.0);
    EXPECT_EQ(sp.states[2].claims.unit[0], kNoUnit);
    EXPECT_TRUE(sp.top_failed[2]);
  }
  {  // Warm, dormancy 0.5: s fails at half rate while waiting; then p's failure exhausts the gate.
    const Tree t =
        make_tree("S", {gate("S", GateKind::Spare, {"p", "s"})}, {rated("p", 1.0), rated("s", 3.0, 0.5)});
    const StateSpace sp = explore(t);
    ASSERT_EQ(sp.states.size(), 4u);  // both orders end in the same exhausted state
    EXPECT_EQ(sp.transitions[1].rate, 1.5);
    const std::size_t s_first = sp.transitions[1].to;
    EXPECT_EQ(sp.states[s_first].claims.unit[0], kPrimary);
    EXPECT_FALSE(sp.top_failed[s_first]);
    for (const Transition& tr : sp.transitions)
      if (tr.from == s_first) {
        EXPECT_EQ(sp.states[tr.to].claims.unit[0], kNoUnit);
        EXPECT_TRUE(sp.top_failed[tr.to]);
      }
  }
}

TEST(MarkovRules, SharedSpareGoesToTheFirstGateThatNeedsIt) {
  // Two gates sharing s; primaries p1, p2.
  const Tree t = make_tree("T",
                           {gate("T", GateKind::Or, {"S1", "S2"}), gate("S1", GateKind::Spare, {"p1", "s"}),
                            gate("S2", GateKind::Spare, {"p2", "s"})},
                           {rated("p1", 1.0), rated("p2", 1.0), rated("s", 1.0)});
  const MarkovModel m(t);
  BitSet f = m.no_events();
  f.set(1);  // p2 fails first: S2 takes s
  Claims c = m.resolve_claims(f, Claims{});
  EXPECT_EQ(c.unit[0], kPrimary);
  EXPECT_EQ(c.unit[1], 1u);
  f.set(0);  // then p1: no unit left for S1
  c = m.resolve_claims(f, c);
  EXPECT_EQ(c.unit[0], kNoUnit);
  EXPECT_EQ(c.unit[1], 1u);
  // Both primaries in one transition (through an FDEP): the lower spare index takes s.
  const Tree u = make_tree("T",
                           {gate("T", GateKind::Or, {"S1", "S2"}), gate("S1", GateKind::Spare, {"p1", "s"}),
                            gate("S2", GateKind::Spare, {"p2", "s"}), gate("F", GateKind::Fdep, {"x", "p1", "p2"})},
                           {rated("p1", 1.0), rated("p2", 1.0), rated("s", 1.0), rated("x", 1.0)});
  const MarkovModel mu(u);
  const MarkovState st = mu.successor(mu.initial_state(), 3);
  EXPECT_EQ(failed_ids(u, st), (std::vector<std::string>{"p1", "p2", "x"}));
  EXPECT_EQ(st.claims.unit[0], 1u);
  EXPECT_EQ(st.claims.unit[1], kNoUnit);
  // A unit that is another gate's primary is in use and cannot be taken.
  const Tree w = make_tree("T",
                           {gate("T", GateKind::Or, {"S1", "S2"}), gate("S1", GateKind::Spare, {"a", "b"}),
                            gate("S2", GateKind::Spare, {"b", "c"})},
                           {rated("a", 1.0), rated("b", 1.0), rated("c", 1.0)});
  const MarkovModel mw(w);
  BitSet fa = mw.no_events();
  fa.set(0);
  EXPECT_EQ(mw.resolve_claims(fa, Claims{}).unit[0], kNoUnit);
  EXPECT_EQ(mw.state_rate(1, Claims{}, 2.0), 2.0);  // b in use as S2's primary: full rate
}

TEST(MarkovRules, FunctionalDependencies) {
  {  // Trigger t with dependents d1, d2: one transition fails all three.
    const Tree t = make_tree("T",
                             {gate("T", GateKind::And, {"d1", "d2"}), gate("F", GateKind::Fdep, {"t", "d1", "d2"})},
                             {rated("t", 1.0), rated("d1", 1.0), rated("d2", 1.0)});
    const MarkovModel m(t);
    const MarkovState s = m.successor(m.initial_state(), 0);
    EXPECT_EQ(failed_ids(t, s), (std::vector<std::string>{"t", "d1", "d2"}));
  }
  {  // Cascade: t -> d1 -> d2.
    const Tree t = make_tree("T",
                             {gate("T", GateKind::And, {"d2"}), gate("F1", GateKind::Fdep, {"d1", "d2"}),
                              gate("F2", GateKind::Fdep, {"t", "d1"})},
                             {rated("t", 1.0), rated("d1", 1.0), rated("d2", 1.0)});
    const StateSpace s = explore(t);
    EXPECT_EQ(s.transitions.size(), 3u);
    EXPECT_TRUE(s.top_failed[s.transitions[0].to]);
  }
  {  // Cascade through gate triggers: FDEP(OR(t), x) and FDEP(AND(x, y), z).
    const Tree t = make_tree("T",
                             {gate("T", GateKind::And, {"z"}), gate("G1", GateKind::Or, {"t"}),
                              gate("G2", GateKind::And, {"x", "y"}), gate("F1", GateKind::Fdep, {"G1", "x"}),
                              gate("F2", GateKind::Fdep, {"G2", "z"})},
                             {rated("t", 1.0), rated("x", 1.0), rated("y", 1.0), rated("z", 1.0)});
    const MarkovModel m(t);
    MarkovState s = m.successor(m.initial_state(), 2);  // y
    EXPECT_EQ(failed_ids(t, s), (std::vector<std::string>{"y"}));
    s = m.successor(s, 0);  // t: x through G1, then z through G2
    EXPECT_EQ(failed_ids(t, s), (std::vector<std::string>{"t", "x", "y", "z"}));
    EXPECT_TRUE(m.eval_top(s));
  }
  {  // A gate that lists an FDEP gate: that input never fails, and nothing aborts.
    const Tree t = make_tree("T", {gate("T", GateKind::Or, {"F", "a"}), gate("F", GateKind::Fdep, {"t", "a"})},
                             {rated("t", 1.0), rated("a", 2.0)}, 1.0);
    const double pa_or_t = 1 - std::exp(-3.0);
    EXPECT_NEAR(prob(t), pa_or_t, 1e-12);
    const Tree u = make_tree("T", {gate("T", GateKind::And, {"F", "a"}), gate("F", GateKind::Fdep, {"t", "a"})},
                             {rated("t", 1.0), rated("a", 2.0)}, 1.0);
    EXPECT_EQ(prob(u), 0.0);
    EXPECT_EQ(mttf(u).kind, Mttf::Kind::Infinite);
  }
}

TEST(MarkovRules, ConstantTops) {
  {  // Top true from the start through a house event: one state; MTTF 0 with rates.
    const Tree t = make_tree("T", {gate("T", GateKind::Or, {"h", "a"})}, {rated("a", 1.0)}, 1.0, {{"h", true}});
    const StateSpace s = explore(t);
    EXPECT_EQ(s.states.size(), 1u);
    EXPECT_TRUE(s.top_failed[0]);
    EXPECT_EQ(prob(t), 1.0);
    EXPECT_EQ(mttf(t), Mttf::finite(0.0));
  }
  {  // Through an event with prob 1 and no rate: not applicable.
    const Tree t = make_tree("T", {gate("T", GateKind::Or, {"one"})}, {with_prob("one", 1.0)}, 1.0);
    EXPECT_EQ(prob(t), 1.0);
    EXPECT_EQ(mttf(t).kind, Mttf::Kind::NotApplicable);
  }
  {  // Never true: AND with a house that is off.
    const Tree t = make_tree("T", {gate("T", GateKind::And, {"h", "a"})}, {rated("a", 1.0)}, 1.0, {{"h", false}});
    EXPECT_EQ(prob(t), 0.0);
    EXPECT_EQ(mttf(t).kind, Mttf::Kind::Infinite);
    const auto c = solve_curve_with_density(t, {0.0, 0.5, 1.0});
    ASSERT_EQ(c.index(), 0u);
    for (double u : std::get<0>(c).unreliability) EXPECT_EQ(u, 0.0);
  }
  {  // Every event inactive: a single state, no transitions.
    const Tree t = make_tree("T", {gate("T", GateKind::Or, {"a", "b"})}, {rated("a", 0.0), with_prob("b", 0.0)});
    const StateSpace s = explore(t);
    EXPECT_EQ(s.states.size(), 1u);
    EXPECT_TRUE(s.transitions.empty());
  }
}

TEST(MarkovSolve, TaskTimeAndNotApplicable) {
  Tree t = make_tree("T", {gate("T", GateKind::Or, {"a", "p"})}, {with_prob("a", 0.1), with_prob("p", 0.3)},
                     std::nullopt);
  EXPECT_EQ(mttf(t).kind, Mttf::Kind::NotApplicable);  // checked before the task time
  EXPECT_EQ(only_error(solve(t)).kind, ErrorKind::MissingTaskTime);
  EXPECT_EQ(only_error(solve_curve_with_density(t, {0.0})).kind, ErrorKind::MissingTaskTime);
  EXPECT_EQ(only_error(node_probabilities(t)).kind, ErrorKind::MissingTaskTime);
  t.events = {rated("a", 1.0), rated("p", 1.0)};
  t.task_time = 0.0;
  EXPECT_EQ(only_error(solve_mttf(t)).kind, ErrorKind::MissingTaskTime);
  t.task_time = NAN;
  EXPECT_EQ(only_error(solve(t)).kind, ErrorKind::MissingTaskTime);
  // A prob-only event fails at the rate that gives its probability at the mission time.
  const Tree p = make_tree("T", {gate("T", GateKind::Or, {"p"})}, {with_prob("p", 0.3)}, 7.0);
  EXPECT_NEAR(prob(p), 0.3, 1e-12);
}

TEST(MarkovSolve, NodeProbabilitiesListGatesThenEvents) {
  const double ra = 0.4, rb = 0.9, T = 2.0;
  const Tree t = make_tree("T",
                           {gate("T", GateKind::And, {"G", "b"}), gate("F", GateKind::Fdep, {"x", "b"}),
                            gate("G", GateKind::Or, {"a", "h"})},
                           {rated("a", ra), rated("b", rb), rated("x", 0.0)}, T, {{"h", false}});
  const auto r = node_probabilities(t);
  ASSERT_EQ(r.index(), 0u);
  const auto& n = std::get<0>(r);
  ASSERT_EQ(n.size(), 5u);
  const double pa = 1 - std::exp(-ra * T), pb = 1 - std::exp(-rb * T);
  const char* ids[] = {"T", "G", "a", "b", "x"};
  const double want[] = {pa * pb, pa, pa, pb, 0.0};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(n[i].node_id, ids[i]);
    EXPECT_NEAR(n[i].prob, want[i], 1e-12) << ids[i];
  }
}

// ---------------------------------------------------------------------------------------------
// Limits and wide sets

Tree and_of(int n, const std::string& prefix = "e") {
  Tree t = make_tree("T", {gate("T", GateKind::And, {})}, {});
  for (int i = 0; i < n; ++i) {
    t.gates[0].inputs.push_back(prefix + std::to_string(i));
    t.events.push_back(rated(prefix + std::to_string(i), 1.0 + 0.1 * i));
  }
  return t;
}

TEST(MarkovLimits, StatesAndSpareGates) {
  {  // 12 events under AND: exactly 4096 states, accepted.
    const Tree t = and_of(12);
    const StateSpace s = explore(t);
    EXPECT_EQ(s.states.size(), 4096u);
    EXPECT_EQ(s.transitions.size(), 24576u);
  }
  {  // One more state, reached only once all twelve have failed: refused with 4096.
    Tree t = and_of(12);
    t.gates[0].inputs.push_back("y");
    t.gates.push_back(gate("All", GateKind::And, std::vector<std::string>(t.gates[0].inputs.begin(),
                                                                          t.gates[0].inputs.end() - 1)));
    t.gates.push_back(gate("F", GateKind::Fdep, {"All", "w"}));
    t.gates.push_back(gate("Q", GateKind::Seq, {"w", "y"}));
    t.events.push_back(rated("w", 0.0));
    t.events.push_back(rated("y", 1.0));
    const MarkovModel m(t);
    const auto r = m.build_state_space_impl(true, 1.0);
    ASSERT_EQ(r.index(), 1u);
    EXPECT_EQ(std::get<1>(r), ValidationError::too_many_states(4096));
    EXPECT_EQ(only_error(solve(t)), ValidationError::too_many_states(4096));
    EXPECT_EQ(only_error(solve_mttf(t)), ValidationError::too_many_states(4096));
    EXPECT_EQ(only_error(solve_curve_with_density(t, {0.0, 1.0})), ValidationError::too_many_states(4096));
    const auto n = node_probabilities(t);
    ASSERT_EQ(n.index(), 0u);
    EXPECT_TRUE(std::get<0>(n).empty());
  }
  for (int spares : {16, 17}) {  // 16 spare gates accepted, 17 refused with the gate count
    // Only the last gate's units can fail, so the chain stays small.
    Tree t = make_tree("T", {gate("T", GateKind::Or, {})}, {});
    for (int g = 0; g < spares; ++g) {
      const std::string id = std::to_string(g);
      const double rate = g == spares - 1 ? 1.0 : 0.0;
      t.gates[0].inputs.push_back("S" + id);
      t.gates.push_back(gate("S" + id, GateKind::Spare, {"p" + id, "s" + id}));
      t.events.push_back(rated("p" + id, rate));
      t.events.push_back(rated("s" + id, rate));
    }
    const MarkovModel m(t);
    const auto r = m.build_state_space_impl(true, 1.0);
    if (spares == 16) {
      ASSERT_EQ(r.index(), 0u);
      EXPECT_EQ(std::get<0>(r).states.size(), 3u);
      EXPECT_EQ(std::get<0>(r).states[2].claims.unit[15], kNoUnit);
    } else {
      EXPECT_EQ(std::get<1>(r), ValidationError::too_many_states(17));
      EXPECT_EQ(only_error(solve(t)), ValidationError::too_many_states(17));
      EXPECT_EQ(only_error(solve_mttf(t)), ValidationError::too_many_states(17));
      EXPECT_EQ(only_error(solve_curve_with_density(t, {1.0})), ValidationError::too_many_states(17));
    }
  }
}

// Mission times far beyond the chain's time scale: once the distribution stops changing, the
// rest of every Poisson window is known, so a billion or an unbounded number of steps is not
// taken, and a chain that never settles within the step cap says how many steps it would need.
TEST(MarkovLimits, LongMissionTimesSettleOrAnswerTheStepsTheyNeed) {
  // lambda x t of 1e9, and an infinite product: the chain is failed after one step.
  for (const auto& [rate, time] : {std::pair{1e6, 1e3}, std::pair{1e300, 1e300}}) {
    const Tree t = make_tree("T", {gate("T", GateKind::Or, {"a"})}, {rated("a", rate)}, time);
    EXPECT_EQ(std::get<double>(solve(t)), 1.0);
    const auto curve = std::get<CurveValues>(solve_curve_with_density(t, {0.0, time}));
    EXPECT_EQ(curve.unreliability, (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(curve.density, (std::vector<double>{rate, 0.0}));
    const auto n = std::get<std::vector<NodeProb>>(node_probabilities(t));
    EXPECT_EQ(n, (std::vector<NodeProb>{{"T", 1.0}, {"a", 1.0}}));
    const Mttf m = mttf(t);  // needs no uniformization
    ASSERT_EQ(m.kind, Mttf::Kind::Finite);
    EXPECT_NEAR(m.value, 1 / rate, 1e-12 / rate);
  }
  {  // 12 events of rate 1 under AND, one of them failing another: settled long before 800000.
    Tree t = make_tree("T", {gate("T", GateKind::And, {}), gate("F", GateKind::Fdep, {"e0", "e1"})}, {}, 800000.0);
    for (int i = 0; i < 12; ++i) {
      t.gates[0].inputs.push_back("e" + std::to_string(i));
      t.events.push_back(rated("e" + std::to_string(i), 1.0));
    }
    EXPECT_NEAR(std::get<double>(solve(t)), 1.0, 1e-12);
    std::vector<double> times;
    for (int i = 0; i <= 1000; ++i) times.push_back(800.0 * i);
    const auto curve = std::get<CurveValues>(solve_curve_with_density(t, times));
    EXPECT_EQ(curve.unreliability[0], 0.0);
    for (std::size_t i = 100; i < times.size(); ++i) EXPECT_NEAR(curve.unreliability[i], 1.0, 1e-12) << times[i];
  }
  {  // A fast and a very slow event under AND: the slow state keeps changing past the cap.
    const Tree t = make_tree("T", {gate("T", GateKind::And, {"a", "b"})}, {rated("a", 1e6), rated("b", 1e-6)}, 1e3);
    const ValidationError e = only_error(solve(t));
    EXPECT_EQ(e.kind, ErrorKind::TooManyStates);
    EXPECT_GT(e.count, kMaxUniformizationSteps);  // the steps needed, about a billion
    EXPECT_LT(e.count, 1'001'000'000u);
    EXPECT_EQ(only_error(solve_curve_with_density(t, {0.0, 1e3})), e);
    EXPECT_TRUE(std::get<std::vector<NodeProb>>(node_probabilities(t)).empty());
  }
}

TEST(MarkovWideSets, ManyEventsAndPandGatesDoNotAlias) {
  {  // 70 events under OR: event 69 is not event 5.
    Tree t = make_tree("T", {gate("T", GateKind::Or, {})}, {});
    double sum = 0;
    for (int i = 0; i < 70; ++i) {
      t.gates[0].inputs.push_back("e" + std::to_string(i));
      t.events.push_back(rated("e" + std::to_string(i), 0.001 * (i + 1)));
      sum += 0.001 * (i + 1);
    }
    EXPECT_EQ(explore(t).states.size(), 71u);
    EXPECT_NEAR(prob(t), 1 - std::exp(-sum), 1e-12);
    // AND of the first and the last of 130 events (the others inactive).
    Tree u = make_tree("T", {gate("T", GateKind::And, {"e0", "e129"})}, {});
    for (int i = 0; i < 130; ++i) u.events.push_back(rated("e" + std::to_string(i), i == 0 || i == 129 ? 1.0 : 0.0));
    EXPECT_EQ(explore(u).states.size(), 4u);
    EXPECT_NEAR(prob(u), (1 - std::exp(-1.0)) * (1 - std::exp(-1.0)), 1e-12);
  }
  {  // 64 gates PAND(a, b) and a 65th PAND(b, a) as the top: its flag is its own.
    Tree t = make_tree("P64", {}, {rated("a", 0.01), rated("b", 0.02)}, 100.0);
    for (int i = 0; i < 64; ++i) t.gates.push_back(gate("P" + std::to_string(i), GateKind::Pand, {"a", "b"}));
    t.gates.push_back(gate("P64", GateKind::Pand, {"b", "a"}));
    const double a = 0.02, b = 0.01, T = 100.0;  // b first, then a
    EXPECT_NEAR(prob(t), a / (a + b) * (1 - std::exp(-(a + b) * T)) - std::exp(-b * T) * (1 - std::exp(-a * T)),
                1e-12);
  }
}

TEST(MarkovWideSets, FifteenSparesDoNotSpillIntoTheNextGate) {
  // S1 = SPARE(p, s1..s15), all cold, rate 1: Erlang(16). S2 = SPARE(q, t): Erlang(2).
  Tree t = make_tree("T", {gate("T", GateKind::Or, {"S1", "S2"}), gate("S1", GateKind::Spare, {"p"}),
                           gate("S2", GateKind::Spare, {"q", "t"})},
                     {rated("p", 1.0), rated("q", 1.0), rated("t", 1.0)}, 2.0);
  for (int i = 1; i <= 15; ++i) {
    t.gates[1].inputs.push_back("s" + std::to_string(i));
    t.events.push_back(rated("s" + std::to_string(i), 1.0));
  }
  auto erlang_cdf = [](int k, double x) {
    double term = 1, sum = 0;
    for (int i = 0; i < k; ++i) {
      sum += term;
      term *= x / (i + 1);
    }
    return 1 - std::exp(-x) * sum;
  };
  const auto n = node_probabilities(t);
  ASSERT_EQ(n.index(), 0u);
  EXPECT_EQ(std::get<0>(n)[1].node_id, "S1");
  EXPECT_NEAR(std::get<0>(n)[1].prob, erlang_cdf(16, 2.0), 1e-13);
  EXPECT_NEAR(std::get<0>(n)[2].prob, erlang_cdf(2, 2.0), 1e-12);
  Tree only = t;
  only.top = "S1";
  const Mttf m = mttf(only);
  ASSERT_EQ(m.kind, Mttf::Kind::Finite);
  EXPECT_NEAR(m.value, 16.0, 1e-12);
}

// ---------------------------------------------------------------------------------------------
// Uniformization

TEST(MarkovUniformization, PoissonWindows) {
  for (double lambda : {0.0, -1.0}) {
    const PoissonWindow w = poisson_weights(lambda, 1e-14);
    EXPECT_EQ(w.left, 0u);
    EXPECT_EQ(w.weights, std::vector<double>{1.0});
    EXPECT_EQ(w.total, 1.0);
  }
  const PoissonWindow one = poisson_weights(1.0, 1e-14);
  EXPECT_EQ(one.left, 0u);
  ASSERT_EQ(one.weights.size(), 17u);
  EXPECT_EQ(one.weights[0], 1.0);
  EXPECT_EQ(one.weights[1], 1.0);
  EXPECT_EQ(one.weights[2], 0.5);
  EXPECT_NEAR(one.total, 2.718281828459043, 1e-15);
  const PoissonWindow hundred = poisson_weights(100.0, 1e-14);
  EXPECT_EQ(hundred.left, 31u);
  EXPECT_EQ(hundred.right(), 189u);
  EXPECT_EQ(hundred.weights[100 - 31], 1.0);
  const PoissonWindow thousand = poisson_weights(1000.0, 1e-14);
  EXPECT_EQ(thousand.left, 757u);
  EXPECT_EQ(thousand.right(), 1263u);
}

TEST(MarkovUniformization, SharedPassEqualsSingleTimes) {
  const Tree t = testing_support::read_tree_file(std::string(TOVRA_REFERENCE_DIR) + "/galileo/dft_spare_dc.json");
  const MarkovModel m(t);
  const StateSpace s = explore(t);
  const std::vector<double> times = {0.0, 0.25, 1.0, 3.0};
  const auto all = m.transient_distributions(s, times);
  ASSERT_EQ(all.index(), 0u);
  for (std::size_t i = 0; i < times.size(); ++i) {
    const auto one = m.state_distribution(s, times[i]);
    ASSERT_EQ(one.index(), 0u);
    EXPECT_EQ(std::get<0>(one), std::get<0>(all)[i]) << times[i];
  }
  // At t = 0 the distribution is the unit vector at the initial state.
  EXPECT_EQ(std::get<0>(all)[0][0], 1.0);
}

// ---------------------------------------------------------------------------------------------
// Mean time to failure: back substitution against dense elimination

Mttf dense_mttf(const StateSpace& s) {
  if (s.top_failed[s.initial]) return Mttf::finite(0.0);
  std::vector<std::int64_t> pos(s.states.size(), -1);
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.states.size(); ++i)
    if (!s.top_failed[i]) pos[i] = static_cast<std::int64_t>(n++);
  std::vector<std::vector<double>> A(n, std::vector<double>(n, 0.0));
  std::vector<double> b(n, 1.0);
  for (const Transition& t : s.transitions) {
    if (pos[t.from] < 0) continue;
    A[pos[t.from]][pos[t.from]] += t.rate;
    if (pos[t.to] >= 0) A[pos[t.from]][pos[t.to]] -= t.rate;
  }
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t piv = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::abs(A[r][c]) > std::abs(A[piv][c])) piv = r;
    if (std::abs(A[piv][c]) < 1e-12) return Mttf::infinite();
    std::swap(A[piv], A[c]);
    std::swap(b[piv], b[c]);
    for (std::size_t r = c + 1; r < n; ++r) {
      const double f = A[r][c] / A[c][c];
      if (f == 0.0) continue;
      for (std::size_t k = c; k < n; ++k) A[r][k] -= f * A[c][k];
      b[r] -= f * b[c];
    }
  }
  std::vector<double> x(n);
  for (std::size_t r = n; r-- > 0;) {
    double v = b[r];
    for (std::size_t k = r + 1; k < n; ++k) v -= A[r][k] * x[k];
    x[r] = v / A[r][r];
  }
  return Mttf::finite(x[pos[s.initial]]);
}

TEST(MarkovMttf, BackSubstitutionAgreesWithDenseElimination) {
  for (const char* file : {"dft_spare_dc.json", "dft_spare4.json", "dft_fdep5.json", "dft_seq5.json",
                           "dft_motorbike.json", "dft_voting3.json", "dft_hecs.json", "dft_pand.json"}) {
    SCOPED_TRACE(file);
    const Tree t = testing_support::read_tree_file(std::string(TOVRA_REFERENCE_DIR) + "/galileo/" + file);
    const StateSpace s = explore(t);
    const Mttf want = dense_mttf(s);
    const Mttf got = chain_mttf(s);
    ASSERT_EQ(got.kind, want.kind);
    if (want.kind == Mttf::Kind::Finite) {
      EXPECT_NEAR(got.value, want.value, 1e-12 * want.value);
    }
  }
}

// Very small rates are not "infinite": the decision is structural.
TEST(MarkovMttf, TinyRatesStayFinite) {
  const Tree t = make_tree("T", {gate("T", GateKind::And, {"a", "b"})}, {rated("a", 1e-13), rated("b", 2e-13)});
  const Mttf m = mttf(t);
  ASSERT_EQ(m.kind, Mttf::Kind::Finite);
  const double want = 1 / 1e-13 + 1 / 2e-13 - 1 / 3e-13;
  EXPECT_NEAR(m.value, want, 1e-12 * want);
}

}  // namespace
}  // namespace tovra::markov
