#include "engine/big_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tovra {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = std::size_t{4} << 10;
// A part of a block that fills three quarters of a huge page takes a whole one; blocks from that
// size on are mapped on their own.
constexpr std::size_t kBigBlock = kHugePage / 4 * 3;

std::size_t round_up(std::size_t bytes, std::size_t unit) {
  return (bytes + unit - 1) / unit * unit;
}

// The bytes mapped for a block of at least kBigBlock: its whole huge pages, then its rest as one
// more huge page when it is kBigBlock or more, else in small pages.
std::size_t mapped_bytes(std::size_t bytes) {
  const std::size_t whole = bytes / kHugePage * kHugePage;
  const std::size_t rest = bytes - whole;
  return rest >= kBigBlock ? whole + kHugePage : whole + round_up(rest, kPage);
}

// A fresh mapping of `size` bytes (a multiple of the small page) aligned to a huge page, not yet
// marked for huge pages.
void* map_aligned(std::size_t size) {
  // One huge page more is mapped than the block needs, and the ends outside the aligned block
  // are given back at once.
  void* raw =
      mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t block = round_up(start, kHugePage);
  const std::uintptr_t block_end = block + size;
  const std::uintptr_t end = start + size + kHugePage;
  if (block > start) munmap(raw, block - start);
  if (end > block_end) munmap(reinterpret_cast<void*>(block_end), end - block_end);
  return reinterpret_cast<void*>(block);
}

// Marks the whole huge pages of a mapped block of `size` bytes for huge pages: a hint, whose
// failure changes nothing but speed.
void mark_huge(void* p, std::size_t size) {
  madvise(p, size / kHugePage * kHugePage, MADV_HUGEPAGE);
}

// A fresh mapping of `size` bytes (a multiple of the small page) aligned to a huge page, its
// whole huge pages marked for huge pages: its pages read as zero until written.
void* map_block(std::size_t size) {
  void* p = map_aligned(size);
  mark_huge(p, size);
  return p;
}

// A mapped block of `old_size` bytes (aligned to a huge page) taken to `new_size` bytes with its
// first `used_bytes`: in place where the addresses after it are free (or it shrinks), else to a
// fresh aligned place; the pages move with their contents either way, whole huge pages as they
// are, so none is written or faulted again.
void* remap_block(void* p, std::size_t old_size, std::size_t new_size, std::size_t used_bytes) {
  if (new_size == old_size) return p;
  void* q = mremap(p, old_size, new_size, 0);
  if (q == MAP_FAILED) {
    void* place = map_aligned(new_size);
    q = mremap(p, old_size, new_size, MREMAP_MAYMOVE | MREMAP_FIXED, place);
    if (q == MAP_FAILED) {
      // Moving failed: copy instead, into the fresh place, and free the old block.
      std::memcpy(place, p, used_bytes);
      munmap(p, old_size);
      q = place;
    }
  }
  mark_huge(q, new_size);
  return q;
}

}  // namespace

void* big_allocate(std::size_t bytes) {
  if (bytes < kBigBlock) return ::operator new(bytes);
  return map_block(mapped_bytes(bytes));
}

void big_deallocate(void* p, std::size_t bytes) noexcept {
  if (bytes < kBigBlock) {
    ::operator delete(p);
  } else {
    munmap(p, mapped_bytes(bytes));
  }
}

void* big_allocate_zeroed(std::size_t bytes) {
  if (bytes >= kBigBlock) return map_block(mapped_bytes(bytes));
  void* p = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void big_deallocate_zeroed(void* p, std::size_t bytes) noexcept {
  if (bytes < kBigBlock) {
    std::free(p);
  } else {
    munmap(p, mapped_bytes(bytes));
  }
}

void* big_renew_zeroed(void* p, std::size_t old_bytes, std::size_t new_bytes) {
  if (old_bytes >= kBigBlock && new_bytes >= kBigBlock) {
    // Zeroing pages that are resident costs far less than faulting fresh ones.
    std::memset(p, 0, std::min(old_bytes, new_bytes));
    return remap_block(p, mapped_bytes(old_bytes), mapped_bytes(new_bytes), 0);
  }
  if (old_bytes < kBigBlock && new_bytes < kBigBlock) {
    // The C library moves a block it mapped by moving its pages.
    void* q = std::realloc(p, new_bytes == 0 ? 1 : new_bytes);
    if (q == nullptr) throw std::bad_alloc();
    std::memset(q, 0, new_bytes);
    return q;
  }
  void* q = big_allocate_zeroed(new_bytes);
  big_deallocate_zeroed(p, old_bytes);
  return q;
}

void* grow_allocate(std::size_t bytes) {
  if (bytes >= kBigBlock) return map_block(mapped_bytes(bytes));
  void* p = std::malloc(bytes == 0 ? 1 : bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* grow_reallocate(void* p, std::size_t old_bytes, std::size_t used_bytes,
                      std::size_t new_bytes) {
  if (new_bytes < kBigBlock) {
    // A small block: the C library moves it (a block it mapped, by moving its pages).
    void* q = std::realloc(p, new_bytes);
    if (q == nullptr) throw std::bad_alloc();
    return q;
  }
  if (old_bytes < kBigBlock) {
    void* q = grow_allocate(new_bytes);
    std::memcpy(q, p, used_bytes);
    std::free(p);
    return q;
  }
  return remap_block(p, mapped_bytes(old_bytes), mapped_bytes(new_bytes), used_bytes);
}

// A growing list's block is of the C library below kBigBlock and mapped from it, as a zeroed one.
void grow_deallocate(void* p, std::size_t bytes) noexcept { big_deallocate_zeroed(p, bytes); }

}  // namespace tovra
