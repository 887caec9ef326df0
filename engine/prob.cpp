#include "engine/prob.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <new>
#include <optional>

#include "engine/failure.h"

namespace tovra {
namespace {

// The part of a diagram reachable from one root, renumbered densely: positions 0 and 1 are the
// terminals, then the nodes in ascending id order (children before parents); the root is last.
struct Compact {
  std::vector<std::uint32_t> var, lo, hi;
  std::size_t root = 0;  // the root's position: itself when it is a terminal, else the last
  std::uint32_t max_var = 0;  // largest variable tested; meaningful when size() > 2
  std::size_t size() const { return var.size(); }
};

Compact compact(const Bdd& bdd, NodeId root, std::size_t num_probs) {
  if (root >= bdd.size()) throw_index_out_of_range(bdd.size(), root);
  const std::vector<std::uint32_t> order = reachable_nodes(bdd, root);
  Compact c;
  const std::size_t n = order.size() + 2;
  c.var.resize(n);
  c.lo.resize(n);
  c.hi.resize(n);
  c.var[0] = c.var[1] = kTerminalVar;
  c.lo[0] = c.lo[1] = c.hi[0] = c.hi[1] = 0;
  std::vector<std::uint32_t> pos(order.empty() ? 2 : order.back() + 1, 0);
  pos[1] = 1;
  const BddNode* nodes = bdd.nodes();
  for (std::size_t k = 0; k < order.size(); ++k) {
    const BddNode& nd = nodes[order[k]];
    if (nd.var >= num_probs) throw_index_out_of_range(num_probs, nd.var);
    c.max_var = std::max(c.max_var, nd.var);
    pos[order[k]] = static_cast<std::uint32_t>(k + 2);
    c.var[k + 2] = nd.var;
    c.lo[k + 2] = pos[nd.low];
    c.hi[k + 2] = pos[nd.high];
  }
  c.root = root < 2 ? root : n - 1;
  return c;
}

// The Shannon expansion: P(high) * p + P(low) * (1 - p), with 1 - p formed first.
inline double shannon(double p_high, double p_low, double p) {
  const double q = 1.0 - p;
  return p_high * p + p_low * q;
}

// Probability of every position with the list `probs`.
std::vector<double> full_pass(const Compact& c, const std::vector<double>& probs) {
  std::vector<double> val(c.size());
  val[0] = 0.0;
  val[1] = 1.0;
  for (std::size_t k = 2; k < c.size(); ++k)
    val[k] = shannon(val[c.hi[k]], val[c.lo[k]], probs[c.var[k]]);
  return val;
}

double root_value(const Compact& c, const std::vector<double>& val) { return val[c.root]; }

// A diagram's nodes reordered by variable, deepest first: positions 0 and 1 are the terminals,
// then the nodes of the largest variable, and so on up to the root, last. Children test later
// variables than their parents, so every node still comes after its children, and the nodes that
// test variables up to v form one block at the end: the only nodes that can depend on v. The
// nodes of v are at [bound[v + 1], bound[v]).
struct Levels {
  Compact c;
  std::vector<std::uint32_t> bound;

  explicit Levels(const Compact& from) {
    const std::size_t n = from.size();
    const std::size_t vars = n > 2 ? std::size_t{from.max_var} + 1 : 0;
    bound.assign(vars + 1, 2);
    for (std::size_t k = 2; k < n; ++k) ++bound[from.var[k]];
    // Counts become block ends, from the largest variable down.
    for (std::size_t v = vars; v-- > 0;) bound[v] += bound[v + 1] - 2;
    std::vector<std::uint32_t> next(bound.begin() + 1, bound.end());
    std::vector<std::uint32_t> to(n);
    to[0] = 0;
    to[1] = 1;
    for (std::size_t k = 2; k < n; ++k) to[k] = next[from.var[k]]++;
    c.var.resize(n);
    c.lo.resize(n);
    c.hi.resize(n);
    c.var[0] = c.var[1] = kTerminalVar;
    c.lo[0] = c.lo[1] = c.hi[0] = c.hi[1] = 0;
    for (std::size_t k = 2; k < n; ++k) {
      c.var[to[k]] = from.var[k];
      c.lo[to[k]] = to[from.lo[k]];
      c.hi[to[k]] = to[from.hi[k]];
    }
    c.root = from.root < 2 ? from.root : n - 1;
    c.max_var = from.max_var;
  }

