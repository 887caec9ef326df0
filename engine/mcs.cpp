#include "engine/mcs.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>
#include <numeric>
#include <string>

#include "engine/failure.h"
#include "engine/saturating.h"

namespace tovra {
namespace {

constexpr std::uint32_t kUnset = 0xFFFFFFFFu;

// The node g reaches with every variable above `var` false. The sets of a family whose top is
// on `var` hold no variable above it, so a function or family read against them moves down its
// false branches to that level first.
inline std::uint32_t down_to(const BddNode* nodes, std::uint32_t g, std::uint32_t var) {
  while (nodes[g].var < var) g = nodes[g].low;
  return g;
}

// `without` on an explicit stack, with a memo of its own call. Each frame runs
// the steps in order: T = without(F's v part, G's v part); high = without(T, G's v-free part);
// low = without(F's v-free part, G's v-free part); mk(v, low, high).
class Without {
 public:
  explicit Without(Bdd& bdd) : bdd_(bdd) {}

  std::uint32_t run(std::uint32_t f, std::uint32_t g) {
    std::uint32_t result;
    PairMap::Miss miss;
    if (quick(f, g, result, miss)) return result;
    stack_.push_back(Frame{f, g, 0, 0, 0, miss});
    while (!stack_.empty()) {
      Frame& fr = stack_.back();
      const Parts p = split(fr.f, fr.g);
      std::uint32_t x = 0, y = 0;
      switch (fr.stage) {
        case 0:
          x = p.f_v, y = p.g_v;
          break;
        case 1:
          fr.t = result;
          x = fr.t, y = p.g_free;
          break;
        case 2:
          fr.high = result;
          x = p.f_free, y = p.g_free;
          break;
        default: {
          const std::uint32_t r =
              fr.high == 0 ? result : static_cast<std::uint32_t>(bdd_.mk(p.v, result, fr.high));
          memo_.insert(fr.f, fr.g, r, fr.miss);
          result = r;
          stack_.pop_back();
          continue;
        }
      }
      if (fr.stage == 0) {
        // The v-free pair is needed last; start loading its memo slot now.
        if (p.f_free >= 2 && p.g_free >= 2) memo_.prefetch(p.f_free, p.g_free);
      }
      ++fr.stage;
      if (!quick(x, y, result, miss)) stack_.push_back(Frame{x, y, 0, 0, 0, miss});
      // else: the next iteration sees `result` for this stage.
    }
    return result;
  }

 private:
  struct Frame {
    std::uint32_t f, g, t, high;
    std::uint32_t stage;
    PairMap::Miss miss;  // where the memo lookup of (f, g) stopped
  };
  struct Parts {
    std::uint32_t v, f_free, f_v, g_free, g_v;
  };

  // The tests in their fixed order, then the memo; the pair is not reordered.
  bool quick(std::uint32_t f, std::uint32_t& g, std::uint32_t& out, PairMap::Miss& miss) const {
    if (f >= 2) {
      const BddNode* nodes = bdd_.nodes();
      g = down_to(nodes, g, nodes[f].var);
    }
    if (f == g || f == 0 || g == 1) {
      out = 0;
      return true;
    }
    if (g == 0) {
      out = f;
      return true;
    }
    if (f == 1) {
      out = 1;
      return true;
    }
    out = memo_.find(f, g, miss);
    return out != PairMap::kNone;
  }

  // Split on the smaller variable: a split operand gives low (v-free) and high (v part); the
  // other gives itself and the empty family.
  Parts split(std::uint32_t f, std::uint32_t g) const {
    const BddNode* nodes = bdd_.nodes();
    const BddNode nf = nodes[f], ng = nodes[g];
    Parts p{};
    p.v = std::min(nf.var, ng.var);
    if (nf.var == p.v) {
      p.f_free = nf.low, p.f_v = nf.high;
    } else {
      p.f_free = f, p.f_v = 0;
    }
    if (ng.var == p.v) {
      p.g_free = ng.low, p.g_v = ng.high;
    } else {
      p.g_free = g, p.g_v = 0;
    }
    return p;
  }

