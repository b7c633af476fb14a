// Contrast curves: linear, gamma, logarithmic and exponential fills. Each
// curve value is computed once per source value and stored into the values
// the layout and comp select.

#include <cmath>

#include "base/result_codes.h"
#include "lut/lut_fill.h"
#include "lut/lut_fill_core.h"

using namespace kv::detail;

namespace {

constexpr uint32_t kAllComponents = 255;

struct Window {
  uint32_t srcLow, dstLow, srcHigh, dstHigh;

  // dstLow + (v - srcLow) x (dstHigh - dstLow) / (srcHigh - srcLow), in
  // integers truncated toward zero.
  int64_t Ramp(uint32_t v) const {
    return int64_t{dstLow} +
           (int64_t{v} - srcLow) * (int64_t{dstHigh} - dstLow) / (int64_t{srcHigh} - srcLow);
  }
};

// Which tables and which values of their entries a fill writes.
struct Selection {
  uint32_t firstComp, compEnd;    // source components
  uint32_t firstValue, valueEnd;  // values of an entry
};

// The layouts of the linear fills, and with manySources also several
// sources with one value each (comp selects a table, 255 all). false for
// any other layout.
bool Select(const FillShape& f, uint32_t comp, bool manySources, Selection* sel) {
  comp &= 0xFF;
  const bool oneValue = comp < f.dstComp;
  if (f.srcComp == 1 || f.srcComp == f.dstComp) {
    *sel = {0, f.tables, oneValue ? comp : 0, oneValue ? comp + 1 : f.dstComp};
    return true;
  }
  if (!manySources || f.dstComp != 1) return false;
  if (comp == kAllComponents) {
    *sel = {0, f.tables, 0, 1};
    return true;
  }
  if (comp >= f.srcComp) return false;
  const uint32_t table = f.tables == 1 ? 0 : comp;
  *sel = {table, table + 1, 0, 1};
  return true;
}

// Stores value(v) for every source value into the selected values.
template <class Value>
void Store(SKvLut* lut, const FillShape& f, const Selection& sel, Value value) {
  WithValueType(f, [&](auto* type) {
    using V = std::remove_pointer_t<decltype(type)>;
    for (uint32_t v = 0; v < f.n; ++v) {
      const V x = static_cast<V>(value(v));
      for (uint32_t c = sel.firstComp; c < sel.compEnd; ++c) {
        V* entry = EntryOf<V>(*lut, c, v);
        for (uint32_t k = sel.firstValue; k < sel.valueEnd; ++k) entry[k] = x;
      }
    }
  });
}

int FillLinear(SKvLut* lut, uint32_t comp, const Window& w, bool window) {
  FillShape f;
  Selection sel;
  if (w.srcHigh <= w.srcLow || !ShapeOf(lut, &f) || !Select(f, comp, false, &sel))
    return KV_ERR_ARGUMENT;
  // Ramp values of up to 8 bits keep their low byte; deeper ones stay inside
  // the destination range.
  const bool narrow = f.dstBpc <= 8;
  const double d = f.d();
  const uint32_t above = window ? w.dstLow : w.dstHigh;
  Store(lut, f, sel, [&](uint32_t v) -> uint32_t {
    if (v < w.srcLow) return w.dstLow;
    if (v >= w.srcHigh) return above;
    const int64_t ramp = w.Ramp(v);
    if (narrow) return static_cast<uint32_t>(ramp & 0xFF);
    return ramp < 0 ? 0 : (ramp > d ? static_cast<uint32_t>(d) : static_cast<uint32_t>(ramp));
  });
  return KV_OK;
}

// g(x) = trunc((x / G)^gamma x G) held to limit.
struct GammaCurve {
  double g, gamma, limit;
  uint32_t operator()(double x) const { return HoldTrunc(std::pow(x / g, gamma) * g, limit); }
};

int FillGamma(SKvLut* lut, uint32_t comp, const Window& w, double gamma, bool window) {
  FillShape f;
  Selection sel;
  if (w.srcHigh <= w.srcLow || !ShapeOf(lut, &f) || !Select(f, comp, true, &sel))
    return KV_ERR_ARGUMENT;
  const bool narrow = f.dstBpc <= 8;
  const GammaCurve curve{narrow ? 255.0 : f.s(), gamma, window || !narrow ? f.d() : 255.0};
  if (window) {
    Store(lut, f, sel, [&](uint32_t v) -> uint32_t {
      if (v < w.srcLow || v > w.srcHigh) return w.dstLow;
      return curve(static_cast<double>(w.Ramp(v)));
    });
    return KV_OK;
  }
  const uint32_t below = curve(w.dstLow), above = curve(w.dstHigh);
  Store(lut, f, sel, [&](uint32_t v) -> uint32_t {
    if (v < w.srcLow) return below;
    if (v >= w.srcHigh) return above;
    return curve(static_cast<double>(w.Ramp(v)));
  });
  return KV_OK;
}

// The flat table the logarithmic curves need, and their M and limit.
bool FlatCurveTarget(SKvLut* lut, const Window& w, FillShape* f, double* m, double* limit) {
  if (w.srcHigh <= w.srcLow || !ShapeOf(lut, f) || f->srcComp != 1 || f->dstComp != 1) return false;
  const bool narrow = f->dstBpc <= 8;
  *m = narrow ? 255.0 : f->s();
  *limit = narrow ? 255.0 : f->d();
  return true;
}

}  // namespace

