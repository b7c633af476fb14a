/*
 * Implements a set of indices stored in one of two forms: a progression (m_uiStart, m_uiCount,
 * m_uiStep) with no arrays, or a bitmap m_pMask in which m_uiStart and m_uiCount track the span
 * from the lowest to the highest member. m_pSum is a cache of running per-word counts that only
 * the non-const queries allocate; m_uiValid is zeroed whenever the cache is dropped or newly
 * allocated. Set first tries RemainsProgression and falls back to ToBitmap plus SetInBitmap, and
 * Compact returns a bitmap to a progression. FreeArrays and ClearToEmpty are the shared reset
 * paths; neither changes m_uiSize.
 */
#include "lut/range_mask.h"

#include "base/memory.h"
#include "base/result_codes.h"
#include "lut/range_mask_words.h"

#include <algorithm>
#include <cstring>

using kv::detail::AllocWords;
using kv::detail::BitsBelow;
using kv::detail::DupWords;
using kv::detail::WordsFor;

namespace kv::detail {

// The mask is built on first call and never deleted, so start-up code in other files can use it
// before this file's globals exist. ProgressionFor (0, 128, 1) gives start 0, a span of 128 - 0 +
// 1 = 129 and step 1.
const CKvRangeMask& FullCompMask() {
  static const CKvRangeMask* const mask = new CKvRangeMask(129, 0, 128, 1);
  return *mask;
}

}  // namespace kv::detail

// Made while the library loads and never destroyed, as base/fork_locks.h
// asks.
const CKvRangeMask& g_kvFullCompMask = kv::detail::FullCompMask();

// If the single word cannot be allocated, SetMask returns before changing anything, and the mask
// stays the default empty set of size 0.
CKvRangeMask::CKvRangeMask(uint64_t bits) {
  SetBits64(bits);
}

// The arrays are copied with a length taken from the size. If the bitmap cannot be copied,
// ClearToEmpty keeps the copied size but drops every member. If only the cache cannot be copied,
// the copy simply has no cache.
CKvRangeMask::CKvRangeMask(const CKvRangeMask& other)
    : m_uiSize(other.m_uiSize),
      m_uiStart(other.m_uiStart),
      m_uiCount(other.m_uiCount),
      m_uiStep(other.m_uiStep),
      m_uiValid(other.m_uiValid) {
  const uint64_t words = WordsFor(m_uiSize);
  if (other.m_pMask) {
    m_pMask = DupWords(other.m_pMask, words);
    if (!m_pMask) {
      ClearToEmpty();
      return;
    }
  }
  if (other.m_pSum) m_pSum = DupWords(other.m_pSum, words);
  // With no cache, including when other had none, the valid count is dropped.
  if (!m_pSum) m_uiValid = 0;
}

// The new arrays are filled before the old ones are freed, and the current arrays are reused when
// the word counts match, so a failed bitmap allocation returns with this mask untouched. A failed
// cache allocation only leaves the result without a cache.
CKvRangeMask& CKvRangeMask::operator=(const CKvRangeMask& other) {
  if (this == &other) return *this;
  const uint64_t words = WordsFor(other.m_uiSize);
  const bool sameWords = WordsFor(m_uiSize) == words;
  uint64_t* mask = nullptr;
  if (other.m_pMask) {
    mask = sameWords && m_pMask ? m_pMask : AllocWords(words);
    if (!mask) return *this;
    std::memcpy(mask, other.m_pMask, words * sizeof(uint64_t));
  }
  uint64_t* sum = nullptr;
  if (other.m_pSum) {
    sum = sameWords && m_pSum ? m_pSum : AllocWords(words);
    if (sum) std::memcpy(sum, other.m_pSum, words * sizeof(uint64_t));
  }
  // An array is freed only when it was not reused. Both are freed when other is in progression
  // form and has no cache.
  if (m_pMask != mask) KV_Free(m_pMask);
  if (m_pSum != sum) KV_Free(m_pSum);
  m_pMask = mask;
  m_pSum = sum;
  m_uiSize = other.m_uiSize;
  m_uiStart = other.m_uiStart;
  m_uiCount = other.m_uiCount;
  m_uiStep = other.m_uiStep;
  m_uiValid = sum ? other.m_uiValid : 0;
  return *this;
}

