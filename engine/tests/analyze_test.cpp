// The analysis facade: which fields each path fills, the limits and their order, house
// events, missing data, the order of ids, and the dispatch to the dynamic and Monte Carlo
// solvers (through a table of recording stand-ins).
#include "engine/analyze.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/failure.h"
#include "engine/model_read.h"
#include "engine/modules.h"

namespace tovra {
namespace {

using Errors = std::vector<ValidationError>;

// Only reads the text and does not validate it, so a tree with a probability of 2 comes through
// for the error tests. It throws because it is also called while case tables are being built,
// where there is no result to fail on; the test framework reports the exception as a failure.
Tree parse(const std::string& json) {
  std::string error;
  std::optional<Tree> tree = read_tree_text(json, &error);
  if (!tree) throw std::runtime_error("test tree does not read: " + error);
  return *tree;
}

// Records a failure that does not stop the test and hands back a default result, so the caller
// runs on with empty lists.
AnalyzeResult ok(const Outcome<AnalyzeResult>& outcome) {
  if (const auto* errors = std::get_if<Errors>(&outcome))
    ADD_FAILURE() << "unexpected errors " << to_json(*errors);
  return std::holds_alternative<AnalyzeResult>(outcome) ? std::get<AnalyzeResult>(outcome)
                                                        : AnalyzeResult{};
}

// The marker text makes a comparison fail readably when a result arrives where errors were
// expected.
std::string errors_of(const Outcome<AnalyzeResult>& outcome) {
  if (const auto* errors = std::get_if<Errors>(&outcome)) return to_json(*errors);
  return "(a result)";
}

// A gate and events written compactly: gate("G", "or", {"A", "B"}).
std::string gate(const std::string& id, const std::string& type, const std::vector<std::string>& inputs,
                 int k = 0) {
  nlohmann::json g = {{"id", id}, {"gate", {{"type", type}}}, {"inputs", inputs}};
  // `k` is written for vote gates only, so the default 0 never reaches the reader for the other
  // types.
  if (type == "vote") g["gate"]["k"] = k;
  return g.dump();
}

// An empty `out` marks the first part, which holds because the parts are JSON objects and never
// empty strings.
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : ",") + p;
  return out;
}

// ---- The static exact path --------------------------------------------------------------------

TEST(AnalyzeStatic, WorkedExampleOrOfTwoHalves) {
  // By hand: the top is 1 - 0.5 x 0.5 = 0.75. With A certain it is 1, without A it is 0.5. So
  // Birnbaum is 1 - 0.5 = 0.5, Fussell-Vesely 1 - 0.5 / 0.75 = 1/3, RAW 1 / 0.75 = 4/3 and RRW
  // 0.75 / 0.5 = 1.5. The comparison is on the whole text, so it also fixes the order of the
  // fields, the digits printed and which fields are null.
  const Tree tree = parse(R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["A","B"]}],
    "events":[{"id":"A","prob":0.5},{"id":"B","prob":0.5}]})");
  EXPECT_EQ(to_json(ok(analyze(tree))),
            R"({"min_cut_sets":[["A"],["B"]],"min_path_sets":[["A","B"]],)"
            R"("min_path_sets_counted":null,)"
            R"("structural_importance":[{"event":"A","value":0.5},{"event":"B","value":0.5}],)"
            R"("quantitative":{"top_probability":0.75,"top_probability_std_error":null,)"
            R"("cut_set_probability":[0.5,0.5],)"
            R"("birnbaum":[{"event":"A","value":0.5},{"event":"B","value":0.5}],)"
            R"("fussell_vesely":[{"event":"A","value":0.3333333333333333},)"
            R"({"event":"B","value":0.3333333333333333}],)"
            R"("raw":[{"event":"A","value":1.3333333333333333},)"
            R"({"event":"B","value":1.3333333333333333}],)"
            R"("rrw":[{"event":"A","value":1.5},{"event":"B","value":1.5}],)"
            R"("mttf":{"kind":"not_applicable"}},"missing_prob_events":[],)"
            R"("node_probabilities":[{"node_id":"A","prob":0.5},{"node_id":"B","prob":0.5},)"
            R"({"node_id":"G","prob":0.75}],"min_cut_sequences":[],"cut_sequences_approximate":false})");
}

TEST(AnalyzeStatic, AutoAndExactAgreeAndIgnoreTrials) {
  // The body has no outer braces, so that each variant can append its options before the closing
  // one. C sits under both the top and the vote gate, so the reference also depends on a shared
  // event.
  const std::string body = R"("top":"G","gates":[)" + gate("G", "and", {"M", "C"}) + "," +
                           gate("M", "vote", {"A", "B", "C"}, 2) +
                           R"(],"events":[{"id":"A","prob":0.1},{"id":"B","prob":0.2},{"id":"C","prob":0.3}])";
  const std::string reference = to_json(ok(analyze(parse("{" + body + "}"))));
  for (const char* extra : {R"(,"solve_method":"auto")", R"(,"solve_method":"exact","mc_trials":7)",
                            R"(,"solve_method":null,"mc_trials":0)"})
    EXPECT_EQ(to_json(ok(analyze(parse("{" + body + extra + "}")))), reference) << extra;
}

TEST(AnalyzeStatic, IdsSortByBytesAndImportanceKeepsEventOrder) {
  // {X9} alone makes the top occur, so the set {X9, X10, Y} from M is not minimal and must vanish.
  const Tree tree = parse(R"({"top":"G","gates":[)" + gate("G", "or", {"X9", "M"}) + "," +
                          gate("M", "and", {"X9", "X10", "Y"}) +
                          R"(],"events":[{"id":"X9","prob":0.5},{"id":"X10","prob":0.5},{"id":"Y","prob":0.5}]})");
  const AnalyzeResult r = ok(analyze(tree));
  EXPECT_EQ(r.min_cut_sets, (SetList{{"X9"}}));
  const Tree wide = parse(R"({"top":"G","gates":[)" + gate("G", "or", {"X9", "X10", "M"}) + "," +
                          gate("M", "and", {"Y", "X2"}) +
                          R"(],"events":[{"id":"X9","prob":0.5},{"id":"X10","prob":0.5},{"id":"Y","prob":0.5},)"
                          R"({"id":"X2","prob":0.5}]})");
  const AnalyzeResult w = ok(analyze(wide));
  // Shorter sets come first, then ids by bytes: '1' is below '9', so X10 precedes X9. A numeric
  // order would swap them.
  EXPECT_EQ(w.min_cut_sets, (SetList{{"X10"}, {"X9"}, {"X2", "Y"}}));
  EXPECT_EQ(w.min_path_sets, (SetList{{"X10", "X2", "X9"}, {"X10", "X9", "Y"}}));
  ASSERT_EQ(w.structural_importance.size(), 4u);
  // Importance rows follow the tree's event list (X9, X10, Y, X2) and not the byte order of the
  // sets, so the two must not be matched by position.
  EXPECT_EQ(w.structural_importance[0].event, "X9");
  EXPECT_EQ(w.structural_importance[3].event, "X2");
  const Quantitative& q = *w.quantitative;
  ASSERT_EQ(q.cut_set_probability.size(), w.min_cut_sets.size());
  // Runs parallel to `min_cut_sets`: the 0.25 in third place belongs to {X2, Y}.
  EXPECT_EQ(q.cut_set_probability, (std::vector<double>{0.5, 0.5, 0.25}));
  EXPECT_EQ(q.birnbaum[0].event, "X9");
  EXPECT_EQ(q.birnbaum[1].event, "X10");
}

