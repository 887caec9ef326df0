/*
 * Checks the Monte Carlo solver at three levels: the random stream, single trajectories, and whole
 * runs compared with exact answers. A model is read into a tree, a run turns it into an estimate
 * or a list of errors, and the curve call gives unreliability and density at the requested times.
 * Runs start from one fixed seed, so the expected counts depend on the exact number and order of
 * random draws. The strictest test steps the solver's trajectories beside a plain version written
 * here, each with its own copy of the generator state, and then compares a full run with the
 * collected results.
 */
#include "engine/montecarlo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model_read.h"
#include "engine/tests/tree_fixtures.h"

namespace tovra::montecarlo {
namespace {

using test::tree_of;
using test::reference_tree;

// Unwraps the result for tests that expect success. An error list is recorded as a test failure
// with its JSON, and a default estimate is returned so that the calling test can go on; the ASSERT
// macros cannot be used here because they need a void function.
McEstimate estimate(const Tree& tree, std::uint64_t trials) {
  auto r = solve_montecarlo(tree, trials, kSeed);
  if (auto* errors = std::get_if<std::vector<ValidationError>>(&r)) {
    ADD_FAILURE() << to_json(*errors);
    return {};
  }
  return std::get<McEstimate>(r);
}

// The reverse of estimate: a run that succeeds gives an empty list, which then differs from the
// expected errors. Ten trials are enough because the estimate itself is thrown away.
std::vector<ValidationError> errors_of(const Tree& tree) {
  auto r = solve_montecarlo(tree, 10, kSeed);
  auto* errors = std::get_if<std::vector<ValidationError>>(&r);
  return errors ? *errors : std::vector<ValidationError>{};
}

// ∫0^T e^{-x t} dt
double integral_exp(double x, double T) { return std::abs(x) < 1e-15 ? T : -std::expm1(-x * T) / x; }

TEST(SplitMix64, MatchesTheReferenceStream) {
  // SplitMix64 from state 0: the published first outputs are 0xE220A8397B1DCDAF and
  // 0x6E789E6AA1B965F4; the uniform number keeps their upper 53 bits, plus one.
  std::uint64_t state = 0;
  // Shifting by 11 leaves an integer from 0 to 2^53 - 1; adding one and scaling by 2^-53 maps it
  // into (0, 1]. Each such value is exact in a double, so equality can be tested without a
  // tolerance.
  EXPECT_EQ(next_uniform(state), static_cast<double>((0xE220A8397B1DCDAFULL >> 11) + 1) * 0x1.0p-53);
  EXPECT_EQ(next_uniform(state), static_cast<double>((0x6E789E6AA1B965F4ULL >> 11) + 1) * 0x1.0p-53);
  // Each draw adds the same constant to the state, modulo 2^64, so two draws leave twice the
  // constant, wrapped.
  EXPECT_EQ(state, 2 * 0x9E3779B97F4A7C15ULL);
}

TEST(SplitMix64, UniformIsNeverZeroAndCanBeOne) {
  // The state that mixes to 0 gives the smallest value 2^-53; all ones gives exactly 1.
  std::uint64_t s = 0;
  for (int i = 0; i < 1000; ++i) {
    const double u = next_uniform(s);
    // A zero would make the waiting time -log(u) / total infinite, while u = 1 just gives a wait
    // of 0.
    ASSERT_GT(u, 0.0);
    ASSERT_LE(u, 1.0);
  }
}

// With one input the OR fails exactly when X does, so the probability is 0.5.
const char* kCoin = R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["X"]}],
  "events":[{"id":"X","prob":0.5}],"task_time":1})";

