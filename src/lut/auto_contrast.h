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
struct SKvLut;
struct SKvLutParam;
struct SKvPicBuf;
class CKvLutParamMCH;
class CKvLutParamRGB;
class CKvLutParamSpectralCustomColor;
class CKvLutParamSpectralGrouped;
class CKvLutParamSpectralTrueColor;
struct SKvFloatPicBuf;
class CKvRangeMask;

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

// The parameter classes: one cut over histogram components 0..2 (RGB) or
// over each channel's run of components (MCH, which needs its component
// table), low with autoLow and high with autoHigh; the channels' minimum
// and maximum become cut / maxval x (2^class bits - 1), rounded, each only
// when asked for. A failing cut stops with -9; earlier channels keep what
// was written.
int KV_AutoContrastLutParamRGB(CKvLutParamRGB* param, const SKvHisto* histo, bool autoLow,
                               bool autoHigh, double lowPercent, double highPercent);
int KV_AutoContrastLutParamMCH(CKvLutParamMCH* param, const SKvHisto* histo, bool autoLow,
                               bool autoHigh, double lowPercent, double highPercent);

// Spectral classes on a picture of the class's depth (up to 16 bits) and
// component count (-9 otherwise; -2 for deeper pictures). Each channel after
// the spectral ones gets, from a cut over its components (low with
// autoOffset, high with autoGain) of a histogram that counts every
// component once: offset = low / maxval (0 without autoOffset; times 0.875
// when above 0.875 of high / maxval with autoGain) x maxval, gain = maxval /
// high (100000 when high is 0). The spectral entries (every node; entry 0
// of true colour) get offset 0 and gain 255 / m, m the largest value the mix
// of the spectral components reaches (50 when m is 0). colours: one per
// component, red bits 0-7, green 8-15, blue 16-23.
int KV_AutoContrastLutParamSpectralCustomColor(CKvLutParamSpectralCustomColor* param,
                                               const SKvPicBuf* pic, bool autoOffset, bool autoGain,
                                               double lowPercent, double highPercent);
int KV_AutoContrastLutParamSpectralTrueColor(CKvLutParamSpectralTrueColor* param,
                                             const uint32_t* colours, const SKvPicBuf* pic,
                                             bool autoOffset, bool autoGain, double lowPercent,
                                             double highPercent);
// Grouped: group g (its puiGroupSize[g] components, after the groups before
// it) gets offset 0 and gain G x 255 / m_g, m_g the largest colour of the
// mix of its own components in its colour scaled by 1 / their number. When
// two groups' colours overlap (a non-zero dot product of their bytes), the
// mix of the whole class through those gains (a LUT built with every
// component visible) gives m, and every gain is multiplied by 255 / m.
int KV_AutoContrastLutParamSpectralGrouped(CKvLutParamSpectralGrouped* param, const SKvPicBuf* pic,
                                           bool autoOffset, bool autoGain, double lowPercent,
                                           double highPercent);

// The spectral gains and offsets of LUT parameters (their spectral data),
// so that the brightest colour the visible spectral components mix to
// reaches 255, and the windows of the transmitted components. The first N
// components (N = the spectral data's m_uiLutNonTransmittedComponentCount,
// at most the picture's) are spectral, the rest transmitted. colours: one
// per component of the picture (0x00BBGGRR). channel: a group in grouped
// mode, or KV_AUTO_CONTRAST_ALL_CHANNELS.
//  - All channels in grouped mode: each visible group g of the G groups
//    (KV_LutCompMaskToGroupMask) gets offset 0 and gain G x 255 / m_g,
//    m_g the largest colour of the mix of its spectral components, scaled
//    by 1 / their number. When the colours of the visible groups (each the
//    colour of its last component) overlap and two or more are visible,
//    the mix through a LUT prepared from the parameters with the visible
//    components (KV_LutBuildSpectral, scale 1) gives m and every visible
//    group's gain is multiplied by 255 / m.
//  - Otherwise the visible spectral components (one group's only, with a
//    channel in grouped mode) are mixed together, scaled by 1 / their
//    number: gain 255 / m, offset 0, stored as the single gain in the
//    true-colour and grey modes, for that group with a channel in grouped
//    mode, else for every group.
//  A gain is 50 where the mix never rises above 0. With a histogram and
//  transmitted components, KV_AutoContrastComps over them (no gamma); when
//  the first one's minimum is above 0.875 of its maximum, it becomes 0.875
//  of itself.
// 0; -9 for null parameters, picture, mask or colours, or another depth
// than 1..16 bits (-2 above 16); -3 out of memory; the kernels' codes.
constexpr uint32_t KV_AUTO_CONTRAST_ALL_CHANNELS = 0xFFFFFFFF;
int KV_AutoContrastSpectral(SKvLutParam* param, const SKvPicBuf* pic, const CKvRangeMask* visible,
                            uint32_t channel, const uint32_t* colours, const SKvHisto* histo,
                            bool autoLow, bool autoHigh, double lowPercent, double highPercent);
// The same for a float picture: the mix levels come from
// KV_ColorMixGetLevelsMasked (KV_ColorMixGetLevels for the joint pass) over
// the picture's value range (fMin .. fMax, measured when both are 0), with
// lowPercent when autoLow is set and highPercent when autoHigh is (else
// -1: no clipping on that side). A gain is 255 over the largest high level
// (50 when it is 0), and the offsets written by a pass are its largest low
// level.
int KV_AutoContrastSpectralFloat(SKvLutParam* param, const SKvFloatPicBuf* pic,
                                 const CKvRangeMask* visible, uint32_t channel,
                                 const uint32_t* colours, const SKvHisto* histo, bool autoLow,
                                 bool autoHigh, double lowPercent, double highPercent);

// The largest blue, green and red sums (maxima[0..2], on 0..255) of the
// colour mix of the selected components (selection non-zero): colours 4
// bytes a component (red, green, blue, fourth), sums scaled by scale. 0..8-bit
// data goes to the 8-bit mixing kernel, 9..16-bit data to the 16-bit one.
// -9 for null data, -2 for bits above 16, -4 for null colours or selection
// and as the kernels.
int KV_MixMaxRGB(double maxima[3], const void* data, uint32_t rowBytes, uint32_t bits,
                 uint32_t comps, uint32_t width, uint32_t pixelCount, const uint8_t* colours,
                 const uint16_t* selection, double scale);
// The same through a LUT prepared for colour mixing.
int KV_MixMaxRGBWithLut(double maxima[3], const void* data, uint32_t rowBytes, uint32_t bits,
                        uint32_t comps, uint32_t width, uint32_t pixelCount, const SKvLut* lut);

// Adds every pixel's components firstComp .. comps - 1 of 9..16-bit data
// (masked to bits) to their blocks compBins[c]. Rows as the fill kernels.
// 0 (an element size other than 4 and 8 counts nothing); -9 for null data
// or blocks; -2 for bits outside 9..16; -4 for overlapping rows.
int KV_HistoFill16CompRange(void* const* compBins, uint32_t elemSize, const uint16_t* data,
                            uint32_t firstComp, uint32_t comps, uint32_t rowBytes, uint32_t bits,
                            uint32_t width, uint64_t pixelCount);