TEST(AnalyzeStatic, HouseEventsAndConstantTops) {
  struct Case {
    const char* name;
    std::string tree;
    SetList cuts;
    SetList paths;
    double top;
    std::size_t raw_rows;
  };
  const std::string events = R"("events":[{"id":"A","prob":0.25}],)";
  // One empty set and no set are opposites here. A top that is certain has the empty cut set,
  // since nothing need fail, and no path set; a top that never occurs has no cut set and the empty
  // path set.
  const Case cases[] = {
      {"or with a true house is certain",
       R"({"top":"G","gates":[)" + gate("G", "or", {"A", "H"}) + "]," + events + R"("houses":[{"id":"H","state":true}]})",
       {{}}, {}, 1.0, 1},
      {"and with a false house never occurs",
       R"({"top":"G","gates":[)" + gate("G", "and", {"A", "H"}) + "]," + events + R"("houses":[{"id":"H","state":false}]})",
       {}, {{}}, 0.0, 0},
      {"and with a true house is the event",
       R"({"top":"G","gates":[)" + gate("G", "and", {"A", "H"}) + "]," + events + R"("houses":[{"id":"H","state":true}]})",
       {{"A"}}, {{"A"}}, 0.25, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AnalyzeResult r = ok(analyze(parse(c.tree)));
    EXPECT_EQ(r.min_cut_sets, c.cuts);
    EXPECT_EQ(r.min_path_sets, c.paths);
    ASSERT_TRUE(r.quantitative);
    EXPECT_EQ(r.quantitative->top_probability, c.top);
    EXPECT_EQ(r.quantitative->raw.size(), c.raw_rows);
    EXPECT_EQ(r.quantitative->rrw.size(), c.top == 0.0 ? 0u : r.quantitative->rrw.size());
    // The Fussell-Vesely row stays when the top has probability 0, with the value 0, while the RAW
    // rows disappear.
    ASSERT_EQ(r.quantitative->fussell_vesely.size(), 1u);
    if (c.top == 0.0) {
      EXPECT_EQ(r.quantitative->fussell_vesely[0].value, 0.0);
    }
    EXPECT_EQ(r.structural_importance.size(), 1u);
    EXPECT_EQ(r.quantitative->birnbaum.size(), 1u);
    // Events first, then gates; house events get no row.
    ASSERT_EQ(r.node_probabilities.size(), 2u);
    EXPECT_EQ(r.node_probabilities[0], (NodeProb{"A", 0.25}));
    EXPECT_EQ(r.node_probabilities[1], (NodeProb{"G", c.top}));
  }
}

TEST(AnalyzeStatic, ZeroTopProbabilityLeavesRawAndRrwEmpty) {
  // RAW and RRW are ratios that a top of 0 leaves undefined, so their lists are empty. Birnbaum is
  // a difference and still exists: with A certain the OR gives 1, without it 0, so the value is 1
  // even though A itself has probability 0.
  const Tree tree = parse(R"({"top":"G","gates":[)" + gate("G", "or", {"A", "B"}) +
                          R"(],"events":[{"id":"A","prob":0},{"id":"B","prob":0}]})");
  const AnalyzeResult r = ok(analyze(tree));
  const Quantitative& q = *r.quantitative;
  EXPECT_EQ(q.top_probability, 0.0);
  EXPECT_TRUE(q.raw.empty());
  EXPECT_TRUE(q.rrw.empty());
  EXPECT_EQ(q.fussell_vesely, (std::vector<ImportanceRow>{{"A", 0.0}, {"B", 0.0}}));
  EXPECT_EQ(q.birnbaum, (std::vector<ImportanceRow>{{"A", 1.0}, {"B", 1.0}}));
  EXPECT_EQ(r.structural_importance.size(), 2u);
}

TEST(AnalyzeStatic, MissingProbabilitiesKeepTheSetsButNoNumbers) {
  // One event without data is enough to drop every number, while the sets and the structural
  // importance, which need no probabilities, remain. B has no fields and C has explicit nulls;
  // both count as missing, and they are listed in event order.
  const Tree tree = parse(R"({"top":"G","gates":[)" + gate("G", "or", {"A", "M"}) + "," +
                          gate("M", "and", {"B", "C"}) +
                          R"(],"events":[{"id":"A","prob":0.1},{"id":"B"},{"id":"C","rate":null,"prob":null}],)"
                          R"("task_time":5})");
  const AnalyzeResult r = ok(analyze(tree));
  EXPECT_EQ(r.min_cut_sets, (SetList{{"A"}, {"B", "C"}}));
  EXPECT_EQ(r.min_path_sets, (SetList{{"A", "B"}, {"A", "C"}}));
  EXPECT_EQ(r.structural_importance.size(), 3u);
  EXPECT_FALSE(r.quantitative);
  EXPECT_TRUE(r.node_probabilities.empty());
  EXPECT_EQ(r.missing_prob_events, (std::vector<std::string>{"B", "C"}));
  EXPECT_TRUE(r.min_cut_sequences.empty());
  EXPECT_FALSE(r.cut_sequences_approximate);
}

TEST(AnalyzeStatic, RateWinsOverProbAndProbStaysFixed) {
  const Tree tree = parse(R"({"top":"G","gates":[)" + gate("G", "and", {"A", "B"}) +
                          R"(],"events":[{"id":"A","prob":0.9,"rate":0.001},{"id":"B","prob":0.5}],"task_time":10})");
  const AnalyzeResult r = ok(analyze(tree));
  // The rate 0.001 over 10 gives about 0.00995. Had the 0.9 been used, the top would be 0.45.
  // `expm1` keeps the digits that 1 - exp(-x) loses for small x, and the exact comparison below
  // expects the engine to get the same double.
  const double qa = -std::expm1(-0.01);
  ASSERT_EQ(r.node_probabilities.size(), 3u);
  EXPECT_EQ(r.node_probabilities[0].prob, qa);
  EXPECT_EQ(r.node_probabilities[1].prob, 0.5);
  EXPECT_DOUBLE_EQ(r.quantitative->top_probability, qa * 0.5);
  EXPECT_EQ(r.quantitative->cut_set_probability, (std::vector<double>{qa * 0.5}));
  EXPECT_EQ(r.quantitative->mttf, Mttf::not_applicable());  // B has no rate
}

TEST(AnalyzeStatic, NodeProbabilitiesAreEachGatesExactProbability) {
  // A shared subtree under two gates, a gate outside the top's tree, and a house event.
  const Tree tree = parse(R"({"top":"T","gates":[)" + gate("T", "or", {"M1", "M2"}) + "," +
                          gate("M1", "and", {"A", "S"}) + "," + gate("M2", "and", {"B", "S"}) + "," +
                          gate("S", "or", {"C", "H"}) + "," + gate("Z", "vote", {"A", "B", "C"}, 2) +
                          R"(],"events":[{"id":"A","prob":0.1},{"id":"B","prob":0.2},{"id":"C","prob":0.3}],)"
                          R"("houses":[{"id":"H","state":false}]})");
  const AnalyzeResult r = ok(analyze(tree));
  // H is off, so S is C alone. M1 and M2 share S and are not independent: the top is (1 - 0.9 x
  // 0.8) x 0.3 = 0.084, while combining 0.03 and 0.06 as independent would give 0.0882.
  const double s = 0.3, m1 = 0.1 * s, m2 = 0.2 * s, t = (1 - (1 - 0.1) * (1 - 0.2)) * s;
  // Two of three: the pairs sum to 0.11, and the triple, counted three times there, must count
  // once, so 2 x 0.006 comes off, which leaves 0.098. Z is not below the top and still gets its
  // row.
  const double z = 0.1 * 0.2 + 0.1 * 0.3 + 0.2 * 0.3 - 2 * 0.1 * 0.2 * 0.3;
  const std::vector<std::pair<std::string, double>> expected = {
      {"A", 0.1}, {"B", 0.2}, {"C", 0.3}, {"T", t}, {"M1", m1}, {"M2", m2}, {"S", s}, {"Z", z}};
  ASSERT_EQ(r.node_probabilities.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(r.node_probabilities[i].node_id, expected[i].first);
    EXPECT_NEAR(r.node_probabilities[i].prob, expected[i].second, 1e-15) << expected[i].first;
  }
  // Row 3 is T, the first gate after the three events. Its value must be the very same double as
  // the top probability, not just a near one.
  EXPECT_EQ(r.node_probabilities[3].prob, r.quantitative->top_probability);
}

// AND over `groups` OR gates: the product of the group sizes is the number of cut sets, the
// number of groups that of path sets. With `dual` the gate types swap, and so do the counts.
Tree product_tree(const std::vector<int>& groups, bool dual) {
  std::vector<std::string> gates, top_inputs, events;
  int next = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    std::vector<std::string> inputs;
    for (int i = 0; i < groups[g]; ++i) {
      // `next` runs on across the groups, so no event is shared between them. The set counts are
      // plain products only because of that.
      const std::string id = "E" + std::to_string(next++);
      inputs.push_back(id);
      events.push_back(R"({"id":")" + id + R"(","prob":0.5})");
    }
    const std::string id = "G" + std::to_string(g);
    gates.push_back(gate(id, dual ? "and" : "or", inputs));
    top_inputs.push_back(id);
  }
  gates.push_back(gate("T", dual ? "or" : "and", top_inputs));
  return parse(R"({"top":"T","gates":[)" + join(gates) + R"(],"events":[)" + join(events) + "]}");
}

