#include "engine/cutseq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "engine/analyze.h"
#include "engine/markov_solve.h"
#include "engine/model_read.h"
#include "engine/support.h"
#include "engine/tests/tree_fixtures.h"

namespace tovra::cutseq {
namespace {

using test::tree_of;
using test::reference_tree;

std::vector<CutSequence> sequences(const Tree& tree) {
  auto a = minimal_cut_sequences(tree);
  if (auto* e = std::get_if<std::vector<ValidationError>>(&a)) {
    ADD_FAILURE() << to_json(*e);
    return {};
  }
  auto& list = std::get<std::optional<std::vector<CutSequence>>>(a);
  if (!list) {
    ADD_FAILURE() << "no sequences";
    return {};
  }
  return *list;
}

bool gives_up(const Tree& tree) {
  auto a = minimal_cut_sequences(tree);
  auto* list = std::get_if<std::optional<std::vector<CutSequence>>>(&a);
  return list && !*list;
}

std::string text(const std::vector<CutSequence>& seqs) {
  std::string s;
  for (const CutSequence& c : seqs) {
    s += c.ordered ? "<" : "{";
    for (std::size_t i = 0; i < c.events.size(); ++i) s += (i ? "," : "") + c.events[i];
    s += c.ordered ? "> " : "} ";
  }
  return s;
}

double p(double rate, double t) { return -std::expm1(-rate * t); }

TEST(CutSequences, MissingTaskTime) {
  for (const char* tt : {"", R"(,"task_time":0)"}) {
    const Tree t = tree_of(std::string(R"({"top":"P","gates":[{"id":"P","gate":{"type":"pand"},"inputs":["a","b"]}],
        "events":[{"id":"a","prob":0.5},{"id":"b","prob":0.5}])") + tt + "}");
    auto a = minimal_cut_sequences(t);
    ASSERT_TRUE(std::holds_alternative<std::vector<ValidationError>>(a));
    EXPECT_EQ(std::get<std::vector<ValidationError>>(a), std::vector{ValidationError::missing_task_time()});
  }
}

TEST(CutSequences, PandSeqAndStaticSupports) {
  const double ra = 0.01, rb = 0.02, T = 100;
  // PAND(a, b): only a then b.
  auto s = sequences(tree_of(R"({"top":"P","gates":[{"id":"P","gate":{"type":"pand"},"inputs":["a","b"]}],
      "events":[{"id":"a","rate":0.01},{"id":"b","rate":0.02}],"task_time":100})"));
  ASSERT_EQ(text(s), "<a,b> ");
  EXPECT_NEAR(*s[0].probability, p(rb, T) - rb / (ra + rb) * p(ra + rb, T), 1e-12);
  EXPECT_NEAR(*s[0].probability, 0.231189, 1e-6);

  // SEQ(a, b): one order only.
  s = sequences(tree_of(R"({"top":"S","gates":[{"id":"S","gate":{"type":"seq"},"inputs":["a","b"]}],
      "events":[{"id":"a","rate":0.01},{"id":"b","rate":0.02}],"task_time":100})"));
  EXPECT_EQ(text(s), "<a,b> ");

  // AND(a, b) in a dynamic tree: both orders, one unordered record with the product.
  s = sequences(tree_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"and"},"inputs":["a","b"]},
      {"id":"P","gate":{"type":"pand"},"inputs":["c","d"]}],
      "events":[{"id":"a","rate":0.01},{"id":"b","rate":0.02},{"id":"c","rate":1},{"id":"d","rate":1}],"task_time":100})"));
  ASSERT_EQ(text(s), "{a,b} ");
  EXPECT_NEAR(*s[0].probability, p(ra, T) * p(rb, T), 1e-12);
}

