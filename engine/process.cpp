/*
 * Turns one fault tree into a trace that shows how its result is derived, and writes that trace as
 * compact JSON. analyze_process validates first, then settles the cases that have no derivation,
 * and only then hands over to the static or the dynamic branch. The static branch lists minimal
 * cut sets from the decision diagram beside the exact top probability. The dynamic branch takes
 * chain, top probability and mean time to failure from one solver and lists only the first states,
 * while its totals cover the whole chain. Both branches return a variant that to_json passes to
 * the matching write overload.
 */
#include "engine/process.h"

#include <limits>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>

#include "engine/build.h"
#include "engine/markov.h"
#include "engine/markov_solve.h"
#include "engine/mcs.h"
#include "engine/prob.h"
#include "engine/analyze.h"
#include "engine/validate.h"

namespace tovra::process {

namespace {

// One of the two values is enough for an event. analyze_process asks this before the static
// branch, because event_probabilities fails on an event that has neither.
bool lacks_data(const Tree& tree) {
  for (const BasicEvent& e : tree.events)
    if (!e.prob && !e.rate) return true;
  return false;
}

// The IEEE 754 total order of doubles (-0 below +0): the key maps the bits of a double to an
// integer that sorts the same way.
std::int64_t total_order_key(double v) {
  const auto bits = std::bit_cast<std::int64_t>(v);
  // For a negative double, flipping all bits but the sign reverses the order, since a larger
  // magnitude must sort lower. -0.0 has only the sign bit set and becomes -1, just below the 0 of
  // +0.0.
  return bits < 0 ? bits ^ INT64_MAX : bits;
}

void append_uint(std::string& out, std::uint64_t v) { out += std::to_string(v); }

void append_bool(std::string& out, bool v) { out += v ? "true" : "false"; }

// An absent value is written as null, so its key stays in the object.
void append_opt(std::string& out, const std::optional<double>& v) {
  if (v) append_json_number(out, *v);
  else out += "null";
}

void append_ids(std::string& out, const std::vector<std::string>& ids) {
  out += '[';
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ',';
    append_json_string(out, ids[i]);
  }
  out += ']';
}

// Writes only the brackets and commas; row must append exactly one complete JSON value. An empty
// list gives [].
template <class T, class F>
void append_list(std::string& out, const std::vector<T>& rows, F&& row) {
  out += '[';
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out += ',';
    row(rows[i]);
  }
  out += ']';
}

// Each key literal carries its own leading comma, except the first of an object, so a field can be
// added or moved only together with its comma.
void write(std::string& out, const StaticTrace& t) {
  out += R"({"kind":"static","event_probs":)";
  append_list(out, t.event_probs, [&](const EventProb& r) {
    out += R"({"id":)";
    append_json_string(out, r.id);
    out += R"(,"rate":)";
    append_opt(out, r.rate);
    out += R"(,"prob_input":)";
    append_opt(out, r.prob_input);
    out += R"(,"q":)";
    append_json_number(out, r.q);
    out += '}';
  });
  out += R"(,"cut_sets":)";
  append_list(out, t.cut_sets, [&](const CutSetProb& r) {
    out += R"({"events":)";
    append_ids(out, r.events);
    out += R"(,"probability":)";
    append_json_number(out, r.probability);
    out += R"(,"contribution":)";
    append_json_number(out, r.contribution);
    out += '}';
  });
  out += R"(,"task_time":)";
  append_opt(out, t.task_time);
  out += R"(,"top_exact":)";
  append_json_number(out, t.top_exact);
  out += R"(,"top_rare_event":)";
  append_json_number(out, t.top_rare_event);
  out += R"(,"top_upper_bound":)";
  append_json_number(out, t.top_upper_bound);
  out += R"(,"mttf":)";
  append_json(out, t.mttf);
  out += R"(,"method":)";
  append_json_string(out, t.method);
  out += '}';
}

// Unlike in the static form, task_time is a plain number here, because analyze_process_states
// builds no trace without a positive one.
void write(std::string& out, const DynamicTrace& t) {
  out += R"({"kind":"dynamic","states":)";
  append_list(out, t.states, [&](const ProcessState& s) {
    out += R"({"index":)";
    append_uint(out, s.index);
    out += R"(,"failed_events":)";
    append_ids(out, s.failed_events);
    out += R"(,"is_initial":)";
    append_bool(out, s.is_initial);
    out += R"(,"is_top_failed":)";
    append_bool(out, s.is_top_failed);
    out += R"(,"is_absorbing":)";
    append_bool(out, s.is_absorbing);
    out += '}';
  });
  out += R"(,"transitions":)";
  append_list(out, t.transitions, [&](const ProcessTransition& r) {
    out += R"({"from":)";
    append_uint(out, r.from);
    out += R"(,"to":)";
    append_uint(out, r.to);
    out += R"(,"event":)";
    append_json_string(out, r.event);
    out += R"(,"rate":)";
    append_json_number(out, r.rate);
    out += '}';
  });
  out += R"(,"lambda":)";
  append_json_number(out, t.lambda);
  out += R"(,"task_time":)";
  append_json_number(out, t.task_time);
  out += R"(,"top_probability":)";
  append_json_number(out, t.top_probability);
  out += R"(,"mttf":)";
  append_json(out, t.mttf);
  out += R"(,"total_states":)";
  append_uint(out, t.total_states);
  out += R"(,"truncated":)";
  append_bool(out, t.truncated);
  out += R"(,"levels":)";
  append_list(out, t.levels, [&](const ProcessLevel& l) {
    out += R"({"failed_count":)";
    append_uint(out, l.failed_count);
    out += R"(,"states":)";
    append_uint(out, l.states);
    out += R"(,"top_failed_states":)";
    append_uint(out, l.top_failed_states);
    out += R"(,"out_transitions":)";
    append_uint(out, l.out_transitions);
    out += '}';
  });
  out += R"(,"method":)";
  append_json_string(out, t.method);
  out += '}';
}

