#pragma once

// The variant form of the LUT parameters, in which a file carries the
// display settings of its channels, and of the ratio parameters.
//
// SKvLutParam as a list of: "uiGradient" (low 8 bits), "uiOutside",
// "uiMinSrc", "uiMaxSrc", "dGammaSrc", "uiMinDst", "uiMaxDst",
// "uiColorSpace", "uiRepresentation", "uiLutComponentCount", "uiGroupCount",
// "sCompLutParam" (lists "a00".. of "uiMinSrc", "uiMaxSrc", "dGammaSrc",
// "uiMinDst", "uiMaxDst", "uiGroup"), "sLutDataSpectral" ("dGainTrueColor",
// "dOffsetTrueColor", "dGainGrayScale", "dOffsetGrayScale",
// "uiSpectralColorMode" and lists "aGroup00".. of "uiColorGroup",
// "uiColorCustom", "dGainCustom", "dOffsetCustom", "dGainGrouped",
// "dOffsetGrouped"), "bColorOverExp", "uiOverExpColor", "bColorUnderExp",
// "uiUnderExpColor". The float window is not part of the form.
//
// The readers never fail: a missing key keeps the caller's value, values
// convert through the variant getters (0, false or 0.0 when they cannot),
// 16-bit fields keep the low 16 bits. Stored data is read only into what the
// record really holds: at most 192 components, the allocated groups, and a
// spectral colour mode of 0..3 (another value keeps the caller's).

#include <cstdint>

class CKvVariant;
struct SKvLutParam;

struct SKvRatioParam {
  SKvRatioParam();

  uint8_t uiNumer;       // numerator channel
  uint8_t uiDenom;       // denominator channel
  uint16_t uiNumOffset;  // added to the numerator
  uint16_t uiDenOffset;  // added to the denominator
  double dMin;           // lowest ratio shown
  double dMax;           // highest ratio shown
};

// target is emptied and becomes the list; its type-change setting is kept.
// 0.
int KV_LutParamToVariant(CKvVariant& target, const SKvLutParam& param);
int KV_LutParamFromVariant(SKvLutParam& param, const CKvVariant& list);

// "uiNumer", "uiDenom", "uiNumOffset", "uiDenOffset", "dMin", "dMax". The
// reader sets both offsets to 0 after reading. 0.
int KV_RatioParamToVariant(CKvVariant& target, const SKvRatioParam& param);
int KV_RatioParamFromVariant(SKvRatioParam& param, const CKvVariant& list);
