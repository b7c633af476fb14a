// The LUT parameter classes read from stored lite-variant documents: a form
// is either refused or gives an object whose counts describe its arrays,
// whose getters answer for every index, and which writes a form that reads
// back equal.
//
// Input: a lite-variant document; every class tries its own level in it.

#include "base/lite_variant.h"
#include "base/result_codes.h"
#include "lut/lut_param_classes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

template <class P>
void CheckRoundTrip(const P& p) {
  CKvLiteVariantW w;
  Require(p.WriteLite(w) == KV_OK);
  CKvLiteVariantR r;
  Require(w.DetachToReader(r) != nullptr);
  P back;
  Require(back.ReadLite(r) == KV_OK);
  // NaN gammas or gains compare unequal to themselves; compare the forms.
  CKvLiteVariantW wa, wb;
  Require(p.WriteLite(wa) == KV_OK && back.WriteLite(wb) == KV_OK);
  CKvLiteVariantR ra, rb;
  wa.DetachToReader(ra);
  wb.DetachToReader(rb);
  Require(ra.GetSize() == rb.GetSize() &&
          std::memcmp(ra.GetData(), rb.GetData(), ra.GetSize()) == 0);
}

// Reads every entry and the component colours the counts promise.
template <class P>
void TouchSpectral(const P& p, uint32_t entries) {
  for (uint32_t i = 0; i <= entries; ++i) {
    p.GetOffset(i);
    p.GetGain(i);
  }
  const uint32_t* table = nullptr;
  Require(p.GetCompTable(&table) == KV_OK);
  for (uint32_t ch = 0; table && ch < p.GetChannelCount(); ++ch) (void)table[ch];
  Require(p.GetSpectralChannelCount() <= p.GetChannelCount());
}

template <class P, class Check>
void Try(const uint8_t* data, size_t size, Check check) {
  CKvLiteVariantR r;
  if (r.PutData(data, size, 0, 0) != KV_OK) return;
  P p;
  if (p.ReadLite(r) != KV_OK) return;
  check(p);
  CheckRoundTrip(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Try<CKvLutParamMCH>(data, size, [](const CKvLutParamMCH& p) {
    for (uint32_t ch = 0; ch <= p.GetChannelCount(); ++ch) {
      Require(p.GetMin(ch) <= 0xFFFFFFFFu);
      p.GetMax(ch);
      p.GetGamma(ch);
    }
  });
  Try<CKvLutParamRGB>(data, size, [](const CKvLutParamRGB& p) {
    for (uint32_t ch = 0; ch < 4; ++ch) p.GetMaxDstAtBpc(ch, 8);
  });
  Try<CKvLutParamSpectralTrueColor>(data, size, [](const CKvLutParamSpectralTrueColor& p) {
    TouchSpectral(p, p.GetChannelCount() - p.GetSpectralChannelCount() + 1);
  });
  Try<CKvLutParamSpectralCustomColor>(data, size, [](const CKvLutParamSpectralCustomColor& p) {
    TouchSpectral(p, p.GetChannelCount() - p.GetSpectralChannelCount() + p.GetNodeCount());
    Require(p.GetNodeCount() <= p.GetSpectralChannelCount());
    if (p.GetComponentCount() <= (1u << 16)) {
      std::vector<uint32_t> colours(p.GetComponentCount() + 1, 7);
      Require(p.GetComponentColors(colours.data()) == KV_OK);
      Require(colours.back() == 7);
    }
  });
  Try<CKvLutParamSpectralGrouped>(data, size, [](const CKvLutParamSpectralGrouped& p) {
    TouchSpectral(p, p.GetChannelCount() - p.GetSpectralChannelCount() + p.GetGroupCount());
    const uint32_t* sizes = nullptr;
    Require(p.GetGroupSizes(&sizes) == KV_OK);
    for (uint32_t g = 0; sizes && g < p.GetGroupCount(); ++g) (void)sizes[g];
  });
  return 0;
}
