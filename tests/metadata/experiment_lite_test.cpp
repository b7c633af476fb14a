/*
 * Exercises the lite-record codec for experiment trees. KV_ExperimentToLiteRecord writes a level
 * and its sub-levels through a CKvLiteVariantW. KV_ExperimentFromLiteRecord rebuilds them from a
 * CKvLiteVariantR that has not yet entered the "SKvExperiment" level. Encode and Decode each wrap
 * one pass, and DecodeWritten lets a test hand-write a record, so that missing, short, oversized
 * or malformed items can be fed to the reader. The tests check byte-stable round trips, the
 * defaults the reader fills in, how masks and counts are cut to what is stored, and the depth cap
 * on reading and writing.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/lite_variant.h"
#include "base/memory.h"
#include "metadata/experiment_codec.h"
#include "metadata/experiment_dq.h"
#include "metadata/picture_planes.h"
#include "metadata/recorded_data.h"
#include "support/exp_tree_builder.h"
#include "support/experiment_fixture.h"
#include "support/lite_bytes.h"

namespace {

using kvtest::Bytes;
using kvtest::ExpForm;
using kvtest::ExpPtr;

// Writes the whole tree under its own level; a non-zero result fails the calling test, but the
// bytes written so far are still returned.
Bytes Encode(const SKvExperiment& level) {
  CKvLiteVariantW w;
  EXPECT_EQ(KV_ExperimentToLiteRecord(&w, &level), 0);
  return kvtest::Finish(w);
}

// Reads one level into a freshly made level; the reader is passed straight after loading, so the
// codec has to find the "SKvExperiment" level itself.
ExpPtr Decode(const Bytes& bytes) {
  CKvLiteVariantR r;
  kvtest::Load(r, bytes);
  ExpPtr level = kvtest::NewLevel();
  EXPECT_EQ(KV_ExperimentFromLiteRecord(level.get(), &r), 0);
  return level;
}

// A document holding one "SKvExperiment" level whose items `fill` writes.
template <typename Fill>
ExpPtr DecodeWritten(Fill fill) {
  CKvLiteVariantW w;
  w.StartLevel(L"SKvExperiment");
  // The callback writes its items inside the level just started; no EndLevel for that level is
  // written here.
  fill(w);
  return Decode(kvtest::Finish(w));
}

TEST(ExperimentLite, EveryLoopTypeRoundTrips) {
  ExpPtr tree = kvtest::BuildEveryLoopTree();
  // Decoding and then encoding again must reproduce these exact bytes, so the writer's item order
  // and the reader's defaults have to agree.
  const Bytes bytes = Encode(*tree);
  ExpPtr back = Decode(bytes);
  kvtest::ExpectTreesEqual(*tree, *back, ExpForm::Lite);
  EXPECT_EQ(kvtest::CountLevels(*back), kvtest::CountLevels(*tree));
  // Writing what was read gives the same bytes.
  EXPECT_EQ(Encode(*back), bytes);
  // So does a document whose levels are all in the legacy form.
  EXPECT_EQ(Encode(*Decode(kvtest::ToLegacy(bytes))), bytes);

  // Spot checks on the decoded tree: the NE time loop's first sub-loop has no sub-level and its
  // second holds a Z stack; root mask item 3 is off and item 4 is on; a custom loop two levels
  // down keeps its description.
  const SKvExpNETimeLoop& ne = back->ppNextLevelEx[0]->uLoopPars.sNETimeLoop;
  EXPECT_EQ(ne.pSubLoops[0].uiNextLevelCount, 0u);
  ASSERT_EQ(ne.pSubLoops[1].uiNextLevelCount, 1u);
  EXPECT_EQ(ne.pSubLoops[1].ppNextLevelEx[0]->eType, KV_EXP_ZSTACK);
  EXPECT_FALSE(back->pItemValid[3]);
  EXPECT_TRUE(back->pItemValid[4]);
  EXPECT_NE(back->ppNextLevelEx[1]->ppNextLevelEx[0]->uLoopPars.sCustomLoop.wsDescription, nullptr);

  // A reader that has already entered the "SKvExperiment" level finds no such level nested inside
  // it, so decoding fails instead of reading the items as a level.
  CKvLiteVariantR wrong;
  kvtest::Load(wrong, bytes);
  ExpPtr level = kvtest::NewLevel();
  ASSERT_EQ(wrong.EnterLevelByName(L"SKvExperiment", nullptr), 0);
  EXPECT_EQ(KV_ExperimentFromLiteRecord(level.get(), &wrong), -9);  // no such level inside
}

// Decodes a level with no items at all; the reader's defaults differ from a constructed level,
// which has bControlShutter true and uiRepeatCount 0.
TEST(ExperimentLite, MissingItemsTakeTheReaderDefaults) {
  ExpPtr level = DecodeWritten([](CKvLiteVariantW&) {});
  EXPECT_EQ(level->eType, 0);
  EXPECT_FALSE(level->bControlShutter);  // unlike a constructed level
  EXPECT_EQ(level->uiRepeatCount, 1u);
  EXPECT_EQ(level->pLargeImage, nullptr);
  EXPECT_EQ(level->pDQExperiment, nullptr);
  EXPECT_EQ(level->pRecordedData, nullptr);

  // A Z stack with only a count: the unwritten loop fields come from the reader, with bAbsolute
  // true, step 0 and dTIRFQFKOffset -1.
  ExpPtr z = DecodeWritten([](CKvLiteVariantW& w) {
    w.AddUInt32(KV_EXP_ZSTACK, L"eType");
    w.StartLevel(L"uLoopPars");
    w.AddUInt32(3, L"uiCount");
    w.EndLevel();
  });
  EXPECT_TRUE(z->uLoopPars.sZStackLoop.bAbsolute);
  EXPECT_EQ(z->uLoopPars.sZStackLoop.dZStep, 0.0);
  EXPECT_EQ(z->uLoopPars.sZStackLoop.dTIRFQFKOffset, -1.0);

  // A time loop without its autofocus record has both records reset.
  ExpPtr t = DecodeWritten([](CKvLiteVariantW& w) {
    w.AddUInt32(KV_EXP_TIME, L"eType");
    w.StartLevel(L"uLoopPars");
    w.AddUInt32(4, L"uiCount");
    w.AddString(L"phase", L"wsPhaseName");
    w.EndLevel();
  });
  EXPECT_EQ(t->uLoopPars.sTimeLoop.uiCount, 4u);
  // Both autofocus records read as zero, while the count and phase name written beside them
  // survive.
  EXPECT_EQ(t->uLoopPars.sTimeLoop.sAutoFocusBeforeCapture.eType, 0);
  EXPECT_EQ(t->uLoopPars.sTimeLoop.sAutoFocusBeforePeriod.dStep, 0.0);
  EXPECT_STREQ(t->uLoopPars.sTimeLoop.wsPhaseName, L"phase");

  // The second large image alone gives none; the first alone a default second.
  ExpPtr onlyEx = DecodeWritten([](CKvLiteVariantW& w) {
    // Only pLargeImageEx is stored, so the reader makes no large-image array at all.
    w.StartLevel(L"pLargeImageEx");
    w.AddInt32(5, L"iMethod");
    w.EndLevel();
  });
  EXPECT_EQ(onlyEx->pLargeImage, nullptr);
  // An empty pLargeImage gives a two-entry array: entry 0 takes the reader's defaults, and entry 1
  // stays zeroed with iXFields 0.
  ExpPtr onlyFirst = DecodeWritten([](CKvLiteVariantW& w) {
    w.StartLevel(L"pLargeImage");
    w.EndLevel();
  });
  ASSERT_NE(onlyFirst->pLargeImage, nullptr);
  EXPECT_EQ(onlyFirst->pLargeImage[0].iXFields, 2);
  EXPECT_EQ(onlyFirst->pLargeImage[0].dOverlap, 15.0);
  EXPECT_EQ(onlyFirst->pLargeImage[0].uiOrder, 0xFFFFFFFFu);
  EXPECT_TRUE(onlyFirst->pLargeImage[0].bStitch);
  EXPECT_EQ(onlyFirst->pLargeImage[1].iXFields, 0);
}

TEST(ExperimentLite, ZStackHoldsOneLowEnd) {
  // Encodes a five-point Z stack and walks the raw items of its uLoopPars level, counting those
  // named dZLow.
  ExpPtr z = kvtest::MakeLevel(KV_EXP_ZSTACK, 5);
  CKvLiteVariantR r;
  kvtest::Load(r, Encode(*z));
  ASSERT_EQ(r.EnterLevelByName(L"SKvExperiment", nullptr), 0);
  uint32_t count = 0;
  // count receives the number of items inside uLoopPars; the test requires it to be 16.
  ASSERT_EQ(r.EnterLevelByName(L"uLoopPars", &count), 0);
  int lows = 0;
  // SkipItem runs after each name check and moves the reader to the next item, so each of the
  // count items is visited once.
  for (uint32_t i = 0; i < count; ++i, r.SkipItem()) {
    wchar_t name[256];
    r.GetCurrentName(name, 256);
    lows += std::wstring(name) == L"dZLow";
  }
  EXPECT_EQ(lows, 1);
  EXPECT_EQ(count, 16u);
}

// Each case stores a pItemValid byte array next to a polar loop of a given size and checks the
// mask that is read back.
TEST(ExperimentLite, ValidityMasksGetExactlyOneFlagPerItem) {
  struct Case {
    const char* name;
    uint32_t items;
    Bytes stored;
    Bytes expected;  // empty: no mask
  } cases[] = {
      {"as long", 3, {1, 0, 1}, {1, 0, 1}},
      {"shorter: the rest enabled", 4, {0}, {0, 1, 1, 1}},
      {"longer: cut", 2, {1, 0, 0, 0}, {1, 0}},
      {"stored empty", 3, {}, {}},
      {"no items", 0, {0, 0}, {}},
      {"far too short", 100000, {0}, {}},
  };
  // Traced cases: 3 items with 3 bytes keep them; 4 items with {0} give {0,1,1,1}; 2 items with 4
  // bytes keep the first 2; an empty array, 0 items, or 100000 items against 1 byte all give a
  // null mask.
  for (const Case& c : cases) {
    ExpPtr level = DecodeWritten([&](CKvLiteVariantW& w) {
      w.AddUInt32(KV_EXP_POLAR, L"eType");
      w.AddBytes(c.stored.data(), uint64_t(c.stored.size()), L"pItemValid");
      w.StartLevel(L"uLoopPars");
      w.AddUInt32(c.items, L"uiCount");
      w.EndLevel();
    });
    // An empty expected array stands for a null pItemValid, so these cases stop before any
    // indexing.
    if (c.expected.empty()) {
      EXPECT_EQ(level->pItemValid, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(level->pItemValid, nullptr) << c.name;
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(level->pItemValid[i], c.expected[i] != 0) << c.name << " item " << i;
  }

  // Periods past a short stored period mask stay enabled.
  ExpPtr ne = kvtest::MakeLevel(KV_EXP_NE_TIME, 6, 3);
  // The six-item, three-period NE time loop gets a zeroed three-byte mask, so every period is
  // stored as disabled.
  KV_Free(ne->uLoopPars.sNETimeLoop.pPeriodValid);
  ne->uLoopPars.sNETimeLoop.pPeriodValid = static_cast<bool*>(KV_Alloc(KV_ALLOC_ZERO, 3));
  Bytes bytes = Encode(*ne);
  // Shorten the stored mask from 3 bytes to 1 by rewriting it: easier to
  // write the record by hand.
  ExpPtr shortMask = DecodeWritten([](CKvLiteVariantW& w) {
    w.AddUInt32(KV_EXP_NE_TIME, L"eType");
    w.StartLevel(L"uLoopPars");
    // Three periods of two items each are written, but pPeriodValid below holds only one byte.
    w.AddUInt32(3, L"uiPeriodCount");
    w.StartLevel(L"pPeriod");
    for (int p = 0; p < 3; ++p) {
      w.StartLevel(L"");
      w.AddUInt32(2, L"uiCount");
      w.EndLevel();
    }
    w.EndLevel();
    const uint8_t flags[1] = {0};
    w.AddBytes(flags, 1, L"pPeriodValid");
    w.EndLevel();
  });
  const SKvExpNETimeLoop& n = shortMask->uLoopPars.sNETimeLoop;
  ASSERT_EQ(n.uiPeriodCount, 3u);
  // Period 0 takes the stored false; periods 1 and 2 lie past the stored byte and read as enabled.
  EXPECT_FALSE(n.pPeriodValid[0]);
  EXPECT_TRUE(n.pPeriodValid[1]);
  EXPECT_TRUE(n.pPeriodValid[2]);
  // The untouched encoding stores all three zero bytes, so all periods read back as disabled.
  ExpPtr allOff = Decode(bytes);
  for (int p = 0; p < 3; ++p) EXPECT_FALSE(allOff->uLoopPars.sNETimeLoop.pPeriodValid[p]);
}

TEST(ExperimentLite, StoredCountsAreBoundedByTheEntriesPresent) {
  // Counts claiming far more entries than stored.
  ExpPtr xy = DecodeWritten([](CKvLiteVariantW& w) {
    // The XY loop claims 0xFFFFFFF0 points but stores two, and the sub-level count is the uint32
    // maximum with one empty sub-level stored; both counts must shrink to what is present.
    w.AddUInt32(KV_EXP_XY_POS, L"eType");
    w.StartLevel(L"uLoopPars");
    w.AddUInt32(0xFFFFFFF0u, L"uiCount");
    w.StartLevel(L"Points");
    for (double x : {1.0, 2.0}) {
      w.StartLevel(L"");
      w.AddDouble(x, L"dPosX");
      w.EndLevel();
    }
    w.EndLevel();
    w.EndLevel();
    w.AddUInt32(0xFFFFFFFFu, L"uiNextLevelCount");
    w.StartLevel(L"ppNextLevelEx");
    w.StartLevel(L"");
    w.EndLevel();
    w.EndLevel();
  });
  // uiCount becomes 2, the number of Points entries, and dPosX keeps the second stored value.
  ASSERT_EQ(xy->uLoopPars.sXYPosLoop.uiCount, 2u);
  EXPECT_EQ(xy->uLoopPars.sXYPosLoop.dPosX[1], 2.0);
  ASSERT_EQ(xy->uiNextLevelCount, 1u);
  // The empty stored sub-level still decodes to a level rather than a null slot.
  EXPECT_NE(xy->ppNextLevelEx[0], nullptr);

  // A sub-level count without stored sub-levels gives none.
  ExpPtr none = DecodeWritten([](CKvLiteVariantW& w) { w.AddUInt32(2, L"uiNextLevelCount"); });
  EXPECT_EQ(none->uiNextLevelCount, 0u);
  EXPECT_EQ(none->ppNextLevelEx, nullptr);

  // Billions of NE periods, sub-loop sub-levels, parallel tasks and events are claimed, with one
  // entry of each stored; the period and task counts drop to 1 and the inner counts to 0.
  ExpPtr ne = DecodeWritten([](CKvLiteVariantW& w) {
    w.AddUInt32(KV_EXP_NE_TIME, L"eType");
    w.StartLevel(L"uLoopPars");
    w.AddUInt32(4000000000u, L"uiPeriodCount");
    w.StartLevel(L"pPeriod");
    w.StartLevel(L"");
    w.AddUInt32(9, L"uiCount");
    w.EndLevel();
    w.EndLevel();
    w.StartLevel(L"pSubLoops");
    w.StartLevel(L"");
    w.AddUInt32(4000000000u, L"uiNextLevelCount");
    w.EndLevel();
    w.EndLevel();
    w.EndLevel();
    w.StartLevel(L"sParallelExperiment");
    w.AddUInt32(3000000000u, L"uiTaskCount");
    w.StartLevel(L"pTasks");
    w.StartLevel(L"");
    w.AddUInt32(3000000000u, L"uiEventCount");
    w.EndLevel();
    w.EndLevel();
    w.EndLevel();
  });
  const SKvExpNETimeLoop& n = ne->uLoopPars.sNETimeLoop;
  ASSERT_EQ(n.uiPeriodCount, 1u);
  EXPECT_EQ(n.pPeriod[0].uiCount, 9u);
  EXPECT_EQ(n.pSubLoops[0].uiNextLevelCount, 0u);
  ASSERT_EQ(ne->sParallelExperiment.m_uiTaskCount, 1u);
  EXPECT_EQ(ne->sParallelExperiment.m_pTasks[0].uiEventCount, 0u);

  // A grid's rows and columns are not stored: a huge grid reads as a count
  // alone, and copies as one.
  ExpPtr grid = DecodeWritten([](CKvLiteVariantW& w) {
    w.AddUInt32(KV_EXP_XY_DISCR, L"eType");
    w.StartLevel(L"uLoopPars");
    w.AddUInt32(4000000000u, L"uiCount");
    w.EndLevel();
  });
  // Only uiCount is read for the grid, so uiRow stays null instead of being sized by the huge
  // count.
  EXPECT_EQ(grid->uLoopPars.sXYDiscrLoop.uiRow, nullptr);
  SKvExperiment* gridCopy = nullptr;
  // Cloning with sub-levels keeps the 4000000000 count and still leaves the row and column arrays
  // null.
  ASSERT_EQ(KV_ExpClone(&gridCopy, grid.get(), true), 0);
  // ownedCopy takes the clone so that it is freed when the test ends.
  ExpPtr ownedCopy(gridCopy);
  EXPECT_EQ(gridCopy->uLoopPars.sXYDiscrLoop.uiCount, 4000000000u);
  EXPECT_EQ(gridCopy->uLoopPars.sXYDiscrLoop.uiCol, nullptr);

  // A time loop of four billion points keeps its count but no mask that
  // large is made.
  ExpPtr huge = DecodeWritten([](CKvLiteVariantW& w) {
    w.AddUInt32(KV_EXP_TIME, L"eType");
    const uint8_t flags[2] = {0, 0};
    w.AddBytes(flags, 2, L"pItemValid");
    w.StartLevel(L"uLoopPars");
    w.AddUInt32(4000000000u, L"uiCount");
    w.EndLevel();
  });
  // A two-byte mask against four billion items yields no mask, but the count itself is kept.
  EXPECT_EQ(huge->uLoopPars.sTimeLoop.uiCount, 4000000000u);
  EXPECT_EQ(huge->pItemValid, nullptr);
}

TEST(ExperimentLite, NullSubLevelsKeepTheIndexesOfTheOthers) {
  // Three sub-level slots with only slot 1 filled: encoding must keep the empty slots so that the
  // Z stack is still found at index 1.
  ExpPtr parent = kvtest::MakeLevel(KV_EXP_TIME, 2, 0, 3);
  parent->ppNextLevelEx[1] = kvtest::MakeLevel(KV_EXP_ZSTACK, 4).release();
  ExpPtr back = Decode(Encode(*parent));
  ASSERT_EQ(back->uiNextLevelCount, 3u);
  EXPECT_EQ(back->ppNextLevelEx[0], nullptr);
  ASSERT_NE(back->ppNextLevelEx[1], nullptr);
  EXPECT_EQ(back->ppNextLevelEx[1]->uLoopPars.sZStackLoop.uiCount, 4u);
  EXPECT_EQ(back->ppNextLevelEx[2], nullptr);
}

TEST(ExperimentLite, DeepTreesAreReadToTheCap) {
  ExpPtr root = kvtest::NewLevel();
  SKvExperiment* tail = root.get();
  // Builds a chain of 200 nested single-item time loops, each created in slot 0 of the one before.
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(KV_ExpSetupLevel(tail, KV_EXP_TIME, false, 1, 0, 1, 1), 0);
    ASSERT_EQ(KV_ExpCreate(&tail->ppNextLevelEx[0]), 0);
    tail = tail->ppNextLevelEx[0];
  }
  ExpPtr back = Decode(Encode(*root));
  // Decoding stops at the depth cap, so the test only bounds the depth: above 10 and at most
  // KV_EXP_MAX_DEPTH.
  const uint32_t depth = kvtest::CountLevels(*back);
  EXPECT_GT(depth, 10u);
  EXPECT_LE(depth, KV_EXP_MAX_DEPTH);
}

// The writer stores no level below the ones its reader reads: levels past
// the cap take no room.
TEST(ExperimentLite, LevelsPastTheCapAreNotWritten) {
  const Bytes deepest = Encode(*kvtest::Chain(KV_EXP_TIME, KV_EXP_MAX_DEPTH));
  // Eight more levels below the cap add no bytes, so this encoding has the same size as the chain
  // of exactly KV_EXP_MAX_DEPTH levels.
  EXPECT_EQ(Encode(*kvtest::Chain(KV_EXP_TIME, KV_EXP_MAX_DEPTH + 8)).size(), deepest.size());
}

// A tree of the most levels, each loop inside the one before, reads back
// whole, whatever its loops.
class ExperimentLiteDeepest : public testing::TestWithParam<int32_t> {};

TEST_P(ExperimentLiteDeepest, ReadsBackWhole) {
  // Each loop kind in kChainLoopKinds is chained to the full depth; decoding must return all
  // KV_EXP_MAX_DEPTH levels with equal contents.
  const ExpPtr tree = kvtest::Chain(GetParam(), KV_EXP_MAX_DEPTH);
  const ExpPtr back = Decode(Encode(*tree));
  EXPECT_EQ(kvtest::CountLevels(*back), KV_EXP_MAX_DEPTH);
  kvtest::ExpectTreesEqual(*tree, *back, ExpForm::Lite);
}

INSTANTIATE_TEST_SUITE_P(LoopKinds, ExperimentLiteDeepest,
                         testing::ValuesIn(kvtest::kChainLoopKinds));

TEST(ExperimentLite, SpectralLoopWithoutPlanesReadsAsNoChannels) {
  // A spectral loop with a zero count and no planes item decodes with null pPlanes and pAutoFocus;
  // bMergeCameras on its own makes no channels.
  ExpPtr s = DecodeWritten([](CKvLiteVariantW& w) {
    w.AddUInt32(KV_EXP_SPECTRAL, L"eType");
    w.StartLevel(L"uLoopPars");
    w.AddUInt32(0, L"uiCount");
    w.AddBool(true, L"bMergeCameras");
    w.EndLevel();
  });
  EXPECT_EQ(s->uLoopPars.sSpectLoop.uiCount, 0u);
  EXPECT_EQ(s->uLoopPars.sSpectLoop.pPlanes, nullptr);
  EXPECT_EQ(s->uLoopPars.sSpectLoop.pAutoFocus, nullptr);
}

TEST(ExperimentLite, SpectralChannelsFromDescriptions) {
  // Without "pPlanes" the channels are default planes, one per stored point
  // (never more than uiCount), described by the points' "pPlaneDesc".
  SKvPicturePlanes source;
  // Three source planes: plane 1 gets three components and a description and plane 2 a colour, so
  // the later checks can tell the channels apart.
  ASSERT_EQ(source.Create(3, 0), 0);
  source.sPlane[1].uiCompCount = 3;
  source.sPlane[1].sDescription = L"colour";
  source.sPlane[2].uiColor = 0xFF00;
  // The same three points are written once with a matching count and once with a count of four
  // billion; both must read as 3 channels.
  for (uint32_t stored : {3u, 4000000000u}) {
    ExpPtr s = DecodeWritten([&](CKvLiteVariantW& w) {
      w.AddUInt32(KV_EXP_SPECTRAL, L"eType");
      w.StartLevel(L"uLoopPars");
      w.AddUInt32(stored, L"uiCount");
      w.StartLevel(L"Points");
      for (uint32_t i = 0; i < 3; ++i) {
        w.StartLevel(L"");
        w.StartLevel(L"pPlaneDesc");
        // Each point stores the description of source plane i and a Z position of i + 10.
        KV_LiteVariantFromPicturePlaneDescV1_1(&w, &source, i);
        w.EndLevel();
        w.AddInt32(int32_t(i) + 10, L"pZStackPos");
        w.EndLevel();
      }
      w.EndLevel();
      w.EndLevel();
    });
    const SKvExpSpectLoop& loop = s->uLoopPars.sSpectLoop;
    ASSERT_EQ(loop.uiCount, 3u);
    ASSERT_EQ(loop.pPlanes->uiCount, 3u);
    // Plane 1 contributes 3 components and the other two planes 2 between them, giving 5.
    EXPECT_EQ(loop.pPlanes->uiCompCount, 5u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(loop.pPlanes->sPlane[i].uiSampleIndex, i);
    EXPECT_EQ(loop.pPlanes->sPlane[1].sDescription, L"colour");
    EXPECT_EQ(loop.pPlanes->sPlane[2].uiColor, 0xFF00u);
    // pZStackPos[2] is 2 + 10 = 12, the value written for the third point.
    EXPECT_EQ(loop.pZStackPos[2], 12);
  }
}

}  // namespace