// More cut sets than the limit end the analysis; more path sets leave only the path sets
// unlisted, with their count, and the rest of the analysis whole.
TEST(AnalyzeStatic, SetLimitStopsOnCutSetsAndCountsPathSets) {
  struct Case {
    std::vector<int> groups;
    bool dual;
    const char* expected;  // errors, or "" for a result
  };
  // 11 x 9091 = 100001, the first count over the limit, and 10 to the fifth is exactly the limit,
  // so the cases pin both sides of the bound. The same sizes are used in both directions: too many
  // cut sets are an error, too many path sets are not.
  const Case cases[] = {
      {{10, 10, 10, 10, 10}, false, ""},                    // exactly 100000 cut sets
      {{10, 10, 10, 10, 10}, true, ""},                     // exactly 100000 path sets
      {{11, 9091}, false, R"([{"kind":"too_many_cut_sets","count":100001}])"},
      {{11, 9091}, true, ""},                               // 100001 path sets, counted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.groups.size()) + (c.dual ? " dual" : ""));
    const Outcome<AnalyzeResult> out = analyze(product_tree(c.groups, c.dual));
    if (*c.expected) {
      EXPECT_EQ(errors_of(out), c.expected);
      continue;
    }
    const AnalyzeResult r = ok(out);
    // The product of the group sizes is the count of the large family of sets, and their sum is
    // the number of events, each of which must have an importance row.
    std::uint64_t sets = 1;
    std::size_t events = 0;
    for (const int g : c.groups) {
      sets *= static_cast<std::uint64_t>(g);
      events += static_cast<std::size_t>(g);
    }
    if (c.dual && sets > 100000) {
      EXPECT_TRUE(r.min_path_sets.empty());
      EXPECT_EQ(r.min_path_sets_counted, std::optional<std::uint64_t>(sets));
    } else {
      EXPECT_EQ(c.dual ? r.min_path_sets.size() : r.min_cut_sets.size(), sets);
      EXPECT_FALSE(r.min_path_sets_counted);
    }
    // The other family has one set per group, so 5 or 2, and is listed in full whatever happens to
    // the large one.
    EXPECT_EQ(c.dual ? r.min_cut_sets.size() : r.min_path_sets.size(), c.groups.size());
    ASSERT_TRUE(r.quantitative);
    EXPECT_EQ(r.quantitative->cut_set_probability.size(), r.min_cut_sets.size());
    EXPECT_EQ(r.quantitative->birnbaum.size(), r.structural_importance.size());
    EXPECT_EQ(r.structural_importance.size(), events);
  }
}

// An OR of 18 pairs (x_i and y_i), events listed x_1..x_18 then y_1..y_18: a diagram of more
// than 2^18 nodes in that order, 18 cut sets and 2^18 path sets. The walk from the top takes
// x_i, y_i in turn, a diagram of a few nodes per pair, on which the path sets are counted: the
// answer gives their exact count beside everything else.
TEST(AnalyzeStatic, LargeDiagramCountsItsPathSetsFirst) {
  // Each pair is a cut set, which gives 18. A path set takes one event from each pair, so there
  // are 2^18 = 262144 of them, over the listing limit. A pair fails with 0.5 x 0.5 = 0.25, hence
  // the top 1 - 0.75^18.
  constexpr int kPairs = 18;
  std::vector<std::string> gates, pairs, events;
  // All x events are listed before any y event on purpose: this keeps the partners of a pair far
  // apart in the tree's order.
  for (const char* side : {"x", "y"})
    for (int i = 0; i < kPairs; ++i)
      events.push_back(R"({"id":")" + std::string(side) + std::to_string(i) + R"(","prob":0.5})");
  for (int i = 0; i < kPairs; ++i) {
    const std::string n = std::to_string(i);
    gates.push_back(gate("P" + n, "and", {"x" + n, "y" + n}));
    pairs.push_back("P" + n);
  }
  gates.push_back(gate("T", "or", pairs));
  const Tree tree =
      parse(R"({"top":"T","gates":[)" + join(gates) + R"(],"events":[)" + join(events) + "]}");
  const AnalyzeResult r = ok(analyze(tree));
  EXPECT_EQ(r.min_cut_sets.size(), 18u);
  EXPECT_TRUE(r.min_path_sets.empty());
  EXPECT_EQ(r.min_path_sets_counted, std::optional<std::uint64_t>(262144));
  ASSERT_TRUE(r.quantitative);
  EXPECT_NEAR(r.quantitative->top_probability, 1 - std::pow(0.75, kPairs), 1e-14);
  EXPECT_EQ(r.quantitative->fussell_vesely.size(), 2u * kPairs);
  // 36 events, 18 pair gates and the top.
  EXPECT_EQ(r.node_probabilities.size(), 3u * kPairs + 1);
}

