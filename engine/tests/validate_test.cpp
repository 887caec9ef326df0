/*
 * Gives trees to validate and compares the full list of findings it returns, so the order and
 * number of findings are tested as well as their kinds. A table of JSON texts covers the separate
 * steps, with tree_from turning each text into a Tree. Trees that JSON cannot express, such as
 * ones holding NaN, or that are too large to write out are built in code. validate gathers
 * findings from step after step instead of stopping at the first, so one wrong tree can expect
 * several entries.
 */
#include "engine/validate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/model_read.h"

namespace tovra {
namespace {

using VE = ValidationError;
using Errors = std::vector<ValidationError>;

// A text that does not read is recorded with the reader's message and the test goes on with an
// empty Tree. The comparison that follows then runs on that empty tree, so look at the first
// failure reported.
Tree tree_from(const std::string& text) {
  std::string error;
  std::optional<Tree> tree = read_tree_text(text, &error);
  EXPECT_TRUE(tree) << error;
  return tree.value_or(Tree{});
}

// k defaults to 0, so calls for kinds other than Vote can leave it out. A Vote gate needs it,
// since a k of 0 is itself a finding.
Gate gate(std::string id, GateKind kind, std::vector<std::string> inputs, std::uint32_t k = 0) {
  return Gate{std::move(id), GateType{kind, k}, std::move(inputs)};
}

// The order pinned down here is: repeated ids, top, unknown references, the inputs of gates,
// probabilities, dormancies, rates together with the task time, and last the cycle.
TEST(Validate, FindingsInStepOrder) {
  struct Case {
    const char* name;
    std::string tree;
    // In the order validate must return them; an empty list means the tree is valid.
    Errors expected;
  };
  // Repeats are reported one by one: an id used three times gives two duplicate_id entries, and Q
  // listed twice gives two unknown_ref entries. Rates share prob_out_of_range with probabilities,
  // so an event with prob 2 and rate -1 is named twice, with the dormancy findings in between.
  // Where both gates called T list G, G has an in-degree of 2 but following only the last T
  // removes 1; the 1 left is reported as a cycle at G, although the gates form no loop.
  const Case cases[] = {
      {"valid", R"({"top":"T","gates":[{"id":"T","gate":{"type":"and"},"inputs":["A","B","H"]}],
                   "events":[{"id":"A","prob":0},{"id":"B","prob":1}],"houses":[{"id":"H","state":true}]})",
       {}},
      {"no gates", R"({"top":"T","gates":[],"events":[]})", {VE::top_not_gate()}},
      {"top is an event", R"({"top":"A","gates":[{"id":"G","gate":{"type":"or"},"inputs":["A"]}],"events":[{"id":"A"}]})",
       {VE::top_not_gate()}},
      {"top is a house", R"({"top":"H","gates":[{"id":"G","gate":{"type":"or"},"inputs":["H"]}],"events":[],
                            "houses":[{"id":"H","state":false}]})",
       {VE::top_not_gate()}},
      {"id of a gate and an event", R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["X"]},
                                         {"id":"X","gate":{"type":"or"},"inputs":["A"]}],
                                         "events":[{"id":"X"},{"id":"A"}]})",
       {VE::duplicate_id("X")}},
      {"id three times", R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["X"]}],
                             "events":[{"id":"X"},{"id":"X"}],"houses":[{"id":"X","state":true}]})",
       {VE::duplicate_id("X"), VE::duplicate_id("X")}},
      {"unknown refs in order", R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["Q","A","P","Q"]}],
                                    "events":[{"id":"A"}]})",
       {VE::unknown_ref("T", "Q"), VE::unknown_ref("T", "P"), VE::unknown_ref("T", "Q")}},
      {"ids are case and space sensitive", R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["a","A ",""]}],
                                              "events":[{"id":"A"},{"id":""}]})",
       {VE::unknown_ref("T", "a"), VE::unknown_ref("T", "A ")}},
      {"vote without inputs", R"({"top":"T","gates":[{"id":"T","gate":{"type":"vote","k":1},"inputs":[]}],"events":[]})",
       {VE::empty_gate("T"), VE::vote_k_out_of_range("T")}},
      {"vote k = n is valid", R"({"top":"T","gates":[{"id":"T","gate":["vote",2],"inputs":["A","B"]}],
                                 "events":[{"id":"A"},{"id":"B"}]})",
       {}},
      {"vote k = n + 1", R"({"top":"T","gates":[{"id":"T","gate":["vote",3],"inputs":["A","B"]}],
                            "events":[{"id":"A"},{"id":"B"}]})",
       {VE::vote_k_out_of_range("T")}},
      {"vote k = 0", R"({"top":"T","gates":[{"id":"T","gate":["vote",0],"inputs":["A","B"]}],
                        "events":[{"id":"A"},{"id":"B"}]})",
       {VE::vote_k_out_of_range("T")}},
      {"vote counts repeated and unknown inputs", R"({"top":"T","gates":[{"id":"T","gate":["vote",3],"inputs":["A","A","Z"]}],
                                                     "events":[{"id":"A"}]})",
       {VE::unknown_ref("T", "Z")}},
      {"inhibit arity", R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["I1","I3"]},
                                                {"id":"I1","gate":{"type":"inhibit"},"inputs":["A"]},
                                                {"id":"I3","gate":{"type":"inhibit"},"inputs":["A","B","C"]},
                                                {"id":"I2","gate":{"type":"inhibit"},"inputs":["A","B"]}],
                           "events":[{"id":"A"},{"id":"B"},{"id":"C"}]})",
       {VE::inhibit_arity("I1"), VE::inhibit_arity("I3")}},
      {"spare with one basic input", R"({"top":"T","gates":[{"id":"T","gate":{"type":"spare"},"inputs":["A"]}],
                                        "events":[{"id":"A"}]})",
       {VE::spare_arity("T")}},
      {"spare inputs gate and house", R"({"top":"T","gates":[{"id":"T","gate":{"type":"spare"},"inputs":["G","H"]},
                                                             {"id":"G","gate":{"type":"or"},"inputs":["A"]}],
                                         "events":[{"id":"A"}],"houses":[{"id":"H","state":true}]})",
       {VE::spare_input_not_basic("T", "G"), VE::spare_input_not_basic("T", "H")}},
      {"spare input naming nothing", R"({"top":"T","gates":[{"id":"T","gate":{"type":"spare"},"inputs":["A","Z"]}],
                                        "events":[{"id":"A"}]})",
       {VE::unknown_ref("T", "Z")}},
      {"empty spare", R"({"top":"T","gates":[{"id":"T","gate":{"type":"spare"},"inputs":[]}],"events":[]})",
       {VE::empty_gate("T"), VE::spare_arity("T")}},
      {"seq, fdep with one input; pand, and, or fine",
       R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["S","F","P","N"]},
                              {"id":"S","gate":{"type":"seq"},"inputs":["A"]},
                              {"id":"F","gate":{"type":"fdep"},"inputs":["A"]},
                              {"id":"P","gate":{"type":"pand"},"inputs":["A"]},
                              {"id":"N","gate":{"type":"and"},"inputs":["A"]}],
          "events":[{"id":"A"}]})",
       {VE::seq_arity("S"), VE::fdep_arity("F")}},
      {"probability bounds", R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["A"]}],
          "events":[{"id":"A","prob":1.0000001},{"id":"B","prob":-0.1},{"id":"C","prob":0},{"id":"D","prob":1},
                    {"id":"E","dormancy":1.5},{"id":"F","dormancy":0},{"id":"G","dormancy":-0.5,"prob":0.5}]})",
       {VE::prob_out_of_range("A"), VE::prob_out_of_range("B"), VE::dormancy_out_of_range("E"),
        VE::dormancy_out_of_range("G")}},
      {"rates: zero and negative zero valid, negative not",
       R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["A"]}],"task_time":1,
          "events":[{"id":"A","rate":0},{"id":"B","rate":-0.0},{"id":"C","rate":-2}]})",
       {VE::prob_out_of_range("C")}},
      {"prob and rate both wrong: probability findings before rate findings",
       R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["A"]}],"task_time":1,
          "events":[{"id":"A","prob":2,"rate":-1},{"id":"B","prob":3},{"id":"C","dormancy":2}]})",
       {VE::prob_out_of_range("A"), VE::prob_out_of_range("B"), VE::dormancy_out_of_range("C"),
        VE::prob_out_of_range("A")}},
      {"missing task time once, between dormancy and rate findings",
       R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["A"]}],
          "events":[{"id":"A","rate":1},{"id":"B","rate":-1,"dormancy":7},{"id":"C","rate":2,"prob":9}]})",
       {VE::prob_out_of_range("C"), VE::dormancy_out_of_range("B"), VE::missing_task_time(),
        VE::prob_out_of_range("B")}},
      {"task time 0 with rates", R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["A"]}],
                                    "events":[{"id":"A","rate":1}],"task_time":0})",
       {}},
      {"task time -1 with rates, after rate findings",
       R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["A"]}],
          "events":[{"id":"A","rate":-1}],"task_time":-1})",
       {VE::prob_out_of_range("A"), VE::missing_task_time()}},
      {"task time -1 without rates", R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["A"]}],
                                        "events":[{"id":"A","prob":0.5}],"task_time":-1})",
       {}},
      {"accepted as they are", R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["A","A"]},
                                                      {"id":"U","gate":{"type":"and"},"inputs":["B"]}],
                                  "events":[{"id":"A"},{"id":"B","prob":0.1},{"id":"C","prob":0.2}],
                                  "houses":[{"id":"H","state":false}],"mc_trials":0,"solve_method":"exact"})",
       {}},
      {"self loop", R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["G"]},
                                            {"id":"G","gate":{"type":"or"},"inputs":["G","A"]}],
                       "events":[{"id":"A"}]})",
       {VE::cycle("G")}},
      {"cycle named on the cycle, not below it",
       // T -> B -> C -> B, C -> D; D below the cycle keeps an in-degree and comes first in the
       // list: the walk goes up from D to C, then B, and meets C again.
       R"({"top":"T","gates":[{"id":"D","gate":{"type":"or"},"inputs":["A"]},
                              {"id":"T","gate":{"type":"or"},"inputs":["B"]},
                              {"id":"B","gate":{"type":"or"},"inputs":["C"]},
                              {"id":"C","gate":{"type":"or"},"inputs":["B","D"]}],
          "events":[{"id":"A"}]})",
       {VE::cycle("C")}},
      {"two cycles: one entry", R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["A","B"]},
                                                       {"id":"A","gate":{"type":"or"},"inputs":["A"]},
                                                       {"id":"B","gate":{"type":"or"},"inputs":["B"]}],
                                  "events":[]})",
       {VE::cycle("A")}},
      {"cycle of the whole tree", R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["U"]},
                                                         {"id":"U","gate":{"type":"or"},"inputs":["T"]}],
                                    "events":[]})",
       {VE::cycle("T")}},
      {"repeated gate id, both listing one gate",
       R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["G"]},
                              {"id":"T","gate":{"type":"and"},"inputs":["G"]},
                              {"id":"G","gate":{"type":"or"},"inputs":["A"]}],
          "events":[{"id":"A"}]})",
       {VE::duplicate_id("T"), VE::cycle("G")}},
      {"repeated gate id, nothing else: no finding of the cycle step",
       R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["A"]},
                              {"id":"T","gate":{"type":"and"},"inputs":["A"]}],
          "events":[{"id":"A"}]})",
       {VE::duplicate_id("T")}},
      {"only the last gate of a repeated id is followed",
       // The first T lists G, the last does not: G keeps an in-degree; no unprocessed parent.
       R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["G"]},
                              {"id":"G","gate":{"type":"or"},"inputs":["A"]},
                              {"id":"T","gate":{"type":"and"},"inputs":["A"]}],
          "events":[{"id":"A"}]})",
       {VE::duplicate_id("T"), VE::cycle("G")}},
      {"every step at once",
       R"({"top":"Y","gates":[{"id":"X","gate":{"type":"vote","k":5},"inputs":["Q","G"]},
                              {"id":"G","gate":{"type":"inhibit"},"inputs":["G"]}],
          "events":[{"id":"X","prob":-1,"rate":-1,"dormancy":2}],"task_time":-3})",
       {VE::duplicate_id("X"), VE::top_not_gate(), VE::unknown_ref("X", "Q"), VE::vote_k_out_of_range("X"),
        VE::inhibit_arity("G"), VE::prob_out_of_range("X"), VE::dormancy_out_of_range("X"),
        VE::prob_out_of_range("X"), VE::missing_task_time(), VE::cycle("G")}},
  };
  for (const Case& c : cases) {
    // The same check runs for every row, so the name is what ties a failure to its row.
    SCOPED_TRACE(c.name);
    // Going through to_json makes a mismatch print as readable text, and comparing whole lists
    // makes an extra, missing or swapped finding fail.
    EXPECT_EQ(to_json(validate(tree_from(c.tree))), to_json(c.expected));
  }
}

