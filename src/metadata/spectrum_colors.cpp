// Display colours of sampled spectra.

#include <cmath>

#include "base/result_codes.h"
#include "metadata/optical_filter_spectrum.h"
#include "metadata/spectral_colors.h"

using kv::detail::LowByte;

namespace {

// Straight line a + b w through two points (w0, v0) and (w1, v1), w0 < w1.
struct Line {
  double a, b;
  Line(double w0, double v0, double w1, double v1) : a(0), b((v1 - v0) / (w1 - w0)) {
    a = v0 - b * w0;
  }
};

// The exact integral over [s, e] of the product of two straight lines.
double IntegrateProduct(const Line& t, const Line& f, double s, double e) {
  return t.a * f.a * (e - s) + (t.a * f.b + t.b * f.a) * (e * e - s * s) / 2 +
         t.b * f.b * (e * e * e - s * s * s) / 3;
}

}  // namespace

int CKvOpticalFilterSpectrum::GetMeanColor(uint32_t* color) const {
  if (!bPoints) return KV_ERR_NOT_SUPPORTED;
  if (!color) return KV_ERR_ARGUMENT;
  double sum = 0, channel[3] = {0, 0, 0};
  for (uint32_t i = 0; i < uiCount; ++i) {
    uint32_t c = 0;
    KV_WavelengthToRGB(&c, pPoint[i].dWavelength);
    const double t = pPoint[i].dTValue;
    sum += t;
    for (int k = 0; k < 3; ++k) channel[k] += t * double((c >> (8 * k)) & 0xFF);
  }
  if (sum == 0 || std::isnan(sum)) {
    *color = 0;
    return KV_OK;
  }
  *color =
      LowByte(channel[0] / sum) | LowByte(channel[1] / sum) << 8 | LowByte(channel[2] / sum) << 16;
  return KV_OK;
}

int CKvOpticalFilterSpectrum::GetCIEColor(uint32_t* color) const {
  if (!bPoints) return KV_ERR_NOT_SUPPORTED;
  if (!color) return KV_ERR_ARGUMENT;
  double xyz[3] = {0, 0, 0};
  if (uiCount >= 2) {
    // Both the spectrum and the colour-matching functions are piecewise
    // linear: integrate their products exactly, piece by piece.
    double start = pPoint[0].dWavelength > KV_CIE1931Table[0][0] ? pPoint[0].dWavelength
                                                                 : KV_CIE1931Table[0][0];
    uint32_t i = 0, j = 0;
    while (i < uiCount && !(pPoint[i].dWavelength > start)) ++i;
    while (j < KV_CIE1931_ROWS && !(KV_CIE1931Table[j][0] > start)) ++j;
    while (i < uiCount && j < KV_CIE1931_ROWS && i > 0 && j > 0) {
      const SKvOFSpectrumPoint& p0 = pPoint[i - 1];
      const SKvOFSpectrumPoint& p1 = pPoint[i];
      const double* r0 = KV_CIE1931Table[j - 1];
      const double* r1 = KV_CIE1931Table[j];
      const double end = p1.dWavelength < r1[0] ? p1.dWavelength : r1[0];
      if (p1.dWavelength > p0.dWavelength) {  // points out of order contribute nothing
        const Line t(p0.dWavelength, p0.dTValue, p1.dWavelength, p1.dTValue);
        for (int c = 0; c < 3; ++c)
          xyz[c] += IntegrateProduct(t, Line(r0[0], r0[c + 1], r1[0], r1[c + 1]), start, end);
      }
      while (i < uiCount && !(pPoint[i].dWavelength > end)) ++i;
      while (j < KV_CIE1931_ROWS && !(KV_CIE1931Table[j][0] > end)) ++j;
      start = end;
    }
  }
  *color = kv::detail::XYZToSRGBColor(xyz[0], xyz[1], xyz[2]);
  return KV_OK;
}
