#include "engine/markov.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "engine/failure.h"
#include "engine/mix.h"

namespace tovra::markov {

MarkovModel::MarkovModel(const Tree& tree) : rules_(tree) {}

// ---------------------------------------------------------------------------------------------
// Exploration

namespace {

std::size_t state_hash(const MarkovState& s, std::size_t spare_count) {
  std::uint64_t h = hash_combine(s.failed.hash(), s.pand_ok.hash());
  for (std::size_t g = 0; g < spare_count; ++g) h = hash_combine(h, s.claims.unit[g]);
  // Final avalanche, so the low bits used by the table depend on every bit of the state.
  return static_cast<std::size_t>(mix64(h));
}

}  // namespace

std::variant<StateSpace, ValidationError> MarkovModel::build_state_space_impl(bool stop_at_top,
                                                                              double task_time) const {
  const std::size_t ns = spare_gate_count();
  if (ns > kMaxSpareGates) return ValidationError::too_many_states(ns);
  const std::vector<ActiveEvent> rates = active_events(task_time);

  StateSpace space;
  // Flat open-addressing table of state indices, grown at half load.
  std::vector<std::int32_t> slots(64, -1);
  auto grow = [&]() {
    std::vector<std::int32_t> bigger(slots.size() * 2, -1);
    const std::size_t mask = bigger.size() - 1;
    for (std::int32_t at : slots) {
      if (at < 0) continue;
      std::size_t i = state_hash(space.states[static_cast<std::size_t>(at)], ns) & mask;
      while (bigger[i] >= 0) i = (i + 1) & mask;
      bigger[i] = at;
    }
    slots.swap(bigger);
  };
  auto find_or_add = [&](MarkovState&& s, bool& added, bool& full) -> std::uint32_t {
    const std::size_t mask = slots.size() - 1;
    std::size_t i = state_hash(s, ns) & mask;
    for (;;) {
      const std::int32_t at = slots[i];
      if (at < 0) break;
      if (space.states[static_cast<std::size_t>(at)] == s) return static_cast<std::uint32_t>(at);
      i = (i + 1) & mask;
    }
    if (space.states.size() >= kMaxStates) {
      full = true;
      return 0;
    }
    const auto idx = static_cast<std::uint32_t>(space.states.size());
    slots[i] = static_cast<std::int32_t>(idx);
    space.top_failed.push_back(eval_top(s) ? 1 : 0);
    space.states.push_back(std::move(s));
    added = true;
    if (space.states.size() * 2 > slots.size()) grow();
    return idx;
  };

  bool added = false, full = false;
  find_or_add(initial_state(), added, full);
  for (std::size_t i = 0; i < space.states.size(); ++i) {
    if (stop_at_top && space.top_failed[i]) continue;  // absorbing
    const MarkovState s = space.states[i];  // the list grows below
    for (const ActiveEvent& a : rates) {
      const double r = transition_rate(a.event, s, a.rate);
      if (!(r > 0.0)) continue;
      const std::uint32_t to = find_or_add(successor(s, a.event), added, full);
      if (full) return ValidationError::too_many_states(kMaxStates);
      space.transitions.push_back({static_cast<std::uint32_t>(i), to, r});
      space.transition_events.push_back(a.event);
    }
  }
  space.initial = 0;
  return space;
}

// ---------------------------------------------------------------------------------------------
// Uniformization

PoissonWindow poisson_weights(double lambda, double eps) {
  PoissonWindow w;
  if (!(lambda > 0.0)) {
    w.left = 0;
    w.weights = {1.0};
    w.total = 1.0;
    return w;
  }
  const auto m = static_cast<std::uint64_t>(std::floor(lambda));
  std::vector<double> up;
  {
    double g = lambda / static_cast<double>(m + 1);
    std::uint64_t i = 1;
    while (g >= eps) {
      up.push_back(g);
      g = g * (lambda / static_cast<double>(m + i + 1));
      ++i;
    }
  }
  std::vector<double> down;  // weights of m-1, m-2, ...
  {
    double g = 1.0;
    for (std::uint64_t k = m; k >= 1; --k) {
      g = (static_cast<double>(k) / lambda) * g;
      if (g < eps) break;
      down.push_back(g);
    }
  }
  w.left = m - down.size();
  w.weights.reserve(down.size() + 1 + up.size());
  w.weights.assign(down.rbegin(), down.rend());
  w.weights.push_back(1.0);
  w.weights.insert(w.weights.end(), up.begin(), up.end());
  double total = 0.0;
  for (double x : w.weights) total += x;
  w.total = total;
  return w;
}

namespace {

// The uniformized step v -> v P, with P = I + Q / Lambda: the new v'[i] starts as
// (1 - q_i / Lambda) v[i] and gains (rate / Lambda) v[from] for every transition into i, in the
// order of the transitions. Small chains take one pass over the transition list. Large ones
// have their transitions grouped by target, each group keeping that order, so that every entry
// gets the same additions in the same order while it is written once and the reads of v[from]
// are the only scattered accesses. With `check`, answers whether v' equals v to the last bit.
struct Stepper {
  std::vector<double> stay;             // 1 - q_i / Lambda
  std::vector<std::uint32_t> in_begin;  // grouped: transitions into i are in_begin[i] .. in_begin[i + 1]
  std::vector<std::uint32_t> from, to;  // to: only when not grouped
  std::vector<double> move;             // rate / Lambda

