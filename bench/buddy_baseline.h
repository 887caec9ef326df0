// The BuDDy baseline of the static benchmark: the top event's diagram of a static tree in BuDDy
// with the events' list order as variable order, and its exact probability. Needs BuDDy and
// model.h. Keeps BuDDy's names out of every other file.
#pragma once

#include <vector>

#include "engine/model.h"

namespace bench {

struct BuddyResult {
  double build_seconds = 0;
  double probability_seconds = 0;
  double probability = 0;
  long nodes = 0;  // nodes of the top event's diagram
};

BuddyResult buddy_run(const tovra::Tree& tree, const std::vector<double>& probs);

}  // namespace bench
