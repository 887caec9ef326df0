// The published reference trees through the command-line harness: sets, errors, top
// probabilities, importance, mean time to failure and unreliability against their stated
// answers, and the written answers reading back to the library's numbers bit for bit.
// The few trees whose exact analysis takes longer than about 20 s run only on request
// (--gtest_also_run_disabled_tests).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/analyze.h"
#include "engine/model_read.h"

namespace tovra {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const fs::path kRoot = TOVRA_REFERENCE_DIR;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Run {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the harness on a tree given as JSON text.
Run run_harness(const std::string& args, const std::string& tree_text) {
  char pattern[] = "/tmp/tovra-reference-XXXXXX";
  if (!mkdtemp(pattern)) return {};
  const fs::path dir = pattern;
  const fs::path in = dir / "tree.json", out = dir / "out", err = dir / "err";
  std::ofstream(in, std::ios::binary) << tree_text;
  const std::string command = std::string("'") + TOVRA_ANALYZE_BIN + "' " + args + " '" + in.string() +
                              "' > '" + out.string() + "' 2> '" + err.string() + "'";
  const int raw = std::system(command.c_str());
  Run r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  fs::remove_all(dir);
  return r;
}

struct Case {
  std::string file;
  json expect;
};

// A case shows as its file in test listings and failure reports.
void PrintTo(const Case& c, std::ostream* os) { *os << c.file; }

// The cases are listed while the test program starts (and while CTest discovers the tests), so a
// missing or unreadable answer file gives no cases here rather than aborting the program;
// ReferenceData.AnswersAreReadable reports it as a failure.
json load_expected() { return json::parse(slurp(kRoot / "expected.json"), nullptr, false); }

std::vector<Case> load_cases() {
  std::vector<Case> cases;
  const json all = load_expected();
  if (!all.is_array()) return cases;
  for (const json& c : all) {
    cases.push_back({c.at("file").get<std::string>(), c.at("expect")});
  }
  return cases;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name = fs::path(info.param.file).stem().string();
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

void expect_close(double actual, double expected, const json& expect, const char* what) {
  if (expect.contains("rel_tol")) {
    const double tol = expect["rel_tol"].get<double>();
    EXPECT_LE(std::abs(actual - expected), tol * std::abs(expected)) << what << ": " << actual << " vs " << expected;
  } else {
    const double tol = expect.value("abs_tol", 1e-10);
    EXPECT_LE(std::abs(actual - expected), tol) << what << ": " << actual << " vs " << expected;
  }
}

// The tree's stated mean time to failure; without a stated tolerance, one part in a million
// for the static integral (its documented accuracy) and one in a billion for the chain.
void expect_mttf(const json& mttf, const json& expect, bool dynamic) {
  const json& want = expect["mttf"];
  if (want.is_string()) {
    EXPECT_EQ(mttf.at("kind"), want);
    return;
  }
  ASSERT_EQ(mttf.at("kind"), "finite") << mttf;
  const double tol = expect.value("mttf_rel_tol", dynamic ? 1e-9 : 1e-6);
  const double actual = mttf.at("value").get<double>(), expected = want.get<double>();
  EXPECT_LE(std::abs(actual - expected), tol * std::abs(expected)) << "mttf " << actual << " vs " << expected;
}

// The last point of a one-interval curve: the unreliability at task_time.
double unreliability_at_task_time(const std::string& tree_text) {
  const Run r = run_harness("--curve 1", tree_text);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  if (r.status != 0) return NAN;
  const json curve = json::parse(r.out);
  EXPECT_EQ(curve.size(), 2u);
  EXPECT_EQ(curve[0]["t"], 0.0);
  return curve.back().at("unreliability").get<double>();
}

// Every number of a written answer equals the library's, bit for bit.
void expect_reads_back(const json& written, const AnalyzeResult& r) {
  ASSERT_EQ(written.at("min_cut_sets").size(), r.min_cut_sets.size());
  for (std::size_t i = 0; i < r.min_cut_sets.size(); ++i)
    EXPECT_EQ(written["min_cut_sets"][i].get<std::vector<std::string>>(), r.min_cut_sets[i]);
  EXPECT_EQ(written.at("min_path_sets").size(), r.min_path_sets.size());
  if (r.min_path_sets_counted)
    EXPECT_EQ(written.at("min_path_sets_counted").get<std::uint64_t>(), *r.min_path_sets_counted);
  else
    EXPECT_TRUE(written.at("min_path_sets_counted").is_null());
  const auto rows = [](const json& list, const std::vector<ImportanceRow>& expected) {
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(list[i]["event"], expected[i].event);
      EXPECT_EQ(list[i]["value"].get<double>(), expected[i].value);
    }
  };
  rows(written["structural_importance"], r.structural_importance);
  ASSERT_EQ(written["quantitative"].is_null(), !r.quantitative);
  if (r.quantitative) {
    const json& q = written["quantitative"];
    EXPECT_EQ(q["top_probability"].get<double>(), r.quantitative->top_probability);
    EXPECT_EQ(q["cut_set_probability"].get<std::vector<double>>(), r.quantitative->cut_set_probability);
    rows(q["birnbaum"], r.quantitative->birnbaum);
    rows(q["fussell_vesely"], r.quantitative->fussell_vesely);
    rows(q["raw"], r.quantitative->raw);
    rows(q["rrw"], r.quantitative->rrw);
    if (r.quantitative->mttf.kind == Mttf::Kind::Finite) {
      EXPECT_EQ(q["mttf"]["value"].get<double>(), r.quantitative->mttf.value);
    }
  }
  ASSERT_EQ(written["node_probabilities"].size(), r.node_probabilities.size());
  for (std::size_t i = 0; i < r.node_probabilities.size(); ++i) {
    EXPECT_EQ(written["node_probabilities"][i]["node_id"], r.node_probabilities[i].node_id);
    EXPECT_EQ(written["node_probabilities"][i]["prob"].get<double>(), r.node_probabilities[i].prob);
  }
}

void check_case(const Case& c) {
  const std::string text = slurp(kRoot / c.file);
  std::string read_error;
  const std::optional<Tree> tree = read_tree_text(text, &read_error);
  ASSERT_TRUE(tree) << read_error;
  const bool dynamic = is_dynamic(*tree);
  const json& expect = c.expect;

  // The exact method on a chain that is too large: the error, before any other part runs.
  if (expect.contains("exact_error")) {
    json exact = json::parse(text);
    exact["solve_method"] = "exact";
    const Run r = run_harness("", exact.dump());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(json::parse(r.out), json::array({expect["exact_error"]}));
  }

  // The unreliability at stated times, as the top probability at that mission time.
  if (expect.contains("unreliability_at")) {
    for (const auto& [time, value] : expect["unreliability_at"].items()) {
      json at = json::parse(text);
      at["task_time"] = std::stod(time);
      expect_close(unreliability_at_task_time(at.dump()), value.get<double>(), expect, ("unreliability at " + time).c_str());
    }
  }

  if (dynamic && expect.contains("top_probability"))
    expect_close(unreliability_at_task_time(text), expect["top_probability"].get<double>(), expect, "curve at task_time");

  if (dynamic && !expect.contains("auto_falls_back_to_monte_carlo_near") && !expect.contains("exact_error")) {
    // The facade on the Markov chain in process, with the path sets and cut sequences left
    // out, so that the chain's own numbers are checked apart from them.
    Solvers chain_only = default_solvers();
    chain_only.dynamic_path_sets = [](const Tree&) { return SetList{}; };
    chain_only.minimal_cut_sequences = [](const Tree&) {
      return Outcome<std::optional<std::vector<CutSequence>>>(std::vector<CutSequence>{});
    };
    const Outcome<AnalyzeResult> direct = analyze(*tree, chain_only);
    ASSERT_TRUE(std::holds_alternative<AnalyzeResult>(direct));
    const AnalyzeResult& d = std::get<AnalyzeResult>(direct);
    ASSERT_TRUE(d.quantitative);
    if (expect.contains("top_probability")) {
      expect_close(d.quantitative->top_probability, expect["top_probability"].get<double>(), expect, "chain top probability");
    }
    if (expect.contains("mttf")) expect_mttf(json::parse(to_json(d.quantitative->mttf)), expect, true);
    EXPECT_FALSE(d.quantitative->top_probability_std_error);
    EXPECT_FALSE(d.node_probabilities.empty());
  }

  const Run r = run_harness("", text);
  if (expect.contains("error")) {
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(json::parse(r.out), json::array({expect["error"]}));
    return;
  }
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  if (expect.contains("auto_falls_back_to_monte_carlo_near")) {
    // The chain is too large for "auto": a Monte Carlo estimate within 4 standard errors.
    const json q = json::parse(r.out).at("quantitative");
    ASSERT_TRUE(q["top_probability_std_error"].is_number()) << q;
    const double near = expect["auto_falls_back_to_monte_carlo_near"].get<double>();
    EXPECT_LE(std::abs(q["top_probability"].get<double>() - near), 4 * q["top_probability_std_error"].get<double>());
    EXPECT_EQ(q["mttf"], json::parse(R"({"kind":"not_applicable"})"));
    return;
  }
  ASSERT_EQ(r.out.back(), '\n');
  const json result = json::parse(r.out);
  ASSERT_FALSE(result["quantitative"].is_null());
  const json& q = result["quantitative"];
  if (expect.contains("top_probability"))
    expect_close(q["top_probability"].get<double>(), expect["top_probability"].get<double>(), expect, "top probability");
  EXPECT_TRUE(q["top_probability_std_error"].is_null());
  if (expect.contains("min_cut_sets")) {
    EXPECT_EQ(result["min_cut_sets"].size(), expect["min_cut_sets"].get<std::size_t>());
  }
  if (expect.contains("min_path_sets")) {
    EXPECT_EQ(result["min_path_sets"].size(), expect["min_path_sets"].get<std::size_t>());
  }
  // Too many path sets to list: none listed, and their exact count in its own field.
  if (expect.contains("min_path_sets_counted")) {
    EXPECT_TRUE(result["min_path_sets"].empty());
    EXPECT_EQ(result["min_path_sets_counted"], expect["min_path_sets_counted"]);
  } else {
    EXPECT_TRUE(result["min_path_sets_counted"].is_null());
  }
  if (expect.contains("mttf")) expect_mttf(q["mttf"], expect, dynamic);
  if (expect.contains("importance")) {
    const double tol = expect["importance_rel_tol"].get<double>();
    for (const auto& item : expect["importance"].items()) {
      const std::string& event = item.key();
      const json& measures = item.value();
      for (const char* measure : {"birnbaum", "fussell_vesely", "raw", "rrw"}) {
        const json& list = q[measure];
        const auto row = std::find_if(list.begin(), list.end(), [&](const json& x) { return x["event"] == event; });
        ASSERT_NE(row, list.end()) << measure << " " << event;
        const double want = measures[measure].get<double>();
        EXPECT_LE(std::abs((*row)["value"].get<double>() - want), tol * std::abs(want)) << measure << " " << event;
      }
    }
  }

  if (!dynamic) {
    // The same analysis in process: the written answer carries exactly its numbers.
    const Outcome<AnalyzeResult> direct = analyze(*tree);
    ASSERT_TRUE(std::holds_alternative<AnalyzeResult>(direct));
    expect_reads_back(result, std::get<AnalyzeResult>(direct));
    // A static tree's curve ends at its top probability.
    if (tree->task_time && *tree->task_time > 0) {
      EXPECT_NEAR(unreliability_at_task_time(text), q["top_probability"].get<double>(), 1e-15);
    }
  }
}

class ReferenceAnalyze : public ::testing::TestWithParam<Case> {};
TEST_P(ReferenceAnalyze, MatchesItsStatedAnswer) { check_case(GetParam()); }
TEST(ReferenceData, AnswersAreReadable) {
  const json all = load_expected();
  ASSERT_TRUE(all.is_array()) << "cannot read the reference answers in " << kRoot;
  EXPECT_FALSE(all.empty());
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ReferenceAnalyze);
INSTANTIATE_TEST_SUITE_P(Trees, ReferenceAnalyze, ::testing::ValuesIn(load_cases()), case_name);

}  // namespace
}  // namespace tovra
