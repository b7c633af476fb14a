#pragma once

// Colours of light: of a wavelength, of a spectral power function, and a
// rainbow table. Colours are 0x00BBGGRR (red in the lowest byte).

#include <cstdint>

#include "metadata/cie1931_tables.h"

// A colour system: CIE xy chromaticities of the primaries and the white point.
struct SKvColorSystem {
  const char* szName;  // not read by the conversions
  double xRed, yRed, xGreen, yGreen, xBlue, yBlue, xWhite, yWhite;
};

// Piecewise-linear colour of a wavelength in nm; white below 0.5 nm, magenta
// below 380 nm. A NaN wavelength leaves color untouched. -4 for a null color.
int KV_WavelengthToRGB(uint32_t* color, double wavelength);
// sRGB colour of monochromatic light by the CIE 1931 functions, brightest
// channel at 255; black outside 360..830 nm. -4 for a null color.
int KV_WavelengthToRGBCIE(uint32_t* color, double wavelength);
// count colours from magenta through red, yellow, green and cyan to blue.
// -4 for a null array with a count.
int KV_RainbowColors(uint32_t* colors, uint32_t count);
// CIE xyz chromaticity of the spectral power function sampled at 380..780 nm.
void KV_SpectrumToXYZ(double (*intensity)(double wavelength), double* x, double* y, double* z);
// Linear RGB of a chromaticity in the colour system (white at unit luminance).
void KV_XYZToRGB(const SKvColorSystem* system, double x, double y, double z, double* r, double* g,
                 double* b);

namespace kv::detail {
// The low 8 bits of the integer part of v; 0 for NaN and infinities.
uint32_t LowByte(double v);
// sRGB colour of CIE XYZ tristimulus values, brightest channel at 255.
uint32_t XYZToSRGBColor(double x, double y, double z);
}  // namespace kv::detail
