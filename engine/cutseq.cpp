/*
 * Finds the orders in which basic events fail a tree's top event, with their probabilities at the
 * mission time. minimal_cut_sequences takes the minimal cut sets of the structuralized tree from
 * its diagram and treats each as a support, a set of event indices. The Markov model of the input
 * tree then says which orders of a support fail the top: small supports are explored exhaustively,
 * larger ones by a pruned search. Both explorers clear and refill one Scratch. An empty optional
 * means that a limit or a failed distribution ended the work; it differs from an empty list.
 */
#include "engine/cutseq.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "engine/build.h"
#include "engine/mcs.h"
#include "engine/support.h"

namespace tovra::cutseq {

namespace {

// True for an empty list too.
bool includes_all(const markov::BitSet& failed, const std::vector<std::uint32_t>& events) {
  for (std::uint32_t e : events)
    if (!failed.test(e)) return false;
  return true;
}

}  // namespace

namespace {

// The rate at which support event c fails on its own in the state, or 0 when it cannot:
// already failed, waiting for sequence predecessors, no rate, or a cold standby spare.
double step_rate(const markov::MarkovModel& model, const std::vector<double>& base_rate,
                 const markov::MarkovState& s, std::uint32_t c) {
  if (base_rate[c] == kNoRate) return 0.0;
  const double r = model.transition_rate(c, s, base_rate[c]);
  // A NaN or negative rate becomes 0 here, so callers need only test for a rate above 0.
  return r > 0 ? r : 0.0;
}

std::vector<std::string> ids_of(const markov::MarkovModel& model, const std::vector<std::uint32_t>& events) {
  std::vector<std::string> out;
  out.reserve(events.size());
  for (std::uint32_t e : events) out.push_back(model.tree().events[e].id);
  return out;
}

// Gives 1 for k = 0 and k = 1; k must stay at most 20, as 21! does not fit in 64 bits.
std::uint64_t factorial(std::size_t k) {
  std::uint64_t f = 1;
  for (std::size_t i = 2; i <= k; ++i) f *= i;
  return f;
}

}  // namespace

// Explores breadth-first with one state per distinct failure order, so the probability of a state
// at the mission time is that of its order. A state's id indexes both sc.orders and sc.states.
std::optional<std::vector<CutSequence>> sequences_for_support(
    const markov::MarkovModel& model, const std::vector<double>& base_rate,
    const std::vector<std::uint32_t>& support, double task_time, Scratch& sc) {
  sc.clear();
  // State 0 has the empty order even if some events are failed from the start, so those events
  // appear in no order.
  sc.orders.emplace_back();
  sc.states.push_back(model.initial_state());
  sc.index.emplace(std::vector<std::uint32_t>{}, 0);
  sc.queue.push_back(0);

  std::vector<std::uint32_t> key;
  while (!sc.queue.empty()) {
    const std::uint32_t s = sc.queue.front();
    sc.queue.pop_front();
    if (includes_all(sc.states[s].failed, support)) continue;  // terminal
    for (std::uint32_t c : support) {
      const double r = step_rate(model, base_rate, sc.states[s], c);
      if (!(r > 0)) continue;
      markov::MarkovState next = model.successor(sc.states[s], c);
      // The key: the order so far, c, then the support events failing with c.
      key = sc.orders[s];
      key.push_back(c);
      // One failure can bring others with it. With support {2, 5, 7}, order [5] and c = 2 that
      // also fails 7, the key is [5, 2, 7].
      for (std::uint32_t d : support)
        if (d != c && next.failed.test(d) && !sc.states[s].failed.test(d)) key.push_back(d);
      std::uint32_t target;
      if (auto it = sc.index.find(key); it != sc.index.end()) {
        target = it->second;
      } else {
        target = static_cast<std::uint32_t>(sc.states.size());
        sc.index.emplace(key, target);
        sc.orders.push_back(key);
        sc.states.push_back(std::move(next));
        sc.queue.push_back(target);
      }
      sc.transitions.push_back({s, target, r});
    }
  }

  const std::size_t n = sc.states.size();
  std::vector<std::uint32_t> cut;
  markov::StateSpace space;
  space.top_failed.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const bool top = model.eval_top(sc.states[i]);
    space.top_failed[i] = top ? 1 : 0;
    // The top may fail before the whole support has; such a state is not counted as a cut.
    if (top && includes_all(sc.states[i].failed, support)) cut.push_back(i);
  }
  if (cut.empty()) return std::vector<CutSequence>{};
  // Moving the states out keeps their ids, so the indices in `cut` still match sc.orders and the
  // distribution.
  space.states = std::move(sc.states);
  space.transitions = std::move(sc.transitions);
  space.initial = 0;
  auto dist = model.state_distribution(space, task_time);
  sc.states = std::move(space.states);  // hand the buffers back for the next support
  sc.transitions = std::move(space.transitions);
  if (std::holds_alternative<ValidationError>(dist)) return std::nullopt;
  const std::vector<double>& pi = std::get<std::vector<double>>(dist);

