#include "engine/analyze.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

#include "engine/bdd.h"
#include "engine/build.h"
#include "engine/failure.h"
#include "engine/mcs.h"
#include "engine/modules.h"
#include "engine/prob.h"
#include "engine/validate.h"

namespace tovra {

namespace {

using Errors = std::vector<ValidationError>;

bool has_kind(const Errors& errors, ErrorKind kind) {
  return std::any_of(errors.begin(), errors.end(),
                     [kind](const ValidationError& e) { return e.kind == kind; });
}

SolveMethod method_of(const Tree& tree) { return tree.solve_method.value_or(SolveMethod::Auto); }

// The probability of each event at time t: -expm1(-rate t) for a rate (exact to the last
// digit where rate t is small), else `prob`. Only for trees whose events all have data.
void probabilities_at(const Tree& tree, double t, std::vector<double>& q) {
  q.resize(tree.events.size());
  for (std::size_t i = 0; i < tree.events.size(); ++i) {
    const BasicEvent& e = tree.events[i];
    if (e.rate)
      q[i] = -std::expm1(-*e.rate * t);
    else if (e.prob)
      q[i] = *e.prob;
    else
      throw EngineFailure("internal error: event `" + e.id + "` has neither prob nor rate");
  }
}

// ---- Mean time to failure -------------------------------------------------------------------

constexpr double kCertaintyMargin = 1e-9;
constexpr double kHorizonFactor = 23.0;
constexpr int kSimpsonIntervals = 2000;
// Above this value of (sum of rates) x (step of the single grid) that grid is too coarse for
// the fastest decay in the tree, and the integral is taken over geometric segments instead.
constexpr double kFineGrid = 0.05;

bool every_event_has_rate(const Tree& tree) {
  return std::all_of(tree.events.begin(), tree.events.end(),
                     [](const BasicEvent& e) { return e.rate.has_value(); });
}

// R(t) = 1 - P(top at t) on one prepared diagram, with the Simpson rule over it.
class Reliability {
 public:
  Reliability(const PreparedDiagram& diagram, const Tree& tree) : diagram_(diagram), tree_(tree) {}

  double operator()(double t) {
    probabilities_at(tree_, t, q_);
    return 1.0 - diagram_.probability(q_);
  }

  // Composite Simpson rule over [a, b] with kSimpsonIntervals intervals: the end points, then
  // the interior points in ascending order with weights 4 (odd) and 2 (even).
  double simpson(double a, double b) {
    const double h = (b - a) / kSimpsonIntervals;
    double s = (*this)(a);
    s = s + (*this)(b);
    for (int j = 1; j < kSimpsonIntervals; ++j) {
      const double w = (j % 2 == 1) ? 4.0 : 2.0;
      s = s + w * (*this)(a + j * h);
    }
    return (h / 3.0) * s;
  }

