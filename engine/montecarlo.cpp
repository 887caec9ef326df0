#include "engine/montecarlo.h"

#include <algorithm>
#include <cmath>

#include "engine/validate.h"

namespace tovra::montecarlo {

namespace {

// Everything a run needs once per request, or the error list that replaces the run.
struct Setup {
  std::vector<ValidationError> errors;
  double task_time = 0;
};

Setup check(const Tree& tree, const StepRules* rules) {
  Setup s;
  if (rules == nullptr) {
    s.errors = validate(tree);
    if (!s.errors.empty()) return s;
    if (!tree.task_time || !(*tree.task_time > 0) || !std::isfinite(*tree.task_time)) {
      s.errors = {ValidationError::missing_task_time()};
      return s;
    }
    s.task_time = *tree.task_time;
    return s;
  }
  if (rules->num_spare_gates() > markov::kMaxSpareGates)
    s.errors = {ValidationError::too_many_states(rules->num_spare_gates())};
  return s;
}

// One run's fixed parts (start state and its gate values) and its scratch, shared by all its
// trajectories.
class Simulator {
 public:
  Simulator(const StepRules& rules, const std::vector<markov::ActiveEvent>& active,
            double task_time)
      : rules_(rules), active_(active), task_time_(task_time), start_(rules.start_state()) {
    rules_.init_values(start_, start_values_);
    start_top_ = rules_.top_value(start_, start_values_);
    rates_.assign(active.size(), 0.0);
    kind_.reserve(active.size());
    for (const auto& [e, r] : active) kind_.push_back(rules.has_step_conditions(e) ? kWaits : kPlain);
  }

  Trajectory run(std::uint64_t& gen) {
    if (start_top_) return {true, 0.0};
    s_ = start_;
    values_.gate = start_values_.gate;
    values_.queued = start_values_.queued;
    double t = 0;
    const std::size_t n = active_.size();
    for (;;) {
      // Candidates in active-list order; an event that cannot fail keeps the rate 0: it adds
      // nothing to the total, and the walk below passes over it.
      double total = 0;
      std::size_t last = n;
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t e = active_[i].event;
        double rate = 0;
        if (!rules_.failed(s_, e)) {
          switch (kind_[i]) {
            case kPlain: rate = active_[i].rate; break;
            case kWaits: rate = rules_.enabled(s_, e) ? rules_.state_rate(s_.claims, e, active_[i].rate) : 0.0; break;
          }
          if (!(rate > 0)) rate = 0;  // a standby spare without dormancy waits
        }
        rates_[i] = rate;
        if (rate > 0) {
          total += rate;
          last = i;
        }
      }
      if (last == n) return {false, t};
      t = t - std::log(next_uniform(gen)) / total;
      if (t > task_time_) return {false, t};
      double x = next_uniform(gen) * total;
      std::uint32_t chosen = active_[last].event;  // rounding may leave none chosen: the last
      for (std::size_t i = 0; i <= last; ++i) {
        if (rates_[i] == 0) continue;  // not a candidate
        if (rates_[i] > x) {
          chosen = active_[i].event;
          break;
        }
        x -= rates_[i];
      }
      before_ = s_.failed;
      rules_.fail(s_, chosen);
      rules_.update_values(s_, before_, values_);
      if (rules_.top_value(s_, values_)) return {true, t};
    }
  }

 private:
  const StepRules& rules_;
  const std::vector<markov::ActiveEvent>& active_;
  double task_time_;
  MarkovState start_;
  StepRules::Values start_values_;
  bool start_top_ = false;
  MarkovState s_;
  StepRules::Values values_;
  markov::BitSet before_;
  // kPlain: fails at its base rate whenever it has not failed; kWaits: has sequence
  // predecessors or is a spare unit, so its rate depends on the state.
  enum : std::uint8_t { kPlain, kWaits };
  std::vector<std::uint8_t> kind_;
  std::vector<double> rates_;
};

// Runs `trials` trajectories on one generator stream; `on_failure` gets each failure time.
template <class OnFailure>
std::uint64_t run(const StepRules& rules, double task_time, std::uint64_t trials,
                  std::uint64_t seed, OnFailure&& on_failure) {
  const auto active = rules.active_events(task_time);
  Simulator sim(rules, active, task_time);
  std::uint64_t state = seed;
  std::uint64_t fails = 0;
  for (std::uint64_t i = 0; i < trials; ++i) {
    const Trajectory tr = sim.run(state);
    if (tr.failed) {
      ++fails;
      on_failure(tr.time);
    }
  }
  return fails;
}

}  // namespace