TEST(MonteCarlo, CoinTreeGivesTheFixedCounts) {
  const Tree tree = tree_of(kCoin);
  const McEstimate e10 = estimate(tree, 10);
  // The seed's first ten trajectories hold 4 failures. The standard error is sqrt(0.4 * 0.6 / 10)
  // = 0.1549, dividing by the number of trials and not by one less.
  EXPECT_EQ(e10.probability, 0.4);
  EXPECT_NEAR(e10.std_error, 0.1549193, 1e-7);
  EXPECT_EQ(estimate(tree, 100).probability, 0.51);
  EXPECT_EQ(estimate(tree, 1000).probability, 0.505);

  // The first failing trajectory of the stream.
  const StepRules rules(tree);
  const auto active = rules.active_events(1.0);
  ASSERT_EQ(active.size(), 1u);
  // A probability is turned into the constant rate that reaches it at the task time: 1 - e^(-rate
  // * 1) = 0.5 gives rate = ln 2.
  EXPECT_DOUBLE_EQ(active[0].rate, std::log(2.0));
  std::uint64_t gen = kSeed;
  Trajectory first;
  // The generator state carries on from one trajectory to the next, as it does within a run. Since
  // 4 of the first 10 trajectories fail, the loop finds one within its limit.
  for (int i = 0; i < 10 && !first.failed; ++i) first = simulate_once(rules, active, gen, 1.0);
  ASSERT_TRUE(first.failed);
  EXPECT_NEAR(first.time, 0.5615313882818502, 1e-15);
}

// Every call starts again from the seed it is given, so nothing may carry over between calls.
// Equality is exact because even a changed order of additions would show in the last bits.
TEST(MonteCarlo, RunsRepeatExactly) {
  const Tree tree = reference_tree("galileo/dft_spare4.json");
  const McEstimate a = estimate(tree, 3000);
  const McEstimate b = estimate(tree, 3000);
  EXPECT_EQ(a.probability, b.probability);
  EXPECT_EQ(a.std_error, b.std_error);
  auto c1 = std::get<CurveValues>(solve_montecarlo_curve_with_density(tree, 3000, kSeed, {0, 1, 2}));
  auto c2 = std::get<CurveValues>(solve_montecarlo_curve_with_density(tree, 3000, kSeed, {0, 1, 2}));
  EXPECT_EQ(c1.unreliability, c2.unreliability);
  EXPECT_EQ(c1.density, c2.density);
}

TEST(MonteCarlo, EdgeCases) {
  // Top failed from the start: every trajectory fails at 0 without drawing.
  for (const char* json : {
           R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["X","H"]}],
               "events":[{"id":"X","rate":1}],"houses":[{"id":"H","state":true}],"task_time":1})",
           R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["X"]}],
               "events":[{"id":"X","prob":1}],"task_time":1})"}) {
    const Tree tree = tree_of(json);
    const McEstimate e = estimate(tree, 50);
    EXPECT_EQ(e.probability, 1.0);
    EXPECT_EQ(e.std_error, 0.0);
    auto c = std::get<CurveValues>(solve_montecarlo_curve_with_density(tree, 50, kSeed, {0, 0.5, 1}));
    // A failure at time 0 already counts at time 0, so the curve is 1 from its first point.
    EXPECT_EQ(c.unreliability, (std::vector<double>{1, 1, 1}));
    // All failure times coincide at 0, which leaves no spread for a bandwidth, so the density is 0
    // although every trajectory failed.
    EXPECT_EQ(c.density, (std::vector<double>{0, 0, 0}));
  }
  // Nothing can fail.
  for (const char* json : {
           R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["X","Y"]}],
               "events":[{"id":"X","prob":0},{"id":"Y","prob":0}],"task_time":1})",
           R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["X","Y"]}],
               "events":[{"id":"X","rate":0},{"id":"Y","rate":0,"prob":0.5}],"task_time":1})"}) {
    const Tree tree = tree_of(json);
    const McEstimate e = estimate(tree, 50);
    // In the second tree Y has both a rate of 0 and a probability of 0.5; the result of 0 shows
    // that the given rate wins.
    EXPECT_EQ(e.probability, 0.0);
    EXPECT_EQ(e.std_error, 0.0);
    auto c = std::get<CurveValues>(solve_montecarlo_curve_with_density(tree, 50, kSeed, {0, 1}));
    EXPECT_EQ(c.unreliability, (std::vector<double>{0, 0}));
    EXPECT_EQ(c.density, (std::vector<double>{0, 0}));
  }
  // Zero trials count as one for the division.
  const Tree coin = tree_of(kCoin);
  const McEstimate zero = estimate(coin, 0);
  EXPECT_EQ(zero.probability, 0.0);
  EXPECT_EQ(zero.std_error, 0.0);
  auto c0 = std::get<CurveValues>(solve_montecarlo_curve_with_density(coin, 0, kSeed, {0, 1}));
  EXPECT_EQ(c0.unreliability, (std::vector<double>{0, 0}));
  EXPECT_EQ(c0.density, (std::vector<double>{0, 0}));
  // An empty list of times.
  auto ce = std::get<CurveValues>(solve_montecarlo_curve_with_density(coin, 10, kSeed, {}));
  EXPECT_TRUE(ce.unreliability.empty());
  EXPECT_TRUE(ce.density.empty());
  // The coin's 10 trials hold 4 failures; a time equal to a failure time counts it.
  const StepRules rules(coin);
  const auto active = rules.active_events(1.0);
  std::uint64_t gen = kSeed;
  Trajectory first;
  while (!first.failed) first = simulate_once(rules, active, gen, 1.0);
  // The first two times are neighbouring doubles around one failure time, so the step between them
  // is that single failure, 1 of 10 trials. This failure is the first in the stream, not
  // necessarily the earliest in time.
  auto c10 = std::get<CurveValues>(solve_montecarlo_curve_with_density(
      coin, 10, kSeed, {std::nextafter(first.time, 0.0), first.time, 1}));
  // The exact comparison depends on rounding: 0.1 - 0 and 0.2 - 0.1 both give 0.1 in doubles, but
  // 0.3 - 0.2 does not. It therefore relies on how many failures the seed puts before this one.
  EXPECT_EQ(c10.unreliability[1] - c10.unreliability[0], 0.1);
  EXPECT_EQ(c10.unreliability[2], 0.4);
}

