/*
 * Builds a static tree's top event in BuDDy, then computes its probability from the finished
 * diagram, timing the two phases apart. Builder resolves ids recursively from the top down,
 * combining each gate's inputs by fold or vote, and the resulting root goes to the memoised
 * probability pass. BuDDy's state is global to the process, so diagrams exist only between
 * bdd_init and bdd_done.
 */
#include "bench/buddy_baseline.h"

#include <bdd.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <unordered_map>

namespace bench {
namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Fold in descending order of top variable, as the engine does, so both build the same way.
bdd fold(std::vector<bdd> in, bool is_and) {
  std::stable_sort(in.begin(), in.end(),
                   [](const bdd& a, const bdd& b) { return bdd_var(a) > bdd_var(b); });
  // The neutral element, so an empty AND is true and an empty OR is false.
  bdd acc = is_and ? bddtrue : bddfalse;
  for (const bdd& x : in) acc = is_and ? (x & acc) : (x | acc);
  return acc;
}

// At least k of the inputs. Row i, entry j means "at least j of inputs i to n-1": input i with j-1
// of the rest, or j of the rest. For 2 of 3 the last row gives (x0 & (x1 | x2)) | (x1 & x2).
bdd vote(std::vector<bdd> in, std::size_t k) {
  const std::size_t n = in.size();
  if (k == 0) return bddtrue;
  if (n < k) return bddfalse;
  std::stable_sort(in.begin(), in.end(),
                   [](const bdd& a, const bdd& b) { return bdd_var(a) < bdd_var(b); });
  std::vector<bdd> next(k + 1, bddfalse), cur(k + 1, bddfalse);
  next[0] = bddtrue;
  for (std::size_t i = n; i-- > 0;) {
    cur[0] = bddtrue;
    for (std::size_t j = 1; j <= k; ++j)
      cur[j] = (n - i < j) ? bddfalse : ((in[i] & next[j - 1]) | next[j]);
    // The row just filled becomes next, hence the result is read from next[k].
    std::swap(cur, next);
  }
  return next[k];
}

struct Builder {
  const tovra::Tree& tree;
  std::unordered_map<std::string_view, std::size_t> gates;
  std::unordered_map<std::string_view, int> events;
  std::unordered_map<std::string_view, bool> houses;
  // Keys are views of the tree's own strings, so the tree must outlive the builder.
  std::unordered_map<std::string_view, bdd> memo;

  bdd ref(std::string_view id) {
    if (auto m = memo.find(id); m != memo.end()) return m->second;
    bdd r;
    if (auto g = gates.find(id); g != gates.end()) {
      const tovra::Gate& gate = tree.gates[g->second];
      std::vector<bdd> in;
      for (const std::string& s : gate.inputs) in.push_back(ref(s));
      switch (gate.gate.kind) {
        case tovra::GateKind::Or:
          r = fold(in, false);
          break;
        case tovra::GateKind::Vote:
          r = vote(in, gate.gate.k);
          break;
        default:
          r = fold(in, true);
      }
    } else if (auto h = houses.find(id); h != houses.end()) {
      r = h->second ? bddtrue : bddfalse;
    } else {
      // An id that is no gate, house or event makes at() throw.
      r = bdd_ithvar(events.at(id));
    }
    memo.emplace(id, r);
    return r;
  }
};

double probability(const bdd& root, const std::vector<double>& probs) {
  std::unordered_map<int, double> memo;
  // Nodes by BuDDy's own recursion, memoised per node.
  struct Rec {
    std::unordered_map<int, double>& memo;
    const std::vector<double>& probs;
    double operator()(const bdd& f) {
      if (f == bddfalse) return 0.0;
      if (f == bddtrue) return 1.0;
      if (auto it = memo.find(f.id()); it != memo.end()) return it->second;
      const double p = probs[static_cast<std::size_t>(bdd_var(f))];
      const double lo = (*this)(bdd_low(f));
      const double hi = (*this)(bdd_high(f));
      // Shannon expansion: for an OR of events at 0.1 and 0.2, 1 * 0.1 + 0.2 * 0.9 = 0.28.
      const double r = hi * p + lo * (1.0 - p);
      memo.emplace(f.id(), r);
      return r;
    }
  } rec{memo, probs};
  return rec(root);
}

void quiet_gbc(int, bddGbcStat*) {}

}  // namespace

BuddyResult buddy_run(const tovra::Tree& tree, const std::vector<double>& probs) {
  BuddyResult out;
  bdd_init(1 << 20, 1 << 18);
  bdd_gbc_hook(quiet_gbc);
  bdd_setmaxincrease(1 << 24);
  // BuDDy rejects a variable count of zero.
  bdd_setvarnum(std::max<int>(1, static_cast<int>(tree.events.size())));
  {
    const auto start = std::chrono::steady_clock::now();
    Builder b{tree, {}, {}, {}, {}};
    for (std::size_t i = 0; i < tree.gates.size(); ++i) b.gates[tree.gates[i].id] = i;
    for (std::size_t i = 0; i < tree.events.size(); ++i)
      b.events[tree.events[i].id] = static_cast<int>(i);
    for (const tovra::HouseEvent& h : tree.houses) b.houses[h.id] = h.state;
    const bdd root = b.ref(tree.top);
    // Drops the references to intermediate gates, leaving root to hold the diagram.
    b.memo.clear();
    out.build_seconds = seconds_since(start);
    const auto pstart = std::chrono::steady_clock::now();
    out.probability = probability(root, probs);
    out.probability_seconds = seconds_since(pstart);
    out.nodes = bdd_nodecount(root);
  }
  // Runs after the block above has destroyed its handles, whose destructors still need the
  // library.
  bdd_done();
  return out;
}

}  // namespace bench
