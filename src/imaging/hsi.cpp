#include "imaging/hsi.h"

#include "base/fork_locks.h"
#include "base/memory.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <new>
#include <vector>

namespace {

// The angle constants are the rounded values the conversions have always
// used; HSI (0, 255, 85) turns into pure red only with these.
constexpr double kTwoPi = 6.2831853071796;
constexpr double kPiThird = 1.0471975511966;
constexpr double kTwoPiThird = 2.0943951023932;
constexpr double kFourPiThird = 4.1887902047864;

constexpr int kAcosSteps = 10000;

std::atomic<const double*> g_acosTable{nullptr};

// Holds every table ever stored, for the life of the process: a replaced
// table stays readable by a conversion still running on another thread.
struct AcosTableKeeper {
  AcosTableKeeper() { kv::detail::KeepAcrossFork(kv::detail::LockRank::kAcosTables, lock); }
  std::mutex lock;
  std::vector<double*> tables;
};

AcosTableKeeper& Keeper() {
  static AcosTableKeeper* const keeper = new AcosTableKeeper;
  return *keeper;
}

// Made while the library loads and never destroyed, as base/fork_locks.h
// asks.
[[maybe_unused]] const bool kAcosTableKeeperMade = (Keeper(), true);

double AcosEntry(int index) {
  return std::acos(2.0 * index / kAcosSteps - 1.0);
}

int ClampInt(int v, int lo, int hi) {
  return std::min(std::max(v, lo), hi);
}

// floor(v) limited to 0..Max (NaN gives 0).
template <typename T, int Max>
T FloorToSample(double v) {
  if (!(v >= 0.0)) return 0;
  return v >= Max ? static_cast<T>(Max) : static_cast<T>(std::floor(v));
}

// One colour to hue, saturation and intensity on the scale 0..Max; the
// products are formed in 64 bits, which 16-bit samples need.
template <typename T, int Max>
void RgbToHsi(T* h, T* s, T* i, int64_t r, int64_t g, int64_t b) {
  if (r == g && g == b) {
    *i = static_cast<T>(r);
    *s = 0;
    *h = 0;
    return;
  }
  const int64_t sum = r + g + b;
  *s = sum == 0 ? 0
                : FloorToSample<T, Max>(
                      (1.0 - 3.0 * static_cast<double>(std::min({r, g, b})) / sum) * Max + 0.5);
  *i = FloorToSample<T, Max>(static_cast<double>(sum) / 3.0 + 0.5);

  const double c = ((r - g) + (r - b)) / 2.0 /
                   std::sqrt(static_cast<double>((r - g) * (r - g) + (g - b) * (r - b)));
  const double scaled = (c + 1.0) * kAcosSteps * 0.5;
  // Rounding can carry c a hair outside -1..1; the index must stay in the table.
  int index = 0;
  if (scaled > 0.0) index = scaled >= kAcosSteps ? kAcosSteps : static_cast<int>(scaled);
  const double* table = KV_GetAcosTable();
  const double angle = table ? table[index] : AcosEntry(index);

  double turn = angle / kTwoPi;
  if (b > g) turn = 1.0 - turn;
  *h = FloorToSample<T, Max>(turn * Max + 0.5);
}

// Stored colour pixel (B, G, R) in place to a stored HSI pixel (I, S, H).
template <typename T, int Max>
void RgbToHsiPixel(T* pixel) {
  T h, s, i;
  RgbToHsi<T, Max>(&h, &s, &i, pixel[2], pixel[1], pixel[0]);
  pixel[0] = i;
  pixel[1] = s;
  pixel[2] = h;
}

// Scales a colour fraction by k, limited to the sample range.
template <typename T, int Max>
T ScaleFraction(double fraction, double k) {
  const double v = std::floor(fraction * k);
  if (!(v >= 0.0)) return 0;
  return v >= Max ? static_cast<T>(Max) : static_cast<T>(v);
}

// Pixel (I, S, H) in place to (B, G, R), Max being the largest sample value.
template <typename T, int Max>
void HsiToRgbPixel(T* pixel) {
  const int intensity = pixel[0], saturation = pixel[1], hue = pixel[2];
  if (intensity == 0) {
    pixel[0] = pixel[1] = pixel[2] = 0;
    return;
  }
  if (saturation == 0) {
    pixel[0] = pixel[1] = pixel[2] = static_cast<T>(intensity);
    return;
  }
  const double x = kTwoPi * hue / Max;
  const double s = static_cast<double>(saturation) / Max;
  const double k = 3.0 * intensity;
  const double q = (1.0 - s) / 3.0;
  const auto p = [s](double y) { return (1.0 + s * std::cos(y) / std::cos(kPiThird - y)) / 3.0; };
  double red, green, blue;
  if (x <= kTwoPiThird) {
    red = p(x);
    blue = q;
    green = 1.0 - red - blue;
  } else if (x <= kFourPiThird) {
    green = p(x - kTwoPiThird);
    red = q;
    blue = 1.0 - red - green;
  } else {
    blue = p(x - kFourPiThird);
    green = q;
    red = 1.0 - green - blue;
  }
  pixel[0] = ScaleFraction<T, Max>(blue, k);
  pixel[1] = ScaleFraction<T, Max>(green, k);
  pixel[2] = ScaleFraction<T, Max>(red, k);
}

}  // namespace

