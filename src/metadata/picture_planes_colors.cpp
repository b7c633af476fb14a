// Display colours of the components of a plane list.

#include <cstdint>

#include "base/result_codes.h"
#include "lut/lut_param.h"
#include "lut/range_mask.h"
#include "metadata/picture_planes.h"

namespace {

// Writes only inside the caller's array; components are counted in 64 bits
// since a damaged list may claim more than 32 bits can number.
class ColorSink {
 public:
  ColorSink(uint32_t* out, uint32_t capacity) : m_out(out), m_capacity(capacity) {}
  void Put(uint64_t component, uint32_t color) const {
    // An index at or past capacity is dropped, so a capacity below uiCompCount leaves the later
    // entries unwritten instead of writing past the array.
    if (component < m_capacity) m_out[component] = color;
  }

 private:
  uint32_t* m_out;
  uint32_t m_capacity;
};

bool InSet(const CKvRangeMask& set, uint64_t component) {
  // A component number past 32 bits counts as not in the set instead of being truncated onto a
  // small index.
  return component <= UINT32_MAX && set.IsSet(static_cast<uint32_t>(component));
}

// Colours of a one-component plane of a spectral list.
uint32_t SpectralColor(const SKvPicturePlaneDesc& plane, uint64_t component, bool dim,
                       const CKvRangeMask& visible, const SKvLutParam* lut, const uint32_t* table,
                       uint32_t tableCount) {
  // Without a LUT the result is white when dimmed, else the plane's own colour.
  if (!lut) return dim ? KV_COLOR_WHITE : plane.uiColor;
  switch (lut->sLutDataSpectral.m_uiSpectralColorMode) {
    case KV_SPECTRAL_CUSTOM_COLORS:
    case KV_SPECTRAL_GROUPED_COLORS:
      // In custom or grouped mode the result is white only when dimmed and the visible selection
      // lies in one group. Otherwise it is the LUT table entry at the component's number, or the
      // plane colour past the table's end.
      if (dim && lut->IsSelectionInOneGroup(visible, nullptr)) return KV_COLOR_WHITE;
      return component < tableCount ? table[component] : plane.uiColor;
    case KV_SPECTRAL_GRAY_SCALE:
      return KV_COLOR_WHITE;
    default:
      return plane.uiColor;
  }
}

}  // namespace

int SKvPicturePlanes::GetCompColors(uint32_t* out, uint32_t capacity, const CKvRangeMask* visible,
                                    bool keepColours, SKvLutParam* lut) const {
  if (!out) return KV_ERR_INVALID_DATA;
  CKvRangeMask all;
  // Without a mask, every component below uiCompCount is shown.
  if (!visible) {
    all.SetSize(uiCompCount);
    all.SetAll();
  }
  const CKvRangeMask& shown = visible ? *visible : all;
  const uint32_t shownCount = shown.GetCount(0);
  // Dimming applies when colours are not kept and the shown count differs from uiCompCount; e.g. 4
  // components with 2 shown makes shown colours white.
  const bool dim = !keepColours && shownCount != uiCompCount;
  const bool spectral = IsSpectral();

  uint32_t table[KV_SPECTRAL_COLOR_TABLE_SIZE];
  uint32_t tableCount = 0;
  // The table is filled only for a spectral list with a LUT. Otherwise tableCount stays 0 and the
  // table is never read.
  if (spectral && lut)
    tableCount =
        lut->sLutDataSpectral.GetComponentColors(table, KV_SPECTRAL_COLOR_TABLE_SIZE, false, false);

  static constexpr uint32_t kChannelBits[3] = {0xFF0000, 0xFF00, 0xFF};  // blue, green, red
  const ColorSink sink(out, capacity);
  uint64_t first = 0;
  for (uint32_t p = 0; sPlane && p < uiCount; ++p) {
    const SKvPicturePlaneDesc& plane = sPlane[p];
    if (plane.uiCompCount == 3) {
      for (uint32_t k = 0; k < 3; ++k) {
        const bool in = InSet(shown, first + k);
        // Each component of a colour plane keeps one channel of the plane colour (white when
        // dimmed); a hidden component gets 0.
        const uint32_t color = dim ? KV_COLOR_WHITE : plane.uiColor & kChannelBits[k];
        sink.Put(first + k, in ? color : 0);
      }
    } else if (plane.uiCompCount == 1) {
      uint32_t color;
      // When an explicit mask shows at most one component while dimming, every one-component plane
      // becomes white, hidden or spectral alike.
      if (visible && shownCount < 2 && dim) {
        color = KV_COLOR_WHITE;
      } else if (spectral) {
        color = SpectralColor(plane, first, dim, shown, lut, table, tableCount);
      } else if (!InSet(shown, first)) {
        color = 0;
      } else {
        color = dim ? KV_COLOR_WHITE : plane.uiColor;
      }
      sink.Put(first, color);
    }
    // Planes of any other component count write nothing but still advance the numbering of later
    // components.
    first += plane.uiCompCount;
  }
  return KV_OK;
}