// NaN compares false with every number, so a range test of the form x < 0 || x > 1 would let it
// through. These values need a test that asks for being inside the range, or for being finite.
TEST(Validate, NonFiniteNumbersAreOutOfRange) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Tree t;
  t.top = "T";
  t.gates = {gate("T", GateKind::Or, {"A"})};
  // The values after the id are prob, rate and dormancy: A has NaN, NaN and infinity, B has
  // infinity, minus infinity and NaN.
  t.events = {BasicEvent{"A", nan, nan, inf}, BasicEvent{"B", inf, -inf, nan}};
  t.task_time = nan;
  // Findings go by field first and then by event: probabilities of A and B, their dormancies, then
  // their rates under the same name as the probabilities. A NaN task time comes after the rates,
  // as -1 does in the table.
  EXPECT_EQ(validate(t),
            (Errors{VE::prob_out_of_range("A"), VE::prob_out_of_range("B"), VE::dormancy_out_of_range("A"),
                    VE::dormancy_out_of_range("B"), VE::prob_out_of_range("A"), VE::prob_out_of_range("B"),
                    VE::missing_task_time()}));
  // A valid rate of 1 leaves the task time as the one thing to report. The rate has to be there:
  // in the table, an unusable task time without rates gives no finding.
  t.events = {BasicEvent{"A", {}, 1.0, {}}};
  t.task_time = inf;
  EXPECT_EQ(validate(t), (Errors{VE::missing_task_time()}));
}

