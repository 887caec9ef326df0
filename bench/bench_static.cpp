// bench_static: the static engine on every static reference tree and on generated wide and deep
// trees. Per tree it prints the times of construction, cut sets, path sets, probability and
// importance, the peak memory and node counts, and the ratio of our construction plus
// probability to a BuDDy baseline built with the same variable order. Each run happens in a
// child process, so peak memory is the tree's own and a runaway tree can be timed out.
//
// Usage: bench_static [--timeout SECONDS] [NAME-FILTER]
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/buddy_baseline.h"
#include "engine/build.h"
#include "engine/failure.h"
#include "engine/mcs.h"
#include "engine/model_read.h"
#include "engine/prob.h"

namespace {

namespace fs = std::filesystem;
using namespace tovra;

struct Case {
  std::string name;
  std::function<Tree()> make;
  nlohmann::json expect;  // the reference answer, when the tree has one
};

double since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

Tree load(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  std::optional<Tree> tree = read_tree_text(text.str(), &error);
  if (!tree) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    std::exit(2);
  }
  return *tree;
}

Tree flat(GateKind kind, std::size_t n) {
  Tree t;
  t.top = "top";
  Gate g{"top", GateType{kind, 0}, {}};
  for (std::size_t i = 0; i < n; ++i) {
    const std::string id = "x" + std::to_string(i);
    t.events.push_back(BasicEvent{id, kind == GateKind::Or ? 1e-5 : 0.999, {}, {}});
    g.inputs.push_back(id);
  }
  t.gates.push_back(g);
  return t;
}

// g_i = e_i and/or g_i+1, alternating: 2000 nested gates on one path.
Tree chain(std::size_t depth) {
  Tree t;
  t.top = "g0";
  for (std::size_t i = 0; i < depth; ++i) {
    t.events.push_back(BasicEvent{"e" + std::to_string(i), 0.01, {}, {}});
    std::vector<std::string> in{"e" + std::to_string(i)};
    if (i + 1 < depth) in.push_back("g" + std::to_string(i + 1));
    t.gates.push_back(Gate{"g" + std::to_string(i),
                           GateType{i % 2 ? GateKind::And : GateKind::Or, 0}, in});
  }
  return t;
}

Tree vote(std::uint32_t k, std::size_t n) {
  Tree t = flat(GateKind::Vote, n);
  t.gates[0].gate.k = k;
  for (BasicEvent& e : t.events) e.prob = 0.3;
  return t;
}

// Construction plus probability (the pair compared with BuDDy) is timed as the best of several
// runs, so small trees are not measured by a single cold run.
template <class F>
void best_of(F&& run) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  for (int reps = 0; reps < 3 || (reps < 50 && std::chrono::steady_clock::now() < deadline); ++reps)
    run();
}

// Construction plus probability, each timed as the best of several runs: the pair compared with
// BuDDy.
struct BuildTiming {
  double build_s = 1e300, prob_s = 1e300, p = 0;
};

BuildTiming time_build_and_probability(const Tree& tree) {
  BuildTiming t;
  best_of([&] {
    auto t0 = std::chrono::steady_clock::now();
    BuiltBdd b = build_bdd(tree);
    t.build_s = std::min(t.build_s, since(t0));
    t0 = std::chrono::steady_clock::now();
    t.p = probability(b.bdd, b.root, event_probabilities(tree));
    t.prob_s = std::min(t.prob_s, since(t0));
  });
  return t;
}

