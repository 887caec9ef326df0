/*
 * Checks the process view from JSON text to result: a tree goes through `tree_of` into
 * `analyze_process`, which yields either validation errors or a trace, and a trace is a static
 * cut-set derivation, a listed Markov chain or a reason why neither is available. Small helpers
 * unwrap one outcome each, so a test can compare just the part it is about. String builders make
 * the larger trees, with sizes picked to land just on or just over a limit. The last tests pin the
 * exact JSON text, the entry point's answer and the order of cut sets.
 */
#include "engine/process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/entry.h"
#include "engine/model_read.h"
#include "engine/tests/tree_fixtures.h"

namespace tovra::process {
namespace {

using test::tree_of;

// Unwraps a successful analysis. `ADD_FAILURE` records the errors without leaving the function, so
// a value must still be returned; the empty `NotAvailable` then makes a caller's `get_if` for
// another trace kind null, and its `ASSERT_TRUE` stops the test before any dereference.
ProcessTrace trace_of(const std::string& json) {
  Outcome<ProcessTrace> r = analyze_process(tree_of(json));
  if (auto* e = std::get_if<std::vector<ValidationError>>(&r)) {
    ADD_FAILURE() << to_json(*e);
    return NotAvailable{};
  }
  return std::get<ProcessTrace>(r);
}

// An accepted tree gives an empty list, so comparing with an expected error fails when the
// analysis unexpectedly succeeds.
std::vector<ValidationError> errors_of(const std::string& json) {
  Outcome<ProcessTrace> r = analyze_process(tree_of(json));
  auto* e = std::get_if<std::vector<ValidationError>>(&r);
  return e ? *e : std::vector<ValidationError>{};
}

// Any other kind of trace comes back as "(available)", which matches no expected reason and shows
// up plainly in the failure message. The reason is returned by value because `n` points into the
// local `t`.
std::string reason_of(const std::string& json) {
  ProcessTrace t = trace_of(json);
  auto* n = std::get_if<NotAvailable>(&t);
  return n ? n->reason : "(available)";
}

// 17 spare gates under an OR.
std::string seventeen_spares(const char* method) {
  std::string g, e, inputs;
  for (int i = 0; i < 17; ++i) {
    const std::string n = std::to_string(i);
    // Each gate text ends with a comma because T is always appended after the spares; events and
    // inputs have nothing after them, so they put the comma in front from the second item on.
    g += R"({"id":"S)" + n + R"(","gate":{"type":"spare"},"inputs":["P)" + n + R"(","Q)" + n + R"("]},)";
    e += std::string(i ? "," : "") + R"({"id":"P)" + n + R"(","rate":1},{"id":"Q)" + n + R"(","rate":1})";
    inputs += (i ? ",\"S" : "\"S") + n + "\"";
  }
  // `method` is pasted in raw just before the closing brace, so it must be empty or start with its
  // own comma.
  return R"({"top":"T","gates":[)" + g + R"({"id":"T","gate":{"type":"or"},"inputs":[)" + inputs +
         R"(]}],"events":[)" + e + R"(],"task_time":1)" + method + "}";
}

// Thirteen independent events that never fail the top (AND with a house that is off), plus a
// PAND elsewhere: 2^13 = 8192 states.
std::string big_chain(const char* method) {
  // The leading comma on each input is right even for e0, because the house H is written first in
  // T's list.
  std::string in, ev;
  for (int i = 0; i < 13; ++i) {
    in += ",\"e" + std::to_string(i) + "\"";
    ev += (i ? "," : "") + std::string(R"({"id":"e)") + std::to_string(i) + R"(","rate":1})";
  }
  // P is not an input of T, yet its presence is enough for the tree to be handled as a chain: the
  // Monte Carlo reason expected for this tree speaks of a CTMC, not of cut sets.
  return R"({"top":"T","gates":[{"id":"T","gate":{"type":"and"},"inputs":["H")" + in +
         R"(]},{"id":"P","gate":{"type":"pand"},"inputs":["e0","e1"]}],"houses":[{"id":"H","state":false}],"events":[)" +
         ev + R"(],"task_time":1)" + method + "}";
}

// The order of the checks matters here as much as the wording: several trees have two grounds for
// refusal at once, and the expected text shows which one is reported.
TEST(ProcessView, EveryReasonText) {
  // Monte Carlo wins over missing data and over a chain that is too large.
  EXPECT_EQ(reason_of(R"({"top":"P","gates":[{"id":"P","gate":{"type":"pand"},"inputs":["a","b"]}],
      "events":[{"id":"a"},{"id":"b","rate":1}],"task_time":1,"solve_method":"monte_carlo"})"),
            "本次采用蒙特卡洛（轨迹采样）求解，无解析 CTMC 过程；切换到精确/自动求解可查看。");
  EXPECT_EQ(reason_of(big_chain(R"(,"solve_method":"monte_carlo")")),
            "本次采用蒙特卡洛（轨迹采样）求解，无解析 CTMC 过程；切换到精确/自动求解可查看。");
  // With only an OR gate the same solve method gives the cut-set wording, so the text depends on
  // the kind of tree as well as on the method.
  EXPECT_EQ(reason_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["a","b"]}],
      "events":[{"id":"a"},{"id":"b","prob":0.1}],"solve_method":"monte_carlo"})"),
            "本次采用蒙特卡洛（轨迹采样）求解，无解析割集推导；切换到精确/自动求解可查看。");
  // Missing data wins over a missing task time.
  EXPECT_EQ(reason_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["a","b"]}],
      "events":[{"id":"a"},{"id":"b","prob":0.1}]})"),
            "有基本事件未设概率，无法求解");
  // The PAND tree also lacks a task time, which is a validation error once every event has data
  // (see the `Errors` test). Here event a has neither rate nor probability, and that is reported
  // first, as a reason and not as an error.
  EXPECT_EQ(reason_of(R"({"top":"P","gates":[{"id":"P","gate":{"type":"pand"},"inputs":["a","b"]}],
      "events":[{"id":"a"},{"id":"b","prob":0.1}]})"),
            "有基本事件未设概率，无法求解");
  EXPECT_EQ(reason_of(seventeen_spares("")), "状态过多，改用蒙特卡洛近似，无解析过程");
  EXPECT_EQ(reason_of(big_chain("")), "状态过多，改用蒙特卡洛近似，无解析过程");
  // Asking for the exact method does not lift the state limit; the answer is the same as with no
  // method given.
  EXPECT_EQ(reason_of(big_chain(R"(,"solve_method":"exact")")), "状态过多，改用蒙特卡洛近似，无解析过程");
  EXPECT_EQ(too_many_cut_sets_reason(100001), "割集过多（100001），无法展示推导");
  // A count too large for 64 bits is saturated: shown as a lower bound, not as an exact number.
  EXPECT_EQ(too_many_cut_sets_reason(18446744073709551614u),
            "割集过多（18446744073709551614），无法展示推导");
  // This is 2^64 - 1, the value a saturated count stops at. The number one below it, checked just
  // above, still prints as exact.
  EXPECT_EQ(too_many_cut_sets_reason(18446744073709551615u),
            "割集过多（≥18446744073709551615），无法展示推导");
}

