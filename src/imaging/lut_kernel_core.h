#pragma once

// The two loops behind every LUT application kernel, written once over the
// sample types, the component layout, the table layout and the exposure
// case:
//  - LutPerComponent: component c of each pixel goes through the table's
//    column c (same layout on both sides);
//  - LutOneSource: one source component (a grey plane, or component srcComp
//    of an interleaved plane) fills every destination component.
// Source samples come from files, so each is masked to its significant bits
// (2^srcBits - 1) before it indexes a table: a table of 2^srcBits entries is
// never read past its end, whatever the sample holds.

#include <cstdint>

#include "imaging/pixel_rows.h"

namespace kv::detail {

// A flat table: one value per source value, shared by every component.
template <class TD>
struct FlatLut {
  const TD* t;
  TD operator()(uint32_t, uint32_t v) const { return t[v]; }
};

// An entry table: one pointer per source value, to one value per component.
template <class TD>
struct EntryLut {
  const TD* const* e;
  TD operator()(uint32_t c, uint32_t v) const { return e[v][c]; }
};

// A colour as the LUT record stores it: three destination values in
// component order, then a flag byte.
struct ExposureColour {
  const uint8_t* bytes;
  bool Flagged() const { return bytes[3] != 0; }
};

// Exposure marking of per-component RGB kernels (8-bit destinations): the
// components are tested 2, 1, 0, each for 0 (under) then for the maximum
// (over); the first hit writes the colour, or, for a flagged colour, the
// complementary primary of the component that hit (that component 0, the
// other two 255).
template <bool kUnder, bool kOver>
struct RgbExposure {
  uint8_t under[3][3] = {};
  uint8_t over[3][3] = {};

  // honourFlag false: the colour itself whichever component hit.
  RgbExposure(const uint8_t* overColour, const uint8_t* underColour, bool honourFlag) {
    Resolve(under, underColour, honourFlag);
    Resolve(over, overColour, honourFlag);
  }

  template <class TS>
  bool Hit(const TS* v, TS max, uint8_t* d) const {
    for (int k = 2; k >= 0; --k) {
      if (kUnder && v[k] == 0) return Write(under[k], d);
      if (kOver && v[k] == max) return Write(over[k], d);
    }
    return false;
  }

 private:
  static void Resolve(uint8_t (&out)[3][3], const uint8_t* colour, bool honourFlag) {
    if (!colour) return;
    const bool flagged = honourFlag && ExposureColour{colour}.Flagged();
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c) out[k][c] = flagged ? (c == k ? 0 : 255) : colour[c];
  }
  static bool Write(const uint8_t (&colour)[3], uint8_t* d) {
    d[0] = colour[0];
    d[1] = colour[1];
    d[2] = colour[2];
    return true;
  }
};

// Exposure marking of one-source RGB kernels: the rendered sample at the
// maximum takes the over colour, at 0 the under colour. A flagged colour
// stands for the complement of what the table gives the top source value.
template <class TD, bool kUnder, bool kOver>
struct OneSourceExposure {
  TD under[3] = {};
  TD over[3] = {};

  template <class Table>
  OneSourceExposure(const uint8_t* overColour, const uint8_t* underColour, const Table& table,
                    uint32_t max) {
    Resolve(under, underColour, table, max);
    Resolve(over, overColour, table, max);
  }

  template <class TS>
  bool Hit(TS v, TS max, TD* d) const {
    const TD* colour = (kOver && v == max) ? over : (kUnder && v == 0) ? under : nullptr;
    if (!colour) return false;
    d[0] = colour[0];
    d[1] = colour[1];
    d[2] = colour[2];
    return true;
  }

 private:
  template <class Table>
  static void Resolve(TD (&out)[3], const uint8_t* colour, const Table& table, uint32_t max) {
    if (!colour) return;
    for (uint32_t c = 0; c < 3; ++c)
      out[c] = ExposureColour{colour}.Flagged() ? static_cast<TD>(~table(c, max)) : colour[c];
  }
};

// No exposure marking.
struct NoExposure {
  template <class V, class TS, class TD>
  static constexpr bool Hit(const V&, TS, TD*) {
    return false;
  }
};

// Calls fn(under, over) with the compile-time flags of the colours present.
template <class Fn>
decltype(auto) WithExposure(const uint8_t* over, const uint8_t* under, Fn&& fn) {
  if (over && under) return fn(std::true_type{}, std::true_type{});
  if (over) return fn(std::false_type{}, std::true_type{});
  if (under) return fn(std::true_type{}, std::false_type{});
  return fn(std::false_type{}, std::false_type{});
}

template <class TS, class TD, class N, class Table, class Exposure>
int LutPerComponent(TD* dst, uint32_t dstRowBytes, const TS* src, uint32_t srcBits,
                    uint32_t srcRowBytes, N n, const Table& table, const Exposure& exposure,
                    uint32_t width, uint32_t pixelCount) {
  const TS mask = SampleMask<TS>(srcBits);
  return ForEachPixel(dst, n, dstRowBytes, src, n, srcRowBytes, width, pixelCount,
                      [&](TD* d, const TS* s) {
                        if constexpr (N::kFixed == 3) {
                          const TS v[3] = {TS(s[0] & mask), TS(s[1] & mask), TS(s[2] & mask)};
                          if (exposure.Hit(v, mask, d)) return;
                          d[0] = table(0, v[0]);
                          d[1] = table(1, v[1]);
                          d[2] = table(2, v[2]);
                        } else {
                          for (uint32_t c = 0; c < n.get(); ++c) d[c] = table(c, s[c] & mask);
                        }
                      });
}

template <class TS, class TD, class DN, class Table, class Exposure>
int LutOneSource(TD* dst, DN dn, uint32_t dstRowBytes, const TS* src, uint32_t srcComps,
                 uint32_t srcBits, uint32_t srcRowBytes, uint32_t srcComp, const Table& table,
                 const Exposure& exposure, uint32_t width, uint32_t pixelCount) {
  if (srcComp >= srcComps) return KV_ERR_ARGUMENT;
  const TS mask = SampleMask<TS>(srcBits);
  return WithComps(srcComps, [&](auto sn) {
    return ForEachPixel(dst, dn, dstRowBytes, src + srcComp, sn, srcRowBytes, width, pixelCount,
                        [&](TD* d, const TS* s) {
                          const TS v = static_cast<TS>(*s & mask);
                          if (exposure.Hit(v, mask, d)) return;
                          for (uint32_t c = 0; c < dn.get(); ++c) d[c] = table(c, v);
                        });
  });
}

}  // namespace kv::detail
