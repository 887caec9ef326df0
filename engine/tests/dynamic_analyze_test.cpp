// The dynamic engine through the analysis facade: Monte Carlo, dynamic path sets and cut
// sequences as `analyze` and `analyze_curve` deliver them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/analyze.h"
#include "engine/entry.h"
#include "engine/markov_solve.h"
#include "engine/solvers.h"
#include "engine/model_read.h"
#include "engine/tests/tree_fixtures.h"

namespace tovra {
namespace {

using test::tree_of;
using test::reference_tree;

// Runs fault trees through the analysis calls and compares the answers with closed values, with
// chains solved on their own, or with a second run. Trees come from the reference files or inline
// JSON, and a test picks the method by setting `solve_method` and `mc_trials` before the call.
// `result_of` turns validation errors into a test failure and hands back an empty result, so
// callers assert `quantitative` before they dereference it. A filled standard error is how the
// tests tell a simulated probability from one the chain gave.
AnalyzeResult result_of(const Tree& tree) {
  auto r = analyze(tree);
  if (auto* e = std::get_if<std::vector<ValidationError>>(&r)) {
    ADD_FAILURE() << to_json(*e);
    return {};
  }
  return std::get<AnalyzeResult>(r);
}

// The Markov entries of one request share one cache: every number equals, bit for bit, what
// each operation gives on chains of its own, and the stopped chain stays the one first built.
TEST(DynamicAnalysis, OneRequestSharesItsChains) {
  const Solvers& solvers = default_solvers();
  const std::vector<double> times{0.5, 1.0, 2.0};
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(TOVRA_REFERENCE_DIR) + "/galileo")) {
    const Tree tree = reference_tree("galileo/" + entry.path().filename().string());
    if (!tree.task_time || *tree.task_time <= 0.0) continue;
    SCOPED_TRACE(entry.path().filename().string());
    ChainCache chains(tree);
    const Outcome<double> p = solvers.markov_solve(chains);
    // Holds the address, not a copy: a chain rebuilt elsewhere by a later operation would fail the
    // comparison below even if its contents were equal. If the chain was refused, both pointers
    // are null and still match.
    const auto* space = std::get_if<markov::StateSpace>(&chains.solver().stopped_chain());
    const Outcome<Mttf> m = solvers.markov_mttf(chains);
    const Outcome<std::vector<NodeProb>> nodes = solvers.markov_node_probabilities(chains);
    const Outcome<CurveValues> curve = solvers.markov_curve(chains, times);
    EXPECT_EQ(std::get_if<markov::StateSpace>(&chains.solver().stopped_chain()), space);

    const Outcome<double> p_alone = markov::solve(tree);
    // Index 0 is a value and 1 a list of errors. A tree refused by one path must be refused by the
    // other too, and then there are no numbers left to compare.
    ASSERT_EQ(p.index(), p_alone.index());
    if (p.index() != 0) continue;
    EXPECT_EQ(std::get<double>(p), std::get<double>(p_alone));
    const Mttf m_alone = std::get<Mttf>(markov::solve_mttf(tree));
    const Mttf& mm = std::get<Mttf>(m);
    EXPECT_EQ(static_cast<int>(mm.kind), static_cast<int>(m_alone.kind));
    if (m_alone.kind == Mttf::Kind::Finite) {
      EXPECT_EQ(mm.value, m_alone.value);
    }
    const auto nodes_alone = std::get<std::vector<NodeProb>>(markov::node_probabilities(tree));
    const auto& nn = std::get<std::vector<NodeProb>>(nodes);
    ASSERT_EQ(nn.size(), nodes_alone.size());
    for (std::size_t i = 0; i < nn.size(); ++i) {
      EXPECT_EQ(nn[i].node_id, nodes_alone[i].node_id);
      EXPECT_EQ(nn[i].prob, nodes_alone[i].prob);
    }
    const auto curve_alone = std::get<CurveValues>(markov::solve_curve_with_density(tree, times));
    EXPECT_EQ(std::get<CurveValues>(curve).unreliability, curve_alone.unreliability);
    EXPECT_EQ(std::get<CurveValues>(curve).density, curve_alone.density);
    ++checked;
  }
  // Only trees that reached the end of the loop body are counted, so the test cannot pass by
  // skipping nearly all of them.
  EXPECT_GT(checked, 10);
}