TEST(MonteCarlo, Errors) {
  const std::string gates_17 = [] {
    std::string g, e;
    for (int i = 0; i < 17; ++i) {
      const std::string n = std::to_string(i);
      g += R"({"id":"S)" + n + R"(","gate":{"type":"spare"},"inputs":["P)" + n + R"(","Q)" + n + R"("]},)";
      e += R"({"id":"P)" + n + R"(","rate":1},{"id":"Q)" + n + R"(","rate":1},)";
    }
    std::string inputs;
    for (int i = 0; i < 17; ++i) inputs += (i ? ",\"S" : "\"S") + std::to_string(i) + "\"";
    g += R"({"id":"T","gate":{"type":"or"},"inputs":[)" + inputs + R"(]},)";
    // A and B feed no other gate; they raise the number of gates to 20, so that counting all gates
    // would give a different number from counting the spare gates.
    g += R"({"id":"A","gate":{"type":"and"},"inputs":["P0"]},{"id":"B","gate":{"type":"and"},"inputs":["P1"]})";
    // Each event was written with a comma after it, and JSON allows none after the last. The gate
    // list needs no such step because B is added without one.
    e.pop_back();
    return R"({"top":"T","gates":[)" + g + R"(],"events":[)" + e + R"(],"task_time":1})";
  }();
  // 20 gates, 17 of them spare gates: the count is that of the spare gates.
  EXPECT_EQ(errors_of(tree_of(gates_17)), std::vector<ValidationError>{ValidationError::too_many_states(17)});

  for (const char* json : {
           R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["X"]}],"events":[{"id":"X","prob":0.5}]})",
           R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["X"]}],"events":[{"id":"X","prob":0.5}],"task_time":0})",
           R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["X"]}],"events":[{"id":"X","prob":0.5}],"task_time":-1})"}) {
    // An absent, a zero and a negative task time all give the same error.
    EXPECT_EQ(errors_of(tree_of(json)), std::vector<ValidationError>{ValidationError::missing_task_time()}) << json;
    // The curve call has to refuse the same trees, even when the one time asked for is 0.
    auto c = solve_montecarlo_curve_with_density(tree_of(json), 10, kSeed, {0});
    ASSERT_TRUE(std::holds_alternative<std::vector<ValidationError>>(c));
  }
}

