// The analysis facade: `analyze` (validation, then the static exact path on the tree's BDD, the
// static Monte Carlo path or the dynamic path), `analyze_curve` (the unreliability curve with
// its density), the static mean time to failure and the helpers they share. Needs validate.h,
// build.h, mcs.h, prob.h and the solver table of solvers.h. Keeps nothing between calls and
// answers limits as ValidationError lists, never as exceptions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/model.h"
#include "engine/results.h"
#include "engine/solvers.h"
#include "engine/validation_error.h"

namespace tovra {

// Monte Carlo trials when `mc_trials` is absent or 0, and the fixed simulation seed.
inline constexpr std::uint32_t kDefaultMcTrials = 200000;
inline constexpr std::uint64_t kMcSeed = 0x123456789ABCDEF0;

// The trials of a Monte Carlo run of this tree.
std::uint32_t mc_trials(const Tree& tree);

// The full analysis of one tree, or the list of errors that stops it: the validation list, or
// the one limit error of the solution (too_many_cut_sets, too_many_states, ...).
Outcome<AnalyzeResult> analyze(const Tree& tree);
// The same with another solver table (tests).
Outcome<AnalyzeResult> analyze(const Tree& tree, const Solvers& solvers);

// An analysis whose static cut sets and path sets are kept as indexed lists: on the static exact
// path `cut_sets` and `path_sets` are set and the record's min_cut_sets and min_path_sets are
// left empty (`path_sets` is absent when the path sets are too many to list and the record
// gives their count); elsewhere they are absent and the record holds everything.
struct IndexedAnalysis {
  AnalyzeResult result;
  std::optional<IndexedSets> cut_sets;
  std::optional<IndexedSets> path_sets;
};
Outcome<IndexedAnalysis> analyze_indexed(const Tree& tree);
Outcome<IndexedAnalysis> analyze_indexed(const Tree& tree, const Solvers& solvers);

// The quantitative part of a Monte Carlo run: probability and standard error, empty lists and
// a not-applicable mean time to failure.
Outcome<Quantitative> mc_quantitative(const Tree& tree, const Solvers& solvers);

// The ids of the events with neither `prob` nor `rate`, in `events` order.
std::vector<std::string> missing_prob_events(const std::vector<BasicEvent>& events);

// Every basic event with its probability (in `events` order), then every gate except fdep gates
// with the exact probability of its own diagram (in `gates` order). House events get no row.
std::vector<NodeProb> node_probabilities_static(const Tree& tree, const std::vector<double>& q);

// Mean time to failure of a validated static tree: not applicable unless every event has a
// rate and some rate is positive, infinite when the top event does not occur with every
// positive-rate event failed, else the integral of the reliability up to 23 / smallest rate.
Mttf static_mttf(const Tree& tree);

// Unreliability and its exact time derivative at each time, on one diagram of a static tree.
CurveValues static_curve_with_density(const Tree& tree, const std::vector<double>& times);

// The times of a curve of `points` intervals over [0, task_time] (0 intervals count as 1).
std::vector<double> curve_times(double task_time, std::uint64_t points);

// The unreliability curve at points + 1 times (an empty list when some event lacks data), or
// the list of errors: validation's, [missing_task_time] for an absent or non-positive
// task_time, or the chosen solver's.
Outcome<std::vector<CurvePoint>> analyze_curve(const Tree& tree, std::uint64_t points);
Outcome<std::vector<CurvePoint>> analyze_curve(const Tree& tree, std::uint64_t points,
                                               const Solvers& solvers);

}  // namespace tovra