  // Nodes that test variables up to v.
  std::size_t suffix(std::size_t v) const { return c.size() - bound[v + 1]; }
};

// (P1, P0) of one variable or of all. Per variable, only nodes that can depend on it are
// computed again; every other node keeps its value of the full pass, which is exactly what a
// full pass with the changed list would give it.
class Endpoints {
 public:
  Endpoints(const Compact& c, const std::vector<double>& probs)
      : c_(c), probs_(probs), base_(full_pass(c, probs)) {
    // Smallest position of each variable.
    first_.assign(probs.size(), 0);
    for (std::size_t k = c.size(); k-- > 2;) first_[c.var[k]] = static_cast<std::uint32_t>(k);
  }

  double top() const { return root_value(c_, base_); }

  // The pair of variable i, from a scan of every position from the variable's first one to the
  // root: a node depends on the variable when it tests it or a child depends on it.
  std::pair<double, double> of(std::size_t i) {
    const double top_value = top();
    const std::uint32_t start = first_[i];
    if (start == 0) return {top_value, top_value};  // the variable is not in the diagram
    if (stamp_.empty()) {
      stamp_.assign(c_.size(), 0);
      v1_.resize(c_.size());
      v0_.resize(c_.size());
    }
    const std::uint32_t mark = ++epoch_;
    const auto var = static_cast<std::uint32_t>(i);
    for (std::size_t k = start; k < c_.size(); ++k) {
      const std::uint32_t v = c_.var[k];
      if (v > var) continue;  // nothing below depends on the variable
      const std::uint32_t l = c_.lo[k], h = c_.hi[k];
      const bool aff_l = stamp_[l] == mark, aff_h = stamp_[h] == mark;
      if (v == var) {
        // Children test later variables only, so they keep their full-pass values.
        v1_[k] = shannon(base_[h], base_[l], 1.0);
        v0_[k] = shannon(base_[h], base_[l], 0.0);
      } else if (aff_l || aff_h) {
        const double p = probs_[v];
        v1_[k] = shannon(aff_h ? v1_[h] : base_[h], aff_l ? v1_[l] : base_[l], p);
        v0_[k] = shannon(aff_h ? v0_[h] : base_[h], aff_l ? v0_[l] : base_[l], p);
      } else {
        continue;
      }
      stamp_[k] = mark;
    }
    if (stamp_[c_.root] != mark) return {top_value, top_value};
    return {v1_[c_.root], v0_[c_.root]};
  }

  // The pairs of every variable, equal bit for bit to `of`. The cheapest of three ways: where
  // the scans would add up to more than kPartialScanLimit positions (a wide gate makes that
  // quadratic in the number of events), one backward pass, whose rounding differs; else, where
  // the blocks of the level order are no longer than the scans, one pass per variable over its
  // block; else the scans. `levels_of()` gives the diagram's levels, asked for only when the
  // backward pass is not taken.
  template <class LevelsOf>
  std::vector<std::pair<double, double>> every(LevelsOf&& levels_of) {
    std::uint64_t scan = 0;
    for (std::uint32_t f : first_)
      if (f != 0) scan += c_.size() - f;
    if (scan > kPartialScanLimit) return by_derivative();
    const Levels& levels = levels_of();
    std::uint64_t blocks = 0;
    for (std::size_t i = 0; i < first_.size(); ++i)
      if (first_[i] != 0) blocks += levels.suffix(i);
    std::vector<std::pair<double, double>> out;
    out.reserve(probs_.size());
    if (blocks > scan) {
      for (std::size_t i = 0; i < probs_.size(); ++i) out.push_back(of(i));
      return out;
    }
    LevelPasses passes(levels, probs_);
    for (std::size_t i = 0; i < probs_.size(); ++i)
      out.push_back(first_[i] == 0 ? std::pair{top(), top()} : passes.of(i));
    return out;
  }

  // The same, with levels built here when needed.
  std::vector<std::pair<double, double>> every() {
    std::optional<Levels> own;
    return every([&]() -> const Levels& { return own.emplace(c_); });
  }

 private:
  // Above this many scanned positions in all, the partial passes give way to the backward pass.
  static constexpr std::uint64_t kPartialScanLimit = 100'000'000;

  // The partial passes in level order, asked for variables in ascending order: the pass of
  // variable i computes its own nodes from their children's full-pass values, then every node
  // above them from its children's new values. A node that does not depend on the variable reads
  // its children's full-pass values and so gets its own again, bit for bit. Each pass writes a
  // block that contains the blocks of all earlier passes, so below it every value is still the
  // full pass's.
  class LevelPasses {
   public:
    LevelPasses(const Levels& levels, const std::vector<double>& probs)
        : levels_(levels), probs_(probs), base_(full_pass(levels.c, probs)) {
      v_.reserve(base_.size());
      for (double b : base_) v_.push_back({b, b});
    }