void write(std::string& out, const NotAvailable& t) {
  out += R"({"kind":"not_available","reason":)";
  append_json_string(out, t.reason);
  out += '}';
}

}  // namespace

std::string too_many_cut_sets_reason(std::uint64_t count) {
  // The largest 64-bit value means the count stopped there, so the text marks it as a lower bound.
  const bool saturated = count == std::numeric_limits<std::uint64_t>::max();
  return "割集过多（" + std::string(saturated ? "≥" : "") + std::to_string(count) + "），无法展示推导";
}

std::string to_json(const ProcessTrace& trace) {
  std::string out;
  // Overload resolution picks the writer, so a new alternative in ProcessTrace does not compile
  // until it has a write of its own.
  std::visit([&](const auto& t) { write(out, t); }, trace);
  return out;
}

Outcome<ProcessTrace> analyze_process(const Tree& tree) {
  std::vector<ValidationError> errors = validate(tree);
  if (!errors.empty()) return errors;
  const bool dynamic = is_dynamic(tree);
  // Tested before the data check, so a Monte Carlo tree with missing probabilities gets the Monte
  // Carlo reason.
  if (tree.solve_method == SolveMethod::MonteCarlo)
    return ProcessTrace{NotAvailable{dynamic ? kReasonMonteCarloDynamic : kReasonMonteCarloStatic}};
  if (lacks_data(tree)) return ProcessTrace{NotAvailable{kReasonMissingProb}};
  if (!dynamic) return analyze_static_process(tree);

  Outcome<std::optional<DynamicTrace>> r = analyze_process_states(tree, kMaxListedStates);
  if (auto* e = std::get_if<std::vector<ValidationError>>(&r)) return std::move(*e);
  auto& trace = std::get<std::optional<DynamicTrace>>(r);
  if (!trace) return ProcessTrace{NotAvailable{kReasonTooManyStates}};
  return ProcessTrace{std::move(*trace)};
}

Outcome<std::optional<DynamicTrace>> analyze_process_states(const Tree& tree, std::size_t max_states) {
  // The negated comparison also rejects NaN, which a test for <= 0 would let through.
  if (!tree.task_time || !(*tree.task_time > 0)) return std::vector{ValidationError::missing_task_time()};
  const double task_time = *tree.task_time;

  markov::ChainSolver solver(tree);
  const auto& chain = solver.stopped_chain();
  if (const auto* e = std::get_if<ValidationError>(&chain)) {
    // A chain over the limit is an empty result, not an error; analyze_process turns it into a
    // NotAvailable reason. Other errors go back to the caller.
    if (e->kind == ErrorKind::TooManyStates) return std::optional<DynamicTrace>{};
    return std::vector{*e};
  }
  const markov::StateSpace& space = std::get<markov::StateSpace>(chain);
  const std::size_t n = space.states.size();

  // Counted over the whole chain before the listing is cut. With 500 listed states, state 499
  // whose only transition leads to state 500 shows no transition but is still not absorbing.
  std::vector<std::uint64_t> out_count(n, 0);
  std::vector<double> exit_rate(n, 0.0);
  for (const markov::Transition& t : space.transitions) {
    ++out_count[t.from];
    exit_rate[t.from] += t.rate;
  }

  DynamicTrace trace;
  const std::size_t m = std::min(max_states, n);
  trace.states.reserve(m);
  for (std::size_t i = 0; i < m; ++i) {
    ProcessState s;
    s.index = i;
    const markov::BitSet& failed = space.states[i].failed;
    // Bit e of the failed set belongs to tree.events[e], which gives the ids in event order.
    for (std::size_t e = 0; e < tree.events.size(); ++e)
      if (failed.test(e)) s.failed_events.push_back(tree.events[e].id);
    s.is_initial = i == space.initial;
    s.is_top_failed = space.top_failed[i] != 0;
    s.is_absorbing = out_count[i] == 0;
    trace.states.push_back(std::move(s));
  }
  for (std::size_t j = 0; j < space.transitions.size(); ++j) {
    const markov::Transition& t = space.transitions[j];
    // Both ends must be listed, or a row would point to a state the reader cannot find.
    if (t.from >= m || t.to >= m) continue;
    // transition_events runs parallel to transitions, so j must index the full list, not the rows
    // kept so far.
    trace.transitions.push_back({t.from, t.to, tree.events[space.transition_events[j]].id, t.rate});
  }
  // The ordered map yields the levels by ascending failed count, and counts with no state get no
  // row.
  std::map<std::uint64_t, ProcessLevel> levels;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t k = space.states[i].failed.count();
    ProcessLevel& l = levels[k];
    l.failed_count = k;
    ++l.states;
    if (space.top_failed[i]) ++l.top_failed_states;
    l.out_transitions += out_count[i];
  }
  for (auto& [k, l] : levels) trace.levels.push_back(l);
  // The largest total exit rate of any state, listed or not; it stays 0 when the chain has no
  // transitions.
  for (double q : exit_rate) trace.lambda = std::max(trace.lambda, q);

  auto top = solver.top_probability();
  if (auto* e = std::get_if<std::vector<ValidationError>>(&top)) {
    // The uniformization needing too many steps is a chain too large to show, as above.
    if (e->size() == 1 && e->front().kind == ErrorKind::TooManyStates) return std::optional<DynamicTrace>{};
    return std::move(*e);
  }
  trace.top_probability = std::get<double>(top);
  auto mttf = solver.mttf();
  if (auto* e = std::get_if<std::vector<ValidationError>>(&mttf)) return std::move(*e);
  trace.mttf = std::get<Mttf>(mttf);

  trace.task_time = task_time;
  trace.total_states = n;
  // A chain of exactly max_states states is listed whole and is not marked truncated.
  trace.truncated = n > max_states;
  trace.method = kDynamicMethod;
  return std::optional<DynamicTrace>{std::move(trace)};
}

