#include "jp2/kdu_region_decompressor.h"

#include <algorithm>

#include "base/result_codes.h"
#include "jp2/jp2_source.h"

bool kdu_channel_mapping::configure(jp2_source& source) {
  *this = kdu_channel_mapping();
  colour = source.access_colour();
  jp2_channels channels = source.access_channels();
  jp2_palette palette = source.access_palette();
  num_channels = colour.get_num_colours();
  if (num_channels != 1 && num_channels != 3) {
    num_channels = 0;
    return false;
  }
  for (int32_t c = 0; c < num_channels; ++c) {
    int32_t lut = -1;
    if (!channels.get_colour_mapping(c, source_components[c], lut)) return false;
    if (lut >= 0) {
      palette_luts[c] = palette.get_stored_lut(lut);
      palette_entries = palette.get_num_entries();
    }
  }
  return true;
}

void kdu_channel_mapping::configure(const IKvJ2kDecoder& codestream) {
  *this = kdu_channel_mapping();
  num_channels = codestream.get_num_components() < 3 ? 1 : 3;
}

int kdu_region_decompressor::start(IKvJ2kDecoder& codestream, const kdu_channel_mapping& mapping,
                                   int32_t discard_levels, const kdu_dims& full_region) {
  finish();
  if (mapping.num_channels != 1 && mapping.num_channels != 3) return KV_ERR_ARGUMENT;
  for (int32_t c = 0; c < mapping.num_channels; ++c)
    if (mapping.source_components[c] < 0 ||
        mapping.source_components[c] >= codestream.get_num_components())
      return KV_ERR_INVALID_DATA;
  const int result = codestream.decode(full_region, discard_levels);
  if (result != KV_OK) return result;
  const int64_t step = int64_t(1) << discard_levels;
  auto reduce = [&](int64_t v) { return int32_t((v + step - 1) >> discard_levels); };
  region.pos = {reduce(full_region.pos.y), reduce(full_region.pos.x)};
  region.size = {reduce(int64_t(full_region.pos.y) + full_region.size.y) - region.pos.y,
                 reduce(int64_t(full_region.pos.x) + full_region.size.x) - region.pos.x};
  for (int32_t c = 0; c < mapping.num_channels; ++c) {
    planes[c] = codestream.get_plane(mapping.source_components[c]);
    // Components sampled more coarsely than the image are not delivered.
    if (planes[c].pData == nullptr || planes[c].iWidth != region.size.x ||
        planes[c].iHeight != region.size.y) {
      finish();
      return KV_ERR_NOT_SUPPORTED;
    }
  }
  decoder = &codestream;
  map = mapping;
  const bool icc = map.colour.exists() && (map.colour.get_space() == JP2_iccRGB_SPACE ||
                                           map.colour.get_space() == JP2_iccLUM_SPACE);
  if (!icc) map.colour = jp2_colour();
  for (int32_t c = 0; c < map.num_channels; ++c)
    icc_lines[c].assign(icc ? size_t(region.size.x) : 0, 0);
  return KV_OK;
}

void kdu_region_decompressor::finish() {
  decoder = nullptr;
  region = kdu_dims();
  for (auto& plane : planes) plane = SKvJ2kPlane();
  for (auto& line : icc_lines) line.clear();
}

namespace {

// A decoded sample as an unsigned value of the plane's precision.
inline uint32_t Unsigned(int32_t v, const SKvJ2kPlane& plane) {
  const int64_t shifted = plane.bSigned ? int64_t(v) + (int64_t(1) << (plane.iPrecision - 1)) : v;
  return uint32_t(std::clamp<int64_t>(shifted, 0, (int64_t(1) << plane.iPrecision) - 1));
}

inline uint32_t Rescale(uint32_t v, int32_t from_bits, int32_t to_bits) {
  return to_bits >= from_bits ? v << (to_bits - from_bits) : v >> (from_bits - to_bits);
}

}  // namespace

template <typename T>
void kdu_region_decompressor::convert_row(int32_t row, const kdu_dims& part, T* out, int32_t bits) {
  const int32_t channels = map.num_channels;
  const int32_t first = part.pos.x - region.pos.x;
  const int64_t plane_row = int64_t(part.pos.y - region.pos.y + row);
  const bool icc = !icc_lines[0].empty();
  for (int32_t c = 0; c < channels; ++c) {
    const SKvJ2kPlane& plane = planes[c];
    const int32_t* in = plane.pData + plane_row * plane.iRowGap + first;
    const int32_t* lut = map.palette_luts[c];
    if (icc) {
      int16_t* line = icc_lines[c].data();
      for (int32_t x = 0; x < part.size.x; ++x) {
        const uint32_t v = Unsigned(in[x], plane);
        line[x] =
            lut != nullptr
                ? int16_t(int32_t(lut[std::min<uint32_t>(v, uint32_t(map.palette_entries - 1))]) >>
                          19)
                : int16_t(int32_t(Rescale(v, plane.iPrecision, 13)) - 4096);
      }
    } else if (lut != nullptr) {
      for (int32_t x = 0; x < part.size.x; ++x) {
        const uint32_t index =
            std::min<uint32_t>(Unsigned(in[x], plane), uint32_t(map.palette_entries - 1));
        out[int64_t(x) * channels + c] = T((uint32_t(lut[index]) + 0x80000000u) >> (32 - bits));
      }
    } else if (!plane.bSigned && plane.iPrecision == bits) {
      const int32_t top = (1 << bits) - 1;
      for (int32_t x = 0; x < part.size.x; ++x)
        out[int64_t(x) * channels + c] = T(std::clamp(in[x], 0, top));
    } else {
      for (int32_t x = 0; x < part.size.x; ++x)
        out[int64_t(x) * channels + c] = T(Rescale(Unsigned(in[x], plane), plane.iPrecision, bits));
    }
  }
  if (!icc) return;
  if (channels == 3)
    map.colour.convert_icc_to_srgb(icc_lines[0].data(), icc_lines[1].data(), icc_lines[2].data(),
                                   part.size.x);
  else
    map.colour.convert_icc_to_slum(icc_lines[0].data(), part.size.x);
  for (int32_t c = 0; c < channels; ++c)
    for (int32_t x = 0; x < part.size.x; ++x) {
      const uint32_t unit = uint32_t(std::clamp(icc_lines[c][size_t(x)] + 4096, 0, 8191));
      out[int64_t(x) * channels + c] = T(Rescale(unit, 13, bits));
    }
}

int kdu_region_decompressor::process(const kdu_dims& part, uint8_t* buffer, int64_t row_gap,
                                     int32_t sample_bytes, int32_t precision_bits,
                                     kdu_row_callback callback, void* user) {
  if (decoder == nullptr || buffer == nullptr || part.intersection(region) != part ||
      (sample_bytes != 1 && sample_bytes != 2) || precision_bits < 1 ||
      precision_bits > 8 * sample_bytes)
    return KV_ERR_ARGUMENT;
  for (int32_t row = 0; row < part.size.y; ++row) {
    uint8_t* out = buffer + int64_t(row) * row_gap;
    if (sample_bytes == 1)
      convert_row(row, part, out, precision_bits);
    else
      convert_row(row, part, reinterpret_cast<uint16_t*>(out), precision_bits);
    if (callback != nullptr && callback(user, row + 1)) return 1;
  }
  return KV_OK;
}
