#include "engine/big_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tovra {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Blocks below and above the size that is mapped on its own, live at once, with last parts below
// and above three quarters of a huge page: each keeps what is written into all of it (no two
// overlap, none is shorter than asked), the large ones start on a 2 MiB boundary, and freeing
// some of them, out of order, leaves every other one whole (a block unmapped with a wrong length
// would take its neighbour's pages with it).
TEST(BigBlocks, HoldTheirWholeSizeApartAndFreeOnlyTheirOwnPages) {
  const std::size_t sizes[] = {1,
                               kMiB + kMiB / 2 - 1,
                               2 * kMiB - 1,
                               2 * kMiB,
                               2 * kMiB + 1,
                               3 * kMiB + 123,
                               3 * kMiB + kMiB / 2,
                               5 * kMiB + 123,
                               64 * kMiB};
  constexpr std::size_t kCount = std::size(sizes);
  std::vector<unsigned char*> blocks;
  for (std::size_t i = 0; i < kCount; ++i) {
    auto* p = static_cast<unsigned char*>(big_allocate(sizes[i]));
    ASSERT_NE(p, nullptr);
    if (sizes[i] >= kMiB + kMiB / 2) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (2 * kMiB), 0u) << sizes[i];
    }
    std::memset(p, static_cast<int>(i + 1), sizes[i]);
    blocks.push_back(p);
  }
  auto expect_whole = [&](std::size_t i) {
    const unsigned char want = static_cast<unsigned char>(i + 1);
    EXPECT_EQ(blocks[i][0], want) << sizes[i];
    EXPECT_EQ(blocks[i][sizes[i] / 2], want) << sizes[i];
    EXPECT_EQ(blocks[i][sizes[i] - 1], want) << sizes[i];
  };
  for (std::size_t i = 0; i < kCount; ++i) expect_whole(i);

  const bool freed_first[kCount] = {false, true, false, true, false, true, false, true, false};
  for (std::size_t i : {7u, 1u, 5u, 3u}) {
    ASSERT_TRUE(freed_first[i]);
    big_deallocate(blocks[i], sizes[i]);
  }
  for (std::size_t i = 0; i < kCount; ++i)
    if (!freed_first[i]) expect_whole(i);

  // A large block again in the space they left, then the rest freed.
  auto* again = static_cast<unsigned char*>(big_allocate(7 * kMiB));
  std::memset(again, 0x5A, 7 * kMiB);
  for (std::size_t i = 0; i < kCount; ++i)
    if (!freed_first[i]) expect_whole(i);
  EXPECT_EQ(again[7 * kMiB - 1], 0x5A);
  big_deallocate(again, 7 * kMiB);
  for (std::size_t i : {8u, 0u, 6u, 2u, 4u}) big_deallocate(blocks[i], sizes[i]);
}

// Freeing a large block unmaps its own pages and not one page past them: a block whose last part
// is under three quarters of a huge page ends on the small page after its last byte, one with a
// larger last part (or no whole huge page) on the next huge page. A page mapped right past the
// block keeps its content.
TEST(BigBlocks, FreeingUnmapsTheBlockAndNothingPastIt) {
  constexpr std::size_t kPage = 4096;
  const struct {
    std::size_t bytes, mapped;
  } cases[] = {
      {kMiB + kMiB / 2, 2 * kMiB},
      {2 * kMiB, 2 * kMiB},
      {2 * kMiB + 1, 2 * kMiB + kPage},
      {3 * kMiB + 123, 3 * kMiB + kPage},
      {3 * kMiB + kMiB / 2, 4 * kMiB},
  };
  auto mapped = [&](void* page) {
    unsigned char vec = 0;
    return mincore(page, kPage, &vec) == 0;
  };
  for (const auto& c : cases) {
    auto* p = static_cast<unsigned char*>(big_allocate(c.bytes));
    std::memset(p, 0x11, c.bytes);
    void* past = mmap(p + c.mapped, kPage, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    ASSERT_EQ(past, static_cast<void*>(p + c.mapped)) << c.bytes << ": the block maps past its end";
    static_cast<unsigned char*>(past)[0] = 0x77;
    big_deallocate(p, c.bytes);
    EXPECT_FALSE(mapped(p)) << c.bytes;
    EXPECT_FALSE(mapped(p + c.mapped - kPage)) << c.bytes;
    ASSERT_TRUE(mapped(past)) << c.bytes;
    EXPECT_EQ(static_cast<unsigned char*>(past)[0], 0x77) << c.bytes;
    munmap(past, kPage);
  }
}

// A vector on large-block memory grows across the mapped size, keeping every element.
TEST(BigBlocks, VectorGrowsAcrossTheMappedSize) {
  BigVector<std::uint32_t> v;
  for (std::uint32_t i = 0; i < 3 * kMiB; ++i) v.push_back(i * 7u);
  for (std::uint32_t i = 0; i < 3 * kMiB; i += 4099) ASSERT_EQ(v[i], i * 7u);
  EXPECT_EQ(v.back(), (3 * kMiB - 1) * 7u);
}

}  // namespace
}  // namespace tovra