CKvRangeMask::~CKvRangeMask() {
  FreeArrays();
}

uint64_t CKvRangeMask::WordCount() const {
  return WordsFor(m_uiSize);
}

void CKvRangeMask::FreeArrays() {
  KV_Free(m_pMask);
  KV_Free(m_pSum);
  m_pMask = nullptr;
  m_pSum = nullptr;
  m_uiValid = 0;
}

void CKvRangeMask::ClearToEmpty() {
  FreeArrays();
  m_uiStart = m_uiCount = m_uiStep = 0;
}

// ---------------------------------------------------------------- queries

int CKvRangeMask::GetStart(uint32_t* first) const {
  if (m_uiCount == 0) return KV_ERR_INVALID_DATA;
  if (first) *first = m_uiStart;
  return KV_OK;
}

int CKvRangeMask::GetLast(uint32_t* last) const {
  if (m_uiCount == 0) return KV_ERR_INVALID_DATA;
  // In progression form this is not clipped to the size, because SetRange stores spans without
  // looking at the size.
  if (last) *last = m_uiStart + m_uiCount - 1;
  return KV_OK;
}

int CKvRangeMask::GetRange(uint32_t* first, uint32_t* last, uint32_t* step) const {
  if (m_uiCount == 0) return KV_ERR_INVALID_DATA;
  if (first) *first = m_uiStart;
  if (last) *last = m_uiStart + m_uiCount - 1;
  if (step) *step = m_uiStep;
  return KV_OK;
}

// The size test comes first, so a progression span reaching past the size yields nothing there.
// Example: start 2, span 7, step 3 gives members 2, 5 and 8; i = 5 has offset 3 and is a member,
// while i = 6 has offset 4 and is not.
bool CKvRangeMask::IsSet(uint32_t i) const {
  if (i >= m_uiSize) return false;
  if (m_pMask) return BitAt(i);
  if (m_uiCount == 0 || i < m_uiStart) return false;
  const uint32_t offset = i - m_uiStart;
  return offset < m_uiCount && offset % m_uiStep == 0;
}

// Members among 0 .. last (last < m_uiSize); with sums given the running
// count after every whole word is stored there.
uint32_t CKvRangeMask::CountUpTo(uint32_t last, uint64_t* sums) const {
  // Progression example: start 2, span 7, step 3, last 6 gives min (4, 6) / 3 + 1 = 2, counting
  // members 2 and 5.
  if (!m_pMask) {
    if (m_uiCount == 0 || last < m_uiStart) return 0;
    return std::min(last - m_uiStart, m_uiCount - 1) / m_uiStep + 1;
  }
  // Whole words before the word holding last are summed, and the per-word totals are written to
  // sums when it is given; they are not read here. For last 70, word 0 is summed whole and word 1
  // is masked to its bits 0 .. 6.
  const uint64_t lastWord = last >> 6;
  uint64_t total = 0;
  for (uint64_t w = 0; w < lastWord; ++w) {
    total += kv::detail::CountBits(m_pMask[w]);
    if (sums) sums[w] = total;
  }
  total += kv::detail::CountBits(m_pMask[lastWord] & BitsBelow((last & 63) + 1));
  return static_cast<uint32_t>(total);
}

// The count cache, allocated on first use in bitmap form (null otherwise or
// when out of memory).
uint64_t* CKvRangeMask::CountCache() {
  // A new cache is sized to the current word count and starts with no valid totals.
  if (m_pMask && !m_pSum) {
    m_pSum = AllocWords(WordCount());
    m_uiValid = 0;
  }
  return m_pMask ? m_pSum : nullptr;
}

