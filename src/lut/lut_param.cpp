/*
 * Implements SKvLutParam: construction with neutral windows, copying that keeps the spectral
 * record's m_pLutParam aimed at the record it belongs to, equality with a gamma tolerance, default
 * checks and resets, and folding the global source and destination window into every component.
 * Assignment holds the destination's spectral lock while copying; equality takes both spectral
 * locks only for the final comparison of gains and offsets.
 */
#include "lut/lut_param.h"

#include "base/result_codes.h"
#include "lut/lut_levels.h"
#include "lut/range_mask.h"

#include <cmath>
#include <mutex>

using kv::detail::Clamp01;
using kv::detail::FractionToLevel;
using kv::detail::kNeutralComp;

namespace {

// Gammas within 0.001 of each other count as the same; e.g. 1.0005 is neutral, 1.002 is not.
constexpr double kGammaTolerance = 0.001;

bool NeutralGamma(double gamma) {
  return std::fabs(1.0 - gamma) <= kGammaTolerance;
}

bool SameGamma(double a, double b) {
  // Written as a negated greater-than so a NaN difference counts as equal, whereas NeutralGamma
  // treats NaN as not neutral.
  return !(std::fabs(a - b) > kGammaTolerance);
}

// Source window of a component (or of the record) in its integer or float
// form.
bool SameSource(bool isFloat, const SKvCompLutParam& a, const SKvCompLutParam& b) {
  if (isFloat) return a.fMinSrc == b.fMinSrc && a.fMaxSrc == b.fMaxSrc;
  return a.uiMinSrc == b.uiMinSrc && a.uiMaxSrc == b.uiMaxSrc;
}

bool NeutralComp(bool isFloat, const SKvCompLutParam& c) {
  const bool source =
      isFloat ? c.fMinSrc == 0.0f && c.fMaxSrc == 1.0f : c.uiMinSrc == 0 && c.uiMaxSrc == 65535;
  return source && NeutralGamma(c.dGammaSrc) && c.uiMinDst == 0 && c.uiMaxDst == 65535;
}

// Exact comparison of two optional arrays; a missing one compares equal.
bool SameValues(const double* a, const double* b, uint32_t n) {
  // When either array is missing the values compare equal, so unallocated weights never make two
  // records differ.
  if (!a || !b) return true;
  for (uint32_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Offsets and gains of the current mode, compared as the equality of two
// records requires.
bool SameSpectralWeights(const SKvLUTDataSpectral& a, const SKvLUTDataSpectral& b) {
  const uint32_t mode = a.m_uiSpectralColorMode;
  if (mode == KV_SPECTRAL_CUSTOM_COLORS || mode == KV_SPECTRAL_GROUPED_COLORS) {
    if (!a.m_ppdGain[mode] || !b.m_ppdGain[mode]) return true;
    // The group count is capped by both records' m_uiGroupAlloc before comparing.
    uint32_t n = a.m_uiGroupCount;
    if (n > a.m_uiGroupAlloc) n = a.m_uiGroupAlloc;
    if (n > b.m_uiGroupAlloc) n = b.m_uiGroupAlloc;
    return SameValues(a.m_ppdGain[mode], b.m_ppdGain[mode], n) &&
           SameValues(a.m_ppdOffset[mode], b.m_ppdOffset[mode], n);
  }
  // True colour and grey scale compare a single gain and offset; any other mode compares no
  // weights.
  if (mode == KV_SPECTRAL_TRUE_COLOR || mode == KV_SPECTRAL_GRAY_SCALE)
    return SameValues(a.m_ppdGain[mode], b.m_ppdGain[mode], 1) &&
           SameValues(a.m_ppdOffset[mode], b.m_ppdOffset[mode], 1);
  return true;
}

}  // namespace

SKvLutParam::SKvLutParam()
    : uiGradient(0),
      uiOutside(0),
      uiMinSrc(0),
      uiMaxSrc(65535),
      dGammaSrc(1.0),
      uiMinDst(0),
      uiMaxDst(65535),
      bIsFloat(false),
      fMinSrc(0.0f),
      fMaxSrc(1.0f),
      bColorOverExp(false),
      uiOverExpColor(0xFF),
      bColorUnderExp(false),
      uiUnderExpColor(0),
      uiColorSpace(0),
      uiRepresentation(0),
      uiLutComponentCount(0) {
  // Each component starts as kNeutralComp, and the spectral record is pointed back at this object.
  for (SKvCompLutParam& c : sCompLutParam) c = kNeutralComp;
  sLutDataSpectral.m_pLutParam = this;
}

// Delegates to the default constructor first so the spectral back pointer is set before operator=
// copies over it.
SKvLutParam::SKvLutParam(const SKvLutParam& other) : SKvLutParam() {
  *this = other;
}

void SKvLutParam::CopyFieldsFrom(const SKvLutParam& src) {
  uiGradient = src.uiGradient;
  uiOutside = src.uiOutside;
  uiMinSrc = src.uiMinSrc;
  uiMaxSrc = src.uiMaxSrc;
  dGammaSrc = src.dGammaSrc;
  uiMinDst = src.uiMinDst;
  uiMaxDst = src.uiMaxDst;
  bIsFloat = src.bIsFloat;
  fMinSrc = src.fMinSrc;
  fMaxSrc = src.fMaxSrc;
  for (uint32_t c = 0; c < KV_LUT_MAX_COMPONENTS; ++c) sCompLutParam[c] = src.sCompLutParam[c];
  bColorOverExp = src.bColorOverExp;
  uiOverExpColor = src.uiOverExpColor;
  bColorUnderExp = src.bColorUnderExp;
  uiUnderExpColor = src.uiUnderExpColor;
  uiColorSpace = src.uiColorSpace;
  uiRepresentation = src.uiRepresentation;
  uiLutComponentCount = src.uiLutComponentCount;
}

SKvLutParam& SKvLutParam::operator=(const SKvLutParam& other) {
  if (this == &other) return *this;
  // Only the destination's lock is held; the source's lock is not taken here.
  std::lock_guard<RecursivePthreadMutex> guard(sLutDataSpectral.m_csLock);
  sLutDataSpectral = other.sLutDataSpectral;
  // Reassigned after the spectral copy so the copy refers to this record whatever the copy left in
  // it.
  sLutDataSpectral.m_pLutParam = this;
  CopyFieldsFrom(other);
  return *this;
}

// Copies only when colour space, representation, component count and non-transmitted count all
// match; UpdateGroups runs either way and the result is always KV_OK.
int SKvLutParam::CopyIfSameLayout(const SKvLutParam& src) {
  if (uiColorSpace == src.uiColorSpace && uiRepresentation == src.uiRepresentation &&
      uiLutComponentCount == src.uiLutComponentCount &&
      sLutDataSpectral.m_uiLutNonTransmittedComponentCount ==
          src.sLutDataSpectral.m_uiLutNonTransmittedComponentCount)
    *this = src;
  sLutDataSpectral.UpdateGroups(nullptr, true);
  return KV_OK;
}

bool SKvLutParam::operator==(const SKvLutParam& other) const {
  // The float flag is checked first because it decides which source fields are compared.
  if (bIsFloat != other.bIsFloat) return false;
  if (bIsFloat ? (fMinSrc != other.fMinSrc || fMaxSrc != other.fMaxSrc)
               : (uiMinSrc != other.uiMinSrc || uiMaxSrc != other.uiMaxSrc))
    return false;
  if (!SameGamma(dGammaSrc, other.dGammaSrc)) return false;
  const SKvLUTDataSpectral& spectral = sLutDataSpectral;
  const SKvLUTDataSpectral& otherSpectral = other.sLutDataSpectral;
  if (uiMinDst != other.uiMinDst || uiMaxDst != other.uiMaxDst || uiGradient != other.uiGradient ||
      uiOutside != other.uiOutside || bColorOverExp != other.bColorOverExp ||
      uiOverExpColor != other.uiOverExpColor || bColorUnderExp != other.bColorUnderExp ||
      uiUnderExpColor != other.uiUnderExpColor ||
      spectral.m_uiGroupCount != otherSpectral.m_uiGroupCount ||
      spectral.m_uiSpectralColorMode != otherSpectral.m_uiSpectralColorMode)
    return false;
  for (uint32_t c = 0; c < KV_LUT_MAX_COMPONENTS; ++c) {
    const SKvCompLutParam& a = sCompLutParam[c];
    const SKvCompLutParam& b = other.sCompLutParam[c];
    // Per component the source window is compared in the form bIsFloat selects, gamma with the
    // tolerance, and destination and group exactly.
    if (!SameSource(bIsFloat, a, b) || !SameGamma(a.dGammaSrc, b.dGammaSrc) ||
        a.uiMinDst != b.uiMinDst || a.uiMaxDst != b.uiMaxDst || a.uiGroup != b.uiGroup)
      return false;
  }
  // The other record's lock is taken before this record's.
  std::lock_guard<RecursivePthreadMutex> otherGuard(otherSpectral.m_csLock);
  std::lock_guard<RecursivePthreadMutex> guard(spectral.m_csLock);
  return SameSpectralWeights(spectral, otherSpectral);
}

// Only source windows, destination windows and gamma are checked; colour settings and spectral
// weights do not affect the result.
bool SKvLutParam::IsDefault() const {
  const bool source =
      bIsFloat ? fMinSrc == 0.0f && fMaxSrc == 1.0f : uiMinSrc == 0 && uiMaxSrc == 65535;
  if (!source || uiMinDst != 0 || uiMaxDst != 65535 || !NeutralGamma(dGammaSrc)) return false;
  for (const SKvCompLutParam& c : sCompLutParam)
    if (!NeutralComp(bIsFloat, c)) return false;
  return true;
}

void SKvLutParam::Reset() {
  uiMinSrc = 0;
  uiMaxSrc = 65535;
  dGammaSrc = 1.0;
  uiMinDst = 0;
  uiMaxDst = 65535;
  fMinSrc = 0.0f;
  fMaxSrc = 1.0f;
  sLutDataSpectral.ResetGainOffset();
  // Components return to neutral but keep their uiGroup; bIsFloat, colour settings and colour
  // space are left as they are.
  for (SKvCompLutParam& c : sCompLutParam) {
    const uint32_t group = c.uiGroup;
    c = kNeutralComp;
    c.uiGroup = group;
  }
}

void SKvLutParam::CopyColorSettings(const SKvLutParam& src) {
  uiGradient = src.uiGradient;
  uiOutside = src.uiOutside;
  bColorOverExp = src.bColorOverExp;
  uiOverExpColor = src.uiOverExpColor;
  bColorUnderExp = src.bColorUnderExp;
  uiUnderExpColor = src.uiUnderExpColor;
}

void SKvLutParam::SetColorSpace(uint32_t colorSpace, uint32_t representation,
                                uint32_t componentCount, uint32_t nonTransmittedCount) {
  uiColorSpace = colorSpace;
  uiRepresentation = representation;
  // Colour space 1 forces one component and one non-transmitted component regardless of the
  // arguments.
  if (colorSpace == 1) componentCount = nonTransmittedCount = 1;
  uiLutComponentCount = componentCount;
  sLutDataSpectral.m_uiLutNonTransmittedComponentCount = nonTransmittedCount;
}

void SKvLutParam::MergeGlobalIntoComponents() {
  // The global window is read before the loop; it stays unchanged until after the loop, so every
  // component is mapped against the same window.
  const double window = static_cast<double>(uiMaxSrc) - uiMinSrc;
  for (uint32_t c = 0; c < KV_LUT_MAX_COMPONENTS; ++c) {
    SKvCompLutParam& comp = sCompLutParam[c];
    const double minSrc = bIsFloat ? comp.fMinSrc : EffSrcFraction(c, false);
    const double maxSrc = bIsFloat ? comp.fMaxSrc : EffSrcFraction(c, true);
    const double minDst = EffDstFraction(c, false);
    const double maxDst = EffDstFraction(c, true);
    comp.uiMinSrc = FractionToLevel(minSrc);
    comp.uiMaxSrc = FractionToLevel(maxSrc);
    comp.uiMinDst = FractionToLevel(minDst);
    comp.uiMaxDst = FractionToLevel(maxDst);
    // Gammas multiply; e.g. a component gamma of 2.0 with a global 0.5 gives 1.0.
    comp.dGammaSrc *= dGammaSrc;
    // Position of the new level inside the old global window; an empty
    // window gives 0 rather than a division by zero.
    const auto inWindow = [&](uint16_t level) {
      // E.g. global window 1000..3000 and a component level of 2000 give 0.5, which is then scaled
      // by fMaxSrc.
      return window > 0.0 ? (level - uiMinSrc) / window : 0.0;
    };
    const double minFraction = bIsFloat ? comp.fMinSrc : inWindow(comp.uiMinSrc);
    const double maxFraction = bIsFloat ? comp.fMaxSrc : inWindow(comp.uiMaxSrc);
    comp.fMinSrc = static_cast<float>(Clamp01(minFraction) * fMaxSrc);
    comp.fMaxSrc = static_cast<float>(Clamp01(maxFraction) * fMaxSrc);
  }
  // The globals become neutral only after every component has used them.
  dGammaSrc = 1.0;
  uiMinDst = uiMinSrc = 0;
  uiMaxDst = uiMaxSrc = 65535;
  fMinSrc = 0.0f;
  fMaxSrc = 1.0f;
  // In float mode Reset then returns every component to neutral except its group and resets
  // spectral gains and offsets.
  if (bIsFloat) Reset();
}

// True only in grouped mode with at least one group, when the selection has a start below
// KV_LUT_MAX_COMPONENTS and every index of the run starting there shares that start's group.
bool SKvLutParam::IsSelectionInOneGroup(const CKvRangeMask& selection, uint32_t* first) const {
  const SKvLUTDataSpectral& spectral = sLutDataSpectral;
  if (spectral.m_uiSpectralColorMode != KV_SPECTRAL_GROUPED_COLORS || spectral.m_uiGroupCount == 0)
    return false;
  uint32_t f = 0;
  if (selection.GetStart(&f) != KV_OK) return false;
  // The start is written out even when the check after it fails.
  if (first) *first = f;
  if (f >= KV_LUT_MAX_COMPONENTS) return false;
  const uint32_t group = sCompLutParam[f].uiGroup;
  const uint32_t size = selection.GetSize();
  // The loop stops at the first index the selection does not contain, so only the first contiguous
  // run is compared.
  for (uint32_t i = f; i < size && i < KV_LUT_MAX_COMPONENTS && selection.Contains(i); ++i)
    if (sCompLutParam[i].uiGroup != group) return false;
  return true;
}