double* KV_CreateAcosTable() {
  auto* table = static_cast<double*>(KV_Alloc(KV_ALLOC_ZERO, sizeof(double) * KV_ACOS_TABLE_SIZE));
  if (!table) return nullptr;
  for (int i = 0; i <= kAcosSteps; ++i) table[i] = AcosEntry(i);
  return table;
}

void KV_SetAcosTable(double* table) {
  AcosTableKeeper& keeper = Keeper();
  std::lock_guard<std::mutex> guard(keeper.lock);
  if (table) {
    try {
      keeper.tables.push_back(table);
    } catch (const std::bad_alloc&) {
      // Stored all the same, and kept for the rest of the process.
    }
  }
  g_acosTable.store(table, std::memory_order_release);
}

const double* KV_GetAcosTable() {
  return g_acosTable.load(std::memory_order_acquire);
}

void KV_RGBToHSI(uint8_t* h, uint8_t* s, uint8_t* i, int32_t r, int32_t g, int32_t b) {
  if (!h || !s || !i) return;
  RgbToHsi<uint8_t, 255>(h, s, i, ClampInt(r, 0, 255), ClampInt(g, 0, 255), ClampInt(b, 0, 255));
}

void KV_HSIToRGB(uint8_t* r, uint8_t* g, uint8_t* b, int32_t h, int32_t s, int32_t i) {
  if (!r || !g || !b) return;
  uint8_t pixel[3] = {static_cast<uint8_t>(ClampInt(i, 0, 255)),
                      static_cast<uint8_t>(ClampInt(s, 0, 255)),
                      static_cast<uint8_t>(ClampInt(h, 0, 255))};
  KV_HSIToRGBPixel8(pixel);
  *b = pixel[0];
  *g = pixel[1];
  *r = pixel[2];
}

void KV_HSIToRGBPixel8(uint8_t* pixel) {
  if (pixel) HsiToRgbPixel<uint8_t, 255>(pixel);
}

void KV_HSIToRGBPixel16(uint16_t* pixel) {
  if (pixel) HsiToRgbPixel<uint16_t, 65535>(pixel);
}

void kv::detail::RGBToHSIPixel8(uint8_t* pixel) {
  RgbToHsiPixel<uint8_t, 255>(pixel);
}

void kv::detail::RGBToHSIPixel16(uint16_t* pixel) {
  RgbToHsiPixel<uint16_t, 65535>(pixel);
}
