// Text and byte-array forms of the range mask.
#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "lut/range_mask.h"
#include "lut/range_mask_words.h"

#include <cwchar>

// Whenever FromByteArray fails it returns before touching the mask, so the result is the default
// empty set of size 0.
CKvRangeMask::CKvRangeMask(const CKvByteArray& bytes) {
  FromByteArray(bytes);
}

using kv::detail::BuildWords;

// Replaces the set by the bitmap words (taken over; null for size 0).
int CKvRangeMask::AdoptWords(uint32_t size, uint64_t* words) {
  // A null array for a non-zero size is how a failed BuildWords allocation arrives here. It is
  // reported before ClearToEmpty, so the mask stays unchanged.
  if (size && !words) return KV_ERR_NO_MEMORY;
  ClearToEmpty();
  m_uiSize = size;
  m_pMask = words;
  if (words) RecomputeSpanFromBits();
  return KV_OK;
}

CKvStringW CKvRangeMask::ToString() const {
  CKvStringW text;
  // Characters are gathered in blocks of 1024 before each append.
  wchar_t chunk[1024];
  for (uint64_t i = 0; i < m_uiSize;) {
    uint32_t n = 0;
    for (; n < 1024 && i < m_uiSize; ++n, ++i)
      chunk[n] = IsSet(static_cast<uint32_t>(i)) ? L'1' : L'0';
    text.AppendChars(chunk, n);
  }
  return text;
}

int CKvRangeMask::ToChars(wchar_t* out) const {
  if (!out) return KV_ERR_ARGUMENT;
  for (uint64_t i = 0; i < m_uiSize; ++i) out[i] = IsSet(static_cast<uint32_t>(i)) ? L'1' : L'0';
  return KV_OK;
}

int CKvRangeMask::FromString(const wchar_t* text) {
  // Any character other than '1' is a non-member, and an empty string gives size 0.
  if (!text) return KV_ERR_INVALID_DATA;
  const size_t length = std::wcslen(text);
  if (length > UINT32_MAX) return KV_ERR_INVALID_DATA;
  const auto size = static_cast<uint32_t>(length);
  return AdoptWords(size, BuildWords(size, [text](uint64_t i) { return text[i] == L'1'; }));
}

int CKvRangeMask::ToByteArray(CKvByteArray& bytes) const {
  // A longer array keeps its extra bytes beyond the size unchanged.
  if (bytes.GetSize() < m_uiSize) {
    if (bytes.PutData(nullptr, m_uiSize, CKvByteArray::PUT_FROM_START, CKvByteArray::GROW_EXACT) !=
        KV_OK)
      return KV_ERR_NO_MEMORY;
    bytes.SetSize(m_uiSize);
  }
  auto* out = static_cast<uint8_t*>(bytes.GetBuffer(0));
  for (uint64_t i = 0; i < m_uiSize; ++i) out[i] = IsSet(static_cast<uint32_t>(i)) ? 1 : 0;
  return KV_OK;
}

int CKvRangeMask::FromByteArray(const CKvByteArray& bytes) {
  if (bytes.GetSize() > UINT32_MAX) return KV_ERR_INVALID_DATA;
  const auto size = static_cast<uint32_t>(bytes.GetSize());
  const auto* in = static_cast<const uint8_t*>(bytes.GetData());
  return AdoptWords(size, BuildWords(size, [in](uint64_t i) { return in[i] != 0; }));
}