TEST(ProcessView, Errors) {
  EXPECT_EQ(errors_of(R"({"top":"X","gates":[],"events":[{"id":"X","prob":0.1}]})"),
            std::vector{ValidationError::top_not_gate()});
  // An absent task time and a zero one give the same error, even though both events carry plain
  // probabilities: a PAND tree needs a positive time.
  for (const char* tt : {"", R"(,"task_time":0)"})
    EXPECT_EQ(errors_of(std::string(R"({"top":"P","gates":[{"id":"P","gate":{"type":"pand"},"inputs":["a","b"]}],
        "events":[{"id":"a","prob":0.5},{"id":"b","prob":0.5}])") + tt + "}"),
              std::vector{ValidationError::missing_task_time()});
}

TEST(ProcessView, StaticDerivation) {
  ProcessTrace t = trace_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"and"},"inputs":["a","b"]}],
      "events":[{"id":"a","prob":0.1},{"id":"b","prob":0.2}]})");
  auto* s = std::get_if<StaticTrace>(&t);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->cut_sets.size(), 1u);
  EXPECT_EQ(s->cut_sets[0].events, (std::vector<std::string>{"a", "b"}));
  EXPECT_NEAR(s->cut_sets[0].probability, 0.02, 1e-17);
  EXPECT_EQ(s->cut_sets[0].contribution, 1.0);
  EXPECT_NEAR(s->top_exact, 0.02, 1e-17);
  EXPECT_NEAR(s->top_rare_event, 0.02, 1e-17);
  EXPECT_NEAR(s->top_upper_bound, 0.02, 1e-16);
  EXPECT_EQ(s->task_time, std::nullopt);
  EXPECT_EQ(s->mttf, Mttf::not_applicable());
  EXPECT_EQ(s->method, "BDD 精确 + 割集近似对照");

  t = trace_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["a","b"]}],
      "events":[{"id":"a","prob":0.1},{"id":"b","prob":0.2}]})");
  // Assigning to `t` may switch the alternative it holds, so the pointer has to be fetched again
  // before each new check.
  s = std::get_if<StaticTrace>(&t);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->cut_sets.size(), 2u);
  // Sets are ordered by falling probability, so b (0.2) comes before a (0.1) although the input
  // lists a first.
  EXPECT_EQ(s->cut_sets[0].events, std::vector<std::string>{"b"});
  // The share is taken of the sum over all cut sets, 0.2 / 0.3 = 2/3, not of the exact top
  // probability, which would give 0.2 / 0.28.
  EXPECT_NEAR(s->cut_sets[0].contribution, 2.0 / 3, 1e-15);
  EXPECT_EQ(s->cut_sets[1].events, std::vector<std::string>{"a"});
  EXPECT_NEAR(s->cut_sets[1].contribution, 1.0 / 3, 1e-15);
  // Exact: 1 - 0.9 * 0.8 = 0.28. The rare-event figure simply adds 0.1 + 0.2 = 0.3. The upper
  // bound 1 - (1 - 0.1)(1 - 0.2) meets the exact value because the two sets share no event.
  EXPECT_NEAR(s->top_exact, 0.28, 1e-15);
  EXPECT_NEAR(s->top_rare_event, 0.3, 1e-15);
  EXPECT_NEAR(s->top_upper_bound, 0.28, 1e-15);

  // Event rows: rate and probability as entered, q as used.
  t = trace_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["r","q"]}],
      "events":[{"id":"r","rate":0.001},{"id":"q","prob":0.3}],"task_time":1000})");
  s = std::get_if<StaticTrace>(&t);
  ASSERT_TRUE(s);
  // 0.001 * 1000 = 1, so q = 1 - e^-1. The row is compared exactly, which is why the expected
  // value is written with `expm1` and not as a rounded decimal.
  EXPECT_EQ(s->event_probs[0], (EventProb{"r", 0.001, std::nullopt, -std::expm1(-1.0)}));
  EXPECT_NEAR(s->event_probs[0].q, 0.6321206, 1e-7);
  EXPECT_EQ(s->event_probs[1], (EventProb{"q", std::nullopt, 0.3, 0.3}));
  EXPECT_EQ(s->task_time, 1000.0);
}

