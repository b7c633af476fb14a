// Range masks stored in lite-variant documents: whatever a document holds, a
// mask read from it must answer consistently within its size, survive the set
// operations, and write a form that reads back equal.
//
// Input: a lite-variant document; the mask is read from its first level, or
// from the top level when the first item is no level.

#include "base/lite_variant.h"
#include "base/result_codes.h"
#include "lut/range_mask.h"

#include <cstddef>
#include <cstdint>

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

uint32_t CountByIndex(const CKvRangeMask& m) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < m.GetSize(); ++i) n += m.IsSet(i);
  return n;
}

void CheckRoundTrip(const CKvRangeMask& m) {
  CKvLiteVariantW w;
  Require(w.StartLevel(L"mask") == KV_OK);
  Require(m.ToLiteVariant(w) == KV_OK);
  Require(w.EndLevel() == KV_OK);
  CKvLiteVariantR r;
  Require(w.DetachToReader(r) != nullptr);
  Require(r.EnterLevel(nullptr) == KV_OK);
  CKvRangeMask back;
  Require(back.FromLiteVariant(r) == KV_OK);
  Require(back == m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CKvLiteVariantR r;
  if (r.PutData(data, size, 0, 0) != KV_OK) return 0;
  if (r.EnterLevel(nullptr) != KV_OK) r.Rewind();
  CKvRangeMask m(10, 1, 7, 3);
  if (m.FromLiteVariant(r) != KV_OK) return 0;
  Require(m.GetSize() <= KV_RANGE_MASK_MAX_STORED_SIZE);

  const uint32_t members = CountByIndex(m);
  Require(m.GetCount(-1) == members);
  Require(m.IsEmpty() == (members == 0));
  CheckRoundTrip(m);

  // A stored span may reach past the size; the bitmap then holds the members
  // really there, and only the members are compared.
  uint32_t last = 0;
  const bool spanInside = m.GetLast(&last) != KV_OK || last < m.GetSize();
  CKvRangeMask bitmap = m;
  bitmap.GetMask();
  Require(!spanInside || bitmap == m);
  Require(CountByIndex(bitmap) == members);
  CheckRoundTrip(bitmap);

  Require((m & ~m).IsEmpty());
  Require((m ^ m).IsEmpty());
  Require(CountByIndex(m | ~m) == m.GetSize());
  const CKvRangeMask shifted = (m << 3) >> 3;
  Require(CountByIndex(shifted) <= members);
  for (uint32_t i = 0; i + 3 < m.GetSize(); ++i) Require(shifted.IsSet(i) == m.IsSet(i));
  return 0;
}
