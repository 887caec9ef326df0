#include "engine/validate.h"

#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tovra {

namespace {

using IdSet = std::unordered_set<std::string_view>;
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

bool in_unit_range(double x) { return std::isfinite(x) && x >= 0.0 && x <= 1.0; }

// Step 10 works on the distinct gate ids, numbered in order of first appearance; a repeated id
// takes the last gate of the list with that id.
struct GateGraph {
  std::unordered_map<std::string_view, std::uint32_t> index;  // gate id -> number
  std::vector<const Gate*> gate;                              // number -> gate (last one wins)

  std::uint32_t find(std::string_view id) const {
    const auto it = index.find(id);
    return it == index.end() ? kNone : it->second;
  }
};

// Cycle and depth check with a work list of gates whose parents are all processed.
void check_cycles_and_depth(const Tree& tree, const GateGraph& graph,
                            std::vector<ValidationError>& errors) {
  const std::size_t n = graph.gate.size();
  std::vector<std::uint64_t> in_degree(n, 0);
  for (const Gate& g : tree.gates)
    for (const std::string& input : g.inputs)
      if (const std::uint32_t i = graph.find(input); i != kNone) ++in_degree[i];

  std::vector<std::uint32_t> depth(n, 1);
  std::vector<std::uint32_t> work;
  for (std::uint32_t i = 0; i < n; ++i)
    if (in_degree[i] == 0) work.push_back(i);

  std::vector<bool> processed(n, false);
  std::size_t processed_count = 0;
  std::uint32_t max_depth = 0;
  while (!work.empty()) {
    const std::uint32_t id = work.back();
    work.pop_back();
    processed[id] = true;
    ++processed_count;
    if (depth[id] > max_depth) max_depth = depth[id];
    for (const std::string& input : graph.gate[id]->inputs) {
      const std::uint32_t child = graph.find(input);
      if (child == kNone) continue;
      if (depth[id] + 1 > depth[child]) depth[child] = depth[id] + 1;
      if (--in_degree[child] == 0) work.push_back(child);
    }
  }

  if (processed_count < tree.gates.size()) {
    // Name a gate on the cycle: from the first gate of the list still waiting for a parent,
    // walk up to a parent that is still unprocessed until a gate comes round again. Every
    // listing counts as a parent link, repeated gate ids included, as in the in-degrees.
    std::uint32_t start = kNone;
    for (const Gate& g : tree.gates) {
      const std::uint32_t i = graph.find(g.id);
      if (!processed[i]) {
        start = i;
        break;
      }
    }
    if (start == kNone) return;  // only repeated ids kept the count short

    std::vector<std::vector<std::uint32_t>> parents(n);
    for (const Gate& g : tree.gates) {
      const std::uint32_t parent = graph.find(g.id);
      for (const std::string& input : g.inputs)
        if (const std::uint32_t child = graph.find(input); child != kNone)
          parents[child].push_back(parent);
    }
    std::vector<bool> visited(n, false);
    std::uint32_t at = start;
    for (std::uint32_t current = start;;) {
      visited[current] = true;
      std::uint32_t next = kNone;
      for (const std::uint32_t p : parents[current])
        if (!processed[p]) {
          next = p;
          break;
        }
      if (next == kNone) break;  // no unprocessed parent: the start gate is named
      if (visited[next]) {
        at = next;
        break;
      }
      current = next;
    }
    errors.push_back(ValidationError::cycle(graph.gate[at]->id));
    return;
  }
  if (max_depth > kMaxGateDepth) errors.push_back(ValidationError::too_deep(kMaxGateDepth));
}

}  // namespace

