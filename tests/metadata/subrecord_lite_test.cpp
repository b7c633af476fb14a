// Lite forms of the records an experiment level holds: autofocus, parallel
// tasks, recorded-data settings and device setup.

#include <gtest/gtest.h>

#include <string>

#include "base/lite_variant.h"
#include "metadata/exp_autofocus.h"
#include "metadata/experiment_dq.h"
#include "metadata/parallel_experiment.h"
#include "metadata/recorded_data.h"
#include "support/lite_bytes.h"

namespace {

// Writes `fill` into a level "R" and leaves a reader inside it.
template <typename Fill>
void Document(CKvLiteVariantR& r, Fill fill) {
  // The callback writes inside level R; the buffer from kvtest::Finish is loaded into r, which
  // then enters R so the From functions read fields as they would inside a stored record.
  CKvLiteVariantW w;
  w.StartLevel(L"R");
  fill(w);
  kvtest::Load(r, kvtest::Finish(w));
  ASSERT_EQ(r.EnterLevelByName(L"R", nullptr), 0);
}

// Returns the item count of the named sublevel, or -1 if it is absent, and leaves the sublevel
// again so the reader stays where it was.
int CountItems(CKvLiteVariantR& r, const wchar_t* level) {
  uint32_t n = 0;
  if (r.EnterLevelByName(level, &n) != 0) return -1;
  r.LeaveLevel();
  return int(n);
}

TEST(AutoFocusLite, CoefficientsAndTexts) {
  SKvExpAutoFocus af;
  KV_ExpAutoFocusReset(&af);
  // uiValues 9 exceeds the six coefficients set here; the writer stores 6 and one pCoeff item per
  // stored coefficient.
  af.aFocusPlane.uiValues = 9;
  for (int i = 0; i < 6; ++i) af.aFocusPlane.pCoeff[i] = 1.5 * (i + 1);
  af.iFocusCriterion = -2;
  // All-ones flags and a negative criterion show that neither is clipped or sign-changed on the
  // way through.
  af.uiFlags = 0xFFFFFFFFu;
  CKvLiteVariantR r;
  Document(r, [&](CKvLiteVariantW& w) { KV_ExpAutoFocusToLiteVariant(&w, &af); });
  ASSERT_EQ(r.EnterLevelByName(L"aFocusPlane", nullptr), 0);
  EXPECT_EQ(r.GetUInt32(L"uiValues", 0), 6u);
  EXPECT_EQ(CountItems(r, L"pCoeff"), 6);
  // Back at level R, so the reader below sees the whole record rather than the focus plane.
  r.LeaveLevel();
  SKvExpAutoFocus back;
  KV_ExpAutoFocusReset(&back);
  KV_ExpAutoFocusFromLiteVariant(&back, &r);
  EXPECT_EQ(back.aFocusPlane.uiValues, 6u);
  EXPECT_EQ(back.aFocusPlane.pCoeff[0], 1.5);
  // pCoeff[5] is 1.5 * 6 = 9.0, the last of the six values written.
  EXPECT_EQ(back.aFocusPlane.pCoeff[5], 9.0);
  EXPECT_EQ(back.uiFlags, 0xFFFFFFFFu);
  EXPECT_EQ(back.iFocusCriterion, -2);

  // A focus plane without coefficients, a long drive name, a non-double
  // coefficient and fewer coefficients than claimed.
  const std::wstring drive(80, L'd');
  CKvLiteVariantR d;
  Document(d, [&](CKvLiteVariantW& w) {
    w.StartLevel(L"aFocusPlane");
    w.AddInt32(3, L"iDegree");
    w.AddUInt32(2, L"uiValues");
    w.EndLevel();
    w.AddString(drive.c_str(), L"sZDrive");
  });
  // back still holds the first read's values and pCoeff[0] is set to 7, so the zeros below show
  // that a missing pCoeff level clears the whole array while iDegree and uiValues are taken as
  // stored.
  back.aFocusPlane.pCoeff[0] = 7;
  KV_ExpAutoFocusFromLiteVariant(&back, &d);
  EXPECT_EQ(back.aFocusPlane.iDegree, 3);
  EXPECT_EQ(back.aFocusPlane.uiValues, 2u);
  for (double c : back.aFocusPlane.pCoeff) EXPECT_EQ(c, 0.0);
  // The 80-character name is cut to its first 63 characters.
  EXPECT_EQ(std::wstring(back.sZDrive), drive.substr(0, 63));

  CKvLiteVariantR m;
  Document(m, [&](CKvLiteVariantW& w) {
    w.StartLevel(L"aFocusPlane");
    w.AddUInt32(5, L"uiValues");
    w.StartLevel(L"pCoeff");
    // An unsigned entry where a double is expected reads as 0 at position 0, while the double
    // after it fills position 1.
    w.AddUInt32(1, L"");
    w.AddDouble(2.5, L"");
    w.EndLevel();
    w.EndLevel();
  });
  // uiValues claims 5 but two coefficients are stored; position 2 is set to 8 to show whether
  // entries past the stored ones are touched.
  back.aFocusPlane.pCoeff[2] = 8;
  KV_ExpAutoFocusFromLiteVariant(&back, &m);
  EXPECT_EQ(back.aFocusPlane.pCoeff[0], 0.0);
  EXPECT_EQ(back.aFocusPlane.pCoeff[1], 2.5);
  EXPECT_EQ(back.aFocusPlane.pCoeff[2], 8.0);  // past the stored ones: kept
}

TEST(ParallelExperimentLite, RoundTripAndEmptyForm) {
  SKvParallelExperiment pe{0, nullptr}, back{0, nullptr};
  // Three events, two sharing the first argument 3; the round trip compares the whole structure
  // with KV_ParallelExpEqual.
  KV_ParallelExpInsertEvent(&pe, 3, 2, 0, L"a", 1, nullptr, 2.0, 1.0, 0.5);
  KV_ParallelExpInsertEvent(&pe, 3, 1, 7, L"b", 0, nullptr, 1.0, 0.0, 0.0);
  KV_ParallelExpInsertEvent(&pe, 5, 1, 0, L"c", 2, nullptr, 4.0, 0.0, 0.0);
  CKvLiteVariantR r;
  Document(r, [&](CKvLiteVariantW& w) { KV_ParallelExpToLiteVariant(&w, &pe); });
  EXPECT_EQ(KV_ParallelExpFromLiteVariant(&back, &r), 0);
  EXPECT_TRUE(KV_ParallelExpEqual(&pe, &back));

  SKvParallelExperiment none{0, nullptr};
  CKvLiteVariantR e;
  Document(e, [&](CKvLiteVariantW& w) { KV_ParallelExpToLiteVariant(&w, &none); });
  uint32_t items = 0;
  // Leaving and re-entering R yields its item count: the empty form stores uiTaskCount alone,
  // giving one item whose value is 0 rather than the fallback 9.
  e.LeaveLevel();
  e.EnterLevelByName(L"R", &items);
  EXPECT_EQ(items, 1u);
  EXPECT_EQ(e.GetUInt32(L"uiTaskCount", 9), 0u);
  EXPECT_EQ(KV_ParallelExpFromLiteVariant(&back, &e), 0);
  EXPECT_EQ(back.m_uiTaskCount, 0u);
  KV_ParallelExpFree(&pe);
}

TEST(RecordedDataLite, ExcludedItemsAndCheckMarks) {
  SKvRecordedData rd;
  rd.VectorRD_Other = {
      {L"X", L"x", 0, false}, {L"Z", L"", KV_RD_ITEM_EXCLUDED, true}, {L"Y", L"y", 0, false}};
  rd.VectorRD_AngIn = {{L"A", L"", KV_RD_ITEM_EXCLUDED, true}};
  rd.eRecordOther = 2;
  CKvLiteVariantR r;
  Document(r, [&](CKvLiteVariantW& w) { KV_RecordedDataToLiteVariant(&w, &rd); });
  ASSERT_EQ(r.EnterLevelByName(L"VectorRD_Other", nullptr), 0);
  EXPECT_EQ(r.GetInt32(L"size", -1), 2);
  EXPECT_EQ(CountItems(r, L"nameOther"), 2);
  r.LeaveLevel();

  SKvRecordedData back;
  KV_RecordedDataFromLiteVariant(&back, &r);
  ASSERT_EQ(back.VectorRD_Other.size(), 2u);
  // Y moves from position 2 to 1 because Z was not stored.
  EXPECT_EQ(back.VectorRD_Other[1].wsRDKey, L"Y");
  EXPECT_FALSE(back.VectorRD_Other[0].bRDCheck);  // mode 2: stored mark kept
  EXPECT_EQ(back.VectorRD_AngIn.size(), 1u);      // only other values leave items out
  EXPECT_EQ(back.eRecordOther, 2);

  // Mode 1 forces the marks of "X" and "Y"; a missing mark reads as true.
  CKvLiteVariantR m;
  Document(m, [&](CKvLiteVariantW& w) {
    w.StartLevel(L"VectorRD_Other");
    w.AddInt32(3, L"size");
    w.StartLevel(L"nameOther");
    for (const wchar_t* key : {L"X", L"Q", L"W"}) {
      w.StartLevel(L"");
      w.AddString(key, L"wsRDKey");
      if (key[0] != L'W') w.AddBool(false, L"bRDCheck");
      w.EndLevel();
    }
    w.EndLevel();
    w.EndLevel();
  });
  SKvRecordedData forced;
  forced.VectorRD_TTLIn.resize(2);
  KV_RecordedDataFromLiteVariant(&forced, &m);
  ASSERT_EQ(forced.VectorRD_Other.size(), 3u);
  // X comes out true although it stored false, while Q keeps its stored false.
  EXPECT_TRUE(forced.VectorRD_Other[0].bRDCheck);
  EXPECT_FALSE(forced.VectorRD_Other[1].bRDCheck);
  EXPECT_TRUE(forced.VectorRD_Other[2].bRDCheck);
  EXPECT_EQ(forced.VectorRD_TTLIn.size(), 2u);  // missing list: unchanged
  // Neither value is in the document; they come out as 100 and 1.
  EXPECT_EQ(forced.dValTime, 100.0);
  EXPECT_EQ(forced.dValFrequnce, 1.0);
}

TEST(RecordedDataLite, SizesBeyondTheItemsOrNegative) {
  // Each case starts from a three-entry list; the result has the smaller of size and stored items,
  // so 4 with two items gives 2, while a negative size leaves the list untouched and size 0
  // empties it.
  struct Case {
    const char* name;
    int32_t size;
    int stored;
    size_t expected;
  } cases[] = {
      {"size 4, two items", 4, 2, 2},
      {"size past every limit", 0x7FFFFFFF, 1, 1},
      {"negative size: list unchanged", -5, 2, 3},
      {"size 0", 0, 2, 0},
  };
  for (const Case& c : cases) {
    CKvLiteVariantR r;
    Document(r, [&](CKvLiteVariantW& w) {
      w.StartLevel(L"VectorRD_TTLIn");
      w.AddInt32(c.size, L"size");
      w.StartLevel(L"nameTTLIn");
      for (int i = 0; i < c.stored; ++i) {
        w.StartLevel(L"");
        w.AddString(L"k", L"wsRDKey");
        w.EndLevel();
      }
      w.EndLevel();
      w.EndLevel();
    });
    SKvRecordedData rd;
    // Three entries before reading, so an unchanged list can be told apart from a shortened one.
    rd.VectorRD_TTLIn.resize(3);
    KV_RecordedDataFromLiteVariant(&rd, &r);
    EXPECT_EQ(rd.VectorRD_TTLIn.size(), c.expected) << c.name;
  }
}

TEST(ExperimentDQLite, RoundTripDefaultsAndBounds) {
  SKvExperimentDQ dq;
  dq.bIgnoreSetup = true;
  dq.VectorDQSetupInputs.resize(2);
  dq.VectorDQSetupInputs[1].dValue3 = -4.5;
  dq.VectorDQSetupInputs[1].sKeepObjInViewCondition = L"> 3";
  dq.VectorDQSetupOutputs.resize(1);
  dq.VectorDQSetupOutputs[0].bInfiniti = true;
  // bInfiniti and the largest uiNumPeriods show that neither is reset or clipped.
  dq.VectorDQSetupOutputs[0].uiNumPeriods = 0xFFFFFFFFu;
  const uint8_t settings[] = {9, 8, 7};
  dq.VectorDQSetupOutputs[0].BASettingsIncub.PutData(settings, 3, CKvByteArray::PUT_APPEND,
                                                     CKvByteArray::GROW_EXACT);
  const std::wstring longName(300, L'n');
  // A 255-character name, the longest the reader keeps, as the partial document below shows,
  // survives the round trip intact.
  for (size_t i = 0; i < 255; ++i) dq.VectorDQSetupOutputs[0].wsTTLName[i] = L'n';
  CKvLiteVariantR r;
  Document(r, [&](CKvLiteVariantW& w) { KV_ExperimentDQToLiteVariant(&w, &dq); });
  SKvExperimentDQ back;
  KV_ExperimentDQFromLiteVariant(&back, &r);
  EXPECT_TRUE(back == dq);

  // Missing output fields; a 300-character name; "size" 3 without "values".
  CKvLiteVariantR m;
  Document(m, [&](CKvLiteVariantW& w) {
    w.StartLevel(L"VectorDQSetupInputs");
    // Inputs store size 3 with no values level, which empties the five inputs below instead of
    // keeping or growing them.
    w.AddInt32(3, L"size");
    w.EndLevel();
    w.StartLevel(L"VectorDQSetupOutputs");
    w.AddInt32(1, L"size");
    w.StartLevel(L"values");
    w.StartLevel(L"");
    w.AddString(longName.c_str(), L"wsTTLName");
    w.AddInt32(0, L"dTime2");  // of another type: missing
    w.EndLevel();
    w.EndLevel();
    w.EndLevel();
  });
  SKvExperimentDQ partial;
  partial.VectorDQSetupInputs.resize(5);
  partial.VectorDQSetupOutputs.resize(1);
  // dTime2 starts at 33.0, so the 1.0 after reading shows that a field of the wrong type is reset
  // rather than kept.
  partial.VectorDQSetupOutputs[0].dTime2 = 33.0;
  KV_ExperimentDQFromLiteVariant(&partial, &m);
  EXPECT_TRUE(partial.VectorDQSetupInputs.empty());
  ASSERT_EQ(partial.VectorDQSetupOutputs.size(), 1u);
  const SKvDQSetupOutput& o = partial.VectorDQSetupOutputs[0];
  EXPECT_EQ(std::wstring(o.wsTTLName), longName.substr(0, 255));
  EXPECT_EQ(o.dTime2, 1.0);
  // uiNumPeriods, iIndex and ePulseType were never written and each reads as 1; bIgnoreSetup, also
  // absent, reads false.
  EXPECT_EQ(o.uiNumPeriods, 1u);
  EXPECT_EQ(o.iIndex, 1);
  EXPECT_EQ(o.ePulseType, 1);
  EXPECT_FALSE(partial.bIgnoreSetup);

  // The empty setup stores "size" 0 and an empty "values" level.
  SKvExperimentDQ empty;
  CKvLiteVariantR e;
  Document(e, [&](CKvLiteVariantW& w) { KV_ExperimentDQToLiteVariant(&w, &empty); });
  ASSERT_EQ(e.EnterLevelByName(L"VectorDQSetupOutputs", nullptr), 0);
  EXPECT_EQ(e.GetInt32(L"size", -1), 0);
  // CountItems finds the values level present but empty, not -1 as for a missing level.
  EXPECT_EQ(CountItems(e, L"values"), 0);
}

}  // namespace
