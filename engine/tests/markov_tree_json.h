// Test helper for the Markov chain: reads a reference tree file and builds small trees in code.
// Needs the tree reader. Checks nothing; the tests validate what they build.
#pragma once

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/model.h"
#include "engine/model_read.h"

namespace tovra::testing_support {

inline Tree read_tree_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  std::optional<Tree> tree = read_tree_text(text, &error);
  if (!tree) throw std::runtime_error(path + ": " + error);
  return std::move(*tree);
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
