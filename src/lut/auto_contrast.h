#pragma once

// Auto-contrast: the source window of LUT parameters cut from a histogram at
// given percentages of the pixels, with the gamma that maps the median of
// the pixels between the cuts to half the output. Percentages are in
// percent (0 to 100); cuts read the component blocks, never the combined
// one. maxval is 2^uiBpc - 1 of the histogram; the parameters receive cut
// positions as fractions cut / maxval.
//
// Results: 0; -9 for null arguments, a histogram without bins, a component
// range outside it or a cut that asks for nothing (the parameters
// unchanged); -3 out of memory.

#include <cstdint>

struct SKvHisto;
struct SKvLutParam;

// Cut positions over components firstComp .. endComp - 1 (firstComp alone
// when the range holds fewer than two). The targets are lowPercent and
// highPercent of the count of component 0, at least 1. low: the first bin,
// scanning up with a running count per component, where any running count
// reaches its target (maxval + 1 when none; *lowComp that component); high:
// the same scanning down (-1 when none). The median (asked for and low <
// high) is the bin after the one at which the running count of the range's
// bins low .. high - 1 reaches half their total, at most high (low when they
// hold fewer than 2), else (maxval + 1) / 2. Outputs not asked for default to
// 0 (low) and maxval (high). When low >= high: 0 < high < maxval gives low =
// high - 1, else low = 0 and high = maxval; the median is held inside.
int KV_HistoPercentileCut(const SKvHisto* histo, uint32_t firstComp, uint32_t endComp,
                          uint32_t* low, uint32_t* high, uint32_t* median, uint32_t* lowComp,
                          uint32_t* highComp, double lowPercent, double highPercent);
// One percentage for both ends.
int KV_HistoPercentileCutOne(double percent, const SKvHisto* histo, uint32_t firstComp,
                             uint32_t endComp, uint32_t* low, uint32_t* high, uint32_t* median,
                             uint32_t* lowComp, uint32_t* highComp);

// The global window and gamma from a cut over every component. The maximum
// is high / maxval with autoHigh, else the present one (1/maxval .. 1); the
// minimum low / maxval with autoLow (with fixedLows, one per component:
// their integer mean / maxval), else 0, kept at least 1/maxval below the
// maximum; the gamma ln 0.5 / ln((median / maxval - min) / (max - min)) with
// autoGamma, else the present one, held to 0.5 .. 2. Float parameters get
// the fractions mapped onto their present window fMinSrc .. fMaxSrc.
int KV_AutoContrast(SKvLutParam* param, const SKvHisto* histo, const uint32_t* fixedLows,
                    bool autoLow, bool autoHigh, bool autoGamma, double lowPercent,
                    double highPercent);
// The same per component for components firstComp .. endComp - 1, from one
// cut over that range, into each component's own window and gamma.
int KV_AutoContrastComps(SKvLutParam* param, uint32_t firstComp, uint32_t endComp,
                         const SKvHisto* histo, bool autoLow, bool autoHigh, bool autoGamma,
                         double lowPercent, double highPercent);
// KV_AutoContrastComps with optional fixed lows (indexed by component).
int KV_AutoContrastCompsEx(SKvLutParam* param, uint32_t firstComp, uint32_t endComp,
                           const SKvHisto* histo, const uint32_t* fixedLows, bool autoLow,
                           bool autoHigh, bool autoGamma, double lowPercent, double highPercent);

// Adds every pixel's components firstComp .. comps - 1 of 9..16-bit data
// (masked to bits) to their blocks compBins[c]. Rows as the fill kernels.
// 0 (an element size other than 4 and 8 counts nothing); -9 for null data
// or blocks; -2 for bits outside 9..16; -4 for overlapping rows.
int KV_HistoFill16CompRange(void* const* compBins, uint32_t elemSize, const uint16_t* data,
                            uint32_t firstComp, uint32_t comps, uint32_t rowBytes, uint32_t bits,
                            uint32_t width, uint64_t pixelCount);
