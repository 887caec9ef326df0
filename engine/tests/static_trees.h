// Test helpers for the static engine: small trees written inline, random static trees, and
// brute-force answers by enumerating every assignment of the events.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/bdd.h"
#include "engine/model.h"

namespace tovra::testing {

inline Gate gate(std::string id, GateKind kind, std::vector<std::string> inputs,
                 std::uint32_t k = 0) {
  return Gate{std::move(id), GateType{kind, k}, std::move(inputs)};
}

inline BasicEvent event(std::string id, double prob) { return BasicEvent{std::move(id), prob, {}, {}}; }

// A tree over events with the given ids (probability 0.5 unless given), gates, top and houses.
inline Tree tree(std::string top, std::vector<Gate> gates, std::vector<std::string> events,
                 std::vector<HouseEvent> houses = {}) {
  Tree t;
  t.top = std::move(top);
  t.gates = std::move(gates);
  for (auto& e : events) t.events.push_back(event(e, 0.5));
  t.houses = std::move(houses);
  return t;
}

// Value of node `id` of the tree when exactly the events in bit mask `failed` have failed.
inline bool eval_tree(const Tree& t, const std::string& id, std::uint64_t failed) {
  for (std::size_t i = 0; i < t.events.size(); ++i)
    if (t.events[i].id == id) return (failed >> i) & 1u;
  for (const HouseEvent& h : t.houses)
    if (h.id == id) return h.state;
  for (const Gate& g : t.gates) {
    if (g.id != id) continue;
    std::uint32_t count = 0;
    for (const std::string& in : g.inputs) count += eval_tree(t, in, failed) ? 1u : 0u;
    switch (g.gate.kind) {
      case GateKind::Or:
        return count > 0;
      case GateKind::Vote:
        return count >= g.gate.k;
      default:  // and, inhibit
        return count == g.inputs.size();
    }
  }
  return false;
}

// Value of a diagram under the assignment `failed` (bit v: variable v is true).
inline bool eval_bdd(const Bdd& bdd, NodeId n, std::uint64_t failed) {
  while (n > 1) n = ((failed >> bdd.var(n)) & 1u) ? bdd.high(n) : bdd.low(n);
  return n == kTrueNode;
}

using SetFamily = std::set<std::set<std::uint32_t>>;

// Minimal sets S of variables such that fn(S) holds, for a monotone fn over n variables.
template <class Fn>
SetFamily minimal_sets(std::size_t n, Fn fn) {
  std::vector<std::uint64_t> hits;
  for (std::uint64_t m = 0; m < (std::uint64_t{1} << n); ++m)
    if (fn(m)) hits.push_back(m);
  SetFamily out;
  for (std::uint64_t m : hits) {
    bool minimal = true;
    for (std::uint64_t o : hits)
      if (o != m && (o & m) == o) minimal = false;
    if (!minimal) continue;
    std::set<std::uint32_t> s;
    for (std::uint32_t v = 0; v < n; ++v)
      if ((m >> v) & 1u) s.insert(v);
    out.insert(s);
  }
  return out;
}

inline SetFamily as_family(const std::vector<std::vector<std::uint32_t>>& sets) {
  SetFamily out;
  for (const auto& s : sets) out.insert(std::set<std::uint32_t>(s.begin(), s.end()));
  return out;
}

// Probability of a Boolean function of n variables by summing over all assignments.
template <class Fn>
double brute_probability(const std::vector<double>& probs, Fn fn) {
  const std::size_t n = probs.size();
  double total = 0;
  for (std::uint64_t m = 0; m < (std::uint64_t{1} << n); ++m) {
    if (!fn(m)) continue;
    double w = 1;
    for (std::size_t v = 0; v < n; ++v) w *= ((m >> v) & 1u) ? probs[v] : 1.0 - probs[v];
    total += w;
  }
  return total;
}

// A random static tree: `num_events` events E0.., `num_gates` gates G0.. whose inputs are events,
// house events and earlier gates (so the top, the last gate, reaches a DAG), every gate kind.
inline Tree random_tree(std::mt19937_64& rng, std::size_t num_events, std::size_t num_gates,
                        bool with_houses) {
  Tree t;
  for (std::size_t i = 0; i < num_events; ++i) {
    std::uniform_real_distribution<double> p(0.0, 1.0);
    t.events.push_back(event("E" + std::to_string(i), p(rng)));
  }
  if (with_houses) {
    t.houses.push_back(HouseEvent{"H_on", true});
    t.houses.push_back(HouseEvent{"H_off", false});
  }
  for (std::size_t g = 0; g < num_gates; ++g) {
    std::vector<std::string> pool;
    for (const auto& e : t.events) pool.push_back(e.id);
    for (const auto& h : t.houses)
      if (rng() % 4 == 0) pool.push_back(h.id);
    for (std::size_t j = 0; j < g; ++j) pool.push_back("G" + std::to_string(j));
    // Prefer the latest gates so the top reaches most of the tree.
    for (std::size_t j = g >= 2 ? g - 2 : 0; j < g; ++j) pool.push_back("G" + std::to_string(j));
    const int kind = static_cast<int>(rng() % 4);
    std::size_t width = 2 + rng() % 3;
    std::vector<std::string> inputs;
    for (std::size_t k = 0; k < width; ++k) inputs.push_back(pool[rng() % pool.size()]);
    if (kind == 3) inputs.resize(2);  // inhibit: an input and its condition
    GateType type{kind == 0 ? GateKind::And
                  : kind == 1 ? GateKind::Or
                  : kind == 2 ? GateKind::Vote
                              : GateKind::Inhibit,
                  0};
    if (type.kind == GateKind::Vote)
      type.k = 1 + static_cast<std::uint32_t>(rng() % inputs.size());
    t.gates.push_back(Gate{"G" + std::to_string(g), type, inputs});
  }
  t.top = "G" + std::to_string(num_gates - 1);
  return t;
}

}  // namespace tovra::testing
