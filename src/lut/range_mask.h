#pragma once

#include <cstdint>

class CKvStringW;
class CKvByteArray;
class CKvLiteVariantW;
class CKvLiteVariantR;

// A set of small non-negative indices 0 .. m_uiSize-1 (visible channels,
// components a LUT applies to, spectral groups). Members are held either as
// an arithmetic progression (first member, span, step: constant-time queries,
// no memory) or as a bitmap of 64-bit words. Changes keep the progression
// while the members stay equally spaced; the set operations return to it when
// they can.
//
// Indices at or beyond m_uiSize are never members. In progression form the
// stored span may reach beyond the size (a range set before the size
// shrank); members are only those below the size.
//
// No locking: a mask belongs to one thread at a time. The non-const GetCount
// writes its count cache; the const forms write nothing.
class CKvRangeMask {
 public:
  constexpr CKvRangeMask() = default;
  // Progression as SetRange (a, b, step); a step of 0 or a span that does not
  // fit 32 bits gives an empty set of that size.
  constexpr CKvRangeMask(uint32_t size, uint32_t a, uint32_t b, uint32_t step) : m_uiSize(size) {
    ProgressionFor(a, b, step, &m_uiStart, &m_uiCount, &m_uiStep);
  }
  // Size 64, one bitmap word equal to bits.
  explicit CKvRangeMask(uint64_t bits);
  // Size = number of bytes; index i is a member when byte i is non-zero.
  explicit CKvRangeMask(const CKvByteArray& bytes);
  // A copy whose bitmap cannot be allocated is an empty set of the same size.
  CKvRangeMask(const CKvRangeMask& other);
  // Leaves the mask unchanged when its arrays cannot be allocated.
  CKvRangeMask& operator=(const CKvRangeMask& other);
  ~CKvRangeMask();

  // --- queries ---
  uint32_t GetSize() const { return m_uiSize; }
  int GetStart(uint32_t* first) const;  // 0, or -9 when empty (output untouched)
  int GetLast(uint32_t* last) const;    // 0, or -9 when empty
  uint32_t GetStep() const { return m_uiStep; }
  bool HasStep() const { return m_uiStep != 0; }
  int GetRange(uint32_t* first, uint32_t* last, uint32_t* step) const;  // -9 when empty
  bool IsSet(uint32_t i) const;
  bool Contains(uint32_t i) const { return IsSet(i); }
  // Members among 0 .. upTo; upTo < 1 counts the whole set. An upTo at or past
  // the size counts the whole set as well.
  uint32_t GetCount(int32_t upTo);
  uint32_t GetCount(int32_t upTo) const;
  // True when no index below the size is a member.
  bool IsEmpty() const;
  bool IsEmpty(uint32_t upTo);
  bool IsEmpty(uint32_t upTo) const;
  bool IsFull() const;
  // upTo 0 or equal to the size: IsFull (). Otherwise true when every index
  // 0 .. upTo is a member (never for upTo past the size).
  bool IsFull(uint32_t upTo);
  bool IsFull(uint32_t upTo) const;
  // Bitmap form only (-9 otherwise): lowest member >= from (from < 0 means 0),
  // 0 when there is none.
  int FindNext(int32_t from) const;
  // Bitmap form only (-9 otherwise): highest member <= from (from < 1 means the
  // last index), -1 when there is none.
  int FindPrev(int32_t from) const;
  bool operator==(const CKvRangeMask& other) const;
  bool operator!=(const CKvRangeMask& other) const { return !(*this == other); }

  // --- changes ---
  // Adds or removes index i and returns the previous membership. An index at
  // or past the size grows the size to i + 1; index 0xFFFFFFFF cannot be held
  // (the size would wrap) and is refused like a failed allocation: nothing
  // changes and 0 is returned.
  int Set(uint32_t i, bool on);
  int Reset(uint32_t i) { return Set(i, false); }
  int Toggle(uint32_t i) { return Set(i, !IsSet(i)); }
  // Progression from min(a, b) to the last index the step reaches; size
  // unchanged. -9 (mask unchanged) for step 0 or a span past 0xFFFFFFFE.
  int SetRange(uint32_t a, uint32_t b, uint32_t step);
  int SetAll();
  int Clear();
  // 0, or -3 (mask unchanged) when the bitmap cannot be resized.
  int SetSize(uint32_t n);
  // Copies (size + 63) / 64 words; -4 for null words, -3 out of memory.
  int SetMask(uint32_t size, const uint64_t* words);
  int SetBits64(uint64_t bits);
  // The bitmap words, converting a progression first (the bitmap stays);
  // null for size 0 or when out of memory.
  uint64_t* GetMask();
  // Sets bits first, first + step, ... below first + count (and below the
  // size) in the existing bitmap; -9 without a bitmap or for step 0.
  int MarkBits(uint32_t first, uint32_t count, uint32_t step);
  // Bitmap back to a progression when the members are equally spaced; -9 in
  // progression form or when they are not.
  int Compact();

