// Colours of wavelengths and spectra, and the rainbow table.

#include "metadata/spectral_colors.h"

#include <cmath>

#include "base/result_codes.h"

using kv::detail::LowByte;

namespace {

// Gives 0x00BBGGRR with red lowest. Inputs above 255 would spill into the next channel, so callers
// pass bytes.
uint32_t Pack(uint32_t red, uint32_t green, uint32_t blue) {
  return red | green << 8 | blue << 16;
}

uint32_t Channel(uint32_t color, int shift) {
  return (color >> shift) & 0xFF;
}

// The sRGB transfer function, with exponent 1/2.4.
double EncodeSRGB(double c) {
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 0.4166666666666667) - 0.055;
}

// The end colours of the rainbow's five ramps.
constexpr uint32_t kRainbowEnds[6] = {0xFF00FF, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000};

// Entry i of the ramp from colour `from` at index `start` to colour `to` at
// index `end` (start < end), each channel in integer arithmetic.
uint32_t RampColor(uint32_t from, uint32_t to, uint64_t start, uint64_t end, uint64_t i) {
  // Each channel is interpolated on its own, truncating. For example, red from 255 to 0 with start
  // 0, end 4 and i 1 gives (255*3 + 0*1)/4 = 191.
  uint32_t color = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint64_t c =
        (Channel(from, shift) * (end - i) + Channel(to, shift) * (i - start)) / (end - start);
    color |= uint32_t(c) << shift;
  }
  return color;
}

}  // namespace

namespace kv::detail {

// The low 8 bits of the integer part of v; 0 for NaN and infinities.
uint32_t LowByte(double v) {
  // For example, 300.9 truncates to 300 and gives 44, and -1.7 truncates to -1, fmod gives -1,
  // plus 256 gives 255.
  if (!std::isfinite(v)) return 0;
  double byte = std::fmod(std::trunc(v), 256.0);
  if (byte < 0) byte += 256.0;
  return uint32_t(byte);
}

uint32_t XYZToSRGBColor(double x, double y, double z) {
  double rgb[3] = {EncodeSRGB(3.24071 * x - 1.53726 * y - 0.498571 * z),
                   EncodeSRGB(-0.969258 * x + 1.87599 * y + 0.0415557 * z),
                   EncodeSRGB(0.0556352 * x - 0.203996 * y + 1.05707 * z)};
  // Channels are scaled by the largest, so the brightest becomes 255. Negative (out-of-gamut)
  // channels become 0.
  double m = rgb[0];
  for (double v : rgb)
    if (v > m) m = v;
  // The negated test also catches a NaN maximum.
  if (!(m > 0)) return 0;  // no light: black, not a division by zero
  uint32_t bytes[3];
  for (int c = 0; c < 3; ++c) {
    const double v = rgb[c] / m;
    // The 0.5 rounds to nearest; v = 1 gives 255.5, which truncates to 255.
    bytes[c] = v > 0 ? LowByte(v * 255 + 0.5) : 0;
  }
  return Pack(bytes[0], bytes[1], bytes[2]);
}

}  // namespace kv::detail

// Fractional channel values are truncated by LowByte. For example, w = 470 gives g = 30*255/50 =
// 153 and b = 255, so the colour is 0xFF9900.
int KV_WavelengthToRGB(uint32_t* color, double w) {
  if (!color) return KV_ERR_ARGUMENT;
  if (std::isnan(w)) return KV_OK;
  double r = 0, g = 0, b = 0;
  if (w < 0.5)
    r = g = b = 255;
  else if (w < 380)
    r = b = 255;
  else if (w < 440)
    r = (w - 440) * -255 / 60, b = 255;
  else if (w < 490)
    g = (w - 440) * 255 / 50, b = 255;
  else if (w < 510)
    g = 255, b = (w - 510) * -255 / 20;
  else if (w < 555)
    r = (w - 510) * 255 / 45, g = 255;
  else if (w < 620)
    r = 255, g = (w - 620) * -255 / 65;
  else
    r = 255;
  *color = Pack(LowByte(r), LowByte(g), LowByte(b));
  return KV_OK;
}