 private:
  const PreparedDiagram& diagram_;
  const Tree& tree_;
  std::vector<double> q_;
};

// static_mttf on a diagram already built for the tree; every event has a rate.
Mttf mttf_on(const PreparedDiagram& diagram, const Tree& tree) {
  // Certain failure: every event that can fail has failed.
  std::vector<double> q(tree.events.size());
  for (std::size_t i = 0; i < q.size(); ++i) q[i] = *tree.events[i].rate > 0 ? 1.0 : 0.0;
  const double p_inf = diagram.probability(q);
  if (1.0 - p_inf > kCertaintyMargin) return Mttf::infinite();

  double lambda_min = std::numeric_limits<double>::infinity();
  double lambda_sum = 0.0;
  for (const BasicEvent& e : tree.events) {
    if (*e.rate > 0) {
      lambda_min = std::min(lambda_min, *e.rate);
      lambda_sum += *e.rate;
    }
  }
  if (!std::isfinite(lambda_min)) return Mttf::not_applicable();
  if (!std::isfinite(lambda_sum)) lambda_sum = DBL_MAX;

  const double horizon = kHorizonFactor / lambda_min;
  // A smallest rate so small that the horizon overflows: the mean time is beyond any double.
  if (!std::isfinite(horizon)) return Mttf::finite(std::numeric_limits<double>::infinity());

  Reliability reliability(diagram, tree);
  const double h = horizon / kSimpsonIntervals;
  if (lambda_sum * h <= kFineGrid) return Mttf::finite(reliability.simpson(0.0, horizon));

  // Rates spread over orders of magnitude: [0, 23/L], [23/L, 46/L], [46/L, 92/L], ... up to
  // the horizon, each with its own Simpson grid, so every segment resolves the decay that is
  // still visible in it.
  double total = 0.0;
  double a = 0.0;
  double b = kHorizonFactor / lambda_sum;
  for (;;) {
    if (b >= horizon) b = horizon;
    total += reliability.simpson(a, b);
    if (b >= horizon) break;
    a = b;
    b = 2.0 * b;
  }
  return Mttf::finite(total);
}

// ---- Static exact path ----------------------------------------------------------------------

// Every event with its probability, then every gate but fdep gates with the probability of its
// diagram in `built` (from build_bdd_all_gates: one store for all gates; the variable order is
// the same for all of them, so each value is the gate's exact probability).
std::vector<NodeProb> node_rows(const Tree& tree, const std::vector<double>& q, const BuiltBdd& built) {
  std::vector<NodeProb> rows;
  const std::size_t n = std::min(tree.events.size(), q.size());
  rows.reserve(n + tree.gates.size());
  for (std::size_t i = 0; i < n; ++i) rows.push_back({tree.events[i].id, q[i]});
  const std::vector<double> values = probabilities(built.bdd, built.gate_roots, q);
  for (std::size_t i = 0; i < tree.gates.size(); ++i)
    if (tree.gates[i].gate.kind != GateKind::Fdep) rows.push_back({tree.gates[i].id, values[i]});
  return rows;
}

IndexedSets indexed(FlatSets sets, std::vector<std::string> names) {
  IndexedSets out;
  static_cast<FlatSets&>(out) = std::move(sets);
  out.ids = std::move(names);
  return out;
}

// From this many nodes on, a diagram's minimal solutions are counted before their family is
// built: building the family of a diagram this large costs seconds to minutes and gigabytes,
// and on such diagrams it seldom ends within the set limit. They are counted on the tree
// itself, module by module, each module's diagram in the best of a few variable orders (the
// count does not depend on the order), which costs a fraction of the diagram in the tree's own
// order. Smaller diagrams build the family at once (counting first would only add work).
// "Large" is measured against the tree: a diagram of a few nodes per event and gate input is
// no sign of a large family, however wide the tree (an OR of ten thousand ANDs that share a few
// events has a diagram of about eight nodes per event and ten thousand sets, found in a fraction
// of the time a count by modules takes), so the bound is kCountFirstNodes or kCountFirstPerInput
// nodes per event and gate input, whichever is larger.
constexpr std::uint64_t kCountFirstNodes = 262144;
constexpr std::uint64_t kCountFirstPerInput = 16;

std::uint64_t count_first_nodes(const Tree& tree) {
  std::uint64_t inputs = tree.events.size();
  for (const Gate& g : tree.gates) inputs += g.inputs.size();
  return std::max(kCountFirstNodes, kCountFirstPerInput * inputs);
}

// The too_many_cut_sets error when the tree's minimal cut sets, counted module by module, pass
// the set limit; nothing when they do not, or when counting fails for a fault of the tree (the
// diagram's own road then answers as it would have without counting first). When no variable
// order gives a diagram within the counting budget, the family could be neither counted nor
// listed, and the full build would end the same way only after minutes and gigabytes: the
// request ends at once.
std::optional<ValidationError> too_many_counted(const Tree& tree) {
  std::optional<std::uint64_t> count;
  try {
    count = count_minimal_cut_sets(tree);
  } catch (const NodeBudgetExceeded&) {
    throw;
  } catch (const EngineFailure&) {
  }
  if (count && *count > kSetLimit) return ValidationError::too_many_cut_sets(*count);
  return std::nullopt;
}

// A static tree with its events in another order (and so its variables), and the diagram of
// its top event (with `every_gate`, of every gate) in that order.
struct Reordered {
  Tree tree;
  BuiltBdd built;
};

// The walks tried, in turn, for a tree whose own order gives a large diagram: list order first
// (subsystems above the subsystems they draw on, as a tree is drawn), then the small inputs of
// each gate first, then the large.
constexpr EventWalk kWalks[] = {EventWalk::List, EventWalk::SmallFirst, EventWalk::LargeFirst};

// The tree with its events in `order` (a permutation of the event indices); gates and houses
// as they are.
Tree with_event_order(const Tree& tree, const std::vector<std::uint32_t>& order) {
  Tree out = tree;
  out.events.clear();
  out.events.reserve(order.size());
  for (const std::uint32_t i : order) out.events.push_back(tree.events[i]);
  return out;
}

// The diagram of the tree's top event (and, with `every_gate`, of every gate) in the tree's own
// order; or the too_many_cut_sets error when that diagram is large and the minimal cut sets,
// counted first, pass the set limit. Where the own order's diagram is large and the sets are
// within the limit, the events are taken in the order of a walk of the tree from its top, and
// the first walk that gives a diagram that is not large serves instead (counting first spares
// a tree with too many sets those builds): the variable order decides the size of the diagrams
// and so the cost of everything done on them, and a subsystem's events above those of the
// subsystems it draws on let each gate's diagram reuse theirs (in the opposite order, each
// gate of a chain of subsystems builds the diagram of everything below it anew: the square of
// the chain's length). The tree's own order stays where it is not large, so its results keep
// every digit.
std::variant<BuiltBdd, Reordered, ValidationError> build_within_limit(const Tree& tree,
                                                                      bool every_gate) {
  const std::uint64_t budget = count_first_nodes(tree);
  const auto build = [&](const Tree& t, std::uint64_t nodes) {
    return every_gate ? build_bdd_all_gates(t, nodes) : build_bdd(t, nodes);
  };
  try {
    BuiltBdd built = build(tree, budget);
    built.bdd.set_node_budget(Bdd::kDefaultNodeBudget);  // minsol adds to the store
    return built;
  } catch (const EngineFailure&) {
    // Past the first budget, or a fault of the tree that the full build below meets again.
  }
  if (auto too_many = too_many_counted(tree)) return *too_many;
  std::vector<std::vector<std::uint32_t>> tried;  // the own order, then each walk's
  tried.emplace_back(tree.events.size());
  for (std::uint32_t i = 0; i < tree.events.size(); ++i) tried[0][i] = i;
  for (const EventWalk walk : kWalks) {
    try {
      std::vector<std::uint32_t> order = walked_event_order(tree, walk);
      if (std::find(tried.begin(), tried.end(), order) != tried.end()) continue;
      tried.push_back(order);
      Reordered r{with_event_order(tree, order), BuiltBdd{}};
      r.built = build(r.tree, budget);
      r.built.bdd.set_node_budget(Bdd::kDefaultNodeBudget);
      return r;
    } catch (const EngineFailure&) {
      // Large in this order too.
    }
  }
  return build(tree, Bdd::kDefaultNodeBudget);
}

// The minimal solutions of the diagram in `built`, a store of its own, listed and sorted; or
// the too_many_cut_sets error when they pass the set limit. Where the sets are not sorted as
// they are walked, the store goes before they are.
std::variant<IndexedSets, ValidationError> listed_minimal_sets(BuiltBdd built) {
  // minsol makes nodes by mk alone: the apply cache goes before its memo grows.
  built.bdd.release_cache();
  const NodeId family = minsol(built.bdd, built.root);
  const std::uint64_t count = count_sets(built.bdd, family);
  if (count > kSetLimit) return ValidationError::too_many_cut_sets(count);
  built.bdd.release_tables();
  // After the search the family is a small part of the store (the function's diagram and the
  // search's partial results make up the rest): it is copied to a store of its own, and the
  // search's store goes before the lists are written beside it.
  built = build_copy(built.bdd, family, built.names);
  WalkedSets walked = walk_sorting_sets(built.bdd, built.root, built.names);
  std::vector<std::string> names = std::move(built.names);
  built = BuiltBdd{};
  if (!walked.sorted) sort_sets(walked.sets, names);
  return indexed(std::move(walked.sets), std::move(names));
}

// The analysis of a static tree from its diagram in `built` (see build_within_limit).
Outcome<IndexedAnalysis> static_exact_on(const Tree& tree, BuiltBdd built) {
  IndexedAnalysis out;
  AnalyzeResult& r = out.result;
  r.missing_prob_events = missing_prob_events(tree.events);
  Bdd& bdd = built.bdd;
  const NodeId root = built.root;
  const std::vector<std::string>& names = built.names;

  // No node is made in this store from here on: its tables go. The cut sets are found on a
  // copy of the top event's diagram alone, whose nodes lie together instead of among those of
  // every gate, which spares the search cache misses.
  bdd.release_tables();
  auto cuts = listed_minimal_sets(build_copy(bdd, root, names));
  if (auto* too_many = std::get_if<ValidationError>(&cuts)) return Errors{*too_many};
  out.cut_sets = std::move(std::get<IndexedSets>(cuts));
  const IndexedSets& cut_sets = *out.cut_sets;

  {
    // The path sets are the minimal cut sets of the dual tree, whose diagram in the same order
    // is this one's with cofactors and terminals exchanged. A large one is counted first, as
    // the cut sets are. More path sets than the limit stop no analysis: they are left unlisted
    // and only their count is given (a tree of few cut sets may well have millions of them).
    BuiltBdd dual_built = build_dual(bdd, root, names);
    std::optional<ValidationError> too_many;
    if (dual_built.bdd.size() > count_first_nodes(tree)) too_many = too_many_counted(dual(tree));
    if (!too_many) {
      auto paths = listed_minimal_sets(std::move(dual_built));
      if (auto* listed = std::get_if<IndexedSets>(&paths))
        out.path_sets = std::move(*listed);
      else
        too_many = std::get<ValidationError>(paths);
    }
    if (too_many) r.min_path_sets_counted = too_many->count;
  }

  // One copy of the top event's diagram serves every pass from here on.
  const PreparedDiagram diagram(bdd, root);
  const std::vector<double> structural_values = diagram.all_structural(names.size());
  r.structural_importance.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i)
    r.structural_importance.push_back({names[i], structural_values[i]});

