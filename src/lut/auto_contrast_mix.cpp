/*
 * Shared helpers for spectral auto-contrast. BandedMaximum splits a picture into bands of rows so
 * that the pixel count of each kernel call fits 32 bits, and keeps the largest of the blue, green
 * and red maxima over all bands. SpectralMixMaximum and SpectralMixMaximumWithLut feed it
 * KV_MixMaxRGB or KV_MixMaxRGBWithLut. SpectralGainFor turns that maximum into a gain, while
 * SpectralColourBytes and SpectralColoursDisjoint prepare and test the colours of the components.
 */
#include "lut/auto_contrast_mix.h"

#include <algorithm>
#include <new>

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "lut/auto_contrast.h"

namespace kv::detail {

namespace {

// Runs kernel(start, rows) over bands of rows and keeps the largest of the
// three maxima it reports.
template <class Kernel>
int BandedMaximum(const SKvPicBuf& pic, double* maximum, Kernel&& kernel) {
  double m = 0.0;
  if (pic.uiWidth > 0) {
    // floor(UINT32_MAX / width) rows, at least 1: width 100000 gives 42949 rows, which is under
    // 2^32 pixels. A zero width skips every band and reports 0.
    const uint32_t band = std::max<uint32_t>(1, UINT32_MAX / pic.uiWidth);
    for (uint32_t y = 0; y < pic.uiHeight;) {
      const uint32_t rows = std::min(band, pic.uiHeight - y);
      // A 64-bit offset, so the start of late bands in tall pictures cannot wrap.
      const uint8_t* start =
          static_cast<const uint8_t*>(pic.pData) + uint64_t{y} * pic.uiWidthBytes;
      double maxima[3];
      // The first kernel error stops the scan, and *maximum is left unwritten.
      const int rc = kernel(maxima, start, rows * pic.uiWidth);
      if (rc != KV_OK) return rc;
      // The running maximum starts at 0, so negative maxima never win.
      m = std::max({m, maxima[0], maxima[1], maxima[2]});
      y += rows;
    }
  }
  *maximum = m;
  return KV_OK;
}

}  // namespace

double SpectralGainFor(double m) {
  // m 127.5 gives 2.0; 0, negatives and NaN give 50.
  return m > 0.0 ? 255.0 / m : kSpectralGainWithoutMix;
}

bool SpectralColourBytes(const uint32_t* colours, uint32_t comps, std::vector<uint8_t>* bytes) {
  try {
    // Four bytes per component, sized in size_t.
    bytes->resize(size_t{comps} * 4);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (uint32_t c = 0; c < comps; ++c)
    for (int b = 0; b < 4; ++b)
      (*bytes)[size_t{c} * 4 + b] = static_cast<uint8_t>(colours[c] >> (8 * b));
  return true;
}

bool SpectralColoursDisjoint(const std::vector<uint32_t>& colours) {
  for (size_t i = 0; i < colours.size(); ++i)
    for (size_t j = i + 1; j < colours.size(); ++j) {
      uint32_t dot = 0;
      // Only the low three bytes take part; the largest dot product, 3 x 255 x 255 = 195075, fits
      // 32 bits. Empty or one-colour lists count as disjoint.
      for (int b = 0; b < 3; ++b)
        dot += ((colours[i] >> (8 * b)) & 0xFF) * ((colours[j] >> (8 * b)) & 0xFF);
      if (dot != 0) return false;
    }
  return true;
}

int SpectralMixMaximum(const SKvPicBuf& pic, const uint8_t* colourBytes, const uint16_t* selection,
                       double scale, double* maximum) {
  return BandedMaximum(pic, maximum, [&](double maxima[3], const uint8_t* start, uint32_t count) {
    return KV_MixMaxRGB(maxima, start, pic.uiWidthBytes, pic.uiBpc, pic.uiComp, pic.uiWidth, count,
                        colourBytes, selection, scale);
  });
}

int SpectralMixMaximumWithLut(const SKvPicBuf& pic, const SKvLut& lut, double* maximum) {
  return BandedMaximum(pic, maximum, [&](double maxima[3], const uint8_t* start, uint32_t count) {
    return KV_MixMaxRGBWithLut(maxima, start, pic.uiWidthBytes, pic.uiBpc, pic.uiComp,
                               pic.uiWidth, count, &lut);
  });
}

}  // namespace kv::detail
