#include "engine/bdd.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cassert>
#include <new>
#include <string>

#include "engine/failure.h"
#include "engine/mix.h"

namespace tovra {
namespace {

inline std::uint64_t hash_pair(std::uint32_t a, std::uint32_t b) {
  return mix64((static_cast<std::uint64_t>(a) << 32) | b);
}

inline std::uint64_t hash_triple(std::uint32_t var, std::uint32_t low, std::uint32_t high) {
  return mix64(((static_cast<std::uint64_t>(low) << 32) | high) ^
               (static_cast<std::uint64_t>(var) * 0x9e3779b97f4a7c15ULL));
}

constexpr std::size_t kInitialSlots = 1024;
constexpr std::uint64_t kMaxBudget = 0x7FFFFFFFu;

// The apply cache has between kCacheSlotsPerNode and kCacheSlotsPerNode * kCacheGrowth slots per
// node: when the node count passes the cache's id bound, the bound moves to kCacheGrowth times
// the node count. With 8-byte slots this keeps the cache between 8 and 12 bytes per node. A
// larger cache saves little recomputation on the reference trees and is slower where most steps
// create a new node: its misses then only crowd the processor's caches.
constexpr double kCacheSlotsPerNode = 1.0;
constexpr double kCacheGrowth = 1.5;
constexpr std::size_t kInitialCacheSlots = 4096;
constexpr auto kInitialCacheBound =
    static_cast<std::uint64_t>(static_cast<double>(kInitialCacheSlots) / kCacheSlotsPerNode);

inline std::uint64_t low_mask(unsigned bits) {
  return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

}  // namespace

void throw_index_out_of_range(std::uint64_t len, std::uint64_t index) {
  throw EngineFailure("index out of bounds: the len is " + std::to_string(len) +
                      " but the index is " + std::to_string(index));
}

void throw_out_of_memory() {
  throw EngineFailure("internal error: out of memory");
}

std::vector<std::uint32_t> reachable_nodes(const Bdd& bdd, NodeId root) {
  if (root >= bdd.size()) throw_index_out_of_range(bdd.size(), root);
  std::vector<std::uint32_t> out;
  if (root < 2) return out;
  const BddNode* nodes = bdd.nodes();
  // Mark with an explicit stack, then read the marks in ascending id order.
  std::vector<std::uint64_t> seen(root / 64 + 1, 0);
  auto mark = [&](std::uint32_t n) {
    std::uint64_t& word = seen[n >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (n & 63);
    if (word & bit) return false;
    word |= bit;
    return true;
  };
  std::vector<std::uint32_t> stack{static_cast<std::uint32_t>(root)};
  mark(static_cast<std::uint32_t>(root));
  std::size_t count = 0;
  while (!stack.empty()) {
    const std::uint32_t n = stack.back();
    stack.pop_back();
    ++count;
    for (std::uint32_t c : {nodes[n].low, nodes[n].high})
      if (c >= 2 && mark(c)) stack.push_back(c);
  }
  out.reserve(count);
  for (std::size_t w = 0; w < seen.size(); ++w) {
    for (std::uint64_t bits = seen[w]; bits != 0; bits &= bits - 1)
      out.push_back(static_cast<std::uint32_t>(w * 64 + static_cast<unsigned>(__builtin_ctzll(bits))));
  }
  return out;
}

// ---- PairMap ----

PairMap::PairMap() : slots_(kInitialSlots), mask_(kInitialSlots - 1) {}

std::uint32_t PairMap::find(std::uint32_t a, std::uint32_t b) const {
  std::size_t i = hash_pair(a, b) & mask_;
  for (;;) {
    const Slot& s = slots_[i];
    if (s.a == a && s.b == b) return s.value;
    if (s.a == 0) return kNone;
    i = (i + 1) & mask_;
  }
}

std::uint32_t PairMap::find(std::uint32_t a, std::uint32_t b, Miss& miss) const {
  std::size_t i = hash_pair(a, b) & mask_;
  for (;;) {
    const Slot& s = slots_[i];
    if (s.a == a && s.b == b) return s.value;
    if (s.a == 0) {
      miss = Miss{static_cast<std::uint32_t>(i), generation_};
      return kNone;
    }
    i = (i + 1) & mask_;
  }
}

void PairMap::insert(std::uint32_t a, std::uint32_t b, std::uint32_t value, Miss miss) {
  assert(a != 0 && "PairMap: first key word 0 marks empty slots");
  if ((count_ + 1) * 4 > slots_.size() * 3) grow();
  std::size_t i = miss.generation == generation_ ? miss.slot : hash_pair(a, b) & mask_;
  while (slots_[i].a != 0) i = (i + 1) & mask_;
  slots_[i] = Slot{a, b, value};
  ++count_;
}

void PairMap::insert(std::uint32_t a, std::uint32_t b, std::uint32_t value) {
  assert(a != 0 && "PairMap: first key word 0 marks empty slots");
  if ((count_ + 1) * 4 > slots_.size() * 3) grow();
  std::size_t i = hash_pair(a, b) & mask_;
  while (slots_[i].a != 0) i = (i + 1) & mask_;
  slots_[i] = Slot{a, b, value};
  ++count_;
}

void PairMap::prefetch(std::uint32_t a, std::uint32_t b) const {
  __builtin_prefetch(&slots_[hash_pair(a, b) & mask_]);
}

void PairMap::reserve(std::size_t entries) {
  while (entries * 4 > slots_.size() * 3) grow();
}

void PairMap::grow() {
  ZeroedArray<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  mask_ = slots_.size() - 1;
  if (++generation_ == Miss{}.generation) generation_ = 0;
  for (const Slot& s : old) {
    if (s.a == 0) continue;
    std::size_t i = hash_pair(s.a, s.b) & mask_;
    while (slots_[i].a != 0) i = (i + 1) & mask_;
    slots_[i] = s;
  }
}

// ---- ApplyCache ----

ApplyCache::ApplyCache(std::size_t slots, std::uint32_t bound) {
  set_shape(slots, bound);
  slots_ = ZeroedArray<std::uint64_t>(slots);
}

void ApplyCache::set_shape(std::size_t slots, std::uint32_t bound) {
  assert(slots >= 1 && bound >= 2 && bound <= kMaxBudget && bound <= slots);
  bound_ = bound;
  id_bits_ = static_cast<unsigned>(std::bit_width(bound));  // bound < 2^id_bits_
  key_bits_ = 2 * id_bits_ + 1;
  // Keys that share an index differ by less than 2^key_bits_ / slots after mixing, so the low
  // rest_bits bits of the mixed key tell them apart.
  const unsigned index_bits = static_cast<unsigned>(std::bit_width(slots)) - 1;
  const unsigned rest_bits = key_bits_ > index_bits ? key_bits_ - index_bits : 0;
  // A stored result plus one (1 .. bound) fits id_bits_ bits; the rest fits the word because
  // slots >= bound gives index_bits >= id_bits_ - 1.
  assert(rest_bits + id_bits_ <= 64);
  mix_shift_ = (key_bits_ + 1) / 2;
  key_mask_ = low_mask(key_bits_);
  rest_mask_ = low_mask(rest_bits);
  value_mask_ = low_mask(id_bits_);
}

void ApplyCache::resize(std::size_t slots, std::uint32_t bound) {
  assert(bound >= bound_);
  slots_.renew(slots);
  set_shape(slots, bound);
  count_ = 0;
}

// ---- Bdd ----

Bdd::Bdd() : Bdd(kDefaultNodeBudget) {}

Bdd::Bdd(std::uint64_t node_budget)
    : unique_(kInitialSlots),
      unique_mask_(kInitialSlots - 1),
      budget_(std::clamp<std::uint64_t>(node_budget, 2, kMaxBudget)),
      id_bits_(static_cast<unsigned>(std::bit_width(kInitialSlots - 1))),
      cache_(kInitialCacheSlots,
             static_cast<std::uint32_t>(std::min<std::uint64_t>(kInitialCacheBound, budget_))) {
  nodes_.reserve(2);
  nodes_.push_back_reserved(BddNode{kTerminalVar, 0, 0});
  nodes_.push_back_reserved(BddNode{kTerminalVar, 0, 0});
}

Bdd Bdd::of_distinct_nodes(GrowingArray<BddNode>&& nodes) {
  Bdd out;
  out.release_tables();
  if (nodes.size() < 2) throw EngineFailure("internal error: a node list without its terminals");
  if (nodes.size() > out.budget_) out.over_budget();
  out.nodes_ = std::move(nodes);
  return out;
}

void Bdd::set_node_budget(std::uint64_t nodes) {
  budget_ = std::clamp<std::uint64_t>(nodes, std::max<std::uint64_t>(nodes_.size(), 2), kMaxBudget);
}

void Bdd::reserve(std::uint64_t nodes) {
  nodes = std::min<std::uint64_t>(nodes, budget_);
  try {
    if (unique_.empty()) restore_tables();
    if (nodes > nodes_.capacity()) nodes_.reserve(nodes);
    while (nodes * 4 > unique_.size() * 3) grow_unique();
    if (nodes > cache_.bound()) fit_cache(nodes);
  } catch (const std::bad_alloc&) {
    throw_out_of_memory();
  }
}

// Moves the cache to kCacheSlotsPerNode * kCacheGrowth slots per node for `nodes` nodes; its id
// bound is the node count at which it moves again.
void Bdd::fit_cache(std::size_t nodes) {
  const double target = static_cast<double>(nodes) * kCacheGrowth;
  const auto bound = static_cast<std::uint32_t>(
      std::min<double>(target, static_cast<double>(budget_)));
  const auto slots = static_cast<std::size_t>(static_cast<double>(bound) * kCacheSlotsPerNode);
  cache_.resize(std::max<std::size_t>(slots, bound), std::max(bound, cache_.bound()));
}

void Bdd::release_cache() {
  cache_ = ApplyCache(2, 2);
  std::vector<Frame>().swap(stack_);
}

void Bdd::release_tables() {
  release_cache();
  ZeroedArray<std::uint32_t>().swap(unique_);
  unique_mask_ = 0;
}

// The unique table after release_tables, at the size its growth rule gives for the present
// nodes. The apply cache comes back when apply next makes a node (its id bound is then passed).
void Bdd::restore_tables() {
  std::size_t slots = kInitialSlots;
  while ((nodes_.size() - 1) * 4 > slots * 3) slots *= 2;
  rehash_unique(slots);
}

std::size_t Bdd::memory_bytes() const {
  return nodes_.capacity() * sizeof(BddNode) + unique_.size() * sizeof(std::uint32_t) +
         cache_.memory_bytes() + stack_.capacity() * sizeof(Frame);
}

const BddNode& Bdd::node(NodeId id) const {
  if (id >= nodes_.size()) throw_index_out_of_range(nodes_.size(), id);
  return nodes_[id];
}

void Bdd::over_budget() const {
  throw NodeBudgetExceeded("internal error: the diagram needs more than " + std::to_string(budget_) +
                      " nodes");
}

NodeId Bdd::mk(std::uint32_t var, NodeId low, NodeId high) {
  if (low == high) return low;
  if (low >= nodes_.size()) throw_index_out_of_range(nodes_.size(), low);
  if (high >= nodes_.size()) throw_index_out_of_range(nodes_.size(), high);
  try {
    if (unique_.empty()) [[unlikely]] restore_tables();
    return mk32(var, static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(high));
  } catch (const std::bad_alloc&) {
    throw_out_of_memory();
  }
}

// The tag of a node: the top bits of its hash above the id bits (none when the ids fill all 32).
inline std::uint32_t Bdd::tag_of(std::uint64_t hash) const {
  return id_bits_ >= 32 ? 0u : static_cast<std::uint32_t>(hash >> (32 + id_bits_)) << id_bits_;
}

// Doubles the table and enters every node again, read in id order from the node list. The
// nodes go in batches: the batch's home slots are hashed and prefetched first, so their cache
// misses overlap instead of coming one after another.
void Bdd::grow_unique() { rehash_unique(unique_.size() * 2); }

// A unique table of `slots` slots (a power of two, more than the node count) holding every node.
void Bdd::rehash_unique(std::size_t slots) {
  ZeroedArray<std::uint32_t> next(slots);
  const std::size_t mask = next.size() - 1;
  id_bits_ = static_cast<unsigned>(std::bit_width(mask));  // the tags narrow by one bit
  const std::size_t n = nodes_.size();
  const BddNode* nodes = nodes_.data();
  constexpr std::size_t kBatch = 16;
  std::uint64_t hashes[kBatch];
  for (std::size_t first = 2; first < n; first += kBatch) {
    const std::size_t count = std::min(kBatch, n - first);
    for (std::size_t k = 0; k < count; ++k) {
      const BddNode& node = nodes[first + k];
      hashes[k] = hash_triple(node.var, node.low, node.high);
      __builtin_prefetch(&next[hashes[k] & mask], 1);
    }
    for (std::size_t k = 0; k < count; ++k) {
      std::size_t i = hashes[k] & mask;
      while (next[i] != 0) i = (i + 1) & mask;
      next[i] = tag_of(hashes[k]) | static_cast<std::uint32_t>(first + k);
    }
  }
  unique_.swap(next);
  unique_mask_ = mask;
}

std::uint32_t Bdd::mk32(std::uint32_t var, std::uint32_t low, std::uint32_t high) {
  if (low == high) return low;
  assert(var < nodes_[low].var && var < nodes_[high].var && "mk: variable order");
  const std::uint64_t hash = hash_triple(var, low, high);
  std::uint32_t tag = tag_of(hash);
  const std::uint32_t id_mask =
      id_bits_ >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << id_bits_) - 1;
  std::size_t i = hash & unique_mask_;
  for (;;) {
    const std::uint32_t slot = unique_[i];
    if (slot == 0) break;
    if ((slot & ~id_mask) == tag) {
      const std::uint32_t id = slot & id_mask;
      const BddNode& n = nodes_[id];
      if (n.var == var && n.low == low && n.high == high) return id;
    }
    i = (i + 1) & unique_mask_;
  }
  // Not found: append. Ids stay below the budget (at most 2^31 - 1), so they fit the 32-bit
  // fields; the table grows first when it would pass three quarters full, so the new id (the
  // node count plus the two terminals) stays below its size and fits the id bits of a slot.
  if (nodes_.size() >= budget_) over_budget();
  const std::size_t count = nodes_.size() - 2;  // nodes in the table before this one
  if ((count + 1) * 4 > unique_.size() * 3) {
    grow_unique();
    tag = tag_of(hash);
    i = hash & unique_mask_;
    while (unique_[i] != 0) i = (i + 1) & unique_mask_;
  }
  if (nodes_.size() == nodes_.capacity()) {
    // Grow by half, never past the budget: less idle capacity per live node than doubling.
    const std::size_t want =
        std::min<std::size_t>(nodes_.capacity() + nodes_.capacity() / 2 + 16, budget_);
    nodes_.reserve(std::max<std::size_t>(want, nodes_.size() + 1));
  }
  const auto id = static_cast<std::uint32_t>(nodes_.size());
  nodes_.push_back_reserved(BddNode{var, low, high});
  unique_[i] = tag | id;
  return id;
}

NodeId Bdd::apply(BddOp op, NodeId a, NodeId b) {
  if (a >= nodes_.size()) throw_index_out_of_range(nodes_.size(), a);
  if (b >= nodes_.size()) throw_index_out_of_range(nodes_.size(), b);
  try {
    if (unique_.empty()) [[unlikely]] restore_tables();
    return apply32(op == kOpAnd, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
  } catch (const std::bad_alloc&) {
    throw_out_of_memory();
  }
}

// The recursion of apply, run on an explicit stack in the same order: identical operands,
// terminal rules on the smaller id, cache lookup, split on the smaller variable, false branch,
// true branch, mk, cache insert.
std::uint32_t Bdd::apply32(bool is_and, std::uint32_t a, std::uint32_t b) {
  // Answers the cases that need no recursion; false when the pair (lo, hi) must be computed.
  auto quick = [&](std::uint32_t x, std::uint32_t y, std::uint32_t& out, std::uint32_t& lo,
                   std::uint32_t& hi) {
    if (x == y) {
      out = x;
      return true;
    }
    lo = std::min(x, y);
    hi = std::max(x, y);
    if (lo == 0) {
      out = is_and ? 0u : hi;
      return true;
    }
    if (lo == 1) {
      out = is_and ? hi : 1u;
      return true;
    }
    const std::uint32_t hit = cache_.find(is_and, lo, hi);
    if (hit != ApplyCache::kNone) {
      out = hit;
      return true;
    }
    return false;
  };

  std::uint32_t result = 0, lo = 0, hi = 0;
  if (quick(a, b, result, lo, hi)) return result;

  const std::size_t base = stack_.size();
  struct Unwind {  // leaves the stack as found when the budget or memory ends the request
    std::vector<Frame>& stack;
    std::size_t base;
    ~Unwind() { stack.resize(base); }
  } unwind{stack_, base};
  stack_.push_back(Frame{lo, hi, 0, 0});
  while (stack_.size() > base) {
    Frame& f = stack_.back();
    const BddNode nl = nodes_[f.lo];
    const BddNode nh = nodes_[f.hi];
    const std::uint32_t v = std::min(nl.var, nh.var);
    if (f.stage == 0) {
      // The true-branch pair comes next: start loading its cache slot while the false branch is
      // computed.
      const std::uint32_t tx = nl.var == v ? nl.high : f.lo;
      const std::uint32_t ty = nh.var == v ? nh.high : f.hi;
      if (tx != ty && std::min(tx, ty) >= 2)
        cache_.prefetch(is_and, std::min(tx, ty), std::max(tx, ty));
      // False branch.
      const std::uint32_t x = nl.var == v ? nl.low : f.lo;
      const std::uint32_t y = nh.var == v ? nh.low : f.hi;
      f.stage = 1;
      std::uint32_t clo, chi;
      if (!quick(x, y, result, clo, chi)) {
        stack_.push_back(Frame{clo, chi, 0, 0});
        continue;
      }
    }
    Frame& g = stack_.back();
    if (g.stage == 1) {
      g.low_result = result;
      const std::uint32_t x = nl.var == v ? nl.high : g.lo;
      const std::uint32_t y = nh.var == v ? nh.high : g.hi;
      g.stage = 2;
      std::uint32_t clo, chi;
      if (!quick(x, y, result, clo, chi)) {
        stack_.push_back(Frame{clo, chi, 0, 0});
        continue;
      }
    }
    Frame& h = stack_.back();
    // stage 2: `result` holds the true branch.
    const std::uint32_t r = mk32(v, h.low_result, result);
    if (nodes_.size() > cache_.bound()) fit_cache(nodes_.size());
    cache_.insert(is_and, h.lo, h.hi, r);
    result = r;
    stack_.pop_back();
  }
  return result;
}

}  // namespace tovra