// The two constants differ in shape: a top that can never fail has no cut sets, while one that
// always fails has a single empty set, whose probability is the empty product 1.
TEST(ProcessView, StaticConstantTops) {
  ProcessTrace t = trace_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"and"},"inputs":["a","H"]}],
      "houses":[{"id":"H","state":false}],"events":[{"id":"a","prob":0.5}]})");
  auto* s = std::get_if<StaticTrace>(&t);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->cut_sets.empty());
  EXPECT_EQ(s->top_exact, 0.0);
  EXPECT_EQ(s->top_rare_event, 0.0);
  EXPECT_EQ(s->top_upper_bound, 0.0);

  t = trace_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["a","H"]}],
      "houses":[{"id":"H","state":true}],"events":[{"id":"a","prob":0.5}]})");
  s = std::get_if<StaticTrace>(&t);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->cut_sets.size(), 1u);
  EXPECT_TRUE(s->cut_sets[0].events.empty());
  EXPECT_EQ(s->cut_sets[0].probability, 1.0);
  EXPECT_EQ(s->cut_sets[0].contribution, 1.0);
  EXPECT_EQ(s->top_exact, 1.0);
  EXPECT_EQ(s->top_rare_event, 1.0);
  EXPECT_EQ(s->top_upper_bound, 1.0);
}