TEST(KernelDensity, FourFailureTimes) {
  // The expected values fit a spread of 1 / 1.34 = 0.746, from quartiles 2 and 3, which is below
  // the standard deviation of 1.291. The bandwidth is then 0.9 * 0.746 * 4^-0.2 = 0.509.
  const auto d = kde_density({1, 2, 3, 4}, 4, {2.5, 0});
  EXPECT_NEAR(d[0], 0.2469925, 1e-7);
  // At time 0 each kernel coincides with its mirror image, so the sum doubles: 2 * (0.1452 +
  // 0.0004) / (0.509 * 2.5066 * 4) = 0.0571.
  EXPECT_NEAR(d[1], 0.0570647, 1e-7);
  // One failure, or all at one time: no bandwidth, no density.
  EXPECT_EQ(kde_density({1}, 4, {0, 1}), (std::vector<double>{0, 0}));
  EXPECT_EQ(kde_density({2, 2, 2}, 4, {0, 2}), (std::vector<double>{0, 0}));
  // The skipped far terms are exactly the ones that would add zero.
  const auto far = kde_density({1, 2, 3, 4, 1e6}, 5, {2.5, 1e6, 5e5});
  EXPECT_GT(far[0], 0);
  EXPECT_GT(far[1], 0);
  // This also depends on the narrow spread being chosen. The standard deviation is about 447000,
  // and a bandwidth built from it would leave a clearly positive density halfway to the outlier.
  EXPECT_EQ(far[2], 0);
}

TEST(KernelDensity, BandwidthTakesTheSmallerSpread) {
  // IQR 0 (most values equal): s = sd. h = 0.9 sd k^-0.2.
  const std::vector<double> f{1, 1, 1, 1, 1, 1, 1, 10};
  double mean = 17.0 / 8, ss = 0;
  for (double x : f) ss += (x - mean) * (x - mean);
  // The squared deviations sum to 70.875, so the standard deviation is sqrt(70.875 / 7) = 3.182
  // and h is about 1.889. Taking the zero quartile range as the smaller spread would give h = 0
  // and a division by zero.
  const double h = 0.9 * std::sqrt(ss / 7) * std::pow(8.0, -0.2);
  double sum = 0;
  // Each failure time adds a kernel at x and its mirror image at -x, which returns the mass that
  // would otherwise fall below time 0.
  for (double x : f) sum += std::exp(-0.5 * ((3 - x) / h) * ((3 - x) / h)) + std::exp(-0.5 * ((3 + x) / h) * ((3 + x) / h));
  // The constant is sqrt(2 pi), which normalises the Gaussian kernel; the 8 is the number of
  // trials passed as the second argument.
  EXPECT_DOUBLE_EQ(kde_density(f, 8, {3})[0], sum / (h * 2.5066282746310002 * 8));
}

