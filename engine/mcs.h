// Minimal cut sets and path sets: the minimal-solutions family of a diagram (`minsol`), the
// family difference `without`, counting (`count_sets`) and sorted listing (`enumerate_sets`) of
// a family, and the dual tree (`dual`) whose minimal cut sets are a tree's minimal path sets.
// Needs bdd.h, model.h and results.h (FlatSets). Never lists a family before its caller has
// counted it against kSetLimit, and never recurses along the diagram's depth (explicit stacks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/bdd.h"
#include "engine/model.h"
#include "engine/results.h"

namespace tovra {

// At most this many minimal cut sets or path sets are listed; a larger count is an error.
inline constexpr std::uint64_t kSetLimit = 100000;

// The family of the minimal solutions of the monotone function f, built in the same store. A family
// node reads: 0 the empty family, 1 the family of the empty set, a node on v the family of its
// `low` plus every set of its `high` with v added.
NodeId minsol(Bdd& bdd, NodeId f);

// The work of a minsol call: the pairs (family, function) it filtered, and the moves it made
// down a function's false branches to a family's top variable on the descents that span more
// than a few variables (a shorter one takes at most a few steps for a pair asked about, and is
// not counted). Both grow with the size of the diagrams, not with its square.
struct MinsolWork {
  std::uint64_t pairs = 0, moves = 0;
};
NodeId minsol(Bdd& bdd, NodeId f, MinsolWork& work);

// The sets of family F that contain no set of family G.
NodeId without(Bdd& bdd, NodeId f, NodeId g);

// The number of sets of a family, saturating at 18446744073709551615.
std::uint64_t count_sets(const Bdd& bdd, NodeId family);

// The same with a weight per variable: each set counts as the product of the weights of its
// variables (variables past the end of `weights` weigh 1), saturating likewise.
std::uint64_t count_sets(const Bdd& bdd, NodeId family, const std::vector<std::uint64_t>& weights);

// The sets of a family in the order of enumerate_set_indices, held flat (the sort only in
// `order`). A variable without a name ends the request with an index-out-of-range EngineFailure.
FlatSets list_sets(const Bdd& bdd, NodeId family, const std::vector<std::string>& names);

// list_sets in its two steps, so that the store can be dropped before the sort: the sets in the
// order a walk of the diagram meets them (each set's variables in ascending order), the lists
// taking exactly the memory they need; then `sort_sets` sorts the members of each set in place
// and the sets through `order`, as list_sets does.
FlatSets walk_sets(const Bdd& bdd, NodeId family);
void sort_sets(FlatSets& sets, const std::vector<std::string>& names);

// The walk that sorts as it goes where the names allow (at most 121 names, all distinct): each
// set's members come out in name order and its key is read off the walk's path, so only the
// keys are sorted after it, and `sorted` is true. With other names the sets are walk_sets's
// and `sorted` is false: sort_sets is then still to be run (after the store is dropped, if the
// caller wishes).
struct WalkedSets {
  FlatSets sets;
  bool sorted = false;
};
WalkedSets walk_sorting_sets(const Bdd& bdd, NodeId family, const std::vector<std::string>& names);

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