// AND over two OR gates of n and m events: n * m cut sets.
std::string grid_tree(int n, int m) {
  std::string a, b, ev;
  for (int i = 0; i < n; ++i) {
    a += (i ? ",\"a" : "\"a") + std::to_string(i) + "\"";
    ev += (i ? "," : "") + std::string(R"({"id":"a)") + std::to_string(i) + R"(","prob":0.001})";
  }
  for (int i = 0; i < m; ++i) {
    b += (i ? ",\"b" : "\"b") + std::to_string(i) + "\"";
    // The comma is unconditional because the a-events are already in `ev`, so `n` must be at least
    // 1 for the JSON to be valid.
    ev += R"(,{"id":"b)" + std::to_string(i) + R"(","prob":0.002})";
  }
  return R"({"top":"T","gates":[{"id":"T","gate":{"type":"and"},"inputs":["A","B"]},{"id":"A","gate":{"type":"or"},"inputs":[)" +
         a + R"(]},{"id":"B","gate":{"type":"or"},"inputs":[)" + b + R"(]}],"events":[)" + ev + "]}";
}

// 11 * 9091 = 100001 is refused and 10 * 10000 = 100000 is listed in full, so the limit itself is
// still allowed.
TEST(ProcessView, StaticCutSetLimit) {
  EXPECT_EQ(reason_of(grid_tree(11, 9091)), "割集过多（100001），无法展示推导");
  ProcessTrace t = trace_of(grid_tree(10, 10000));
  auto* s = std::get_if<StaticTrace>(&t);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->cut_sets.size(), 100000u);
}

TEST(ProcessView, PandChainListedExactly) {
  ProcessTrace t = trace_of(R"({"top":"P","gates":[{"id":"P","gate":{"type":"pand"},"inputs":["a","b"]}],
      "events":[{"id":"a","rate":0.01},{"id":"b","rate":0.02}],"task_time":100})");
  auto* d = std::get_if<DynamicTrace>(&t);
  ASSERT_TRUE(d);
  // States 3 and 4 hold the same failed events but stay separate because the PAND depends on
  // order: a then b fails the top, b then a ends in a state where it can no longer fail. The flags
  // are initial, top failed and absorbing.
  const std::vector<ProcessState> states{
      {0, {}, true, false, false},          {1, {"a"}, false, false, false}, {2, {"b"}, false, false, false},
      {3, {"a", "b"}, false, true, true},  {4, {"a", "b"}, false, false, true},
  };
  EXPECT_EQ(d->states, states);
  const std::vector<ProcessTransition> transitions{
      {0, 1, "a", 0.01}, {0, 2, "b", 0.02}, {1, 3, "b", 0.02}, {2, 4, "a", 0.01}};
  EXPECT_EQ(d->transitions, transitions);
  // Each row is the failed count, the states with that count, how many of them are top-failed, and
  // the transitions leaving them.
  const std::vector<ProcessLevel> levels{{0, 1, 0, 2}, {1, 2, 0, 2}, {2, 2, 1, 0}};
  EXPECT_EQ(d->levels, levels);
  // The largest total rate out of any state: 0.01 + 0.02 from state 0, against 0.02 and 0.01 from
  // states 1 and 2. Writing the sum out keeps the exact comparison on the same rounding.
  EXPECT_EQ(d->lambda, 0.01 + 0.02);
  EXPECT_EQ(d->task_time, 100.0);
  // The chance that b fails by time 100 with a already down: (1 - e^-2) - (2/3)(1 - e^-3) =
  // 0.864665 - 0.633475, about 0.23119.
  EXPECT_NEAR(d->top_probability, 0.231189, 1e-6);
  // State 4 is reached with probability 0.02 / 0.03 = 2/3 and never leads to top failure, so the
  // mean time to failure has no finite value.
  EXPECT_EQ(d->mttf, Mttf::infinite());
  EXPECT_EQ(d->total_states, 5u);
  EXPECT_FALSE(d->truncated);
  EXPECT_EQ(d->method, "整树 CTMC + uniformization（Fox-Glynn）");
}

// Events with probability 1 count as failed at time 0, so the chain starts with x and y down and
// its first level is 2, not 0. The top already holds, the start state absorbs, and z's rate of 1
// adds neither a transition nor anything to lambda.
TEST(ProcessView, TopHoldsFromTheStart) {
  ProcessTrace t = trace_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["x"]},
      {"id":"P","gate":{"type":"pand"},"inputs":["x","y"]}],
      "events":[{"id":"x","prob":1},{"id":"y","prob":1},{"id":"z","rate":1}],"task_time":1})");
  auto* d = std::get_if<DynamicTrace>(&t);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->states, (std::vector<ProcessState>{{0, {"x", "y"}, true, true, true}}));
  EXPECT_TRUE(d->transitions.empty());
  EXPECT_EQ(d->lambda, 0.0);
  EXPECT_EQ(d->levels, (std::vector<ProcessLevel>{{2, 1, 1, 0}}));
  EXPECT_EQ(d->top_probability, 1.0);
  EXPECT_EQ(d->mttf, Mttf::not_applicable());
}