std::vector<ValidationError> validate(const Tree& tree) {
  std::vector<ValidationError> errors;

  // 1. Repeated ids, across the three lists.
  {
    IdSet seen;
    seen.reserve(tree.gates.size() + tree.events.size() + tree.houses.size());
    const auto note = [&](const std::string& id) {
      if (!seen.insert(id).second) errors.push_back(ValidationError::duplicate_id(id));
    };
    for (const Gate& g : tree.gates) note(g.id);
    for (const BasicEvent& e : tree.events) note(e.id);
    for (const HouseEvent& h : tree.houses) note(h.id);
  }

  // 2. The id sets (the gate ids numbered for step 10).
  GateGraph graph;
  graph.index.reserve(tree.gates.size());
  for (const Gate& g : tree.gates) {
    const auto [it, added] = graph.index.emplace(g.id, static_cast<std::uint32_t>(graph.gate.size()));
    if (added)
      graph.gate.push_back(&g);
    else
      graph.gate[it->second] = &g;
  }
  IdSet event_ids, house_ids;
  event_ids.reserve(tree.events.size());
  house_ids.reserve(tree.houses.size());
  for (const BasicEvent& e : tree.events) event_ids.insert(e.id);
  for (const HouseEvent& h : tree.houses) house_ids.insert(h.id);
  const auto is_gate = [&](std::string_view id) { return graph.index.contains(id); };
  const auto is_house = [&](std::string_view id) { return house_ids.contains(id); };
  const auto is_known = [&](std::string_view id) {
    return is_gate(id) || event_ids.contains(id) || is_house(id);
  };

  // 3. Top.
  if (!is_gate(tree.top)) errors.push_back(ValidationError::top_not_gate());

  // 4. Gates: references, then the rules of each type.
  for (const Gate& g : tree.gates) {
    const std::size_t n = g.inputs.size();
    if (n == 0) {
      errors.push_back(ValidationError::empty_gate(g.id));
    } else {
      for (const std::string& input : g.inputs)
        if (!is_known(input)) errors.push_back(ValidationError::unknown_ref(g.id, input));
    }
    switch (g.gate.kind) {
      case GateKind::Vote:
        if (g.gate.k == 0 || g.gate.k > n) errors.push_back(ValidationError::vote_k_out_of_range(g.id));
        break;
      case GateKind::Inhibit:
        if (n != 2) errors.push_back(ValidationError::inhibit_arity(g.id));
        break;
      case GateKind::Spare:
        if (n < 2) errors.push_back(ValidationError::spare_arity(g.id));
        for (const std::string& input : g.inputs)
          if (is_gate(input) || is_house(input))
            errors.push_back(ValidationError::spare_input_not_basic(g.id, input));
        break;
      case GateKind::Seq:
        if (n < 2) errors.push_back(ValidationError::seq_arity(g.id));
        break;
      case GateKind::Fdep:
        if (n < 2) errors.push_back(ValidationError::fdep_arity(g.id));
        break;
      case GateKind::And:
      case GateKind::Or:
      case GateKind::Pand:
        break;
    }
  }

  // 5. Probabilities.
  for (const BasicEvent& e : tree.events)
    if (e.prob && !in_unit_range(*e.prob)) errors.push_back(ValidationError::prob_out_of_range(e.id));

  // 6. Dormancy factors, on every basic event.
  for (const BasicEvent& e : tree.events)
    if (e.dormancy && !in_unit_range(*e.dormancy))
      errors.push_back(ValidationError::dormancy_out_of_range(e.id));

  // 7. Rates without a mission time.
  bool any_rate = false;
  for (const BasicEvent& e : tree.events) any_rate = any_rate || e.rate.has_value();
  if (any_rate && !tree.task_time) errors.push_back(ValidationError::missing_task_time());

  // 8. Rates: finite and not negative (negative zero included as zero).
  for (const BasicEvent& e : tree.events)
    if (e.rate && (!std::isfinite(*e.rate) || *e.rate < 0.0))
      errors.push_back(ValidationError::prob_out_of_range(e.id));

  // 9. A mission time that rates cannot use.
  if (any_rate && tree.task_time && (!std::isfinite(*tree.task_time) || *tree.task_time < 0.0))
    errors.push_back(ValidationError::missing_task_time());

  // 10. Cycles and depth.
  check_cycles_and_depth(tree, graph, errors);
  return errors;
}

}  // namespace tovra
