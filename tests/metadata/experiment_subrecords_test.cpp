// Records owned by an experiment level: recorded-data settings and the
// input/output device setup.

#include <gtest/gtest.h>

#include <cmath>

#include "metadata/experiment_dq.h"
#include "metadata/recorded_data.h"

namespace {

// Checks the recorded-data defaults. Equality ignores item flags but does compare the check mark.
// Purging drops only the items that carry the excluded flag.
TEST(RecordedData, DefaultsEqualityAndPurge) {
  SKvRecordedData a, b;
  EXPECT_EQ(a.dValTime, 100.0);
  EXPECT_EQ(a.dValFrequnce, 1.0);
  EXPECT_EQ(a.eRecordOther, 1);
  EXPECT_EQ(a.eRecordAngIn, 1);
  EXPECT_EQ(a.iVersion, 0);
  EXPECT_TRUE(a == b);

  a.VectorRD_Other.push_back({L"X", L"x", 0, true});
  b.VectorRD_Other.push_back({L"X", L"x", KV_RD_ITEM_EXCLUDED, true});
  EXPECT_TRUE(a == b);  // flags are not compared
  b.VectorRD_Other[0].bRDCheck = false;
  EXPECT_FALSE(a == b);
  b = a;
  EXPECT_TRUE(a == b);
  // NaN never compares equal to itself, so two records that both hold a NaN time are unequal under
  // ==.
  b.dValTime = std::nan("");
  a.dValTime = std::nan("");
  EXPECT_FALSE(a == b);

  // Only B carries KV_RD_ITEM_EXCLUDED. A is unchecked but has flags 0, so it stays: purging goes
  // by the flag, not by bRDCheck. The kept items keep their order, and C keeps its other flag
  // value 2.
  std::vector<SKvRecordedDataItem> items = {
      {L"A", L"", 0, false}, {L"B", L"", KV_RD_ITEM_EXCLUDED, true}, {L"C", L"", 2, true}};
  KV_PurgeRecordedDataItems(&items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].wsRDKey, L"A");
  EXPECT_EQ(items[1].wsRDKey, L"C");
  EXPECT_EQ(items[1].uiFlags, 2u);
}

TEST(ExperimentDQ, ItemDefaultsCopyAndEquality) {
  const SKvDQSetupInput in;
  EXPECT_TRUE(in.bUseEvent);
  EXPECT_EQ(in.iIndex, 1);
  EXPECT_EQ(in.eType, 0);
  EXPECT_EQ(in.dHysteresis, 0.0);
  EXPECT_EQ(in.wsUnit[0], 0);
  const SKvDQSetupOutput out;
  EXPECT_EQ(out.dTime2, 1.0);
  EXPECT_EQ(out.uiNumPeriods, 1u);
  EXPECT_EQ(out.ePulseType, 1);
  EXPECT_TRUE(out.bWait);

  SKvExperimentDQ a;
  a.VectorDQSetupInputs.resize(2);
  a.VectorDQSetupOutputs.resize(1);
  const uint8_t bytes[] = {1, 2, 3};
  a.VectorDQSetupOutputs[0].BALiquidDefinition.PutData(bytes, 3, CKvByteArray::PUT_APPEND,
                                                       CKvByteArray::GROW_EXACT);
  SKvExperimentDQ b;
  b = a;
  EXPECT_TRUE(a == b);
  // Changing a byte through b's buffer leaves a as it was, so the assignment copied the liquid
  // definition bytes rather than sharing them.
  static_cast<uint8_t*>(b.VectorDQSetupOutputs[0].BALiquidDefinition.GetBuffer(0))[2] = 4;
  EXPECT_FALSE(a == b);
  b = a;
  b.VectorDQSetupInputs[1].wsCameraTempKey[0] = L'k';
  EXPECT_FALSE(a == b);
  // Clear returns 0 and empties the input list, but it leaves bIgnoreSetup as it was set.
  b.bIgnoreSetup = true;
  EXPECT_EQ(b.Clear(), 0);
  EXPECT_TRUE(b.VectorDQSetupInputs.empty());
  EXPECT_TRUE(b.bIgnoreSetup);
}

}  // namespace