  bool step(const std::vector<double>& v, std::vector<double>& out, bool check) const {
    const std::size_t n = v.size();
    if (in_begin.empty()) {
      for (std::size_t i = 0; i < n; ++i) out[i] = stay[i] * v[i];
      for (std::size_t k = 0; k < move.size(); ++k) out[to[k]] += move[k] * v[from[k]];
      return check && std::memcmp(out.data(), v.data(), n * sizeof(double)) == 0;
    }
    bool same = check;
    for (std::size_t i = 0; i < n; ++i) {
      double acc = stay[i] * v[i];
      for (std::uint32_t k = in_begin[i]; k < in_begin[i + 1]; ++k) acc += move[k] * v[from[k]];
      out[i] = acc;
      same = same && std::bit_cast<std::uint64_t>(acc) == std::bit_cast<std::uint64_t>(v[i]);
    }
    return same;
  }
};

// Exit rates and Lambda; Lambda 0 when nothing can fail.
double exit_rates(const StateSpace& space, std::vector<double>& q) {
  q.assign(space.states.size(), 0.0);
  for (const Transition& t : space.transitions) q[t.from] += t.rate;
  double lambda = 0.0;
  for (double x : q) lambda = std::max(lambda, x);
  return lambda;
}

// Chains from this many states on have their transitions grouped by target.
constexpr std::size_t kGroupedStates = 256;

Stepper make_stepper(const StateSpace& space, const std::vector<double>& q, double lambda) {
  Stepper s;
  const std::size_t n = q.size();
  const std::size_t m = space.transitions.size();
  s.stay.resize(n);
  for (std::size_t i = 0; i < n; ++i) s.stay[i] = 1.0 - q[i] / lambda;
  s.from.resize(m);
  s.move.resize(m);
  if (n < kGroupedStates) {
    s.to.resize(m);
    for (std::size_t k = 0; k < m; ++k) {
      s.from[k] = space.transitions[k].from;
      s.to[k] = space.transitions[k].to;
      s.move[k] = space.transitions[k].rate / lambda;
    }
    return s;
  }
  s.in_begin.assign(n + 1, 0);
  for (const Transition& t : space.transitions) ++s.in_begin[t.to + 1];
  for (std::size_t i = 0; i < n; ++i) s.in_begin[i + 1] += s.in_begin[i];
  std::vector<std::uint32_t> fill(s.in_begin.begin(), s.in_begin.end() - 1);
  for (const Transition& t : space.transitions) {
    const std::uint32_t k = fill[t.to]++;
    s.from[k] = t.from;
    s.move[k] = t.rate / lambda;
  }
  return s;
}

// A number no smaller than the first index of the Poisson window of mean mu: every weight more
// than sqrt(64.5 mu) below the mode is under 1e-14 times the mode's, since the product of
// k / mu over those indices is below exp(-d (d - 1) / (2 mu)). Infinite when mu is not finite.
double window_start_bound(double mu) {
  if (!std::isfinite(mu)) return std::numeric_limits<double>::infinity();
  return mu - 9.0 * std::sqrt(mu) - 10.0;
}

// A number no smaller than the last index of the same window (an estimate for the error count
// of a window never built).
std::uint64_t window_end_bound(double mu) {
  const double end = mu + 9.0 * std::sqrt(mu) + 10.0;
  if (!(end < 1.8e19)) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(std::ceil(end));
}

// The uniformization sweep shared by one distribution, several distributions and a curve: one
// sequence of steps v -> v P from the initial state, where each time takes the normalised
// Poisson weight of every index of its window times v (`add`). Windows are built only when the
// sweep is about to reach them and dropped when it has passed them, so memory does not grow
// with the number of times. Once a step leaves v unchanged to the last bit, every later v is
// the same, and each time takes the rest of its window at once (`add` with the weight not yet
// taken, for a window never built the whole weight 1). The number of steps is capped by
// kMaxUniformizationSteps and by kMaxUniformizationWork over the states and transitions; a
// sweep that reaches the cap before it is done answers `too_many_states` whose count is the
// number of steps the answer would need (at least the cap plus one).
template <class Add>
std::optional<ValidationError> sweep(const StateSpace& space, const std::vector<double>& q, double lambda,
                                     const std::vector<double>& times, Add&& add) {
  const std::size_t n = space.states.size();
  const std::size_t nt = times.size();
  std::vector<double> mu(nt);
  for (std::size_t j = 0; j < nt; ++j) mu[j] = times[j] * lambda;
  // Times in the order in which the sweep reaches their windows.
  std::vector<std::uint32_t> order(nt);
  for (std::uint32_t j = 0; j < nt; ++j) order[j] = j;
  if (nt > 1)
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return window_start_bound(mu[a]) < window_start_bound(mu[b]);
    });
  std::vector<PoissonWindow> window(nt);  // built while open, emptied once done
  std::vector<std::uint32_t> open;
  std::size_t next_time = 0;