uint32_t CKvRangeMask::GetCount(int32_t upTo) {
  if (m_uiSize == 0) return 0;
  // Because upTo 0 counts the whole set, index 0 alone cannot be counted this way.
  const uint32_t last =
      upTo < 1 ? m_uiSize - 1 : std::min(static_cast<uint32_t>(upTo), m_uiSize - 1);
  return CountUpTo(last, CountCache());
}

uint32_t CKvRangeMask::GetCount(int32_t upTo) const {
  if (m_uiSize == 0) return 0;
  const uint32_t last =
      upTo < 1 ? m_uiSize - 1 : std::min(static_cast<uint32_t>(upTo), m_uiSize - 1);
  return CountUpTo(last, nullptr);
}

bool CKvRangeMask::IsEmpty() const {
  if (m_uiCount == 0) return true;
  // A stored progression may start at or past the size and hold no member.
  if (!m_pMask) return m_uiStart >= m_uiSize;
  return KV_MaskNoneSet(m_pMask, m_uiSize) != 0;
}

bool CKvRangeMask::IsEmpty(uint32_t upTo) {
  if (upTo == 0 || upTo >= m_uiSize) return IsEmpty();
  return CountUpTo(upTo, CountCache()) == 0;
}

bool CKvRangeMask::IsEmpty(uint32_t upTo) const {
  if (upTo == 0 || upTo >= m_uiSize) return IsEmpty();
  return CountUpTo(upTo, nullptr) == 0;
}

// Full requires the span to start at 0 and cover the size. Changes in bitmap form leave m_uiStep
// as it was, so when the step is not 1 the members are counted and must fill the span.
bool CKvRangeMask::IsFull() const {
  if (m_uiStart != 0 || m_uiCount != m_uiSize) return false;
  if (m_uiStep != 1) return GetCount(-1) == m_uiCount;
  if (!m_pMask) return true;
  return KV_MaskAllSet(m_pMask, m_uiSize) != 0;
}

bool CKvRangeMask::IsFullUpTo(uint32_t upTo, uint64_t* sums) const {
  if (upTo == 0 || upTo == m_uiSize) return IsFull();
  if (upTo > m_uiSize) return false;
  // Example: upTo 3 is full only when all four indices 0 .. 3 are members.
  return CountUpTo(upTo, sums) == upTo + 1;
}

bool CKvRangeMask::IsFull(uint32_t upTo) {
  // The cache is fetched only when counting will happen; other values go to IsFull, which does not
  // use it.
  return IsFullUpTo(upTo, upTo < m_uiSize ? CountCache() : nullptr);
}

bool CKvRangeMask::IsFull(uint32_t upTo) const {
  return IsFullUpTo(upTo, nullptr);
}

// Bitmap form only. Bits below from in its word are masked off and the scan moves upward. A from
// beyond the last word, or a hit at or past the size, gives -1.
int64_t CKvRangeMask::NextMember(uint32_t from) const {
  const uint64_t words = WordCount();
  uint64_t w = from >> 6;
  if (w >= words) return -1;
  uint64_t bits = m_pMask[w] & ~BitsBelow(from & 63);
  while (bits == 0) {
    if (++w >= words) return -1;
    bits = m_pMask[w];
  }
  const uint64_t i = w * 64 + kv::detail::LowestBit(bits);
  return i < m_uiSize ? static_cast<int64_t>(i) : -1;
}

// The start is clipped to the last index, bits above it in its word are masked off, and the scan
// moves downward. For example, from 70 keeps bits 0 .. 6 of word 1.
int64_t CKvRangeMask::PrevMember(uint32_t from) const {
  if (m_uiSize == 0) return -1;
  from = std::min(from, m_uiSize - 1);
  int64_t w = from >> 6;
  uint64_t bits = m_pMask[w] & BitsBelow((from & 63) + 1);
  while (bits == 0) {
    if (--w < 0) return -1;
    bits = m_pMask[w];
  }
  return w * 64 + kv::detail::HighestBit(bits);
}