// Two SEQ chains of n and m events under an AND with an off house: (n + 1) x (m + 1) states,
// none top-failed, every one reached.
std::string seq_grid(int n, int m) {
  // A SEQ chain's events fail in input order, so its state is just how many have failed, 0 to n.
  // The off house keeps the top from failing, so no state cuts the grid short.
  std::string a, b, ev;
  for (int i = 0; i < n; ++i) {
    a += (i ? ",\"a" : "\"a") + std::to_string(i) + "\"";
    ev += (i ? "," : "") + std::string(R"({"id":"a)") + std::to_string(i) + R"(","rate":1})";
  }
  for (int i = 0; i < m; ++i) {
    b += (i ? ",\"b" : "\"b") + std::to_string(i) + "\"";
    ev += R"(,{"id":"b)" + std::to_string(i) + R"(","rate":2})";
  }
  return R"({"top":"T","gates":[{"id":"T","gate":{"type":"and"},"inputs":["H","A","B"]},{"id":"A","gate":{"type":"seq"},"inputs":[)" +
         a + R"(]},{"id":"B","gate":{"type":"seq"},"inputs":[)" + b +
         R"(]}],"houses":[{"id":"H","state":false}],"events":[)" + ev + R"(],"task_time":1})";
}

// Both sides of the limit: 500 states are listed whole, while 501 give the first 500 and set
// `truncated`. Totals and levels still cover the full chain.
TEST(ProcessView, ListingStopsAt500States) {
  {
    ProcessTrace t = trace_of(seq_grid(19, 24));  // 20 x 25 = 500 states
    auto* d = std::get_if<DynamicTrace>(&t);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->total_states, 500u);
    EXPECT_EQ(d->states.size(), 500u);
    EXPECT_FALSE(d->truncated);
    EXPECT_EQ(d->lambda, 3.0);
  }
  ProcessTrace t = trace_of(seq_grid(2, 166));  // 3 x 167 = 501 states
  auto* d = std::get_if<DynamicTrace>(&t);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->total_states, 501u);
  EXPECT_EQ(d->states.size(), 500u);
  EXPECT_TRUE(d->truncated);
  EXPECT_EQ(d->states.back().index, 499u);
  // A transition is listed only when both of its ends are, so a reader of the trace can use `from`
  // and `to` as positions in `states`.
  for (const ProcessTransition& tr : d->transitions) {
    EXPECT_LT(tr.from, 500u);
    EXPECT_LT(tr.to, 500u);
  }
  // Every state, listed or not, counts in its level: (i, j) with i <= 2, j <= 166.
  std::uint64_t states = 0, out = 0;
  for (const ProcessLevel& l : d->levels) {
    states += l.states;
    out += l.out_transitions;
    EXPECT_EQ(l.top_failed_states, 0u);
  }
  EXPECT_EQ(states, 501u);
  // An a-step leaves i = 0 or 1 at any of 167 values of j, a b-step leaves j < 166 at any of 3
  // values of i: 334 + 498 = 832.
  EXPECT_EQ(out, 2u * 167 + 3u * 166);  // a-steps plus b-steps
  // The failed count i + j runs from 0 to 2 + 166 = 168, which makes 169 levels; the last holds
  // the single state with everything failed and nothing left to leave by.
  ASSERT_EQ(d->levels.size(), 169u);
  EXPECT_EQ(d->levels[0], (ProcessLevel{0, 1, 0, 2}));
  EXPECT_EQ(d->levels[168], (ProcessLevel{168, 1, 0, 0}));
  EXPECT_EQ(d->top_probability, 0.0);
  EXPECT_EQ(d->mttf, Mttf::infinite());
}

