#include "engine/markov.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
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

// The uniformized step v -> v P, with P = I + Q / Lambda, in the order of the transitions.
struct Stepper {
  std::vector<double> stay;  // 1 - q_i / Lambda
  std::vector<double> move;  // rate / Lambda per transition
  const std::vector<Transition>* trans = nullptr;

  void step(const std::vector<double>& v, std::vector<double>& out) const {
    const std::size_t n = v.size();
    for (std::size_t i = 0; i < n; ++i) out[i] = stay[i] * v[i];
    const Transition* t = trans->data();
    const std::size_t m = trans->size();
    for (std::size_t j = 0; j < m; ++j) out[t[j].to] += move[j] * v[t[j].from];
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

Stepper make_stepper(const StateSpace& space, const std::vector<double>& q, double lambda) {
  Stepper s;
  s.stay.resize(q.size());
  for (std::size_t i = 0; i < q.size(); ++i) s.stay[i] = 1.0 - q[i] / lambda;
  s.move.resize(space.transitions.size());
  for (std::size_t j = 0; j < space.transitions.size(); ++j) s.move[j] = space.transitions[j].rate / lambda;
  s.trans = &space.transitions;
  return s;
}

// The window for lambda x t, or nothing when the number of steps would pass the limit.
std::optional<PoissonWindow> bounded_window(double mean) {
  if (!std::isfinite(mean) || mean > static_cast<double>(kMaxUniformizationSteps)) return std::nullopt;
  PoissonWindow w = poisson_weights(mean, 1e-14);
  if (w.right() > kMaxUniformizationSteps) return std::nullopt;
  return w;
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
  std::vector<std::vector<double>> result(times.size());
  if (n == 1) {
    for (auto& d : result) d = {1.0};
    return result;
  }
  std::vector<double> q;
  const double lambda = exit_rates(space, q);
  if (!(lambda > 0.0)) {
    for (auto& d : result) {
      d.assign(n, 0.0);
      d[space.initial] = 1.0;
    }
    return result;
  }
  std::vector<PoissonWindow> windows;
  windows.reserve(times.size());
  std::uint64_t k_max = 0;
  for (double t : times) {
    std::optional<PoissonWindow> w = bounded_window(t * lambda);
    if (!w) return ValidationError::too_many_states(n);
    k_max = std::max(k_max, w->right());
    windows.push_back(std::move(*w));
  }
  const Stepper stepper = make_stepper(space, q, lambda);
  std::vector<double> v(n, 0.0), next(n, 0.0);
  v[space.initial] = 1.0;
  for (auto& d : result) d.assign(n, 0.0);
  for (std::uint64_t k = 0; k <= k_max; ++k) {
    for (std::size_t j = 0; j < times.size(); ++j) {
      const PoissonWindow& w = windows[j];
      if (k < w.left || k > w.right()) continue;
      const double weight = w.weights[k - w.left] / w.total;
      std::vector<double>& d = result[j];
      for (std::size_t i = 0; i < n; ++i) d[i] += weight * v[i];
    }
    if (k < k_max) {
      stepper.step(v, next);
      v.swap(next);
    }
  }
  return result;
}

}  // namespace tovra::markov
