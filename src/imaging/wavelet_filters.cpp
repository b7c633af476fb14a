// The wavelet coefficient tables and the filters built from them.

#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/result_codes.h"
#include "imaging/wavelet.h"
#include "imaging/wavelet_coefficients.h"

using namespace kv::detail;

namespace {

constexpr int32_t kDaubechiesOrders = 38;
constexpr int32_t kCoifletOrders = 5;
// The Coiflet table sums to 2; the filters are scaled by this rounded
// 1 / sqrt 2, as stored filters of this library have always been.
constexpr double kCoifletScale = 0.7071;

// The single-precision copy of the Daubechies table, rounded from the
// double one when the library is compiled.
constexpr std::array<float, kDaubechies.size()> RoundToFloat() {
  std::array<float, kDaubechies.size()> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(kDaubechies[i]);
  return out;
}
constexpr std::array<float, kDaubechies.size()> kDaubechiesF = RoundToFloat();

// Builds a filter of `length` taps from a table: low pass tap i is
// table(i) x scale, high pass tap i is (-1)^i x table(length - 1 - i) x scale.
template <class T, class Table>
int BuildFilter(T** filter, uint32_t* length, const Table* table, uint32_t taps, bool highPass,
                double scale) {
  if (!filter || !length) return KV_ERR_ARGUMENT;
  if (!table) return KV_ERR_INVALID_DATA;
  *length = taps;
  if (!*filter) {
    *filter = static_cast<T*>(std::malloc(sizeof(T) * taps));
    if (!*filter) return KV_ERR_INVALID_DATA;
  }
  for (uint32_t i = 0; i < taps; ++i) {
    if (!highPass) {
      (*filter)[i] = static_cast<T>(table[i] * scale);
    } else {
      const T tap = static_cast<T>(table[taps - 1 - i] * scale);
      (*filter)[i] = i % 2 == 0 ? tap : -tap;
    }
  }
  return KV_OK;
}

template <class T>
int FreeFilter(T** filter) {
  if (!filter) return KV_ERR_ARGUMENT;
  if (!*filter) return KV_ERR_INVALID_DATA;
  std::free(*filter);
  *filter = nullptr;
  return KV_OK;
}

template <class T>
int Reverse(T* dst, const T* src, uint32_t length) {
  if (!dst || !src) return KV_ERR_ARGUMENT;
  if (dst == src) {
    std::reverse(dst, dst + length);
  } else {
    // A copy first, so that overlapping arrays come out right too.
    T* tmp = static_cast<T*>(std::malloc(sizeof(T) * std::max<uint32_t>(length, 1)));
    if (!tmp) return KV_ERR_INVALID_DATA;
    std::reverse_copy(src, src + length, tmp);
    std::copy(tmp, tmp + length, dst);
    std::free(tmp);
  }
  return KV_OK;
}

uint32_t DaubechiesTaps(int32_t order) {
  return 2 * static_cast<uint32_t>(order);
}
uint32_t CoifletTaps(int32_t order) {
  return 6 * static_cast<uint32_t>(order);
}

}  // namespace

const double* KV_CoifletTable(int32_t order) {
  if (order < 1 || order > kCoifletOrders) return nullptr;
  return kCoiflet.data() + 3 * order * (order - 1);
}

const double* KV_DaubechiesTable(int32_t order) {
  if (order < 1 || order > kDaubechiesOrders) return nullptr;
  return kDaubechies.data() + order * (order - 1);
}

const float* KV_DaubechiesTableF(int32_t order) {
  if (order < 1 || order > kDaubechiesOrders) return nullptr;
  return kDaubechiesF.data() + order * (order - 1);
}

int KV_CoifletLowPass(double** filter, uint32_t* length, int32_t order) {
  return BuildFilter(filter, length, KV_CoifletTable(order), CoifletTaps(order), false,
                     kCoifletScale);
}

int KV_CoifletHighPass(double** filter, uint32_t* length, int32_t order) {
  return BuildFilter(filter, length, KV_CoifletTable(order), CoifletTaps(order), true,
                     kCoifletScale);
}

int KV_DaubechiesLowPass(double** filter, uint32_t* length, int32_t order) {
  return BuildFilter(filter, length, KV_DaubechiesTable(order), DaubechiesTaps(order), false, 1.0);
}

int KV_DaubechiesHighPass(double** filter, uint32_t* length, int32_t order) {
  return BuildFilter(filter, length, KV_DaubechiesTable(order), DaubechiesTaps(order), true, 1.0);
}

int KV_DaubechiesLowPassF(float** filter, uint32_t* length, int32_t order) {
  return BuildFilter(filter, length, KV_DaubechiesTableF(order), DaubechiesTaps(order), false,
                     1.0f);
}

int KV_DaubechiesHighPassF(float** filter, uint32_t* length, int32_t order) {
  return BuildFilter(filter, length, KV_DaubechiesTableF(order), DaubechiesTaps(order), true, 1.0f);
}

int KV_WaveletFilterFree(double** filter) {
  return FreeFilter(filter);
}

int KV_WaveletFilterFree(float** filter) {
  return FreeFilter(filter);
}

int KV_ReverseFilter(double* dst, const double* src, uint32_t length) {
  return Reverse(dst, src, length);
}

int KV_ReverseFilterF(float* dst, const float* src, uint32_t length) {
  return Reverse(dst, src, length);
}
