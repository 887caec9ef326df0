// Minimal cut sequences of a tree with dynamic gates: for every minimal cut set of the static
// support tree (a support), the orders in which its events fail and cause the top event, each
// with the probability that it has happened by the mission time. Needs support.h, the BDD
// operations and the Markov model and its transient solution. Never marks a result as
// approximate, keeps nothing between calls, and walks no hash container.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>
#include <optional>
#include <variant>
#include <vector>

#include "engine/markov.h"
#include "engine/model.h"
#include "engine/results.h"
#include "engine/validation_error.h"

namespace tovra::cutseq {

// Supports of at most this many events are explored exactly.
inline constexpr std::size_t kExactSupportSize = 7;
// Limits of the search of larger dynamic supports: states taken, and orders recorded.
inline constexpr std::size_t kMaxSearchStates = 20000;
inline constexpr std::size_t kMaxSearchOrders = 64;

// [missing_task_time] without a positive task time; std::nullopt ("no sequences") when the
// problem is too large (more than 100000 supports, more than 16 spare gates, a large dynamic
// support beyond the search limits, or a support chain too large to solve); otherwise the
// sequences sorted by probability (larger first, NaN last), then size, then ids.
Outcome<std::optional<std::vector<CutSequence>>> minimal_cut_sequences(const Tree& tree);

// The rate table: base rate per event index (the chain's active events), kNoRate for an event
// that never fails on its own.
inline constexpr double kNoRate = -1.0;
std::vector<double> rate_table(const markov::MarkovModel& model, double task_time);

// Scratch memory of the explorations, reused from one support to the next.
struct OrderHash {
  std::size_t operator()(const std::vector<std::uint32_t>& v) const {
    std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a over the event indices
    for (std::uint32_t x : v) {
      h ^= x;
      h *= 0x100000001b3ULL;
    }
    return static_cast<std::size_t>(h);
  }
};
struct Scratch {
  std::vector<std::vector<std::uint32_t>> orders;  // exact exploration: key of each state
  std::vector<markov::MarkovState> states;
  std::unordered_map<std::vector<std::uint32_t>, std::uint32_t, OrderHash> index;
  std::vector<markov::Transition> transitions;
  std::deque<std::uint32_t> queue;
  std::vector<std::pair<std::vector<std::uint32_t>, markov::MarkovState>> stack;  // search
  std::vector<std::vector<std::uint32_t>> found;

  void clear() {
    orders.clear();
    states.clear();
    index.clear();
    transitions.clear();
    queue.clear();
    stack.clear();
    found.clear();
  }
};

// The records of one support (event indices in ascending id order, at most 7 events) by the
// exact exploration; std::nullopt only when its chain cannot be solved.
std::optional<std::vector<CutSequence>> sequences_for_support(
    const markov::MarkovModel& model, const std::vector<double>& base_rate,
    const std::vector<std::uint32_t>& support, double task_time, Scratch& scratch);

// The records of one larger support; std::nullopt when the search gives up.
std::optional<std::vector<CutSequence>> sequences_for_large_support(
    const markov::MarkovModel& model, const std::vector<double>& base_rate,
    const std::vector<std::uint8_t>& direct_dynamic, const std::vector<std::uint32_t>& support,
    double task_time, Scratch& scratch);

// The stable order of the result: probability (larger first, absent as 0, NaN last), then
// fewer events, then the id lists compared byte-wise.
void sort_sequences(std::vector<CutSequence>& sequences);

}  // namespace tovra::cutseq