ProcessTrace analyze_static_process(const Tree& tree) {
  BuiltBdd built = build_bdd(tree);
  const NodeId family = minsol(built.bdd, built.root);
  // Counting comes before enumeration, so a family over the limit is never expanded into lists. A
  // count equal to kSetLimit is still enumerated.
  const std::uint64_t count = count_sets(built.bdd, family);
  if (count > kSetLimit) return NotAvailable{too_many_cut_sets_reason(count)};
  const std::vector<std::vector<std::string>> sets = enumerate_sets(built.bdd, family, built.names);
  const std::vector<double> q = event_probabilities(tree);

  StaticTrace trace;
  trace.event_probs.reserve(tree.events.size());
  for (std::size_t i = 0; i < tree.events.size(); ++i) {
    const BasicEvent& e = tree.events[i];
    trace.event_probs.push_back({e.id, e.rate, e.prob, q[i]});
  }

  // An id is read as the variable of the first equal name.
  std::unordered_map<std::string_view, std::size_t> var;
  // emplace keeps the first index of a repeated name. The keys are views into built.names, which
  // must stay unchanged while the map is in use, and the index is applied to q directly, so both
  // must share one event order.
  for (std::size_t i = 0; i < built.names.size(); ++i) var.emplace(built.names[i], i);
  // Starting from 1 gives an empty cut set probability 1. Events with 0.1 and 0.2 give 0.02.
  std::vector<double> p(sets.size(), 1.0);
  for (std::size_t c = 0; c < sets.size(); ++c)
    for (const std::string& id : sets[c]) p[c] *= q[var.at(id)];

  // For cut sets of 0.02 and 0.5 the sum is 0.52 and the bound is 1 - 0.98 * 0.5 = 0.51. The sum
  // can exceed 1. Without cut sets both are 0.
  double rare = 0, keep = 1;
  for (double v : p) rare += v;
  for (double v : p) keep *= 1 - v;
  trace.top_rare_event = rare;
  trace.top_upper_bound = 1 - keep;
  trace.top_exact = probability(built.bdd, built.root, q);

  trace.cut_sets.reserve(sets.size());
  // p and sets share an index, so rows are built before sorting. The guard gives a share of 0
  // instead of dividing by a zero sum.
  for (std::size_t c = 0; c < sets.size(); ++c)
    trace.cut_sets.push_back({sets[c], p[c], rare > 0 ? p[c] / rare : 0.0});
  // Stable, so cut sets of equal probability keep their enumeration order.
  std::stable_sort(trace.cut_sets.begin(), trace.cut_sets.end(), [](const CutSetProb& a, const CutSetProb& b) {
    const bool na = std::isnan(a.probability), nb = std::isnan(b.probability);
    // Two NaN values compare as equivalent, which keeps this a valid strict weak order for the
    // sort.
    if (na || nb) return !na && nb;  // values that are not numbers go last
    return total_order_key(a.probability) > total_order_key(b.probability);
  });

  trace.mttf = static_mttf(tree);
  trace.task_time = tree.task_time;
  trace.method = kStaticMethod;
  return trace;
}

}  // namespace tovra::process
