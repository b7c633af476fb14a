// Colour fills: ramps of a colour per component, and the colouring of
// one-component curves (weighted by a source LUT's values) with exposure
// colours at the ends.

#include <algorithm>

#include "base/result_codes.h"
#include "lut/lut_fill.h"
#include "lut/lut_fill_core.h"

using namespace kv::detail;

namespace {

// A colour's blue, green and red, scaled for the destination: bytes as they
// are up to 8 bits, byte x D / 255 for 9..16 bits.
struct Bgr {
  uint32_t b, g, r;
};

Bgr ScaledColour(uint32_t colour, const FillShape& f) {
  Bgr c{Blue(colour), Green(colour), Red(colour)};
  if (f.dstBpc > 8) {
    const uint32_t d = static_cast<uint32_t>(f.d());
    c = {c.b * d / 255, c.g * d / 255, c.r * d / 255};
  }
  return c;
}

// t x colour / e per value, t held to e so that no value leaves the colour.
template <class V>
void PutWeighted(V* entry, uint64_t t, uint64_t e, const Bgr& c) {
  if (t > e) t = e;
  PutColour(entry, static_cast<uint32_t>(t * c.b / e), static_cast<uint32_t>(t * c.g / e),
            static_cast<uint32_t>(t * c.r / e));
}

// Ramp of colour k over component k's table for every colour.
void FillRamps(SKvLut* target, const FillShape& f, const uint32_t* colours, uint32_t count) {
  const uint64_t e = f.n - 1;
  WithValueType(f, [&](auto* type) {
    using V = std::remove_pointer_t<decltype(type)>;
    for (uint32_t k = 0; k < count; ++k) {
      const Bgr c = ScaledColour(colours[k], f);
      for (uint32_t v = 0; v < f.n; ++v) PutWeighted(EntryOf<V>(*target, k, v), v, e, c);
    }
  });
}

// The value t of source entry v for destination value k.
uint32_t SourceValue(const SKvLut& source, const FillShape& s, uint32_t v, uint32_t k) {
  return s.dstBpc <= 8 ? EntryOf<uint8_t>(source, 0, v)[k] : EntryOf<uint16_t>(source, 0, v)[k];
}

struct Exposure {
  bool markOver;
  uint32_t over;
  bool markUnder;
  uint32_t under;

  // The exposure colour the values call for, if any.
  const uint32_t* For(bool anyAtMax, bool anyAtZero) const {
    if (markOver && anyAtMax) return &over;
    if (markUnder && anyAtZero) return &under;
    return nullptr;
  }
};

}  // namespace

int KV_LutFillColorRamp(SKvLut* target, uint32_t colour) {
  FillShape f;
  if (!ShapeOf(target, &f) || f.srcComp != 1 || f.dstComp != 3 || f.dstBpc > 8)
    return KV_ERR_ARGUMENT;
  FillRamps(target, f, &colour, 1);
  return KV_OK;
}

int KV_LutFillFromColors(SKvLut* target, const uint32_t* colours, uint32_t count) {
  FillShape f;
  if (!ShapeOf(target, &f) || f.srcComp != count || f.dstComp != 3) return KV_ERR_ARGUMENT;
  if (!colours) return KV_ERR_INVALID_DATA;
  FillRamps(target, f, colours, count);
  return KV_OK;
}

int KV_LutColorize(SKvLut* target, const uint32_t* colours, uint32_t count, const SKvLut* source,
                   bool markOver, uint32_t overColour, bool markUnder, uint32_t underColour) {
  FillShape f, s;
  if (!ShapeOf(target, &f) || f.srcComp != count || f.dstComp != 3) return KV_ERR_ARGUMENT;
  if (!source) return KV_LutFillFromColors(target, colours, count);
  if (!colours) return KV_ERR_INVALID_DATA;
  if (!ShapeOf(source, &s) || s.srcBpc != f.srcBpc || s.dstBpc != f.srcBpc || s.dstComp != count)
    return KV_ERR_ARGUMENT;
  const uint64_t e = f.n - 1;
  const Exposure exposure{markOver && f.dstBpc <= 8, overColour, markUnder && f.dstBpc <= 8,
                          underColour};
  WithValueType(f, [&](auto* type) {
    using V = std::remove_pointer_t<decltype(type)>;
    for (uint32_t k = 0; k < count; ++k) {
      const Bgr c = ScaledColour(colours[k], f);
      for (uint32_t v = 0; v < f.n; ++v) {
        const uint32_t t = SourceValue(*source, s, v, k);
        V* entry = EntryOf<V>(*target, k, v);
        if (const uint32_t* mark = exposure.For(t >= e, t == 0)) {
          PutColour(entry, Blue(*mark), Green(*mark), Red(*mark));
        } else {
          PutWeighted(entry, t, e, c);
        }
      }
    }
  });
  return KV_OK;
}

int KV_LutColorizeOne(SKvLut* target, uint32_t colour, const SKvLut* source, bool markOver,
                      uint32_t overColour, bool markUnder, uint32_t underColour) {
  FillShape f, s;
  if (!source && ShapeOf(target, &f) && f.dstBpc <= 8) return KV_LutFillColorRamp(target, colour);
  if (!ShapeOf(target, &f) || f.srcComp != 1 || f.dstComp != 3 || f.dstBpc != 8)
    return KV_ERR_ARGUMENT;
  // The source is read for every source value of the target, so it must
  // have the target's source depth.
  if (!ShapeOf(source, &s) || (s.dstComp != 1 && s.dstComp != 3) || s.srcBpc != f.srcBpc)
    return KV_ERR_ARGUMENT;
  const uint64_t e = f.n - 1;
  const Exposure exposure{markOver, overColour, markUnder, underColour};
  const Bgr c{Blue(colour), Green(colour), Red(colour)};
  for (uint32_t v = 0; v < f.n; ++v) {
    uint32_t t[3];
    for (uint32_t k = 0; k < 3; ++k) t[k] = SourceValue(*source, s, v, s.dstComp == 3 ? k : 0);
    uint8_t* entry = EntryOf<uint8_t>(*target, 0, v);
    const bool atMax = t[0] >= e || t[1] >= e || t[2] >= e;
    const bool atZero = t[0] == 0 || t[1] == 0 || t[2] == 0;
    if (const uint32_t* mark = exposure.For(atMax, atZero)) {
      PutColour(entry, Blue(*mark), Green(*mark), Red(*mark));
      continue;
    }
    PutColour(entry, static_cast<uint32_t>(std::min<uint64_t>(t[0], e) * c.b / e),
              static_cast<uint32_t>(std::min<uint64_t>(t[1], e) * c.g / e),
              static_cast<uint32_t>(std::min<uint64_t>(t[2], e) * c.r / e));
  }
  return KV_OK;
}
