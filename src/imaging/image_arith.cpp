// Masking in place and arithmetic between two pictures of one format.

#include <algorithm>
#include <limits>

#include "imaging/image_arith.h"
#include "imaging/pixel_rows.h"

using namespace kv::detail;

namespace {

// M for the bits argument, never above what the sample type holds.
template <class T>
int64_t MaxOf(uint32_t bits) {
  // The largest value for the bits argument is capped at the type's maximum, so a bit count wider
  // than the type cannot raise the limit.
  return static_cast<int64_t>(
      std::min<uint64_t>(SampleMask<uint64_t>(bits), std::numeric_limits<T>::max()));
}

template <class T>
T Clamp(int64_t v, int64_t max) {
  // Results are limited to 0..max and computed in int64_t, so negative or oversized intermediates
  // never wrap.
  return static_cast<T>(v < 0 ? 0 : (v > max ? max : v));
}

template <class T>
struct AddOp {
  int64_t max;
  // The sum is formed in 64 bits and then clamped: with max 255, 200 + 100 = 300 gives 255.
  T operator()(T a, T b, uint32_t) const { return Clamp<T>(int64_t{a} + b, max); }
};

template <class T>
struct SubtractOp {
  // The difference stops at 0 and needs no upper limit, because it can never exceed a.
  T operator()(T a, T b, uint32_t) const { return a > b ? static_cast<T>(a - b) : T{0}; }
};

template <class T>
struct MaxOp {
  T operator()(T a, T b, uint32_t) const { return a > b ? a : b; }
};

template <class T>
struct MinOp {
  T operator()(T a, T b, uint32_t) const { return a < b ? a : b; }
};

template <class T>
struct SubtractOffsetOp {
  int64_t max;
  const int32_t* offsets;
  // The offset is chosen by component index, so offsets needs an entry for each component. For
  // example 10 - 30 + 128 = 108.
  T operator()(T a, T b, uint32_t c) const { return Clamp<T>(int64_t{a} - b + offsets[c], max); }
};

// The weights become integers once; sums are 64-bit, so no weight a double
// can hold overflows them (weights are limited to +-2^40 first).
template <class T>
struct WeightedOp {
  int64_t max, wa, wb;
  // Both weights are scaled by max once, at construction, rather than for every sample.
  WeightedOp(int64_t m, double wA, double wB) : max(m), wa(Integer(wA, m)), wb(Integer(wB, m)) {}
  T operator()(T a, T b, uint32_t) const {
    // A max of 0 returns 0 before the division.
    if (max == 0) return 0;
    // The integer division truncates before the clamp. With max 255 and both weights 0.5, each
    // weight becomes 128, and 100 and 200 give 38400 / 255 = 150.
    return Clamp<T>((a * wa + b * wb) / max, max);
  }
  static int64_t Integer(double w, int64_t m) {
    constexpr double kLimit = 1099511627776.0;  // 2^40
    const double x = w * static_cast<double>(m) + 0.5;
    // When x is not above -2^40, NaN (which fails x == x) gives 0 and everything else gives -2^40.
    // The conversion below truncates toward zero, so the + 0.5 rounds only positive products.
    if (!(x > -kLimit)) return x == x ? -static_cast<int64_t>(kLimit) : 0;
    // Products at or above 2^40 are limited to 2^40.
    return x < kLimit ? static_cast<int64_t>(x) : static_cast<int64_t>(kLimit);
  }
};

template <class T, class N, class Op>
int TwoImages(T* dst, uint32_t dstRowBytes, const T* a, uint32_t aRowBytes, const T* b,
              uint32_t bRowBytes, N n, const Op& op, uint32_t width, uint32_t pixelCount) {
  // One row holds n x width samples for each of the three pictures.
  const size_t samples = size_t{n.get()} * width;
  return ForEachRow(
      width, pixelCount,
      [&](T* d, const T* x, const T* y) {
        // p steps one pixel at a time, so c is the component index that SubtractOffsetOp uses to
        // choose its offset.
        for (size_t p = 0; p < samples; p += n.get())
          for (uint32_t c = 0; c < n.get(); ++c) d[p + c] = op(x[p + c], y[p + c], c);
      },
      MakeRows(dst, dstRowBytes, samples), MakeRows(a, aRowBytes, samples),
      MakeRows(b, bRowBytes, samples));
}

template <class T, class N>
int AndPixels(void* data, uint32_t rowBytes, uint32_t mask, N n, uint32_t width,
              uint32_t pixelCount) {
  T* p = static_cast<T*>(data);
  // The mask is truncated to the sample type, so bits above the sample width are dropped.
  const T m = static_cast<T>(mask);
  // The same buffer is passed as source and destination, which makes the masking happen in place.
  return ForEachSample(p, rowBytes, p, rowBytes, n.get(), width, pixelCount,
                       [m](T& d, T v) { d = static_cast<T>(v & m); });
}

// Every factory takes bits, so the macros can call Make##Op<T>(bits, ...) the same way for all
// operations. Subtract, Max and Min ignore it.
template <class T>
AddOp<T> MakeAdd(uint32_t bits) {
  return AddOp<T>{MaxOf<T>(bits)};
}
template <class T>
SubtractOp<T> MakeSubtract(uint32_t) {
  return {};
}
template <class T>
MaxOp<T> MakeMax(uint32_t) {
  return {};
}
template <class T>
MinOp<T> MakeMin(uint32_t) {
  return {};
}
template <class T>
WeightedOp<T> MakeWeighted(uint32_t bits, double wA, double wB) {
  return WeightedOp<T>(MaxOf<T>(bits), wA, wB);
}
template <class T>
SubtractOffsetOp<T> MakeSubtractOffset(uint32_t bits, const int32_t* offsets) {
  return SubtractOffsetOp<T>{MaxOf<T>(bits), offsets};
}

}  // namespace