  Bdd& bdd_;
  PairMap memo_;
  std::vector<Frame> stack_;
};

// The sets of family F on which the function g is false, on an explicit stack with the cache of
// the enclosing minsol call. For a monotone g this is `without` of g's minimal solutions, found
// on g's own diagram: two recursive calls a step instead of three, and no family of g is built.
// A frame on F's variable v takes F's v-free part with g's v = 0 branch, then F's v part with
// g's v = 1 branch (g's own branches where g splits on v, else g itself); g's variables above
// v are in no set of F, so g moves down its false branches to v first.
//
// The descent of g to F's variable is usually a step or two. Where it is long (an OR of many
// terms whose common events come last in the order: every term's family is then read against
// the whole chain of the terms after it), walking it would cost the square of the tree's size.
// A long descent instead stops at a landmark of g's chain (every kLandmarkSpacing-th node from
// its end), where the pair's result is remembered, so the descents that follow from the nodes
// above it end there; past the landmark it runs on jump pointers, in a number of moves
// logarithmic in the chain's length.
class Filter {
 public:
  // A cache of half a slot to one slot per node of the store, as it is now. Every function read
  // against a family is a node of the diagram of `function` (its root and their cofactors).
  Filter(Bdd& bdd, std::uint32_t function) : bdd_(bdd), function_(function) { fit(); }

  // Doubles the cache while the store has outgrown it: the cache keeps half a slot to one slot
  // per node, 6 to 12 bytes, while a node takes some 33 bytes of the store with its tables. A
  // larger cache saves a little recomputation, but costs memory at the peak of the search and
  // cache misses of its own about as much as the recomputation it saves.
  void fit() {
    const std::size_t want = std::bit_ceil(std::max<std::size_t>(bdd_.size() / 2, kMinSlots));
    if (want <= slots_.size()) return;
    ZeroedArray<Slot> old(want);
    old.swap(slots_);
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots_.size()));
    for (const Slot& e : old)
      if (e.f != 0) slots_[index(e.f, e.g)] = e;
  }

  std::uint64_t pairs() const { return pairs_; }
  std::uint64_t moves() const { return moves_; }

  std::uint32_t run(std::uint32_t f, std::uint32_t g) {
    std::uint32_t result = 0;
    if (quick(f, g, result)) return result;
    stack_.push_back(Frame{f, g, 0, 0});
    ++pairs_;
    // A frame goes on through its stages in one turn of the loop while its pairs are quick
    // ones, and reads its nodes again only after a pair of its own was filtered on the stack.
    while (!stack_.empty()) {
      Frame& fr = stack_.back();
      const BddNode* nodes = bdd_.nodes();
      const BddNode nf = nodes[fr.f], ng = nodes[fr.g];
      const bool split = ng.var == nf.var;
      if (fr.stage == 0) {
        fr.stage = 1;
        const std::uint32_t y = split ? ng.low : fr.g, y_high = split ? ng.high : fr.g;
        // The true-branch pair comes next: start loading its cache slot (where its function
        // needs no descent, as is usual) while the false-branch pair is filtered.
        if (nf.high >= 2) __builtin_prefetch(&slots_[index(nf.high, y_high)]);
        if (!push(nf.low, y, result)) continue;
      }
      if (fr.stage == 1) {
        fr.stage = 2;
        fr.low = result;
        if (!push(nf.high, split ? ng.high : fr.g, result)) continue;
      }
      // Where g removed nothing below f, the node is f itself: the store already holds it, and
      // asking the unique table again would only cost a cache miss.
      std::uint32_t r = fr.f;
      if (result == 0) r = fr.low;
      else if (fr.low != nf.low || result != nf.high)
        r = static_cast<std::uint32_t>(bdd_.mk(nf.var, fr.low, result));
      slots_[index(fr.f, fr.g)] = Slot{fr.f, fr.g, r};
      result = r;
      stack_.pop_back();
    }
    return result;
  }

 private:
  struct Frame {
    std::uint32_t f, g, low, stage;
  };
  // A cache entry: the pair (f, g) and filter's result. f is at least 2 in every entry, so
  // f = 0 marks an empty slot.
  struct Slot {
    std::uint32_t f, g, value;
  };
  static constexpr std::size_t kMinSlots = 1024;

