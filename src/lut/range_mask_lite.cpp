// Lite-variant form of the range mask: "Ma" (a byte per index) for a bitmap,
// "Si", "St", "Co", "Sp" for a progression.
#include "base/byte_array.h"
#include "base/lite_variant.h"
#include "base/result_codes.h"
#include "lut/range_mask.h"
#include "lut/range_mask_words.h"

#include <utility>

// A bitmap is written as one "Ma" byte array; otherwise the four progression fields are written in
// turn. The first failing add returns its code, and the entries added before it stay in w.
int CKvRangeMask::ToLiteVariant(CKvLiteVariantW& w) const {
  if (m_pMask) {
    CKvByteArray bytes(1024);
    if (int rc = ToByteArray(bytes); rc != KV_OK) return rc;
    return w.AddByteArray(bytes, L"Ma");
  }
  for (const auto& [name, value] : {std::pair{L"Si", m_uiSize}, std::pair{L"St", m_uiStart},
                                    std::pair{L"Co", m_uiCount}, std::pair{L"Sp", m_uiStep}})
    if (int rc = w.AddUInt32(value, name); rc != KV_OK) return rc;
  return KV_OK;
}

int CKvRangeMask::FromLiteVariant(CKvLiteVariantR& r) {
  uint64_t stored = 0;
  // A stored "Ma" entry takes precedence over the progression fields. Each nonzero byte marks its
  // index as a member. The size cap is checked before the 64-bit length is narrowed to 32 bits.
  if (const auto* bytes = static_cast<const uint8_t*>(r.GetBytesPtr(L"Ma", &stored))) {
    if (stored > KV_RANGE_MASK_MAX_STORED_SIZE) return KV_ERR_INVALID_DATA;
    const auto size = static_cast<uint32_t>(stored);
    return AdoptWords(size,
                      kv::detail::BuildWords(size, [bytes](uint64_t i) { return bytes[i] != 0; }));
  }
  const uint32_t size = r.GetUInt32(L"Si", 0);
  const uint32_t first = r.GetUInt32(L"St", 0);
  const uint32_t span = r.GetUInt32(L"Co", 0);
  // When a field is missing, step reads as 1 and the others read as 0.
  const uint32_t step = r.GetUInt32(L"Sp", 1);
  // Checked before anything changes: the values come from a file.
  if (size > KV_RANGE_MASK_MAX_STORED_SIZE) return KV_ERR_INVALID_DATA;
  // The sum is taken in 64 bits. For example, first = 4294967290 with span = 10 gives 4294967300,
  // which is refused, so first + span - 1 below cannot wrap.
  if (span > 0 && (step == 0 || static_cast<uint64_t>(first) + span > UINT32_MAX))
    return KV_ERR_INVALID_DATA;
  if (int rc = SetSize(size); rc != KV_OK) return rc;
  if (span == 0) return Clear();
  // The end index is inclusive: first 10 and span 5 give SetRange(10, 14, step).
  return SetRange(first, first + span - 1, step);
}