// k becomes the first row whose wavelength exceeds w. k = 0 means w lies below the table, and k =
// ROWS means w is at or past the last row or is NaN, since every comparison with NaN fails; both
// give black.
int KV_WavelengthToRGBCIE(uint32_t* color, double w) {
  if (!color) return KV_ERR_ARGUMENT;
  uint32_t k = 0;
  while (k < KV_CIE1931_ROWS && !(KV_CIE1931Table[k][0] > w)) ++k;
  if (k == 0 || k == KV_CIE1931_ROWS) {
    *color = 0;
    return KV_OK;
  }
  const double* lo = KV_CIE1931Table[k - 1];
  const double* hi = KV_CIE1931Table[k];
  // t lies in [0, 1) between the two bracketing rows.
  const double t = (w - lo[0]) / (hi[0] - lo[0]);
  double xyz[3];
  for (int c = 0; c < 3; ++c) xyz[c] = lo[c + 1] + (hi[c + 1] - lo[c + 1]) * t;
  *color = kv::detail::XYZToSRGBColor(xyz[0], xyz[1], xyz[2]);
  return KV_OK;
}

int KV_RainbowColors(uint32_t* colors, uint32_t count) {
  // A zero count succeeds even with a null array.
  if (count == 0) return KV_OK;
  if (!colors) return KV_ERR_ARGUMENT;
  if (count < 6) {
    // Too few entries for five ramps: spread picks of the end colours.
    for (uint32_t i = 0; i < count; ++i)
      colors[i] = kRainbowEnds[count == 1 ? 0 : i * 5 / (count - 1)];
    return KV_OK;
  }
  // 5*q + extra equals count - 1, so the last ramp ends exactly at the last entry. The first extra
  // ramps get one entry more. For example, count 13 gives q 2 and extra 2, with ramp ends 2, 5, 8,
  // 10 and 12.
  const uint64_t q = (count - 1) / 5;
  uint64_t extra = (count - 1) % 5;
  uint64_t start = 0;
  uint64_t end = q;
  for (uint64_t i = 0; i <= end; ++i)
    colors[i] = RampColor(kRainbowEnds[0], kRainbowEnds[1], start, end, i);
  for (int ramp = 2; ramp <= 5; ++ramp) {
    start = end;
    end = start + q + (extra > 0 ? 1 : 0);
    if (extra > 0) --extra;
    // Entry start was already written as the previous ramp's end, so each later ramp begins at
    // start + 1.
    for (uint64_t i = start + 1; i <= end; ++i)
      colors[i] = RampColor(kRainbowEnds[ramp - 1], kRainbowEnds[ramp], start, end, i);
  }
  return KV_OK;
}

// The sums are divided by their total, so x + y + z = 1. A null output pointer is skipped.
void KV_SpectrumToXYZ(double (*intensity)(double wavelength), double* x, double* y, double* z) {
  if (!intensity) return;
  double X = 0, Y = 0, Z = 0;
  for (uint32_t i = 0; i < KV_CIE1931_5NM_ROWS; ++i) {
    const double p = intensity(380.0 + 5.0 * i);
    X += p * KV_CIE1931Table5nm[i][0];
    Y += p * KV_CIE1931Table5nm[i][1];
    Z += p * KV_CIE1931Table5nm[i][2];
  }
  const double sum = X + Y + Z;
  if (x) *x = X / sum;
  if (y) *y = Y / sum;
  if (z) *z = Z / sum;
}

// Each row below is the cross product of the other two primaries' xyz, so it is zero on those
// primaries. Dividing by the row's response to white (scaled to Y = 1) makes that white map to r =
// g = b = 1.
void KV_XYZToRGB(const SKvColorSystem* cs, double x, double y, double z, double* r, double* g,
                 double* b) {
  if (!cs) return;
  const double xr = cs->xRed, yr = cs->yRed, zr = 1 - (cs->xRed + cs->yRed);
  const double xg = cs->xGreen, yg = cs->yGreen, zg = 1 - (cs->xGreen + cs->yGreen);
  const double xb = cs->xBlue, yb = cs->yBlue, zb = 1 - (cs->xBlue + cs->yBlue);
  const double xw = cs->xWhite, yw = cs->yWhite, zw = 1 - (cs->xWhite + cs->yWhite);
  const double rx = yg * zb - yb * zg, ry = xb * zg - xg * zb, rz = xg * yb - xb * yg;
  const double gx = yb * zr - yr * zb, gy = xr * zb - xb * zr, gz = xb * yr - xr * yb;
  const double bx = yr * zg - yg * zr, by = xg * zr - xr * zg, bz = xr * yg - xg * yr;
  const double rw = (rx * xw + ry * yw + rz * zw) / yw;
  const double gw = (gx * xw + gy * yw + gz * zw) / yw;
  const double bw = (bx * xw + by * yw + bz * zw) / yw;
  if (r) *r = (rx * x + ry * y + rz * z) / rw;
  if (g) *g = (gx * x + gy * y + gz * z) / gw;
  if (b) *b = (bx * x + by * y + bz * z) / bw;
}