  // Multiplicative hashing of the pair: the top bits of the product depend on every bit of
  // both ids, at one multiplication (the cache is asked about twice per filtered pair).
  std::size_t index(std::uint32_t f, std::uint32_t g) const {
    const std::uint64_t key = (std::uint64_t{f} << 32) | g;
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> shift_);
  }

  // The terminal cases, then the cache. An entry can be lost to a later one that maps to the
  // same slot; the pair is then filtered again, to the same node.
  bool quick(std::uint32_t f, std::uint32_t& g, std::uint32_t& out) {
    if (f < 2) {
      // The empty family, or the family of the empty set: a monotone g holds on the empty set
      // only when it is constant true. (Walking g's false branches down to its value there
      // would cost the length of the chain, at every level of a long OR.)
      out = f == 1 && g != 1 ? 1 : 0;
      return true;
    }
    const BddNode* nodes = bdd_.nodes();
    const std::uint32_t var = nodes[f].var;
    // Each step goes at least one variable down: a descent over fewer variables than
    // kPlainSteps is short, and walked as it is.
    if (std::uint64_t{nodes[g].var} + kPlainSteps < var) [[unlikely]] {
      // Through locals, so that g and out need not live in memory on the common path.
      std::uint32_t down = g, answer = 0;
      const bool known = far_descent(f, down, var, answer);
      g = down;
      out = answer;
      return known;
    }
    g = down_to(nodes, g, var);
    return settle(f, g, out);
  }

  // The terminal cases of g, then the cache, for g on F's variable or below it.
  bool settle(std::uint32_t f, std::uint32_t g, std::uint32_t& out) const {
    if (g == 1) {
      out = 0;
      return true;
    }
    if (g == 0) {
      out = f;
      return true;
    }
    return cached(f, g, out);
  }

  // A descent over more than kPlainSteps variables, counted in moves_: kPlainSteps plain steps,
  // then on to the landmark, whose entry may hold the answer, then by jumps; the answer, once
  // known here, is kept under the landmark.
  [[gnu::noinline]] bool far_descent(std::uint32_t f, std::uint32_t& g, std::uint32_t var,
                                     std::uint32_t& out) {
    const BddNode* nodes = bdd_.nodes();
    for (unsigned step = 0; nodes[g].var < var; ++step, ++moves_) {
      if (step == kPlainSteps && g <= function_) return long_descent(f, g, var, out);
      g = nodes[g].low;
    }
    return settle(f, g, out);
  }

  // far_descent past its plain steps, on a node of the function.
  bool long_descent(std::uint32_t f, std::uint32_t& g, std::uint32_t var, std::uint32_t& out) {
    const BddNode* nodes = bdd_.nodes();
    if (jump_.empty()) build_jumps();
    for (; phase_[g] != 0 && nodes[g].var < var; ++moves_) g = nodes[g].low;
    if (nodes[g].var >= var) return settle(f, g, out);
    const std::uint32_t mark = g;
    if (cached(f, mark, out)) return true;
    for (; nodes[g].var < var; ++moves_) {
      const std::uint32_t j = jump_[g];
      g = nodes[j].var < var ? j : nodes[g].low;
    }
    if (!settle(f, g, out)) return false;
    slots_[index(f, mark)] = Slot{f, mark, out};
    return true;
  }

  // The pair's result in `result` where it is quick (true), else a frame for it on the stack.
  bool push(std::uint32_t f, std::uint32_t g, std::uint32_t& result) {
    if (quick(f, g, result)) return true;
    stack_.push_back(Frame{f, g, 0, 0});
    ++pairs_;
    return false;
  }

  // The cache's entry for the pair, if it holds one.
  bool cached(std::uint32_t f, std::uint32_t g, std::uint32_t& out) const {
    const Slot& e = slots_[index(f, g)];
    if (e.f != f || e.g != g) return false;
    out = e.value;
    return true;
  }

  // The jump pointers and landmark phases of every node up to the function's root, from the
  // lengths of the chains below them, children first (a node's false branch has a smaller id). A node's jump pointer leads down its chain
  // as the skew-binary scheme places it: to where its false branch jumps to twice, where those
  // two jumps span equal lengths, else to its false branch. A descent that takes the jump
  // wherever it does not pass the node sought, and a step otherwise, reaches any node of a
  // chain of length d in O(log d) moves.
  void build_jumps() {
    const BddNode* nodes = bdd_.nodes();
    const std::size_t n = std::size_t{function_} + 1;
    BigVector<std::uint32_t> jump(n, 0u);
    BigVector<std::uint8_t> phase(n, 0);
    {
      BigVector<std::uint32_t> length(n, 0u);  // false branches from the node to a terminal
      jump[1] = 1;
      for (std::uint32_t id = 2; id < n; ++id) {
        const std::uint32_t p = nodes[id].low, jp = jump[p];
        length[id] = length[p] + 1;
        jump[id] = length[p] - length[jp] == length[jp] - length[jump[jp]] ? jump[jp] : p;
        phase[id] = static_cast<std::uint8_t>(length[id] % kLandmarkSpacing);
      }
    }
    jump_.swap(jump);
    phase_.swap(phase);
  }

  // The variables a descent spans before it counts as far, and the plain steps a far descent
  // takes before it counts as long.
  static constexpr unsigned kPlainSteps = 32;
  // A long descent stops at the first node whose chain length is a multiple of this (its phase
  // is 0), its landmark, and keeps the pair's result under the landmark too.
  static constexpr std::uint32_t kLandmarkSpacing = 16;

  Bdd& bdd_;
  const std::uint32_t function_;
  std::uint64_t pairs_ = 0, moves_ = 0;  // the work so far
  ZeroedArray<Slot> slots_;
  unsigned shift_ = 64;  // 64 - log2 of the slot count
  std::vector<Frame> stack_;
  // Built at the first long descent: each node's jump pointer, and its chain length (the false
  // branches from it to a terminal) modulo kLandmarkSpacing.
  BigVector<std::uint32_t> jump_;
  BigVector<std::uint8_t> phase_;
};

