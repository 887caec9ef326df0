// Counting the minimal cut sets of a static tree module by module. Needs model.h. A module is a
// gate whose subtree shares no gate or event with the rest of the tree; each module is solved
// on its own small diagram, in which every module below it stands as one variable that weighs
// its own count. Also the event orders of depth-first walks from the top, which the count tries
// as variable orders and the analysis falls back on. Never recurses along the tree's depth
// (explicit stacks).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/model.h"

namespace tovra {

// Per gate of `tree.gates`: whether it is a module of the tree hanging from `tree.top` (the top
// gate always is; gates not reachable from the top never are). Ends the request with
// EngineFailure for a reference that names nothing or a cycle of gates.
std::vector<std::uint8_t> find_modules(const Tree& tree);

// The number of minimal cut sets of the static tree's top event: what count_sets of minsol of
// build_bdd's diagram gives, saturating at 18446744073709551615, whatever the variable order.
// For a monotone f in which a module stands as variable z, the minimal solutions of f with the
// module in place are those of f with z replaced by each minimal solution of the module, so a
// module's count multiplies into the sets that hold z. Ends the request with EngineFailure as
// build_bdd does (dynamic gates, references, cycles, the node budget, memory).
std::uint64_t count_minimal_cut_sets(const Tree& tree);

// Depth-first walks from the top that number the events at their first visit, taking each
// gate's inputs in list order, the larger subtrees first, or the smaller first.
enum class EventWalk : std::uint8_t { List, LargeFirst, SmallFirst };

// Every event index of the tree once: those reached from the top in the walk's order, then the
// others in list order. Ends the request with EngineFailure as find_modules does.
std::vector<std::uint32_t> walked_event_order(const Tree& tree, EventWalk walk);

}  // namespace tovra
