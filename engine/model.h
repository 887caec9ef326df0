// The engine's input: one fault tree with its reliability data and analysis options.
// Needs nothing. Holds the records only; reading them from JSON lives in model_read.h and
// checking them in validate.h. No engine operation changes a Tree or keeps any of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovra {

// Gate types in their declared order; the last four are the dynamic ones.
enum class GateKind : std::uint8_t { And, Or, Vote, Inhibit, Pand, Spare, Seq, Fdep };

struct GateType {
  GateKind kind = GateKind::And;
  std::uint32_t k = 0;  // failed inputs at which a vote gate fails; unused by other kinds
};

inline bool is_dynamic_kind(GateKind kind) { return kind >= GateKind::Pand; }

struct Gate {
  std::string id;
  GateType gate;
  std::vector<std::string> inputs;  // document order, repeats and unknown ids kept
};

struct BasicEvent {
  std::string id;
  std::optional<double> prob;
  std::optional<double> rate;      // constant failure rate per unit of task_time
  std::optional<double> dormancy;  // standby factor while waiting as a spare
};

struct HouseEvent {
  std::string id;
  bool state = false;
};

enum class SolveMethod : std::uint8_t { Auto, Exact, MonteCarlo };

struct Tree {
  std::string top;
  std::vector<Gate> gates;
  std::vector<BasicEvent> events;  // position i is BDD variable i
  std::vector<HouseEvent> houses;
  std::optional<double> task_time;
  std::optional<std::uint32_t> mc_trials;
  std::optional<SolveMethod> solve_method;
};

// A tree is dynamic when any listed gate has a dynamic type, reachable from top or not.
inline bool is_dynamic(const Tree& tree) {
  for (const Gate& g : tree.gates)
    if (is_dynamic_kind(g.gate.kind)) return true;
  return false;
}

}  // namespace tovra
