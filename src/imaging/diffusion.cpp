// The squared gradient, edge-stopping weights, diffusion coefficient images
// and the diffusion update step on one-component float pictures.

#include <cmath>
#include <initializer_list>
#include <utility>

#include "base/result_codes.h"
#include "imaging/diffusion.h"
#include "imaging/float_pic_checks.h"

using namespace kv::detail;

namespace {

// One-component pictures with data and rows that hold them, all of the
// first one's width and height.
bool SoundPlanes(std::initializer_list<const SKvFloatPicBuf*> pictures) {
  // The first picture sets the width and height that the rest must match. The loop also passes it
  // through IsSound and the component check.
  const SKvFloatPicBuf* first = *pictures.begin();
  for (const SKvFloatPicBuf* p : pictures)
    if (!IsSound(p) || p->uiComp != 1 || !SameSize(*p, *first)) return false;
  return true;
}

// The gradient and the update step read column w - 2 and row h - 2, so two columns and two rows
// are the minimum.
bool AtLeast2x2(const SKvFloatPicBuf& p) {
  return p.uiWidth >= 2 && p.uiHeight >= 2;
}

// The values of a picture read as one run: the neighbour before a row's
// first value is the last value of the row above, the one after its last
// value the first of the row below.
struct PictureRun {
  PlaneView<const float> p;

  // HasBefore is false only at (0, 0), and HasAfter only at (width - 1, height - 1); Before and
  // After must be guarded by them.
  bool HasBefore(uint32_t x, uint32_t y) const { return x > 0 || y > 0; }
  bool HasAfter(uint32_t x, uint32_t y) const { return x + 1 < p.width || y + 1 < p.height; }
  float Before(uint32_t x, uint32_t y) const {
    // At x 0 the left neighbour is the last value of the row above; with width 4, the value before
    // (0, 2) is (3, 1).
    return x > 0 ? p.At(x - 1, y) : p.At(p.width - 1, y - 1);
  }
  float After(uint32_t x, uint32_t y) const {
    // Likewise, with width 4 the value after (3, 1) is (0, 2).
    return x + 1 < p.width ? p.At(x + 1, y) : p.At(0, y + 1);
  }
};

// CoefficientViews holds one writable view per coefficient image, so all six are written together
// at each position.
struct CoefficientViews {
  PlaneView<float> mxMinus, cx, mxPlus, myMinus, cy, myPlus;

  // The six values at (x, y) from the neighbours l, r, u, d of c.
  void Set(uint32_t x, uint32_t y, float l, float r, float u, float d, float c) const {
    // With l 2, c 4 and r 6 this gives mxMinus 3, mxPlus 5 and cx -8.
    mxMinus.At(x, y) = 0.5f * (l + c);
    mxPlus.At(x, y) = 0.5f * (r + c);
    cx.At(x, y) = -0.5f * (l + r) - c;
    myMinus.At(x, y) = 0.5f * (u + c);
    myPlus.At(x, y) = 0.5f * (d + c);
    cy.At(x, y) = -0.5f * (u + d) - c;
  }
  // CopyColumn copies row y of column from into column to in all six images; it is used to fill
  // the edge columns.
  void CopyColumn(uint32_t from, uint32_t to, uint32_t y) const {
    for (const PlaneView<float>* v : {&mxMinus, &cx, &mxPlus, &myMinus, &cy, &myPlus})
      v->At(to, y) = v->At(from, y);
  }
};

// Checks the seven pictures, then calls fill(views, source run); src is
// read from a copy when it shares memory with an output.
template <class Fill>
int WithCoefficients(SKvFloatPicBuf* mxMinus, SKvFloatPicBuf* cx, SKvFloatPicBuf* mxPlus,
                     SKvFloatPicBuf* myMinus, SKvFloatPicBuf* cy, SKvFloatPicBuf* myPlus,
                     const SKvFloatPicBuf* src, Fill fill) {
  // All seven pictures are checked before anything is written.
  if (!SoundPlanes({src, mxMinus, cx, mxPlus, myMinus, cy, myPlus})) return KV_ERR_INVALID_DATA;
  ScopedFloatPic copy;
  const SKvFloatPicBuf* from = src;
  // Writing into an output that shares memory with src would change values still to be read, so
  // the first overlap makes a copy. After that from != src, so no further copy is made.
  for (const SKvFloatPicBuf* out : {mxMinus, cx, mxPlus, myMinus, cy, myPlus})
    if (from == src && SharesMemory(*src, *out)) {
      // If the copy fails, the function returns before any output is written.
      if (KV_FloatPicBufAllocCopy(&copy, src) != KV_OK) return KV_ERR_NO_MEMORY;
      from = &copy;
    }
  const CoefficientViews views{ComponentView(*mxMinus, 0), ComponentView(*cx, 0),
                               ComponentView(*mxPlus, 0),  ComponentView(*myMinus, 0),
                               ComponentView(*cy, 0),      ComponentView(*myPlus, 0)};
  // The fill callbacks return nothing, so reaching here always gives KV_OK.
  fill(views, PictureRun{ComponentView(*from, 0)});
  return KV_OK;
}

}  // namespace