// A chain of subsystems, each serving the next two: subsystem i fails on its own event, on its
// support (one of four, shared) with subsystem i-1 failed, or on that support and the one
// before with subsystem i-2 failed. The deepest subsystem's event is listed first: in that
// order each gate's diagram holds everything below it anew (the square of the depth, past the
// size at which the events are ordered by a walk from the top instead). The analysis on the
// walk's order is the one the tree gives when its events are listed in that order, each row
// per event back in the tree's own order.
TEST(AnalyzeStatic, ChainOfSharedSubsystemsIsAnalyzedInTheOrderOfAWalk) {
  constexpr int kDepth = 1000;
  Tree chain;
  // The four shared supports come first in the event list, with probabilities 0.01 to 0.04.
  for (int j = 0; j < 4; ++j) chain.events.push_back({"s" + std::to_string(j), 0.01 * (j + 1), {}, {}});
  for (int i = 0; i < kDepth; ++i) {
    const std::string n = std::to_string(i);
    chain.events.push_back({"e" + n, 0.001 * (1 + i % 7), {}, {}});
    std::vector<std::string> inputs{"e" + n};
    // (i + 3) % 4 is the support of subsystem i - 1 without going negative: for i = 5 they are s1
    // and s0. For i = 0 neither is used, because both gates below have a lower bound on i.
    const std::string s = "s" + std::to_string(i % 4), before = "s" + std::to_string((i + 3) % 4);
    if (i >= 1) {
      chain.gates.push_back({"h" + n, {GateKind::And, 0}, {s, "g" + std::to_string(i - 1)}});
      inputs.push_back("h" + n);
    }
    if (i >= 2) {
      // This path adds no cut set: what it needs is already enough by way of subsystem i - 1. With
      // three subsystems the top has {e2}, {s2, e1} and {s2, s1, e0}, one for each own event.
      chain.gates.push_back({"k" + n, {GateKind::And, 0}, {s, before, "g" + std::to_string(i - 2)}});
      inputs.push_back("k" + n);
    }
    chain.gates.push_back({"g" + n, {GateKind::Or, 0}, inputs});
  }
  chain.top = "g" + std::to_string(kDepth - 1);
  const AnalyzeResult r = ok(analyze(chain));
  // One cut set per own event: it with the supports of every subsystem above it.
  EXPECT_EQ(r.min_cut_sets.size(), static_cast<std::size_t>(kDepth));

  // Same gates and same events, only listed in the order of the walk, so any difference between
  // the two answers can come only from the order. The indices refer to `chain.events`, which is
  // why the copy is filled from there.
  Tree walked = chain;
  walked.events.clear();
  for (const std::uint32_t i : walked_event_order(chain, EventWalk::List))
    walked.events.push_back(chain.events[i]);
  const AnalyzeResult w = ok(analyze(walked));
  EXPECT_EQ(r.min_cut_sets, w.min_cut_sets);
  EXPECT_EQ(r.min_path_sets, w.min_path_sets);
  ASSERT_TRUE(r.quantitative && w.quantitative);
  // Exact equality: both runs are expected to do the same arithmetic in the same order, so a
  // last-digit difference already means that the orders differ.
  EXPECT_EQ(r.quantitative->top_probability, w.quantitative->top_probability);
  EXPECT_EQ(r.quantitative->cut_set_probability, w.quantitative->cut_set_probability);
  // The same rows, listed in each tree's own event order.
  const auto in_order = [](std::vector<ImportanceRow> rows, const Tree& order) {
    std::vector<ImportanceRow> out;
    for (const BasicEvent& e : order.events)
      for (const ImportanceRow& row : rows)
        if (row.event == e.id) out.push_back(row);
    return out;
  };
  EXPECT_EQ(r.structural_importance, in_order(w.structural_importance, chain));
  EXPECT_EQ(r.quantitative->birnbaum, in_order(w.quantitative->birnbaum, chain));
  EXPECT_EQ(r.quantitative->fussell_vesely, in_order(w.quantitative->fussell_vesely, chain));
  EXPECT_EQ(r.quantitative->raw, in_order(w.quantitative->raw, chain));
  EXPECT_EQ(r.quantitative->rrw, in_order(w.quantitative->rrw, chain));
  ASSERT_EQ(r.node_probabilities.size(), chain.events.size() + chain.gates.size());
  for (std::size_t i = 0; i < r.node_probabilities.size(); ++i) {
    const std::string& id = i < chain.events.size() ? chain.events[i].id
                                                    : chain.gates[i - chain.events.size()].id;
    EXPECT_EQ(r.node_probabilities[i].node_id, id);
    // Looked up by id because the event rows stand in a different order in `w`.
    const auto same = std::find_if(w.node_probabilities.begin(), w.node_probabilities.end(),
                                   [&](const NodeProb& p) { return p.node_id == id; });
    ASSERT_NE(same, w.node_probabilities.end());
    EXPECT_EQ(r.node_probabilities[i].prob, same->prob) << id;
  }
}

TEST(AnalyzeStatic, ValidationListComesBeforeEveryLimit) {
  // This tree is over the cut set limit as well, with 100001 sets, but only the two validation
  // errors may come back. The copy of E0 is appended last and still reported first: duplicates are
  // listed before ranges.
  Tree tree = product_tree({11, 9091}, false);
  tree.events[3].prob = 1.5;
  tree.events.push_back(tree.events[0]);
  EXPECT_EQ(errors_of(analyze(tree)),
            R"([{"kind":"duplicate_id","id":"E0"},{"kind":"prob_out_of_range","id":"E3"}])");
}

// ---- Static mean time to failure --------------------------------------------------------------

// A static tree over events with the given rates, under one gate of the given type.
Tree rate_tree(const std::string& type, const std::vector<double>& rates, int k = 0,
               const std::string& houses = "") {
  std::vector<std::string> ids, events;
  for (std::size_t i = 0; i < rates.size(); ++i) {
    ids.push_back("E" + std::to_string(i));
    nlohmann::json e = {{"id", ids.back()}, {"rate", rates[i]}};
    events.push_back(e.dump());
  }
  // Added after the events are made, so H is an input of the gate but gets no event. `houses` is
  // the bare word true or false and goes into the JSON as it is.
  if (!houses.empty()) ids.push_back("H");
  std::string json = R"({"top":"G","gates":[)" + gate("G", type, ids, k) + R"(],"events":[)" + join(events) +
                     R"(],"task_time":1)";
  if (!houses.empty()) json += R"(,"houses":[{"id":"H","state":)" + houses + "}]";
  return parse(json + "}");
}

TEST(StaticMttf, ClosedFormsWithinOnePartInAMillion) {
  // The single grid (sum of rates times step at most 0.05), as the reference tools compute it.
  struct Case { const char* name; Tree tree; double expected; };
  // The expected times come from integrating the probability of no failure. An OR of rates a and b
  // gives 1 / (a + b), an AND gives 1/a + 1/b - 1 / (a + b): for 1 and 2 that is 1 + 0.5 - 1/3 =
  // 7/6, for two rates of 0.5 it is 2 + 2 - 1 = 3.
  const Case cases[] = {
      {"or of rates 1 and 2", rate_tree("or", {1, 2}), 1.0 / 3.0},
      {"and of rates 1 and 2", rate_tree("and", {1, 2}), 7.0 / 6.0},
      {"and of two rates 0.5", rate_tree("and", {0.5, 0.5}), 3.0},
  };
  for (const Case& c : cases) {
    const Mttf m = static_mttf(c.tree);
    ASSERT_EQ(m.kind, Mttf::Kind::Finite) << c.name;
    // The ratio to the expected value makes the tolerance relative, so it suits large and small
    // times alike.
    EXPECT_NEAR(m.value / c.expected, 1.0, 1e-6) << c.name;
  }
}

// The composite Simpson sum of exp(-rate t) over [0, 23 / smallest rate] with 2000 intervals,
// written out: the value the single grid gives where its step is fine enough.
double single_grid_of_exponential(double rate, double smallest_rate) {
  // At the horizon a component with the smallest rate has survived with probability exp(-23),
  // about 1e-10, so the part cut off is small.
  const double horizon = 23.0 / smallest_rate, h = horizon / 2000;
  // The two end points have weight 1 and go in here; the loop adds the inner points with weights 4
  // and 2 in turn, beginning with 4.
  double s = 1.0 + std::exp(-rate * horizon);
  for (int j = 1; j < 2000; ++j) s += (j % 2 ? 4.0 : 2.0) * std::exp(-rate * j * h);
  return h / 3 * s;
}

