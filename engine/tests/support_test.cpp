#include "engine/support.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/build.h"
#include "engine/mcs.h"
#include "engine/model_read.h"
#include "engine/montecarlo.h"
#include "engine/prob.h"
#include "engine/tests/tree_fixtures.h"

namespace tovra::cutseq {
namespace {

using Sets = std::vector<std::vector<std::string>>;

using test::tree_of;

Sets cut_sets(const Tree& t) {
  BuiltBdd b = build_bdd(t);
  return enumerate_sets(b.bdd, minsol(b.bdd, b.root), b.names);
}

const Gate* gate(const Tree& t, const std::string& id) {
  for (const Gate& g : t.gates)
    if (g.id == id) return &g;
  return nullptr;
}

std::string gates_text(const Tree& t) {
  std::string s;
  for (const Gate& g : t.gates) {
    s += g.id + "=" + std::to_string(static_cast<int>(g.gate.kind)) + "(";
    for (const std::string& in : g.inputs) s += in + ",";
    s += ") ";
  }
  return s;
}

std::string ev(std::initializer_list<const char*> ids) {
  std::string s = R"("events":[)";
  bool first = true;
  for (const char* id : ids) {
    s += (first ? "" : ",") + std::string(R"({"id":")") + id + R"(","rate":1})";
    first = false;
  }
  return s + R"(],"task_time":1)";
}

TEST(SupportTree, FdepBecomesOrGatesOverDependentAndTriggers) {
  const Tree t = structuralize(tree_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"and"},"inputs":["a","b"]},
      {"id":"F","gate":{"type":"fdep"},"inputs":["t","a","b"]}],)" + ev({"t", "a", "b"}) + "}"));
  EXPECT_EQ(gates_text(t), "G=0(__fdep_a,__fdep_b,) __fdep_a=1(a,t,) __fdep_b=1(b,t,) ");
  EXPECT_EQ(t.top, "G");
  EXPECT_EQ(cut_sets(t), (Sets{{"t"}, {"a", "b"}}));
  EXPECT_EQ(t.events.size(), 3u);
  EXPECT_TRUE(t.houses.empty());
  EXPECT_EQ(t.task_time, 1.0);
}

TEST(SupportTree, TriggerListsAndGeneratedIds) {
  // Two fdep gates on one dependent: one generated gate, triggers in gate order.
  Tree t = structuralize(tree_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["a"]},
      {"id":"F1","gate":{"type":"fdep"},"inputs":["t1","a"]},{"id":"F2","gate":{"type":"fdep"},"inputs":["t2","a","a"]}],)" +
                                 ev({"t1", "t2", "a"}) + "}"));
  EXPECT_EQ(gates_text(t), "G=1(__fdep_a,) __fdep_a=1(a,t1,t2,t2,) ");

  // An id already taken by a basic event gets one more underscore.
  t = structuralize(tree_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["a","__fdep_a"]},
      {"id":"F","gate":{"type":"fdep"},"inputs":["t","a"]}],)" + ev({"t", "a", "__fdep_a"}) + "}"));
  EXPECT_EQ(gates_text(t), "G=1(__fdep_a_,__fdep_a,) __fdep_a_=1(a,t,) ");

  // a's candidate is taken, so a takes a_'s candidate and a_ one more underscore.
  t = structuralize(tree_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["a","a_","__fdep_a"]},
      {"id":"F","gate":{"type":"fdep"},"inputs":["t","a","a_"]}],)" + ev({"t", "a", "a_", "__fdep_a"}) + "}"));
  EXPECT_EQ(gates_text(t), "G=1(__fdep_a_,__fdep_a__,__fdep_a,) __fdep_a_=1(a,t,) __fdep_a__=1(a_,t,) ");
}

