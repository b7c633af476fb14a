// LUT parameters read from a stored variant tree: whatever the tree holds,
// the record must stay inside its arrays (groups and components), keep a
// known spectral colour mode, and write a form that reads back the same.
//
// Input: a lite-variant document; its first item becomes the variant tree.

#include "base/lite_variant.h"
#include "base/result_codes.h"
#include "base/variant.h"
#include "lut/lut_param.h"
#include "lut/lut_param_variant.h"

#include <cstddef>
#include <cstdint>

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// The text of a record's form (NaN values compare equal as text).
CKvStringW FormText(const SKvLutParam& p) {
  CKvVariant v;
  Require(KV_LutParamToVariant(v, p) == KV_OK);
  CKvStringW text;
  KV_VariantToXmlText(&text, &v);
  return text;
}

// The record read from another record's form.
void ReadForm(const SKvLutParam& from, SKvLutParam& to) {
  CKvVariant v;
  Require(KV_LutParamToVariant(v, from) == KV_OK);
  to.sLutDataSpectral.m_uiLutNonTransmittedComponentCount =
      from.sLutDataSpectral.m_uiLutNonTransmittedComponentCount;
  Require(KV_LutParamFromVariant(to, v) == KV_OK);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CKvLiteVariantR r;
  if (r.PutData(data, size, 0, 0) != KV_OK) return 0;
  CKvVariant tree;
  if (KV_VariantFromLiteVariant(r, &tree) != KV_OK) return 0;

  SKvLutParam p;
  // Not part of the form: keeps the written forms short (three components).
  p.sLutDataSpectral.m_uiLutNonTransmittedComponentCount = 2;
  Require(KV_LutParamFromVariant(p, tree) == KV_OK);
  const SKvLUTDataSpectral& s = p.sLutDataSpectral;
  Require(s.m_uiGroupAlloc <= KV_LUT_MAX_COMPONENTS);
  Require(s.m_uiSpectralColorMode <= KV_SPECTRAL_GRAY_SCALE);
  Require((s.m_uiGroupAlloc == 0) == (s.m_pGroupedColors == nullptr));

  // Once written by us, a form reads back into a record with the same form
  // (the first reading may still size groups the tree left unsized).
  SKvLutParam once, twice;
  ReadForm(p, once);
  ReadForm(once, twice);
  Require(FormText(once) == FormText(twice));

  SKvRatioParam ratio;
  Require(KV_RatioParamFromVariant(ratio, tree) == KV_OK);
  Require(ratio.uiNumOffset == 0 && ratio.uiDenOffset == 0);
  return 0;
}