TEST(StaticMttf, FineSingleGridKeepsItsValueAndCoarseOneIsReplaced) {
  // Or of rates 1 and 2: (1 + 2) x 23 / 2000 = 0.0345, so the single grid is kept, with its
  // own small error of about 8e-9.
  const double kept = single_grid_of_exponential(3.0, 1.0);
  // Agreement to 1e-13 with the grid's sum, which is itself off by more than 5e-9, shows that the
  // grid's value is returned and not a more accurate one.
  EXPECT_NEAR(static_mttf(rate_tree("or", {1, 2})).value / kept, 1.0, 1e-13);
  EXPECT_GT(std::abs(kept * 3.0 - 1.0), 5e-9);
  // Or of rates 1 and 4: 5 x 23 / 2000 = 0.0575, past the bound: segments, and the closed form.
  const double single = single_grid_of_exponential(5.0, 1.0);
  const double value = static_mttf(rate_tree("or", {1, 4})).value;
  // The answer is within 1e-9 of 1/5 while the single grid misses it by more than 1e-8, so the two
  // checks together show that another computation took over.
  EXPECT_NEAR(value * 5.0, 1.0, 1e-9);
  EXPECT_GT(std::abs(single * 5.0 - 1.0), 1e-8);
}

TEST(StaticMttf, ClosedFormsWithinOnePartInABillion) {
  std::vector<double> thousand(1000, 1.0);
  struct Case { const char* name; Tree tree; double expected; };
  // Two of three over 1, 2 and 3: the pairs have total rates 3, 4 and 5 and the triple 6, so the
  // time is 1/3 + 1/4 + 1/5 - 2/6 = 0.45. Rates a factor of 1000 apart, or a sum far above the
  // smallest rate, take the step over the bound: a thousand rates of 1 give 1000 x 23 / 2000 =
  // 11.5. A rate of 0 adds nothing to an OR.
  const Case cases[] = {
      {"one event, rate 0.001", rate_tree("or", {0.001}), 1000.0},
      {"or of rates 1e-3 and 1e-6", rate_tree("or", {1e-3, 1e-6}), 1.0 / (1e-3 + 1e-6)},
      {"and of rates 1e-3 and 1e-6", rate_tree("and", {1e-3, 1e-6}), 1e3 + 1e6 - 1.0 / (1e-3 + 1e-6)},
      {"or of 1000 events of rate 1", rate_tree("or", thousand), 1.0 / 1000.0},
      {"2-of-3 of rates 1, 2, 3", rate_tree("vote", {1, 2, 3}, 2), 1.0 / 5 + 1.0 / 4 + 1.0 / 3 - 2.0 / 6},
      {"or of rates 1 and 100 with a rate 0", rate_tree("or", {1, 100, 0}), 1.0 / 101.0},
  };
  for (const Case& c : cases) {
    const Mttf m = static_mttf(c.tree);
    ASSERT_EQ(m.kind, Mttf::Kind::Finite) << c.name;
    EXPECT_NEAR(m.value / c.expected, 1.0, 1e-9) << c.name << ": " << m.value;
  }
}

TEST(StaticMttf, InfiniteAndNotApplicable) {
  struct Case { const char* name; Tree tree; Mttf expected; };
  // Infinite means the top can never occur: an AND waits for an event that never fails or a house
  // that is off. Not applicable means there is no time to average: the top holds from the start
  // because of a true house, or an event has only a fixed probability, and one such event is
  // enough.
  const Case cases[] = {
      {"and over a rate 0", rate_tree("and", {0, 0.5}), Mttf::infinite()},
      {"every rate 0", rate_tree("or", {0, 0}), Mttf::infinite()},
      {"every rate 0 but a true house", rate_tree("or", {0, 0}, 0, "true"), Mttf::not_applicable()},
      {"and with a false house", rate_tree("and", {1}, 0, "false"), Mttf::infinite()},
      {"no events, true house",
       parse(R"({"top":"G","gates":[)" + gate("G", "or", {"H"}) + R"(],"events":[],"houses":[{"id":"H","state":true}]})"),
       Mttf::not_applicable()},
      {"one event with prob only",
       parse(R"({"top":"G","gates":[)" + gate("G", "or", {"A"}) + R"(],"events":[{"id":"A","prob":0.1}]})"),
       Mttf::not_applicable()},
      {"an event with prob only",
       parse(R"({"top":"G","gates":[)" + gate("G", "or", {"A", "B"}) +
             R"(],"events":[{"id":"A","rate":1},{"id":"B","prob":0.1}],"task_time":1})"),
       Mttf::not_applicable()},
  };
  for (const Case& c : cases) EXPECT_EQ(static_mttf(c.tree), c.expected) << c.name;
}

TEST(StaticMttf, AnalyzeCarriesIt) {
  const AnalyzeResult r = ok(analyze(rate_tree("or", {0.001})));
  ASSERT_EQ(r.quantitative->mttf.kind, Mttf::Kind::Finite);
  EXPECT_EQ(r.quantitative->mttf, static_mttf(rate_tree("or", {0.001})));
  // The infinite kind must also pass through the full analysis, and the rate 0 is valid input
  // there.
  EXPECT_EQ(ok(analyze(rate_tree("and", {0, 1}))).quantitative->mttf, Mttf::infinite());
}

// ---- Curve ------------------------------------------------------------------------------------

std::vector<CurvePoint> curve_ok(const Outcome<std::vector<CurvePoint>>& outcome) {
  // As `ok` does for the analysis: a failure is recorded and the test runs on with an empty curve,
  // so callers check the size before they index.
  if (const auto* errors = std::get_if<Errors>(&outcome))
    ADD_FAILURE() << "unexpected errors " << to_json(*errors);
  return std::holds_alternative<std::vector<CurvePoint>>(outcome) ? std::get<std::vector<CurvePoint>>(outcome)
                                                                   : std::vector<CurvePoint>{};
}

std::string curve_errors(const Outcome<std::vector<CurvePoint>>& outcome) {
  if (const auto* errors = std::get_if<Errors>(&outcome)) return to_json(*errors);
  return "(a curve)";
}

TEST(AnalyzeCurve, GridOfPointsPlusOneTimes) {
  struct Case { double task_time; std::uint64_t points; std::size_t size; };
  // `points` counts intervals, so there is one time more: 60 gives 61. 0 is treated as 1 and gives
  // the two times 0 and T.
  for (const Case c : {Case{10, 0, 2}, Case{10, 1, 2}, Case{8760, 60, 61}, Case{0.3, 7, 8}}) {
    Tree tree = rate_tree("or", {0.01});
    tree.task_time = c.task_time;
    const std::vector<CurvePoint> curve = curve_ok(analyze_curve(tree, c.points));
    ASSERT_EQ(curve.size(), c.size);
    const double n = static_cast<double>(c.points == 0 ? 1 : c.points);
    for (std::size_t i = 0; i < curve.size(); ++i)
      EXPECT_EQ(curve[i].t, static_cast<double>(i) * c.task_time / n);
    EXPECT_EQ(curve.front().t, 0.0);
  }
  EXPECT_EQ(curve_times(0.3, 3), (std::vector<double>{0.0, 0.3 / 3, 2 * 0.3 / 3, 3 * 0.3 / 3}));
}

