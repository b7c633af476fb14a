#pragma once

// Shared steps of the spectral auto-contrast forms: the brightest colour a
// mix of selected components reaches over a whole picture, the gain that
// brings it to 255, and whether a set of colours can be mixed without
// overlapping.

#include <cstdint>
#include <vector>

#include "lut/histo.h"

struct SKvLut;
struct SKvPicBuf;

namespace kv::detail {

// The gain when the mix never rises above 0.
constexpr double kSpectralGainWithoutMix = 50.0;

// Bins released on every way out.
struct ScopedHisto : SKvHisto {
  ScopedHisto() { KV_HistoInit(this); }
  ~ScopedHisto() { KV_HistoFree(this); }
  ScopedHisto(const ScopedHisto&) = delete;
  ScopedHisto& operator=(const ScopedHisto&) = delete;
};

// 255 / m, or kSpectralGainWithoutMix when m is not above 0.
double SpectralGainFor(double m);

// The 4-byte colour entries (red, green, blue, flag) the mixing kernels
// read, from 0x00BBGGRR colours, one a component. false when out of memory.
bool SpectralColourBytes(const uint32_t* colours, uint32_t comps, std::vector<uint8_t>* bytes);

// No two of the colours share a channel: every pair has a zero dot product
// over their red, green and blue bytes.
bool SpectralColoursDisjoint(const std::vector<uint32_t>& colours);

// The largest red, green or blue sum (on 0..255) of the mix of the selected
// components (selection 0xFFFF) of a 0..16-bit picture, scaled by scale, or
// through a LUT prepared for colour mixing. The rows go to the kernels in
// bands whose pixel count fits their 32-bit count.
int SpectralMixMaximum(const SKvPicBuf& pic, const uint8_t* colourBytes, const uint16_t* selection,
                       double scale, double* maximum);
int SpectralMixMaximumWithLut(const SKvPicBuf& pic, const SKvLut& lut, double* maximum);

}  // namespace kv::detail