// A chain of `depth` or gates G1 -> G2 -> ... -> Gdepth -> A, listed top first or bottom first.
Tree chain(std::size_t depth, bool bottom_first = false) {
  // A depth of 2 gives G1 listing G2 and G2 listing A, so depth counts gates, not the event. It
  // must be at least 1: with 0 no gate is made and top names nothing.
  Tree t;
  t.top = "G1";
  for (std::size_t i = 1; i <= depth; ++i) {
    const std::string below = i == depth ? "A" : "G" + std::to_string(i + 1);
    t.gates.push_back(gate("G" + std::to_string(i), GateKind::Or, {below}));
  }
  // Inputs name gates by id, so reversing the list changes only the order in which validate meets
  // them, not the tree.
  if (bottom_first) std::reverse(t.gates.begin(), t.gates.end());
  // Only a probability is given: a rate would need a task time, which t does not have, and would
  // add missing_task_time to the results.
  t.events = {BasicEvent{"A", 0.5, {}, {}}};
  return t;
}

TEST(Validate, DepthLimit) {
  // The depth found must not depend on whether a gate is listed before or after the gates it
  // refers to.
  for (bool bottom_first : {false, true}) {
    SCOPED_TRACE(bottom_first);
    EXPECT_EQ(validate(chain(2000, bottom_first)), Errors{});
    // The limit is inclusive, so 2001 gates are the first to fail. The finding carries the limit,
    // 2000, not the depth reached.
    EXPECT_EQ(validate(chain(2001, bottom_first)), Errors{VE::too_deep(2000)});
  }
  // Gates outside the tree of top count as well.
  Tree t = chain(2001);
  t.gates.push_back(gate("TOP", GateKind::And, {"A"}));
  t.top = "TOP";
  // TOP over A is one gate deep, so the finding can only come from the chain starting at G1, which
  // TOP does not reach.
  EXPECT_EQ(validate(t), Errors{VE::too_deep(2000)});
  // A repeated gate id keeps the processed count short: no depth finding at all.
  Tree repeated = chain(2001);
  repeated.gates.push_back(gate("G2001", GateKind::And, {"A"}));
  // The list holds 2002 gates but 2001 distinct ids. No gate keeps an in-degree either, so no
  // cycle is named and the repeated id stands alone.
  EXPECT_EQ(validate(repeated), Errors{VE::duplicate_id("G2001")});
  // A cycle and a chain longer than the limit: only the cycle.
  t.gates.push_back(gate("L", GateKind::Or, {"L"}));
  EXPECT_EQ(validate(t), Errors{VE::cycle("L")});
  // Depth follows the longest chain, not the first one found: a short cut to the bottom of a
  // chain of 2000 does not hide the long way.
  t = chain(2000);
  // G2000 is the bottom gate. From R the short way is R, S, G2000, 3 gates; the long way is R and
  // then G1 to G2000, 2001 gates, one past the limit.
  t.gates.push_back(gate("S", GateKind::Or, {"G2000"}));
  t.gates.push_back(gate("R", GateKind::Or, {"G1", "S"}));
  t.top = "R";
  EXPECT_EQ(validate(t), Errors{VE::too_deep(2000)});
}