int CKvRangeMask::FindNext(int32_t from) const {
  if (!m_pMask) return KV_ERR_INVALID_DATA;
  const int64_t i = NextMember(from < 0 ? 0 : static_cast<uint32_t>(from));
  // No member maps to 0, the same value as member 0; IsSet (0) tells the two cases apart.
  return i < 0 ? 0 : static_cast<int>(i);
}

int CKvRangeMask::FindPrev(int32_t from) const {
  if (!m_pMask) return KV_ERR_INVALID_DATA;
  if (m_uiSize == 0) return -1;
  // Because from 0 means the last index, a search limited to index 0 alone is not possible.
  const int64_t i = PrevMember(from < 1 ? m_uiSize - 1 : static_cast<uint32_t>(from));
  return static_cast<int>(i);
}

// ---------------------------------------------------------------- changes

int CKvRangeMask::SetRange(uint32_t a, uint32_t b, uint32_t step) {
  uint32_t start = 0, count = 0, newStep = 0;
  // The progression is computed before anything is freed, so a refusal leaves the mask unchanged.
  // Example: SetRange (10, 3, 3) gives start 3, span 7 - 7 % 3 + 1 = 7, and members 3, 6 and 9.
  if (!ProgressionFor(a, b, step, &start, &count, &newStep)) return KV_ERR_INVALID_DATA;
  FreeArrays();
  m_uiStart = start;
  m_uiCount = count;
  m_uiStep = newStep;
  return KV_OK;
}

int CKvRangeMask::SetAll() {
  // For size 0 the span is 0, which is an empty set.
  FreeArrays();
  m_uiStart = 0;
  m_uiStep = 1;
  m_uiCount = m_uiSize;
  return KV_OK;
}

int CKvRangeMask::Clear() {
  ClearToEmpty();
  return KV_OK;
}

// Resizes the bitmap and the cache when the word count changes and zeroes any new words. If the
// cache cannot be resized it is dropped, since it is only a cache. The span is then cut to the new
// size.
int CKvRangeMask::SetSize(uint32_t n) {
  const uint64_t oldWords = WordCount();
  const uint64_t newWords = WordsFor(n);
  if (oldWords != newWords) {
    if (m_pMask) {
      auto* mask = static_cast<uint64_t*>(KV_Realloc(m_pMask, newWords * sizeof(uint64_t), 0));
      if (!mask && newWords) return KV_ERR_NO_MEMORY;
      m_pMask = mask;
      if (newWords > oldWords) std::fill(m_pMask + oldWords, m_pMask + newWords, 0);
    }
    if (m_pSum) {
      auto* sum = static_cast<uint64_t*>(KV_Realloc(m_pSum, newWords * sizeof(uint64_t), 0));
      if (!sum && newWords) {
        KV_Free(m_pSum);  // only a cache
        m_uiValid = 0;
      } else if (newWords > oldWords) {
        std::fill(sum + oldWords, sum + newWords, 0);
      }
      m_pSum = sum;
    }
  }
  m_uiSize = n;
  // Bits at or past the new size in the last word are cleared so that growing the size later does
  // not bring them back.
  if (m_pMask && (n & 63)) m_pMask[newWords - 1] &= BitsBelow(n & 63);
  if (m_uiStart >= n) {
    ClearToEmpty();
    return KV_OK;
  }
  if (m_uiCount && static_cast<uint64_t>(m_uiStart) + m_uiCount > n) {
    if (m_pMask)
      m_uiCount = static_cast<uint32_t>(PrevMember(n - 1) + 1 - m_uiStart);
    else
      m_uiCount = (n - 1 - m_uiStart) / m_uiStep * m_uiStep + 1;
  }
  return KV_OK;
}

// First and last member taken from the bitmap.
void CKvRangeMask::RecomputeSpanFromBits() {
  const int64_t first = m_uiSize ? NextMember(0) : -1;
  if (first < 0) {
    m_uiStart = m_uiCount = 0;
    return;
  }
  m_uiStart = static_cast<uint32_t>(first);
  m_uiCount = static_cast<uint32_t>(PrevMember(m_uiSize - 1) + 1 - first);
}

