// The published dynamic (and static) Galileo trees of the reference set through the Markov chain:
// top probability, mean time to failure, state count, unreliability at other mission times and
// the too-large chain of two HECS.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/markov.h"
#include "engine/markov_solve.h"
#include "engine/tests/markov_tree_json.h"
#include "engine/validate.h"

namespace tovra::markov {
namespace {

using nlohmann::json;

// Checks solver results against numbers stored next to the trees. The first test is data-driven:
// each case in expected.json names a tree file, and the fields present under its "expect" decide
// which solver calls run and what they are compared with. The other two tests need no stored
// numbers, since they compare two results of the solver with each other. Solver results are
// variants, with the value at index 0 and the error list at index 1, so the index is asserted
// before the value is read.
const std::string kRefDir = TOVRA_REFERENCE_DIR;

// A missing or malformed file makes parse throw, so the calling test fails instead of running with
// no cases.
json load_expected() {
  std::ifstream in(kRefDir + "/expected.json");
  return json::parse(in);
}

// The first tolerance found wins: the caller's key, then abs_tol, then rel_tol, then a relative
// 1e-9. With want 0.5 and a relative tolerance of 1e-6, a difference of up to 5e-7 passes. A
// relative tolerance around a want of 0 accepts only exactly 0.
bool near(double got, double want, const json& expect, const char* rel_key) {
  if (expect.contains(rel_key)) return std::abs(got - want) <= expect[rel_key].get<double>() * std::abs(want);
  if (expect.contains("abs_tol")) return std::abs(got - want) <= expect["abs_tol"].get<double>();
  if (expect.contains("rel_tol")) return std::abs(got - want) <= expect["rel_tol"].get<double>() * std::abs(want);
  return std::abs(got - want) <= 1e-9 * std::abs(want);
}

TEST(MarkovReference, GalileoTreesGiveTheirPublishedAnswers) {
  const json cases = load_expected();
  int checked = 0;
  for (const json& c : cases) {
    const std::string file = c["file"];
    // rfind with position 0 matches only at the start, so this is a prefix test.
    if (file.rfind("galileo/", 0) != 0) continue;
    SCOPED_TRACE(file);
    const Tree tree = testing_support::read_tree_file(kRefDir + "/" + file);
    const json& expect = c["expect"];
    ++checked;
    ASSERT_TRUE(validate(tree).empty()) << to_json(validate(tree));

    if (expect.contains("exact_error")) {
      const auto p = solve(tree);
      ASSERT_EQ(p.index(), 1u);
      const auto& errs = std::get<1>(p);
      ASSERT_EQ(errs.size(), 1u);
      EXPECT_EQ(kind_name(errs[0].kind), expect["exact_error"]["kind"].get<std::string>());
      EXPECT_EQ(errs[0].count, expect["exact_error"]["count"].get<std::uint64_t>());
      const auto m = solve_mttf(tree);
      ASSERT_EQ(m.index(), 1u);
      EXPECT_EQ(std::get<1>(m)[0].kind, ErrorKind::TooManyStates);
      // Here node_probabilities succeeds with an empty list, while solve and solve_mttf return an
      // error.
      const auto nodes = node_probabilities(tree);
      ASSERT_EQ(nodes.index(), 0u);
      EXPECT_TRUE(std::get<0>(nodes).empty());
      continue;
    }

    if (expect.contains("top_probability")) {
      const auto p = solve(tree);
      ASSERT_EQ(p.index(), 0u);
      const double want = expect["top_probability"];
      EXPECT_TRUE(near(std::get<0>(p), want, expect, "rel_tol")) << std::get<0>(p) << " vs " << want;
    }
    if (expect.contains("mttf")) {
      const auto m = solve_mttf(tree);
      ASSERT_EQ(m.index(), 0u);
      const Mttf got = std::get<0>(m);
      // JSON has no number for infinity, so a string stands for an infinite mean time.
      if (expect["mttf"].is_string()) {
        EXPECT_EQ(got.kind, Mttf::Kind::Infinite);
      } else {
        ASSERT_EQ(got.kind, Mttf::Kind::Finite);
        const double want = expect["mttf"];
        EXPECT_TRUE(near(got.value, want, expect, "mttf_rel_tol")) << got.value << " vs " << want;
      }
    }
    if (expect.contains("markov_states")) {
      const MarkovModel model(tree);
      const auto space = model.build_state_space_impl(true, *tree.task_time);
      ASSERT_EQ(space.index(), 0u);
      EXPECT_EQ(std::get<0>(space).states.size(), expect["markov_states"].get<std::size_t>());
    }
    if (expect.contains("unreliability_at")) {
      for (const auto& [time, value] : expect["unreliability_at"].items()) {
        // Work on a copy, because the curve below and later times start from the unchanged tree.
        Tree at = tree;
        // JSON object keys are strings, so the mission time is parsed from text.
        at.task_time = std::stod(time);
        const auto p = solve(at);
        ASSERT_EQ(p.index(), 0u);
        const double want = value;
        EXPECT_TRUE(near(std::get<0>(p), want, expect, "rel_tol")) << "t=" << time << ": " << std::get<0>(p);
        // The curve at the same time agrees with the single-time solution.
        const auto curve = solve_curve_with_density(tree, {0.0, at.task_time.value()});
        ASSERT_EQ(curve.index(), 0u);
        EXPECT_NEAR(std::get<0>(curve).unreliability[1], std::get<0>(p), 1e-13);
        EXPECT_EQ(std::get<0>(curve).unreliability[0], 0.0);
      }
    }
  }
  // Without this floor, an empty list or a changed path prefix would let the loop pass with
  // nothing checked.
  EXPECT_GE(checked, 30);
}

// Node probabilities follow failures past the top event: the top gate's node probability equals
// the top probability of the stopped chain (both are the probability that the top has occurred,
// since no gate of these trees recovers), and events are marginals.
TEST(MarkovReference, NodeProbabilityOfTopMatchesTopProbability) {
  for (const char* file : {"galileo/dft_spare2.json", "galileo/dft_fdep4.json", "galileo/dft_seq4.json",
                           "galileo/dft_motorbike.json", "galileo/dft_spare_dc.json", "galileo/dft_pand.json",
                           "galileo/dft_seq5.json"}) {
    SCOPED_TRACE(file);
    const Tree tree = testing_support::read_tree_file(kRefDir + "/" + file);
    const auto p = solve(tree);
    const auto nodes = node_probabilities(tree);
    ASSERT_EQ(p.index(), 0u);
    ASSERT_EQ(nodes.index(), 0u);
    bool found = false;
    for (const NodeProb& n : std::get<0>(nodes))
      if (n.node_id == tree.top) {
        EXPECT_NEAR(n.prob, std::get<0>(p), 1e-12);
        found = true;
      }
    // If the top were missing from the list, the loop would compare nothing and still pass.
    EXPECT_TRUE(found);
  }
}

// The density is the derivative of the unreliability: compare with a central difference.
TEST(MarkovReference, DensityIsTheDerivativeOfTheUnreliability) {
  for (const char* file : {"galileo/dft_spare_dc.json", "galileo/dft_pand.json", "galileo/dft_fdep4.json"}) {
    SCOPED_TRACE(file);
    const Tree tree = testing_support::read_tree_file(kRefDir + "/" + file);
    const double h = 1e-5;
    // Triples of centre, minus h and plus h. They are not ascending, so the values must come back
    // in the order requested.
    const std::vector<double> times = {0.3, 0.3 - h, 0.3 + h, 0.8, 0.8 - h, 0.8 + h};
    const auto c = solve_curve_with_density(tree, times);
    ASSERT_EQ(c.index(), 0u);
    const CurveValues& v = std::get<0>(c);
    for (std::size_t i = 0; i < times.size(); i += 3) {
      const double slope = (v.unreliability[i + 2] - v.unreliability[i + 1]) / (2 * h);
      EXPECT_NEAR(v.density[i], slope, 1e-6) << times[i];
      // A density and slope that are both zero would agree, so the density must also be positive.
      EXPECT_GT(v.density[i], 0.0);
    }
  }
}

}  // namespace
}  // namespace tovra::markov