TEST(CutSequences, SingleEventsAndInitialFailures) {
  // One-event supports are unordered; an event that cannot fail gives no record.
  auto s = sequences(tree_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["a","b","P"]},
      {"id":"P","gate":{"type":"pand"},"inputs":["c","d"]}],
      "events":[{"id":"a","rate":0.5},{"id":"b","prob":0},{"id":"c","rate":1},{"id":"d","rate":1}],"task_time":1})"));
  EXPECT_EQ(text(s), "{a} <c,d> ");
  EXPECT_NEAR(*s[0].probability, p(0.5, 1), 1e-12);

  // x failed from the start: the cut states list only y (1! = 1), one unordered record with
  // the probability of y.
  s = sequences(tree_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"and"},"inputs":["x","y"]},
      {"id":"P","gate":{"type":"pand"},"inputs":["c","d"]}],
      "events":[{"id":"x","prob":1},{"id":"y","rate":0.3},{"id":"c","rate":1},{"id":"d","rate":1}],"task_time":2})"));
  ASSERT_EQ(text(s), "{x,y} ");
  EXPECT_NEAR(*s[0].probability, p(0.3, 2), 1e-12);
}

TEST(CutSequences, FunctionalDependencies) {
  // FDEP(t, d) with top AND(d, x): supports {t, x} and {d, x}, both unordered.
  const Tree tree = tree_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"and"},"inputs":["d","x"]},
      {"id":"F","gate":{"type":"fdep"},"inputs":["t","d"]}],
      "events":[{"id":"t","rate":0.1},{"id":"d","rate":0.2},{"id":"x","rate":0.3}],"task_time":1})");
  auto s = sequences(tree);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(text(s), "{d,x} {t,x} ");
  EXPECT_NEAR(*s[1].probability, p(0.1, 1) * p(0.3, 1), 1e-12);

  // Support {t, d, x} with t triggering d: five of the six orders exist.
  const Tree all3 = tree_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"and"},"inputs":["t","d","x"]},
      {"id":"F","gate":{"type":"fdep"},"inputs":["t","d"]}],
      "events":[{"id":"t","rate":0.1},{"id":"d","rate":0.2},{"id":"x","rate":0.3}],"task_time":1})");
  const markov::MarkovModel model(all3);
  Scratch scratch;
  auto recs = sequences_for_support(model, rate_table(model, 1.0), {1, 0, 2}, 1.0, scratch);  // d, t, x
  ASSERT_TRUE(recs);
  // In discovery order; t, x, d cannot occur because d fails with t.
  EXPECT_EQ(text(*recs), "<t,d,x> <x,t,d> <d,t,x> <d,x,t> <x,d,t> ");
  double sum = 0;
  for (const CutSequence& c : *recs) sum += *c.probability;
  // All three failed by T: d fails on its own or with t, so t and x decide it.
  EXPECT_NEAR(sum, p(0.1, 1) * p(0.3, 1), 1e-12);
}

std::string chain_of(int n, const char* rate_or_prob, const char* extra_gate) {
  std::string in, ev;
  for (int i = 0; i < n; ++i) {
    in += (i ? ",\"e" : "\"e") + std::to_string(i) + "\"";
    ev += (i ? "," : "") + std::string(R"({"id":"e)") + std::to_string(i) + "\"," + rate_or_prob + "}";
  }
  return R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["A","z"]},
      {"id":"A","gate":{"type":"and"},"inputs":[)" + in + "]}," + extra_gate + R"(],"events":[)" + ev +
         R"(,{"id":"z","rate":0.01}],"task_time":1})";
}

