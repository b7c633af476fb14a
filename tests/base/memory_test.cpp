/*
 * Exercises the allocator at its edges: a zero size gives null with or without the zero flag, the
 * zero flag clears every byte, growth keeps contents, and impossible sizes fail.
 */
#include "base/memory.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Memory, AllocZeroSizeIsNull) {
  EXPECT_EQ(KV_Alloc(KV_ALLOC_ZERO, 0), nullptr);
  EXPECT_EQ(KV_Alloc(0, 0), nullptr);
}

TEST(Memory, ZeroFlagFillsWithZeros) {
  auto* p = static_cast<unsigned char*>(KV_Alloc(KV_ALLOC_ZERO, 64));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
  KV_Free(p);
}

TEST(Memory, ReallocKeepsContentsAndReleasesOnZero) {
  auto* p = static_cast<char*>(KV_Realloc(nullptr, 4, 0));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "abcd", 4);
  p = static_cast<char*>(KV_Realloc(p, 4096, 0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
  EXPECT_EQ(KV_Realloc(p, 0, 0), nullptr);
  EXPECT_EQ(KV_Realloc(nullptr, 0, 0), nullptr);
}

TEST(Memory, ImpossibleSizesFailWithoutTouchingTheBlock) {
  void* p = KV_Alloc(0, 16);
  ASSERT_NE(p, nullptr);
  // The failed realloc must leave p valid, which is why p is still freed below.
  EXPECT_EQ(KV_Realloc(p, UINT64_MAX, 0), nullptr);
  EXPECT_EQ(KV_Alloc(0, UINT64_MAX), nullptr);
  KV_FreeAndNull(&p);
  EXPECT_EQ(p, nullptr);
  // Calling again on the now null p, and passing a null address, must both do nothing.
  KV_FreeAndNull(&p);
  KV_FreeAndNull(nullptr);
}