// A mission time so long that i x T overflows: every time is still finite and increasing, the
// last one is T, and the curve of a static and of a dynamic tree answers at every time.
TEST(AnalyzeCurve, GridOfAHugeMissionTimeNeverOverflows) {
  // The largest double is about 1.8e308, so i x T already overflows at i = 2, and a grid computed
  // that way would be infinite from there on.
  const double huge = 1e308;
  for (std::uint64_t points : {std::uint64_t{4}, std::uint64_t{3}, std::uint64_t{1000}}) {
    const std::vector<double> times = curve_times(huge, points);
    ASSERT_EQ(times.size(), points + 1);
    EXPECT_EQ(times.front(), 0.0);
    for (std::size_t i = 1; i < times.size(); ++i) {
      EXPECT_TRUE(std::isfinite(times[i])) << i;
      EXPECT_GT(times[i], times[i - 1]) << i;
    }
    // The last time must be T itself and not T with a rounding error, also for 3 intervals, where
    // T / 3 is not exact.
    EXPECT_EQ(times.back(), huge);
  }
  const double quarter = huge / 4;  // exact: the grid is what (i x T) / 4 would be without overflow
  EXPECT_EQ(curve_times(huge, 4), (std::vector<double>{0.0, quarter, 2 * quarter, 3 * quarter, huge}));

  Tree static_tree = rate_tree("or", {0.01});
  static_tree.task_time = huge;
  Tree dynamic = parse(R"({"top":"G","gates":[{"id":"G","gate":{"type":"pand"},"inputs":["A","B"]}],
      "events":[{"id":"A","rate":0.01},{"id":"B","rate":0.02}],"task_time":1e308,"solve_method":"exact"})");
  // The two trees take different routes, the static curve and the chain of the dynamic solver, and
  // both have to cope with the huge times.
  for (const Tree* tree : {&static_tree, &dynamic}) {
    const std::vector<CurvePoint> curve = curve_ok(analyze_curve(*tree, 4));
    ASSERT_EQ(curve.size(), 5u);
    for (std::size_t i = 0; i < curve.size(); ++i) {
      EXPECT_EQ(curve[i].t, static_cast<double>(i) * quarter);
      EXPECT_TRUE(std::isfinite(curve[i].unreliability)) << i;
    }
    const std::string json = to_json(curve);
    // No value may be written as null, neither the unreliability nor the density.
    EXPECT_EQ(json.find("null"), std::string::npos) << json;
  }
}

TEST(AnalyzeCurve, SingleRateHasItsClosedForm) {
  Tree tree = rate_tree("or", {0.002});
  tree.task_time = 1000;
  for (const CurvePoint& p : curve_ok(analyze_curve(tree, 20))) {
    // For a single rate r the unreliability is 1 - exp(-r t) and the density r exp(-r t), so the
    // curve starts at 0 with a density of 0.002.
    EXPECT_NEAR(p.unreliability, 1 - std::exp(-0.002 * p.t), 1e-15);
    ASSERT_TRUE(p.density);
    EXPECT_NEAR(*p.density, 0.002 * std::exp(-0.002 * p.t), 1e-18);
  }
}

TEST(AnalyzeCurve, DensityIsTheDerivativeOfTheUnreliability) {
  const Tree tree = parse(R"({"top":"G","gates":[)" + gate("G", "or", {"M", "C"}) + "," +
                          gate("M", "vote", {"A", "B", "D"}, 2) +
                          R"(],"events":[{"id":"A","rate":0.3},{"id":"B","rate":1.1},{"id":"C","prob":0.05},)"
                          R"({"id":"D","rate":0.7}],"task_time":2})");
  const std::vector<CurvePoint> curve = curve_ok(analyze_curve(tree, 8));
  ASSERT_EQ(curve.size(), 9u);
  // At t = 0 every event with a rate still has probability 0, so the vote gate cannot fire and
  // only the 0.05 of C is left.
  EXPECT_NEAR(curve[0].unreliability, 0.05, 1e-17);  // only the prob event counts at t = 0
  // The step is a compromise: the central difference is off by about its square, 1e-10, and
  // rounding adds about 1e-16 / 1e-5 = 1e-11, both well inside the tolerance of 1e-8.
  const double dt = 1e-5;
  for (const CurvePoint& p : curve) {
    // For the first point this asks for the time -1e-5, so the static curve function has to go on
    // with its formula just below zero and must not reject or clamp such a time.
    const CurveValues around = static_curve_with_density(tree, {p.t - dt, p.t + dt});
    const double slope = (around.unreliability[1] - around.unreliability[0]) / (2 * dt);
    EXPECT_NEAR(*p.density, slope, 1e-8) << p.t;
  }
}

TEST(AnalyzeCurve, ProbOnlyTreeIsFlatWithZeroDensity) {
  const Tree tree = parse(R"({"top":"G","gates":[)" + gate("G", "and", {"A", "B"}) +
                          R"(],"events":[{"id":"A","prob":0.5},{"id":"B","prob":0.25}],"task_time":3})");
  for (const CurvePoint& p : curve_ok(analyze_curve(tree, 4))) {
    // 0.5 x 0.25 is exact in binary, so exact comparison is right here, and probabilities that do
    // not depend on time leave a density of exactly 0.
    EXPECT_EQ(p.unreliability, 0.125);
    EXPECT_EQ(p.density, 0.0);
  }
}

TEST(AnalyzeCurve, ErrorsAndEmptyAnswers) {
  const std::string gates = R"("top":"G","gates":[)" + gate("G", "or", {"A"}) + "]";
  struct Case { const char* name; std::string tree; const char* errors; };
  // A curve needs a positive mission time even when every event has a fixed probability, because
  // its grid is built from it. Errors of the validation come first and are returned alone: the
  // tree with a probability of 2 and a mission time of -1 reports only the probability. Missing
  // data is no error and gives an empty curve.
  const Case cases[] = {
      {"task_time 0 with rates", "{" + gates + R"(,"events":[{"id":"A","rate":1}],"task_time":0})",
       R"([{"kind":"missing_task_time"}])"},
      {"no task_time, prob only", "{" + gates + R"(,"events":[{"id":"A","prob":0.1}]})",
       R"([{"kind":"missing_task_time"}])"},
      {"negative task_time, prob only", "{" + gates + R"(,"events":[{"id":"A","prob":0.1}],"task_time":-1})",
       R"([{"kind":"missing_task_time"}])"},
      {"validation first", "{" + gates + R"(,"events":[{"id":"A","rate":1}]})",
       R"([{"kind":"missing_task_time"}])"},
      {"validation list unchanged", "{" + gates + R"(,"events":[{"id":"A","prob":2}],"task_time":-1})",
       R"([{"kind":"prob_out_of_range","id":"A"}])"},
      {"missing data gives no points", "{" + gates + R"(,"events":[{"id":"A"}],"task_time":1})", "[]"},
  };
  for (const Case& c : cases) {
    const Outcome<std::vector<CurvePoint>> out = analyze_curve(parse(c.tree), 60);
    // "[]" marks the case that must succeed with no points; it is not compared as text.
    if (std::string(c.errors) == "[]")
      EXPECT_TRUE(curve_ok(out).empty()) << c.name;
    else
      EXPECT_EQ(curve_errors(out), c.errors) << c.name;
  }
}

// ---- Dispatch to the dynamic and Monte Carlo solvers -----------------------------------------

// Solver stand-ins that record their calls and answer as configured.
struct Recorder {
  std::vector<std::string> calls;
  Outcome<double> markov = 0.5;
  Outcome<Mttf> mttf = Mttf::finite(2.0);
  Outcome<std::vector<NodeProb>> nodes = std::vector<NodeProb>{{"G", 0.5}};
  Outcome<CurveValues> markov_curve = CurveValues{};
  Outcome<McEstimate> mc = McEstimate{0.25, 0.01};
  // Three answers are possible: errors, an empty optional when the search gave up, or a list. The
  // default is a list of one sequence.
  Outcome<std::optional<std::vector<CutSequence>>> sequences =
      std::optional<std::vector<CutSequence>>{{CutSequence{{"B", "A"}, true, 0.125}}};
  std::uint32_t trials = 0;
  std::uint64_t seed = 0;

