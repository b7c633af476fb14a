/*
 * Works out, apart from the library's kernels, the contrast levels a spectral document's
 * auto-contrast should reach, from the planes Nd2Plane produces. SpectralDesc describes the test
 * file. The gain and window functions each rebuild a plane with Nd2Plane and read it through
 * SampleAt, the two mix functions by way of MixSums. The attributes passed in must be those the
 * file was written with, since every offset and full scale comes from them.
 */
#include "support/spectral_levels.h"

#include <algorithm>
#include <cstring>

#include "metadata/experiment.h"
#include "metadata/picture_metadata.h"
#include "metadata/picture_plane_desc.h"
#include "support/nd2_fixture.h"

namespace kvtest {

namespace {

// Sample c of pixel (x, y) of a plane in the file's layout.
double SampleAt(const std::vector<uint8_t>& plane, const SKvImageAttributes& a, uint32_t x,
                uint32_t y, uint32_t c) {
  // Bytes per sample come from uiBpcInMemory: one byte is read as is, two as little-endian, and
  // four as a float.
  const uint32_t bytes = a.uiBpcInMemory / 8;
  const uint8_t* at =
      plane.data() + uint64_t{y} * a.uiWidthBytes + (uint64_t{x} * a.uiComp + c) * bytes;
  if (bytes == 1) return *at;
  if (bytes == 2) return at[0] | (at[1] << 8);
  float f;
  std::memcpy(&f, at, 4);
  return f;
}

// Byte l of a 0x00BBGGRR colour: l = 0 is red, 1 green, 2 blue, so 0x00FFFF gives 255, 255, 0.
double ColourByte(uint32_t colour, int l) {
  return double((colour >> (8 * l)) & 0xFF);
}

// The three colour sums of every pixel of the mix of the selected
// components, each sample scaled by 1 / full, the sums by 1 / the number
// selected; per colour, in pixel order.
std::vector<std::vector<double>> MixSums(const SKvImageAttributes& a, uint32_t seq,
                                         const std::vector<uint32_t>& colours,
                                         const std::vector<uint32_t>& selected, double full) {
  const std::vector<uint8_t> plane = Nd2Plane(a, seq);
  std::vector<std::vector<double>> sums(3);
  for (uint32_t y = 0; y < a.uiHeight; ++y)
    for (uint32_t x = 0; x < a.uiWidth; ++x)
      for (int l = 0; l < 3; ++l) {
        double sum = 0;
        for (uint32_t c : selected)
          sum += SampleAt(plane, a, x, y, c) / full * ColourByte(colours[c], l);
        // An empty selection gives 0 rather than dividing by zero.
        sums[size_t(l)].push_back(selected.empty() ? 0.0 : sum / double(selected.size()));
      }
  return sums;
}

}  // namespace

std::vector<uint32_t> SpectralColours(uint32_t channels) {
  const uint32_t palette[] = {0x0000FF, 0x00FFFF, 0x00FF00, 0xFF0000, 0xFF00FF, 0xFFFFFF};
  std::vector<uint32_t> colours;
  // The six colours repeat, so channel 6 gets the colour of channel 0.
  for (uint32_t i = 0; i < channels; ++i) colours.push_back(palette[i % 6]);
  return colours;
}

DocFileDesc SpectralDesc(uint8_t bits, uint8_t bitsInMemory, uint32_t spectral,
                         uint32_t transmitted) {
  DocFileDesc desc;
  desc.width = 12;
  desc.height = 9;
  desc.bits = bits;
  desc.bitsInMemory = bitsInMemory;
  desc.channels.assign(spectral + transmitted, 1);
  desc.colors = SpectralColours(spectral + transmitted);
  desc.modality = KV_MODALITY_WIDEFIELD | KV_MODALITY_SPECTRAL;
  desc.loops = {{KV_EXP_TIME, 3}};
  desc.editMetadata = [spectral](uint32_t, SKvPictureMetadata& md) {
    SKvPicturePlanes& planes = md.sPicturePlanes;
    // Channels from index spectral on are set to brightfield in each frame, over the spectral
    // modality that desc.modality gives every channel.
    for (uint32_t i = spectral; i < planes.uiCount; ++i)
      planes.sPlane[i].uiModalityMask = KV_MODALITY_BRIGHTFIELD;
  };
  return desc;
}

double IntegerMixGain(const SKvImageAttributes& file, uint32_t seq,
                      const std::vector<uint32_t>& colours, const std::vector<uint32_t>& selected) {
  // Full scale is the largest significant value, e.g. 4095 for 12 bits; a mix that stays 0
  // everywhere gets the fallback gain 50.
  const double full = double((1u << file.uiBpcSignificant) - 1);
  double m = 0;
  for (const std::vector<double>& sums : MixSums(file, seq, colours, selected, full))
    m = std::max(m, *std::max_element(sums.begin(), sums.end()));
  return m > 0 ? 255.0 / m : 50.0;
}

FloatMixLevels FloatMixGainOffset(const SKvImageAttributes& file, uint32_t seq,
                                  const std::vector<uint32_t>& colours,
                                  const std::vector<uint32_t>& selected) {
  const std::vector<uint8_t> plane = Nd2Plane(file, seq);
  double lo = 0, hi = 0;
  bool first = true;
  for (uint32_t y = 0; y < file.uiHeight; ++y)
    for (uint32_t x = 0; x < file.uiWidth; ++x)
      for (uint32_t c = 0; c < file.uiComp; ++c) {
        const double v = SampleAt(plane, file, x, y, c);
        // The first sample seeds both bounds, so lo and hi come from real samples rather than the
        // 0 they start at.
        lo = first ? v : std::min(lo, v);
        hi = first ? v : std::max(hi, v);
        first = false;
      }
  // Samples are fractions of the range; each colour's sums go into 256 bins
  // (nearest, held to 0..255), and the levels are the second bin from
  // either end, where the count passes one pixel.
  const double range = hi - std::min(lo, 0.0);
  double high = 0, low = 0;
  // The range runs from min(lo, 0) up to hi, so all-positive samples are measured from 0: lo 0.2
  // and hi 1.0 give a range of 1.0.
  for (std::vector<double>& sums : MixSums(file, seq, colours, selected, range)) {
    for (double& s : sums) s = std::clamp(std::floor(s + 0.5), 0.0, 255.0);
    std::sort(sums.begin(), sums.end());
    // After sorting, sums[1] and sums[size - 2] are the second-lowest and second-highest bins, so
    // each plane needs at least two pixels; high and low keep the largest over the three colours.
    high = std::max(high, sums[sums.size() - 2]);
    low = std::max(low, sums[1]);
  }
  // A largest high level of 200 gives a gain of 255 / 200 = 1.275; the offset stays in bin units.
  return {high > 0 ? 255.0 / high : 50.0, low};
}

Window TransmittedWindow(const SKvImageAttributes& file, uint32_t seq, uint32_t comp) {
  const std::vector<uint8_t> plane = Nd2Plane(file, seq);
  const double full = double((1u << file.uiBpcSignificant) - 1);
  // lo starts at full scale and hi at 0, so the first sample replaces both.
  double lo = full, hi = 0;
  for (uint32_t y = 0; y < file.uiHeight; ++y)
    for (uint32_t x = 0; x < file.uiWidth; ++x) {
      lo = std::min(lo, SampleAt(plane, file, x, y, comp));
      hi = std::max(hi, SampleAt(plane, file, x, y, comp));
    }
  const double min = lo / full, max = hi / full;
  // A narrow window is widened: min 0.9 and max 1.0 give 0.9 > 0.875, so min becomes 0.7875.
  return {min / max > 0.875 ? min * 0.875 : min, max};
}

}  // namespace kvtest
