#include "engine/montecarlo.h"

#include <algorithm>
#include <bit>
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

// One run's fixed parts (start state, its gate values and candidate rates) and its scratch,
// shared by all its trajectories.
//
// The candidates of a state are kept as one rate per active event (0 for an event that cannot
// fail there) with their running sums in list order, in one array: rates, then sums. After a
// step only the events that failed and those whose rate depends on the state are looked at
// again, and the sums are redone from the first rate that changed. Adding a rate of 0 leaves a
// sum unchanged to the bit, so the total is the sum of the candidates' rates in list order, as
// if the list were built anew. Only the top's value is read, so only the gates below the top
// are kept up to date.
//
// Every trajectory starts from the same state and most take their first step from it, so the
// start state and the states one failure away are kept with their gate values, rates and sums
// (made on first use, within a memory budget; deeper states would no longer stay in the
// processor's caches); a trajectory passing through them reads them instead of stepping, and
// fills its working state only when it steps on by itself.
class Simulator {
 public:
  Simulator(const StepRules& rules, const std::vector<markov::ActiveEvent>& active,
            double task_time)
      : rules_(rules),
        active_(active),
        task_time_(task_time),
        n_(active.size()),
        margin_scale_(static_cast<double>(n_ + 2) * 0x1p-50),
        total_at_(n_ == 0 ? 0 : 2 * n_ - 1) {
    Kept start;
    start.state = rules.start_state();
    rules_.init_values(start.state, values_);
    start.top = rules_.top_value(start.state, values_);
    position_.assign(rules.event_count(), kNotActive);
    // A rate that depends on the state changes only with a failed sequence predecessor or
    // with the claims on a spare unit, which change only when a unit of the same gate fails.
    std::vector<std::vector<std::uint32_t>> waits(rules.event_count());
    for (std::uint32_t i = 0; i < n_; ++i) {
      const std::uint32_t e = active[i].event;
      position_[e] = i;
      if (!rules.has_step_conditions(e)) continue;
      for (std::uint32_t p : rules.seq_predecessors(e)) waits[p].push_back(i);
      for (std::uint32_t u : rules.claim_partners(e)) waits[u].push_back(i);
    }
    wait_begin_.push_back(0);
    for (const std::vector<std::uint32_t>& list : waits) {
      wait_list_.insert(wait_list_.end(), list.begin(), list.end());
      wait_begin_.push_back(static_cast<std::uint32_t>(wait_list_.size()));
    }
    rates_.resize(std::max<std::size_t>(2 * n_, 1));  // a lone 0 stands for the total of no rates
    for (std::uint32_t i = 0; i < n_; ++i) rates_[i] = candidate_rate(start.state, i);
    redo_sums(0);
    start.gate = values_.gate;
    start.count = values_.count;
    start.rates = rates_;
    node_bytes_ = sizeof(Kept) + n_ * (2 * sizeof(double) + sizeof(std::uint32_t)) +
                  start.gate.size() * (1 + sizeof(std::uint32_t)) +
                  2 * start.state.failed.word_count() * sizeof(std::uint64_t);
    nodes_.push_back(std::move(start));
  }

  Trajectory run(std::uint64_t& gen) {
    if (nodes_[0].top) return {true, 0.0};
    double t = 0;
    std::uint32_t node = 0;  // the kept state the trajectory is in, or kNoNode
    for (;;) {
      const double* rates = node != kNoNode ? nodes_[node].rates.data() : rates_.data();
      const double total = rates[total_at_];
      if (!(total > 0)) return {false, t};  // no candidate: nothing can fail any more
      t = t - std::log(next_uniform(gen)) / total;
      if (t > task_time_) return {false, t};
      const std::uint32_t chosen = choose(rates, next_uniform(gen) * total, total);
      if (node == kNoNode) {
        if (step(chosen)) return {true, t};
        continue;
      }
      bool top = false;
      node = follow(node, chosen, top);
      if (top) return {true, t};
    }
  }

