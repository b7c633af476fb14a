/*
 * Tests for CKvByteArray and the memory helpers. The array keeps a used size, an allocation and a
 * read position, and the constructor's number works as the growth step. PutData either appends or
 * writes from the start, and grows by nothing, by the exact shortfall or by whole steps. Its
 * results are 0 or negative codes. The tests cover growth, oversized and self-overlapping puts,
 * copies and equality, and how the position and size are bounded. The last test checks
 * UsableMemoryBytes against two worked numbers and checks that KV_GetMemoryInfo reports on stderr.
 */
#include "base/byte_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/memory.h"

namespace {

// Makes n bytes counting up from first, wrapping through the uint8_t cast, so Bytes(3, 254) gives
// 254, 255, 0.
std::vector<uint8_t> Bytes(size_t n, uint8_t first = 0) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(first + i);
  return v;
}

// The step is 1024. Ten bytes allocate one step, and 10 + 1014 fills exactly 1024 with no growth.
// One more byte grows by a whole step to 2048, not to 1025.
TEST(ByteArray, StepwiseGrowthAddsWholeSteps) {
  CKvByteArray a(1024);
  const auto data = Bytes(2048);
  EXPECT_EQ(a.PutData(data.data(), 10, CKvByteArray::PUT_APPEND, CKvByteArray::GROW_STEPWISE), 0);
  EXPECT_EQ(a.GetAllocatedSize(), 1024u);
  EXPECT_EQ(a.PutData(data.data(), 1014, CKvByteArray::PUT_APPEND, CKvByteArray::GROW_STEPWISE), 0);
  EXPECT_EQ(a.GetSize(), 1024u);
  EXPECT_EQ(a.GetAllocatedSize(), 1024u);
  EXPECT_EQ(a.PutData(data.data(), 1, CKvByteArray::PUT_APPEND, CKvByteArray::GROW_STEPWISE), 0);
  EXPECT_EQ(a.GetAllocatedSize(), 2048u);
  // The 1014 bytes of the second put must still sit at offset 10 after the block grew.
  EXPECT_EQ(std::memcmp(static_cast<const uint8_t*>(a.GetData()) + 10, data.data(), 1014), 0);

  CKvByteArray exact(1024);
  EXPECT_EQ(exact.PutData(data.data(), 1024, CKvByteArray::PUT_APPEND, CKvByteArray::GROW_STEPWISE),
            0);
  EXPECT_EQ(exact.GetAllocatedSize(), 2048u);  // an exact multiple still gets one step more
}

// With step 0 and GROW_NONE there is nowhere to put 5 bytes, which gives -9. A zero-length null
// put succeeds. A null put of 40 with GROW_EXACT only reserves 40 bytes and leaves the size at 0.
TEST(ByteArray, PutDataResults) {
  const auto data = Bytes(100);
  CKvByteArray a(0);
  EXPECT_EQ(a.PutData(data.data(), 5, CKvByteArray::PUT_APPEND, CKvByteArray::GROW_NONE), -9);
  EXPECT_EQ(a.PutData(nullptr, 0, CKvByteArray::PUT_APPEND, CKvByteArray::GROW_NONE), 0);
  EXPECT_EQ(a.PutData(nullptr, 40, CKvByteArray::PUT_APPEND, CKvByteArray::GROW_EXACT), 0);
  EXPECT_EQ(a.GetAllocatedSize(), 40u);
  EXPECT_EQ(a.GetSize(), 0u);
  // The put of 50 into 40 allocated bytes returns -8, yet the used size is expected to reach the
  // full 40.
  EXPECT_EQ(a.PutData(data.data(), 50, CKvByteArray::PUT_APPEND, CKvByteArray::GROW_NONE), -8);
  EXPECT_EQ(a.GetSize(), 40u);

  // Step 1 and 100 bytes: writing from the start sets the size to 10 and keeps the allocation of
  // 100.
  CKvByteArray full(data.data(), 100, 1);
  EXPECT_EQ(full.PutData(data.data(), 10, CKvByteArray::PUT_FROM_START, CKvByteArray::GROW_EXACT),
            0);
  EXPECT_EQ(full.GetSize(), 10u);
  EXPECT_EQ(full.GetAllocatedSize(), 100u);
}

// GROW_EXACT with 16 bytes allocates 16 even though the step is 4096. Each huge size would wrap
// when added to 16 or rounded up to a step; for example, UINT64_MAX - 15 + 16 wraps to 0. Every
// such size returns -3 and leaves the size, allocation and bytes untouched.
TEST(ByteArray, ImpossibleSizesFailWithoutOverflow) {
  CKvByteArray a(4096);
  const auto data = Bytes(16);
  ASSERT_EQ(a.PutData(data.data(), 16, CKvByteArray::PUT_APPEND, CKvByteArray::GROW_EXACT), 0);
  for (uint32_t grow : {CKvByteArray::GROW_EXACT, CKvByteArray::GROW_STEPWISE}) {
    for (uint64_t size : {UINT64_MAX, UINT64_MAX - 15, UINT64_MAX - 4096, uint64_t{1} << 62}) {
      EXPECT_EQ(a.PutData(nullptr, size, CKvByteArray::PUT_APPEND, grow), -3) << size;
      EXPECT_EQ(a.GetSize(), 16u);
      EXPECT_EQ(a.GetAllocatedSize(), 16u);
    }
  }
  EXPECT_EQ(std::memcmp(a.GetData(), data.data(), 16), 0);
}