// Small trees with closed forms: the estimate lies within 4 standard errors.
TEST(MonteCarlo, ClosedFormsWithinFourStandardErrors) {
  const double T = 1.0;
  const double a = 1.2, b = 0.8;
  struct Case {
    const char* name;
    std::string json;
    double exact;
  };
  // The distribution of the sum of two exponential times. It divides by y - x, so the two rates
  // must differ.
  auto cdf_hypo = [&](double x, double y) {  // X then Y, both by T
    return 1 - (y * std::exp(-x * T) - x * std::exp(-y * T)) / (y - x);
  };
  // Adds the two orders of failure. Both units survive to t with probability e^(-c t). In the
  // first term the primary fails at t and the spare then runs at its full rate ls; in the second
  // the dormant spare fails first, at rate d * ls, and the primary follows by T.
  auto warm = [&](double lp, double ls, double d) {
    const double c = lp + d * ls;
    return lp * (integral_exp(c, T) - std::exp(-ls * T) * integral_exp(c - ls, T)) +
           d * ls * (integral_exp(c, T) - std::exp(-lp * T) * integral_exp(c - lp, T));
  };
  auto p = [&](double r) { return -std::expm1(-r * T); };
  const std::string ev = R"("events":[{"id":"A","rate":1.2},{"id":"B","rate":0.8},{"id":"C","rate":0.5}],"task_time":1})";
  // The less obvious formulas: for pand, p(b) is the chance that B fails by T, and b / (a + b) *
  // p(a + b) the chance that B does so before A, which leaves A first. For the vote, adding the
  // three pairs counts the triple three times, so it is taken off twice. In both fdep cases the
  // top survives only if C survives on its own and A and B have not both failed.
  const Case cases[] = {
      {"pand", R"({"top":"G","gates":[{"id":"G","gate":{"type":"pand"},"inputs":["A","B"]}],)" + ev,
       p(b) - b / (a + b) * p(a + b)},
      {"cold spare", R"({"top":"G","gates":[{"id":"G","gate":{"type":"spare"},"inputs":["A","B"]}],)" + ev,
       cdf_hypo(a, b)},
      {"warm spare", R"({"top":"G","gates":[{"id":"G","gate":{"type":"spare"},"inputs":["A","B"]}],
          "events":[{"id":"A","rate":1.2},{"id":"B","rate":0.8,"dormancy":0.5}],"task_time":1})",
       warm(a, b, 0.5)},
      {"seq", R"({"top":"G","gates":[{"id":"G","gate":{"type":"seq"},"inputs":["A","B"]}],)" + ev,
       cdf_hypo(a, b)},
      {"fdep", R"({"top":"G","gates":[{"id":"G","gate":{"type":"and"},"inputs":["A","B"]},
          {"id":"F","gate":{"type":"fdep"},"inputs":["C","A","B"]}],)" + ev,
       1 - (1 - p(0.5)) * (1 - p(a) * p(b))},
      {"fdep gate trigger", R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["C"]},
          {"id":"K","gate":{"type":"and"},"inputs":["A","B"]},
          {"id":"F","gate":{"type":"fdep"},"inputs":["K","C"]}],)" + ev,
       1 - (1 - p(0.5)) * (1 - p(a) * p(b))},
      {"reference to fdep never fails", R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["A","F"]},
          {"id":"F","gate":{"type":"fdep"},"inputs":["C","B"]}],)" + ev,
       p(a)},
      {"static vote", R"({"top":"G","gates":[{"id":"G","gate":{"type":"vote","k":2},"inputs":["A","B","C"]}],)" + ev,
       p(a) * p(b) + p(a) * p(0.5) + p(b) * p(0.5) - 2 * p(a) * p(b) * p(0.5)},
  };
  for (const Case& c : cases) {
    const McEstimate e = estimate(tree_of(c.json), 20000);
    // Without any spread in the outcomes the bound below would shrink to zero and say nothing
    // about the sampling.
    EXPECT_GT(e.std_error, 0) << c.name;
    // For the pand case, with an exact value of about 0.205, the standard error is near 0.0029 and
    // the margin near 0.011. The fixed seed makes the outcome the same on every run.
    EXPECT_LE(std::abs(e.probability - c.exact), 4 * e.std_error)
        << c.name << ": " << e.probability << " vs " << c.exact << " (se " << e.std_error << ")";
  }
}

TEST(MonteCarlo, CurveFollowsTheExactUnreliabilityAndDensity) {
  // One event with rate 1 over T = 2: unreliability 1 - e^-t, density e^-t (the reflected
  // kernel keeps the mass near 0).
  const Tree tree = tree_of(R"({"top":"G","gates":[{"id":"G","gate":{"type":"or"},"inputs":["X"]}],
      "events":[{"id":"X","rate":1}],"task_time":2})");
  const std::uint64_t n = 20000;
  const std::vector<double> times{0, 0.5, 1, 1.5};
  auto c = std::get<CurveValues>(solve_montecarlo_curve_with_density(tree, n, kSeed, times));
  for (std::size_t i = 0; i < times.size(); ++i) {
    const double u = -std::expm1(-times[i]);
    const double se = std::sqrt(u * (1 - u) / static_cast<double>(n));
    // At time 0 both u and its standard error are 0, so the small constant is the whole margin
    // there.
    EXPECT_LE(std::abs(c.unreliability[i] - u), 4 * se + 1e-12) << times[i];
    // Time 0 is left out because the mirrored estimate is flat there while e^-t falls with slope
    // -1, so the smoothing error is largest at that point.
    if (times[i] > 0) {
      // The margin is tight enough to show that the density is divided by all trials. Dividing by
      // the failures, about 86% of them, would give 0.425 at time 1 in place of 0.368.
      EXPECT_NEAR(c.density[i], std::exp(-times[i]), 0.05) << times[i];
    }
  }
  EXPECT_EQ(c.unreliability[0], 0.0);
}

