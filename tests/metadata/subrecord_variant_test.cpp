// Variant forms of the records an experiment level holds: autofocus,
// parallel tasks, recorded-data settings and device setup.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/variant.h"
#include "metadata/exp_autofocus.h"
#include "metadata/experiment_dq.h"
#include "metadata/parallel_experiment.h"
#include "metadata/recorded_data.h"
#include "support/record_templates.h"

namespace {

class SubRecordVariant : public testing::Test {
 protected:
  // Registering the record templates before each test lets CKvVariant build records by run type,
  // which the bare autofocus record below relies on for its dStep of 1.0.
  void SetUp() override { kvtest::RegisterRecordTemplates(); }
};

TEST_F(SubRecordVariant, AutoFocus) {
  SKvExpAutoFocus af;
  KV_ExpAutoFocusReset(&af);
  af.eType = 3;
  af.dSpeed = 2.5;
  af.aFocusPlane.iDegree = -2;
  af.aFocusPlane.uiValues = 9;
  for (int i = 0; i < 6; ++i) af.aFocusPlane.pCoeff[i] = i + 0.5;
  std::wcscpy(af.sZDrive, L"Z");
  CKvVariant v;
  ASSERT_EQ(KV_ExpAutoFocusToVariant(&v, &af), 0);
  // The run type names the autofocus record; pCoeff holds six items although uiValues is 9.
  EXPECT_EQ(v.GetRunType(), CKvRunType("RKvExperiment.RKvExpAutoFocus"));
  EXPECT_EQ(v.GetItem(L"aFocusPlane").GetItem(L"pCoeff").GetItemCount(), 6);
  // Written twice, the focus plane still holds its three members once.
  ASSERT_EQ(KV_ExpAutoFocusToVariant(&v, &af), 0);
  EXPECT_EQ(v.GetItem(L"aFocusPlane").GetItemCount(), 3);

  SKvExpAutoFocus back;
  KV_ExpAutoFocusReset(&back);
  ASSERT_EQ(KV_ExpAutoFocusFromVariant(&back, &v), 0);
  EXPECT_EQ(back.aFocusPlane.uiValues, 6u);
  // Reading takes uiValues from the six stored coefficients, so the record differs from af until
  // af's uiValues is set to 6.
  EXPECT_TRUE(KV_ExpAutoFocusEqual(&af, &back) == false);  // uiValues 9 became 6
  af.aFocusPlane.uiValues = 6;
  EXPECT_TRUE(KV_ExpAutoFocusEqual(&af, &back));
  EXPECT_EQ(back.aFocusPlane.iDegree, -2);

  // A lone uint32 variant is not an autofocus record: reading fails with -4 and back keeps dSpeed
  // 7.0.
  CKvVariant other(kv_uint32{1}, L"eType");
  back.dSpeed = 7.0;
  EXPECT_EQ(KV_ExpAutoFocusFromVariant(&back, &other), -4);
  EXPECT_EQ(back.dSpeed, 7.0);

  // Without a focus plane the polynomial is zero; a long drive name is cut.
  CKvVariant bare(CKvRunType("RKvExperiment.RKvExpAutoFocus"));
  // An 80-character drive name goes into the template's sZDrive; reading cuts it to 63 characters.
  bare.GetItem(L"sZDrive").SetString(CKvStringW(std::wstring(80, L'z').c_str()));
  ASSERT_EQ(KV_ExpAutoFocusFromVariant(&back, &bare), 0);
  EXPECT_EQ(back.aFocusPlane.uiValues, 0u);
  EXPECT_EQ(back.aFocusPlane.pCoeff[0], 0.0);
  EXPECT_EQ(back.dStep, 1.0);  // the template's value
  EXPECT_EQ(std::wcslen(back.sZDrive), 63u);
}

TEST_F(SubRecordVariant, ParallelTasks) {
  SKvParallelExperiment pe{0, nullptr}, back{0, nullptr};
  KV_ParallelExpInsertEvent(&pe, 2, 1, 0, L"go", 3, nullptr, 1.0, 2.0, 3.0);
  KV_ParallelExpInsertEvent(&pe, 8, 4, 1, L"", 0, nullptr, 0.5, 0.0, 0.0);
  CKvVariant v;
  ASSERT_EQ(KV_ParallelExpToVariant(&v, &pe), 0);
  // The parallel record is stored under the name sParallelExperiment.
  EXPECT_EQ(v.GetName(), L"sParallelExperiment");
  ASSERT_EQ(KV_ParallelExpFromVariant(&back, &v), 0);
  EXPECT_TRUE(KV_ParallelExpEqual(&pe, &back));

  // Stored counts beyond the entries present give only those entries.
  v.GetItem(L"uiTaskCount").SetUInt32(4000000000u);
  v.GetItem(L"pTasks").GetItemAt(0).GetItem(L"uiEventCount").SetUInt32(4000000000u);
  ASSERT_EQ(KV_ParallelExpFromVariant(&back, &v), 0);
  ASSERT_EQ(back.m_uiTaskCount, 2u);
  EXPECT_EQ(back.m_pTasks[0].uiEventCount, 1u);

  SKvParallelExperiment none{0, nullptr};
  CKvVariant empty;
  ASSERT_EQ(KV_ParallelExpToVariant(&empty, &none), 0);
  // The empty record writes no items at all, and reading that back gives zero tasks.
  EXPECT_EQ(empty.GetItemCount(), 0);
  EXPECT_EQ(KV_ParallelExpFromVariant(&back, &empty), 0);
  EXPECT_EQ(back.m_uiTaskCount, 0u);

  // uiTaskCount 1 with an unnamed empty variant in place of pTasks makes reading fail with -9.
  CKvVariant noTasks = CKvVariant::MakeList(L"sParallelExperiment",
                                            CKvVariant(kv_uint32{1}, L"uiTaskCount"), CKvVariant());
  EXPECT_EQ(KV_ParallelExpFromVariant(&back, &noTasks), -9);
  KV_ParallelExpFree(&pe);
}

TEST_F(SubRecordVariant, RecordedData) {
  SKvRecordedData rd;
  rd.VectorRD_Other = {
      {L"X", L"", 0, false}, {L"Z", L"", KV_RD_ITEM_EXCLUDED, true}, {L"Y", L"y", 0, true}};
  rd.eRecordOther = 2;
  rd.dValTime = 12.5;
  // Recorded data goes into a list variant named pRecordedData; unlike the lite form, the excluded
  // Z is stored as well, giving three items.
  CKvVariant v(CKvRunType("CKvListVariant"), L"pRecordedData");
  ASSERT_EQ(KV_RecordedDataToVariant(&v, &rd), 0);
  EXPECT_EQ(v.GetItem(L"VectorRD_Other").GetItemCount(), 3);  // flags do not matter here
  // An empty list such as VectorRD_AngIn is present with null data.
  EXPECT_EQ(v.GetItem(L"VectorRD_AngIn").GetData(), nullptr);
  SKvRecordedData back;
  ASSERT_EQ(KV_RecordedDataFromVariant(&back, &v), 0);
  EXPECT_TRUE(back == rd);

  // Mode 1 marks "X" and "Y"; a missing mark reads as false.
  v.GetItem(L"eRecordOther").SetInt32(1);
  // Removes member 2 of Y's item, its check mark, so Y has no stored mark.
  v.GetItem(L"VectorRD_Other").GetItemAt(2).RemoveItem(2);
  ASSERT_EQ(KV_RecordedDataFromVariant(&back, &v), 0);
  EXPECT_TRUE(back.VectorRD_Other[0].bRDCheck);
  EXPECT_TRUE(back.VectorRD_Other[2].bRDCheck);
  // Under mode 3, X comes out with its stored false and Y, whose mark was removed, reads false, so
  // neither is forced.
  v.GetItem(L"eRecordOther").SetInt32(3);
  ASSERT_EQ(KV_RecordedDataFromVariant(&back, &v), 0);
  EXPECT_FALSE(back.VectorRD_Other[2].bRDCheck);
  EXPECT_FALSE(back.VectorRD_Other[0].bRDCheck);
}

TEST_F(SubRecordVariant, DeviceSetup) {
  SKvExperimentDQ dq;
  dq.VectorDQSetupInputs.resize(1);
  dq.VectorDQSetupInputs[0].eConditionTTL = -7;
  dq.VectorDQSetupOutputs.resize(2);
  // Values in both vectors and a byte array in the second output make the equality check cover
  // nested data.
  dq.VectorDQSetupOutputs[1].uiNumPeriods = 3;
  const uint8_t blob[] = {0, 1, 2};
  dq.VectorDQSetupOutputs[1].BALiquidDefinition.PutData(blob, 3, CKvByteArray::PUT_APPEND,
                                                        CKvByteArray::GROW_EXACT);
  CKvVariant v(CKvRunType("CKvListVariant"), L"pDQExperiment");
  ASSERT_EQ(KV_ExperimentDQToVariant(&v, &dq), 0);
  SKvExperimentDQ back;
  ASSERT_EQ(KV_ExperimentDQFromVariant(&back, &v), 0);
  EXPECT_TRUE(back == dq);

  SKvExperimentDQ empty;
  CKvVariant e(CKvRunType("CKvListVariant"), L"pDQExperiment");
  ASSERT_EQ(KV_ExperimentDQToVariant(&e, &empty), 0);
  // The empty setup still writes three members, its two vectors present with null data.
  ASSERT_EQ(e.GetItemCount(), 3);
  EXPECT_EQ(e.GetItem(L"VectorDQSetupInputs").GetData(), nullptr);
  EXPECT_EQ(e.GetItem(L"VectorDQSetupOutputs").GetData(), nullptr);
  ASSERT_EQ(KV_ExperimentDQFromVariant(&back, &e), 0);
  EXPECT_EQ(back.VectorDQSetupInputs.size(), 1u);  // a member without a value changes nothing
}

}  // namespace
