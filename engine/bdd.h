// Bdd: the reduced ordered BDD store of one request: `mk`, `apply` (AND, OR) and node access.
// Needs failure.h and big_memory.h. Never reorders, changes or frees a node; a store that would
// pass its node budget, or cannot get memory, ends the request with EngineFailure instead of
// ending the process. The apply cache holds a bounded number of entries per node: an entry may
// give way to a newer one, and a pair asked for again is then computed again, giving the same id
// (every node it needs already exists), so only time depends on what the cache still holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/big_memory.h"

namespace tovra {

// Node ids are 64-bit at the interface; inside the store they are 32-bit indices.
using NodeId = std::uint64_t;

inline constexpr NodeId kFalseNode = 0;
inline constexpr NodeId kTrueNode = 1;
// The variable of both terminals: larger than any real variable.
inline constexpr std::uint32_t kTerminalVar = 4294967295u;

// The operations of `apply`.
enum class BddOp : std::uint8_t { And, Or };
inline constexpr BddOp kOpAnd = BddOp::And;
inline constexpr BddOp kOpOr = BddOp::Or;

// One node, 12 bytes: the variable and the ids of its false (`low`) and true (`high`) cofactors.
// Children are always created before their parent, so they have smaller ids.
struct BddNode {
  std::uint32_t var;
  std::uint32_t low;
  std::uint32_t high;
};
static_assert(sizeof(BddNode) == 12, "a node is three 32-bit words");

// Open-addressed map from an ordered pair of 32-bit ids to a 32-bit id. Keeps every entry; the
// first key word 0 marks an empty slot, so keys must have a first word of at least 1.
class PairMap {
 public:
  PairMap();
  // Where a lookup of an absent key stopped: the empty slot it reached, valid until the map
  // grows. An insert of that key may start its probe there instead of at the key's home.
  struct Miss {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0xFFFFFFFFu;  // never equal to a real generation
  };

  // The stored value of (a, b), or kNone.
  std::uint32_t find(std::uint32_t a, std::uint32_t b) const;
  // The same; on kNone, `miss` records where the probe stopped.
  std::uint32_t find(std::uint32_t a, std::uint32_t b, Miss& miss) const;
  // Hints the processor to load the slot where (a, b) would start its probe.
  void prefetch(std::uint32_t a, std::uint32_t b) const;
  // Enters (a, b) -> value; the key must not be present yet.
  void insert(std::uint32_t a, std::uint32_t b, std::uint32_t value);
  // The same for a key whose lookup gave `miss`. Entries entered since then only lengthen the
  // run of full slots (none is ever emptied), so the key's place is the first empty slot from
  // `miss` on, or from its home once the map has grown.
  void insert(std::uint32_t a, std::uint32_t b, std::uint32_t value, Miss miss);
  std::size_t size() const { return count_; }
  // Makes room for `entries` entries without growing.
  void reserve(std::size_t entries);
  std::size_t memory_bytes() const { return slots_.size() * sizeof(Slot); }

  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

 private:
  struct Slot {
    std::uint32_t a, b, value;
  };
  void grow();
  ZeroedArray<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
  std::uint32_t generation_ = 0;  // number of times the map has grown
};

// The apply cache: a direct-mapped table from (operation, smaller id, larger id) to the result,
// one 64-bit word per slot. A new entry takes the place of the entry its key maps to. The table
// takes ids below bound() only; its number of slots need not be a power of two, so it can follow
// the node count in steps smaller than doubling.
//
// A slot does not hold the whole key. The key (operation, lo, hi) is mixed by a bijection on its
// bits; the slot index is taken from the mixed value by multiplication, and the slot keeps only
// the low bits of the mixed value that the index leaves open, next to the result. Index and kept
// bits determine the mixed value, and so the key: one 64-bit word holds a whole entry, and a
// lookup never takes another key's entry for its own.
class ApplyCache {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // An empty table of `slots` slots (at least 1) for ids below `bound` (at least 2, at most
  // 2^31 - 1, and not more than `slots`).
  ApplyCache(std::size_t slots, std::uint32_t bound);