TEST(DynamicAnalysis, TwoHecsFallBackToMonteCarloUnderAuto) {
  Tree tree = reference_tree("galileo/dft_hecs_2_2.json");
  const AnalyzeResult r = result_of(tree);
  ASSERT_TRUE(r.quantitative);
  const Quantitative& q = *r.quantitative;
  ASSERT_TRUE(q.top_probability_std_error);
  // With a standard error of zero, the tolerance below would shrink to nothing.
  EXPECT_GT(*q.top_probability_std_error, 0);
  // Four standard errors: for a roughly normal estimate, a correct engine would land outside about
  // once in 16000 seeds.
  EXPECT_LE(std::abs(q.top_probability - 0.00021997582), 4 * *q.top_probability_std_error)
      << q.top_probability << " (se " << *q.top_probability_std_error << ")";
  EXPECT_EQ(q.mttf, Mttf::not_applicable());
  EXPECT_TRUE(r.node_probabilities.empty());
  EXPECT_FALSE(r.min_path_sets.empty());
  EXPECT_FALSE(r.min_cut_sequences.empty());
  EXPECT_FALSE(r.cut_sequences_approximate);
  // The same numbers on every run.
  EXPECT_EQ(to_json(result_of(tree)), to_json(r));

  // Exact forbids the fallback, so the same tree now answers with the state limit as an error
  // instead of an estimate.
  tree.solve_method = SolveMethod::Exact;
  auto exact = analyze(tree);
  ASSERT_TRUE(std::holds_alternative<std::vector<ValidationError>>(exact));
  EXPECT_EQ(std::get<std::vector<ValidationError>>(exact), std::vector{ValidationError::too_many_states(4096)});

  // The curve falls back the same way, with a density at every point.
  tree.solve_method = SolveMethod::Auto;
  tree.mc_trials = 20000;
  auto curve = analyze_curve(tree, 10);
  ASSERT_TRUE(std::holds_alternative<std::vector<CurvePoint>>(curve));
  const auto& points = std::get<std::vector<CurvePoint>>(curve);
  // Ten steps give eleven points, as both ends are included.
  ASSERT_EQ(points.size(), 11u);
  for (std::size_t i = 1; i < points.size(); ++i) {
    // Equal neighbours are allowed. At a probability near 0.00022, 20000 trials see about 4.4
    // failures on average, so some steps may add none.
    EXPECT_GE(points[i].unreliability, points[i - 1].unreliability);
    EXPECT_TRUE(points[i].density);
  }
}

TEST(DynamicAnalysis, PandThroughTheChain) {
  const AnalyzeResult r = result_of(reference_tree("galileo/dft_pand.json"));
  ASSERT_TRUE(r.quantitative);
  EXPECT_NEAR(r.quantitative->top_probability, 0.05434443602297121, 1e-10);
  EXPECT_FALSE(r.quantitative->top_probability_std_error);
  ASSERT_EQ(r.min_cut_sequences.size(), 1u);
  EXPECT_TRUE(r.min_cut_sequences[0].ordered);
  // The only cut sequence is the only way to fail, so its probability must equal that of the top.
  EXPECT_NEAR(*r.min_cut_sequences[0].probability, 0.05434443602297121, 1e-10);
  EXPECT_EQ(r.min_path_sets.size(), 2u);
  EXPECT_TRUE(r.min_cut_sets.empty());
}