// Copies the words, reusing the bitmap when the word count matches, and clears bits past size. The
// cache is always dropped. Size 0 yields the empty progression form.
int CKvRangeMask::SetMask(uint32_t size, const uint64_t* words) {
  if (!words) return KV_ERR_ARGUMENT;
  const uint64_t n = WordsFor(size);
  uint64_t* mask = nullptr;
  if (n) {
    mask = m_pMask && WordCount() == n ? m_pMask : AllocWords(n);
    if (!mask) return KV_ERR_NO_MEMORY;
    std::memcpy(mask, words, n * sizeof(uint64_t));
    if (size & 63) mask[n - 1] &= BitsBelow(size & 63);
  }
  if (m_pMask != mask) KV_Free(m_pMask);
  KV_Free(m_pSum);  // sized for the old word count; only a cache
  m_pSum = nullptr;
  m_uiValid = 0;
  m_pMask = mask;
  m_uiSize = size;
  if (mask)
    RecomputeSpanFromBits();
  else
    m_uiStart = m_uiCount = m_uiStep = 0;
  return KV_OK;
}

int CKvRangeMask::SetBits64(uint64_t bits) {
  return SetMask(64, &bits);
}

// Progression to bitmap; false (nothing changed) when out of memory. A stored
// span reaching past the size is cut to the members really held.
bool CKvRangeMask::ToBitmap() {
  if (m_pMask) return true;
  uint64_t* mask = AllocWords(WordCount());
  if (!mask) return false;
  if (m_uiCount) {
    const uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(m_uiStart) + m_uiCount, m_uiSize);
    for (uint64_t i = m_uiStart; i < end; i += m_uiStep) mask[i >> 6] |= uint64_t{1} << (i & 63);
  }
  m_pMask = mask;
  if (static_cast<uint64_t>(m_uiStart) + m_uiCount > m_uiSize) RecomputeSpanFromBits();
  return true;
}

uint64_t* CKvRangeMask::GetMask() {
  if (m_uiSize == 0) return nullptr;
  // The converted bitmap is kept until Compact or another change frees it.
  return ToBitmap() ? m_pMask : nullptr;
}

int CKvRangeMask::MarkBits(uint32_t first, uint32_t count, uint32_t step) {
  if (!m_pMask || step == 0) return KV_ERR_INVALID_DATA;
  // The end is computed in 64 bits so that first + count cannot wrap, and it is clipped to the
  // size.
  const uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(first) + count, m_uiSize);
  for (uint64_t i = first; i < end; i += step) m_pMask[i >> 6] |= uint64_t{1} << (i & 63);
  return KV_OK;
}

// The step is taken from the first gap inside the span, and any different gap gives -9 with the
// bitmap kept. Example: bits 4, 7 and 10 give start 4, span 7 and step 3. A set with fewer than
// two members gets step 1.
int CKvRangeMask::Compact() {
  if (!m_pMask) return KV_ERR_INVALID_DATA;
  uint32_t step = 1;
  if (m_uiCount > 1) {
    // Members inside the span, in increasing order, must be equally spaced.
    const int64_t last = static_cast<int64_t>(m_uiStart) + m_uiCount - 1;
    int64_t prev = m_uiStart;
    int64_t next = NextMember(m_uiStart + 1);
    if (next > 0 && next <= last) {
      step = static_cast<uint32_t>(next - prev);
      while (next < last) {
        prev = next;
        next = NextMember(static_cast<uint32_t>(prev) + 1);
        if (next < 0 || next > last) break;
        if (next - prev != step) return KV_ERR_INVALID_DATA;
      }
    }
  }
  KV_Free(m_pMask);
  m_pMask = nullptr;
  m_uiStep = step;
  return KV_OK;
}