  // The result stored for (is_and, lo, hi), lo < hi, or kNone.
  std::uint32_t find(bool is_and, std::uint32_t lo, std::uint32_t hi) const {
    if (hi >= bound_) return kNone;
    const Place p = place(key(is_and, lo, hi));
    const std::uint64_t e = slots_[p.index];
    if ((e >> id_bits_) != p.rest || (e & value_mask_) == 0) return kNone;
    return static_cast<std::uint32_t>((e & value_mask_) - 1);
  }
  // Hints the processor to load the slot of (is_and, lo, hi), lo < hi, for a lookup soon after.
  void prefetch(bool is_and, std::uint32_t lo, std::uint32_t hi) const {
    if (hi < bound_) __builtin_prefetch(&slots_[place(key(is_and, lo, hi)).index]);
  }
  // Enters (is_and, lo, hi) -> value; lo < hi and value below bound().
  void insert(bool is_and, std::uint32_t lo, std::uint32_t hi, std::uint32_t value) {
    const Place p = place(key(is_and, lo, hi));
    std::uint64_t& e = slots_[p.index];
    count_ += e == 0;
    e = p.rest << id_bits_ | (std::uint64_t{value} + 1);
  }
  // Moves to `slots` slots for ids below `bound` (the rules of the constructor, and `bound` at
  // least the present one); the held entries are dropped.
  void resize(std::size_t slots, std::uint32_t bound);

  std::uint32_t bound() const { return bound_; }
  // Occupied slots.
  std::size_t size() const { return count_; }
  std::size_t memory_bytes() const { return slots_.size() * sizeof(std::uint64_t); }

 private:
  struct Place {
    std::size_t index;
    std::uint64_t rest;  // the bits of the mixed key that the index leaves open
  };
  std::uint64_t key(bool is_and, std::uint32_t lo, std::uint32_t hi) const {
    return (std::uint64_t{is_and ? 0u : 1u} << (2 * id_bits_)) |
           (std::uint64_t{lo} << id_bits_) | hi;
  }
  Place place(std::uint64_t key) const {
    __extension__ typedef unsigned __int128 Wide;
    std::uint64_t h = (key * kMix1) & key_mask_;
    h ^= h >> mix_shift_;
    h = (h * kMix2) & key_mask_;
    // The index is h * slots / 2^key_bits_: any number of slots, no division.
    const auto index =
        static_cast<std::size_t>((static_cast<Wide>(h) * slots_.size()) >> key_bits_);
    return Place{index, h & rest_mask_};
  }
  void set_shape(std::size_t slots, std::uint32_t bound);

  // Odd multipliers of the key mix: multiplication by an odd number is a bijection modulo any
  // power of two, and so is h ^ (h >> s) for any s of at least 1.
  static constexpr std::uint64_t kMix1 = 0x9E3779B97F4A7C15ULL;
  static constexpr std::uint64_t kMix2 = 0xC2B2AE3D27D4EB4FULL;

  ZeroedArray<std::uint64_t> slots_;
  std::uint32_t bound_ = 0;
  unsigned id_bits_ = 0;    // bits of an id below bound_, and of a stored result plus one
  unsigned key_bits_ = 0;   // 2 * id_bits_ + 1
  unsigned mix_shift_ = 0;
  std::uint64_t key_mask_ = 0;
  std::uint64_t rest_mask_ = 0;  // the bits of the mixed key kept in a slot
  std::uint64_t value_mask_ = 0;
  std::size_t count_ = 0;
};

class Bdd {
 public:
  // Default budget: a request whose store would hold more nodes than this ends with
  // EngineFailure (nodes and tables then take about 3 GiB).
  static constexpr std::uint64_t kDefaultNodeBudget = 80'000'000;

  // A store holding only the two terminals, with empty tables.
  Bdd();
  // The same with another node budget (at least 2, at most 2^31 - 1 nodes).
  explicit Bdd(std::uint64_t node_budget);

  // A store whose node list is `nodes`: the two terminals, then the nodes of reduced diagrams,
  // children before parents and no two alike (not checked), as a copy of diagrams out of another
  // store lists them. Nothing is looked up: the unique table is built in one pass when a node is
  // next made, the apply cache when apply next makes one. The list is taken over, not copied.
  static Bdd of_distinct_nodes(GrowingArray<BddNode>&& nodes);