TEST(CutSequences, LargeSupports) {
  // Eight events, none a direct input of a dynamic gate: one unordered product record.
  auto s = sequences(tree_of(chain_of(8, R"("rate":2)", R"({"id":"P","gate":{"type":"pand"},"inputs":["z","z"]})")));
  ASSERT_EQ(text(s), "{e0,e1,e2,e3,e4,e5,e6,e7} {z} ");
  EXPECT_NEAR(*s[0].probability, std::pow(p(2, 1), 8), 1e-12);

  // PAND(G1, G2) over two AND gates of four events: still not dynamic.
  s = sequences(tree_of(R"({"top":"P","gates":[{"id":"P","gate":{"type":"pand"},"inputs":["G1","G2"]},
      {"id":"G1","gate":{"type":"and"},"inputs":["a","b","c","d"]},{"id":"G2","gate":{"type":"and"},"inputs":["e","f","g","h"]}],
      "events":[{"id":"a","rate":1},{"id":"b","rate":1},{"id":"c","rate":1},{"id":"d","rate":1},
      {"id":"e","rate":1},{"id":"f","rate":1},{"id":"g","rate":1},{"id":"h","rate":1}],"task_time":1})"));
  ASSERT_EQ(text(s), "{a,b,c,d,e,f,g,h} ");
  EXPECT_NEAR(*s[0].probability, std::pow(p(1, 1), 8), 1e-12);

  // A dynamic support of eight events where every order fails the top: the 65th order ends
  // the whole answer, the record of {z} included.
  EXPECT_TRUE(gives_up(tree_of(chain_of(8, R"("rate":2)", R"({"id":"P","gate":{"type":"pand"},"inputs":["e0","e1"]})"))));

  // Eight events failed from the start with the top true: one empty ordered record.
  s = sequences(tree_of(chain_of(8, R"("prob":1)", R"({"id":"P","gate":{"type":"pand"},"inputs":["e0","e1"]})")));
  ASSERT_EQ(s.size(), 2u);
  EXPECT_TRUE(s[0].events.empty());
  EXPECT_TRUE(s[0].ordered);
  EXPECT_EQ(*s[0].probability, 1.0);
  // Seven such events: an unordered record of all of them.
  s = sequences(tree_of(chain_of(7, R"("prob":1)", R"({"id":"P","gate":{"type":"pand"},"inputs":["e0","e1"]})")));
  ASSERT_EQ(text(s), "{e0,e1,e2,e3,e4,e5,e6} {z} ");
  EXPECT_EQ(*s[0].probability, 1.0);
}