// Single-component, three-component and run-time layouts of the in-place mask for one sample
// width.
#define KV_DEFINE_AND_PIXELS(Bits, T)                                                        \
  int KV_AndPixels##Bits(void* data, uint32_t rowBytes, uint32_t mask, uint32_t width,       \
                         uint32_t pixelCount) {                                              \
    return AndPixels<T>(data, rowBytes, mask, Comps<1>{}, width, pixelCount);                \
  }                                                                                          \
  int KV_AndPixels##Bits##RGB(void* data, uint32_t rowBytes, uint32_t mask, uint32_t width,  \
                              uint32_t pixelCount) {                                         \
    return AndPixels<T>(data, rowBytes, mask, Comps<3>{}, width, pixelCount);                \
  }                                                                                          \
  int KV_AndPixels##Bits##Comp(void* data, uint32_t rowBytes, uint32_t mask, uint32_t comps, \
                               uint32_t width, uint32_t pixelCount) {                        \
    return AndPixels<T>(data, rowBytes, mask, Comps<0>{comps}, width, pixelCount);           \
  }
KV_DEFINE_AND_PIXELS(8, uint8_t)
KV_DEFINE_AND_PIXELS(16, uint16_t)

// One operation in its four layouts at both sample widths. Params are the
// operation's own parameters (each followed by a comma), Args the same names
// (each preceded by one); Make##Op builds the operation from them.
#define KV_DEFINE_IMAGE_OP_LAYOUT(Name, Op, T, N, Params, Args)                                 \
  int Name(T* dst, uint32_t dstRowBytes, const T* a, uint32_t aRowBytes, const T* b,            \
           uint32_t bRowBytes, KV_UNPAREN Params uint32_t comps, uint32_t bits, uint32_t width, \
           uint32_t pixelCount) {                                                               \
    (void)comps;                                                                                \
    return TwoImages(dst, dstRowBytes, a, aRowBytes, b, bRowBytes, N,                           \
                     Make##Op<T>(bits KV_UNPAREN Args), width, pixelCount);                     \
  }
#define KV_DEFINE_IMAGE_OP(Name, Op, T, Bits, Params, Args)                         \
  KV_DEFINE_IMAGE_OP_LAYOUT(KV_##Name##Bits, Op, T, Comps<1>{}, Params, Args)       \
  KV_DEFINE_IMAGE_OP_LAYOUT(KV_##Name##Bits##RGB, Op, T, Comps<3>{}, Params, Args)  \
  KV_DEFINE_IMAGE_OP_LAYOUT(KV_##Name##Bits##RGBA, Op, T, Comps<4>{}, Params, Args) \
  KV_DEFINE_IMAGE_OP_LAYOUT(KV_##Name##Bits##Comp, Op, T, Comps<0>{comps}, Params, Args)
#define KV_DEFINE_IMAGE_OP_FAMILY(Name, Op, Params, Args) \
  KV_DEFINE_IMAGE_OP(Name, Op, uint8_t, 8, Params, Args)  \
  KV_DEFINE_IMAGE_OP(Name, Op, uint16_t, 16, Params, Args)

KV_DEFINE_IMAGE_OP_FAMILY(AddImages, Add, (), ())
KV_DEFINE_IMAGE_OP_FAMILY(SubtractImages, Subtract, (), ())
KV_DEFINE_IMAGE_OP_FAMILY(MaxImages, Max, (), ())
KV_DEFINE_IMAGE_OP_FAMILY(MinImages, Min, (), ())
KV_DEFINE_IMAGE_OP_FAMILY(AddImagesWeighted, Weighted, (double wA, double wB, ), (, wA, wB))
KV_DEFINE_IMAGE_OP_FAMILY(SubtractImagesOffset, SubtractOffset, (const int32_t* offsets, ),
                          (, offsets))

int KV_AddImages32Comp(uint32_t* dst, uint32_t dstRowBytes, const uint32_t* a, uint32_t aRowBytes,
                       const uint32_t* b, uint32_t bRowBytes, uint32_t comps, uint32_t bits,
                       uint32_t width, uint32_t pixelCount) {
  // The 32-bit sums are formed in int64_t, so even the full uint32_t maximum cannot overflow
  // before the clamp.
  return TwoImages(dst, dstRowBytes, a, aRowBytes, b, bRowBytes, Comps<0>{comps},
                   MakeAdd<uint32_t>(bits), width, pixelCount);
}
// The component-count argument is ignored; five components per pixel are fixed.
int KV_AddImages32Comp5(uint32_t* dst, uint32_t dstRowBytes, const uint32_t* a, uint32_t aRowBytes,
                        const uint32_t* b, uint32_t bRowBytes, uint32_t, uint32_t bits,
                        uint32_t width, uint32_t pixelCount) {
  return TwoImages(dst, dstRowBytes, a, aRowBytes, b, bRowBytes, Comps<5>{},
                   MakeAdd<uint32_t>(bits), width, pixelCount);
}
// Subtraction ignores bits, since its result never exceeds a.
int KV_SubtractImages32Comp(uint32_t* dst, uint32_t dstRowBytes, const uint32_t* a,
                            uint32_t aRowBytes, const uint32_t* b, uint32_t bRowBytes,
                            uint32_t comps, uint32_t, uint32_t width, uint32_t pixelCount) {
  return TwoImages(dst, dstRowBytes, a, aRowBytes, b, bRowBytes, Comps<0>{comps},
                   SubtractOp<uint32_t>{}, width, pixelCount);
}
int KV_SubtractImages32Comp5(uint32_t* dst, uint32_t dstRowBytes, const uint32_t* a,
                             uint32_t aRowBytes, const uint32_t* b, uint32_t bRowBytes, uint32_t,
                             uint32_t, uint32_t width, uint32_t pixelCount) {
  return TwoImages(dst, dstRowBytes, a, aRowBytes, b, bRowBytes, Comps<5>{}, SubtractOp<uint32_t>{},
                   width, pixelCount);
}