  Bdd(Bdd&&) noexcept = default;
  Bdd& operator=(Bdd&&) noexcept = default;
  Bdd(const Bdd&) = delete;
  Bdd& operator=(const Bdd&) = delete;

  // The node testing `var` with cofactors `low` (false) and `high` (true); `low` when both are
  // equal. Creates the node only when no equal one exists. `var` must be smaller than the
  // variables of `low` and `high` (not checked).
  NodeId mk(std::uint32_t var, NodeId low, NodeId high);

  // a AND b or a OR b. Iterative.
  NodeId apply(BddOp op, NodeId a, NodeId b);

  // Node access; an id outside the node list ends the request with an index-out-of-range
  // EngineFailure.
  const BddNode& node(NodeId id) const;
  std::uint32_t var(NodeId id) const { return node(id).var; }
  NodeId low(NodeId id) const { return node(id).low; }
  NodeId high(NodeId id) const { return node(id).high; }

  // Makes room for about `nodes` nodes (and the tables that go with them) at once, which saves
  // the first rounds of growth; a size hint only, never a limit.
  void reserve(std::uint64_t nodes);

  // Number of nodes, terminals included.
  std::uint64_t size() const { return nodes_.size(); }
  // Unchecked access for passes that already checked their root: every id below size().
  const BddNode* nodes() const { return nodes_.data(); }

  // Occupied entries of the apply cache (both operations).
  std::uint64_t cache_entries() const { return cache_.size(); }
  // Bytes held by the node list, the unique table and the apply cache.
  std::size_t memory_bytes() const;
  std::uint64_t node_budget() const { return budget_; }
  // Moves the node budget to `nodes` (at least the present node count, at most 2^31 - 1).
  void set_node_budget(std::uint64_t nodes);

  // Frees the apply cache, for a while in which nodes are only made by mk; it comes back when
  // apply next makes a node.
  void release_cache();
  // Frees the unique table and the apply cache, keeping the nodes: for a store that is only
  // read from here on. A later mk, apply or reserve first builds the unique table again.
  void release_tables();

 private:
  std::uint32_t mk32(std::uint32_t var, std::uint32_t low, std::uint32_t high);
  std::uint32_t apply32(bool is_and, std::uint32_t a, std::uint32_t b);
  void grow_unique();
  void rehash_unique(std::size_t slots);
  void restore_tables();
  void fit_cache(std::size_t nodes);
  std::uint32_t tag_of(std::uint64_t hash) const;
  [[noreturn]] void over_budget() const;

  GrowingArray<BddNode> nodes_;
  // Unique table slots, 32 bits each: the low `id_bits_` bits hold the node id (0 marks an empty
  // slot; terminals never enter), the bits above hold a tag of the node's hash, which screens
  // out most unequal nodes without reading them. The table grows before it is three quarters
  // full, so every id stays below its number of slots: `id_bits_` is the table's index width
  // and the tag is as wide as the table is small (22 bits at first, 12 at a million slots).
  ZeroedArray<std::uint32_t> unique_;
  std::size_t unique_mask_ = 0;
  std::uint64_t budget_ = kDefaultNodeBudget;
  unsigned id_bits_ = 32;  // log2 of the unique table's size
  ApplyCache cache_;

  struct Frame {
    std::uint32_t lo, hi, low_result;
    std::uint32_t stage;
  };
  std::vector<Frame> stack_;  // apply's explicit stack, kept to reuse its memory
};

// The non-terminal nodes reachable from `root` (which must be below bdd.size()), in ascending id
// order, so every node comes after its children. Iterative.
std::vector<std::uint32_t> reachable_nodes(const Bdd& bdd, NodeId root);

// Throws the index-out-of-range EngineFailure for `index` in a list of `len` entries.
[[noreturn]] void throw_index_out_of_range(std::uint64_t len, std::uint64_t index);

// Throws the EngineFailure that ends a request whose memory ran out (std::bad_alloc).
[[noreturn]] void throw_out_of_memory();

}  // namespace tovra