TEST(CutSequences, LargeDynamicSupportOrdersAndTheirPathProbabilities) {
  // PAND over eight events: exactly one order fails the top.
  std::string in, ev;
  for (int i = 0; i < 8; ++i) {
    in += (i ? ",\"e" : "\"e") + std::to_string(i) + "\"";
    ev += (i ? "," : "") + std::string(R"({"id":"e)") + std::to_string(i) + R"(","rate":1})";
  }
  auto s = sequences(tree_of(R"({"top":"P","gates":[{"id":"P","gate":{"type":"pand"},"inputs":[)" + in +
                             R"(]}],"events":[)" + ev + R"(],"task_time":3})"));
  ASSERT_EQ(text(s), "<e0,e1,e2,e3,e4,e5,e6,e7> ");
  // The path chain: from position i (8 - i events left, each rate 1) the next is e_i with
  // rate 1 and any other with rate 7 - i; its probability equals the exact chain's.
  const Tree exact = tree_of(R"({"top":"P","gates":[{"id":"P","gate":{"type":"pand"},"inputs":[)" + in +
                             R"(]}],"events":[)" + ev + R"(],"task_time":3})");
  const double full = std::get<double>(markov::solve(exact));
  EXPECT_NEAR(*s[0].probability, full, 1e-10);
}

TEST(CutSequences, SortOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<CutSequence> v{
      {{"b"}, false, nan},          {{"a", "c"}, true, 0.5}, {{"z"}, false, 0.5},
      {{"a", "b"}, true, 0.5},      {{"a"}, false, std::nullopt}, {{"x"}, false, 0.9},
      {{"a", "b", "c"}, true, 0.5}, {{"c"}, false, nan},     {{"q"}, false, -0.0},
  };
  sort_sequences(v);
  EXPECT_EQ(text(v), "{x} {z} <a,b> <a,c> <a,b,c> {a} {q} {b} {c} ");
}

TEST(CutSequences, ReferenceTrees) {
  // Unordered records of independent parts carry the product; every record's probability lies
  // in [0, 1] and no record outweighs the top probability.
  struct Case {
    const char* file;
    double top;
  };
  const Case cases[] = {
      {"galileo/dft_pand.json", 0.05434443602297121}, {"galileo/dft_fdep.json", 0.77686983985157},
      {"galileo/dft_seq.json", 0.09020401043104952},  {"galileo/dft_spare.json", 0.11185306378197478},
      {"galileo/dft_spare4.json", 0.012730707829385669}, {"galileo/dft_hecs.json", 0.511728745410618},
      {"galileo/dft_mcs.json", 0.9984947969304079},
  };
  for (const Case& c : cases) {
    const auto s = sequences(reference_tree(c.file));
    EXPECT_FALSE(s.empty()) << c.file;
    for (const CutSequence& r : s) {
      ASSERT_TRUE(r.probability) << c.file;
      EXPECT_GE(*r.probability, 0) << c.file;
      EXPECT_LE(*r.probability, c.top + 1e-9) << c.file;
    }
  }
  // PAND(A, B) of the reference: one ordered record holding the whole top probability.
  const auto pand = sequences(reference_tree("galileo/dft_pand.json"));
  ASSERT_EQ(pand.size(), 1u);
  EXPECT_TRUE(pand[0].ordered);
  EXPECT_NEAR(*pand[0].probability, 0.05434443602297121, 1e-10);
}

TEST(CutSequences, SpareGatesBeyondTheLimitGiveNoSequences) {
  std::string g, e, inputs;
  for (int i = 0; i < 17; ++i) {
    const std::string n = std::to_string(i);
    g += R"({"id":"S)" + n + R"(","gate":{"type":"spare"},"inputs":["P)" + n + R"(","Q)" + n + R"("]},)";
    e += std::string(i ? "," : "") + R"({"id":"P)" + n + R"(","rate":1},{"id":"Q)" + n + R"(","rate":1})";
    inputs += (i ? ",\"S" : "\"S") + n + "\"";
  }
  EXPECT_TRUE(gives_up(tree_of(R"({"top":"T","gates":[)" + g + R"({"id":"T","gate":{"type":"or"},"inputs":[)" + inputs +
                               R"(]}],"events":[)" + e + R"(],"task_time":1})")));
}

// Trees whose dependents trigger further dependents, with static gates only, so that a set of
// events fails the top in the chain whatever order it fails in. The minimal cut sequences and
// the dynamic path sets must be exactly the minimal cut and path sets the chain gives.
TEST(CutSequences, FdepCascadesMatchTheChain) {
  const auto fdep = [](const char* id, const char* trigger, const char* dependent) {
    return std::string(R"({"id":")") + id + R"(","gate":{"type":"fdep"},"inputs":[")" + trigger + R"(",")" + dependent + R"("]})";
  };
  const auto events = [](std::initializer_list<const char*> ids) {
    std::string s = R"("events":[)";
    bool first = true;
    for (const char* id : ids) {
      s += (first ? "" : ",") + std::string(R"({"id":")") + id + R"(","rate":1})";
      first = false;
    }
    return s + R"(],"task_time":1)";
  };
  const std::vector<std::string> trees = {
      // FDEP(t, u), FDEP(u, v), top OR(v, w): t alone fails v.
      R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["v","w"]},)" + fdep("F1", "t", "u") + "," +
          fdep("F2", "u", "v") + "]," + events({"t", "u", "v", "w"}) + "}",
      // Three steps: a fails b, b fails c, c fails d; top AND(d, e).
      R"({"top":"G","gates":[{"id":"G","gate":{"type":"and"},"inputs":["d","e"]},)" + fdep("F1", "a", "b") + "," +
          fdep("F2", "b", "c") + "," + fdep("F3", "c", "d") + "]," + events({"a", "b", "c", "d", "e"}) + "}",
      // Triggers failing each other; top AND(a, c).
      R"({"top":"G","gates":[{"id":"G","gate":{"type":"and"},"inputs":["a","c"]},)" + fdep("F1", "a", "b") + "," +
          fdep("F2", "b", "a") + "]," + events({"a", "b", "c"}) + "}",
      // A basic trigger failing the input of a trigger gate: t fails x, K = AND(x, y) fails v.
      R"({"top":"G","gates":[{"id":"G","gate":{"type":"and"},"inputs":["v","w"]},{"id":"K","gate":{"type":"and"},"inputs":["x","y"]},)" +
          fdep("F1", "t", "x") + "," + fdep("F2", "K", "v") + "]," + events({"t", "v", "w", "x", "y"}) + "}",
      // Dependents listed in reverse id order and shared: z fails y, y fails x and w; top OR(AND(x, w), AND(z, q)).
      R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["A1","A2"]},{"id":"A1","gate":{"type":"and"},"inputs":["x","w"]},)"
      R"({"id":"A2","gate":{"type":"and"},"inputs":["z","q"]},)" + fdep("F1", "z", "y") + "," + fdep("F2", "y", "x") + "," +
          fdep("F3", "y", "w") + "]," + events({"q", "w", "x", "y", "z"}) + "}",
  };
  using Sets = std::vector<std::vector<std::string>>;
  for (const std::string& json : trees) {
    SCOPED_TRACE(json);
    const Tree tree = tree_of(json);
    const markov::MarkovModel model(tree);
    const std::size_t n = tree.events.size();
    const auto fails = [&](const std::vector<std::uint32_t>& order) {
      markov::MarkovState state = model.initial_state();
      for (std::uint32_t e : order)
        if (!state.failed.test(e)) state = model.successor(state, e);
      return model.eval_top(state);
    };
    const auto members = [&](std::uint32_t mask) {
      std::vector<std::uint32_t> order;
      for (std::uint32_t e = 0; e < n; ++e)
        if (mask >> e & 1U) order.push_back(e);
      return order;
    };
    const auto ids = [&](std::uint32_t mask) {
      std::vector<std::string> out;
      for (std::uint32_t e : members(mask)) out.push_back(tree.events[e].id);
      std::sort(out.begin(), out.end());
      return out;
    };
    const std::uint32_t all = (1U << n) - 1;
    Sets chain_cuts, chain_paths;
    for (std::uint32_t m = 0; m <= all; ++m) {
      bool cut = fails(members(m)), cut_minimal = cut;
      bool path = !fails(members(all & ~m)), path_minimal = path;
      for (std::uint32_t e = 0; e < n; ++e) {
        if (!(m >> e & 1U)) continue;
        if (cut && fails(members(m & ~(1U << e)))) cut_minimal = false;
        if (path && !fails(members(all & ~(m & ~(1U << e))))) path_minimal = false;
      }
      if (cut_minimal) chain_cuts.push_back(ids(m));
      if (path_minimal) chain_paths.push_back(ids(m));
    }

    Sets listed;
    for (const CutSequence& c : sequences(tree)) {
      std::vector<std::uint32_t> order;
      for (const std::string& id : c.events) order.push_back(model.event_index().at(id));
      EXPECT_TRUE(fails(order)) << text({c});
      std::vector<std::string> set = c.events;
      std::sort(set.begin(), set.end());
      listed.push_back(set);
    }
    std::sort(listed.begin(), listed.end());
    std::sort(chain_cuts.begin(), chain_cuts.end());
    EXPECT_EQ(listed, chain_cuts);

    Sets paths = dynamic_path_sets(tree);
    std::sort(paths.begin(), paths.end());
    std::sort(chain_paths.begin(), chain_paths.end());
    EXPECT_EQ(paths, chain_paths);
  }
}

}  // namespace
}  // namespace tovra::cutseq
