/*
 * Tests conversion of experiment level trees to and from the variant form, and through that form
 * to and from XML text. Write and Read wrap KV_VariantFromExperiment and KV_ExperimentFromVariant
 * and check their return codes. ToXml and FromXml go through the XML string serializer.
 * ReadCapturing records what the reader prints on standard output; the tests treat that text as a
 * report that the input had to be repaired. Each fixture's SetUp initialises the library and the
 * record templates before any level is built.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/memory.h"
#include "base/serializer_xml.h"
#include "base/variant.h"
#include "metadata/experiment_codec.h"
#include "metadata/experiment_dq.h"
#include "metadata/library_startup.h"
#include "metadata/picture_planes.h"
#include "metadata/recorded_data.h"
#include "support/exp_tree_builder.h"
#include "support/experiment_fixture.h"

namespace {

using kvtest::ExpForm;
using kvtest::ExpPtr;

class ExperimentVariant : public testing::Test {
 protected:
  // Runs before every test so that level creation and reads have the library and templates in
  // place.
  void SetUp() override { InitLibraryAndRecordTemplates(); }
};

// The serializer writes into out through a void pointer tagged "stringUTF8". The result is copied
// by its stated length, not up to a terminator.
std::string ToXml(const CKvVariant& tree) {
  CKvSerializerXMLString serializer;
  CKvStringA out;
  CKvVariant params(static_cast<void*>(&out), L"stringUTF8");
  EXPECT_EQ(serializer.Serialize(&params, &tree), 0);
  return std::string(out.GetString(), size_t(out.GetLength()));
}

// The text is passed as a raw pointer plus an explicit length. The const_cast only lets the
// pointer fit the variant, so text must outlive the Deserialize call.
CKvVariant FromXml(const std::string& text) {
  CKvSerializerXMLString serializer;
  CKvVariant params = CKvVariant::MakeList(
      L"params", CKvVariant(static_cast<void*>(const_cast<char*>(text.data())), L"rawStringUTF8"),
      CKvVariant(kv_uint32(text.size()), L"rawStringLen"), CKvVariant());
  CKvVariant out;
  EXPECT_EQ(serializer.Deserialize(&out, &params), 0);
  return out;
}

CKvVariant Write(const SKvExperiment& level) {
  CKvVariant v;
  EXPECT_EQ(KV_VariantFromExperiment(&v, &level), 0);
  return v;
}

// expected lets a test require a non-zero read code. The level is returned whatever the code.
ExpPtr Read(const CKvVariant& v, int expected = 0) {
  ExpPtr level = kvtest::NewLevel();
  EXPECT_EQ(KV_ExperimentFromVariant(level.get(), &v), expected);
  return level;
}

// The loop record of a written level.
CKvVariant& Loop(CKvVariant& v) {
  // uLoopPars always holds a single entry, the loop record (see the count check in
  // LevelWithoutLoopAndUnusualMembers).
  return v.GetItem(L"uLoopPars").GetItemAt(0);
}

// Reads v, capturing what is printed on standard output.
ExpPtr ReadCapturing(const CKvVariant& v, std::string* printed) {
  // Capture must begin before Read. GetCapturedStdout ends the capture and returns everything
  // printed in between.
  testing::internal::CaptureStdout();
  ExpPtr level = Read(v);
  *printed = testing::internal::GetCapturedStdout();
  return level;
}

// The empty printed text shows the reader repaired nothing. Writing the read-back tree again must
// give XML identical to the first pass. The searched member names must appear exactly as written,
// and uiOrder keeps the full 32-bit maximum.
TEST_F(ExperimentVariant, EveryLoopTypeRoundTripsThroughXml) {
  ExpPtr tree = kvtest::BuildEveryLoopTree();
  const std::string xml = ToXml(Write(*tree));
  std::string printed;
  ExpPtr back = ReadCapturing(FromXml(xml), &printed);
  EXPECT_EQ(printed, "");
  kvtest::ExpectTreesEqual(*tree, *back, ExpForm::Variant);
  EXPECT_EQ(kvtest::CountLevels(*back), kvtest::CountLevels(*tree));
  EXPECT_EQ(ToXml(Write(*back)), xml);
  EXPECT_NE(xml.find("<sZDevice runtype=\"CKvStringW\" value=\"Piezo Z\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<uiOrder runtype=\"kv_uint32\" value=\"4294967295\"/>"), std::string::npos);
  EXPECT_NE(xml.find("bUseIntenzityCorrection"), std::string::npos);
  EXPECT_NE(xml.find("dValFrequnce"), std::string::npos);
  EXPECT_NE(xml.find("bInfiniti"), std::string::npos);
}

TEST_F(ExperimentVariant, EntryNames) {
  ExpPtr time = kvtest::MakeLevel(KV_EXP_TIME, 10);
  ASSERT_EQ(KV_ExpSetupLevel(time.get(), KV_EXP_TIME, true, 10, 0, 0, 1), 0);
  // Items 3 and 7 are disabled so the mask read back can be checked position by position.
  time->pItemValid[3] = time->pItemValid[7] = false;
  CKvVariant v = Write(*time);
  const CKvVariant& mask = v.GetItem(L"pItemValid");
  ASSERT_EQ(mask.GetItemCount(), 10);
  // "%03u" names, repaired as every variant name is: no leading digit.
  EXPECT_EQ(mask.GetItemAt(0).GetName(), L"_00");
  EXPECT_EQ(mask.GetItemAt(9).GetName(), L"_09");
  // The loop record is written under the name "no_name".
  EXPECT_EQ(Loop(v).GetName(), L"no_name");
  ExpPtr back = Read(v);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(back->pItemValid[i], i != 3 && i != 7);

  ExpPtr xy = kvtest::MakeLevel(KV_EXP_XY_POS, 2);
  CKvVariant xv = Write(*xy);
  // Position list entries are named item_ plus a five-digit index, so index 1 becomes
  // "item_00001".
  EXPECT_EQ(Loop(xv).GetItem(L"dPosX").GetItemAt(1).GetName(), L"item_00001");
  EXPECT_EQ(Loop(xv).GetItem(L"pPosName").GetItemAt(0).GetName(), L"item_00000");

  // The grid's Z positions are named like list entries, its rows and columns
  // like items; a written grid reads back without a report.
  ExpPtr discr = kvtest::MakeLevel(KV_EXP_XY_DISCR, 2);
  discr->uLoopPars.sXYDiscrLoop.uiRow[1] = 5;
  CKvVariant dv;
  ASSERT_EQ(KV_VariantFromExperimentLevel(&dv, discr.get()), 0);
  EXPECT_EQ(Loop(dv).GetRunType(), CKvRunType("RKvExperiment.RKvExpXYDiscrLoop"));
  EXPECT_EQ(Loop(dv).GetItem(L"uiRow").GetItemAt(1).GetName(), L"item_00001");
  EXPECT_EQ(Loop(dv).GetItem(L"uiLargeImageRows").GetUInt32(), 1u);
  // Z entries are added under the names "000" and "001". The reader takes them without a report
  // and puts 3.5 at index 1.
  Loop(dv).GetItem(L"dPosZ").AddItem(CKvVariant(2.5))->SetName(L"000");
  Loop(dv).GetItem(L"dPosZ").AddItem(CKvVariant(3.5))->SetName(L"001");
  std::string printed;
  ExpPtr dback = ReadCapturing(dv, &printed);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(dback->uLoopPars.sXYDiscrLoop.uiRow[1], 5u);
  EXPECT_EQ(dback->uLoopPars.sXYDiscrLoop.dPosZ[1], 3.5);
  EXPECT_EQ(dback->uiRepeatCount, 0u);  // the level writer leaves the template's 0
}

TEST_F(ExperimentVariant, LevelWithoutLoopAndUnusualMembers) {
  ExpPtr none = kvtest::NewLevel();
  none->aMeasProbesBase64 = L"abc";
  CKvVariant v = Write(*none);
  ASSERT_EQ(v.GetItem(L"uLoopPars").GetItemCount(), 1);
  // A level with no loop type still writes one loop entry, but that entry holds no data.
  EXPECT_EQ(Loop(v).GetData(), nullptr);
  EXPECT_EQ(v.GetItem(L"pItemValid").GetItemCount(), 0);
  // The three characters "abc" are written as a byte array of 16 bytes.
  EXPECT_EQ(v.GetItem(L"aMeasProbesBase64").GetByteArray().GetSize(), 16u);
  ExpPtr back = Read(v);
  EXPECT_EQ(back->eType, 0);
  EXPECT_EQ(back->aMeasProbesBase64, L"abc");
  EXPECT_EQ(back->pDQExperiment, nullptr);  // the empty list stands for none
  EXPECT_EQ(back->pRecordedData, nullptr);
  EXPECT_EQ(back->pLargeImage, nullptr);

  // Large images at the template's values keep them.
  none->pLargeImage = static_cast<SKvLIDesc*>(KV_Alloc(KV_ALLOC_ZERO, 2 * sizeof(SKvLIDesc)));
  CKvVariant li = Write(*none);
  li.GetItem(L"pLargeImage").GetItemAt(0).GetItem(L"uiOrder").SetUInt32(0xFFFFFFFFu);
  ExpPtr liBack = Read(li);
  EXPECT_EQ(liBack->pLargeImage[0].uiOrder, 0xFFFFFFFFu);
  EXPECT_FALSE(liBack->pLargeImage[1].bStitch);

  // A Z-stack command of 600 characters keeps 499.
  ExpPtr z = kvtest::MakeLevel(KV_EXP_ZSTACK, 2);
  CKvVariant zv = Write(*z);
  // The 600-character command is cut to 499 characters on reading.
  Loop(zv).GetItem(L"sCommandBeforeCapture").SetString(CKvStringW(std::wstring(600, L'c').c_str()));
  ExpPtr zBack = Read(zv);
  EXPECT_EQ(std::wstring(zBack->uLoopPars.sZStackLoop.wsCommandBeforeCapture),
            std::wstring(499, L'c'));

  // A plain uint32 variant is not a level. Reading it returns -4 and leaves the target's type and
  // loop count as they were.
  CKvVariant other(kv_uint32{4}, L"x");
  ExpPtr untouched = kvtest::MakeLevel(KV_EXP_POLAR, 3);
  EXPECT_EQ(KV_ExperimentLevelFromVariant(untouched.get(), &other), -4);
  EXPECT_EQ(untouched->eType, KV_EXP_POLAR);
  EXPECT_EQ(untouched->uLoopPars.sPolarLoop.uiCount, 3u);
}

TEST_F(ExperimentVariant, DisagreeingCountsTakeTheSmaller) {
  ExpPtr xy = kvtest::MakeLevel(KV_EXP_XY_POS, 3);
  xy->uLoopPars.sXYPosLoop.dPosX[1] = 7.0;
  ASSERT_EQ(KV_ExpSetupLevel(xy.get(), KV_EXP_XY_POS, true, 3, 0, 0, 1), 0);
  xy->uLoopPars.sXYPosLoop.dPosX[1] = 7.0;
  xy->pItemValid[2] = false;
  CKvVariant v = Write(*xy);
  // Removing the third QFK offset leaves that list with 2 entries while the other lists have 3.
  // The reader keeps 2 positions and prints "\nFailure!" as its report.
  Loop(v).GetItem(L"dQFKOffset").RemoveItem(2);
  std::string printed;
  ExpPtr back = ReadCapturing(v, &printed);
  EXPECT_EQ(printed, "\nFailure!");
  ASSERT_EQ(back->uLoopPars.sXYPosLoop.uiCount, 2u);
  EXPECT_EQ(back->uLoopPars.sXYPosLoop.dPosX[1], 7.0);
  // The mask follows the positions kept.
  ASSERT_NE(back->pItemValid, nullptr);
  // Flag 1 stays true, and the false flag of position 2 is dropped along with that position.
  EXPECT_TRUE(back->pItemValid[1]);

  // A short mask list: missing flags enabled; a long one: cut.
  ExpPtr t = kvtest::MakeLevel(KV_EXP_TIME, 4);
  CKvVariant tv = Write(*t);
  // The written mask list is empty, so the one added false entry covers item 0 and items 1 to 3
  // come back enabled.
  tv.GetItem(L"pItemValid").AddItem(CKvVariant(false));
  ExpPtr tb = Read(tv);
  ASSERT_NE(tb->pItemValid, nullptr);
  EXPECT_FALSE(tb->pItemValid[0]);
  EXPECT_TRUE(tb->pItemValid[3]);
  // Six more entries give a list of seven for four items, and entries past the fourth are cut.
  // Entry 1 is the first of the six added (i = 0, true).
  for (int i = 0; i < 6; ++i) tv.GetItem(L"pItemValid").AddItem(CKvVariant(i % 2 == 0));
  EXPECT_TRUE(Read(tv)->pItemValid[1]);
}

// A written spectral level of four channels (the second a colour plane).
CKvVariant SpectralVariant() {
  ExpPtr s = kvtest::NewLevel();
  EXPECT_EQ(KV_ExpSetupLevel(s.get(), KV_EXP_SPECTRAL, false, 4, 0, 0, 0), 0);
  SKvPicturePlanes& planes = *s->uLoopPars.sSpectLoop.pPlanes;
  planes.sPlane[1].uiCompCount = 3;
  planes.uiCompCount = 6;
  for (uint32_t i = 0; i < 4; ++i) planes.sPlane[i].sDescription.Format(L"ch%u", i);
  return Write(*s);
}

TEST_F(ExperimentVariant, SpectralChannels) {
  CKvVariant v = SpectralVariant();
  // Each per-channel list is written with one entry per channel.
  for (const wchar_t* list : {L"pPlaneDesc", L"pAutoFocus", L"szCommandBeforeCapture",
                              L"szCommandAfterCapture", L"pZStackPos"})
    EXPECT_EQ(Loop(v).GetItem(list).GetItemCount(), 4) << list;
  ExpPtr all = Read(v);
  ASSERT_EQ(all->uLoopPars.sSpectLoop.uiCount, 4u);
  EXPECT_EQ(all->uLoopPars.sSpectLoop.pPlanes->uiCompCount, 6u);

  // Fewer autofocus entries than channels: the surplus planes go and the
  // component count follows the planes kept.
  Loop(v).GetItem(L"pAutoFocus").RemoveItem(3);
  Loop(v).GetItem(L"pAutoFocus").RemoveItem(2);
  ExpPtr two = Read(v);
  const SKvExpSpectLoop& loop = two->uLoopPars.sSpectLoop;
  ASSERT_EQ(loop.uiCount, 2u);
  ASSERT_EQ(loop.pPlanes->uiCount, 2u);
  // The two kept planes are ch0 with 1 component and ch1 with 3, so the component count is 1 + 3 =
  // 4.
  EXPECT_EQ(loop.pPlanes->uiCompCount, 4u);
  EXPECT_EQ(loop.pPlanes->sPlane[1].sDescription, L"ch1");

  // An empty plane list: the channels come from the descriptions, no more
  // than there are autofocus entries, however many uiCount claims.
  for (kv_uint32 claimed : {2u, 4000000000u}) {
    CKvVariant d = SpectralVariant();
    Loop(d).GetItem(L"pPlanes").GetItem(L"uiCount").SetUInt32(0);
    Loop(d).GetItem(L"uiCount").SetUInt32(claimed);
    Loop(d).GetItem(L"pAutoFocus").RemoveItem(3);
    Loop(d).GetItem(L"pAutoFocus").RemoveItem(2);
    ExpPtr fromDesc = Read(d);
    const SKvExpSpectLoop& f = fromDesc->uLoopPars.sSpectLoop;
    ASSERT_EQ(f.uiCount, 2u);
    EXPECT_EQ(f.pPlanes->uiCompCount, 4u);
    EXPECT_EQ(f.pPlanes->sPlane[1].uiSampleIndex, 1u);
    EXPECT_EQ(f.pPlanes->sPlane[0].sDescription, L"ch0");
  }
}

TEST_F(ExperimentVariant, NETimeLoopCountsEnabledPeriods) {
  // Twelve items in two periods. Period 0 has 5 items and is enabled, period 1 has 7 and is
  // disabled, so the read-back count is 5.
  ExpPtr ne = kvtest::MakeLevel(KV_EXP_NE_TIME, 12, 2);
  ne->uLoopPars.sNETimeLoop.pPeriod[0].uiCount = 5;
  ne->uLoopPars.sNETimeLoop.pPeriod[1].uiCount = 7;
  ne->uLoopPars.sNETimeLoop.pPeriodValid[1] = false;
  EXPECT_EQ(Read(Write(*ne))->uLoopPars.sNETimeLoop.uiCount, 5u);
  KV_Free(ne->uLoopPars.sNETimeLoop.pPeriodValid);
  ne->uLoopPars.sNETimeLoop.pPeriodValid = nullptr;
  // With no period mask, every period is written as enabled, so the count read back is 5 + 7 = 12.
  CKvVariant v = Write(*ne);
  EXPECT_TRUE(Loop(v).GetItem(L"pPeriodValid").GetItemAt(1).GetBool());
  ExpPtr back = Read(v);
  EXPECT_EQ(back->uLoopPars.sNETimeLoop.uiCount, 12u);
  EXPECT_EQ(back->uLoopPars.sNETimeLoop.uiPeriodCount, 2u);
  EXPECT_EQ(back->uLoopPars.sNETimeLoop.pSubLoops, nullptr);

  // Fewer command entries than periods: the smallest count wins.
  Loop(v).GetItem(L"szCommandAfterPeriod").RemoveItem(1);
  EXPECT_EQ(Read(v)->uLoopPars.sNETimeLoop.uiPeriodCount, 1u);
}

TEST_F(ExperimentVariant, SubLevelsOfAnotherRunTypeAreSkipped) {
  ExpPtr parent = kvtest::MakeLevel(KV_EXP_TIME, 2, 0, 2);
  parent->ppNextLevelEx[0] = kvtest::MakeLevel(KV_EXP_ZSTACK, 3).release();
  parent->ppNextLevelEx[1] = kvtest::MakeLevel(KV_EXP_POLAR, 4).release();
  CKvVariant v = Write(*parent);
  CKvVariant& subs = v.GetItem(L"ppNextLevelEx");
  // A bare time-loop variant is put in front of the two written sub-levels. The reader skips it
  // and keeps the other two in their order.
  subs.InsertItem(CKvVariant(CKvRunType("RKvExperiment.RKvExpTimeLoop")), 0);
  ExpPtr back = Read(v);
  ASSERT_EQ(back->uiNextLevelCount, 2u);
  EXPECT_EQ(back->ppNextLevelEx[0]->eType, KV_EXP_ZSTACK);
  EXPECT_EQ(back->ppNextLevelEx[1]->eType, KV_EXP_POLAR);
}

TEST_F(ExperimentVariant, DeepTreesStopAtTheCap) {
  ExpPtr root = kvtest::NewLevel();
  SKvExperiment* tail = root.get();
  for (int i = 0; i < 80; ++i) {
    // Each step sets up a one-item time level with one sub-level and descends into it, giving a
    // chain 81 levels deep.
    ASSERT_EQ(KV_ExpSetupLevel(tail, KV_EXP_TIME, false, 1, 0, 1, 1), 0);
    ASSERT_EQ(KV_ExpCreate(&tail->ppNextLevelEx[0]), 0);
    tail = tail->ppNextLevelEx[0];
  }
  CKvVariant written;
  // A tree deeper than the cap makes the writer return -9.
  EXPECT_EQ(KV_VariantFromExperiment(&written, root.get()), -9);

  // A variant tree deeper than the cap reads down to it.
  CKvVariant chain;
  // The chain starts from the single tail level, and each round wraps it in one more written root
  // level. That gives 81 levels, and the reader stops at KV_EXP_MAX_DEPTH.
  ASSERT_EQ(KV_VariantFromExperimentLevel(&chain, tail), 0);
  for (int i = 0; i < 80; ++i) {
    CKvVariant parent;
    ASSERT_EQ(KV_VariantFromExperimentLevel(&parent, root.get()), 0);
    parent.GetItem(L"ppNextLevelEx").AddItem(chain);
    chain = parent;
  }
  EXPECT_EQ(kvtest::CountLevels(*Read(chain)), KV_EXP_MAX_DEPTH);
}

// A tree of the most levels, each loop inside the one before, reads back
// whole from its document, whatever its loops.
class ExperimentVariantDeepest : public testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override { InitLibraryAndRecordTemplates(); }
};

TEST_P(ExperimentVariantDeepest, ReadsBackFromItsDocument) {
  // The parameter is a loop kind from kChainLoopKinds. The tree nests that loop exactly
  // KV_EXP_MAX_DEPTH levels deep.
  const ExpPtr tree = kvtest::Chain(GetParam(), KV_EXP_MAX_DEPTH);
  const ExpPtr back = Read(FromXml(ToXml(Write(*tree))));
  EXPECT_EQ(kvtest::CountLevels(*back), KV_EXP_MAX_DEPTH);
  kvtest::ExpectTreesEqual(*tree, *back, ExpForm::Variant);
}

INSTANTIATE_TEST_SUITE_P(LoopKinds, ExperimentVariantDeepest,
                         testing::ValuesIn(kvtest::kChainLoopKinds));

}  // namespace