// A walk that called itself for each level would nest 200,000 calls here, and a stack overflow
// would end the whole test program, not just fail this test.
TEST(Validate, DeepAndWideTreesNeedNoDeepStack) {
  // Far beyond the limit, on the ordinary test thread's stack.
  EXPECT_EQ(validate(chain(200000)), Errors{VE::too_deep(2000)});
  Tree t = chain(200000);
  // chain lists the top first by default, so back() is the bottom gate G200000. With bottom_first
  // it would be G1, and this line would make a self loop instead.
  t.gates.back().inputs.push_back("G1");  // close the chain into one long cycle
  // Every gate now has a parent, so none can be processed. The walk up starts at G1, the first in
  // the list, goes to G200000 and climbs until it meets G1 again.
  EXPECT_EQ(validate(t), Errors{VE::cycle("G1")});

  Tree wide;
  wide.top = "T";
  // T must stay entry 0 and U entry 1 for the indexes below. The k of 100000 equals the number of
  // inputs T will get, the highest valid value.
  wide.gates = {gate("T", GateKind::Vote, {}, 100000), gate("U", GateKind::Spare, {})};
  // T and U share the events, giving 200,000 references into a list of 100,000. Scanning that list
  // for each would take around ten billion comparisons, which would show as a slow run, since no
  // time limit is checked.
  for (int i = 0; i < 100000; ++i) {
    const std::string id = "X" + std::to_string(i);
    wide.gates[0].inputs.push_back(id);
    wide.gates[1].inputs.push_back(id);
    wide.events.push_back(BasicEvent{id, 0.001, {}, {}});
  }
  EXPECT_EQ(validate(wide), Errors{});
  // T and U now list each other, a loop of two. T has 100001 inputs, so its k is still in range
  // and adds no finding.
  wide.gates[0].inputs.push_back("U");
  wide.gates[1].inputs.push_back("T");
  // T is a gate, so the spare gate U reports it, and that comes before the cycle step. The cycle
  // is named at T, the first gate in the list: its parent is U, whose parent is T again.
  EXPECT_EQ(validate(wide), (Errors{VE::spare_input_not_basic("U", "T"), VE::cycle("T")}));
}

}  // namespace
}  // namespace tovra
