// Window, gamma and effective-value accessors of the LUT parameters.
#include "lut/lut_param.h"

#include "lut/lut_levels.h"

using kv::detail::Clamp01;
using kv::detail::FractionAtBpc;
using kv::detail::FractionToLevel;
using kv::detail::kLevelMax;
using kv::detail::LevelFraction;
using kv::detail::MaxAtBpc;
using kv::detail::TruncU32;

namespace {

// Effective level of a window refined by a component window, as a fraction:
// the minimum moves up from lo, the maximum down from hi.
double Refine(uint16_t lo, uint16_t hi, uint16_t compLevel, bool max) {
  // The span is computed in double, so it goes negative rather than wrapping when hi < lo. Both
  // branches equal lo + compLevel*span/kLevelMax algebraically; the maximum branch is computed
  // from hi, so only their rounding differs. For example, lo at a quarter of kLevelMax, hi at
  // three quarters and compLevel at half give 0.5.
  const double span = static_cast<double>(hi) - lo;
  const double level =
      max ? hi - (kLevelMax - compLevel) * span / kLevelMax : lo + compLevel * span / kLevelMax;
  return Clamp01(level / kLevelMax);
}

}  // namespace

const SKvCompLutParam& SKvLutParam::Comp(uint32_t comp) const {
  // A component index out of range reads kNeutralComp instead of indexing past the array.
  return comp < KV_LUT_MAX_COMPONENTS ? sCompLutParam[comp] : kv::detail::kNeutralComp;
}

SKvCompLutParam* SKvLutParam::CompForWrite(uint32_t comp) {
  // A null result makes every component setter ignore an out-of-range index.
  return comp < KV_LUT_MAX_COMPONENTS ? &sCompLutParam[comp] : nullptr;
}

// ---------------------------------------------------------------- global window

double SKvLutParam::GetMinSrc() const {
  // In float mode the stored float is returned as is. In level mode the stored level is turned
  // into a fraction.
  return bIsFloat ? fMinSrc : LevelFraction(uiMinSrc);
}
double SKvLutParam::GetMaxSrc() const {
  return bIsFloat ? fMaxSrc : LevelFraction(uiMaxSrc);
}

uint32_t SKvLutParam::GetMinSrcAtBpc(uint32_t bpc) const {
  // In float mode the float is truncated to an integer and bpc plays no part.
  return bIsFloat ? TruncU32(fMinSrc) : FractionAtBpc(LevelFraction(uiMinSrc), bpc);
}

uint32_t SKvLutParam::GetMaxSrcAtBpc(uint32_t bpc) const {
  return bIsFloat ? TruncU32(fMaxSrc) : FractionAtBpc(LevelFraction(uiMaxSrc), bpc);
}

void SKvLutParam::SetMinSrc(double v) {
  // Only the representation chosen by bIsFloat is written; the other keeps its old value.
  if (bIsFloat)
    fMinSrc = static_cast<float>(v);
  else
    uiMinSrc = FractionToLevel(v);
}

void SKvLutParam::SetMaxSrc(double v) {
  if (bIsFloat)
    fMaxSrc = static_cast<float>(v);
  else
    uiMaxSrc = FractionToLevel(v);
}

double SKvLutParam::GetMinDst() const {
  // The destination window is stored only as levels, whatever bIsFloat says.
  return LevelFraction(uiMinDst);
}
double SKvLutParam::GetMaxDst() const {
  return LevelFraction(uiMaxDst);
}
uint32_t SKvLutParam::GetMinDstAtBpc(uint32_t bpc) const {
  return FractionAtBpc(GetMinDst(), bpc);
}
uint32_t SKvLutParam::GetMaxDstAtBpc(uint32_t bpc) const {
  return FractionAtBpc(GetMaxDst(), bpc);
}
void SKvLutParam::SetMinDst(double v) {
  uiMinDst = FractionToLevel(v);
}
void SKvLutParam::SetMaxDst(double v) {
  uiMaxDst = FractionToLevel(v);
}

// ---------------------------------------------------------------- one component

double SKvLutParam::GetCompMinSrc(uint32_t comp) const {
  return bIsFloat ? Comp(comp).fMinSrc : LevelFraction(Comp(comp).uiMinSrc);
}

double SKvLutParam::GetCompMaxSrc(uint32_t comp) const {
  return bIsFloat ? Comp(comp).fMaxSrc : LevelFraction(Comp(comp).uiMaxSrc);
}

uint32_t SKvLutParam::GetCompMinSrcAtBpc(uint32_t comp, uint32_t bpc) const {
  // The component fraction is scaled by the global fMaxSrc and rounded to nearest through +0.5.
  // For example, 0.3333 × 1000 + 0.5 gives 333.
  if (bIsFloat) return TruncU32(static_cast<double>(Comp(comp).fMinSrc) * fMaxSrc + 0.5);
  return FractionAtBpc(LevelFraction(Comp(comp).uiMinSrc), bpc);
}

uint32_t SKvLutParam::GetCompMaxSrcAtBpc(uint32_t comp, uint32_t bpc) const {
  if (bIsFloat) return TruncU32(static_cast<double>(Comp(comp).fMaxSrc) * fMaxSrc + 0.5);
  return FractionAtBpc(LevelFraction(Comp(comp).uiMaxSrc), bpc);
}