TEST(SupportTree, ChainedTriggersCascadeAsInTheChain) {
  // FDEP(t, u) and FDEP(u, v): t fails u, which fails v, so t alone fails the top.
  Tree t = structuralize(tree_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["v","w"]},
      {"id":"F1","gate":{"type":"fdep"},"inputs":["t","u"]},{"id":"F2","gate":{"type":"fdep"},"inputs":["u","v"]}],)" +
                                 ev({"t", "u", "v", "w"}) + "}"));
  EXPECT_EQ(gates_text(t), "G=1(__fdep_v,w,) __fdep_u=1(u,t,) __fdep_v=1(v,__fdep_u,) ");
  EXPECT_EQ(cut_sets(t), (Sets{{"t"}, {"u"}, {"v"}, {"w"}}));

  // Triggers that fail each other: the cycle is unfolded, and a (or b) alone fails both.
  t = structuralize(tree_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"and"},"inputs":["a","b","c"]},
      {"id":"F1","gate":{"type":"fdep"},"inputs":["a","b"]},{"id":"F2","gate":{"type":"fdep"},"inputs":["b","a"]}],)" +
                        ev({"a", "b", "c"}) + "}"));
  EXPECT_EQ(cut_sets(t), (Sets{{"a", "c"}, {"b", "c"}}));

  // A dependent that triggers itself adds nothing.
  t = structuralize(tree_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"and"},"inputs":["a","c"]},
      {"id":"F1","gate":{"type":"fdep"},"inputs":["a","a"]}],)" + ev({"a", "c"}) + "}"));
  EXPECT_EQ(cut_sets(t), (Sets{{"a", "c"}}));
}

TEST(SupportTree, DynamicGatesBecomeAndAndStaticTreesStayEqual) {
  const std::string json = R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["P","S","Q","V"]},
      {"id":"P","gate":{"type":"pand"},"inputs":["a","b"]},{"id":"S","gate":{"type":"spare"},"inputs":["c","d"]},
      {"id":"Q","gate":{"type":"seq"},"inputs":["a","c"]},{"id":"V","gate":{"type":"vote","k":2},"inputs":["a","b","c"]}],)" +
                           ev({"a", "b", "c", "d"}) + "}";
  const Tree t = structuralize(tree_of(json));
  EXPECT_EQ(gates_text(t), "T=1(P,S,Q,V,) P=0(a,b,) S=0(c,d,) Q=0(a,c,) V=2(a,b,c,) ");
  EXPECT_EQ(gate(t, "V")->gate.k, 2u);

  const Tree st = tree_of(R"({"top":"T","gates":[{"id":"T","gate":{"type":"vote","k":2},"inputs":["a","b","H"]}],
      "houses":[{"id":"H","state":true}],"events":[{"id":"a","prob":0.1},{"id":"b","prob":0.2}],"mc_trials":5,
      "solve_method":"exact"})");
  const Tree same = structuralize(st);
  EXPECT_EQ(gates_text(same), gates_text(st));
  EXPECT_EQ(same.gates[0].gate.k, 2u);
  EXPECT_EQ(same.houses.size(), 1u);
  EXPECT_EQ(same.mc_trials, st.mc_trials);
  EXPECT_EQ(same.solve_method, st.solve_method);
}

TEST(SupportTree, DependentTopAndReferencesToFdepGates) {
  // The top is a dependent: it gets a generated gate that nothing names.
  Tree t = structuralize(tree_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["a"]},
      {"id":"F","gate":{"type":"fdep"},"inputs":["t","G"]}],)" + ev({"t", "a"}) + "}"));
  EXPECT_EQ(t.top, "G");
  EXPECT_EQ(gates_text(t), "G=1(a,) __fdep_G=1(G,t,) ");

  // A gate that names an FDEP gate sees an input that never fails, in cut and path sets.
  const Tree named = tree_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["a","F"]},
      {"id":"H","gate":{"type":"and"},"inputs":["b","F"]},
      {"id":"F","gate":{"type":"fdep"},"inputs":["t","b"]}],)" + ev({"t", "a", "b"}) + "}");
  t = structuralize(named);
  EXPECT_EQ(cut_sets(t), (Sets{{"a"}}));
  EXPECT_EQ(dynamic_path_sets(named), (Sets{{"a"}}));
}

TEST(SupportTree, PathSetsOfDynamicTrees) {
  EXPECT_EQ(dynamic_path_sets(tree_of(R"({"top":"P","gates":[{"id":"P","gate":{"type":"pand"},"inputs":["a","b"]}],)" +
                                      ev({"a", "b"}) + "}")),
            (Sets{{"a"}, {"b"}}));
  // FDEP(t, a, b) under AND(a, b): working t with a, or t with b, keeps the top off.
  EXPECT_EQ(dynamic_path_sets(tree_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"and"},"inputs":["a","b"]},
      {"id":"F","gate":{"type":"fdep"},"inputs":["t","a","b"]}],)" + ev({"t", "a", "b"}) + "}")),
            (Sets{{"a", "t"}, {"b", "t"}}));
}