// Our engine, phase by phase as the facade's static path runs them: path sets only when the cut
// sets pass the limit.
std::string run_engine(const Tree& tree) {
  char line[512];
  const auto [build_s, prob_s, p] = time_build_and_probability(tree);

  BuiltBdd b = build_bdd(tree);
  const std::uint64_t function_nodes = reachable_nodes(b.bdd, b.root).size();
  const std::vector<double> q = event_probabilities(tree);

  auto t0 = std::chrono::steady_clock::now();
  const ImportanceTable table = importance_table(b.bdd, b.root, q);
  const std::vector<double> st = all_structural(b.bdd, b.root, b.names.size());
  const double imp_s = since(t0);

  t0 = std::chrono::steady_clock::now();
  const NodeId m = minsol(b.bdd, b.root);
  const std::uint64_t cuts = count_sets(b.bdd, m);
  if (cuts <= kSetLimit) enumerate_sets(b.bdd, m, b.names);
  const double cuts_s = since(t0);
  const std::size_t bytes = b.bdd.memory_bytes();
  const std::uint64_t store_nodes = b.bdd.size();

  double paths_s = -1;
  std::uint64_t paths = 0;
  if (cuts <= kSetLimit) {
    t0 = std::chrono::steady_clock::now();
    BuiltBdd d = build_dual(b.bdd, b.root, b.names);
    const NodeId pm = minsol(d.bdd, d.root);
    paths = count_sets(d.bdd, pm);
    if (paths <= kSetLimit) enumerate_sets(d.bdd, pm, d.names);
    paths_s = since(t0);
  }

  std::snprintf(line, sizeof line, "%.17g %.17g %.17g %.17g %.17g %llu %llu %llu %llu %zu %.17g",
                build_s, cuts_s, paths_s, prob_s, imp_s,
                static_cast<unsigned long long>(function_nodes),
                static_cast<unsigned long long>(store_nodes), static_cast<unsigned long long>(cuts),
                static_cast<unsigned long long>(paths), bytes, p);
  (void)st;
  (void)table;
  return line;
}

// Construction plus probability alone: the extra rounds of the ratio.
std::string run_engine_timing(const Tree& tree) {
  const BuildTiming t = time_build_and_probability(tree);
  char line[128];
  std::snprintf(line, sizeof line, "%.17g %.17g", t.build_s, t.prob_s);
  return line;
}

std::string run_buddy(const Tree& tree) {
  const std::vector<double> q = event_probabilities(tree);
  bench::BuddyResult best;
  best.build_seconds = best.probability_seconds = 1e300;
  best_of([&] {
    const bench::BuddyResult r = bench::buddy_run(tree, q);
    best.build_seconds = std::min(best.build_seconds, r.build_seconds);
    best.probability_seconds = std::min(best.probability_seconds, r.probability_seconds);
    best.nodes = r.nodes;
    best.probability = r.probability;
  });
  char line[256];
  std::snprintf(line, sizeof line, "%.17g %.17g %ld %.17g", best.build_seconds,
                best.probability_seconds, best.nodes, best.probability);
  return line;
}

// Extra rounds, each timing our construction and probability and BuDDy's once more.
constexpr int kRatioRounds = 5;

struct ChildResult {
  bool ok = false;
  std::string text;   // the child's line, or why it failed
  double peak_mib = 0;
};

ChildResult in_child(const std::function<std::string()>& work, unsigned timeout) {
  int fds[2];
  if (pipe(fds) != 0) return {false, "pipe failed", 0};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    alarm(timeout);
    std::string out;
    try {
      out = "ok " + work();
    } catch (const std::exception& e) {
      out = std::string("failed: ") + e.what();
    }
    if (write(fds[1], out.data(), out.size()) < 0) _exit(3);
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  ChildResult r;
  r.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  if (WIFSIGNALED(status)) {
    r.text = WTERMSIG(status) == SIGALRM ? "timeout" : "killed by signal";
  } else if (text.rfind("ok ", 0) == 0) {
    r.ok = true;
    r.text = text.substr(3);
  } else {
    r.text = text;
  }
  return r;
}

