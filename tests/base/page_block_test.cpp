#include "base/page_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using kv::detail::KvPageBlock;

// A block large enough is kept with its contents; a larger one replaces it.
TEST(KvPageBlock, KeepsALargeEnoughBlockAndGrows) {
  KvPageBlock block;
  uint8_t* first = block.Reserve(10000);
  ASSERT_NE(first, nullptr);
  EXPECT_GE(block.capacity(), 10000u);
  std::memset(first, 0x5A, 10000);
  EXPECT_EQ(block.Reserve(5000), first);
  EXPECT_EQ(first[4999], 0x5A);
  uint8_t* grown = block.Reserve(uint64_t{3} << 20);
  ASSERT_NE(grown, nullptr);
  EXPECT_GE(block.capacity(), uint64_t{3} << 20);
  grown[(uint64_t{3} << 20) - 1] = 1;
  block.Release();
  EXPECT_EQ(block.capacity(), 0u);
}

// Nothing, or more than the system gives, is refused without a block.
TEST(KvPageBlock, RefusesEmptyAndImpossibleSizes) {
  KvPageBlock block;
  EXPECT_EQ(block.Reserve(0), nullptr);
  ASSERT_NE(block.Reserve(4096), nullptr);
  EXPECT_EQ(block.Reserve(UINT64_MAX), nullptr);
  EXPECT_EQ(block.capacity(), 0u);
  EXPECT_EQ(block.Reserve(uint64_t{1} << 62), nullptr);
}