  // The functions capture `this` and read the configured answers when they are called. So a test
  // may set the fields before or after this call, but the recorder must outlive the returned table
  // and stay where it is.
  Solvers solvers() {
    Solvers s;
    s.markov_solve = [this](ChainCache&) { calls.push_back("markov"); return markov; };
    s.markov_mttf = [this](ChainCache&) { calls.push_back("mttf"); return mttf; };
    s.markov_node_probabilities = [this](ChainCache&) { calls.push_back("nodes"); return nodes; };
    s.markov_curve = [this](ChainCache&, const std::vector<double>& times) {
      calls.push_back("markov_curve");
      // A configured success is filled to the length of the requested times; configured errors are
      // returned as they are.
      if (auto* v = std::get_if<CurveValues>(&markov_curve)) {
        v->unreliability.assign(times.size(), 0.5);
        v->density.assign(times.size(), 0.1);
      }
      return markov_curve;
    };
    s.monte_carlo = [this](const Tree&, std::uint32_t n, std::uint64_t sd) {
      calls.push_back("mc");
      trials = n;
      seed = sd;
      return mc;
    };
    s.monte_carlo_curve = [this](const Tree&, std::uint32_t n, std::uint64_t sd, const std::vector<double>& times) {
      calls.push_back("mc_curve");
      trials = n;
      seed = sd;
      return Outcome<CurveValues>(CurveValues{std::vector<double>(times.size(), 0.25), std::vector<double>(times.size(), 0.2)});
    };
    s.dynamic_path_sets = [this](const Tree&) { calls.push_back("paths"); return SetList{{"A"}, {"B"}}; };
    s.minimal_cut_sequences = [this](const Tree&) { calls.push_back("sequences"); return sequences; };
    return s;
  }
};

// The PAND gate makes the tree dynamic. An empty `method` leaves the field out, which is not the
// same input as "auto", and `missing` takes the rate from B, so that B has no data at all.
std::string dynamic_tree(const std::string& method, bool missing = false) {
  std::string json = R"({"top":"G","gates":[)" + gate("G", "pand", {"A", "B"}) +
                     R"(],"events":[{"id":"A","rate":1},{"id":"B")" + std::string(missing ? "" : R"(,"rate":2)") +
                     R"(}],"task_time":1)";
  if (!method.empty()) json += R"(,"solve_method":")" + method + "\"";
  return json + "}";
}

// The count of 5000 differs from the 17 that one case gives to Monte Carlo, so a test can tell
// whose error came back.
const Errors kTooManyStates = {ValidationError::too_many_states(5000)};
const Errors kMissingTaskTime = {ValidationError::missing_task_time()};

