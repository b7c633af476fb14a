// Per-component constant arithmetic, through a per-component table for 1, 3
// and 4 components and per sample for any other count.

#include "imaging/comp_arith.h"

#include <algorithm>
#include <new>
#include <vector>

#include "base/memory.h"
#include "imaging/lut_kernel_core.h"
#include "lut/lut_rules.h"

using namespace kv::detail;

namespace {

template <class T>
bool ServesBits(uint32_t bits) {
  return bits >= 1 && bits <= 8 * sizeof(T);
}

template <class T>
void** AllocRows(uint32_t bits, uint32_t comps) {
  // The row table and the entry block are two allocations; if the block fails, the row table is
  // released and null is returned. With bits 8 and comps 3 there are 256 rows over 768 entries,
  // and row 2 starts at entry 6.
  const uint64_t entries = uint64_t{1} << bits;
  T** rows = static_cast<T**>(KV_Alloc(0, entries * sizeof(T*)));
  T* block = rows ? static_cast<T*>(KV_Alloc(0, entries * comps * sizeof(T))) : nullptr;
  if (!block) {
    KV_Free(rows);
    return nullptr;
  }
  for (uint64_t v = 0; v < entries; ++v) rows[v] = block + v * comps;
  return reinterpret_cast<void**>(rows);
}

// Evaluates rule(v, c) for every component value: once per possible value
// into a table for the fixed layouts, per sample otherwise.
template <class T, class N, class Rule>
int Run(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes, N n, uint32_t bits,
        uint32_t width, uint32_t pixelCount, const Rule& rule) {
  // A Comps<0> count is known only at run time, so the rule runs on every sample; fixed counts
  // build a table instead.
  if constexpr (N::kFixed == 0) {
    return ForEachPixel(dst, n, dstRowBytes, src, n, srcRowBytes, width, pixelCount,
                        [&](T* d, const T* s) {
                          for (uint32_t c = 0; c < n.get(); ++c) d[c] = rule(s[c], c);
                        });
  } else {
    // Less than one full row returns without building a table or writing anything.
    if (width == 0 || pixelCount < width) return KV_OK;
    void** table = nullptr;
    KV_CompLutAlloc(&table, static_cast<int32_t>(bits), n.get());
    if (!table) return KV_ERR_NO_MEMORY;
    T* const* rows = reinterpret_cast<T* const*>(table);
    // Each of the 2^bits x comps entries is evaluated once, so the rule's cost does not grow with
    // the picture.
    for (uint32_t v = 0; v < (uint32_t{1} << bits); ++v)
      for (uint32_t c = 0; c < n.get(); ++c) rows[v][c] = rule(v, c);
    int rc;
    // With one component, row v starts at entry v, so the entry block itself serves as a flat
    // table indexed by the sample.
    if constexpr (N::kFixed == 1) {
      rc = LutPerComponent(dst, dstRowBytes, src, bits, srcRowBytes, n, FlatLut<T>{rows[0]},
                           NoExposure{}, width, pixelCount);
    } else {
      rc = LutPerComponent(dst, dstRowBytes, src, bits, srcRowBytes, n,
                           EntryLut<T>{const_cast<const T* const*>(rows)}, NoExposure{}, width,
                           pixelCount);
    }
    // The table is released whether the kernel succeeded or not.
    KV_CompLutFree(&table);
    return rc;
  }
}

// Every operation checks its constants and bits, then hands its rule to Run.
#define KV_RUN_ARGS dst, dstRowBytes, src, srcRowBytes, n, bits, width, pixelCount

template <class T, class N>
int Divide(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes, const double* k, N n,
           uint32_t bits, uint32_t width, uint32_t pixelCount) {
  if (!ServesBits<T>(bits)) return KV_ERR_NOT_SUPPORTED;
  // The negated test refuses NaN as well, and every constant is checked before anything is
  // written.
  for (uint32_t c = 0; c < n.get(); ++c)
    if (!(k[c] > 0)) return KV_ERR_INVALID_DATA;
  const uint64_t max = SampleMask<uint64_t>(bits);
  if constexpr (N::kFixed != 0) {
    // Each table entry multiplies by the reciprocal and goes through RoundClamp with M as the
    // limit.
    return Run(KV_RUN_ARGS, [k, max](uint32_t v, uint32_t c) {
      return RoundClamp<T>(v * (1.0 / k[c]), static_cast<double>(max));
    });
  } else {
    // Fixed point: result = (v x S + D / 2) / D, rounding halves upward.
    const uint64_t scale = sizeof(T) == 1 ? 4096 : sizeof(T) == 2 ? 256 : 65536;
    std::vector<uint64_t> d, h;
    try {
      d.resize(n.get());
      h.resize(n.get());
    } catch (const std::bad_alloc&) {
      return KV_ERR_NO_MEMORY;
    }
    for (uint32_t c = 0; c < n.get(); ++c) {
      const double x = k[c] * static_cast<double>(scale) + 0.5;
      // D is capped at 4e18, so a huge or infinite k still converts to an in-range uint64_t. A k
      // below 0.5 / S rounds D to 0 and is refused.
      d[c] = x < 4.0e18 ? static_cast<uint64_t>(x) : uint64_t{4000000000000000000};
      if (d[c] == 0) return KV_ERR_INVALID_DATA;
      h[c] = d[c] / 2;
    }
    // At 8 bits, k 3 gives D 12288 and h 6144; v 200 gives (819200 + 6144) / 12288 = 67, which is
    // 200 / 3 = 66.67 rounded. With h at most 2e18 and v x S below 2^48 even at 32 bits, the sum
    // stays within 64 bits.
    return Run(KV_RUN_ARGS, [&, max](uint64_t v, uint32_t c) {
      return static_cast<T>(std::min((v * scale + h[c]) / d[c], max));
    });
  }
}

template <class T, class N>
int Multiply(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes, const double* k, N n,
             uint32_t bits, uint32_t width, uint32_t pixelCount) {
  if (!ServesBits<T>(bits)) return KV_ERR_NOT_SUPPORTED;
  // k is not checked here; each product goes to RoundClamp with the limit M = 2^bits - 1.
  const double max = static_cast<double>(SampleMask<uint32_t>(bits));
  return Run(KV_RUN_ARGS,
             [k, max](uint32_t v, uint32_t c) { return RoundClamp<T>(v * k[c], max); });
}

// Adds sign x k[c], clamped (Subtract: sign -1, Add: +1).
template <int kSign, class T, class N>
int Offset(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes, const int32_t* k, N n,
           uint32_t bits, uint32_t width, uint32_t pixelCount) {
  if (!ServesBits<T>(bits)) return KV_ERR_NOT_SUPPORTED;
  const int64_t max = SampleMask<uint32_t>(bits);
  return Run(KV_RUN_ARGS, [k, max](uint32_t v, uint32_t c) {
    // The sum is formed in 64 bits, so any int32 constant adds without wrapping before the clamp:
    // at 8 bits, 200 + 300 gives 255 and 10 - 20 gives 0.
    const int64_t r = int64_t{v} + kSign * int64_t{k[c]};
    return static_cast<T>(r < 0 ? 0 : (r > max ? max : r));
  });
}

template <class T, class N>
int AddWrapping(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes, const int32_t* k,
                N n, uint32_t bits, uint32_t width, uint32_t pixelCount) {
  if (!ServesBits<T>(bits)) return KV_ERR_NOT_SUPPORTED;
  // AddWrap receives M as a double, together with the value and the component's constant.
  const double w = static_cast<double>(SampleMask<uint32_t>(bits));
  return Run(KV_RUN_ARGS, [k, w](uint32_t v, uint32_t c) { return AddWrap<T>(v, k[c], w); });
}

// Minimum (kMin) or maximum with a constant of the sample type.
template <bool kMin, class T, class N>
int Bound(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes, const T* k, N n,
          uint32_t bits, uint32_t width, uint32_t pixelCount) {
  if (!ServesBits<T>(bits)) return KV_ERR_NOT_SUPPORTED;
  // Both operands are compared as uint32_t, and the result is one of them, so it fits T.
  return Run(KV_RUN_ARGS, [k](uint32_t v, uint32_t c) {
    return static_cast<T>(kMin ? std::min<uint32_t>(v, k[c]) : std::max<uint32_t>(v, k[c]));
  });
}

template <class T, class N>
int OffsetGainGammaRun(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes,
                       const double* offsets, const double* gains, const double* gammas, N n,
                       uint32_t bits, uint32_t width, uint32_t pixelCount) {
  if (!ServesBits<T>(bits)) return KV_ERR_NOT_SUPPORTED;
  // The per-sample form needs all three arrays, and every form needs at least one. A null array
  // hands OffsetGainGamma a null pointer for that term in each component.
  if (N::kFixed == 0 && !(offsets && gains && gammas)) return KV_ERR_ARGUMENT;
  if (!offsets && !gains && !gammas) return KV_ERR_ARGUMENT;
  const double max = static_cast<double>(SampleMask<uint32_t>(bits));
  return Run(KV_RUN_ARGS, [=](uint32_t v, uint32_t c) {
    return RoundClamp<T>(
        OffsetGainGamma(v, offsets ? offsets + c : nullptr, gains ? gains + c : nullptr,
                        gammas ? gammas + c : nullptr),
        max);
  });
}

#undef KV_RUN_ARGS

}  // namespace