void check_id(const Bdd& bdd, NodeId id) {
  if (id >= bdd.size()) throw_index_out_of_range(bdd.size(), id);
}

// The number of sets of a family and their total number of members, both saturating.
struct FamilySize {
  std::uint64_t sets = 0, members = 0;
};

FamilySize family_size(const Bdd& bdd, NodeId family) {
  if (family < 2) return {family, 0};
  const std::vector<std::uint32_t> order = reachable_nodes(bdd, family);  // ascending ids
  std::vector<FamilySize> size(order.size());
  std::vector<std::uint32_t> index_of(family + 1);  // node id -> its place in `order`
  for (std::size_t i = 0; i < order.size(); ++i) index_of[order[i]] = static_cast<std::uint32_t>(i);
  auto of = [&](std::uint32_t id) -> FamilySize {
    if (id < 2) return {id, 0};
    return size[index_of[id]];
  };
  const BddNode* nodes = bdd.nodes();
  for (std::size_t i = 0; i < order.size(); ++i) {
    const FamilySize lo = of(nodes[order[i]].low), hi = of(nodes[order[i]].high);
    // Every set of the high part gains the node's variable.
    size[i] = {add_saturating(lo.sets, hi.sets),
               add_saturating(lo.members, add_saturating(hi.members, hi.sets))};
  }
  return size.back();
}

}  // namespace

NodeId minsol(Bdd& bdd, NodeId f) {
  MinsolWork work;
  return minsol(bdd, f, work);
}

NodeId minsol(Bdd& bdd, NodeId f, MinsolWork& work) {
  check_id(bdd, f);
  if (f < 2) return f;
  try {
    std::vector<std::uint32_t> memo(f + 1, kUnset);
    Filter filter(bdd, static_cast<std::uint32_t>(f));
    struct Frame {
      std::uint32_t node, stage, low_result;
    };
    std::vector<Frame> stack{{static_cast<std::uint32_t>(f), 0, 0}};
    std::uint32_t result = 0;
    // minsol of a child: terminals are themselves, memoised nodes their entry.
    auto known = [&](std::uint32_t n, std::uint32_t& out) {
      if (n < 2) {
        out = n;
        return true;
      }
      out = memo[n];
      return out != kUnset;
    };
    while (!stack.empty()) {
      Frame& fr = stack.back();
      const BddNode n = bdd.nodes()[fr.node];
      if (fr.stage == 0) {
        fr.stage = 1;
        if (!known(n.low, result)) {
          stack.push_back({n.low, 0, 0});
          continue;
        }
      }
      Frame& g = stack.back();
      if (g.stage == 1) {
        g.stage = 2;
        g.low_result = result;
        if (!known(n.high, result)) {
          stack.push_back({n.high, 0, 0});
          continue;
        }
      }
      Frame& h = stack.back();
      // result = H, the minimal solutions of the true branch; those through the variable are the
      // sets of H on which the false branch is false (for a monotone function, the sets of H
      // that contain none of L).
      const std::uint32_t w = filter.run(result, n.low);
      const auto r = static_cast<std::uint32_t>(bdd.mk(n.var, h.low_result, w));
      memo[h.node] = r;
      result = r;
      stack.pop_back();
      filter.fit();
    }
    work.pairs += filter.pairs();
    work.moves += filter.moves();
    return result;
  } catch (const std::bad_alloc&) {
    throw_out_of_memory();
  }
}

NodeId without(Bdd& bdd, NodeId f, NodeId g) {
  check_id(bdd, f);
  check_id(bdd, g);
  try {
    Without op(bdd);
    return op.run(static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(g));
  } catch (const std::bad_alloc&) {
    throw_out_of_memory();
  }
}

std::uint64_t count_sets(const Bdd& bdd, NodeId family) { return count_sets(bdd, family, {}); }

std::uint64_t count_sets(const Bdd& bdd, NodeId family, const std::vector<std::uint64_t>& weights) {
  check_id(bdd, family);
  if (family < 2) return family;
  try {
    const std::vector<std::uint32_t> order = reachable_nodes(bdd, family);
    std::vector<std::uint64_t> count(family + 1, 0);
    count[1] = 1;
    const BddNode* nodes = bdd.nodes();
    for (std::uint32_t n : order) {
      const BddNode& node = nodes[n];
      // Every set of the high part holds the node's variable, and weighs its weight more.
      std::uint64_t high = count[node.high];
      if (node.var < weights.size()) high = mul_saturating(high, weights[node.var]);
      count[n] = add_saturating(count[node.low], high);
    }
    return count[family];
  } catch (const std::bad_alloc&) {
    throw_out_of_memory();
  }
}

