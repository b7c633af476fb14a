// Comparison, set operations and shifts of the range mask.
#include "lut/range_mask.h"

#include "base/result_codes.h"
#include "lut/range_mask_words.h"

#include <algorithm>
#include <cstring>
#include <functional>

bool CKvRangeMask::operator==(const CKvRangeMask& other) const {
  // Masks whose size, start or count differ are unequal whatever their members.
  if (m_uiSize != other.m_uiSize || m_uiStart != other.m_uiStart || m_uiCount != other.m_uiCount)
    return false;
  // Two progressions whose steps differ are not rejected here. They fall through to the index
  // comparison below, so they still compare equal when their members agree.
  if (!m_pMask && !other.m_pMask && m_uiStep == other.m_uiStep) return true;
  if (m_pMask && other.m_pMask)
    return std::memcmp(m_pMask, other.m_pMask, WordCount() * sizeof(uint64_t)) == 0;
  // A stored span may reach past the size; no index there is a member.
  const uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(m_uiStart) + m_uiCount, m_uiSize);
  for (uint64_t i = m_uiStart; i < end; ++i)
    if (IsSet(static_cast<uint32_t>(i)) != other.IsSet(static_cast<uint32_t>(i))) return false;
  return true;
}

// Two bitmaps word by word (the other's missing words count as zero), any
// other pair index by index followed by an attempt to return to a
// progression. Sizes are settled by the caller.
template <typename Op>
CKvRangeMask& CKvRangeMask::Combine(const CKvRangeMask& other, Op op) {
  if (m_pMask && other.m_pMask) {
    const uint64_t words = WordCount();
    const uint64_t otherWords = other.WordCount();
    for (uint64_t w = 0; w < words; ++w)
      m_pMask[w] = op(m_pMask[w], w < otherWords ? other.m_pMask[w] : 0);
    // This clears the bits past the size in the last word, which the other mask's longer words
    // could have set. For example, size 70 gives 70 & 63 = 6, so only the low 6 bits of word 1
    // stay. RecomputeSpanFromBits then refreshes start and count from the bits.
    if (m_uiSize & 63) m_pMask[words - 1] &= kv::detail::BitsBelow(m_uiSize & 63);
    RecomputeSpanFromBits();
    return *this;
  }
  // Every index below this mask's size is rewritten from the two members, and Compact then picks
  // the stored form.
  for (uint64_t i = 0; i < m_uiSize; ++i) {
    const auto index = static_cast<uint32_t>(i);
    Set(index, op(IsSet(index), other.IsSet(index)));
  }
  Compact();  // stays a bitmap when the members are not equally spaced
  return *this;
}

CKvRangeMask& CKvRangeMask::operator^=(const CKvRangeMask& other) {
  // The result needs the larger size. If growing fails, the mask is returned unchanged.
  if (other.m_uiSize > m_uiSize && SetSize(other.m_uiSize) != KV_OK) return *this;
  return Combine(other, std::bit_xor<>());
}

CKvRangeMask& CKvRangeMask::operator|=(const CKvRangeMask& other) {
  if (other.m_uiSize > m_uiSize && SetSize(other.m_uiSize) != KV_OK) return *this;
  if (other.IsEmpty()) return *this;
  // Both masks are contiguous runs and this one covers the other's, so the union is this mask. For
  // example, start 10 count 20 (10..29) already covers start 15 count 5 (15..19), since 30 >= 20.
  if (!m_pMask && !other.m_pMask && m_uiStep == 1 && other.m_uiStep == 1 && m_uiCount &&
      m_uiStart <= other.m_uiStart &&
      static_cast<uint64_t>(m_uiStart) + m_uiCount >=
          static_cast<uint64_t>(other.m_uiStart) + other.m_uiCount)
    return *this;
  return Combine(other, std::bit_or<>());
}

CKvRangeMask& CKvRangeMask::operator&=(const CKvRangeMask& other) {
  // An intersection only needs the smaller size, so this mask shrinks to it first.
  if (other.m_uiSize < m_uiSize && SetSize(other.m_uiSize) != KV_OK) return *this;
  if (!m_pMask && !other.m_pMask && m_uiStep == 1 && other.m_uiStep == 1) {
    const uint64_t end = static_cast<uint64_t>(m_uiStart) + m_uiCount;
    const uint64_t otherEnd = static_cast<uint64_t>(other.m_uiStart) + other.m_uiCount;
    // The runs share no index: [0, 10) and [10, 20) give end 10 <= 10, so the result is empty
    // without any walk.
    if (end <= other.m_uiStart || otherEnd <= m_uiStart) {
      ClearToEmpty();
      return *this;
    }
  }
  return Combine(other, std::bit_and<>());
}

CKvRangeMask& CKvRangeMask::Invert() {
  // Every index of the same size is set, so XOR flips each member.
  CKvRangeMask all;
  all.m_uiSize = m_uiSize;
  all.SetAll();
  return *this ^= all;
}

CKvRangeMask& CKvRangeMask::operator<<=(uint32_t n) {
  // The walk goes from the top down, so index i - n is read before it is overwritten. With n = 2,
  // index 5 takes index 3's value, and indexes 0 and 1 end clear.
  for (int64_t i = static_cast<int64_t>(m_uiSize) - 1; i >= 0; --i) {
    const auto index = static_cast<uint32_t>(i);
    Set(index, index >= n && IsSet(index - n));
  }
  return *this;
}

CKvRangeMask& CKvRangeMask::operator>>=(uint32_t n) {
  // The walk goes upward, so the source i + n is still unchanged when read. Holding it in 64 bits
  // keeps a large n from wrapping back into range.
  for (uint64_t i = 0; i < m_uiSize; ++i) {
    const uint64_t from = i + n;
    Set(static_cast<uint32_t>(i), from < m_uiSize && IsSet(static_cast<uint32_t>(from)));
  }
  return *this;
}

// The binary forms copy this mask and apply the compound form to the copy.
CKvRangeMask CKvRangeMask::operator<<(uint32_t n) const {
  return CKvRangeMask(*this) <<= n;
}
CKvRangeMask CKvRangeMask::operator>>(uint32_t n) const {
  return CKvRangeMask(*this) >>= n;
}
CKvRangeMask CKvRangeMask::operator^(const CKvRangeMask& other) const {
  return CKvRangeMask(*this) ^= other;
}
CKvRangeMask CKvRangeMask::operator|(const CKvRangeMask& other) const {
  return CKvRangeMask(*this) |= other;
}
CKvRangeMask CKvRangeMask::operator&(const CKvRangeMask& other) const {
  return CKvRangeMask(*this) &= other;
}
CKvRangeMask CKvRangeMask::operator~() const {
  return CKvRangeMask(*this).Invert();
}
