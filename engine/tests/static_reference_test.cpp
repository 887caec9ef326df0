// The published static trees of the reference folder through the static engine: cut-set and
// path-set counts, the set-limit errors with their counts, top probabilities, and the Chinese
// tree's importance table.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/build.h"
#include "engine/mcs.h"
#include "engine/model_read.h"
#include "engine/prob.h"

namespace tovra {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each reference case names a tree file and its expected figures; the tree is loaded, compiled to
// a decision diagram and compared with those figures. The first test runs all static trees, taking
// the top probability from the diagram first and then the minimal sets, with path sets coming from
// a second diagram built on the dual tree. The second test picks out one tree and compares its
// importance measures event by event. Expected values are read through const references, so an
// optional key must be tested with contains before it is indexed.
const fs::path kRoot = TOVRA_REFERENCE_DIR;

// Trees whose minimal-solution diagrams take seconds each (tens of millions of sets): here only
// their top probability is checked; the benchmark checks their set counts.
const std::set<std::string> kSetsInBenchOnly = {
    "static/aralia_edf9202.json",   "static/aralia_edf9203.json",
    "static/aralia_edf9204.json",   "static/aralia_edfpa14b.json",
    "static/aralia_edfpa14o.json",  "static/aralia_edfpa14p.json",
    "static/aralia_edfpa14q.json",  "static/aralia_edfpa14r.json",
    "static/aralia_edfpa15b.json",  "static/aralia_edfpa15o.json",
    "static/aralia_edfpa15q.json",  "static/aralia_elf9601.json",
};

// An unreadable tree throws with its file name in the message, which ends the running test instead
// of skipping the case.
Tree load(const std::string& file) {
  std::ifstream in(kRoot / file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  std::optional<Tree> tree = read_tree_text(text.str(), &error);
  if (!tree) throw std::runtime_error(file + ": " + error);
  return *tree;
}

json cases() {
  std::ifstream in(kRoot / "expected.json");
  return json::parse(in);
}

// An abs_tol in the case takes precedence over the relative check. The relative margin scales with
// the expected value: 2e-3 at the default 1e-9 allows a difference of 2e-12, and an expected 0
// allows none.
void expect_close(double actual, const json& expect, double expected, const std::string& what) {
  if (expect.contains("abs_tol")) {
    EXPECT_NEAR(actual, expected, expect["abs_tol"].get<double>()) << what;
  } else {
    const double tol = expect.value("rel_tol", 1e-9);
    EXPECT_LE(std::fabs(actual - expected), tol * std::fabs(expected))
        << what << ": " << actual << " vs " << expected;
  }
}

// The facade's road: cut sets counted, listed when at most the limit (else the error), then the
// dual's path sets, listed when at most the limit and else only counted.
TEST(StaticReference, CountsErrorsAndTopProbabilities) {
  std::size_t checked = 0;
  for (const json& c : cases()) {
    const std::string file = c["file"];
    const json& expect = c["expect"];
    const Tree tree = load(file);
    if (is_dynamic(tree)) continue;
    SCOPED_TRACE(file);
    const auto start = std::chrono::steady_clock::now();

    BuiltBdd b = build_bdd(tree);
    const double p = probability(b.bdd, b.root, event_probabilities(tree));
    const bool has_error = expect.contains("error");
    // A case that expects the set-limit error keeps its probability under a different key, since
    // the probability is still computed when the sets are not listed.
    expect_close(p, expect,
                 has_error ? expect["top_probability_if_sets_unlisted"] : expect["top_probability"],
                 "top probability");
    ++checked;
    // Placed after the increment, so these trees still count towards the minimum at the end.
    if (kSetsInBenchOnly.count(file) != 0) continue;

    // Stays 0 unless the limit is passed, so it doubles as the flag for the error case below.
    std::uint64_t error_count = 0;
    const NodeId cuts = minsol(b.bdd, b.root);
    const std::uint64_t cut_count = count_sets(b.bdd, cuts);
    if (cut_count > kSetLimit) {
      error_count = cut_count;
    } else {
      EXPECT_EQ(enumerate_sets(b.bdd, cuts, b.names).size(), cut_count);
      if (expect.contains("min_cut_sets")) {
        EXPECT_EQ(cut_count, expect["min_cut_sets"].get<std::uint64_t>());
      }
      // Minimal cut sets of the dual are the minimal path sets of the tree: OR(a, b) has cut sets
      // {a} and {b}, its dual AND(a, b) has the one set {a, b}, and both must work to keep the top
      // off.
      BuiltBdd d = build_bdd(dual(tree));
      const NodeId paths = minsol(d.bdd, d.root);
      const std::uint64_t path_count = count_sets(d.bdd, paths);
      if (path_count > kSetLimit) {
        // A failed ASSERT leaves the whole test, so later trees go unchecked.
        ASSERT_TRUE(expect.contains("min_path_sets_counted"));
        EXPECT_EQ(path_count, expect["min_path_sets_counted"].get<std::uint64_t>());
        EXPECT_EQ(expect.value("min_path_sets", std::uint64_t{0}), 0u);
      } else {
        EXPECT_FALSE(expect.contains("min_path_sets_counted"));
        EXPECT_EQ(enumerate_sets(d.bdd, paths, d.names).size(), path_count);
        if (expect.contains("min_path_sets")) {
          EXPECT_EQ(path_count, expect["min_path_sets"].get<std::uint64_t>());
        }
      }
    }
    // Checked both ways: an expected error that did not occur leaves the count at 0 and fails, as
    // does an unexpected one.
    if (has_error) {
      EXPECT_EQ(expect["error"]["kind"], "too_many_cut_sets");
      EXPECT_EQ(error_count, expect["error"]["count"].get<std::uint64_t>());
    } else {
      EXPECT_EQ(error_count, 0u);
    }
    // Loading is outside the measured time, and a slow tree is only reported, never failed.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > 1.0) std::printf("  slow reference tree %s: %.2f s\n", file.c_str(), seconds);
  }
  // Keeps the test from passing on an empty or mostly dynamic case list.
  EXPECT_GT(checked, 50u);
}

TEST(StaticReference, ChineseTreeImportanceTable) {
  for (const json& c : cases()) {
    if (c["file"] != "static/scram_chinese.json") continue;
    const json& expect = c["expect"];
    const Tree tree = load(c["file"]);
    const BuiltBdd b = build_bdd(tree);
    const std::vector<double> q = event_probabilities(tree);
    const ImportanceTable table = importance_table(b.bdd, b.root, q);
    expect_close(table.top, expect, expect["top_probability"], "top");
    const double tol = expect["importance_rel_tol"];
    std::size_t rows = 0;
    for (const auto& [id, values] : expect["importance"].items()) {
      SCOPED_TRACE(id);
      // Table rows follow the order of b.names, so an event's position there is its row index.
      const auto at = std::find(b.names.begin(), b.names.end(), id);
      ASSERT_NE(at, b.names.end());
      const EventImportance& r = table.rows[static_cast<std::size_t>(at - b.names.begin())];
      auto near = [&](double actual, double expected) {
        EXPECT_LE(std::fabs(actual - expected), tol * std::fabs(expected))
            << actual << " vs " << expected;
      };
      near(r.birnbaum, values["birnbaum"]);
      near(r.fussell_vesely, values["fussell_vesely"]);
      // Both measures are optional and are dereferenced next, so a missing one must stop the test
      // here.
      ASSERT_TRUE(r.raw && r.rrw);
      near(*r.raw, values["raw"]);
      near(*r.rrw, values["rrw"]);
      ++rows;
    }
    // Guards against a shortened expected table, which would otherwise pass with fewer
    // comparisons.
    EXPECT_EQ(rows, 20u);
    // Leaves after the one matching case, so the failure below is reached only when none matched.
    return;
  }
  FAIL() << "scram_chinese.json is not among the reference cases";
}

}  // namespace
}  // namespace tovra
