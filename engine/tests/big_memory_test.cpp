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

// Zeroed arrays read as zero at every size, small and mapped; renewed to a larger or smaller
// size, across the mapped size both ways, they read as zero again wherever they were written
// before, and keep what is written into all of their new size.
TEST(BigBlocks, ZeroedArraysReadAsZeroWhenMadeAndWhenRenewed) {
  const std::size_t sizes[] = {1, 4096, kMiB, 2 * kMiB + 5, 5 * kMiB + 123, kMiB / 2, 9 * kMiB, 3};
  auto all_zero = [](const ZeroedArray<std::uint64_t>& a) {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] != 0) return false;
    return true;
  };
  ZeroedArray<std::uint64_t> renewed;
  for (const std::size_t bytes : sizes) {
    const std::size_t n = (bytes + 7) / 8;
    ZeroedArray<std::uint64_t> fresh(n);
    ASSERT_EQ(fresh.size(), n);
    EXPECT_TRUE(all_zero(fresh)) << bytes;
    renewed.renew(n);
    ASSERT_EQ(renewed.size(), n);
    EXPECT_TRUE(all_zero(renewed)) << bytes;
    for (std::size_t i = 0; i < n; ++i) renewed[i] = i * 3 + 1;  // dirties every page
    for (std::size_t i = 0; i < n; i += 511) ASSERT_EQ(renewed[i], i * 3 + 1) << bytes;
  }
  // Moving hands the block over whole.
  ZeroedArray<std::uint64_t> moved(std::move(renewed));
  EXPECT_TRUE(renewed.empty());
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0], 1u);
}

// A growing list keeps its elements through every step of growth: small steps inside the C
// library's blocks, the step into a mapped block, steps of mapped blocks that grow in place or
// move (another mapping placed right after the block stops growth in place), and many small
// steps after a large reserve.
TEST(BigBlocks, GrowingListKeepsItsElementsThroughEveryGrowth) {
  GrowingArray<std::uint32_t> list;
  std::uint32_t next = 0;
  auto append_to = [&](std::size_t count) {
    list.reserve(count);
    while (list.size() < count) list.push_back_reserved(next++ * 7u);
  };
  auto expect_whole = [&](const char* step) {
    ASSERT_EQ(list.size(), next) << step;
    for (std::uint32_t i = 0; i < next; i += 97) ASSERT_EQ(list[i], i * 7u) << step << " at " << i;
    ASSERT_EQ(list[next - 1], (next - 1) * 7u) << step;
  };
  for (std::size_t n = 2; n < 64 * 1024; n = n * 3 / 2 + 16) append_to(n);
  expect_whole("small steps");
  append_to(kMiB);  // 4 MiB: a mapped block
  expect_whole("into a mapped block");
  // Block the addresses right after the mapped block, so the next growth has to move it.
  void* blocker = mmap(reinterpret_cast<unsigned char*>(list.data()) + 4 * kMiB, 4096,
                       PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  const void* before = list.data();
  append_to(3 * kMiB);
  expect_whole("a mapped block that moves");
  if (blocker != MAP_FAILED) {
    EXPECT_NE(static_cast<const void*>(list.data()), before);
    munmap(blocker, 4096);
  }
  for (std::size_t n = list.size(); n < 5 * kMiB; n = n * 3 / 2 + 16) append_to(n);
  expect_whole("mapped steps");

  GrowingArray<std::uint32_t> moved(std::move(list));
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(moved[5], 35u);
}

}  // namespace
}  // namespace tovra