  std::vector<CutSequence> out;
  const std::size_t k = sc.orders[cut.front()].size();
  // When every order of the k events fails the top, order does not matter, and one unordered
  // record carries the sum. For k = 3, six cut states give one record, five give five ordered
  // ones. k leaves out events failed from the start, so it can be below the support size.
  if (support.size() == 1 || cut.size() == factorial(k)) {
    double p = 0;
    for (std::uint32_t i : cut) p += pi[i];
    out.push_back({ids_of(model, support), false, p});
  } else {
    for (std::uint32_t i : cut) out.push_back({ids_of(model, sc.orders[i]), true, pi[i]});
  }
  return out;
}

// Avoids listing every order: a support without direct inputs of dynamic gates gets a closed
// product, others a depth-first search whose found orders are then evaluated one by one.
std::optional<std::vector<CutSequence>> sequences_for_large_support(
    const markov::MarkovModel& model, const std::vector<double>& base_rate,
    const std::vector<std::uint8_t>& direct_dynamic, const std::vector<std::uint32_t>& support,
    double task_time, Scratch& sc) {
  sc.clear();
  bool dynamic = false;
  for (std::uint32_t e : support) dynamic = dynamic || direct_dynamic[e] != 0;
  if (!dynamic) {
    // Independent events: the product of their probabilities by the mission time. An event
    // without a rate counts as failed when it is failed from the start, else as never failing
    // (the same reading as the exact exploration).
    const markov::BitSet initial = model.initial_failed();
    double p = 1.0;
    for (std::uint32_t e : support) {
      // -expm1(-x) is 1 - exp(-x) without losing digits for small x. A rate of 0.001 over a time
      // of 100 gives about 0.095.
      if (base_rate[e] != kNoRate) p *= -std::expm1(-base_rate[e] * task_time);
      else p *= initial.test(e) ? 1.0 : 0.0;
    }
    std::vector<std::uint32_t> sorted = support;
    return std::vector<CutSequence>{{ids_of(model, sorted), false, p}};
  }

  // Depth-first search of the orders that fail the top, pruned by the target test: can the top
  // still occur once every remaining support event has failed under the flags reached?
  markov::BitSet target = model.initial_failed();
  for (std::uint32_t e : support) target.set(e);
  target = model.fdep_closure(std::move(target));
  // The failed set is the same for every state tested; what varies is pand_ok and claims, copied
  // into a temporary that settle may change.
  auto reachable = [&](const markov::MarkovState& s) {
    markov::MarkovState t{target, s.pand_ok, s.claims};
    model.settle(t);
    return model.eval_top(t);
  };

  sc.stack.emplace_back(std::vector<std::uint32_t>{}, model.initial_state());
  std::size_t taken = 0;
  while (!sc.stack.empty()) {
    auto [order, s] = std::move(sc.stack.back());
    sc.stack.pop_back();
    // Exactly kMaxSearchStates states may be taken; needing one more gives up on the support.
    if (taken == kMaxSearchStates) return std::nullopt;
    ++taken;
    if (includes_all(s.failed, support)) {
      if (model.eval_top(s)) {
        // Unlike the keys of sequences_for_support, this order holds only the chosen events; those
        // failing along with them are added in the replay below.
        sc.found.push_back(order);
        if (sc.found.size() > kMaxSearchOrders) return std::nullopt;
      }
      continue;
    }
    for (std::uint32_t c : support) {
      if (!(step_rate(model, base_rate, s, c) > 0)) continue;
      markov::MarkovState next = model.successor(s, c);
      if (!reachable(next)) continue;
      std::vector<std::uint32_t> o = order;
      o.push_back(c);
      sc.stack.emplace_back(std::move(o), std::move(next));
    }
  }

  // Each order's probability on its path chain: state i moves on to i + 1 when the order's next
  // event fails, or to the sink n + 1 when another support event fails first.
  std::vector<CutSequence> out;
  // For order [4, 1] the chain has states 0, 1, 2 and sink 3, with moves 0 to 1 and 1 to 2, and
  // moves to 3 where another support event has a positive rate.
  for (const std::vector<std::uint32_t>& order : sc.found) {
    const std::size_t n = order.size();
    markov::StateSpace path;
    path.states.resize(n + 2);
    path.top_failed.assign(n + 2, 0);
    path.initial = 0;
    CutSequence rec{{}, true, 0.0};
    markov::MarkovState s = model.initial_state();
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t c = order[i];
      double rest = 0;
      for (std::uint32_t e : support)
        if (e != c) rest += step_rate(model, base_rate, s, e);
      path.transitions.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1),
                                  model.state_rate(c, s.claims, base_rate[c])});
      if (rest > 0)
        path.transitions.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(n + 1), rest});
      markov::MarkovState next = model.successor(s, c);
      rec.events.push_back(model.tree().events[c].id);
      for (std::uint32_t d : support)
        if (d != c && next.failed.test(d) && !s.failed.test(d)) rec.events.push_back(model.tree().events[d].id);
      s = std::move(next);
    }
    auto dist = model.state_distribution(path, task_time);
    if (std::holds_alternative<ValidationError>(dist)) return std::nullopt;
    // No transition leaves state n, so its probability is that of the order having completed by
    // the mission time.
    rec.probability = std::get<std::vector<double>>(dist)[n];
    out.push_back(std::move(rec));
  }
  return out;
}

