// Speed of the Markov chain: exploration, top probability, mean time to failure, curve and node
// probabilities on the Galileo reference trees and on a generated chain of 4096 states and
// 24576 transitions (target: exploration + probability + mean time well under 50 ms), the same
// chain over a mission time far beyond its time scale and its 100001-point curve (target: under
// 2 s each), and the refusal of a chain that reaches the uniformization step cap.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/markov.h"
#include "engine/markov_solve.h"
#include "engine/tests/markov_tree_json.h"

namespace {

using namespace tovra;
using namespace tovra::markov;

// AND of 12 events with distinct rates: 2^12 = 4096 states, 12 x 2^11 = 24576 transitions.
Tree chain_4096() {
  Tree t = testing_support::make_tree("T", {testing_support::gate("T", GateKind::And, {})}, {}, 1.0);
  for (int i = 0; i < 12; ++i) {
    const std::string id = "e" + std::to_string(i);
    t.gates[0].inputs.push_back(id);
    t.events.push_back(testing_support::rated(id, 0.5 + 0.1 * i));
  }
  return t;
}

// The same chain with a mission time far beyond its time scale (Lambda x T about 10^7).
Tree chain_4096_long() {
  Tree t = chain_4096();
  t.task_time = 800000.0;
  return t;
}

Tree reference(const char* file) {
  return testing_support::read_tree_file(std::string(TOVRA_REFERENCE_DIR) + "/galileo/" + file);
}

void BM_Explore4096(benchmark::State& st) {
  const Tree t = chain_4096();
  for (auto _ : st) {
    const MarkovModel m(t);
    auto s = m.build_state_space_impl(true, 1.0);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_Explore4096)->Unit(benchmark::kMillisecond);

void BM_ProbabilityAndMttf4096(benchmark::State& st) {
  const Tree t = chain_4096();
  for (auto _ : st) {
    ChainSolver solver(t);
    auto p = solver.top_probability();
    auto m = solver.mttf();
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_ProbabilityAndMttf4096)->Unit(benchmark::kMillisecond);

// A curve of `points` + 1 times over the chain's mission time. Over the long mission the
// memory holds two sums per time, not a distribution.
void BM_Curve4096(benchmark::State& st, Tree (*make)(), int points) {
  const Tree t = make();
  std::vector<double> times;
  for (int i = 0; i <= points; ++i) times.push_back(i * *t.task_time / points);
  for (auto _ : st) {
    ChainSolver solver(t);
    auto c = solver.curve(times);
    benchmark::DoNotOptimize(c);
  }
}

BENCHMARK_CAPTURE(BM_Curve4096, 61Points, &chain_4096, 60)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Curve4096, 100001PointsLongMission, &chain_4096_long, 100000)->Unit(benchmark::kMillisecond);

// Uniformization that settles long before the end of its Poisson window.
void BM_ProbabilityLongMission4096(benchmark::State& st) {
  const Tree t = chain_4096_long();
  for (auto _ : st) {
    ChainSolver solver(t);
    auto p = solver.top_probability();
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_ProbabilityLongMission4096)->Unit(benchmark::kMillisecond);

// A chain that never settles within the step cap (a fast and a very slow event): how fast the
// refusal comes.
void BM_StepCapRefused(benchmark::State& st) {
  const Tree t = testing_support::make_tree(
      "T", {testing_support::gate("T", GateKind::And, {"a", "b"})},
      {testing_support::rated("a", 1e6), testing_support::rated("b", 1e-6)}, 1e3);
  for (auto _ : st) {
    auto p = solve(t);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_StepCapRefused)->Unit(benchmark::kMillisecond);

void BM_Reference(benchmark::State& st, const char* file) {
  const Tree t = reference(file);
  for (auto _ : st) {
    ChainSolver solver(t);
    auto p = solver.top_probability();
    auto m = solver.mttf();
    auto n = solver.node_probabilities();
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(m);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK_CAPTURE(BM_Reference, hecs, "dft_hecs.json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reference, mcs, "dft_mcs.json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reference, motorbike, "dft_motorbike.json")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Reference, spare_dc, "dft_spare_dc.json")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Reference, seq5, "dft_seq5.json")->Unit(benchmark::kMicrosecond);

// The too-large chain of two HECS: how fast the refusal comes.
void BM_TwoHecsRefused(benchmark::State& st) {
  const Tree t = reference("dft_hecs_2_2.json");
  for (auto _ : st) {
    auto p = solve(t);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_TwoHecsRefused)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