void SKvLutParam::SetCompMinSrc(uint32_t comp, double v) {
  if (SKvCompLutParam* c = CompForWrite(comp)) {
    if (bIsFloat)
      c->fMinSrc = static_cast<float>(v);
    else
      c->uiMinSrc = FractionToLevel(v);
  }
}

void SKvLutParam::SetCompMaxSrc(uint32_t comp, double v) {
  if (SKvCompLutParam* c = CompForWrite(comp)) {
    if (bIsFloat)
      c->fMaxSrc = static_cast<float>(v);
    else
      c->uiMaxSrc = FractionToLevel(v);
  }
}

double SKvLutParam::GetCompGammaSrc(uint32_t comp) const {
  return Comp(comp).dGammaSrc;
}

void SKvLutParam::SetCompGammaSrc(uint32_t comp, double g) {
  if (SKvCompLutParam* c = CompForWrite(comp)) c->dGammaSrc = g;
}

double SKvLutParam::GetCompMinDst(uint32_t comp) const {
  return LevelFraction(Comp(comp).uiMinDst);
}
double SKvLutParam::GetCompMaxDst(uint32_t comp) const {
  return LevelFraction(Comp(comp).uiMaxDst);
}

uint32_t SKvLutParam::GetCompMinDstAtBpc(uint32_t comp, uint32_t bpc) const {
  return FractionAtBpc(GetCompMinDst(comp), bpc);
}

uint32_t SKvLutParam::GetCompMaxDstAtBpc(uint32_t comp, uint32_t bpc) const {
  return FractionAtBpc(GetCompMaxDst(comp), bpc);
}

void SKvLutParam::SetCompMinDst(uint32_t comp, double v) {
  if (SKvCompLutParam* c = CompForWrite(comp)) c->uiMinDst = FractionToLevel(v);
}

void SKvLutParam::SetCompMaxDst(uint32_t comp, double v) {
  if (SKvCompLutParam* c = CompForWrite(comp)) c->uiMaxDst = FractionToLevel(v);
}

// ---------------------------------------------------------------- effective values

double SKvLutParam::EffSrcFraction(uint32_t comp, bool max) const {
  // In float mode the component's own values give the fraction, and the global window is not
  // applied here. In level mode the component refines the global window.
  if (bIsFloat) return Clamp01(max ? Comp(comp).fMaxSrc : Comp(comp).fMinSrc);
  return Refine(uiMinSrc, uiMaxSrc, max ? Comp(comp).uiMaxSrc : Comp(comp).uiMinSrc, max);
}

double SKvLutParam::EffDstFraction(uint32_t comp, bool max) const {
  // The destination is always the global destination window refined by the component.
  return Refine(uiMinDst, uiMaxDst, max ? Comp(comp).uiMaxDst : Comp(comp).uiMinDst, max);
}

double SKvLutParam::GetEffMinSrc(uint32_t comp) const {
  return EffSrcFraction(comp, false);
}
double SKvLutParam::GetEffMaxSrc(uint32_t comp) const {
  return EffSrcFraction(comp, true);
}

float SKvLutParam::GetEffMinSrcValue(uint32_t comp, uint32_t bpc) const {
  const double fraction = EffSrcFraction(comp, false);
  // In float mode the fraction spans the global [fMinSrc, fMaxSrc]. In level mode it is scaled to
  // the largest level at bpc.
  if (bIsFloat) return fMinSrc + (fMaxSrc - fMinSrc) * static_cast<float>(fraction);
  return static_cast<float>(fraction * MaxAtBpc(bpc));
}

float SKvLutParam::GetEffMaxSrcValue(uint32_t comp, uint32_t bpc) const {
  const double fraction = EffSrcFraction(comp, true);
  if (bIsFloat) return fMinSrc + (fMaxSrc - fMinSrc) * static_cast<float>(fraction);
  return static_cast<float>(fraction * MaxAtBpc(bpc));
}

uint32_t SKvLutParam::GetEffMinSrcAtBpc(uint32_t comp, uint32_t bpc) const {
  const double fraction = EffSrcFraction(comp, false);
  // In float mode the fraction is scaled by fMaxSrc alone and rounded to nearest.
  return bIsFloat ? TruncU32(fraction * fMaxSrc + 0.5) : FractionAtBpc(fraction, bpc);
}

uint32_t SKvLutParam::GetEffMaxSrcAtBpc(uint32_t comp, uint32_t bpc) const {
  const double fraction = EffSrcFraction(comp, true);
  return bIsFloat ? TruncU32(fraction * fMaxSrc + 0.5) : FractionAtBpc(fraction, bpc);
}

double SKvLutParam::GetEffGamma(uint32_t comp) const {
  // The global and component gammas multiply: 2.0 × 1.1 gives 2.2. An out-of-range component uses
  // the neutral component's gamma.
  return dGammaSrc * Comp(comp).dGammaSrc;
}
double SKvLutParam::GetEffMinDst(uint32_t comp) const {
  return EffDstFraction(comp, false);
}
double SKvLutParam::GetEffMaxDst(uint32_t comp) const {
  return EffDstFraction(comp, true);
}

uint32_t SKvLutParam::GetEffMinDstAtBpc(uint32_t comp, uint32_t bpc) const {
  return FractionAtBpc(EffDstFraction(comp, false), bpc);
}

uint32_t SKvLutParam::GetEffMaxDstAtBpc(uint32_t comp, uint32_t bpc) const {
  return FractionAtBpc(EffDstFraction(comp, true), bpc);
}