// Indexed by event; an event that active_events does not list keeps kNoRate.
std::vector<double> rate_table(const markov::MarkovModel& model, double task_time) {
  std::vector<double> base_rate(model.event_count(), kNoRate);
  for (const markov::ActiveEvent& a : model.active_events(task_time)) base_rate[a.event] = a.rate;
  return base_rate;
}

// Most probable first, then shorter, then by ids. A missing probability sorts as 0, so 0.2, none,
// NaN is already in order.
void sort_sequences(std::vector<CutSequence>& seqs) {
  std::stable_sort(seqs.begin(), seqs.end(), [](const CutSequence& a, const CutSequence& b) {
    const double pa = a.probability.value_or(0.0), pb = b.probability.value_or(0.0);
    const bool na = std::isnan(pa), nb = std::isnan(pb);
    // Plain comparisons with NaN are all false and would break the strict ordering that
    // stable_sort requires.
    if (na != nb) return nb;  // a number before NaN
    if (!na && pa != pb) return pa > pb;
    if (a.events.size() != b.events.size()) return a.events.size() < b.events.size();
    return a.events < b.events;  // byte-wise, element by element; a prefix first
  });
}

Outcome<std::optional<std::vector<CutSequence>>> minimal_cut_sequences(const Tree& tree) {
  // Written as a negated test so that a NaN mission time is rejected too.
  if (!tree.task_time || !(*tree.task_time > 0)) return std::vector{ValidationError::missing_task_time()};
  const double task_time = *tree.task_time;

  // build_bdd throws on dynamic gates, so the diagram comes from the structuralized tree, while
  // the model below keeps the input tree with its order rules.
  const Tree support_tree = structuralize(tree);
  BuiltBdd built = build_bdd(support_tree);
  const NodeId family = minsol(built.bdd, built.root);
  // Counting on the diagram comes first, so a family over the limit is never enumerated.
  if (count_sets(built.bdd, family) > kSetLimit) return std::optional<std::vector<CutSequence>>{};
  // Variable i is event i of the input tree too: the support tree keeps `events` as they are.
  const std::vector<std::vector<std::uint32_t>> supports =
      enumerate_set_indices(built.bdd, family, built.names);

  const markov::MarkovModel model(tree);
  if (model.spare_gate_count() > markov::kMaxSpareGates) return std::optional<std::vector<CutSequence>>{};

  const std::vector<double> base_rate = rate_table(model, task_time);
  // Marks events listed directly as inputs of a dynamic gate; an event that reaches one only
  // through another gate stays 0.
  std::vector<std::uint8_t> direct_dynamic(tree.events.size(), 0);
  {
    std::unordered_map<std::string_view, std::uint32_t> index;
    for (std::uint32_t i = 0; i < tree.events.size(); ++i) index.emplace(tree.events[i].id, i);
    for (const Gate& g : tree.gates) {
      if (!is_dynamic_kind(g.gate.kind)) continue;
      for (const std::string& in : g.inputs)
        if (auto it = index.find(in); it != index.end()) direct_dynamic[it->second] = 1;
    }
  }

  Scratch scratch;
  std::vector<CutSequence> result;
  for (const std::vector<std::uint32_t>& support : supports) {
    auto part = support.size() <= kExactSupportSize
                    ? sequences_for_support(model, base_rate, support, task_time, scratch)
                    : sequences_for_large_support(model, base_rate, direct_dynamic, support, task_time, scratch);
    // One support without a result voids the whole answer, so a partial list is never returned.
    if (!part) return std::optional<std::vector<CutSequence>>{};
    for (CutSequence& c : *part) result.push_back(std::move(c));
  }
  sort_sequences(result);
  return std::optional<std::vector<CutSequence>>{std::move(result)};
}

}  // namespace tovra::cutseq
