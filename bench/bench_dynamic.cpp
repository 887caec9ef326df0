// Speed of the dynamic engine beside the chain: Monte Carlo with 200000 trials on a generated
// tree of 64 events and 100 gates (target: under 0.2 s), its curve with the kernel
// density at 61 times, the support tree's path sets, and the minimal cut sequences of the
// Galileo reference trees.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cutseq.h"
#include "engine/model_read.h"
#include "engine/montecarlo.h"
#include "engine/support.h"

namespace {

using namespace tovra;

// Callers read before their timing loop, so neither the file access nor the parsing is measured. A
// parse error throws with the path in front.
Tree read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  auto tree = read_tree_text(text.str(), &error);
  if (!tree) throw std::runtime_error(path + ": " + error);
  return *tree;
}

// 64 events, 100 gates: 88 static gates (or, and, 2-of-3 vote) over events and later gates,
// then 4 pand, 3 spare, 3 seq and 2 fdep gates over basic events. Fixed, so runs compare.
Tree generated_tree() {
  // A linear congruential generator whose product wraps modulo 2^64. The shift drops the low bits,
  // which repeat with short periods in such a generator. Adding, removing or reordering a draw
  // changes all later ones, and so the tree being measured.
  std::uint64_t s = 42;
  auto next = [&](std::uint64_t n) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return (s >> 33) % n;
  };
  Tree t;
  t.top = "G0";
  t.task_time = 1000;
  for (int i = 0; i < 64; ++i) {
    // The third value runs from 1e-5 (draw 0) to 2e-4 (draw 19).
    BasicEvent e{"E" + std::to_string(i), std::nullopt, 1e-5 * static_cast<double>(1 + next(20)), 0.3};
    t.events.push_back(e);
  }
  auto event = [&] { return "E" + std::to_string(next(64)); };
  const int kStatic = 88;
  for (int i = 0; i < kStatic; ++i) {
    Gate g{"G" + std::to_string(i), {}, {}};
    // The cycle of four gives 44 or, 22 and, and 22 vote gates.
    const int kind = i % 4;
    g.gate = kind == 0 || kind == 3 ? GateType{GateKind::Or, 0}
             : kind == 1            ? GateType{GateKind::And, 0}
                                    : GateType{GateKind::Vote, 2};
    // A vote gate has exactly three inputs, to go with its threshold of 2; the other kinds get two
    // or three.
    const int inputs = kind == 2 ? 3 : 2 + static_cast<int>(next(2));
    for (int k = 0; k < inputs; ++k) {
      // An input gate has a higher number than the gate it feeds, by 1 to 12, so the static gates
      // cannot form a cycle. Gate 87 reaches G88 to G99, which are appended further down; names
      // may point ahead because they are plain strings here.
      const int later = i + 1 + static_cast<int>(next(12));
      if (next(3) != 0 && later < 100) g.inputs.push_back("G" + std::to_string(later));
      else g.inputs.push_back(event());
    }
    t.gates.push_back(std::move(g));
  }
  int n = kStatic;
  // Numbering goes on from 88: pand G88 to G91, spare G92 to G94, seq G95 to G97, fdep G98 and
  // G99. The static gates already name these, so the counts must still add up to 100.
  auto add = [&](GateKind kind, std::vector<std::string> inputs) {
    t.gates.push_back(Gate{"G" + std::to_string(n++), GateType{kind, 0}, std::move(inputs)});
  };
  // Braced lists are evaluated left to right, which keeps the draws in the same order with every
  // compiler. Nothing keeps the two draws apart, so a gate can get the same event twice.
  for (int i = 0; i < 4; ++i) add(GateKind::Pand, {event(), event()});
  // The triples are E50 to E52, E53 to E55 and E56 to E58, so no two spare gates share an event.
  for (int i = 0; i < 3; ++i) add(GateKind::Spare, {"E" + std::to_string(50 + 3 * i), "E" + std::to_string(51 + 3 * i), "E" + std::to_string(52 + 3 * i)});
  for (int i = 0; i < 3; ++i) add(GateKind::Seq, {event(), event()});
  for (int i = 0; i < 2; ++i) add(GateKind::Fdep, {event(), event(), event()});
  return t;
}

// The seed is the same in each iteration, so the runs repeat the same work. The last probability
// is shown as a counter, where a changed result stands out beside the time.
void BM_MonteCarlo200k_64Events100Gates(benchmark::State& st) {
  const Tree t = generated_tree();
  double p = 0;
  for (auto _ : st) {
    auto r = montecarlo::solve_montecarlo(t, 200000, montecarlo::kSeed);
    p = std::get<McEstimate>(r).probability;
    benchmark::DoNotOptimize(r);
  }
  st.counters["top_probability"] = p;
}
BENCHMARK(BM_MonteCarlo200k_64Events100Gates)->Unit(benchmark::kMillisecond);

void BM_MonteCarloCurve200k_61Times(benchmark::State& st) {
  const Tree t = generated_tree();
  std::vector<double> times;
  // Steps of 1000/60 from 0 to exactly 1000, the tree's task time, both ends included.
  for (int i = 0; i <= 60; ++i) times.push_back(i * 1000.0 / 60);
  for (auto _ : st) {
    auto r = montecarlo::solve_montecarlo_curve_with_density(t, 200000, montecarlo::kSeed, times);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_MonteCarloCurve200k_61Times)->Unit(benchmark::kMillisecond);

void BM_MonteCarlo200k_TwoHecs(benchmark::State& st) {
  const Tree t = read(std::string(TOVRA_REFERENCE_DIR) + "/galileo/dft_hecs_2_2.json");
  for (auto _ : st) {
    auto r = montecarlo::solve_montecarlo(t, 200000, montecarlo::kSeed);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_MonteCarlo200k_TwoHecs)->Unit(benchmark::kMillisecond);

void BM_DynamicPathSets_Generated(benchmark::State& st) {
  const Tree t = generated_tree();
  std::size_t sets = 0;
  for (auto _ : st) {
    auto r = cutseq::dynamic_path_sets(t);
    sets = r.size();
    benchmark::DoNotOptimize(r);
  }
  st.counters["path_sets"] = static_cast<double>(sets);
}
BENCHMARK(BM_DynamicPathSets_Generated)->Unit(benchmark::kMillisecond);

void BM_CutSequences(benchmark::State& st, const char* file) {
  const Tree t = read(std::string(TOVRA_REFERENCE_DIR) + "/galileo/" + file);
  std::size_t count = 0;
  for (auto _ : st) {
    auto r = cutseq::minimal_cut_sequences(t);
    // The count stays 0 when the result holds another alternative or an empty one, so a 0 in the
    // report need not mean an empty list.
    if (auto* list = std::get_if<0>(&r); list && *list) count = (*list)->size();
    benchmark::DoNotOptimize(r);
  }
  st.counters["sequences"] = static_cast<double>(count);
}
// The second argument becomes the end of the benchmark's name, as in BM_CutSequences/pand; the
// third is passed on as `file`.
BENCHMARK_CAPTURE(BM_CutSequences, pand, "dft_pand.json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CutSequences, fdep5, "dft_fdep5.json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CutSequences, seq5, "dft_seq5.json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CutSequences, spare4, "dft_spare4.json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CutSequences, spare_dc, "dft_spare_dc.json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CutSequences, mcs, "dft_mcs.json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CutSequences, motorbike, "dft_motorbike.json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CutSequences, hecs, "dft_hecs.json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CutSequences, hecs_2_2, "dft_hecs_2_2.json")->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main(), so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