    std::pair<double, double> of(std::size_t i) {
      const Compact& c = levels_.c;
      const std::size_t own = levels_.bound[i + 1], above = levels_.bound[i], n = c.size();
      const std::uint32_t* var = c.var.data();
      const std::uint32_t* lo = c.lo.data();
      const std::uint32_t* hi = c.hi.data();
      const double* base = base_.data();
      const double* probs = probs_.data();
      Pair* v = v_.data();
      for (std::size_t k = own; k < above; ++k) {
        v[k].one = shannon(base[hi[k]], base[lo[k]], 1.0);
        v[k].zero = shannon(base[hi[k]], base[lo[k]], 0.0);
      }
      for (std::size_t k = above; k < n; ++k) {
        const double p = probs[var[k]];
        const Pair h = v[hi[k]], l = v[lo[k]];
        v[k].one = shannon(h.one, l.one, p);
        v[k].zero = shannon(h.zero, l.zero, p);
      }
      return {v[c.root].one, v[c.root].zero};
    }

   private:
    struct Pair {
      double one, zero;  // with the variable failed, working
    };

    const Levels& levels_;
    const std::vector<double>& probs_;
    std::vector<double> base_;  // the full pass in level order
    std::vector<Pair> v_;        // the pairs by level position
  };

  // P is linear in each p_i: P = p_i P1 + (1 - p_i) P0, so with D_i = dP/dp_i = P1 - P0,
  // P1 = P + (1 - p_i) D_i and P0 = P - p_i D_i. D_i is the sum over the nodes of variable i of
  // (probability of reaching the node from the root) x (P(high) - P(low)); one pass from the
  // root down gives every reach probability. Equal to the partial passes up to rounding.
  std::vector<std::pair<double, double>> by_derivative() const {
    const std::size_t n = c_.size();
    std::vector<double> reach(n, 0.0);
    if (c_.root >= 2) reach[c_.root] = 1.0;
    std::vector<double> d(probs_.size(), 0.0);
    for (std::size_t k = n; k-- > 2;) {
      const double r = reach[k];
      if (r == 0.0) continue;
      const double p = probs_[c_.var[k]];
      reach[c_.hi[k]] += r * p;
      reach[c_.lo[k]] += r * (1.0 - p);
      d[c_.var[k]] += r * (base_[c_.hi[k]] - base_[c_.lo[k]]);
    }
    const double top_value = top();
    std::vector<std::pair<double, double>> ends(probs_.size());
    for (std::size_t i = 0; i < probs_.size(); ++i) {
      if (first_[i] == 0 || d[i] == 0.0) {
        ends[i] = {top_value, top_value};
        continue;
      }
      const double p1 = top_value + (1.0 - probs_[i]) * d[i];
      const double p0 = top_value - probs_[i] * d[i];
      ends[i] = {std::clamp(p1, 0.0, 1.0), std::clamp(p0, 0.0, 1.0)};
    }
    return ends;
  }

  const Compact& c_;
  const std::vector<double>& probs_;
  std::vector<double> base_;
  std::vector<std::uint32_t> first_;  // smallest position of each variable; 0 when absent
  // For the scans: stamp_[k] == epoch_ when node k was recomputed in the current one.
  std::vector<std::uint32_t> stamp_;
  std::vector<double> v1_, v0_;
  std::uint32_t epoch_ = 0;
};

void check_index(std::size_t len, std::size_t i) {
  if (i >= len) throw_index_out_of_range(len, i);
}

double fv_of(double p, double p0) { return p == 0.0 ? 0.0 : (p - p0) / p; }

std::optional<double> finite_or_absent(double q) {
  if (std::isfinite(q)) return q;
  return std::nullopt;
}

std::optional<double> raw_of(double p, double p1) {
  if (!(p > 0.0)) return std::nullopt;
  return finite_or_absent(p1 / p);
}

std::optional<double> rrw_of(double p, double p0) {
  if (!(p > 0.0)) return std::nullopt;
  if (!(p0 > 0.0)) return std::nullopt;
  return finite_or_absent(p / p0);
}

// P1 - P0 of every variable, from its endpoints (with every probability 0.5: the structural
// importance).
std::vector<double> differences(const std::vector<std::pair<double, double>>& ends) {
  std::vector<double> out;
  out.reserve(ends.size());
  for (const auto& [p1, p0] : ends) out.push_back(p1 - p0);
  return out;
}

// Every measure of every variable, from the endpoints `ends` that `e` gave for `probs`.
ImportanceTable table_of(const Endpoints& e, const std::vector<std::pair<double, double>>& ends,
                         const std::vector<double>& probs) {
  ImportanceTable t;
  t.top = e.top();
  t.rows.reserve(probs.size());
  for (std::size_t i = 0; i < probs.size(); ++i) {
    const auto [p1, p0] = ends[i];
    EventImportance r;
    r.p1 = p1;
    r.p0 = p0;
    r.birnbaum = p1 - p0;
    r.fussell_vesely = fv_of(t.top, p0);
    r.raw = raw_of(t.top, p1);
    r.rrw = rrw_of(t.top, p0);
    t.rows.push_back(r);
  }
  return t;
}

template <class F>
auto guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    throw_out_of_memory();
  }
}

}  // namespace

