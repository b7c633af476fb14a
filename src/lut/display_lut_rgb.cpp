// Display LUTs of three-component pictures, from the LUT parameters record
// or from the three-channel parameter class. In colour the three curves go
// into one table of per-channel values; in grey they are computed at the
// source depth and coloured white per visible component.

#include "base/result_codes.h"
#include "lut/display_lut_build.h"
#include "lut/display_lut_curves.h"
#include "lut/lut_fill.h"
#include "lut/lut_param.h"
#include "lut/lut_param_classes.h"
#include "lut/range_mask.h"

using namespace kv::detail;

namespace {

constexpr uint32_t kChannels = 3;
// Components 0, 1, 2 hold blue, green, red.
constexpr uint32_t kChannelColours[kChannels] = {0xFF0000, 0x00FF00, 0x0000FF};

struct Plan {
  bool colour;
  uint32_t colours[kChannels];
};

// In colour when asked or when all three components are visible; visible
// components take their channel colour (colour) or white (grey), hidden
// ones black.
Plan PlanFor(const bool visible[kChannels], bool colour) {
  const uint32_t k = visible[0] + visible[1] + visible[2];
  Plan plan{colour || k == kChannels, {}};
  for (uint32_t c = 0; c < kChannels; ++c)
    plan.colours[c] = visible[c] ? (plan.colour ? kChannelColours[c] : kWhiteColour) : 0;
  return plan;
}

// The curves go into the target in colour, else into a (bpc, 1, bpc, 3)
// table that is then coloured into the per-component target. curve(lut, c,
// dstBits) fills component c's curve.
template <class Curve>
int BuildCurves(SKvLut* target, uint32_t bpc, const Plan& plan, Curve curve) {
  if (plan.colour) {
    if (int rc = KV_LutRecreate(target, bpc, 1, 8, kChannels)) return rc;
    for (uint32_t c = 0; c < kChannels; ++c)
      if (int rc = curve(target, c, 8)) return rc;
    return KV_OK;
  }
  if (int rc = KV_LutRecreate(target, bpc, kChannels, 8, kChannels)) return rc;
  SKvLut curves;
  if (int rc = KV_LutAlloc(&curves, bpc, 1, bpc, kChannels)) return rc;
  for (uint32_t c = 0; c < kChannels; ++c)
    if (int rc = curve(&curves, c, bpc)) return rc;
  return KV_LutColorize(target, plan.colours, kChannels, &curves, false, 0, false, 0);
}

}  // namespace

int KV_LutBuildRGB(SKvLut* target, const SKvLutParam* param, uint32_t bpc, const SKvLut* source,
                   const CKvRangeMask* visible, bool colour) {
  if (!target || !BuildBpcFits(bpc)) return KV_ERR_INVALID_DATA;
  bool shown[kChannels] = {true, true, true};
  if (visible)
    for (uint32_t c = 0; c < kChannels; ++c) shown[c] = visible->IsSet(c);
  const Plan plan = PlanFor(shown, colour || !visible);
  int rc;
  if (!param) {
    rc = KV_LutRecreate(target, bpc, kChannels, 8, kChannels);
    if (rc == KV_OK)
      rc = source && source->pLut
               ? KV_LutColorize(target, plan.colours, kChannels, source, false, 0, false, 0)
               : KV_LutFillFromColors(target, plan.colours, kChannels);
  } else {
    const bool all = !visible || visible->IsFull();
    rc = BuildCurves(target, bpc, plan, [&](SKvLut* lut, uint32_t c, uint32_t dstBits) {
      if (!all && !shown[c]) return FillZero(lut, c, bpc);
      const CurveValues v{param->GetEffMinSrcAtBpc(c, bpc), param->GetEffMinDstAtBpc(c, dstBits),
                          param->GetEffMaxSrcAtBpc(c, bpc), param->GetEffMaxDstAtBpc(c, dstBits),
                          param->GetEffGamma(c)};
      return FillCurve(lut, c, v, false);
    });
  }
  if (rc != KV_OK) return rc;
  if (visible) {
    target->aCompMask = *visible;
  } else if (target->aCompMask.GetSize() == 0) {
    target->aCompMask.SetSize(kChannels);
    target->aCompMask.SetAll();
  }
  return KV_OK;
}

int KV_LutBuildFromLutParamRGB(SKvLut* target, const CKvLutParamRGB* param, uint32_t visibleBits,
                               bool colour) {
  if (!target || !param) return KV_ERR_INVALID_DATA;
  const uint32_t bpc = param->GetBpc();
  if (bpc < 8 || bpc > kBuildMaxBpc) return KV_ERR_INVALID_DATA;
  const bool shown[kChannels] = {(visibleBits & 1) != 0, (visibleBits & 2) != 0,
                                 (visibleBits & 4) != 0};
  const Plan plan = PlanFor(shown, colour);
  const bool all = shown[0] && shown[1] && shown[2];
  const int rc = BuildCurves(target, bpc, plan, [&](SKvLut* lut, uint32_t c, uint32_t dstBits) {
    if (!all && !shown[c]) return FillZero(lut, c, bpc);
    const CurveValues v{param->GetMin(c), 0, param->GetMax(c), param->GetMaxDstAtBpc(c, dstBits),
                        param->GetGamma(c)};
    return FillCurve(lut, c, v, false);
  });
  if (rc != KV_OK) return rc;
  target->aCompMask.SetBits64(visibleBits);
  return KV_OK;
}