int KV_LutFillLinear(SKvLut* target, uint32_t comp, uint32_t srcLow, uint32_t dstLow,
                     uint32_t srcHigh, uint32_t dstHigh) {
  return FillLinear(target, comp, {srcLow, dstLow, srcHigh, dstHigh}, false);
}

int KV_LutFillLinearWindow(SKvLut* target, uint32_t comp, uint32_t srcLow, uint32_t dstLow,
                           uint32_t srcHigh, uint32_t dstHigh) {
  return FillLinear(target, comp, {srcLow, dstLow, srcHigh, dstHigh}, true);
}

int KV_LutFillGamma(SKvLut* target, uint32_t comp, uint32_t srcLow, uint32_t dstLow,
                    uint32_t srcHigh, uint32_t dstHigh, double gamma) {
  return FillGamma(target, comp, {srcLow, dstLow, srcHigh, dstHigh}, gamma, false);
}

int KV_LutFillGammaWindow(SKvLut* target, uint32_t comp, uint32_t srcLow, uint32_t dstLow,
                          uint32_t srcHigh, uint32_t dstHigh, double gamma) {
  return FillGamma(target, comp, {srcLow, dstLow, srcHigh, dstHigh}, gamma, true);
}

int KV_LutFillLog(SKvLut* target, uint32_t, uint32_t srcLow, uint32_t dstLow, uint32_t srcHigh,
                  uint32_t dstHigh) {
  const Window w{srcLow, dstLow, srcHigh, dstHigh};
  FillShape f;
  double m, limit;
  if (!FlatCurveTarget(target, w, &f, &m, &limit)) return KV_ERR_ARGUMENT;
  const double scale = std::log10(m + 1.0);
  const uint32_t below = HoldTrunc(std::log10(dstLow + 1.0) / scale * m, limit);
  const uint32_t above = HoldTrunc(std::log10(dstHigh + 1.0) / scale * m, limit);
  const double span = std::log10(srcHigh - static_cast<double>(srcLow) + 1.0);
  const double rise = static_cast<double>(dstHigh) - dstLow;
  Store(target, f, {0, 1, 0, 1}, [&](uint32_t v) -> uint32_t {
    if (v < srcLow) return below;
    if (v >= srcHigh) return above;
    return HoldTrunc(std::log10(v - static_cast<double>(srcLow) + 1.0) * rise / span, limit);
  });
  return KV_OK;
}

int KV_LutFillExp(SKvLut* target, uint32_t, uint32_t srcLow, uint32_t dstLow, uint32_t srcHigh,
                  uint32_t dstHigh) {
  const Window w{srcLow, dstLow, srcHigh, dstHigh};
  FillShape f;
  double m, limit;
  if (!FlatCurveTarget(target, w, &f, &m, &limit)) return KV_ERR_ARGUMENT;
  const uint32_t below = HoldTrunc(std::pow(m + 1.0, dstLow / m) - 1.0, limit);
  const uint32_t above = HoldTrunc(std::pow(m + 1.0, dstHigh / m) - 1.0, limit);
  const double base = srcHigh - static_cast<double>(srcLow) + 1.0;
  const double rise = static_cast<double>(dstHigh) - dstLow;
  Store(target, f, {0, 1, 0, 1}, [&](uint32_t v) -> uint32_t {
    if (v < srcLow) return below;
    if (v >= srcHigh) return above;
    // A flat destination window has no exponent: the curve stays at its
    // value below the window.
    if (rise == 0.0) return below;
    return HoldTrunc(std::pow(base, (v - static_cast<double>(srcLow)) / rise) - 1.0, limit);
  });
  return KV_OK;
}