// Empty when the counts and the probability agree with the reference answer; else what differs.
std::string check(const nlohmann::json& expect, std::uint64_t cuts, std::uint64_t paths,
                  double p) {
  if (expect.is_null()) return "";
  std::string bad;
  // More path sets than the limit are counted, not listed: only the cut sets end in an error.
  const std::uint64_t error_count = cuts > kSetLimit ? cuts : 0;
  const double want = expect.contains("error") ? expect.value("top_probability_if_sets_unlisted", p)
                                               : expect.value("top_probability", p);
  const double tol = expect.contains("abs_tol") ? expect["abs_tol"].get<double>()
                                                : expect.value("rel_tol", 1e-9) * std::fabs(want);
  if (std::fabs(p - want) > tol) bad += " top probability";
  if (expect.contains("error")) {
    if (error_count != expect["error"]["count"].get<std::uint64_t>()) bad += " error count";
  } else {
    if (error_count != 0) bad += " unexpected set-limit error";
    if (expect.contains("min_cut_sets") && cuts != expect["min_cut_sets"].get<std::uint64_t>())
      bad += " cut-set count";
    const std::uint64_t listed_paths = paths > kSetLimit ? 0 : paths;
    if (expect.contains("min_path_sets") && listed_paths != expect["min_path_sets"].get<std::uint64_t>())
      bad += " path-set count";
    if (paths > kSetLimit && (!expect.contains("min_path_sets_counted") ||
                              paths != expect["min_path_sets_counted"].get<std::uint64_t>()))
      bad += " unlisted path-set count";
  }
  return bad;
}

std::string count_text(std::uint64_t n) {
  if (n == ~std::uint64_t{0}) return ">2^64";
  return std::to_string(n) + (n > kSetLimit ? "!" : "");
}

}  // namespace