TEST(AnalyzeDispatch, DynamicTreesByMethod) {
  struct Case {
    const char* name;
    std::string tree;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*setup)(Recorder&);
    std::vector<std::string> calls;
    const char* errors;  // "" for a result
  };
  // The expected calls are compared in order, so each row shows where the analysis stops. Under
  // "auto" a too_many_states error moves on to Monte Carlo, even when it is not the first error in
  // the list; any other Markov error is final. Once Monte Carlo has taken over, its errors are the
  // ones returned, and the mean time and node probabilities are not asked for. Without data the
  // path sets are still read, since they need no numbers.
  const Case cases[] = {
      {"exact by Markov", dynamic_tree("exact"), [](Recorder&) {},
       {"markov", "mttf", "nodes", "paths", "sequences"}, ""},
      {"absent method as auto", dynamic_tree(""), [](Recorder&) {},
       {"markov", "mttf", "nodes", "paths", "sequences"}, ""},
      {"monte carlo", dynamic_tree("monte_carlo"), [](Recorder&) {}, {"mc", "paths", "sequences"}, ""},
      {"auto falls back", dynamic_tree("auto"), [](Recorder& r) { r.markov = Errors{kMissingTaskTime[0], kTooManyStates[0]}; },
       {"markov", "mc", "paths", "sequences"}, ""},
      {"exact keeps too_many_states", dynamic_tree("exact"), [](Recorder& r) { r.markov = kTooManyStates; },
       {"markov"}, R"([{"kind":"too_many_states","count":5000}])"},
      {"auto keeps other Markov errors", dynamic_tree("auto"), [](Recorder& r) { r.markov = kMissingTaskTime; },
       {"markov"}, R"([{"kind":"missing_task_time"}])"},
      {"fallback answers the Monte Carlo errors", dynamic_tree("auto"),
       [](Recorder& r) { r.markov = kTooManyStates; r.mc = Errors{ValidationError::too_many_states(17)}; },
       {"markov", "mc"}, R"([{"kind":"too_many_states","count":17}])"},
      {"mttf error ends", dynamic_tree("exact"), [](Recorder& r) { r.mttf = kTooManyStates; },
       {"markov", "mttf"}, R"([{"kind":"too_many_states","count":5000}])"},
      {"node probability error ends", dynamic_tree("exact"), [](Recorder& r) { r.nodes = kTooManyStates; },
       {"markov", "mttf", "nodes"}, R"([{"kind":"too_many_states","count":5000}])"},
      {"cut sequence error ends", dynamic_tree("exact"), [](Recorder& r) { r.sequences = kMissingTaskTime; },
       {"markov", "mttf", "nodes", "paths", "sequences"}, R"([{"kind":"missing_task_time"}])"},
      {"missing data runs no solver", dynamic_tree("exact", true), [](Recorder&) {}, {"paths"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new recorder for each case, because the list of calls is never cleared.
    Recorder rec;
    c.setup(rec);
    const Outcome<AnalyzeResult> out = analyze(parse(c.tree), rec.solvers());
    EXPECT_EQ(rec.calls, c.calls);
    if (*c.errors) {
      EXPECT_EQ(errors_of(out), c.errors);
      continue;
    }
    const AnalyzeResult r = ok(out);
    // A dynamic tree has no minimal cut sets or structural importance; its failures are described
    // by cut sequences, and only the path sets are filled as for a static tree.
    EXPECT_TRUE(r.min_cut_sets.empty());
    EXPECT_TRUE(r.structural_importance.empty());
    EXPECT_EQ(r.min_path_sets, (SetList{{"A"}, {"B"}}));
    EXPECT_FALSE(r.cut_sequences_approximate);
    if (!r.quantitative) {
      EXPECT_EQ(r.missing_prob_events, (std::vector<std::string>{"B"}));
      EXPECT_TRUE(r.node_probabilities.empty());
      EXPECT_TRUE(r.min_cut_sequences.empty());
      continue;
    }
    const Quantitative& q = *r.quantitative;
    EXPECT_TRUE(q.cut_set_probability.empty() && q.birnbaum.empty() && q.fussell_vesely.empty() &&
                q.raw.empty() && q.rrw.empty());
    EXPECT_EQ(r.min_cut_sequences.size(), 1u);
    // Read from the expected calls, already compared with the real ones above, so the table needs
    // no extra column.
    const bool by_mc = std::find(c.calls.begin(), c.calls.end(), "mc") != c.calls.end();
    if (by_mc) {
      EXPECT_EQ(q.top_probability, 0.25);
      EXPECT_EQ(q.top_probability_std_error, 0.01);
      EXPECT_EQ(q.mttf, Mttf::not_applicable());
      EXPECT_TRUE(r.node_probabilities.empty());
      EXPECT_EQ(rec.trials, kDefaultMcTrials);
      // Written out and not taken from the constant, so a change of the seed, which would change
      // every Monte Carlo answer, shows up here.
      EXPECT_EQ(rec.seed, 0x123456789ABCDEF0u);
    } else {
      EXPECT_EQ(q.top_probability, 0.5);
      EXPECT_FALSE(q.top_probability_std_error);
      EXPECT_EQ(q.mttf, Mttf::finite(2.0));
      EXPECT_EQ(r.node_probabilities, (std::vector<NodeProb>{{"G", 0.5}}));
    }
  }
}

// Path sets too many to list: the record lists none and carries their count, with or without
// the events' data.
TEST(AnalyzeDispatch, UnlistedPathSetsKeepTheirCount) {
  for (const bool missing : {false, true}) {
    Recorder rec;
    Solvers solvers = rec.solvers();
    // Replaces the recorder's function after the table is built, so this call is not in `calls`.
    // The number only has to arrive unchanged; no set is listed with it.
    solvers.dynamic_path_sets = [](const Tree&) {
      PathSets paths;
      paths.unlisted = 786432;
      return paths;
    };
    const AnalyzeResult r = ok(analyze(parse(dynamic_tree("exact", missing)), solvers));
    EXPECT_TRUE(r.min_path_sets.empty());
    EXPECT_EQ(r.min_path_sets_counted, std::optional<std::uint64_t>(786432));
    EXPECT_EQ(r.quantitative.has_value(), !missing);
  }
}

TEST(AnalyzeDispatch, GivenUpCutSequencesAreAnEmptyList) {
  Recorder rec;
  // A success that holds no list: the analysis must still answer in full and not turn this into an
  // error.
  rec.sequences = std::optional<std::vector<CutSequence>>{};
  const AnalyzeResult r = ok(analyze(parse(dynamic_tree("exact")), rec.solvers()));
  EXPECT_TRUE(r.min_cut_sequences.empty());
}

TEST(AnalyzeDispatch, StaticMonteCarlo) {
  const std::string body = R"("top":"G","gates":[)" + gate("G", "or", {"A", "B"}) +
                           R"(],"solve_method":"monte_carlo","events":[{"id":"A","prob":0.5},)";
  struct Case { std::string tree; std::uint32_t trials; bool quantitative; };
  // A trial count of 0 means the default, like an absent one, while 1234 is passed on as it is. In
  // the last case B has no data, so no solver runs and the recorder keeps its initial 0.
  const Case cases[] = {
      {"{" + body + R"({"id":"B","prob":0.5}]})", kDefaultMcTrials, true},
      {"{" + body + R"({"id":"B","prob":0.5}],"mc_trials":0})", kDefaultMcTrials, true},
      {"{" + body + R"({"id":"B","prob":0.5}],"mc_trials":1234})", 1234, true},
      {"{" + body + R"({"id":"B"}]})", 0, false},
  };
  for (const Case& c : cases) {
    Recorder rec;
    const AnalyzeResult r = ok(analyze(parse(c.tree), rec.solvers()));
    EXPECT_EQ(rec.calls, c.quantitative ? std::vector<std::string>{"mc"} : std::vector<std::string>{});
    EXPECT_EQ(rec.trials, c.trials);
    // Monte Carlo on a static tree estimates the top alone; even the sets and the structural
    // importance stay empty, unlike in the exact analysis.
    EXPECT_TRUE(r.min_cut_sets.empty() && r.min_path_sets.empty() && r.structural_importance.empty() &&
                r.node_probabilities.empty() && r.min_cut_sequences.empty());
    ASSERT_EQ(r.quantitative.has_value(), c.quantitative);
    if (c.quantitative) {
      EXPECT_EQ(r.quantitative->top_probability_std_error, 0.01);
      EXPECT_EQ(r.quantitative->mttf, Mttf::not_applicable());
      EXPECT_EQ(rec.seed, kMcSeed);
    } else {
      EXPECT_EQ(r.missing_prob_events, (std::vector<std::string>{"B"}));
    }
  }
  Recorder failing;
  // The exact solver is not tried in its place: the errors of Monte Carlo are the answer.
  failing.mc = kTooManyStates;
  EXPECT_EQ(errors_of(analyze(parse("{" + body + R"({"id":"B","prob":0.5}]})"), failing.solvers())),
            R"([{"kind":"too_many_states","count":5000}])");
}

TEST(AnalyzeDispatch, CurveByTreeKindAndMethod) {
  const std::string static_body = R"("top":"G","gates":[)" + gate("G", "or", {"A"}) +
                                  R"(],"events":[{"id":"A","rate":1}],"task_time":1)";
  struct Case {
    const char* name;
    std::string tree;
    Outcome<CurveValues> markov;
    std::vector<std::string> calls;
    const char* errors;
  };
  // An exact static curve calls nothing in the table, hence the empty list of calls. For dynamic
  // trees the rule is that of the full analysis: only too_many_states under "auto" leads to Monte
  // Carlo, and "exact" keeps the error.
  const Case cases[] = {
      {"static exact", "{" + static_body + "}", CurveValues{}, {}, ""},
      {"static monte carlo", "{" + static_body + R"(,"solve_method":"monte_carlo"})", CurveValues{}, {"mc_curve"}, ""},
      {"dynamic auto", dynamic_tree(""), CurveValues{}, {"markov_curve"}, ""},
      {"dynamic auto falls back", dynamic_tree("auto"), kTooManyStates, {"markov_curve", "mc_curve"}, ""},
      {"dynamic exact keeps the error", dynamic_tree("exact"), kTooManyStates, {"markov_curve"},
       R"([{"kind":"too_many_states","count":5000}])"},
      {"dynamic auto keeps other errors", dynamic_tree("auto"), kMissingTaskTime, {"markov_curve"},
       R"([{"kind":"missing_task_time"}])"},
      {"dynamic monte carlo", dynamic_tree("monte_carlo"), CurveValues{}, {"mc_curve"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    rec.markov_curve = c.markov;
    const Outcome<std::vector<CurvePoint>> out = analyze_curve(parse(c.tree), 4, rec.solvers());
    EXPECT_EQ(rec.calls, c.calls);
    if (*c.errors) {
      EXPECT_EQ(curve_errors(out), c.errors);
      continue;
    }
    const std::vector<CurvePoint> curve = curve_ok(out);
    ASSERT_EQ(curve.size(), 5u);
    if (!c.calls.empty()) {
      EXPECT_EQ(curve[2].unreliability, c.calls.back() == "mc_curve" ? 0.25 : 0.5);
    }
    if (!c.calls.empty() && c.calls.back() == "mc_curve") {
      EXPECT_EQ(rec.seed, kMcSeed);
    }
  }
}

TEST(AnalyzeDispatch, EverySolverAnswers) {
  // Each path of the dispatch reaches a built solver and answers: Monte Carlo needs a mission
  // time and says so with the error kind; the chain answers dynamic trees under "exact".
  const Tree static_mc = parse(R"({"top":"G","gates":[)" + gate("G", "or", {"A"}) +
                               R"(],"events":[{"id":"A","prob":0.5}],"solve_method":"monte_carlo"})");
  const auto mc = analyze(static_mc);
  ASSERT_TRUE(std::holds_alternative<std::vector<ValidationError>>(mc));
  EXPECT_EQ(std::get<std::vector<ValidationError>>(mc),
            std::vector<ValidationError>{ValidationError::missing_task_time()});

  // The first tree goes through the whole chain of real solvers; the second has no data for B and
  // ends after its path sets. Both must give a result and not errors.
  for (const Tree& tree : {parse(dynamic_tree("exact")), parse(dynamic_tree("exact", true))})
    EXPECT_TRUE(std::holds_alternative<AnalyzeResult>(analyze(tree)));
}

}  // namespace
}  // namespace tovra