// The source is the array's own block, and growing from 64 to 128 bytes moves that block. The
// bytes must still arrive twice.
TEST(ByteArray, AppendingItsOwnBytesSurvivesTheMove) {
  const auto data = Bytes(64, 1);
  CKvByteArray a(data.data(), 64, 1);
  EXPECT_EQ(a.PutData(a.GetData(), 64, CKvByteArray::PUT_APPEND, CKvByteArray::GROW_EXACT), 0);
  ASSERT_EQ(a.GetSize(), 128u);
  const auto* p = static_cast<const uint8_t*>(a.GetData());
  EXPECT_EQ(std::memcmp(p, data.data(), 64), 0);
  EXPECT_EQ(std::memcmp(p + 64, data.data(), 64), 0);
  // From the start, overlapping the destination.
  EXPECT_EQ(a.PutData(p + 1, 10, CKvByteArray::PUT_FROM_START, CKvByteArray::GROW_EXACT), 0);
  // The bytes start at 1, so the source p + 1 begins with 2, and that 2 must land at offset 0.
  EXPECT_EQ(static_cast<const uint8_t*>(a.GetData())[0], 2);
}

// A copy allocates only the 300 used bytes, not a 4096 step, and starts at position 0. Equality
// compares contents only, so arrays with different steps or positions can be equal.
TEST(ByteArray, CopiesAndSelfAssignment) {
  const auto data = Bytes(300, 7);
  CKvByteArray a(data.data(), 300, 4096);
  ASSERT_EQ(a.Seek(5), 0);
  CKvByteArray b(a);
  EXPECT_EQ(b.GetAllocatedSize(), 300u);
  EXPECT_EQ(b.GetCurrentOffset(), 0u);
  EXPECT_TRUE(a == b);
  CKvByteArray& alias = a;
  a = alias;
  EXPECT_EQ(a.GetSize(), 300u);
  EXPECT_EQ(std::memcmp(a.GetData(), data.data(), 300), 0);
  CKvByteArray c(1);
  c = a;
  EXPECT_TRUE(c == a);
  c.SetSize(299);
  EXPECT_TRUE(c != a);
  EXPECT_TRUE(CKvByteArray(1) == CKvByteArray(4096));
  CKvByteArray empty(7);
  // Assigning an empty array leaves no block at all.
  empty = CKvByteArray(1);
  EXPECT_EQ(empty.GetData(), nullptr);
  a.Free();
  EXPECT_EQ(a.GetSize(), 0u);
  // After Free the step of 4096 still applies to the next stepwise put.
  EXPECT_EQ(a.PutData(data.data(), 3, CKvByteArray::PUT_APPEND, CKvByteArray::GROW_STEPWISE), 0);
  EXPECT_EQ(a.GetAllocatedSize(), 4096u);
}

// The position for readers stays within the bytes really held.
TEST(ByteArray, PositionIsBoundedByUsedBytes) {
  // Seek accepts 0 to the used size inclusive, here 10, and returns -4 beyond that, even inside
  // the 1024 allocated bytes. A failed seek keeps the old position.
  CKvByteArray a(1024);
  const auto data = Bytes(10);
  a.PutData(data.data(), 10, CKvByteArray::PUT_APPEND, CKvByteArray::GROW_STEPWISE);
  EXPECT_EQ(a.Seek(10), 0);
  EXPECT_EQ(a.Seek(11), -4);
  EXPECT_EQ(a.Seek(1024), -4);
  EXPECT_EQ(a.GetCurrentOffset(), 10u);
  EXPECT_EQ(a.Seek(4), 0);
  EXPECT_EQ(a.GetCurrentPtr(), static_cast<const uint8_t*>(a.GetData()) + 4);
  // Shrinking below the position of 4 sends the position back to 0, not to the new end.
  a.SetSize(2);
  EXPECT_EQ(a.GetCurrentOffset(), 0u);
  EXPECT_EQ(a.GetCurrentPtr(), a.GetData());
  // A size past the allocation is ignored. GetBuffer raises the size only up to the 1024 allocated
  // bytes.
  a.SetSize(2000);
  EXPECT_EQ(a.GetSize(), 2u);
  EXPECT_EQ(a.GetBuffer(1024), a.GetData());
  EXPECT_EQ(a.GetSize(), 1024u);
  a.GetBuffer(1025);
  EXPECT_EQ(a.GetSize(), 1024u);
}

// 8000000000 maps to 7000000000 and 2000000000 to 1500000000. KV_GetMemoryInfo prints a "System
// has " line, fills both outputs and accepts null outputs.
TEST(Memory, UsableMemoryRule) {
  EXPECT_EQ(kv::detail::UsableMemoryBytes(8000000000), 7000000000);
  EXPECT_EQ(kv::detail::UsableMemoryBytes(2000000000), 1500000000);
  uint64_t disk = 0, usable = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(KV_GetMemoryInfo(&disk, &usable), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("System has "), std::string::npos);
  EXPECT_GT(usable, 0u);
  EXPECT_GT(disk, 0u);
  EXPECT_EQ(KV_GetMemoryInfo(nullptr, nullptr), 0);
}

}  // namespace
