// Minimal cut sets and path sets: the minimal-solutions family of a diagram (`minsol`), the
// family difference `without`, counting (`count_sets`) and sorted listing (`enumerate_sets`) of
// a family, and the dual tree (`dual`) whose minimal cut sets are a tree's minimal path sets.
// Needs bdd.h and model.h. Never lists a family before its caller has counted it against
// kSetLimit, and never recurses along the diagram's depth (explicit stacks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/bdd.h"
#include "engine/model.h"

namespace tovra {

// At most this many minimal cut sets or path sets are listed; a larger count is an error.
inline constexpr std::uint64_t kSetLimit = 100000;

// The family of the minimal solutions of the function f, built in the same store. A family
// node reads: 0 the empty family, 1 the family of the empty set, a node on v the family of its
// `low` plus every set of its `high` with v added.
NodeId minsol(Bdd& bdd, NodeId f);

// The sets of family F that contain no set of family G.
NodeId without(Bdd& bdd, NodeId f, NodeId g);

// The number of sets of a family, saturating at 18446744073709551615.
std::uint64_t count_sets(const Bdd& bdd, NodeId family);

// The number of minimal solutions of the monotone function f (what count_sets of minsol of f
// gives, saturating at 18446744073709551615), counted on f's own diagram without building the
// family and without adding to the store. Ends the request with NodeBudgetExceeded when its
// memo would pass 6000000 states (some 400 MB).
std::uint64_t count_minimal_solutions(const Bdd& bdd, NodeId f);

// The same with a weight per variable: each minimal solution counts as the product of the
// weights of its variables (variables past the end of `weights` weigh 1), saturating likewise.
std::uint64_t count_minimal_solutions(const Bdd& bdd, NodeId f,
                                      const std::vector<std::uint64_t>& weights);

// The sets of a family held flat: set i is the variables items[start[i]] .. items[start[i + 1]]
// (so `start` has one more entry than there are sets).
struct FlatSets {
  std::vector<std::uint32_t> items;
  std::vector<std::size_t> start{0};

  std::size_t size() const { return start.size() - 1; }
  const std::uint32_t* begin(std::size_t i) const { return items.data() + start[i]; }
  const std::uint32_t* end(std::size_t i) const { return items.data() + start[i + 1]; }
};

// The sets of a family in the order of enumerate_set_indices, held flat. A variable without a
// name ends the request with an index-out-of-range EngineFailure.
FlatSets list_sets(const Bdd& bdd, NodeId family, const std::vector<std::string>& names);

// The sets of a family as variable indices: each set's indices ordered by the byte order of
// their names, the sets ordered by size, then by their name lists (the order of enumerate_sets).
std::vector<std::vector<std::uint32_t>> enumerate_set_indices(const Bdd& bdd, NodeId family,
                                                              const std::vector<std::string>& names);

// The sets of a family as lists of names, in the order above. A variable without a name ends
// the request with an index-out-of-range EngineFailure.
std::vector<std::vector<std::string>> enumerate_sets(const Bdd& bdd, NodeId family,
                                                     const std::vector<std::string>& names);

// The dual tree: and <-> or, inhibit -> or, k-of-n vote -> (n - k + 1)-of-n, house states
// negated; everything else copied. A dynamic gate ends the request with EngineFailure
// ("internal error: entered unreachable code: PAND 门由 markov 求解，不进静态对偶" and its SPARE and
// SEQ/FDEP forms).
Tree dual(const Tree& tree);

}  // namespace tovra
