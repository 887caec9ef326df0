// Probabilities on a diagram: the exact top probability by Shannon expansion, the event
// probabilities of a tree, and the importance measures (Birnbaum endpoints, structural,
// Fussell-Vesely, RAW, RRW), one event at a time or for all events at once with identical
// numbers. Needs bdd.h and model.h. Never changes the store or the caller's list, never
// approximates, and never recurses along the diagram's depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/bdd.h"
#include "engine/model.h"

namespace tovra {

// The static probability of each basic event in `events` order: -expm1(-rate * task_time) when
// `rate` is given (task_time 0 when absent), else `prob`. An event with neither ends the request
// with EngineFailure; call it only when no event lacks data.
std::vector<double> event_probabilities(const Tree& tree);

// The probability of f with variable v failing with probability probs[v]; each node is
// P(high) * p + P(low) * (1 - p). A variable of the diagram at or beyond probs.size() ends the
// request with an index-out-of-range EngineFailure.
double probability(const Bdd& bdd, NodeId f, const std::vector<double>& probs);

// The probability of each of several diagrams of one store, from one pass over the store up to
// the largest root: each value equals `probability` of that root, bit for bit.
std::vector<double> probabilities(const Bdd& bdd, const std::vector<NodeId>& roots,
                                  const std::vector<double>& probs);

// (P1, P0): the probability of f with entry i set to 1.0, then to 0.0.
std::pair<double, double> importance_endpoints(const Bdd& bdd, NodeId f,
                                               const std::vector<double>& probs, std::size_t i);

// P1 - P0 with all n probabilities 0.5.
double structural(const Bdd& bdd, NodeId f, std::size_t n, std::size_t i);

// (P - P0) / P, or 0 when P is 0.
double fussell_vesely(const Bdd& bdd, NodeId f, const std::vector<double>& probs, std::size_t i);

// P1 / P; absent when P <= 0 or the quotient is not finite.
std::optional<double> risk_achievement_worth(const Bdd& bdd, NodeId f,
                                             const std::vector<double>& probs, std::size_t i);

// P / P0; absent when P <= 0, P0 <= 0 or the quotient is not finite.
std::optional<double> risk_reduction_worth(const Bdd& bdd, NodeId f,
                                           const std::vector<double>& probs, std::size_t i);

// (P1, P0) of every variable 0 .. probs.size() - 1, equal bit for bit to importance_endpoints,
// recomputing per variable only nodes that can depend on it.
std::vector<std::pair<double, double>> all_importance_endpoints(const Bdd& bdd, NodeId f,
                                                                const std::vector<double>& probs);

// structural(bdd, f, n, i) for every i below n.
std::vector<double> all_structural(const Bdd& bdd, NodeId f, std::size_t n);

// All measures of one event, as the single-event functions give them.
struct EventImportance {
  double p1 = 0;        // probability of f with the event failed
  double p0 = 0;        // probability of f with the event working
  double birnbaum = 0;  // p1 - p0
  double fussell_vesely = 0;
  std::optional<double> raw;
  std::optional<double> rrw;
};

struct ImportanceTable {
  double top = 0;                     // probability(bdd, f, probs)
  std::vector<EventImportance> rows;  // one per entry of probs, in order
};

// Every measure for every variable 0 .. probs.size() - 1, in about two partial passes per event.
ImportanceTable importance_table(const Bdd& bdd, NodeId f, const std::vector<double>& probs);

// A diagram read once for many passes with changing lists (the mean time to failure and the
// curve run thousands of them): each call gives exactly the numbers of the free function of the
// same name, without walking the store again. Keeps a copy of the reachable part only, so the
// store may be dropped after construction.
class PreparedDiagram {
 public:
  PreparedDiagram(const Bdd& bdd, NodeId f);
  ~PreparedDiagram();
  PreparedDiagram(PreparedDiagram&&) noexcept;
  PreparedDiagram& operator=(PreparedDiagram&&) noexcept;

  double probability(const std::vector<double>& probs) const;
  std::pair<double, double> importance_endpoints(const std::vector<double>& probs,
                                                 std::size_t i) const;
  std::vector<std::pair<double, double>> all_importance_endpoints(
      const std::vector<double>& probs) const;
  std::vector<double> all_structural(std::size_t n) const;
  ImportanceTable importance_table(const std::vector<double>& probs) const;
  // Nodes of the diagram, terminals excluded.
  std::size_t size() const;

 private:
  struct Data;
  std::unique_ptr<Data> data_;
};

}  // namespace tovra
