// Auto-contrast of spectral documents: at open, on "Auto" and continuously
// with the plane, the spectral gains and offsets and the transmitted
// windows must be those computed here from the planes the file stores.

#include <gtest/gtest.h>

#include "app/document/hlv_document.h"
#include "lut/lut_param.h"
#include "support/open_document.h"
#include "support/spectral_levels.h"

namespace {

using kvtest::DocFileDesc;

constexpr uint32_t kSpectral = 4;  // components 0..3; component 4 is transmitted

struct Spectral {
  SKvImageAttributes file{};  // as the file holds its planes
  std::unique_ptr<HLVDocument> doc;
};

Spectral OpenSpectral(const kvtest::TempDir& dir, const DocFileDesc& desc) {
  Spectral s;
  const std::string path = dir.file("spectral.nd2");
  s.file = kvtest::WriteDocFile(path, desc);
  s.doc = std::make_unique<HLVDocument>();
  int32_t error = 0;
  if (!s.doc->readFromURL(path, kND2DocumentType, &error)) s.doc.reset();
  return s;
}

double Gain(HLVDocument& doc, uint32_t group) {
  return doc.luts()->lutParam()->sLutDataSpectral.GetGain(group);
}

double Offset(HLVDocument& doc, uint32_t group) {
  return doc.luts()->lutParam()->sLutDataSpectral.GetOffset(group);
}

void ExpectGain(HLVDocument& doc, uint32_t group, double expected) {
  EXPECT_NEAR(Gain(doc, group), expected, 1e-4 * expected) << "group " << group;
}

// Integer samples, also 8 significant bits held in 16: one gain for the
// true-colour mix of the visible spectral channels, the transmitted channel
// its own window; hiding a channel and "Auto" leave it out; continuous
// auto-contrast follows the plane.
TEST(DocumentSpectralContrast, IntegerGainsFollowTheVisibleMixAndThePlane) {
  const std::vector<uint32_t> colours = kvtest::SpectralColours(kSpectral + 1);
  for (auto [bits, inMemory] : {std::pair<uint8_t, uint8_t>{12, 16}, {8, 16}, {8, 8}}) {
    SCOPED_TRACE(std::to_string(bits) + " of " + std::to_string(inMemory));
    kvtest::TempDir dir;
    Spectral s = OpenSpectral(dir, kvtest::SpectralDesc(bits, inMemory, kSpectral, 1));
    ASSERT_TRUE(s.doc);
    HLVDocument& doc = *s.doc;
    ASSERT_TRUE(doc.isSpectral());
    const SKvLutParam& p = *doc.luts()->lutParam();
    EXPECT_EQ(p.sLutDataSpectral.m_uiLutNonTransmittedComponentCount, kSpectral);

    // At open.
    ExpectGain(doc, 0, kvtest::IntegerMixGain(s.file, 0, colours, {0, 1, 2, 3}));
    EXPECT_EQ(Offset(doc, 0), 0.0);
    const kvtest::Window window = kvtest::TransmittedWindow(s.file, 0, kSpectral);
    EXPECT_NEAR(p.GetCompMaxSrc(kSpectral), window.max, 1.0 / 65535);
    EXPECT_NEAR(p.GetCompMinSrc(kSpectral), window.min, 1.0 / 65535);

    // "Auto" with channel 1 hidden.
    doc.visibleChannels()->Set(1, false);
    doc.performAutoContrast();
    ExpectGain(doc, 0, kvtest::IntegerMixGain(s.file, 0, colours, {0, 2, 3}));

    // Continuous: every new plane brings its own gain.
    doc.visibleChannels()->SetAll();
    doc.luts()->setAutoContrastContinuous(true);
    doc.moveOnExperimentAxis(0, 2);
    ASSERT_EQ(doc.sequenceIndex(), 2);
    ExpectGain(doc, 0, kvtest::IntegerMixGain(s.file, 2, colours, {0, 1, 2, 3}));
    const kvtest::Window moved = kvtest::TransmittedWindow(s.file, 2, kSpectral);
    EXPECT_NEAR(p.GetCompMaxSrc(kSpectral), moved.max, 1.0 / 65535);
    EXPECT_NEAR(p.GetCompMinSrc(kSpectral), moved.min, 1.0 / 65535);
  }
}

// Grouped colours: each visible group gets the group count times 255 over
// the brightest mix of its own components in the group's colour; one
// channel's auto-contrast sets that group alone.
TEST(DocumentSpectralContrast, GroupedColoursGainPerGroup) {
  kvtest::TempDir dir;
  Spectral s = OpenSpectral(dir, kvtest::SpectralDesc(12, 16, 5, 0));
  ASSERT_TRUE(s.doc);
  HLVDocument& doc = *s.doc;
  SKvLUTDataSpectral& spectral = doc.luts()->lutParam()->sLutDataSpectral;
  spectral.m_uiSpectralColorMode = KV_SPECTRAL_GROUPED_COLORS;
  std::vector<uint32_t> colours(5);
  ASSERT_EQ(spectral.GetComponentColors(colours.data(), 5, false, false), 5u);
  // Five components over three groups: 0, 0, 1, 1, 2, in three colours that
  // share no channel.
  ASSERT_EQ(spectral.m_uiGroupCount, 3u);
  const std::vector<std::vector<uint32_t>> members = {{0, 1}, {2, 3}, {4}};
  EXPECT_EQ(colours[0], colours[1]);
  EXPECT_NE(colours[0], colours[2]);

  doc.performAutoContrast();
  for (uint32_t g = 0; g < 3; ++g) {
    ExpectGain(doc, g, 3 * kvtest::IntegerMixGain(s.file, 0, colours, members[g]));
    EXPECT_EQ(Offset(doc, g), 0.0);
  }

  doc.luts()->lutParam()->Reset();
  doc.performAutoContrastOnOneChannel(1);
  ExpectGain(doc, 1, kvtest::IntegerMixGain(s.file, 0, colours, members[1]));
  EXPECT_EQ(Gain(doc, 0), 1.0);
  EXPECT_EQ(Gain(doc, 2), 1.0);
}

// Float samples: the gain and offset come from the clipped levels of the
// mix over the plane's range, whatever the auto-contrast switches say.
TEST(DocumentSpectralContrast, FloatGainAndOffsetFromTheMixLevels) {
  const std::vector<uint32_t> colours = kvtest::SpectralColours(kSpectral);
  kvtest::TempDir dir;
  Spectral s = OpenSpectral(dir, kvtest::SpectralDesc(32, 0, kSpectral, 0));
  ASSERT_TRUE(s.doc);
  HLVDocument& doc = *s.doc;
  ASSERT_TRUE(doc.isFloat());
  const auto expectPlane = [&](uint32_t seq, const std::vector<uint32_t>& selected) {
    const kvtest::FloatMixLevels levels =
        kvtest::FloatMixGainOffset(s.file, seq, colours, selected);
    EXPECT_DOUBLE_EQ(Gain(doc, 0), levels.gain) << seq;
    EXPECT_DOUBLE_EQ(Offset(doc, 0), levels.offset) << seq;
  };
  expectPlane(0, {0, 1, 2, 3});

  doc.luts()->setAutoContrastBlackLevel(false);
  doc.visibleChannels()->Set(3, false);
  doc.performAutoContrast();
  expectPlane(0, {0, 1, 2});

  doc.visibleChannels()->SetAll();
  doc.luts()->setAutoContrastContinuous(true);
  doc.moveOnExperimentAxis(0, 1);
  expectPlane(1, {0, 1, 2, 3});
}

}  // namespace