int KV_SquaredGradient(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src) {
  if (!SoundPlanes({dst, src}) || !AtLeast2x2(*dst)) return KV_ERR_INVALID_DATA;
  // Row by row from the top, each value is read before it is written: dst
  // may be src.
  const auto s = ComponentView(*src, 0);
  const auto d = ComponentView(*dst, 0);
  const uint32_t w = d.width, h = d.height;
  // Forward differences need x + 1 and y + 1, so both loops stop one short; the last column and
  // the last row are copied afterwards.
  for (uint32_t y = 0; y + 1 < h; ++y) {
    for (uint32_t x = 0; x + 1 < w; ++x) {
      // With c 3, right 5 and below 6, dx is 2, dy is 3 and the value is 13.
      const float c = s.At(x, y), dx = s.At(x + 1, y) - c, dy = s.At(x, y + 1) - c;
      d.At(x, y) = dx * dx + dy * dy;
    }
    // The last column copies column w - 2 of the same row, which was just computed.
    d.At(w - 1, y) = d.At(w - 2, y);
  }
  // This runs after every other row is done, so the last row also takes the copied last column.
  for (uint32_t x = 0; x < w; ++x) d.At(x, h - 1) = d.At(x, h - 2);
  return KV_OK;
}

int KV_EdgeStopWeights(SKvFloatPicBuf* dst, const SKvFloatPicBuf* src, SKvFloatPicBuf* work,
                       float k) {
  // work must match src and dst in size; it is overwritten with the squared gradient.
  if (!SoundPlanes({dst, src, work})) return KV_ERR_INVALID_DATA;
  // Errors such as a picture under 2 × 2 are returned unchanged, and dst is not written.
  const int rc = KV_SquaredGradient(work, src);
  if (rc != KV_OK) return rc;
  const auto g = ComponentView(std::as_const(*work), 0);
  const auto d = ComponentView(*dst, 0);
  constexpr float kEdge = -2.33666f;
  for (uint32_t y = 0; y < d.height; ++y)
    for (uint32_t x = 0; x < d.width; ++x) {
      const float v = g.At(x, y);
      float weight;
      // Small gradients keep full weight. When k is not above 0, 0.3 k is not above 0 either, so
      // only values under 1e-20 pass here.
      if (v < 1e-20f || v < 0.3f * k) {
        weight = 1.0f;
      } else if (!(k > 0.0f)) {
        weight = 0.0f;  // the limit for k towards 0: every edge stops
      } else {
        // With k 1 and v 2, s is 2 and exp(-2.33666 / 4) ≈ 0.558, giving a weight of about 0.442.
        // The exponential is taken in double, then narrowed to float.
        const float s = v / k;
        weight = static_cast<float>(1.0 - std::exp(double{kEdge / (s * s)}));
      }
      d.At(x, y) = weight;
    }
  return KV_OK;
}

int KV_DiffusionCoefficients(SKvFloatPicBuf* mxMinus, SKvFloatPicBuf* cx, SKvFloatPicBuf* mxPlus,
                             SKvFloatPicBuf* myMinus, SKvFloatPicBuf* cy, SKvFloatPicBuf* myPlus,
                             const SKvFloatPicBuf* src) {
  return WithCoefficients(mxMinus, cx, mxPlus, myMinus, cy, myPlus, src,
                          [](const CoefficientViews& v, const PictureRun& s) {
                            for (uint32_t y = 0; y < s.p.height; ++y)
                              for (uint32_t x = 0; x < s.p.width; ++x) {
                                const float c = s.p.At(x, y);
                                // Left and right follow the run, so row ends take the wrapped
                                // neighbour and only (0, 0) and the last value fall back to c. Up
                                // and down never wrap: the top row uses c for u, and the bottom
                                // row uses c for d.
                                const float l = s.HasBefore(x, y) ? s.Before(x, y) : c;
                                const float r = s.HasAfter(x, y) ? s.After(x, y) : c;
                                const float u = y > 0 ? s.p.At(x, y - 1) : c;
                                const float d = y + 1 < s.p.height ? s.p.At(x, y + 1) : c;
                                v.Set(x, y, l, r, u, d, c);
                              }
                          });
}