  const std::uint64_t per_step = static_cast<std::uint64_t>(n + space.transitions.size());
  const std::uint64_t max_steps =
      std::clamp<std::uint64_t>(kMaxUniformizationWork / std::max<std::uint64_t>(per_step, 1),
                                kMinUniformizationSteps, kMaxUniformizationSteps);
  const Stepper stepper = make_stepper(space, q, lambda);
  std::vector<double> v(n, 0.0), next(n, 0.0);
  v[space.initial] = 1.0;
  for (std::uint64_t k = 0;; ++k) {
    while (next_time < nt && window_start_bound(mu[order[next_time]]) <= static_cast<double>(k)) {
      const std::uint32_t j = order[next_time++];
      window[j] = poisson_weights(mu[j], 1e-14);
      if (window[j].left < k) throw EngineFailure("a Poisson window began before the sweep reached it");
      open.push_back(j);
    }
    for (std::uint32_t j : open) {
      const PoissonWindow& w = window[j];
      if (k >= w.left) add(j, w.weights[k - w.left] / w.total, v, k);
    }
    std::erase_if(open, [&](std::uint32_t j) {
      if (window[j].right() > k) return false;
      window[j] = PoissonWindow{};
      return true;
    });
    if (open.empty() && next_time == nt) return std::nullopt;
    if (k == max_steps) {
      std::uint64_t needed = k + 1;
      for (std::uint32_t j : open) needed = std::max(needed, window[j].right());
      for (std::size_t p = next_time; p < nt; ++p) needed = std::max(needed, window_end_bound(mu[order[p]]));
      return ValidationError::too_many_states(needed);
    }
    // Whether v has settled is asked every 16 steps: a later answer only means a few more
    // steps over the same v.
    if (stepper.step(v, next, (k & 15) == 15)) {
      // Steady: the rest of every window is weighted over this same v.
      for (std::uint32_t j : open) {
        const PoissonWindow& w = window[j];
        double rest = 0.0;
        for (std::uint64_t i = std::max<std::uint64_t>(k + 1, w.left) - w.left; i < w.weights.size(); ++i)
          rest += w.weights[i];
        add(j, rest / w.total, v, k);
      }
      for (std::size_t p = next_time; p < nt; ++p) add(order[p], 1.0, v, k);
      return std::nullopt;
    }
    v.swap(next);
  }
}