namespace {

// Byte order of the names: each variable's position in it, equal names in variable order (as a
// stable sort of the ascending list gives), and its rank: equal names share a rank, so comparing
// ranks compares the names.
struct NameOrder {
  explicit NameOrder(const std::vector<std::string>& names)
      : n(names.size()), by_name(n), position(n, 0), rank(n, 0) {
    std::iota(by_name.begin(), by_name.end(), 0u);
    std::stable_sort(by_name.begin(), by_name.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
    for (std::size_t i = 0; i < n; ++i) {
      position[by_name[i]] = static_cast<std::uint32_t>(i);
      rank[by_name[i]] = i > 0 && names[by_name[i]] == names[by_name[i - 1]]
                             ? rank[by_name[i - 1]]
                             : static_cast<std::uint32_t>(i);
    }
    for (std::size_t i = 0; i < n && distinct; ++i) distinct = rank[by_name[i]] == i;
    rank_bits = std::max(1u, static_cast<unsigned>(std::bit_width(n)));
  }

  // A member's position, checked where the member is first read: a member without a name ends
  // the request (sets being sorted are then left half sorted).
  std::uint32_t position_of(std::uint32_t v) const {
    if (v >= n) throw_index_out_of_range(n, v);
    return position[v];
  }

  std::size_t n;
  std::vector<std::uint32_t> by_name, position, rank;
  bool distinct = true;
  unsigned rank_bits = 1;  // bits of a rank
};

// A set's sort record: its key in two words, then its number in the walk, so that sets with
// equal keys keep the walk's order.
struct Keyed {
  std::uint64_t hi, lo;
  std::uint32_t set;
};

bool by_key(const Keyed& a, const Keyed& b) {
  if (a.hi != b.hi) return a.hi < b.hi;
  if (a.lo != b.lo) return a.lo < b.lo;
  return a.set < b.set;
}

// Few distinct names (at most 121): a set's whole key fits in two words, its size and then one
// bit per position, set where the set lacks the position. Of two sets of one size, the one that
// holds the first position where they differ sorts first, and its key is the smaller. A set's
// members are held as bits twice: in the key's order (the first position highest), and in name
// order (the first position lowest), from which they are written, a count of trailing zeros at a
// time. One sort of the keys then orders the sets, with no runs to sort again.
class WholeKeys {
 public:
  struct Bits {
    std::uint64_t key_hi = 0, key_lo = 0;  // in the key's order
    std::uint64_t name[2] = {0, 0};        // position p at bit p % 64 of word p / 64
  };

  static bool fit(const NameOrder& order) {
    return order.distinct && order.n + order.rank_bits <= 128;
  }

  explicit WholeKeys(const NameOrder& order) : order_(order) {
    for (std::size_t p = 0; p < order.n; ++p)
      (key_bit(p) >= 64 ? absent_hi_ : absent_lo_) |= std::uint64_t{1} << (key_bit(p) & 63);
  }

  // Adds variable v to the held bits, or takes it out again.
  void hold(std::uint32_t v, Bits& bits) const {
    const std::uint32_t p = order_.position_of(v);
    const std::size_t k = key_bit(p);
    (k >= 64 ? bits.key_hi : bits.key_lo) |= std::uint64_t{1} << (k & 63);
    bits.name[p >> 6] |= std::uint64_t{1} << (p & 63);
  }
  void drop(std::uint32_t v, Bits& bits) const {
    const std::uint32_t p = order_.position[v];
    const std::size_t k = key_bit(p);
    (k >= 64 ? bits.key_hi : bits.key_lo) &= ~(std::uint64_t{1} << (k & 63));
    bits.name[p >> 6] &= ~(std::uint64_t{1} << (p & 63));
  }

  // Writes the held members to `out` in name order; returns the end.
  std::uint32_t* write(const Bits& bits, std::uint32_t* out) const {
    for (std::size_t w = 0; w < 2; ++w) {
      for (std::uint64_t x = bits.name[w]; x != 0; x &= x - 1)
        *out++ = order_.by_name[w * 64 + static_cast<unsigned>(std::countr_zero(x))];
    }
    return out;
  }

  Keyed key(std::size_t size, const Bits& bits, std::size_t set) const {
    return Keyed{std::uint64_t{size} << (64 - order_.rank_bits) | (absent_hi_ & ~bits.key_hi),
                 absent_lo_ & ~bits.key_lo, static_cast<std::uint32_t>(set)};
  }

