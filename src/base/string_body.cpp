/*
 * Grows and hands out the reference-counted character blocks. Reserve doubles a block until it
 * fits, and Create and Copy build count-1 bodies through it. Empty returns one static body that
 * all empty strings share, and Release frees a body once the string code has dropped it for the
 * last time. Blocks come zeroed from KV_Alloc and always end with a 0 after the text.
 */
#include "base/string_body.h"

#include <cstring>
#include <new>

#include "base/memory.h"
#include "base/string_locks.h"

template <typename Ch>
bool SKvStrBuffT<Ch>::Reserve(int64_t minChars) {
  if (pData && uiCapacity != 0 && int64_t{uiCapacity} >= minChars) return true;
  if (minChars > kv::detail::kMaxStringChars) return false;
  // Sizes count the terminating 0. Growing a capacity of 15 to hold 40 doubles 16 to 32 and then
  // to 64, which gives a capacity of 63.
  int64_t size = uiCapacity != 0 ? int64_t{uiCapacity} + 1 : 16;
  while (size - 1 < minChars) size *= 2;
  auto* block = static_cast<Ch*>(KV_Alloc(KV_ALLOC_ZERO, uint64_t(size) * sizeof(Ch)));
  if (!block) return false;
  if (pData) {
    std::memcpy(block, pData, size_t{uiLength} * sizeof(Ch));
    KV_Free(pData);
  }
  pData = block;
  pData[uiLength] = 0;
  uiCapacity = uint32_t(size - 1);
  return true;
}

template <typename Ch>
SKvStrBuffT<Ch>* SKvStrBuffT<Ch>::Create(int64_t minChars) {
  auto* body = new (std::nothrow) SKvStrBuffT;
  if (body && !body->Reserve(minChars)) {
    delete body;
    body = nullptr;
  }
  return body;
}

template <typename Ch>
SKvStrBuffT<Ch>* SKvStrBuffT<Ch>::Copy(const SKvStrBuffT& source, int64_t minChars) {
  // The copy never gets less than the source's capacity.
  SKvStrBuffT* body = Create(minChars > source.uiCapacity ? minChars : source.uiCapacity);
  if (!body) return nullptr;
  std::memcpy(body->pData, source.pData, (size_t{source.uiLength} + 1) * sizeof(Ch));
  body->uiLength = source.uiLength;
  return body;
}

template <typename Ch>
SKvStrBuffT<Ch>* SKvStrBuffT<Ch>::Empty() {
  // Static storage with a constant initialiser: ready before any dynamic
  // initialiser runs, and the count starts at 1 for this owner, so the body
  // is never freed and never edited in place.
  static constinit Ch block[16] = {};
  static constinit SKvStrBuffT body{0, 15, 1, block};
  return &body;
}

template <typename Ch>
void SKvStrBuffT<Ch>::Release() {
  KV_Free(pData);
  pData = nullptr;
  uiLength = uiCapacity = 0;
  delete this;
}

template struct SKvStrBuffT<wchar_t>;
template struct SKvStrBuffT<char>;