// Applies a change that keeps the progression form; false when the change
// needs the bitmap.
bool CKvRangeMask::RemainsProgression(uint32_t i, bool on) {
  const uint32_t s = m_uiStart, c = m_uiCount, t = m_uiStep;
  const uint64_t last = static_cast<uint64_t>(s) + c - 1;
  if (on) {
    if (c == 0) {
      m_uiStart = i;
      m_uiCount = 1;
      m_uiStep = 1;
    } else if (i < s && c == 1) {
      m_uiStep = s - i;
      m_uiStart = i;
      m_uiCount = s - i + 1;
    } else if (s >= t && i == s - t) {
      m_uiStart = i;
      m_uiCount = c + t;
    } else if (i > last && c == 1) {
      m_uiStep = i - s;
      m_uiCount = i - s + 1;
    } else if (i == last + t) {
      m_uiCount = c + t;
    } else if (t % 2 == 0 && c - 1 == t && i == s + t / 2) {
      m_uiStep = t / 2;
    } else {
      return false;
    }
    return true;
  }
  if (c == 1) {
    m_uiStart = m_uiCount = m_uiStep = 0;
  } else if (static_cast<uint64_t>(c) - 1 == 2ull * t && i == s + t) {
    m_uiStep = 2 * t;
  } else if (i == s) {
    m_uiStart = s + t;
    m_uiCount = c - t;
  } else if (i == last) {
    m_uiCount = c - t;
  } else {
    return false;
  }
  return true;
}

// Adding widens the span to cover i. Removing the first or last member moves that end to the
// nearest remaining member, and removing the only member empties the set. Removing an interior
// member leaves the span as it is.
void CKvRangeMask::SetInBitmap(uint32_t i, bool on) {
  const uint64_t bit = uint64_t{1} << (i & 63);
  const uint32_t last = m_uiStart + m_uiCount - 1;
  if (on) {
    m_pMask[i >> 6] |= bit;
    if (m_uiCount == 0) {
      m_uiStart = i;
      m_uiCount = 1;
    } else if (i < m_uiStart) {
      m_uiCount = last - i + 1;
      m_uiStart = i;
    } else if (i > last) {
      m_uiCount = i - m_uiStart + 1;
    }
    return;
  }
  m_pMask[i >> 6] &= ~bit;
  if (i == m_uiStart) {
    const int64_t next = NextMember(i);
    if (next < 0) {
      m_uiStart = m_uiCount = 0;
    } else {
      m_uiCount -= static_cast<uint32_t>(next) - m_uiStart;
      m_uiStart = static_cast<uint32_t>(next);
    }
  } else if (i == last) {
    m_uiCount = static_cast<uint32_t>(PrevMember(i) + 1 - m_uiStart);
  }
}

int CKvRangeMask::Set(uint32_t i, bool on) {
  if (i >= m_uiSize) {
    // The size grows to i + 1, which wraps for 0xFFFFFFFF, so that index is refused. A failed
    // growth returns 0 with nothing changed.
    if (i == UINT32_MAX || SetSize(i + 1) != KV_OK) return 0;
  }
  const bool old = IsSet(i);
  if (old == on) return old;
  if (!m_pMask) {
    if (RemainsProgression(i, on)) return old;
    // If the bitmap cannot be allocated, the change is not made and the old membership is still
    // returned.
    if (!ToBitmap()) return old;
  }
  SetInBitmap(i, on);
  return old;
}

// ---------------------------------------------------------------- words

int KV_MaskAllSet(const uint64_t* words, uint32_t n) {
  const uint32_t whole = n / 64;
  for (uint32_t w = 0; w < whole; ++w)
    if (words[w] != ~uint64_t{0}) return 0;
  if (n & 63) {
    const uint64_t low = BitsBelow(n & 63);
    if ((words[whole] & low) != low) return 0;
  }
  return 1;
}

// Reads (n + 63) / 64 words and ignores bits at or past n in the last one. n = 0 gives 1.
int KV_MaskNoneSet(const uint64_t* words, uint32_t n) {
  const uint32_t whole = n / 64;
  for (uint32_t w = 0; w < whole; ++w)
    if (words[w] != 0) return 0;
  if ((n & 63) && (words[whole] & BitsBelow(n & 63))) return 0;
  return 1;
}