 private:
  std::size_t key_bit(std::size_t p) const { return 127 - order_.rank_bits - p; }  // from 0 up

  const NameOrder& order_;
  std::uint64_t absent_hi_ = 0, absent_lo_ = 0;
};

// The sets' order from their records, sorted here.
void order_by_keys(std::vector<Keyed>& keyed, FlatSets& sets) {
  std::sort(keyed.begin(), keyed.end(), by_key);
  sets.order.resize(keyed.size());
  for (std::size_t i = 0; i < keyed.size(); ++i) sets.order[i] = keyed[i].set;
}

// A depth-first walk of a family that takes `low` before `high`; each set is the variables on
// the path to the terminal 1. The visitor hears `enter(var)` and `leave(var)` as the walk takes
// a true branch and comes back from it, and `record()` at each set; before the walk, `begin()`
// hears the family's number of sets. The lists are reserved at their exact sizes.
template <class Visitor>
FlatSets walk_family(const Bdd& bdd, NodeId family, Visitor& visitor) {
  check_id(bdd, family);
  try {
    FlatSets sets;
    const FamilySize size = family_size(bdd, family);
    if (size.sets >= sets.start.max_size() || size.members > sets.items.max_size()) throw_out_of_memory();
    sets.start.reserve(static_cast<std::size_t>(size.sets) + 1);
    sets.items.reserve(static_cast<std::size_t>(size.members));
    visitor.begin(static_cast<std::size_t>(size.sets));
    if (family == kFalseNode) return sets;
    if (family == kTrueNode) {
      visitor.record(sets);
      return sets;
    }
    const BddNode* nodes = bdd.nodes();
    struct Frame {
      std::uint32_t node, stage;
    };
    std::vector<Frame> stack{{static_cast<std::uint32_t>(family), 0}};
    while (!stack.empty()) {
      Frame& f = stack.back();
      const BddNode n = nodes[f.node];
      if (f.stage == 0) {
        f.stage = 1;
        if (n.low == 1) visitor.record(sets);
        else if (n.low != 0) stack.push_back({n.low, 0});
      } else if (f.stage == 1) {
        f.stage = 2;
        visitor.enter(n.var);
        if (n.high == 1) visitor.record(sets);
        else if (n.high != 0) stack.push_back({n.high, 0});
      } else {
        visitor.leave(n.var);
        stack.pop_back();
      }
    }
    return sets;
  } catch (const std::bad_alloc&) {
    throw_out_of_memory();
  }
}

}  // namespace

FlatSets walk_sets(const Bdd& bdd, NodeId family) {
  struct Path {
    std::vector<std::uint32_t> vars;
    void begin(std::size_t) {}
    void enter(std::uint32_t v) { vars.push_back(v); }
    void leave(std::uint32_t) { vars.pop_back(); }
    void record(FlatSets& sets) {
      sets.items.insert(sets.items.end(), vars.begin(), vars.end());
      sets.start.push_back(sets.items.size());
    }
  } path;
  return walk_family(bdd, family, path);
}

WalkedSets walk_sorting_sets(const Bdd& bdd, NodeId family, const std::vector<std::string>& names) {
  try {
    const NameOrder order(names);
    if (!WholeKeys::fit(order)) return WalkedSets{walk_sets(bdd, family), false};
    // The path's members are held as their bits: each set is written in name order and keyed
    // as it is met.
    struct Held {
      explicit Held(const NameOrder& order) : keys(order) {}
      const WholeKeys keys;
      WholeKeys::Bits bits;
      std::size_t size = 0;
      std::vector<Keyed> keyed;
      void begin(std::size_t sets) { keyed.reserve(sets); }
      void enter(std::uint32_t v) {
        keys.hold(v, bits);
        ++size;
      }
      void leave(std::uint32_t v) {
        keys.drop(v, bits);
        --size;
      }
      void record(FlatSets& sets) {
        std::uint32_t members[128];  // a set holds each of the at most 121 variables once
        sets.items.insert(sets.items.end(), members, keys.write(bits, members));
        keyed.push_back(keys.key(size, bits, sets.start.size() - 1));
        sets.start.push_back(sets.items.size());
      }
    } held(order);
    WalkedSets out{walk_family(bdd, family, held), true};
    order_by_keys(held.keyed, out.sets);
    return out;
  } catch (const std::bad_alloc&) {
    throw_out_of_memory();
  }
}

void sort_sets(FlatSets& sets, const std::vector<std::string>& names) {
  try {
    const NameOrder name_order(names);
    const std::size_t n = name_order.n;
    const std::vector<std::uint32_t>& by_name = name_order.by_name;
    const std::vector<std::uint32_t>& rank = name_order.rank;
    const bool distinct = name_order.distinct;
    const unsigned rank_bits = name_order.rank_bits;
    auto position_of = [&](std::uint32_t v) { return name_order.position_of(v); };

    const std::size_t count = sets.size();
    const std::vector<std::size_t>& start = sets.start;
    std::uint32_t* items = sets.items.data();

    if (WholeKeys::fit(name_order)) {
      // Each set's members are read once into their bits, written back in name order and keyed.
      const WholeKeys keys(name_order);
      std::vector<Keyed> keyed(count);
      for (std::size_t s = 0; s < count; ++s) {
        const std::size_t from = start[s], to = start[s + 1];
        WholeKeys::Bits bits;
        for (std::size_t i = from; i < to; ++i) keys.hold(items[i], bits);
        keys.write(bits, items + from);
        keyed[s] = keys.key(to - from, bits, s);
      }
      order_by_keys(keyed, sets);
      return;
    }

    // Sets are ordered by size, then by their rank lists; equal keys keep the walk's order.
    // Only the order of the runs moves.
    std::vector<Keyed> keyed(count);
    // Within a set, in place: by position. A set that is long for the number of names is
    // sorted by marking its positions in a bit map and reading the map in order; a short one
    // by sorting. The ranks are held in place of the members when the names are distinct (a
    // rank is then the member's position, which tells its variable again), else beside them:
    // with distinct names the members are left as their keys at once.
    auto member = [&](std::uint32_t p) { return distinct ? p : by_name[p]; };
    std::vector<std::uint64_t> marks((n + 63) / 64, 0);
    for (std::size_t s = 0; s < count; ++s) {
      const std::size_t from = start[s], to = start[s + 1];
      if (marks.size() <= 2 * (to - from)) {
        for (std::size_t i = from; i < to; ++i) {
          const std::uint32_t p = position_of(items[i]);
          marks[p >> 6] |= std::uint64_t{1} << (p & 63);
        }
        std::size_t out = from;
        for (std::size_t w = 0; w < marks.size() && out < to; ++w) {
          while (marks[w] != 0) {
            const auto bit = static_cast<std::uint32_t>(__builtin_ctzll(marks[w]));
            marks[w] &= marks[w] - 1;
            items[out++] = member(static_cast<std::uint32_t>(w * 64) + bit);
          }
        }
      } else {
        for (std::size_t i = from; i < to; ++i) items[i] = position_of(items[i]);
        std::sort(items + from, items + to);
        for (std::size_t i = from; i < to; ++i) items[i] = member(items[i]);
      }
    }
    std::vector<std::uint32_t> separate_keys;
    if (!distinct) {
      separate_keys.resize(sets.items.size());
      for (std::size_t i = 0; i < sets.items.size(); ++i)
        separate_keys[i] = rank[items[i]];
    }
    const std::uint32_t* keys = distinct ? items : separate_keys.data();

    // The order is found on small records: each set's size and a stretch of its ranks, packed
    // most significant first into two words, then its number in the walk. Sorting by them
    // orders the sets by size and that stretch; runs that tie are sorted again by the next
    // stretch, until the ranks run out (the walk's order then stands, as the records end with
    // it). The first stretch shares its first word with the 32-bit size; a rank never spans
    // two words.
    const std::size_t per_word = 64 / rank_bits;
    auto rank_at = [&](std::size_t from, std::size_t i) { return std::uint64_t{keys[from + i]}; };
    // Ranks [offset, offset + ranks) of a set of `size` members, packed from bit `top` down.
    auto pack = [&](std::size_t from, std::size_t size, std::size_t offset, std::size_t ranks,
                    unsigned top) {
      std::uint64_t word = 0;
      for (std::size_t i = 0; i < ranks && offset + i < size; ++i)
        word |= rank_at(from, offset + i) << (top - rank_bits * (i + 1));
      return word;
    };
    struct Run {
      std::size_t begin, end, offset;  // records [begin, end) tie on the ranks before offset
    };
    std::vector<Run> ties;
    // Pushes the runs of [begin, end) whose keys tie and whose sets have ranks past `offset`.
    auto find_ties = [&](std::size_t begin, std::size_t end, std::size_t offset) {
      for (std::size_t i = begin; i < end;) {
        std::size_t j = i + 1;
        while (j < end && keyed[j].hi == keyed[i].hi && keyed[j].lo == keyed[i].lo) ++j;
        const std::size_t size = start[keyed[i].set + 1] - start[keyed[i].set];
        if (j - i > 1 && size > offset) ties.push_back(Run{i, j, offset});
        i = j;
      }
    };

    const std::size_t in_hi = 32 / rank_bits;  // ranks beside the size in the first word
    for (std::size_t s = 0; s < count; ++s) {
      const std::size_t from = start[s], size = start[s + 1] - from;
      const std::uint64_t hi = std::min<std::uint64_t>(size, 0xFFFFFFFFu) << 32 |
                               pack(from, size, 0, in_hi, 32);
      keyed[s] = Keyed{hi, pack(from, size, in_hi, per_word, 64), static_cast<std::uint32_t>(s)};
    }
    std::sort(keyed.begin(), keyed.end(), by_key);
    find_ties(0, count, in_hi + per_word);
    while (!ties.empty()) {
      const Run run = ties.back();
      ties.pop_back();
      for (std::size_t i = run.begin; i < run.end; ++i) {
        Keyed& k = keyed[i];
        const std::size_t from = start[k.set], size = start[k.set + 1] - from;
        k.hi = pack(from, size, run.offset, per_word, 64);
        k.lo = pack(from, size, run.offset + per_word, per_word, 64);
      }
      std::sort(keyed.begin() + static_cast<std::ptrdiff_t>(run.begin),
                keyed.begin() + static_cast<std::ptrdiff_t>(run.end), by_key);
      find_ties(run.begin, run.end, run.offset + 2 * per_word);
    }
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = keyed[i].set;
    std::vector<Keyed>().swap(keyed);
    if (distinct)
      for (std::size_t i = 0; i < sets.items.size(); ++i) items[i] = by_name[items[i]];
    sets.order = std::move(order);
  } catch (const std::bad_alloc&) {
    throw_out_of_memory();
  }
}

FlatSets list_sets(const Bdd& bdd, NodeId family, const std::vector<std::string>& names) {
  WalkedSets walked = walk_sorting_sets(bdd, family, names);
  if (!walked.sorted) sort_sets(walked.sets, names);
  return std::move(walked.sets);
}

std::vector<std::vector<std::uint32_t>> enumerate_set_indices(
    const Bdd& bdd, NodeId family, const std::vector<std::string>& names) {
  const FlatSets flat = list_sets(bdd, family, names);
  try {
    std::vector<std::vector<std::uint32_t>> sets;
    sets.reserve(flat.size());
    for (std::size_t i = 0; i < flat.size(); ++i) sets.emplace_back(flat.begin(i), flat.end(i));
    return sets;
  } catch (const std::bad_alloc&) {
    throw_out_of_memory();
  }
}

std::vector<std::vector<std::string>> enumerate_sets(const Bdd& bdd, NodeId family,
                                                     const std::vector<std::string>& names) {
  const FlatSets sets = list_sets(bdd, family, names);
  try {
    std::vector<std::vector<std::string>> out;
    out.reserve(sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i) {
      std::vector<std::string>& named = out.emplace_back();
      named.reserve(static_cast<std::size_t>(sets.end(i) - sets.begin(i)));
      for (const std::uint32_t* v = sets.begin(i); v != sets.end(i); ++v) named.push_back(names[*v]);
    }
    return out;
  } catch (const std::bad_alloc&) {
    throw_out_of_memory();
  }
}

Tree dual(const Tree& tree) {
  Tree out = tree;
  for (Gate& g : out.gates) {
    switch (g.gate.kind) {
      case GateKind::And:
        g.gate.kind = GateKind::Or;
        break;
      case GateKind::Or:
      case GateKind::Inhibit:
        g.gate.kind = g.gate.kind == GateKind::Or ? GateKind::And : GateKind::Or;
        break;
      case GateKind::Vote: {
        // n - k + 1 on 32-bit numbers: the difference stops at 0, the sum at 4294967295.
        const std::uint64_t n =
            std::min<std::uint64_t>(g.inputs.size(), std::numeric_limits<std::uint32_t>::max());
        const std::uint64_t diff = n > g.gate.k ? n - g.gate.k : 0;
        g.gate.k = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(diff + 1, std::numeric_limits<std::uint32_t>::max()));
        break;
      }
      case GateKind::Pand:
        throw EngineFailure(
            "internal error: entered unreachable code: PAND 门由 markov 求解，不进静态对偶");
      case GateKind::Spare:
        throw EngineFailure(
            "internal error: entered unreachable code: SPARE 门由 markov 求解，不进静态对偶");
      case GateKind::Seq:
      case GateKind::Fdep:
        throw EngineFailure(
            "internal error: entered unreachable code: SEQ/FDEP 由 markov 求解，不进静态对偶");
    }
  }
  for (HouseEvent& h : out.houses) h.state = !h.state;
  return out;
}

}  // namespace tovra