void KV_CompLutAlloc(void*** table, int32_t bits, uint32_t comps) {
  // A null table pointer returns at once. Otherwise *table is nulled first, so every refused or
  // failed allocation leaves it null.
  if (!table) return;
  *table = nullptr;
  // Only bits 1..16 with at least one component get a table. Entries are bytes up to 8 bits and
  // uint16_t above that.
  if (bits < 1 || bits > 16 || comps == 0) return;
  *table = bits <= 8 ? AllocRows<uint8_t>(bits, comps) : AllocRows<uint16_t>(bits, comps);
}

void KV_CompLutFree(void*** table) {
  if (!table || !*table) return;
  // Row 0 points at the start of the entry block, so freeing it releases the block. The row table
  // goes next, and *table is then nulled, so a second call does nothing.
  KV_Free((*table)[0]);
  KV_Free(*table);
  *table = nullptr;
}

// One operation in its four layouts at one sample width; Impl is the
// operation's template, K its constant type.
#define KV_DEFINE_CONST_OP_LAYOUT(Name, Impl, T, K, N)                                           \
  int Name(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes, const K* constants, \
           uint32_t comps, uint32_t bits, uint32_t width, uint32_t pixelCount) {                 \
    (void)comps;                                                                                 \
    return Impl(dst, dstRowBytes, src, srcRowBytes, constants, N, bits, width, pixelCount);      \
  }
