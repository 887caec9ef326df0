// Monte Carlo estimation of the top-event probability and of the unreliability curve with its
// kernel density, by sampling failure trajectories of the tree's failure chain (Gillespie's
// direct method) without building the chain. Needs validate.h and step_rules.h. Never uses
// threads or shared state: every run draws from one SplitMix64 stream, trajectory after
// trajectory, so the same tree, trial count and seed always give the same numbers.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/model.h"
#include "engine/results.h"
#include "engine/step_rules.h"
#include "engine/validation_error.h"

namespace tovra::montecarlo {

// The fixed simulation seed and trial count of every Monte Carlo run of the engine.
inline constexpr std::uint64_t kSeed = 0x123456789ABCDEF0ULL;
inline constexpr std::uint32_t kDefaultTrials = 200000;

// The tree's `mc_trials`, or 200000 when it is absent or 0.
std::uint32_t trials_of(const Tree& tree);

// SplitMix64: advances the state and returns a uniform number in (0, 1]: never 0, so its
// logarithm is finite; exactly 1 is possible.
double next_uniform(std::uint64_t& state);

struct Trajectory {
  bool failed = false;  // the top gate failed within the mission time
  double time = 0;      // the clock at the end of the trajectory
};

// One trajectory from the chain's start state; draws from `state` and advances it.
Trajectory simulate_once(const StepRules& rules,
                         const std::vector<markov::ActiveEvent>& active,
                         std::uint64_t& state, double task_time);

// Validation errors, [missing_task_time] without a positive finite task time, or
// [too_many_states] (count: the number of registered spare gates) beyond 16 spare gates.
Outcome<McEstimate> solve_montecarlo(const Tree& tree, std::uint64_t trials, std::uint64_t seed);
Outcome<CurveValues> solve_montecarlo_curve_with_density(const Tree& tree, std::uint64_t trials,
                                                std::uint64_t seed,
                                                const std::vector<double>& times);

// Gaussian kernel density of the failure times (trajectory order), reflected at 0, scaled by
// the number of trials so that it integrates to failures / trials. Bandwidth
// 0.9 x min(sd, IQR / 1.34) x k^-0.2; all zeros with fewer than two failures or no usable
// bandwidth. Terms whose exponential underflows to zero are skipped.
std::vector<double> kde_density(const std::vector<double>& failure_times, std::uint64_t trials,
                                const std::vector<double>& times);

}  // namespace tovra::montecarlo