int main(int argc, char** argv) {
  // Keep freed memory in the process, as a long-running program's heap does after its first
  // requests, for both engines alike: the timings then measure the diagrams, not the kernel's
  // page faults on every fresh block.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  unsigned timeout = 600;
  std::string filter;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
      timeout = static_cast<unsigned>(std::atoi(argv[++i]));
    } else {
      filter = argv[i];
    }
  }

  std::vector<Case> cases;
  const fs::path root = TOVRA_REFERENCE_DIR;
  std::map<std::string, nlohmann::json> expected;
  {
    std::ifstream in(root / "expected.json");
    for (const nlohmann::json& c : nlohmann::json::parse(in))
      expected[fs::path(c["file"].get<std::string>()).stem().string()] = c["expect"];
  }
  for (const char* folder : {"static", "galileo"}) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(root / folder))
      if (e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      if (folder == std::string("galileo") && is_dynamic(load(f))) continue;
      const std::string name = f.stem().string();
      cases.push_back({name, [f] { return load(f); },
                       expected.count(name) ? expected[name] : nlohmann::json()});
    }
  }
  cases.push_back({"gen_or_10000", [] { return flat(GateKind::Or, 10000); }, {}});
  cases.push_back({"gen_and_10000", [] { return flat(GateKind::And, 10000); }, {}});
  cases.push_back({"gen_chain_2000", [] { return chain(2000); }, {}});
  cases.push_back({"gen_vote_50_of_100", [] { return vote(50, 100); }, {}});

  std::printf("times in ms; sets counted (! = above the limit of %llu, not listed); peak = child "
              "process peak RSS;\nB/node = bytes of store and tables per node of the store; "
              "ratio = (our build + probability) / (BuDDy build + probability)\n\n",
              static_cast<unsigned long long>(kSetLimit));
  std::printf("%-22s %6s %9s %9s %9s %10s %10s %10s %8s %8s %9s %8s %6s %9s %8s %8s %7s\n",
              "tree", "events", "nodes", "store", "build", "cuts", "#cuts", "paths", "#paths",
              "prob", "import", "peak MiB", "B/node", "buddy ms", "buddy MiB", "b.nodes",
              "ratio");
  int failures = 0;
  int compared = 0, at_most_buddy = 0;
  double worst_ratio = 0, worst_bytes = 0;
  std::string worst_ratio_tree, worst_bytes_tree;
  for (const Case& c : cases) {
    if (!filter.empty() && c.name.find(filter) == std::string::npos) continue;
    const Tree tree = c.make();
    const ChildResult ours = in_child([&] { return run_engine(tree); }, timeout);
    const ChildResult theirs = in_child([&] { return run_buddy(tree); }, timeout);
    if (!ours.ok) {
      std::printf("%-22s %6zu  engine: %s\n", c.name.c_str(), tree.events.size(),
                  ours.text.c_str());
      ++failures;
      continue;
    }
    double build_s, cuts_s, paths_s, prob_s, imp_s, p;
    unsigned long long fnodes, snodes, cuts, paths;
    std::size_t bytes;
    std::sscanf(ours.text.c_str(), "%lf %lf %lf %lf %lf %llu %llu %llu %llu %zu %lf", &build_s,
                &cuts_s, &paths_s, &prob_s, &imp_s, &fnodes, &snodes, &cuts, &paths, &bytes, &p);
    std::string buddy_ms = theirs.text, buddy_nodes = "-", ratio = "-";
    if (theirs.ok) {
      double bb, bp, bprob;
      long bn;
      std::sscanf(theirs.text.c_str(), "%lf %lf %ld %lf", &bb, &bp, &bn, &bprob);
      // The machine's load changes from moment to moment: time both sides again in turns and
      // keep each side's best, so a busy moment does not decide the ratio.
      for (int round = 0; round < kRatioRounds; ++round) {
        const ChildResult o = in_child([&] { return run_engine_timing(tree); }, timeout);
        const ChildResult t = in_child([&] { return run_buddy(tree); }, timeout);
        double ob, op, tb, tp, tprob;
        long tn;
        if (o.ok && std::sscanf(o.text.c_str(), "%lf %lf", &ob, &op) == 2 &&
            ob + op < build_s + prob_s) {
          build_s = ob;
          prob_s = op;
        }
        if (t.ok && std::sscanf(t.text.c_str(), "%lf %lf %ld %lf", &tb, &tp, &tn, &tprob) == 4 &&
            tb + tp < bb + bp) {
          bb = tb;
          bp = tp;
        }
      }
      char tmp[64];
      std::snprintf(tmp, sizeof tmp, "%.2f", (bb + bp) * 1e3);
      buddy_ms = tmp;
      buddy_nodes = std::to_string(bn);
      std::snprintf(tmp, sizeof tmp, "%.2f", (build_s + prob_s) / (bb + bp));
      ratio = tmp;
      const double r = (build_s + prob_s) / (bb + bp);
      ++compared;
      if (r <= 1.0) ++at_most_buddy;
      if (r > worst_ratio) worst_ratio = r, worst_ratio_tree = c.name;
      if (std::fabs(bprob - p) > 1e-12 * std::max(1.0, std::fabs(p))) {
        std::printf("  probability differs from BuDDy: %.17g vs %.17g\n", p, bprob);
        ++failures;
      }
    }
    if (const std::string bad = check(c.expect, cuts, paths, p); !bad.empty()) {
      std::printf("  %s: differs from the reference: %s\n", c.name.c_str(), bad.c_str());
      ++failures;
    }
    std::string paths_ms = "-";
    char pbuf[32];
    if (paths_s >= 0) {
      std::snprintf(pbuf, sizeof pbuf, "%.2f", paths_s * 1e3);
      paths_ms = pbuf;
    }
    std::printf("%-22s %6zu %9llu %9llu %9.2f %10.2f %10s %10s %8s %8.2f %9.2f %8.1f %6.1f "
                "%9s %8.1f %8s %7s\n",
                c.name.c_str(), tree.events.size(), fnodes, snodes, build_s * 1e3, cuts_s * 1e3,
                count_text(cuts).c_str(), paths_ms.c_str(), paths_s < 0 ? "-" : count_text(paths).c_str(), prob_s * 1e3,
                imp_s * 1e3, ours.peak_mib, static_cast<double>(bytes) / static_cast<double>(snodes),
                buddy_ms.c_str(), theirs.peak_mib, buddy_nodes.c_str(), ratio.c_str());
    const double per_node = static_cast<double>(bytes) / static_cast<double>(snodes);
    if (snodes >= 100000 && per_node > worst_bytes) worst_bytes = per_node, worst_bytes_tree = c.name;
    std::fflush(stdout);
  }
  std::printf("\nconstruction + probability at most BuDDy's on %d of %d trees; worst ratio %.2f (%s)\n",
              at_most_buddy, compared, worst_ratio, worst_ratio_tree.c_str());
  std::printf("largest bytes per node among stores of 100000 nodes or more: %.1f (%s)\n",
              worst_bytes, worst_bytes_tree.c_str());
  return failures == 0 ? 0 : 1;
}