// The Comp name passes comps into Comps<0> at run time; the other three names fix the count and
// ignore comps.
#define KV_DEFINE_CONST_OP(Op, Impl, T, Bits, K)                         \
  KV_DEFINE_CONST_OP_LAYOUT(KV_##Op##Bits, Impl, T, K, Comps<1>{})       \
  KV_DEFINE_CONST_OP_LAYOUT(KV_##Op##Bits##RGB, Impl, T, K, Comps<3>{})  \
  KV_DEFINE_CONST_OP_LAYOUT(KV_##Op##Bits##RGBA, Impl, T, K, Comps<4>{}) \
  KV_DEFINE_CONST_OP_LAYOUT(KV_##Op##Bits##Comp, Impl, T, K, Comps<0>{comps})
#define KV_DEFINE_CONST_OP_FAMILY(Op, Impl, K8, K16) \
  KV_DEFINE_CONST_OP(Op, Impl, uint8_t, 8, K8)       \
  KV_DEFINE_CONST_OP(Op, Impl, uint16_t, 16, K16)

// Seven operations at 8 and 16 bits give 56 kernels. The two 32-bit divides use Comps<0>, so they
// take the per-sample fixed-point path with S = 65536; Comp5 fixes the count at five.
KV_DEFINE_CONST_OP_FAMILY(DivideByConst, Divide, double, double)
KV_DEFINE_CONST_OP_FAMILY(MultiplyByConst, Multiply, double, double)
KV_DEFINE_CONST_OP_FAMILY(SubtractConst, Offset<-1>, int32_t, int32_t)
KV_DEFINE_CONST_OP_FAMILY(AddConst, Offset<1>, int32_t, int32_t)
KV_DEFINE_CONST_OP_FAMILY(AddConstWrap, AddWrapping, int32_t, int32_t)
KV_DEFINE_CONST_OP_FAMILY(MinWithConst, Bound<true>, uint8_t, uint16_t)
KV_DEFINE_CONST_OP_FAMILY(MaxWithConst, Bound<false>, uint8_t, uint16_t)
KV_DEFINE_CONST_OP_LAYOUT(KV_DivideByConst32Comp, Divide, uint32_t, double, Comps<0>{comps})
KV_DEFINE_CONST_OP_LAYOUT(KV_DivideByConst32Comp5, Divide<uint32_t>, uint32_t, double, Comps<0>{5})

#define KV_DEFINE_OFFSET_GAIN_GAMMA(Name, T, N)                                                    \
  int Name(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes,                       \
           const double* offsets, const double* gains, const double* gammas, uint32_t comps,       \
           uint32_t bits, uint32_t width, uint32_t pixelCount) {                                   \
    (void)comps;                                                                                   \
    return OffsetGainGammaRun(dst, dstRowBytes, src, srcRowBytes, offsets, gains, gammas, N, bits, \
                              width, pixelCount);                                                  \
  }
KV_DEFINE_OFFSET_GAIN_GAMMA(KV_OffsetGainGamma8, uint8_t, Comps<1>{})
KV_DEFINE_OFFSET_GAIN_GAMMA(KV_OffsetGainGamma8RGB, uint8_t, Comps<3>{})
KV_DEFINE_OFFSET_GAIN_GAMMA(KV_OffsetGainGamma8RGBA, uint8_t, Comps<4>{})
KV_DEFINE_OFFSET_GAIN_GAMMA(KV_OffsetGainGamma8Comp, uint8_t, Comps<0>{comps})
KV_DEFINE_OFFSET_GAIN_GAMMA(KV_OffsetGainGamma16, uint16_t, Comps<1>{})
KV_DEFINE_OFFSET_GAIN_GAMMA(KV_OffsetGainGamma16RGB, uint16_t, Comps<3>{})
KV_DEFINE_OFFSET_GAIN_GAMMA(KV_OffsetGainGamma16RGBA, uint16_t, Comps<4>{})
KV_DEFINE_OFFSET_GAIN_GAMMA(KV_OffsetGainGamma16Comp, uint16_t, Comps<0>{comps})
