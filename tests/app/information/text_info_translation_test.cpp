// Placeholder expansion of image free texts: the symbol registry, the
// expansions, the metadata report and the merge with default templates.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/information/metadata_report.h"
#include "app/information/text_info_translator.h"
#include "metadata/experiment.h"
#include "metadata/optical_filter_spectrum.h"
#include "metadata/picture_metadata.h"

namespace {

// Copies the characters into a std::wstring so EXPECT_EQ can compare and print them.
std::wstring Str(const CKvStringW& s) {
  return s.GetString();
}

// Levels are reached from root through ppNextLevelEx[0]; the destructor deletes only root.
struct Tree {
  SKvExperiment* root = nullptr;
  ~Tree() { KV_ExpDelete(root); }
  // Adds a level below the last one (or the root); set loop parameters
  // once the tree is complete.
  SKvExperiment* Add(int32_t type, uint32_t items) {
    SKvExperiment* level = nullptr;
    KV_ExpCreate(&level);
    KV_ExpSetupLevel(level, type, true, items, 0, 0, 0);
    if (root == nullptr) {
      root = level;
    } else {
      // Follows the first child until a level with no next levels, the current innermost one.
      SKvExperiment* last = root;
      while (last->uiNextLevelCount > 0) last = last->ppNextLevelEx[0];
      // Sets the innermost level up again with its own type and count but 1 next level, giving the
      // slot the new level goes into.
      KV_ExpSetupLevel(last, last->eType, true, last->uLoopPars.sGenericLoop.uiCount, 0, 1, 0);
      last->ppNextLevelEx[0] = level;
      level->uiRepeatCount = 1;
    }
    return level;
  }
};

// Every plane gets the same modality and a name Ch1, Ch2 and so on; the total component count is
// zeroed and rebuilt as the sum, so {1, 1} gives 2.
void Planes(SKvPictureMetadata& md, const std::vector<uint32_t>& comps, uint64_t modality = 0) {
  md.sPicturePlanes.Create(uint32_t(comps.size()), 0);
  md.sPicturePlanes.uiCompCount = 0;
  for (size_t i = 0; i < comps.size(); ++i) {
    md.sPicturePlanes.sPlane[i].uiCompCount = comps[i];
    md.sPicturePlanes.sPlane[i].uiModalityMask = modality;
    md.sPicturePlanes.sPlane[i].sDescription = (L"Ch" + std::to_wstring(i + 1)).c_str();
    md.sPicturePlanes.uiCompCount += comps[i];
  }
}

// Translate starts the output from previous, the text that %KEEP_INFO% brings back.
class Translation : public ::testing::Test {
 protected:
  std::wstring Translate(const wchar_t* text, const SKvPictureMetadata* md = nullptr,
                         const SKvExperiment* exp = nullptr, const wchar_t* previous = L"") {
    CKvStringW out = previous;
    translator.TranslateTextInfo(&out, text, md, exp);
    return Str(out);
  }
  NDTextInfoTranslator translator;
};

TEST_F(Translation, RegistryHoldsTheSeventeenSymbolsInOrder) {
  // Symbols are looked up by id, not position: id 16 is unused while 17 is %TIME%.
  EXPECT_EQ(translator.infoSymbolCount(), 17u);
  EXPECT_EQ(translator.GetInfoSymbol(16), nullptr);
  ASSERT_NE(translator.GetInfoSymbol(17), nullptr);
  EXPECT_EQ(Str(translator.GetInfoSymbol(17)->m_TextID), L"%TIME%");
  EXPECT_EQ(translator.GetInfoSymbol(13)->m_Flags, 0x14u);
  // An eighteenth registration is refused with the consistency report.
  testing::internal::CaptureStdout();
  // A registration beyond the seventeen is refused: it prints "\nFailure!" to stdout and leaves
  // the registry as it was.
  translator.RegisterInfoSymbol(40, L"%EXTRA%", L"extra", 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nFailure!");
  EXPECT_EQ(translator.infoSymbolCount(), 17u);
  EXPECT_EQ(translator.GetInfoSymbol(40), nullptr);
  translator.UnregisterInfoSymbols();
  EXPECT_EQ(translator.infoSymbolCount(), 0u);
  // With no symbols registered a placeholder stays as written.
  EXPECT_EQ(Translate(L"%UNIT%"), L"%UNIT%");
}

TEST_F(Translation, ExpandsPlaceholdersFromTheMetadata) {
  SKvPictureMetadata uncalibrated;
  uncalibrated.wsObjectiveName = L"Oil 60x/1.40";
  uncalibrated.dXPos = 1.5;
  SKvPictureMetadata calibrated;
  calibrated.bCalibrated = true;
  calibrated.dCalibration = 0.1;
  calibrated.dAspect = 1.25;
  // Unknown or unclosed placeholders and a lone % stay as written, a repeated placeholder expands
  // each time, and with no metadata a metadata placeholder expands to nothing.
  struct Case {
    const wchar_t* text;
    const SKvPictureMetadata* md;
    std::wstring expected;
  } cases[] = {
      {L"plain text, 100% sure", &uncalibrated, L"plain text, 100% sure"},
      {L"%FOO% and %OBJ", &uncalibrated, L"%FOO% and %OBJ"},
      {L"%OBJECTIVE% | %OBJECTIVE%", &uncalibrated, L"Oil 60x/1.40 | Oil 60x/1.40"},
      {L"%EMPTY%", &uncalibrated, L""},
      {L"%CALIBRATION%/%ASPECT%/%UNIT%", &uncalibrated, L"Uncalibrated/1.0/pixel"},
      {L"%CALIBRATION%/%ASPECT%/%UNIT%", &calibrated, L"/1.2500/pixel"},
      {L"%CAMERA%\r\n%CAMERA_SETTINGS%", &uncalibrated, L"\r\n"},
      {L"%TIME%%DATE%%USER%%MEAS_FRAME%%SAMPLE_NUMBER%", &uncalibrated, L""},
      {L"%STAGE_POS_X%", &uncalibrated, L"X = 1.500000"},
      {L"%OBJECTIVE%", nullptr, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(Translate(c.text, c.md), c.expected) << c.text;
}

TEST_F(Translation, ExpansionsHoldingTheirOwnPlaceholderEnd) {
  SKvPictureMetadata md;
  md.wsObjectiveName = L"<%OBJECTIVE%>";
  // An expansion that contains its own placeholder is not expanded again.
  EXPECT_EQ(Translate(L"%OBJECTIVE%", &md), L"<%OBJECTIVE%>");
  // %KEEP_INFO% inserts the output's previous text, here [%KEEP_INFO%], which is not expanded a
  // second time.
  EXPECT_EQ(Translate(L"a %KEEP_INFO% b", &md, nullptr, L"[%KEEP_INFO%]"), L"a [%KEEP_INFO%] b");
  // Text inserted for an earlier symbol is searched for later ones, and a
  // format directive from the file stays text.
  md.wsObjectiveName = L"%UNIT% %s %n";
  EXPECT_EQ(Translate(L"%OBJECTIVE%", &md), L"pixel %s %n");
}

TEST_F(Translation, MergesDefaultsAndTakesBackEdits) {
  SKvPictureMetadata md;
  md.wsObjectiveName = L"20x";
  SKvImageTextInfo info;
  // Starts from cleared fields, then sets the author and marks optics with kTextInfoEmpty.
  NDTextInfoTranslator::ClearImageTextInfoInit(&info);
  info.sAuthor = L"Ann";
  info.sOptics = kTextInfoEmpty;
  SKvImageTextInfo out;
  // With false, a field marked empty takes its default template expanded, optics becoming the
  // objective 20x, while a field with text keeps it.
  translator.AddDefaultsToTextInfo(&out, &info, &translator.defaultTextInfo(), false, &md, nullptr);
  EXPECT_EQ(Str(out.sOptics), L"20x");
  EXPECT_EQ(Str(out.sAuthor), L"Ann");
  EXPECT_EQ(Str(out.sGroup), L"");
  // With true the author comes out as its empty default, so the field's own text no longer wins.
  translator.AddDefaultsToTextInfo(&out, &info, &translator.defaultTextInfo(), true, &md, nullptr);
  EXPECT_EQ(Str(out.sAuthor), L"");

  // Editing one shown field takes it back; the others keep their templates.
  SKvImageTextInfo edited;
  translator.AddDefaultsToTextInfo(&edited, &info, &translator.defaultTextInfo(), false, &md,
                                   nullptr);
  edited.sGroup = L"B";
  // Only the group, whose shown text differs, is written back; optics keeps its empty marker
  // rather than the expanded 20x.
  translator.UpdateImageTextInfo(&info, &edited, &translator.defaultTextInfo(), &md, nullptr);
  EXPECT_EQ(Str(info.sGroup), L"B");
  EXPECT_EQ(Str(info.sOptics), kTextInfoEmpty);

  SKvImageTextInfo cleared;
  // Every field of the result is the empty marker, also those that held text in info.
  NDTextInfoTranslator::ClearImageTextInfo(&cleared, &info);
  EXPECT_EQ(Str(cleared.sGroup), kTextInfoEmpty);
  EXPECT_EQ(Str(cleared.sAuthor), kTextInfoEmpty);
}

TEST(MetadataReport, ListsLoopsOpticsAndPlanes) {
  Tree tree;
  SKvExperiment* time = tree.Add(KV_EXP_TIME, 10);
  SKvExperiment* z = tree.Add(KV_EXP_ZSTACK, 5);
  // A period of 0 reports the loop as equidistant, and the duration 90000 is listed as 90.00 s.
  time->uLoopPars.sTimeLoop.dPeriod = 0.0;
  time->uLoopPars.sTimeLoop.dDuration = 90000.0;
  z->uLoopPars.sZStackLoop.dZStep = 0.5;
  SKvPictureMetadata md;
  md.dObjectiveNA = 1.4;
  // Mask 0x3 lists as Widefield Fluorescence, Brightfield; the emission spectrum, symmetric about
  // 520, reports 520.0 nm.
  Planes(md, {1}, 0x3);
  const double wavelengths[] = {500, 510, 520, 530, 540};
  const double values[] = {0, 0.5, 1, 0.5, 0};
  *md.sPicturePlanes.sPlane[0].pFluorescentProbe.GetEmissionSpectrum() =
      CKvOpticalFilterSpectrum(wavelengths, values, 5);
  const std::wstring report = Str(kv::detail::MetadataReport(md, tree.root));
  EXPECT_EQ(report.rfind(L"Dimensions: T(10) x Z(5)\r\nNumerical Aperture: 1.40\r\n", 0), 0u)
      << report;
  // One plane: no header, its name, components, modality and emission.
  EXPECT_NE(report.find(L" Name: Ch1\r\n Component Count: 1\r\n"
                        L" Modality: Widefield Fluorescence, Brightfield\r\n"
                        L" Emission Wavelength: 520.0 nm\r\n"),
            std::wstring::npos)
      << report;
  // A single plane is listed without a Plane # header.
  EXPECT_EQ(report.find(L"Plane #"), std::wstring::npos);
  EXPECT_NE(report.find(L"Time Loop: 10\r\n- Equidistant (Duration 90.00 s)\r\n"
                        L"Z Stack Loop: 5\r\n- Step 0.50 \u00B5m\r\n"),
            std::wstring::npos)
      << report;

  // Two planes get their headers; one RGB plane lists nothing.
  Planes(md, {1, 1});
  // Without an experiment there is no Dimensions line.
  const std::wstring two = Str(kv::detail::MetadataReport(md, nullptr));
  EXPECT_NE(two.find(L"Number of Picture Planes: 2\r\nPlane #1:\r\n Name: Ch1\r\n"),
            std::wstring::npos);
  EXPECT_NE(two.find(L"Plane #2:\r\n Name: Ch2\r\n Component Count: 1\r\n Modality: Unknown\r\n"),
            std::wstring::npos);
  EXPECT_EQ(two.find(L"Dimensions"), std::wstring::npos);
  // One plane of three components leaves only the numerical aperture line.
  Planes(md, {3});
  EXPECT_EQ(Str(kv::detail::MetadataReport(md, nullptr)), L"Numerical Aperture: 1.40\r\n");
}

TEST(MetadataReport, ModalityNamesWrapAfterTwoALine) {
  // Names are joined with commas, and after the second one a line break and an indent of eleven
  // spaces follow; a bit with no name gives Unknown.
  EXPECT_EQ(Str(kv::detail::ModalityText(0x33)),
            L"Widefield Fluorescence, Brightfield, \r\n           Phase Contrast, DI Contrast");
  EXPECT_EQ(Str(kv::detail::ModalityText((1u << 1) | (1u << 4) | (1u << 5))),
            L"Brightfield, Phase Contrast, \r\n           DI Contrast");
  EXPECT_EQ(Str(kv::detail::ModalityText(uint64_t{1} << 40)), L"Unknown");
}

}  // namespace
