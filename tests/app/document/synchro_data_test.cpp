/*
 * Checks a keyed store of synchronisation values. Absent keys read as 0, 0.0 or null. An integer
 * or a double is read back through either numeric accessor, converted. A pointer or a std::any
 * value comes back only through its own accessor, and the latest set of a key decides its kind.
 */
#include "app/document/synchro_data.h"

#include <gtest/gtest.h>

#include <array>

TEST(SynchroData, TypedValuesAndAbsentKeys) {
  SynchroData data;
  EXPECT_FALSE(data.has(kSyncPosT));
  EXPECT_EQ(data.integer(kSyncPosT), 0);
  EXPECT_EQ(data.doubleValue(kSyncViewZoom), 0.0);
  EXPECT_EQ(data.ptr(kSyncC), nullptr);
  EXPECT_EQ(data.object(kSyncViewPos), nullptr);

  int marker = 0;
  data.set(kSyncPosT, 7);
  data.set(kSyncViewZoom, 2.5);
  data.set(kSyncC, static_cast<const void*>(&marker));
  data.set(kSyncVolumePos, std::any(std::array<double, 3>{1, 2, 3}));
  EXPECT_TRUE(data.has(kSyncPosT));
  EXPECT_EQ(data.integer(kSyncPosT), 7);
  EXPECT_EQ(data.doubleValue(kSyncPosT), 7.0);
  EXPECT_EQ(data.integer(kSyncViewZoom), 2);
  EXPECT_EQ(data.doubleValue(kSyncViewZoom), 2.5);
  EXPECT_EQ(data.ptr(kSyncC), &marker);
  // A pointer has no integer reading, so it reads as 0, the same as an absent key.
  EXPECT_EQ(data.integer(kSyncC), 0);
  ASSERT_NE(data.object(kSyncVolumePos), nullptr);
  using Box = std::array<double, 3>;
  EXPECT_EQ(std::any_cast<Box>(*data.object(kSyncVolumePos))[2], 3.0);

  // A later set replaces the value, kind included; huge doubles have no integer.
  data.set(kSyncPosT, 1e12);
  EXPECT_EQ(data.integer(kSyncPosT), 0);
  EXPECT_EQ(data.doubleValue(kSyncPosT), 1e12);
}
