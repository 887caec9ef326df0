// The static support tree of a tree with dynamic gates, and the dynamic path sets read from it.
// `structuralize` removes the FDEP gates, replaces each dependent, wherever a gate lists it, by
// a generated OR over the dependent and its triggers (a trigger that is itself a dependent
// stands for its own generated gate, so dependencies cascade as in the chain), and turns PAND, SPARE and SEQ gates into
// AND gates, so that the static machinery runs on it unchanged. Needs build.h and mcs.h. Never
// changes its input, and never depends on hash order.
//
// Two cases the plain conversion cannot express are settled here:
//  - a gate (or the top) that lists an FDEP gate keeps that id, now a gate over one generated
//    house event that is off: an FDEP gate has no value of its own and never fails;
//  - a trigger gate that lies above one of its dependents would make the support tree cyclic.
//    The least solution of the cycle is what the chain computes (a dependent fails when it or
//    a trigger fails, and a trigger never needs its own dependent's forced failure to fire), so
//    cyclic parts are unfolded by path: inside the expansion of a generated gate, a reference
//    back to that same generated gate stands for its dependent alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/model.h"

namespace tovra::cutseq {

// The support tree: a new, static Tree (see above).
Tree structuralize(const Tree& tree);

// The minimal path sets of the support tree (ids sorted byte-wise within a set, sets by size
// then ids), or the empty list when there are more than 100000 of them; `unlisted`, when given,
// is then set to their count (saturating), else to 0.
std::vector<std::vector<std::string>> dynamic_path_sets(const Tree& tree,
                                                        std::uint64_t* unlisted = nullptr);

}  // namespace tovra::cutseq
