/*
 * Creates, copies and releases CKvStringW arrays with new[] and delete[], where the plain arrays
 * use the library allocator.
 */
#include "metadata/record_arrays.h"

namespace kv::detail {

CKvStringW* NewTexts(uint32_t n) {
  if (n == 0) return nullptr;
  // nothrow turns out-of-memory into null.
  return new (std::nothrow) CKvStringW[n];
}

CKvStringW* DupTexts(const CKvStringW* src, uint32_t n) {
  if (!src) return nullptr;
  CKvStringW* out = NewTexts(n);
  if (out)
    for (uint32_t i = 0; i < n; ++i) out[i] = src[i];
  return out;
}

void DeleteTexts(CKvStringW*& texts) {
  delete[] texts;
  texts = nullptr;
}

}  // namespace kv::detail
