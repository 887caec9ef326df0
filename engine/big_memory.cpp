#include "engine/big_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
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

// A fresh mapping of a block of at least kBigBlock, aligned to a huge page: its pages read as
// zero until written.
void* map_block(std::size_t bytes) {
  // One huge page more is mapped than the block needs, and the ends outside the aligned block
  // are given back at once.
  const std::size_t size = mapped_bytes(bytes);
  void* raw =
      mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t block = round_up(start, kHugePage);
  const std::uintptr_t block_end = block + size;
  const std::uintptr_t end = start + size + kHugePage;
  if (block > start) munmap(raw, block - start);
  if (end > block_end) munmap(reinterpret_cast<void*>(block_end), end - block_end);
  void* p = reinterpret_cast<void*>(block);
  // A hint for the whole huge pages; failure changes nothing but speed.
  madvise(p, size / kHugePage * kHugePage, MADV_HUGEPAGE);
  return p;
}

}  // namespace

void* big_allocate(std::size_t bytes) {
  if (bytes < kBigBlock) return ::operator new(bytes);
  return map_block(bytes);
}

void big_deallocate(void* p, std::size_t bytes) noexcept {
  if (bytes < kBigBlock) {
    ::operator delete(p);
  } else {
    munmap(p, mapped_bytes(bytes));
  }
}

void* big_allocate_zeroed(std::size_t bytes) {
  if (bytes >= kBigBlock) return map_block(bytes);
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

}  // namespace tovra