TEST(DynamicAnalysis, MonteCarloOnRequestForStaticAndDynamicTrees) {
  struct Case {
    const char* file;
    double exact;
  };
  for (const Case& c : {Case{"galileo/dft_spare.json", 0.11185306378197478},
                        Case{"galileo/dft_voting3.json", 0.3496529873384386},
                        Case{"galileo/dft_AndOrTest.json", 0.5625}}) {
    Tree tree = reference_tree(c.file);
    tree.solve_method = SolveMethod::MonteCarlo;
    tree.mc_trials = 20000;
    const AnalyzeResult r = result_of(tree);
    ASSERT_TRUE(r.quantitative) << c.file;
    ASSERT_TRUE(r.quantitative->top_probability_std_error) << c.file;
    // For the 0.5625 case, the standard error is about sqrt(0.5625 * 0.4375 / 20000) = 0.0035, so
    // the estimate may be off by about 0.014.
    EXPECT_LE(std::abs(r.quantitative->top_probability - c.exact), 4 * *r.quantitative->top_probability_std_error)
        << c.file << ": " << r.quantitative->top_probability;
    EXPECT_EQ(r.quantitative->mttf, Mttf::not_applicable());
    // Two separate runs must give the same text, so the sampling may not depend on anything that
    // changes between calls.
    EXPECT_EQ(analyze_json(tree).json, analyze_json(tree).json);
  }
}

TEST(DynamicAnalysis, MonteCarloCurveFollowsTheChainCurve) {
  for (const char* file : {"galileo/dft_spare2.json", "galileo/dft_fdep4.json", "galileo/dft_motorbike.json"}) {
    Tree tree = reference_tree(file);
    tree.mc_trials = 20000;
    // This curve has to be taken before the method is switched; afterwards both would be simulated
    // and would agree without proving anything.
    auto exact = analyze_curve(tree, 10);
    tree.solve_method = SolveMethod::MonteCarlo;
    auto mc = analyze_curve(tree, 10);
    ASSERT_TRUE(std::holds_alternative<std::vector<CurvePoint>>(exact)) << file;
    ASSERT_TRUE(std::holds_alternative<std::vector<CurvePoint>>(mc)) << file;
    const auto& e = std::get<std::vector<CurvePoint>>(exact);
    const auto& m = std::get<std::vector<CurvePoint>>(mc);
    ASSERT_EQ(e.size(), m.size());
    for (std::size_t i = 0; i < e.size(); ++i) {
      const double u = e[i].unreliability;
      // The spread comes from the exact value u, and 20000 must stay equal to `mc_trials` above.
      // At u = 0.5 the bound is 4 * 0.00354 = 0.014; at u = 0 only the 1e-12 remains.
      EXPECT_LE(std::abs(m[i].unreliability - u), 4 * std::sqrt(u * (1 - u) / 20000) + 1e-12) << file << " t=" << e[i].t;
    }
  }
}

TEST(DynamicAnalysis, TopThatIsAnFdepGateNeverFails) {
  // An FDEP gate has no value of its own: as the top it never fails, on every method.
  for (const char* method : {"auto", "monte_carlo"}) {
    const AnalyzeResult r = result_of(tree_of(std::string(R"({"top":"F","gates":[{"id":"F","gate":{"type":"fdep"},"inputs":["t","d"]}],
        "events":[{"id":"t","rate":1},{"id":"d","rate":1}],"task_time":1,"mc_trials":1000,"solve_method":")") + method + "\"}"));
    ASSERT_TRUE(r.quantitative) << method;
    // Exact equality holds for simulation too, because no trial can fail this top.
    EXPECT_EQ(r.quantitative->top_probability, 0.0) << method;
    EXPECT_TRUE(r.min_cut_sequences.empty()) << method;
    // One path set with no members: nothing has to keep working for the top to survive. An empty
    // list would instead mean that no path set exists.
    EXPECT_EQ(r.min_path_sets, (std::vector<std::vector<std::string>>{{}})) << method;
  }
}

TEST(DynamicAnalysis, ProcessViewThroughTheEntryPoint) {
  const EngineAnswer a = analyze_process_json(reference_tree("galileo/dft_hecs_2_2.json"));
  // Having no process to show is a normal answer, not an error, so `ok` stays true and the reason
  // travels in the JSON.
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.json, R"({"kind":"not_available","reason":"状态过多，改用蒙特卡洛近似，无解析过程"})");
  const EngineAnswer m = analyze_process_json(reference_tree("galileo/dft_mcs.json"));
  ASSERT_TRUE(m.ok);
  // The total counts the whole chain even though the listing itself is cut short.
  EXPECT_NE(m.json.find(R"("total_states":1810,"truncated":true)"), std::string::npos);
}

}  // namespace
}  // namespace tovra
