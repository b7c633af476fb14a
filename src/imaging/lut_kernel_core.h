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

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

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

// An entry table copied into one block, entry v at v x stride: what a lookup
// costs without the pointer load of each entry.
template <class TD>
struct PackedLut {
  const TD* t;
  size_t stride;
  TD operator()(uint32_t c, uint32_t v) const { return t[v * stride + c]; }
};

// Three byte values packed into the low bytes of one word per entry, so that
// an RGB pixel is one load.
struct PackedRgbLut {
  const uint32_t* t;
  uint8_t operator()(uint32_t c, uint32_t v) const { return static_cast<uint8_t>(t[v] >> (8 * c)); }
};

// Calls fn with the table to use for a plane of `pixels` pixels: an entry
// table is packed into one block first when the plane has at least as many
// pixels as the table has entries and the block can be had; any other table
// is used as it is.
template <class Table>
struct EntryValue {};
template <class TD>
struct EntryValue<EntryLut<TD>> {
  using Type = TD;
};

template <class Table, class Fn>
int WithPackedTable(const Table& table, uint32_t comps, size_t entries, uint64_t pixels, Fn&& fn) {
  if constexpr (requires { typename EntryValue<Table>::Type; }) {
    using TD = typename EntryValue<Table>::Type;
    if (comps == 3 && sizeof(TD) == 1 && pixels >= entries) {
      std::unique_ptr<uint32_t[]> words(new (std::nothrow) uint32_t[entries]);
      if (words) {
        for (size_t v = 0; v < entries; ++v)
          words[v] = table.e[v][0] | uint32_t{table.e[v][1]} << 8 | uint32_t{table.e[v][2]} << 16;
        return fn(PackedRgbLut{words.get()});
      }
    }
    if (comps != 0 && pixels >= entries) {
      std::unique_ptr<TD[]> block(new (std::nothrow) TD[entries * comps]);
      if (block) {
        for (size_t v = 0; v < entries; ++v)
          for (uint32_t c = 0; c < comps; ++c) block[v * comps + c] = table.e[v][c];
        return fn(PackedLut<TD>{block.get(), comps});
      }
    }
  }
  return fn(table);
}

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

// Writes the width pixels of a row, px(x, out) giving the kComps values of
// pixel x. On little-endian machines byte pixels of three values go out as
// one four-byte word (its fourth byte is the next pixel's first and is
// written again right after), so that a pixel costs one store; the last
// pixel takes exactly its three bytes.
template <class TD, int kComps, class PixelFn>
inline void WritePixels(TD* d, size_t width, PixelFn&& px) {
  TD out[kComps];
  constexpr bool kWordStores =
      sizeof(TD) == 1 && kComps == 3 && std::endian::native == std::endian::little;
  const size_t whole = kWordStores && width > 0 ? width - 1 : width;
  for (size_t x = 0; x < whole; ++x) {
    px(x, out);
    if constexpr (kWordStores) {
      const uint32_t word = out[0] | uint32_t{out[1]} << 8 | uint32_t{out[2]} << 16;
      std::memcpy(d + x * 3, &word, 4);
    } else {
      for (int c = 0; c < kComps; ++c) d[x * kComps + c] = out[c];
    }
  }
  if (whole < width) {
    px(whole, out);
    for (int c = 0; c < kComps; ++c) d[whole * kComps + c] = out[c];
  }
}

template <class TS, class TD, class N, class Table, class Exposure>
int LutPerComponent(TD* dst, uint32_t dstRowBytes, const TS* src, uint32_t srcBits,
                    uint32_t srcRowBytes, N n, const Table& entryOrFlat, const Exposure& exposure,
                    uint32_t width, uint32_t pixelCount) {
  const TS mask = SampleMask<TS>(srcBits);
  const uint32_t packComps = N::kFixed != 0 ? n.get() : 0;  // n tables stay as given
  const size_t samples = size_t{n.get()} * width;
  return WithPackedTable(entryOrFlat, packComps, size_t{mask} + 1, pixelCount, [&](auto table) {
    return ForEachRow(
        width, pixelCount,
        [&](TD* d, const TS* s) {
          if constexpr (N::kFixed != 0) {
            constexpr int kN = N::kFixed;
            WritePixels<TD, kN>(d, width, [&](size_t x, TD* out) {
              TS v[kN];
              for (int c = 0; c < kN; ++c) v[c] = static_cast<TS>(s[x * kN + c] & mask);
              if (exposure.Hit(v, mask, out)) return;
              for (int c = 0; c < kN; ++c) out[c] = table(c, v[c]);
            });
          } else {
            for (size_t i = 0; i < samples; ++i) d[i] = table(i % n.get(), s[i] & mask);
          }
        },
        MakeRows(dst, dstRowBytes, samples), MakeRows(src, srcRowBytes, samples));
  });
}

template <class TS, class TD, class DN, class Table, class Exposure>
int LutOneSource(TD* dst, DN dn, uint32_t dstRowBytes, const TS* src, uint32_t srcComps,
                 uint32_t srcBits, uint32_t srcRowBytes, uint32_t srcComp, const Table& entryOrFlat,
                 const Exposure& exposure, uint32_t width, uint32_t pixelCount) {
  if (srcComp >= srcComps) return KV_ERR_ARGUMENT;
  const TS mask = SampleMask<TS>(srcBits);
  const uint32_t packComps = DN::kFixed != 0 ? dn.get() : 0;
  return WithPackedTable(entryOrFlat, packComps, size_t{mask} + 1, pixelCount, [&](auto table) {
    return WithComps(srcComps, [&](auto sn) {
      return ForEachRow(
          width, pixelCount,
          [&](TD* d, const TS* s) {
            auto value = [&](size_t x) { return static_cast<TS>(s[x * sn.get()] & mask); };
            if constexpr (DN::kFixed != 0) {
              WritePixels<TD, DN::kFixed>(d, width, [&](size_t x, TD* out) {
                const TS v = value(x);
                if (exposure.Hit(v, mask, out)) return;
                for (int c = 0; c < DN::kFixed; ++c) out[c] = table(c, v);
              });
            } else {
              for (size_t x = 0; x < width; ++x)
                for (uint32_t c = 0; c < dn.get(); ++c) d[x * dn.get() + c] = table(c, value(x));
            }
          },
          MakeRows(dst, dstRowBytes, size_t{dn.get()} * width),
          MakeRows(src + srcComp, srcRowBytes, size_t{sn.get()} * width));
    });
  });
}

}  // namespace kv::detail