  if (!r.missing_prob_events.empty()) return out;

  const std::vector<double> q = event_probabilities(tree);
  const ImportanceTable table = diagram.importance_table(q);

  Quantitative quant;
  quant.top_probability = table.top;
  quant.cut_set_probability.reserve(cut_sets.size());
  for (std::size_t i = 0; i < cut_sets.size(); ++i) {
    double p = 1.0;
    for (const std::uint32_t* v = cut_sets.begin(i); v != cut_sets.end(i); ++v) p = p * q.at(*v);
    quant.cut_set_probability.push_back(p);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    const EventImportance& row = table.rows.at(i);
    quant.birnbaum.push_back({names[i], row.p1 - row.p0});
    quant.fussell_vesely.push_back({names[i], row.fussell_vesely});
    if (row.raw) quant.raw.push_back({names[i], *row.raw});
    if (row.rrw) quant.rrw.push_back({names[i], *row.rrw});
  }
  quant.mttf = every_event_has_rate(tree) ? mttf_on(diagram, tree) : Mttf::not_applicable();
  r.node_probabilities = node_rows(tree, q, built);
  r.quantitative = std::move(quant);
  return out;
}

// Puts the rows of an analysis of the tree with its events reordered back in the order of the
// tree's own events: rows per event, the events' rows of the node probabilities (which come
// before the gates'), and the missing events. The values are those of the same function, and
// the sets are listed by their names, whatever the variable order.
void restore_event_order(AnalyzeResult& r, const Tree& tree) {
  std::unordered_map<std::string_view, std::size_t> position;
  position.reserve(tree.events.size());
  for (std::size_t i = 0; i < tree.events.size(); ++i) position.emplace(tree.events[i].id, i);
  const auto rank = [&](std::string_view id) {
    const auto it = position.find(id);
    return it == position.end() ? tree.events.size() : it->second;
  };
  const auto by_event = [&](std::vector<ImportanceRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [&](const ImportanceRow& a, const ImportanceRow& b) {
      return rank(a.event) < rank(b.event);
    });
  };
  by_event(r.structural_importance);
  if (r.quantitative) {
    by_event(r.quantitative->birnbaum);
    by_event(r.quantitative->fussell_vesely);
    by_event(r.quantitative->raw);
    by_event(r.quantitative->rrw);
  }
  const std::size_t events = std::min(tree.events.size(), r.node_probabilities.size());
  std::stable_sort(r.node_probabilities.begin(), r.node_probabilities.begin() + events,
                   [&](const NodeProb& a, const NodeProb& b) {
                     return rank(a.node_id) < rank(b.node_id);
                   });
  std::stable_sort(r.missing_prob_events.begin(), r.missing_prob_events.end(),
                   [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
}

Outcome<IndexedAnalysis> static_exact(const Tree& tree) {
  // With every event's data, node probabilities come from this store too.
  auto first = build_within_limit(tree, missing_prob_events(tree.events).empty());
  if (auto* too_many = std::get_if<ValidationError>(&first)) return Errors{*too_many};
  if (auto* reordered = std::get_if<Reordered>(&first)) {
    Outcome<IndexedAnalysis> out = static_exact_on(reordered->tree, std::move(reordered->built));
    if (auto* a = std::get_if<IndexedAnalysis>(&out)) restore_event_order(a->result, tree);
    return out;
  }
  return static_exact_on(tree, std::move(std::get<BuiltBdd>(first)));
}

// The record of an analysis, its indexed lists written out as lists of ids.
Outcome<AnalyzeResult> materialized(Outcome<IndexedAnalysis> outcome) {
  if (auto* errors = std::get_if<Errors>(&outcome)) return std::move(*errors);
  IndexedAnalysis& a = std::get<IndexedAnalysis>(outcome);
  if (a.cut_sets) a.result.min_cut_sets = a.cut_sets->to_lists();
  if (a.path_sets) a.result.min_path_sets = a.path_sets->to_lists();
  return std::move(a.result);
}

// A plain record as an analysis without indexed lists.
Outcome<IndexedAnalysis> plain(Outcome<AnalyzeResult> outcome) {
  if (auto* errors = std::get_if<Errors>(&outcome)) return std::move(*errors);
  return IndexedAnalysis{std::move(std::get<AnalyzeResult>(outcome)), std::nullopt, std::nullopt};
}

// ---- Monte Carlo and dynamic paths ----------------------------------------------------------

Outcome<AnalyzeResult> static_monte_carlo(const Tree& tree, const Solvers& solvers) {
  AnalyzeResult r;
  r.missing_prob_events = missing_prob_events(tree.events);
  if (!r.missing_prob_events.empty()) return r;
  Outcome<Quantitative> quant = mc_quantitative(tree, solvers);
  if (auto* errors = std::get_if<Errors>(&quant)) return std::move(*errors);
  r.quantitative = std::move(std::get<Quantitative>(quant));
  return r;
}

void set_dynamic_path_sets(AnalyzeResult& r, PathSets paths) {
  r.min_path_sets = std::move(paths.sets);
  r.min_path_sets_counted = paths.unlisted;
}

Outcome<AnalyzeResult> dynamic_path(const Tree& tree, const Solvers& solvers) {
  AnalyzeResult r;
  r.missing_prob_events = missing_prob_events(tree.events);
  if (!r.missing_prob_events.empty()) {
    set_dynamic_path_sets(r, solvers.dynamic_path_sets(tree));
    return r;
  }

  const SolveMethod method = method_of(tree);
  // One set of chains for the whole request: probability, mean time and node probabilities.
  ChainCache chains(tree);
  bool by_markov = false;
  if (method == SolveMethod::MonteCarlo) {
    Outcome<Quantitative> quant = mc_quantitative(tree, solvers);
    if (auto* errors = std::get_if<Errors>(&quant)) return std::move(*errors);
    r.quantitative = std::move(std::get<Quantitative>(quant));
  } else {
    Outcome<double> p = solvers.markov_solve(chains);
    if (auto* errors = std::get_if<Errors>(&p)) {
      // Only "auto" turns a chain that is too large into a Monte Carlo estimate.
      if (method != SolveMethod::Auto || !has_kind(*errors, ErrorKind::TooManyStates))
        return std::move(*errors);
      Outcome<Quantitative> quant = mc_quantitative(tree, solvers);
      if (auto* mc_errors = std::get_if<Errors>(&quant)) return std::move(*mc_errors);
      r.quantitative = std::move(std::get<Quantitative>(quant));
    } else {
      Outcome<Mttf> mttf = solvers.markov_mttf(chains);
      if (auto* mttf_errors = std::get_if<Errors>(&mttf)) return std::move(*mttf_errors);
      Quantitative quant;
      quant.top_probability = std::get<double>(p);
      quant.mttf = std::get<Mttf>(mttf);
      r.quantitative = std::move(quant);
      by_markov = true;
    }
  }

  if (by_markov) {
    Outcome<std::vector<NodeProb>> nodes = solvers.markov_node_probabilities(chains);
    if (auto* errors = std::get_if<Errors>(&nodes)) return std::move(*errors);
    r.node_probabilities = std::move(std::get<std::vector<NodeProb>>(nodes));
  }

  set_dynamic_path_sets(r, solvers.dynamic_path_sets(tree));

  Outcome<std::optional<std::vector<CutSequence>>> sequences = solvers.minimal_cut_sequences(tree);
  if (auto* errors = std::get_if<Errors>(&sequences)) return std::move(*errors);
  if (auto& list = std::get<std::optional<std::vector<CutSequence>>>(sequences))
    r.min_cut_sequences = std::move(*list);
  return r;
}

// ---- Curve ----------------------------------------------------------------------------------

Outcome<CurveValues> monte_carlo_curve(const Tree& tree, const std::vector<double>& times,
                                       const Solvers& solvers) {
  return solvers.monte_carlo_curve(tree, mc_trials(tree), kMcSeed, times);
}

Outcome<CurveValues> choose_curve(const Tree& tree, const std::vector<double>& times,
                                  const Solvers& solvers) {
  const SolveMethod method = method_of(tree);
  if (!is_dynamic(tree)) {
    if (method == SolveMethod::MonteCarlo) return monte_carlo_curve(tree, times, solvers);
    return static_curve_with_density(tree, times);
  }
  if (method == SolveMethod::MonteCarlo) return monte_carlo_curve(tree, times, solvers);
  ChainCache chains(tree);
  Outcome<CurveValues> markov = solvers.markov_curve(chains, times);
  if (auto* errors = std::get_if<Errors>(&markov)) {
    if (method == SolveMethod::Auto && has_kind(*errors, ErrorKind::TooManyStates))
      return monte_carlo_curve(tree, times, solvers);
  }
  return markov;
}

}  // namespace

std::uint32_t mc_trials(const Tree& tree) {
  return tree.mc_trials && *tree.mc_trials != 0 ? *tree.mc_trials : kDefaultMcTrials;
}

std::vector<std::string> missing_prob_events(const std::vector<BasicEvent>& events) {
  std::vector<std::string> ids;
  for (const BasicEvent& e : events)
    if (!e.prob && !e.rate) ids.push_back(e.id);
  return ids;
}

Outcome<Quantitative> mc_quantitative(const Tree& tree, const Solvers& solvers) {
  Outcome<McEstimate> estimate = solvers.monte_carlo(tree, mc_trials(tree), kMcSeed);
  if (auto* errors = std::get_if<Errors>(&estimate)) return std::move(*errors);
  const McEstimate& e = std::get<McEstimate>(estimate);
  Quantitative q;
  q.top_probability = e.probability;
  q.top_probability_std_error = e.std_error;
  q.mttf = Mttf::not_applicable();
  return q;
}

std::vector<NodeProb> node_probabilities_static(const Tree& tree, const std::vector<double>& q) {
  return node_rows(tree, q, build_bdd_all_gates(tree));
}

Mttf static_mttf(const Tree& tree) {
  if (!every_event_has_rate(tree)) return Mttf::not_applicable();
  const BuiltBdd built = build_bdd(tree);
  return mttf_on(PreparedDiagram(built.bdd, built.root), tree);
}

CurveValues static_curve_with_density(const Tree& tree, const std::vector<double>& times) {
  const BuiltBdd built = build_bdd(tree);
  const PreparedDiagram diagram(built.bdd, built.root);
  const bool any_rate = std::any_of(tree.events.begin(), tree.events.end(),
                                    [](const BasicEvent& e) { return e.rate && *e.rate > 0; });
  CurveValues out;
  out.unreliability.reserve(times.size());
  out.density.reserve(times.size());
  std::vector<double> q;
  for (double t : times) {
    probabilities_at(tree, t, q);
    out.unreliability.push_back(diagram.probability(q));
    double density = 0.0;
    if (any_rate) {
      const std::vector<std::pair<double, double>> ends = diagram.all_importance_endpoints(q);
      for (std::size_t i = 0; i < tree.events.size(); ++i) {
        const std::optional<double>& rate = tree.events[i].rate;
        if (!rate || !(*rate > 0)) continue;
        density = density + (ends[i].first - ends[i].second) * *rate * std::exp(-*rate * t);
      }
    }
    out.density.push_back(density);
  }
  return out;
}

std::vector<double> curve_times(double task_time, std::uint64_t points) {
  const std::uint64_t n = points == 0 ? 1 : points;
  const double nd = static_cast<double>(n);
  // (i x T) / n, with T scaled down by a power of two while n x T would overflow and the
  // result scaled back: both scalings are exact, so every time is the value (i x T) / n would
  // have without overflow, finite and at most T.
  int scale = 0;
  while (std::isfinite(task_time) && std::isinf(nd * std::ldexp(task_time, -scale))) ++scale;
  const double scaled = std::ldexp(task_time, -scale);
  std::vector<double> times;
  times.reserve(n + 1);
  for (std::uint64_t i = 0; i <= n; ++i)
    times.push_back(std::ldexp(static_cast<double>(i) * scaled / nd, scale));
  return times;
}

Outcome<std::vector<CurvePoint>> analyze_curve(const Tree& tree, std::uint64_t points) {
  return analyze_curve(tree, points, default_solvers());
}

Outcome<std::vector<CurvePoint>> analyze_curve(const Tree& tree, std::uint64_t points,
                                               const Solvers& solvers) {
  Errors errors = validate(tree);
  if (!errors.empty()) return errors;
  if (!tree.task_time || !(*tree.task_time > 0)) return Errors{ValidationError::missing_task_time()};
  if (!missing_prob_events(tree.events).empty()) return std::vector<CurvePoint>{};

  const std::vector<double> times = curve_times(*tree.task_time, points);
  Outcome<CurveValues> chosen = choose_curve(tree, times, solvers);
  if (auto* solver_errors = std::get_if<Errors>(&chosen)) return std::move(*solver_errors);
  const CurveValues& values = std::get<CurveValues>(chosen);

  std::vector<CurvePoint> curve;
  const std::size_t n = std::min(times.size(), values.unreliability.size());
  if (values.density.size() < n)
    throw EngineFailure("internal error: the curve solver gave fewer densities than times");
  curve.reserve(n);
  for (std::size_t i = 0; i < n; ++i) curve.push_back({times[i], values.unreliability[i], values.density[i]});
  return curve;
}

Outcome<AnalyzeResult> analyze(const Tree& tree) { return analyze(tree, default_solvers()); }

Outcome<AnalyzeResult> analyze(const Tree& tree, const Solvers& solvers) {
  return materialized(analyze_indexed(tree, solvers));
}

Outcome<IndexedAnalysis> analyze_indexed(const Tree& tree) {
  return analyze_indexed(tree, default_solvers());
}

Outcome<IndexedAnalysis> analyze_indexed(const Tree& tree, const Solvers& solvers) {
  Errors errors = validate(tree);
  if (!errors.empty()) return errors;
  if (is_dynamic(tree)) return plain(dynamic_path(tree, solvers));
  if (method_of(tree) == SolveMethod::MonteCarlo) return plain(static_monte_carlo(tree, solvers));
  return static_exact(tree);
}

}  // namespace tovra
