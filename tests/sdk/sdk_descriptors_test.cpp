// The conversions between the SDK's fixed-layout records and the library's
// records.

#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "metadata/experiment.h"
#include "metadata/experiment_navigation.h"
#include "metadata/image_attributes.h"
#include "metadata/image_text_info.h"
#include "metadata/picture_metadata.h"
#include "sdk/kv_file_sdk.h"
#include "sdk/sdk_descriptors.h"

namespace {

// The whole tree goes to KV_ExpDelete when the pointer leaves scope, including when an ASSERT
// returns early.
struct ExperimentDeleter {
  void operator()(SKvExperiment* root) const { KV_ExpDelete(root); }
};
using ExperimentPtr = std::unique_ptr<SKvExperiment, ExperimentDeleter>;

// EXPECT rather than ASSERT, since gtest's ASSERT macros can only return from functions returning
// void.
ExperimentPtr Level(int32_t type, uint32_t items) {
  SKvExperiment* level = nullptr;
  EXPECT_EQ(KV_ExpCreate(&level), KV_OK);
  EXPECT_EQ(KV_ExpSetupLevel(level, type, true, items, 0, 0, 1), KV_OK);
  return ExperimentPtr(level);
}

// Makes child the only sub-level of parent.
void Nest(SKvExperiment* root, uint32_t depth, ExperimentPtr child) {
  // KV_ExpInsertLevel receives the address of a local copy of root, so the caller's pointer is
  // never rewritten. The child is released only after the insert succeeded; a failed ASSERT
  // returns first, and the unique_ptr still frees the child.
  ASSERT_EQ(KV_ExpInsertLevel(&root, child.get(), depth), KV_OK);
  child.release();
}

// 0.876 must become 88 percent, rounded rather than truncated to 87, and come back as 0.88.
TEST(SdkAttributesDesc, CompressionParameterTravelsInPercent) {
  SKvImageAttributes a{};
  a.uiWidth = 640;
  a.uiWidthBytes = 1280;
  a.uiHeight = 480;
  a.uiComp = 1;
  a.uiBpcInMemory = 16;
  a.uiBpcSignificant = 12;
  a.uiSequenceCount = 7;
  a.eCompression = 1;
  a.dCompressionParam = 0.876;
  SKvAttributesDesc desc{};
  ASSERT_EQ(AttributesToDesc(&desc, &a), KV_OK);
  EXPECT_EQ(desc.uiCompressionParam, 88u);
  EXPECT_EQ(desc.uiBpcSignificant, 12u);
  EXPECT_EQ(desc.uiSequenceCount, 7u);

  SKvImageAttributes back{};
  // A tile width already in the target is expected to be replaced by the descriptor's 0, not kept.
  back.uiTileWidth = 5;
  ASSERT_EQ(DescToAttributes(&back, &desc), KV_OK);
  EXPECT_DOUBLE_EQ(back.dCompressionParam, 0.88);
  // ePixelType was set on neither side, yet 1 is expected: the conversion derives it itself.
  EXPECT_EQ(back.ePixelType, 1);
  EXPECT_EQ(back.uiTileWidth, 0u);
  EXPECT_EQ(back.eCompression, 1);
  EXPECT_EQ(back.uiBpcInMemory, 16u);
}

// Negative, NaN and zero parameters give 0 percent. 1e12 (1e14 percent) and infinity exceed uint32
// and must give UINT32_MAX rather than wrap.
TEST(SdkAttributesDesc, ParametersWithoutAPercentAreHeldAtTheEnds) {
  const struct {
    double param;
    uint32_t percent;
  } cases[] = {{-1.0, 0},
               {std::numeric_limits<double>::quiet_NaN(), 0},
               {1e12, UINT32_MAX},
               {std::numeric_limits<double>::infinity(), UINT32_MAX},
               {0.0, 0}};
  for (const auto& c : cases) {
    SKvImageAttributes a{};
    a.dCompressionParam = c.param;
    SKvAttributesDesc desc{};
    ASSERT_EQ(AttributesToDesc(&desc, &a), KV_OK);
    EXPECT_EQ(desc.uiCompressionParam, c.percent) << c.param;
  }
}

TEST(SdkAttributesDesc, UnknownCompressionKindIsRefused) {
  SKvAttributesDesc desc{};
  desc.uiWidth = 9;
  desc.uiCompression = 3;
  SKvImageAttributes a{};
  a.uiWidth = 4;
  EXPECT_EQ(DescToAttributes(&a, &desc), KV_ERR_ARGUMENT);
  // The refused call must leave the target untouched: width stays 4 rather than taking the
  // descriptor's 9.
  EXPECT_EQ(a.uiWidth, 4u);
  desc.uiCompression = 0xFFFFFFFF;
  EXPECT_EQ(DescToAttributes(&a, &desc), KV_ERR_ARGUMENT);
}

TEST(SdkTextInfoDesc, TextsAreCutToTheirFieldsBothWays) {
  SKvImageTextInfo text;
  text.sAuthor = std::wstring(300, L'a').c_str();
  text.sDescription = std::wstring(5000, L'd').c_str();
  text.sOptics = L"optics";
  auto desc = std::make_unique<SKvTextInfoDesc>();
  ASSERT_EQ(TextInfoToDesc(desc.get(), &text), KV_OK);
  // 300 and 5000 characters come out as 255 and 4095, each still ending in a terminator.
  EXPECT_EQ(std::wcslen(desc->wsAuthor), 255u);
  EXPECT_EQ(std::wcslen(desc->wsDescription), 4095u);
  EXPECT_STREQ(desc->wsOptics, L"optics");

  // Fields the caller did not terminate are read only within themselves.
  std::wmemset(desc->wsImageID, L'x', 256);
  SKvImageTextInfo back;
  ASSERT_EQ(DescToTextInfo(&back, desc.get()), KV_OK);
  // An ImageID filled to 256 characters with no terminator comes back as exactly 256.
  EXPECT_EQ(back.sImageID.GetLength(), 256);
  EXPECT_EQ(back.sAuthor.GetLength(), 255);
  EXPECT_STREQ(back.sOptics.GetString(), L"optics");
}

// The tree is time(10) > XY(3) > spectral(2) > Z(5). The spectral level is skipped, so the record
// holds three loops, typed 0, 1 and 2, with each loop's period or Z step as dStep.
TEST(SdkExperimentDesc, LoopsAlongTheFirstBranchWithoutSpectralLevels) {
  ExperimentPtr root = Level(KV_EXP_TIME, 10);
  root->uLoopPars.sTimeLoop.dPeriod = 100.0;
  Nest(root.get(), 1, Level(KV_EXP_XY_POS, 3));
  Nest(root.get(), 2, Level(KV_EXP_SPECTRAL, 2));
  ExperimentPtr z = Level(KV_EXP_ZSTACK, 5);
  z->uLoopPars.sZStackLoop.dZStep = 0.5;
  Nest(root.get(), 3, std::move(z));

  SKvExperimentDesc desc{};
  ASSERT_EQ(ExperimentToDesc(root.get(), &desc), KV_OK);
  ASSERT_EQ(desc.uiLoopCount, 3u);
  EXPECT_EQ(desc.sLoop[0].uiType, 0u);
  EXPECT_EQ(desc.sLoop[0].uiCount, 10u);
  EXPECT_DOUBLE_EQ(desc.sLoop[0].dStep, 100.0);
  EXPECT_EQ(desc.sLoop[1].uiType, 1u);
  EXPECT_EQ(desc.sLoop[1].uiCount, 3u);
  EXPECT_EQ(desc.sLoop[2].uiType, 2u);
  EXPECT_EQ(desc.sLoop[2].uiCount, 5u);
  EXPECT_DOUBLE_EQ(desc.sLoop[2].dStep, 0.5);

  SKvLoopPosDesc pos{};
  pos.uiLoopPos[KV_SDK_LOOP_TIME] = 2;
  pos.uiLoopPos[KV_SDK_LOOP_XY] = 1;
  pos.uiLoopPos[KV_SDK_LOOP_Z] = 4;
  // With Z innermost, the index is ((2 × 3) + 1) × 5 + 4 = 39.
  EXPECT_EQ(SeqIndexFromLoopPos(&desc, pos.uiLoopPos), 39u);
  SKvLoopPosDesc back;
  // Every slot starts at 77, so reading 0 in slot 7 shows that slots without a loop are cleared.
  std::fill(std::begin(back.uiLoopPos), std::end(back.uiLoopPos), 77u);
  LoopPosFromSeqIndex(&desc, 39, back.uiLoopPos);
  EXPECT_EQ(back.uiLoopPos[0], 2u);
  EXPECT_EQ(back.uiLoopPos[1], 1u);
  EXPECT_EQ(back.uiLoopPos[2], 4u);
  EXPECT_EQ(back.uiLoopPos[7], 0u);

  std::unique_ptr<SKvLoopDesc> one(LevelToLoopDesc(root.get()));
  ASSERT_TRUE(one);
  // The count is the root's own 10.
  EXPECT_EQ(one->uiCount, 10u);

  SKvExperimentDesc none{};
  none.uiLoopCount = 5;
  // A null experiment gives zero loops, overwriting the 5 already in the record.
  ASSERT_EQ(ExperimentToDesc(nullptr, &none), KV_OK);
  EXPECT_EQ(none.uiLoopCount, 0u);
}

TEST(SdkExperimentDesc, CallerRecordsAreReadWithinTheirRoom) {
  // Loop kinds past the position record and loop counts past the record's
  // room are never used as indexes.
  SKvExperimentDesc desc{};
  // 1000 loops exceed the sLoop array. The type 0x7FFFFFFF in loop 0 lies past the eight position
  // slots. Every other loop is type 1 with 2 items.
  desc.uiLoopCount = 1000;
  for (SKvLoopDesc& loop : desc.sLoop) loop = SKvLoopDesc{1, 2, 0.0};
  desc.sLoop[0] = SKvLoopDesc{0x7FFFFFFF, 3, 0.0};
  uint32_t pos[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  SeqIndexFromLoopPos(&desc, pos);
  uint32_t out[8];
  LoopPosFromSeqIndex(&desc, 12345, out);
  EXPECT_EQ(out[0], 0u);  // no time loop

  SKvExperiment* root = nullptr;
  // The same record is refused outright, and no tree is handed back.
  EXPECT_EQ(DescToExperiment(&desc, &root), KV_ERR_ARGUMENT);
  EXPECT_EQ(root, nullptr);
}

TEST(SdkExperimentDesc, LoopDescriptionsBuildLevels) {
  SKvExperiment* level = nullptr;
  const SKvLoopDesc z{KV_SDK_LOOP_Z, 5, 0.5};
  ASSERT_EQ(LoopDescToLevel(&z, &level), KV_OK);
  ExperimentPtr owned(level);
  ASSERT_EQ(level->eType, KV_EXP_ZSTACK);
  const SKvExpZStackLoop& stack = level->uLoopPars.sZStackLoop;
  // Five items 0.5 apart span (5 − 1) × 0.5 = 2, centred on home 0, giving −1 to 1.
  EXPECT_DOUBLE_EQ(stack.dZLow, -1.0);
  EXPECT_DOUBLE_EQ(stack.dZHigh, 1.0);
  EXPECT_DOUBLE_EQ(stack.dZHome, 0.0);
  EXPECT_EQ(stack.iType, 2);

  // An empty loop spans nothing (no wrapped count - 1).
  const SKvLoopDesc empty{KV_SDK_LOOP_TIME, 0, 10.0};
  SKvExperiment* time = nullptr;
  ASSERT_EQ(LoopDescToLevel(&empty, &time), KV_OK);
  ExperimentPtr ownedTime(time);
  EXPECT_DOUBLE_EQ(time->uLoopPars.sTimeLoop.dDuration, 0.0);

  const SKvLoopDesc other{KV_SDK_LOOP_OTHER, 2, 0.0};
  SKvExperiment* none = nullptr;
  // An OTHER loop has no level kind and is refused, with the output left null.
  EXPECT_EQ(LoopDescToLevel(&other, &none), KV_ERR_ARGUMENT);
  EXPECT_EQ(none, nullptr);

  // An XY loop of more points than a file is given is an error, not a
  // half-made level.
  const SKvLoopDesc huge{KV_SDK_LOOP_XY, 0xFFFFFFFF, 0.0};
  SKvExperiment* xy = nullptr;
  EXPECT_EQ(LoopDescToLevel(&huge, &xy), KV_ERR_ARGUMENT);
  EXPECT_EQ(xy, nullptr);

  SKvExperimentDesc desc{};
  desc.uiLoopCount = 2;
  desc.sLoop[0] = SKvLoopDesc{KV_SDK_LOOP_TIME, 10, 100.0};
  desc.sLoop[1] = SKvLoopDesc{KV_SDK_LOOP_Z, 5, 0.5};
  SKvExperiment* root = nullptr;
  ASSERT_EQ(DescToExperiment(&desc, &root), KV_OK);
  ExperimentPtr tree(root);
  EXPECT_EQ(root->eType, KV_EXP_TIME);
  // 10 items at a 100 period span (10 − 1) × 100 = 900.
  EXPECT_DOUBLE_EQ(root->uLoopPars.sTimeLoop.dDuration, 900.0);
  ASSERT_EQ(root->uiNextLevelCount, 1u);
  EXPECT_EQ(root->ppNextLevelEx[0]->eType, KV_EXP_ZSTACK);

  // One bad type in the second loop refuses the whole record and yields no partial tree.
  desc.sLoop[1].uiType = 9;
  SKvExperiment* refused = nullptr;
  EXPECT_EQ(DescToExperiment(&desc, &refused), KV_ERR_ARGUMENT);
  EXPECT_EQ(refused, nullptr);
}

// Loops are taken while sequence indexes number their frames (a loop of 0
// items counting as one) and a file can hold their XY points; the mask that
// enables every item is kept for loops of common length only.
TEST(SdkExperimentDesc, LoopsAreBoundedByWhatAFileHolds) {
  // 65535 × 65537 = 2^32 − 1 frames fit exactly, while 65536 × 65536 = 2^32 does not. A 0-item
  // time loop counts as one for the bound, so 1 × UINT32_MAX is accepted though its sequence count
  // is 0; adding a 2-item Z loop doubles it past the bound. frames is the expected sequence count.
  struct Case {
    std::vector<SKvLoopDesc> loops;
    int rc;
    uint32_t frames;
  } cases[] = {
      {{{KV_SDK_LOOP_Z, 65535, 1.0}, {KV_SDK_LOOP_TIME, 65537, 1.0}}, KV_OK, UINT32_MAX},
      {{{KV_SDK_LOOP_TIME, 65536, 1.0}, {KV_SDK_LOOP_Z, 65536, 1.0}}, KV_ERR_ARGUMENT, 0},
      {{{KV_SDK_LOOP_TIME, 0, 1.0}, {KV_SDK_LOOP_Z, UINT32_MAX, 1.0}}, KV_OK, 0},
      {{{KV_SDK_LOOP_TIME, 0, 1.0}, {KV_SDK_LOOP_Z, UINT32_MAX, 1.0}, {KV_SDK_LOOP_Z, 2, 1.0}},
       KV_ERR_ARGUMENT,
       0},
      {{{KV_SDK_LOOP_XY, KV_SDK_MAX_XY_POSITIONS, 0.0}}, KV_OK, KV_SDK_MAX_XY_POSITIONS},
      {{{KV_SDK_LOOP_XY, KV_SDK_MAX_XY_POSITIONS + 1, 0.0}}, KV_ERR_ARGUMENT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loops[0].uiCount);
    SKvExperimentDesc desc{};
    desc.uiLoopCount = uint32_t(c.loops.size());
    for (size_t i = 0; i < c.loops.size(); ++i) desc.sLoop[i] = c.loops[i];
    SKvExperiment* root = nullptr;
    ASSERT_EQ(DescToExperiment(&desc, &root), c.rc);
    ExperimentPtr tree(root);
    if (c.rc != KV_OK) {
      EXPECT_EQ(root, nullptr);
      continue;
    }
    EXPECT_EQ(KV_ExpGetSequenceCount(root), c.frames);
    uint32_t depth = 0;
    // The walk follows branch 0 only, and the depth check afterwards shows that no extra level was
    // built.
    for (const SKvExperiment* level = root; level != nullptr; level = KV_ExpNextLevel(level, 0)) {
      const uint32_t items = c.loops[depth++].uiCount;
      // The per-item mask is expected only for loops of 1 to 65536 items.
      EXPECT_EQ(level->pItemValid != nullptr, items != 0 && items <= 65536) << depth;
      EXPECT_EQ(KV_ExpGetLoopSize(level), items) << depth;
    }
    EXPECT_EQ(depth, c.loops.size());
  }
}

SKvPictureMetadata MetadataWithPlanes(uint32_t planes) {
  SKvPictureMetadata md;
  md.dTimeAbsolute = 1234.5;
  md.dTemperK = 300.0;
  md.dCalibration = 0.25;
  md.bCalibrated = true;
  // 400 characters, more than the record's objective field takes.
  md.wsObjectiveName = std::wstring(400, L'o').c_str();
  EXPECT_EQ(md.sPicturePlanes.Create(planes, 1), KV_OK);
  // The component count is set to match the plane count.
  md.sPicturePlanes.uiCompCount = planes;
  for (uint32_t i = 0; i < planes; ++i) {
    md.sPicturePlanes.sPlane[i].uiColor = i;
    md.sPicturePlanes.sPlane[i].sDescription = (L"ch" + std::to_wstring(i)).c_str();
  }
  return md;
}

TEST(SdkMetadataDesc, ChannelsBeyondTheRecordAreCountedNotWritten) {
  const SKvPictureMetadata md = MetadataWithPlanes(300);
  auto desc = std::make_unique<SKvMetadataDescEx>();
  ASSERT_EQ(MetadataToDescEx(&md, desc.get()), KV_OK);
  // All 300 planes are counted, though the record carries fewer channels.
  EXPECT_EQ(desc->uiPlaneCount, 300u);
  EXPECT_EQ(std::wcslen(desc->wsObjectiveName), 255u);
  EXPECT_DOUBLE_EQ(desc->dTemperK, 300.0);
  EXPECT_DOUBLE_EQ(desc->dCalibration, 0.25);
  EXPECT_STREQ(desc->sChannel[255].wsDescription, L"ch255");
  // A plane without filters or probe bands.
  EXPECT_DOUBLE_EQ(desc->sChannel[0].dFilterEmissionLow, -1.0);
  EXPECT_DOUBLE_EQ(desc->sChannel[0].dEmissionPeak, -1.0);

  SKvPictureMetadata back;
  ASSERT_EQ(DescExToMetadata(desc.get(), &back), KV_OK);
  EXPECT_EQ(back.sPicturePlanes.uiCount, 300u);
  EXPECT_STREQ(back.sPicturePlanes.sPlane[255].sDescription.GetString(), L"ch255");
  // Channel 255 is the last one carried; plane 256 comes back empty.
  EXPECT_TRUE(back.sPicturePlanes.sPlane[256].sDescription.IsEmpty());
  EXPECT_TRUE(back.bCalibrated);

  auto plain = std::make_unique<SKvMetadataDesc>();
  SKvPictureMetadata uncalibrated = MetadataWithPlanes(1);
  uncalibrated.bCalibrated = false;
  ASSERT_EQ(MetadataToDesc(&uncalibrated, plain.get()), KV_OK);
  // An uncalibrated picture reports 0, not its 0.25.
  EXPECT_DOUBLE_EQ(plain->dCalibration, 0.0);
  EXPECT_DOUBLE_EQ(plain->sChannel[0].dEmissionWavelength, -1.0);
}

TEST(SdkMetadataDesc, BandsBecomeFiltersAndProbe) {
  auto desc = std::make_unique<SKvMetadataDescEx>();
  desc->uiPlaneCount = 1;
  desc->uiCompCount = 1;
  desc->dCalibration = std::numeric_limits<double>::quiet_NaN();
  SKvChannelDescEx& ch = desc->sChannel[0];
  ch.uiCompCount = 1;
  ch.uiColor = 0x00FF00;
  std::wmemset(ch.wsDescription, L'n', 256);  // not terminated
  // An excitation band of −1 yields no excitation spectrum, while the 500–550 emission band yields
  // a two-point spectrum. The two filter bands become filters named Excitation and Emission under
  // a probe named Dye.
  ch.dExcitationLow = ch.dExcitationHigh = -1.0;
  ch.dEmissionLow = 500.0;
  ch.dEmissionHigh = 550.0;
  ch.dFilterExcitationLow = 470.0;
  ch.dFilterExcitationHigh = 490.0;
  ch.dFilterEmissionLow = 510.0;
  ch.dFilterEmissionHigh = 540.0;
  SKvPictureMetadata md;
  ASSERT_EQ(DescExToMetadata(desc.get(), &md), KV_OK);
  EXPECT_TRUE(md.bCalibrated);  // a NaN counts as calibrated
  const SKvPicturePlaneDesc& plane = md.sPicturePlanes.sPlane[0];
  EXPECT_EQ(plane.sDescription.GetLength(), 256);
  EXPECT_STREQ(plane.pFluorescentProbe.m_sName.GetString(), L"Dye");
  EXPECT_EQ(plane.pFluorescentProbe.m_ExcitationSpectrum.GetCount(), 0u);
  EXPECT_EQ(plane.pFluorescentProbe.m_EmissionSpectrum.GetCount(), 2u);
  ASSERT_EQ(plane.pFilterPath.GetCount(), 2u);
  EXPECT_STREQ(plane.pFilterPath.GetFilter(0)->m_sName.GetString(), L"Excitation");
  EXPECT_STREQ(plane.pFilterPath.GetFilter(1)->m_sName.GetString(), L"Emission");

  SKvChannelDescEx again{};
  ASSERT_EQ(PlaneToChannelDescEx(&again, &plane), KV_OK);
  EXPECT_DOUBLE_EQ(again.dFilterEmissionLow, 510.0);
  EXPECT_DOUBLE_EQ(again.dFilterEmissionHigh, 540.0);
  EXPECT_DOUBLE_EQ(again.dFilterExcitationLow, 470.0);
  EXPECT_DOUBLE_EQ(again.dEmissionLow, 500.0);
  EXPECT_DOUBLE_EQ(again.dEmissionHigh, 550.0);
  // The unterminated 256-character description survives into the plane but is cut to 255 in the
  // record.
  EXPECT_EQ(std::wcslen(again.wsDescription), 255u);

  SKvChannelDesc simple{};
  ASSERT_EQ(PlaneToChannelDesc(&simple, &plane), KV_OK);
  // The single emission line is the midpoint of the 500–550 band.
  EXPECT_DOUBLE_EQ(simple.dEmissionWavelength, 525.0);
}

TEST(SdkMetadataDesc, PlainDescriptionKeepsTemperatureAndEmissionLine) {
  auto desc = std::make_unique<SKvMetadataDesc>();
  desc->uiPlaneCount = 2;
  desc->uiCompCount = 2;
  desc->dCalibration = 0.5;
  std::wcscpy(desc->wsObjectiveName, L"Objective 10x");
  desc->sChannel[0].dEmissionWavelength = 525.0;
  std::wcscpy(desc->sChannel[1].wsDescription, L"second");
  SKvPictureMetadata md;
  md.dTemperK = 290.0;
  ASSERT_EQ(DescToMetadata(desc.get(), &md), KV_OK);
  // DescToMetadata is expected to leave the target's preset 290 as it was.
  EXPECT_DOUBLE_EQ(md.dTemperK, 290.0);
  EXPECT_TRUE(md.bCalibrated);
  EXPECT_STREQ(md.wsObjectiveName.GetString(), L"Objective 10x");
  ASSERT_EQ(md.sPicturePlanes.uiCount, 2u);
  EXPECT_STREQ(md.sPicturePlanes.sPlane[1].sDescription.GetString(), L"second");

  auto back = std::make_unique<SKvMetadataDesc>();
  ASSERT_EQ(MetadataToDesc(&md, back.get()), KV_OK);
  EXPECT_EQ(back->uiPlaneCount, 2u);
  EXPECT_DOUBLE_EQ(back->dCalibration, 0.5);
  EXPECT_DOUBLE_EQ(back->sChannel[0].dEmissionWavelength, 525.0);
}

TEST(SdkPictureDesc, RowBytesRefuseRowsWithoutA32BitSize) {
  // 3 pixels × 3 one-byte components make 9 bytes, padded to 12; 7 × 2 bytes make 14, padded to
  // 16.
  EXPECT_EQ(PictureRowBytes(3, 8, 3), 12u);
  EXPECT_EQ(PictureRowBytes(7, 16, 1), 16u);
  // 2^31 pixels × 2 bytes make 2^32 bytes, too many for 32 bits, so the result is 0.
  EXPECT_EQ(PictureRowBytes(0x80000000u, 8, 2), 0u);
  EXPECT_EQ(PictureRowBytes(0xFFFFFFFFu, 64, 0xFFFFFFFFu), 0u);
  // A 65-bit component is refused too, although the row would be small.
  EXPECT_EQ(PictureRowBytes(10, 65, 1), 0u);
}

}  // namespace