std::vector<double> event_probabilities(const Tree& tree) {
  std::vector<double> out;
  out.reserve(tree.events.size());
  const double t = tree.task_time.value_or(0.0);
  for (const BasicEvent& e : tree.events) {
    if (e.rate) {
      // -expm1(-x) keeps every digit when rate * t is small, where 1 - exp(-x) would not.
      out.push_back(-std::expm1(-(*e.rate * t)));
    } else if (e.prob) {
      out.push_back(*e.prob);
    } else {
      throw EngineFailure("internal error: basic event " + e.id + " has neither prob nor rate");
    }
  }
  return out;
}

double probability(const Bdd& bdd, NodeId f, const std::vector<double>& probs) {
  if (f >= bdd.size()) throw_index_out_of_range(bdd.size(), f);
  if (f < 2) return f == kTrueNode ? 1.0 : 0.0;
  return guarded([&] {
    // One pass in ascending id order (children first), values kept by node id.
    const std::vector<std::uint32_t> order = reachable_nodes(bdd, f);
    const BddNode* nodes = bdd.nodes();
    std::vector<double> val(f + 1);
    val[0] = 0.0;
    val[1] = 1.0;
    for (std::uint32_t n : order) {
      const BddNode& nd = nodes[n];
      if (nd.var >= probs.size()) throw_index_out_of_range(probs.size(), nd.var);
      val[n] = shannon(val[nd.high], val[nd.low], probs[nd.var]);
    }
    return val[f];
  });
}

std::vector<double> probabilities(const Bdd& bdd, const std::vector<NodeId>& roots,
                                  const std::vector<double>& probs) {
  NodeId top = kTrueNode;
  for (NodeId r : roots) {
    if (r >= bdd.size()) throw_index_out_of_range(bdd.size(), r);
    top = std::max(top, r);
  }
  return guarded([&] {
    // Children have smaller ids than their parents: one pass in ascending id order. Nodes
    // that no root reaches get a value too; it is never read.
    const BddNode* nodes = bdd.nodes();
    std::vector<double> val(top + 1);
    val[0] = 0.0;
    val[1] = 1.0;
    for (NodeId n = 2; n <= top; ++n) {
      const BddNode& nd = nodes[n];
      if (nd.var >= probs.size()) throw_index_out_of_range(probs.size(), nd.var);
      val[n] = shannon(val[nd.high], val[nd.low], probs[nd.var]);
    }
    std::vector<double> out;
    out.reserve(roots.size());
    for (NodeId r : roots) out.push_back(val[r]);
    return out;
  });
}

std::pair<double, double> importance_endpoints(const Bdd& bdd, NodeId f,
                                               const std::vector<double>& probs, std::size_t i) {
  check_index(probs.size(), i);
  return guarded([&] {
    const Compact c = compact(bdd, f, probs.size());
    Endpoints e(c, probs);
    return e.of(i);
  });
}

double structural(const Bdd& bdd, NodeId f, std::size_t n, std::size_t i) {
  check_index(n, i);
  return guarded([&] {
    const std::vector<double> half(n, 0.5);
    const auto [p1, p0] = importance_endpoints(bdd, f, half, i);
    return p1 - p0;
  });
}

