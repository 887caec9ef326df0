// Test helper: reads the keyed JSON form of a Tree (the form of the reference files) and builds
// small trees in code. Needs nlohmann-json. Checks nothing beyond what the reference files use.
#pragma once

#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/model.h"

namespace tovra::testing_support {

inline GateKind gate_kind(const std::string& name) {
  static const std::pair<const char*, GateKind> kinds[] = {
      {"and", GateKind::And},   {"or", GateKind::Or},       {"vote", GateKind::Vote}, {"inhibit", GateKind::Inhibit},
      {"pand", GateKind::Pand}, {"spare", GateKind::Spare}, {"seq", GateKind::Seq},   {"fdep", GateKind::Fdep}};
  for (const auto& [n, k] : kinds)
    if (name == n) return k;
  throw std::runtime_error("unknown gate type " + name);
}

inline std::optional<double> opt_double(const nlohmann::json& j, const char* key) {
  if (!j.contains(key) || j[key].is_null()) return std::nullopt;
  return j[key].get<double>();
}

inline Tree read_tree_json(const nlohmann::json& j) {
  Tree t;
  t.top = j.at("top").get<std::string>();
  for (const auto& g : j.at("gates")) {
    Gate gate;
    gate.id = g.at("id").get<std::string>();
    gate.gate.kind = gate_kind(g.at("gate").at("type").get<std::string>());
    if (g.at("gate").contains("k")) gate.gate.k = g.at("gate").at("k").get<std::uint32_t>();
    for (const auto& in : g.at("inputs")) gate.inputs.push_back(in.get<std::string>());
    t.gates.push_back(std::move(gate));
  }
  for (const auto& e : j.at("events")) {
    BasicEvent ev;
    ev.id = e.at("id").get<std::string>();
    ev.prob = opt_double(e, "prob");
    ev.rate = opt_double(e, "rate");
    ev.dormancy = opt_double(e, "dormancy");
    t.events.push_back(std::move(ev));
  }
  if (j.contains("houses"))
    for (const auto& h : j.at("houses")) t.houses.push_back({h.at("id").get<std::string>(), h.at("state").get<bool>()});
  t.task_time = opt_double(j, "task_time");
  return t;
}

inline Tree read_tree_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  return read_tree_json(nlohmann::json::parse(in));
}

// Small trees in code: gate("G", GateKind::And, {"a", "b"}), rated("a", 0.5), ...
inline Gate gate(std::string id, GateKind kind, std::vector<std::string> inputs, std::uint32_t k = 0) {
  Gate g;
  g.id = std::move(id);
  g.gate.kind = kind;
  g.gate.k = k;
  g.inputs = std::move(inputs);
  return g;
}
inline BasicEvent rated(std::string id, double rate, std::optional<double> dormancy = std::nullopt) {
  BasicEvent e;
  e.id = std::move(id);
  e.rate = rate;
  e.dormancy = dormancy;
  return e;
}
inline BasicEvent with_prob(std::string id, double prob) {
  BasicEvent e;
  e.id = std::move(id);
  e.prob = prob;
  return e;
}
inline Tree make_tree(std::string top, std::vector<Gate> gates, std::vector<BasicEvent> events,
                      std::optional<double> task_time = 1.0, std::vector<HouseEvent> houses = {}) {
  Tree t;
  t.top = std::move(top);
  t.gates = std::move(gates);
  t.events = std::move(events);
  t.houses = std::move(houses);
  t.task_time = task_time;
  return t;
}

}  // namespace tovra::testing_support