// Reference trees with exact answers: Monte Carlo lies within 4 standard errors.
TEST(MonteCarlo, ReferenceTreesWithinFourStandardErrors) {
  struct Case {
    const char* file;
    double exact;
  };
  const Case cases[] = {
      {"galileo/dft_pand.json", 0.05434443602297121},  {"galileo/dft_fdep.json", 0.77686983985157},
      {"galileo/dft_fdep4.json", 0.6012800860279357},  {"galileo/dft_fdep5.json", 0.15481812174617504},
      {"galileo/dft_seq.json", 0.09020401043104952},   {"galileo/dft_seq5.json", 0.0},
      {"galileo/dft_spare2.json", 0.2905027468792965}, {"galileo/dft_spare3.json", 0.4660673245748119},
      {"galileo/dft_spare4.json", 0.012730707829385669}, {"galileo/dft_spare6.json", 0.469371270206052},
      {"galileo/dft_spare7.json", 0.06108774525354485}, {"galileo/dft_spare_dc.json", 0.9426720758616327},
      {"galileo/dft_mcs.json", 0.9984947969304079},    {"galileo/dft_voting3.json", 0.3496529873384386},
      {"galileo/dft_hecs.json", 0.511728745410618},
  };
  for (const Case& c : cases) {
    const McEstimate e = estimate(reference_tree(c.file), 20000);
    // For the tree whose exact answer is 0, a run without failures has a standard error of 0, and
    // the small constant absorbs rounding.
    EXPECT_LE(std::abs(e.probability - c.exact), 4 * e.std_error + 1e-12)
        << c.file << ": " << e.probability << " vs " << c.exact << " (se " << e.std_error << ")";
  }
}

TEST(MonteCarlo, TwoHecsWithTheDefaultTrials) {
  const Tree tree = reference_tree("galileo/dft_hecs_2_2.json");
  const McEstimate e = estimate(tree, trials_of(tree));
  // Such a rare failure needs the large default: 200000 trials give about 44 failures, where 20000
  // would give about 4.
  EXPECT_EQ(trials_of(tree), 200000u);
  EXPECT_GT(e.std_error, 0);
  EXPECT_LE(std::abs(e.probability - 0.00021997582), 4 * e.std_error)
      << e.probability << " (se " << e.std_error << ")";
}

// The trajectory as the rules describe it, step by step, with the top gate evaluated afresh
// after every failure: the engine's run (gate values kept up to date incrementally, candidates
// with rate 0 passed over) must draw the same numbers and end the same way.
Trajectory literal_trajectory(const StepRules& rules, const std::vector<markov::ActiveEvent>& active,
                              std::uint64_t& gen, double task_time) {
  MarkovState s = rules.start_state();
  // Returning before any draw matters, since one extra number here would shift every later
  // trajectory.
  if (rules.top(s)) return {true, 0.0};
  double t = 0;
  for (;;) {
    std::vector<std::pair<std::uint32_t, double>> cand;
    double total = 0;
    // The order of the active events is part of the result: it fixes both the rounding of the
    // total and which event a given random number selects.
    for (const auto& [e, r] : active) {
      if (!rules.enabled(s, e)) continue;
      // The rate depends on the current claims, so it is worked out again after each failure.
      const double rate = rules.state_rate(s.claims, e, r);
      if (!(rate > 0)) continue;
      cand.emplace_back(e, rate);
      total += rate;
    }
    // With nothing left to fail, the time returned is that of the last failure, or 0, and no
    // number is drawn. The exit below instead returns a time beyond the task time.
    if (cand.empty()) return {false, t};
    // The wait until the first of several exponential events is itself exponential, with the sum
    // of their rates.
    t = t - std::log(next_uniform(gen)) / total;
    // Leaving here uses one draw; the second, which picks the event, is taken only when the
    // failure falls within the task time.
    if (t > task_time) return {false, t};
    double x = next_uniform(gen) * total;
    // The last candidate is the fallback: a draw of exactly 1 makes x equal to the total, and the
    // subtractions round, so the loop may end without a choice.
    std::uint32_t chosen = cand.back().first;
    for (const auto& [e, rate] : cand) {
      // Picks an event in proportion to its rate. With rates 0.3 and 0.2 and x = 0.4, the first is
      // passed, x becomes 0.1, and the second is chosen.
      if (rate > x) {
        chosen = e;
        break;
      }
      x -= rate;
    }
    rules.fail(s, chosen);
    if (rules.top(s)) return {true, t};
  }
}