std::uint32_t trials_of(const Tree& tree) {
  return tree.mc_trials && *tree.mc_trials != 0 ? *tree.mc_trials : kDefaultTrials;
}

double next_uniform(std::uint64_t& state) {
  state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z = z ^ (z >> 31);
  return static_cast<double>((z >> 11) + 1) * 0x1.0p-53;
}

Trajectory simulate_once(const StepRules& rules,
                         const std::vector<markov::ActiveEvent>& active,
                         std::uint64_t& gen, double task_time) {
  Simulator sim(rules, active, task_time);
  return sim.run(gen);
}

Outcome<McEstimate> solve_montecarlo(const Tree& tree, std::uint64_t trials, std::uint64_t seed) {
  Setup setup = check(tree, nullptr);
  if (!setup.errors.empty()) return std::move(setup.errors);
  const StepRules rules(tree);
  if (Setup limit = check(tree, &rules); !limit.errors.empty()) return std::move(limit.errors);

  const std::uint64_t fails = run(rules, setup.task_time, trials, seed, [](double) {});
  const double n = static_cast<double>(std::max<std::uint64_t>(trials, 1));
  const double p = static_cast<double>(fails) / n;
  return McEstimate{p, std::sqrt((1 - p) * p / n)};
}

Outcome<CurveValues> solve_montecarlo_curve_with_density(const Tree& tree, std::uint64_t trials,
                                                std::uint64_t seed,
                                                const std::vector<double>& times) {
  Setup setup = check(tree, nullptr);
  if (!setup.errors.empty()) return std::move(setup.errors);
  const StepRules rules(tree);
  if (Setup limit = check(tree, &rules); !limit.errors.empty()) return std::move(limit.errors);

  std::vector<double> failure_times;
  run(rules, setup.task_time, trials, seed, [&](double t) { failure_times.push_back(t); });
  const double n = static_cast<double>(std::max<std::uint64_t>(trials, 1));

  std::vector<double> sorted = failure_times;
  std::stable_sort(sorted.begin(), sorted.end());
  CurveValues curve;
  curve.unreliability.reserve(times.size());
  for (double t : times) {
    // Failures at or before t; NaN times count nothing.
    const auto upto = std::upper_bound(sorted.begin(), sorted.end(), t);
    const double count = std::isnan(t) ? 0.0 : static_cast<double>(upto - sorted.begin());
    curve.unreliability.push_back(count / n);
  }
  curve.density = kde_density(failure_times, trials, times);
  return curve;
}

std::vector<double> kde_density(const std::vector<double>& f, std::uint64_t trials,
                                const std::vector<double>& times) {
  std::vector<double> density(times.size(), 0.0);
  const std::size_t k = f.size();
  if (k < 2) return density;
  const double kd = static_cast<double>(k);
  double sum = 0;
  for (double x : f) sum += x;
  const double mean = sum / kd;
  double ss = 0;
  for (double x : f) ss += (x - mean) * (x - mean);
  const double sd = std::sqrt(ss / (kd - 1));

  std::vector<double> sorted = f;
  std::stable_sort(sorted.begin(), sorted.end());
  const auto i25 = static_cast<std::size_t>(std::round(0.25 * (kd - 1)));
  const auto i75 = static_cast<std::size_t>(std::round(0.75 * (kd - 1)));
  const double iqr = sorted[i75] - sorted[i25];
  double s = sd;
  if (iqr > 0) {
    const double q = iqr / 1.34;
    if (std::isnan(sd)) s = q;
    else if (!std::isnan(q)) s = std::min(sd, q);
  }
  const double h = 0.9 * s * std::pow(kd, -0.2);
  if (!std::isfinite(h) || !(h > 0)) return density;

  const double n = static_cast<double>(std::max<std::uint64_t>(trials, 1));
  const double c = 1.0 / (h * 2.5066282746310002 * n);
  // exp(-x) is exactly 0 in double precision for every x above 746, so such terms add
  // nothing and are skipped without calling exp.
  constexpr double kUnderflow = 746.0;
  for (std::size_t i = 0; i < times.size(); ++i) {
    const double t = times[i];
    double acc = 0;
    for (double x : f) {
      const double a = (t - x) / h;
      const double b = (t + x) / h;
      const double ha = 0.5 * (a * a);
      const double hb = 0.5 * (b * b);
      const double ea = ha < kUnderflow ? std::exp(-ha) : 0.0;
      const double eb = hb < kUnderflow ? std::exp(-hb) : 0.0;
      if (ea != 0.0 || eb != 0.0) acc += ea + eb;
    }
    density[i] = c * acc;
  }
  return density;
}

}  // namespace tovra::montecarlo