 private:
  static constexpr std::uint32_t kNotActive = 0xFFFFFFFFu;
  static constexpr std::uint32_t kNoNode = 0xFFFFFFFFu;
  static constexpr std::uint32_t kKeptDepth = 1;
  static constexpr std::size_t kKeptBytes = std::size_t{16} << 20;

  // A state kept with its gate values, rates and sums.
  struct Kept {
    std::uint32_t depth = 0;  // failures after the start state
    bool top = false;         // the top has failed (nothing else is kept then)
    MarkovState state;
    std::vector<std::uint8_t> gate;
    std::vector<std::uint32_t> count;
    std::vector<double> rates;         // rates, then their running sums
    std::vector<std::uint32_t> child;  // by active-list position; empty until first used
  };

  // The rate of active event i in state s, 0 when it is not a candidate there.
  double candidate_rate(const MarkovState& s, std::uint32_t i) const {
    const std::uint32_t e = active_[i].event;
    if (!rules_.enabled(s, e)) return 0.0;
    const double rate = rules_.state_rate(s.claims, e, active_[i].rate);
    return rate > 0 ? rate : 0.0;  // a standby spare without dormancy waits
  }

  // Fails `chosen` in the working state; whether the top failed.
  bool step(std::uint32_t chosen) {
    before_ = s_.failed;
    rules_.fail(s_, chosen);
    rules_.update_values(s_, before_, values_, StepRules::Scope::TopOnly);
    if (rules_.top_value(s_, values_)) return true;
    update_rates();
    return false;
  }

  // The working state becomes kept state k (every array has its size already).
  void load(const Kept& k) {
    s_ = k.state;
    std::copy(k.gate.begin(), k.gate.end(), values_.gate.begin());
    std::copy(k.count.begin(), k.count.end(), values_.count.begin());
    std::copy(k.rates.begin(), k.rates.end(), rates_.begin());
  }

  // From kept state `node`, fails `chosen`: the kept state reached (made on first use), or
  // kNoNode when that state is not kept and the working state holds it. `top` tells whether
  // the top failed.
  std::uint32_t follow(std::uint32_t node, std::uint32_t chosen, bool& top) {
    if (nodes_[node].depth < kKeptDepth) {
      const std::uint32_t i = position_[chosen];
      if (nodes_[node].child.empty()) nodes_[node].child.assign(n_, kNoNode);
      const std::uint32_t known = nodes_[node].child[i];
      if (known != kNoNode) {
        top = nodes_[known].top;
        return known;
      }
      if (kept_bytes_ + node_bytes_ <= kKeptBytes) {
        load(nodes_[node]);
        Kept made;
        made.depth = nodes_[node].depth + 1;
        made.top = step(chosen);
        if (!made.top) {
          made.state = s_;
          made.gate = values_.gate;
          made.count = values_.count;
          made.rates = rates_;
        }
        top = made.top;
        kept_bytes_ += node_bytes_;
        const auto next = static_cast<std::uint32_t>(nodes_.size());
        nodes_[node].child[i] = next;
        nodes_.push_back(std::move(made));
        return next;
      }
    }
    load(nodes_[node]);
    top = step(chosen);
    return kNoNode;
  }

  // The running sums from position `from` on, added one rate after another in list order.
  void redo_sums(std::size_t from) {
    const double* rate = rates_.data();
    double* sums = rates_.data() + n_;
    double acc = from == 0 ? 0.0 : sums[from - 1];
    std::size_t i = from;
    for (; i + 4 <= n_; i += 4) {
      acc += rate[i];
      sums[i] = acc;
      acc += rate[i + 1];
      sums[i + 1] = acc;
      acc += rate[i + 2];
      sums[i + 2] = acc;
      acc += rate[i + 3];
      sums[i + 3] = acc;
    }
    for (; i < n_; ++i) {
      acc += rate[i];
      sums[i] = acc;
    }
  }