  // Shifts move every member up (<<=: old i becomes i + n) or down (>>=: old i
  // becomes i - n); members pushed out of 0 .. size-1 are dropped.
  CKvRangeMask& operator<<=(uint32_t n);
  CKvRangeMask& operator>>=(uint32_t n);
  CKvRangeMask& operator^=(const CKvRangeMask& other);
  CKvRangeMask& operator|=(const CKvRangeMask& other);
  CKvRangeMask& operator&=(const CKvRangeMask& other);  // size becomes the smaller one
  CKvRangeMask& Invert();
  CKvRangeMask operator<<(uint32_t n) const;
  CKvRangeMask operator>>(uint32_t n) const;
  CKvRangeMask operator^(const CKvRangeMask& other) const;
  CKvRangeMask operator|(const CKvRangeMask& other) const;
  CKvRangeMask operator&(const CKvRangeMask& other) const;
  CKvRangeMask operator~() const;

  // --- text, byte and lite-variant forms ---
  // m_uiSize characters, index 0 first: '1' for a member, '0' otherwise.
  CKvStringW ToString() const;
  // The same characters into out (room for GetSize () characters, no
  // terminator written); -4 for null out.
  int ToChars(wchar_t* out) const;
  // Size = length of text, index i a member when character i is '1'; -9 for
  // null text, -3 out of memory.
  int FromString(const wchar_t* text);
  // Grows bytes to the size when shorter, then byte i = 1 for a member; -3
  // when it cannot grow.
  int ToByteArray(CKvByteArray& bytes) const;
  // Bitmap of size = number of bytes, index i a member when byte i is not 0;
  // -9 for more than 0xFFFFFFFF bytes, -3 out of memory (mask unchanged).
  int FromByteArray(const CKvByteArray& bytes);
  // Items "Ma" (byte array, bitmap form) or "Si", "St", "Co", "Sp" (u32,
  // progression form) in the writer's current level; the writer's code on
  // failure.
  int ToLiteVariant(CKvLiteVariantW& w) const;
  // Reads them back from the reader's current level (absent items read as
  // size 0, first 0, span 0, step 1). Stored data is checked: a size past
  // KV_RANGE_MASK_MAX_STORED_SIZE, step 0 with a non-zero span, or a span
  // past 32 bits gives -9 with the mask unchanged.
  int FromLiteVariant(CKvLiteVariantR& r);

 private:
  // Start, span and step of the progression from min(a, b) towards max(a, b);
  // false (outputs untouched) for step 0 or when the last index would not
  // leave room for the span end in 32 bits.
  static constexpr bool ProgressionFor(uint32_t a, uint32_t b, uint32_t step, uint32_t* start,
                                       uint32_t* count, uint32_t* outStep) {
    if (step == 0) return false;
    const uint32_t lo = a < b ? a : b;
    const uint32_t d = a < b ? b - a : a - b;
    const uint64_t span = static_cast<uint64_t>(d - d % step) + 1;
    if (lo + span > UINT32_MAX) return false;
    *start = lo;
    *count = static_cast<uint32_t>(span);
    *outStep = step;
    return true;
  }

  uint64_t WordCount() const;
  bool BitAt(uint32_t i) const { return (m_pMask[i >> 6] >> (i & 63)) & 1; }
  int64_t NextMember(uint32_t from) const;  // bitmap form; -1 when none
  int64_t PrevMember(uint32_t from) const;  // bitmap form; -1 when none
  uint32_t CountUpTo(uint32_t last, uint64_t* sums) const;
  uint64_t* CountCache();
  bool ToBitmap();
  void RecomputeSpanFromBits();
  void FreeArrays();
  void ClearToEmpty();
  bool RemainsProgression(uint32_t i, bool on);
  void SetInBitmap(uint32_t i, bool on);
  template <typename Op>
  CKvRangeMask& Combine(const CKvRangeMask& other, Op op);
  int AdoptWords(uint32_t size, uint64_t* words);
  bool IsFullUpTo(uint32_t upTo, uint64_t* sums) const;

  uint32_t m_uiSize = 0;
  uint32_t m_uiStart = 0;
  uint32_t m_uiCount = 0;
  uint32_t m_uiStep = 0;
  uint64_t* m_pMask = nullptr;
  uint64_t* m_pSum = nullptr;
  uint32_t m_uiValid = 0;
};

// Largest size accepted from stored data (the lite-variant form).
constexpr uint32_t KV_RANGE_MASK_MAX_STORED_SIZE = 65536;

// The indices 0 .. 128, assigned to the component mask of a new display LUT.
// Never destroyed: a LUT may be made while the process exits.
extern const CKvRangeMask& g_kvFullCompMask;

namespace kv::detail {

// The same mask, ready for the start-up of other files too, which may run
// before this one's.
const CKvRangeMask& FullCompMask();

}  // namespace kv::detail

// 1 when bits 0 .. n-1 of the words are all set, else 0.
int KV_MaskAllSet(const uint64_t* words, uint32_t n);
// 1 when none of bits 0 .. n-1 is set, else 0.
int KV_MaskNoneSet(const uint64_t* words, uint32_t n);