double fussell_vesely(const Bdd& bdd, NodeId f, const std::vector<double>& probs, std::size_t i) {
  check_index(probs.size(), i);
  return guarded([&] {
    const Compact c = compact(bdd, f, probs.size());
    Endpoints e(c, probs);
    const double p = e.top();
    if (p == 0.0) return 0.0;
    return fv_of(p, e.of(i).second);
  });
}

std::optional<double> risk_achievement_worth(const Bdd& bdd, NodeId f,
                                             const std::vector<double>& probs, std::size_t i) {
  check_index(probs.size(), i);
  return guarded([&] {
    const Compact c = compact(bdd, f, probs.size());
    Endpoints e(c, probs);
    return raw_of(e.top(), e.of(i).first);
  });
}

std::optional<double> risk_reduction_worth(const Bdd& bdd, NodeId f,
                                           const std::vector<double>& probs, std::size_t i) {
  check_index(probs.size(), i);
  return guarded([&] {
    const Compact c = compact(bdd, f, probs.size());
    Endpoints e(c, probs);
    return rrw_of(e.top(), e.of(i).second);
  });
}

std::vector<std::pair<double, double>> all_importance_endpoints(const Bdd& bdd, NodeId f,
                                                                const std::vector<double>& probs) {
  return guarded([&] {
    const Compact c = compact(bdd, f, probs.size());
    Endpoints e(c, probs);
    return e.every();
  });
}

std::vector<double> all_structural(const Bdd& bdd, NodeId f, std::size_t n) {
  return guarded([&] {
    const std::vector<double> half(n, 0.5);
    const Compact c = compact(bdd, f, n);
    return differences(Endpoints(c, half).every());
  });
}

ImportanceTable importance_table(const Bdd& bdd, NodeId f, const std::vector<double>& probs) {
  return guarded([&] {
    const Compact c = compact(bdd, f, probs.size());
    Endpoints e(c, probs);
    return table_of(e, e.every(), probs);
  });
}

struct PreparedDiagram::Data {
  explicit Data(Compact compacted) : c(std::move(compacted)) {}

  Compact c;

  // The levels, built when a pass over every variable first needs them: a diagram read for
  // probabilities only never does.
  const Levels& levels() const {
    std::call_once(levels_built_, [this] { levels_.emplace(c); });
    return *levels_;
  }

  // Every variable of the diagram needs an entry in a list.
  void check(const std::vector<double>& probs) const {
    if (c.size() > 2 && c.max_var >= probs.size()) throw_index_out_of_range(probs.size(), c.max_var);
  }

 private:
  mutable std::once_flag levels_built_;
  mutable std::optional<Levels> levels_;
};

PreparedDiagram::PreparedDiagram(const Bdd& bdd, NodeId f)
    : data_(guarded([&] {
        return std::make_unique<Data>(compact(bdd, f, std::numeric_limits<std::size_t>::max()));
      })) {}
PreparedDiagram::~PreparedDiagram() = default;
PreparedDiagram::PreparedDiagram(PreparedDiagram&&) noexcept = default;
PreparedDiagram& PreparedDiagram::operator=(PreparedDiagram&&) noexcept = default;

std::size_t PreparedDiagram::size() const { return data_->c.size() - 2; }

double PreparedDiagram::probability(const std::vector<double>& probs) const {
  data_->check(probs);
  return guarded([&] { return root_value(data_->c, full_pass(data_->c, probs)); });
}

std::pair<double, double> PreparedDiagram::importance_endpoints(const std::vector<double>& probs,
                                                                std::size_t i) const {
  check_index(probs.size(), i);
  data_->check(probs);
  return guarded([&] {
    Endpoints e(data_->c, probs);
    return e.of(i);
  });
}

std::vector<std::pair<double, double>> PreparedDiagram::all_importance_endpoints(
    const std::vector<double>& probs) const {
  data_->check(probs);
  return guarded([&] {
    Endpoints e(data_->c, probs);
    return e.every([&]() -> const Levels& { return data_->levels(); });
  });
}

std::vector<double> PreparedDiagram::all_structural(std::size_t n) const {
  const std::vector<double> half(n, 0.5);
  data_->check(half);
  return guarded([&] {
    Endpoints e(data_->c, half);
    return differences(e.every([&]() -> const Levels& { return data_->levels(); }));
  });
}

ImportanceTable PreparedDiagram::importance_table(const std::vector<double>& probs) const {
  data_->check(probs);
  return guarded([&] {
    Endpoints e(data_->c, probs);
    return table_of(e, e.every([&]() -> const Levels& { return data_->levels(); }), probs);
  });
}

}  // namespace tovra
