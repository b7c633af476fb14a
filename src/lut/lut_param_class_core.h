#pragma once

// Helpers shared by the LUT parameter classes: their arrays (made with array
// new, staged in unique_ptr until a whole operation has its memory), the
// component-table checks, depth rescaling, and the offset/gain entries the
// three spectral classes have in common.

#include <cstdint>
#include <memory>
#include <new>

#include "base/result_codes.h"
#include "lut/lut_levels.h"

namespace kv::detail {

constexpr uint32_t kParamMinBpc = 8;
constexpr uint32_t kParamMaxBpc = 32;  // levels are 32-bit values

inline bool ParamBpcFits(uint32_t bpc) {
  return bpc >= kParamMinBpc && bpc <= kParamMaxBpc;
}

inline uint32_t ParamMax(uint32_t bpc) {
  return static_cast<uint32_t>(MaxAtBpc(bpc));
}

// trunc(v / (2^from - 1) x (2^to - 1) + 0.5); v itself when from is no depth.
inline uint32_t RescaleLevel(uint32_t v, uint32_t from, uint32_t to) {
  if (!ParamBpcFits(from)) return v;
  return TruncU32(v / MaxAtBpc(from) * MaxAtBpc(to) + 0.5);
}

// n entries of value; null for n = 0. *ok turns false when memory runs out.
template <class T>
std::unique_ptr<T[]> FilledArray(uint64_t n, T value, bool* ok) {
  if (n == 0) return {};
  std::unique_ptr<T[]> p(new (std::nothrow) T[n]);
  if (!p) {
    *ok = false;
    return {};
  }
  for (uint64_t i = 0; i < n; ++i) p[i] = value;
  return p;
}

// A copy of n entries of src (null src or n = 0: null).
template <class T>
std::unique_ptr<T[]> CopiedArray(const T* src, uint64_t n, bool* ok) {
  if (!src || n == 0) return {};
  std::unique_ptr<T[]> p(new (std::nothrow) T[n]);
  if (!p) {
    *ok = false;
    return {};
  }
  for (uint64_t i = 0; i < n; ++i) p[i] = src[i];
  return p;
}

// Replaces an owned array by a staged one.
template <class T>
void Adopt(T*& field, std::unique_ptr<T[]> staged) {
  delete[] field;
  field = staged.release();
}

template <class T>
void DeleteArray(T*& field) {
  delete[] field;
  field = nullptr;
}

// Both present and equal over n entries, or both absent. Exact comparison.
template <class T>
bool SameArray(const T* a, const T* b, uint64_t n) {
  if (!a || !b) return !a && !b;
  for (uint64_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Component tables compare only when both exist.
inline bool SameTable(const uint32_t* a, const uint32_t* b, uint32_t n) {
  return !a || !b || SameArray(a, b, n);
}

// A given table must sum to components when components > 0 (in 64 bits, so
// that entries cannot wrap round to the expected sum).
inline bool TableFits(uint32_t channels, uint32_t components, const uint32_t* table) {
  if (!table || channels == 0 || components == 0) return true;
  uint64_t sum = 0;
  for (uint32_t ch = 0; ch < channels; ++ch) sum += table[ch];
  return sum == components;
}

// The table after a Create: the present entries while both counts stay, else
// zeros; a given table copied over them.
inline std::unique_ptr<uint32_t[]> StagedTable(const uint32_t* present, bool countsStay,
                                               uint32_t channels, const uint32_t* given, bool* ok) {
  auto table = FilledArray<uint32_t>(channels, 0, ok);
  if (!table) return table;
  const uint32_t* from = given ? given : (countsStay ? present : nullptr);
  if (from)
    for (uint32_t ch = 0; ch < channels; ++ch) table[ch] = from[ch];
  return table;
}

// Sum of the first `channels` table entries, held at UINT32_MAX.
inline uint32_t TableSumOf(const uint32_t* table, uint32_t channels) {
  if (!table) return 0;
  uint64_t sum = 0;
  for (uint32_t ch = 0; ch < channels; ++ch) sum += table[ch];
  return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

// The checks every spectral Create makes before it changes anything.
inline int CheckSpectralCreate(uint32_t spectral, uint32_t channels, uint32_t components,
                               const uint32_t* table, uint32_t bpc) {
  if (!ParamBpcFits(bpc) || spectral > channels || !TableFits(channels, components, table))
    return KV_ERR_INVALID_DATA;
  return KV_OK;
}

// Offset/gain entries of a spectral class P (fields pdOffset, pdGain, dGamma;
// n entries when the arrays exist).
template <class P>
double EntryOffset(const P& p, uint32_t n, uint32_t i) {
  return p.pdOffset && i < n ? p.pdOffset[i] : 0.0;
}
template <class P>
double EntryGain(const P& p, uint32_t n, uint32_t i) {
  return p.pdGain && i < n ? p.pdGain[i] : 1.0;
}
inline int SetEntry(double* values, uint32_t n, uint32_t i, double v) {
  if (!values || i >= n) return KV_ERR_INVALID_DATA;
  values[i] = v;
  return KV_OK;
}
template <class P>
void ResetEntries(P& p, uint32_t n) {
  p.dGamma = 1.0;
  for (uint32_t i = 0; p.pdOffset && p.pdGain && i < n; ++i) {
    p.pdOffset[i] = 0.0;
    p.pdGain[i] = 1.0;
  }
}
template <class P>
bool EntriesDefault(const P& p, uint32_t n) {
  if (p.dGamma != 1.0) return false;
  for (uint32_t i = 0; p.pdGain && i < n; ++i)
    if (p.pdGain[i] != 1.0 || (p.pdOffset && p.pdOffset[i] != 0.0)) return false;
  return true;
}
// Counts, depth, gamma, entries and component tables of two spectral objects.
template <class P>
bool SameSpectralCore(const P& a, uint32_t na, const P& b, uint32_t nb) {
  return a.m_uiBpc == b.m_uiBpc && a.m_uiSpectralChannelCount == b.m_uiSpectralChannelCount &&
         a.m_uiChannelCount == b.m_uiChannelCount && a.m_uiComponentCount == b.m_uiComponentCount &&
         a.dGamma == b.dGamma && na == nb && SameArray(a.pdOffset, b.pdOffset, na) &&
         SameArray(a.pdGain, b.pdGain, na) && SameTable(a.puiComp, b.puiComp, a.m_uiChannelCount);
}

}  // namespace kv::detail