  void update_rates() {
    std::size_t first = n_;
    const std::uint64_t* now = s_.failed.words();
    const std::uint64_t* old = before_.words();
    for (std::size_t w = 0; w < s_.failed.word_count(); ++w) {
      for (std::uint64_t fresh = now[w] & ~old[w]; fresh != 0; fresh &= fresh - 1) {
        const std::size_t e = w * 64 + static_cast<std::size_t>(std::countr_zero(fresh));
        const std::uint32_t i = position_[e];
        if (i != kNotActive && rates_[i] != 0.0) {
          rates_[i] = 0.0;
          first = std::min<std::size_t>(first, i);
        }
        // The rates waiting for this failure, read again in the state reached.
        for (std::uint32_t k = wait_begin_[e]; k < wait_begin_[e + 1]; ++k) {
          const std::uint32_t j = wait_list_[k];
          const double rate = candidate_rate(s_, j);
          if (rate == rates_[j]) continue;
          rates_[j] = rate;
          first = std::min<std::size_t>(first, j);
        }
      }
    }
    if (first < n_) redo_sums(first);
  }

  // The candidate whose rate x falls into, walking the candidates in list order: the first
  // with a rate above what is left of x, x losing each rate passed (the last candidate when
  // rounding leaves none). The running sums find it at once whenever x is farther from both
  // ends of that candidate's stretch than the rounding of the walk and of the sums can reach
  // (each below (n + 1) x 2^-52 x total); otherwise the walk itself decides.
  std::uint32_t choose(const double* rates, double x, double total) const {
    const std::size_t n = n_;
    const double* sums = rates + n;
    // The number of sums not above x (the first above it), by halving without branches.
    const double* base = sums;
    std::size_t len = n;
    while (len > 1) {
      const std::size_t half = len / 2;
      base += half & (std::size_t{0} - static_cast<std::size_t>(base[half - 1] <= x));
      len -= half;
    }
    const std::size_t i = static_cast<std::size_t>(base - sums) + (len == 1 && base[0] <= x ? 1 : 0);
    if (i < n && std::isfinite(total) && total > 0x1p-900) {
      const double margin = margin_scale_ * total;
      const double below = i == 0 ? 0.0 : sums[i - 1];
      if (x < sums[i] - margin && x >= below + margin) return active_[i].event;
    }
    std::size_t last = n;
    for (std::size_t k = n; k-- > 0;)
      if (rates[k] > 0) {
        last = k;
        break;
      }
    for (std::size_t k = 0; k <= last; ++k) {
      if (rates[k] == 0) continue;  // not a candidate
      if (rates[k] > x) return active_[k].event;
      x -= rates[k];
    }
    return active_[last].event;
  }

  const StepRules& rules_;
  const std::vector<markov::ActiveEvent>& active_;
  double task_time_;
  std::size_t n_;                        // active events
  double margin_scale_;                  // (n + 2) x 2^-50, exact
  std::size_t total_at_;                 // position of the total: the last sum
  std::vector<std::uint32_t> position_;  // active-list position of each event, or kNotActive
  // The positions whose rate the failure of event e can change (they wait for it in a
  // sequence, or as spare units): wait_list_[wait_begin_[e] .. wait_begin_[e + 1]).
  std::vector<std::uint32_t> wait_begin_;
  std::vector<std::uint32_t> wait_list_;
  // The working state, its gate values, and its rates followed by their running sums.
  MarkovState s_;
  StepRules::Values values_;
  std::vector<double> rates_;
  markov::BitSet before_;
  std::vector<Kept> nodes_;  // node 0: the start state
  std::size_t node_bytes_ = 0;
  std::size_t kept_bytes_ = 0;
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
  // At most 2^53, so exact as a double and converted as a signed number (a shorter conversion).
  return static_cast<double>(static_cast<std::int64_t>((z >> 11) + 1)) * 0x1.0p-53;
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