TEST(MonteCarlo, RunMatchesTheLiteralTrajectory) {
  std::vector<Tree> trees;
  for (const char* f : {"galileo/dft_spare_dc.json", "galileo/dft_hecs.json", "galileo/dft_fdep5.json",
                        "galileo/dft_seq5.json", "galileo/dft_mcs.json", "galileo/dft_spare7.json",
                        "galileo/dft_motorbike.json", "static/aralia_chinese.json"})
    trees.push_back(reference_tree(f));
  // Must come before the next push_back, while the static tree is still the last one.
  trees.back().task_time = 1.0;  // the static tree gives probabilities only
  // Gate triggers, a pand over a gate, shared spares and a vote.
  trees.push_back(tree_of(R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["V","P","S1"]},
      {"id":"V","gate":{"type":"vote","k":2},"inputs":["a","b","S2","K"]},
      {"id":"P","gate":{"type":"pand"},"inputs":["K","c"]},{"id":"K","gate":{"type":"and"},"inputs":["a","d"]},
      {"id":"S1","gate":{"type":"spare"},"inputs":["p1","s"]},{"id":"S2","gate":{"type":"spare"},"inputs":["p2","s"]},
      {"id":"F","gate":{"type":"fdep"},"inputs":["K","p1"]}],
      "events":[{"id":"a","rate":0.3},{"id":"b","rate":0.2},{"id":"c","rate":0.5},{"id":"d","rate":0.4},
      {"id":"p1","rate":0.2},{"id":"p2","rate":0.3},{"id":"s","rate":0.4,"dormancy":0.2}],"task_time":2})"));
  for (const Tree& tree : trees) {
    const StepRules rules(tree);
    const double T = tree.task_time.value_or(1.0);
    const auto active = rules.active_events(T);
    // Two states with the same seed, so each version draws its own copy of one stream.
    std::uint64_t g1 = kSeed, g2 = kSeed;
    std::uint64_t fails = 0;
    std::vector<double> failure_times;
    for (int i = 0; i < 3000; ++i) {
      const Trajectory a = simulate_once(rules, active, g1, T);
      const Trajectory b = literal_trajectory(rules, active, g2, T);
      ASSERT_EQ(a.failed, b.failed) << tree.top << " trajectory " << i;
      // Exact equality requires both versions to add the rates in the same order.
      ASSERT_EQ(a.time, b.time) << tree.top << " trajectory " << i;
      // Equal states prove that both took the same number of draws, so a mismatch is reported at
      // the trajectory where it begins and not at a later one.
      ASSERT_EQ(g1, g2);
      fails += a.failed ? 1 : 0;
      if (b.failed) failure_times.push_back(b.time);
    }
    const auto r = std::get<McEstimate>(solve_montecarlo(tree, 3000, kSeed));
    // The run starts from the same seed, so its 3000 trajectories are the ones just stepped
    // through, and the failure count must agree exactly.
    EXPECT_EQ(r.probability, static_cast<double>(fails) / 3000);
    // One run keeps states between its trajectories: its failure times must be the literal
    // ones, read back from the curve at each of them and just below.
    std::sort(failure_times.begin(), failure_times.end());
    std::vector<double> times;
    for (double t : failure_times) {
      times.push_back(std::nextafter(t, 0.0));
      times.push_back(t);
    }
    const auto curve = std::get<CurveValues>(solve_montecarlo_curve_with_density(tree, 3000, kSeed, times));
    for (std::size_t j = 0; j < times.size(); ++j) {
      // upper_bound counts the failure times up to and including times[j], so a failure is counted
      // at its own time but not at the double just below it. Equal failure times are counted
      // together.
      const auto upto = std::upper_bound(failure_times.begin(), failure_times.end(), times[j]) - failure_times.begin();
      ASSERT_EQ(curve.unreliability[j], static_cast<double>(upto) / 3000) << tree.top << " at " << times[j];
    }
  }
}

TEST(MonteCarlo, TrialsDefault) {
  Tree tree = tree_of(kCoin);
  EXPECT_EQ(trials_of(tree), 200000u);
  tree.mc_trials = 0;
  // A trial count of 0 in the tree is treated like an absent one and gives the default.
  EXPECT_EQ(trials_of(tree), 200000u);
  tree.mc_trials = 7;
  EXPECT_EQ(trials_of(tree), 7u);
  // The expected counts and the first failure time of the coin tree hold for this seed, so
  // changing it means working them out again.
  EXPECT_EQ(kSeed, 1311768467463790320ULL);
}

}  // namespace
}  // namespace tovra::montecarlo