int KV_DiffusionCoefficientsInterior(SKvFloatPicBuf* mxMinus, SKvFloatPicBuf* cx,
                                     SKvFloatPicBuf* mxPlus, SKvFloatPicBuf* myMinus,
                                     SKvFloatPicBuf* cy, SKvFloatPicBuf* myPlus,
                                     const SKvFloatPicBuf* src) {
  return WithCoefficients(mxMinus, cx, mxPlus, myMinus, cy, myPlus, src,
                          [](const CoefficientViews& v, const PictureRun& s) {
                            const uint32_t w = s.p.width, h = s.p.height;
                            // Below 3 × 3 there is no interior, so the outputs stay as they were
                            // and KV_OK is still returned.
                            if (w < 3 || h < 3) return;
                            for (uint32_t y = 1; y + 1 < h; ++y) {
                              // Interior positions have all four neighbours, so the plain view is
                              // read without the run's wrap.
                              for (uint32_t x = 1; x + 1 < w; ++x)
                                v.Set(x, y, s.p.At(x - 1, y), s.p.At(x + 1, y), s.p.At(x, y - 1),
                                      s.p.At(x, y + 1), s.p.At(x, y));
                              // After each interior row its edge columns copy their neighbours;
                              // rows 0 and h - 1 are never written.
                              v.CopyColumn(1, 0, y);
                              v.CopyColumn(w - 2, w - 1, y);
                            }
                          });
}

int KV_DiffusionStep(SKvFloatPicBuf* dst, const SKvFloatPicBuf* myMinus,
                     const SKvFloatPicBuf* mxMinus, const SKvFloatPicBuf* centre,
                     const SKvFloatPicBuf* mxPlus, const SKvFloatPicBuf* myPlus,
                     const SKvFloatPicBuf* u, float lambda) {
  if (!SoundPlanes({dst, myMinus, mxMinus, centre, mxPlus, myPlus, u}) || !AtLeast2x2(*dst))
    return KV_ERR_INVALID_DATA;
  ScopedFloatPic copy;
  // from is u, or a copy held in copy, as ReadableSource decides from u and dst. A null result is
  // reported as out of memory.
  const SKvFloatPicBuf* from = ReadableSource(*u, *dst, copy);
  if (!from) return KV_ERR_NO_MEMORY;
  const PictureRun s{ComponentView(*from, 0)};
  const auto ym = ComponentView(*myMinus, 0), xm = ComponentView(*mxMinus, 0);
  const auto ce = ComponentView(*centre, 0), xp = ComponentView(*mxPlus, 0);
  const auto yp = ComponentView(*myPlus, 0);
  const auto d = ComponentView(*dst, 0);
  const uint32_t w = d.width, h = d.height;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const float c = s.p.At(x, y);
      // The sum starts with the centre term, and a neighbour term is added only where that
      // neighbour exists. Horizontal neighbours wrap across rows; vertical ones do not.
      float sum = ce.At(x, y) * c;
      if (s.HasBefore(x, y)) sum += xm.At(x, y) * s.Before(x, y);
      if (y > 0) sum += ym.At(x, y) * s.p.At(x, y - 1);
      if (s.HasAfter(x, y)) sum += xp.At(x, y) * s.After(x, y);
      if (y + 1 < h) sum += yp.At(x, y) * s.p.At(x, y + 1);
      // With c 2, sum 0.5 and lambda 0.1, the new value is 2 × 1.05 = 2.1.
      d.At(x, y) = c * (sum * lambda + 1.0f);
    }
  // The borders are overwritten only after the full pass, columns first and then rows. A corner
  // therefore takes a value that already carries the column copy: d(0, 0) = d(0, 1) = d(1, 1).
  for (uint32_t y = 0; y < h; ++y) {
    d.At(0, y) = d.At(1, y);
    d.At(w - 1, y) = d.At(w - 2, y);
  }
  for (uint32_t x = 0; x < w; ++x) {
    d.At(x, 0) = d.At(x, 1);
    d.At(x, h - 1) = d.At(x, h - 2);
  }
  return KV_OK;
}