TEST(ProcessView, Json) {
  ProcessTrace dyn = trace_of(R"({"top":"P","gates":[{"id":"P","gate":{"type":"pand"},"inputs":["a","b"]}],
      "events":[{"id":"a","rate":1},{"id":"b","rate":1}],"task_time":1})");
  std::get<DynamicTrace>(dyn).top_probability = 0.25;  // a short number for the text below
  // The whole text is compared, so key order, number format and spacing are fixed too: whole
  // numbers print without a decimal point.
  EXPECT_EQ(to_json(dyn),
            R"({"kind":"dynamic","states":[)"
            R"({"index":0,"failed_events":[],"is_initial":true,"is_top_failed":false,"is_absorbing":false},)"
            R"({"index":1,"failed_events":["a"],"is_initial":false,"is_top_failed":false,"is_absorbing":false},)"
            R"({"index":2,"failed_events":["b"],"is_initial":false,"is_top_failed":false,"is_absorbing":false},)"
            R"({"index":3,"failed_events":["a","b"],"is_initial":false,"is_top_failed":true,"is_absorbing":true},)"
            R"({"index":4,"failed_events":["a","b"],"is_initial":false,"is_top_failed":false,"is_absorbing":true}],)"
            R"("transitions":[{"from":0,"to":1,"event":"a","rate":1},{"from":0,"to":2,"event":"b","rate":1},)"
            R"({"from":1,"to":3,"event":"b","rate":1},{"from":2,"to":4,"event":"a","rate":1}],)"
            R"("lambda":2,"task_time":1,"top_probability":0.25,"mttf":{"kind":"infinite"},"total_states":5,)"
            R"("truncated":false,"levels":[{"failed_count":0,"states":1,"top_failed_states":0,"out_transitions":2},)"
            R"({"failed_count":1,"states":2,"top_failed_states":0,"out_transitions":2},)"
            R"({"failed_count":2,"states":2,"top_failed_states":1,"out_transitions":0}],)"
            R"("method":"整树 CTMC + uniformization（Fox-Glynn）"})");

  // Built by hand to reach values that the trees above do not produce: JSON has no NaN, so the NaN
  // q must come out as null, just like an absent rate or probability.
  StaticTrace st;
  st.event_probs = {{"a", std::nullopt, 0.5, 0.5}, {"b", 2.0, std::nullopt, std::numeric_limits<double>::quiet_NaN()}};
  st.cut_sets = {{{"a"}, 0.5, 1}};
  st.top_exact = 0.5;
  st.top_rare_event = 0.5;
  st.top_upper_bound = 0.5;
  st.mttf = Mttf::finite(2.5);
  st.method = kStaticMethod;
  EXPECT_EQ(to_json(ProcessTrace{st}),
            R"({"kind":"static","event_probs":[{"id":"a","rate":null,"prob_input":0.5,"q":0.5},)"
            R"({"id":"b","rate":2,"prob_input":null,"q":null}],"cut_sets":[{"events":["a"],"probability":0.5,"contribution":1}],)"
            R"("task_time":null,"top_exact":0.5,"top_rare_event":0.5,"top_upper_bound":0.5,)"
            R"("mttf":{"kind":"finite","value":2.5},"method":"BDD 精确 + 割集近似对照"})");
  EXPECT_EQ(to_json(ProcessTrace{NotAvailable{"有基本事件未设概率，无法求解"}}),
            R"({"kind":"not_available","reason":"有基本事件未设概率，无法求解"})");
}

// A trace that is not available is still a successful answer with `ok` set. Only validation errors
// clear it, and the JSON is then an array of errors, not an object with a trace kind.
TEST(ProcessView, EntryPointAnswers) {
  const EngineAnswer ok = analyze_process_json(tree_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["a"]}],
      "events":[{"id":"a"}]})"));
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.json, R"({"kind":"not_available","reason":"有基本事件未设概率，无法求解"})");
  const EngineAnswer bad = analyze_process_json(tree_of(R"({"top":"X","gates":[],"events":[]})"));
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.json, R"([{"kind":"top_not_gate"}])");
}

// {a, d} has 1 * 0.9 = 0.9 and comes first despite being the larger set, so probability outranks
// size. b and c tie at 0.5 and come out by id, although the gate names c first.
TEST(ProcessView, CutSetsSortInTheTotalOrder) {
  // Equal probabilities keep the listing order (by size, then ids).
  ProcessTrace t = trace_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["c","b","A"]},
      {"id":"A","gate":{"type":"and"},"inputs":["a","d"]}],
      "events":[{"id":"a","prob":1},{"id":"b","prob":0.5},{"id":"c","prob":0.5},{"id":"d","prob":0.9}]})");
  auto* s = std::get_if<StaticTrace>(&t);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->cut_sets.size(), 3u);
  EXPECT_EQ(s->cut_sets[0].events, (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(s->cut_sets[1].events, std::vector<std::string>{"b"});
  EXPECT_EQ(s->cut_sets[2].events, std::vector<std::string>{"c"});
}

}  // namespace
}  // namespace tovra::process