// OR over `groups` AND gates of `size` events each, plus a PAND so that the tree is dynamic:
// size^groups minimal path sets.
std::string product_tree(const std::vector<int>& sizes) {
  std::string gates = R"({"id":"T","gate":{"type":"or"},"inputs":[)";
  std::string events, rest;
  int n = 0;
  for (std::size_t g = 0; g < sizes.size(); ++g) {
    gates += (g ? ",\"G" : "\"G") + std::to_string(g) + "\"";
    rest += R"(,{"id":"G)" + std::to_string(g) + R"(","gate":{"type":"and"},"inputs":[)";
    for (int i = 0; i < sizes[g]; ++i, ++n) {
      rest += (i ? ",\"e" : "\"e") + std::to_string(n) + "\"";
      events += (n ? "," : "") + std::string(R"({"id":"e)") + std::to_string(n) + R"(","rate":1})";
    }
    rest += "]}";
  }
  gates += "]}" + rest + R"(,{"id":"P","gate":{"type":"pand"},"inputs":["e0","e1"]})";
  return R"({"top":"T","gates":[)" + gates + R"(],"events":[)" + events + R"(],"task_time":1})";
}

TEST(SupportTree, PathSetLimit) {
  std::uint64_t unlisted = 7;
  EXPECT_EQ(dynamic_path_sets(tree_of(product_tree({2, 2, 2, 2, 2, 5, 5, 5, 5, 5})), &unlisted).size(), 100000u);
  EXPECT_EQ(unlisted, 0u);
  EXPECT_TRUE(dynamic_path_sets(tree_of(product_tree({11, 9091})), &unlisted).empty());
  EXPECT_EQ(unlisted, 100001u);
}

// A trigger gate above its own dependent: the support diagram must stay finite and give the
// least solution, the one the chain and Monte Carlo compute.
TEST(SupportTree, TriggerGateAboveItsDependentIsUnfolded) {
  // K = OR(a, AND(d, x)) triggers d; top AND(d, z). d fails when d or a fails.
  const Tree tree = tree_of(R"({"top":"T","gates":[{"id":"T","gate":{"type":"and"},"inputs":["d","z"]},
      {"id":"K","gate":{"type":"or"},"inputs":["a","M"]},{"id":"M","gate":{"type":"and"},"inputs":["d","x"]},
      {"id":"F","gate":{"type":"fdep"},"inputs":["K","d"]}],)" + ev({"a", "d", "x", "z"}) + "}");
  const Tree t = structuralize(tree);
  EXPECT_EQ(cut_sets(t), (Sets{{"a", "z"}, {"d", "z"}}));
  EXPECT_EQ(dynamic_path_sets(tree), (Sets{{"z"}, {"a", "d"}}));

  // Two trigger gates feeding each other's dependents.
  const Tree mutual = tree_of(R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["p","q"]},
      {"id":"K1","gate":{"type":"or"},"inputs":["q","a"]},{"id":"K2","gate":{"type":"or"},"inputs":["p","b"]},
      {"id":"F1","gate":{"type":"fdep"},"inputs":["K1","p"]},{"id":"F2","gate":{"type":"fdep"},"inputs":["K2","q"]}],)" +
                                  ev({"a", "b", "p", "q"}) + "}");
  EXPECT_EQ(cut_sets(structuralize(mutual)), (Sets{{"a"}, {"b"}, {"p"}, {"q"}}));

  // A gate as dependent, met again through another dependent's trigger: still finite.
  // G = OR(e, y) also fails with t; e fails with T2 = AND(G, w).
  const Tree nested = tree_of(R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["G","z"]},
      {"id":"G","gate":{"type":"or"},"inputs":["e","y"]},{"id":"T2","gate":{"type":"and"},"inputs":["G","w"]},
      {"id":"F1","gate":{"type":"fdep"},"inputs":["T2","e"]},{"id":"F2","gate":{"type":"fdep"},"inputs":["t","G"]}],)" +
                                  ev({"e", "t", "w", "y", "z"}) + "}");
  EXPECT_EQ(cut_sets(structuralize(nested)), (Sets{{"e"}, {"t"}, {"y"}, {"z"}}));

  // The support tree's probability agrees with the chain rules as sampled by Monte Carlo.
  const Tree s = structuralize(tree);
  BuiltBdd b = build_bdd(s);
  const double exact = probability(b.bdd, b.root, event_probabilities(s));
  auto mc = std::get<McEstimate>(montecarlo::solve_montecarlo(tree, 20000, montecarlo::kSeed));
  EXPECT_LE(std::abs(mc.probability - exact), 4 * mc.std_error) << mc.probability << " vs " << exact;
}

}  // namespace
}  // namespace tovra::cutseq