// The sweep's special cases: a single state, or no transitions, leave the initial state alone.
template <class Add>
bool trivial_chain(const StateSpace& space, double lambda, const std::vector<double>& times, Add&& add) {
  if (space.states.size() > 1 && lambda > 0.0) return false;
  std::vector<double> v(space.states.size(), 0.0);
  v[space.initial] = 1.0;
  for (std::size_t j = 0; j < times.size(); ++j) add(j, 1.0, v, std::uint64_t{0});
  return true;
}

}  // namespace

std::variant<std::vector<double>, ValidationError> MarkovModel::state_distribution(const StateSpace& space,
                                                                                   double t) const {
  auto r = transient_distributions(space, std::vector<double>{t});
  if (auto* e = std::get_if<ValidationError>(&r)) return *e;
  return std::move(std::get<0>(r)[0]);
}

std::variant<std::vector<std::vector<double>>, ValidationError> MarkovModel::transient_distributions(
    const StateSpace& space, const std::vector<double>& times) const {
  const std::size_t n = space.states.size();
  std::vector<std::vector<double>> result(times.size(), std::vector<double>(n, 0.0));
  const auto add = [&](std::size_t j, double weight, const std::vector<double>& v, std::uint64_t) {
    std::vector<double>& d = result[j];
    for (std::size_t i = 0; i < n; ++i) d[i] += weight * v[i];
  };
  std::vector<double> q;
  const double lambda = exit_rates(space, q);
  if (trivial_chain(space, lambda, times, add)) return result;
  if (auto e = sweep(space, q, lambda, times, add)) return *e;
  return result;
}

std::variant<CurveSums, ValidationError> MarkovModel::curve_sums(const StateSpace& space,
                                                                 const std::vector<double>& times) const {
  CurveSums out;
  out.top_mass.assign(times.size(), 0.0);
  out.flow.assign(times.size(), 0.0);
  // The top-failed states in state order, and the transitions into them from the others in
  // transition order.
  std::vector<std::uint32_t> top_states;
  for (std::uint32_t i = 0; i < space.states.size(); ++i)
    if (space.top_failed[i]) top_states.push_back(i);
  std::vector<Transition> failing;
  for (const Transition& t : space.transitions)
    if (!space.top_failed[t.from] && space.top_failed[t.to]) failing.push_back(t);
  // The top mass and the flow into failure of the current v, computed once per step.
  double mass = 0.0, flow = 0.0;
  std::uint64_t seen = ~std::uint64_t{0};
  const auto add = [&](std::size_t j, double weight, const std::vector<double>& v, std::uint64_t step) {
    if (step != seen) {
      mass = 0.0;
      for (std::uint32_t i : top_states) mass += v[i];
      flow = 0.0;
      for (const Transition& t : failing) flow += t.rate * v[t.from];
      seen = step;
    }
    out.top_mass[j] += weight * mass;
    out.flow[j] += weight * flow;
  };
  std::vector<double> q;
  const double lambda = exit_rates(space, q);
  if (trivial_chain(space, lambda, times, add)) return out;
  if (auto e = sweep(space, q, lambda, times, add)) return *e;
  return out;
}

}  // namespace tovra::markov
