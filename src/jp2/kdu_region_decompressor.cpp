/*
 * Turns a decoded JPEG 2000 code-stream into interleaved 8- or 16-bit pixel rows for a region.
 * kdu_channel_mapping chooses which components become output channels. It uses palette lookup
 * tables and the colour description from the JP2 header when they fit, or one channel per
 * component otherwise. start decodes the region at a reduced resolution, checks each mapped plane
 * and prepares per-channel column indexes. process then converts each requested row through
 * convert_row, which gathers samples via source_row, applies palette lookup, rescaling or ICC
 * colour conversion, and writes the channels interleaved into the caller's buffer. finish clears
 * everything, and start calls it first.
 */
#include "jp2/kdu_region_decompressor.h"

#include <algorithm>

#include "base/result_codes.h"
#include "jp2/jp2_source.h"

bool kdu_channel_mapping::configure(jp2_source& source, const IKvJ2kDecoder& codestream) {
  *this = kdu_channel_mapping();
  jp2_colour header_colour = source.access_colour();
  jp2_channels channels = source.access_channels();
  jp2_palette palette = source.access_palette();
  const int32_t colours = header_colour.get_num_colours();
  // Only one- and three-colour spaces are mapped; anything else is refused.
  if (colours != 1 && colours != 3) return false;
  std::vector<int32_t> components(size_t(colours), 0);
  std::vector<const int32_t*> luts(size_t(colours), nullptr);
  bool paletted = false;
  for (int32_t c = 0; c < colours; ++c) {
    int32_t lut = -1;
    if (!channels.get_colour_mapping(c, components[size_t(c)], lut)) return false;
    if (lut >= 0) {
      luts[size_t(c)] = palette.get_stored_lut(lut);
      // Each paletted colour sets palette_entries from the same palette.
      palette_entries = palette.get_num_entries();
      paletted = true;
    }
  }
  if (!paletted && colours != codestream.get_num_components()) {
    // Components beyond the colours (alpha, further channels) are held like
    // the colours, so every component is delivered as coded.
    configure(codestream);
    // The identity mapping carries no colour description, so start will not apply ICC conversion.
    return true;
  }
  num_channels = colours;
  source_components = std::move(components);
  palette_luts = std::move(luts);
  colour = header_colour;
  return true;
}

void kdu_channel_mapping::configure(const IKvJ2kDecoder& codestream) {
  *this = kdu_channel_mapping();
  // A negative component count is treated as none.
  num_channels = std::max(codestream.get_num_components(), 0);
  source_components.resize(size_t(num_channels));
  for (int32_t c = 0; c < num_channels; ++c) source_components[size_t(c)] = c;
  palette_luts.assign(size_t(num_channels), nullptr);
}

int32_t kdu_channel_mapping::get_bit_depth(const IKvJ2kDecoder& codestream) const {
  int32_t depth = 0;
  // The deepest mapped component sets the depth, which is 0 when no component is mapped.
  for (const int32_t component : source_components)
    depth = std::max(depth, codestream.get_bit_depth(component));
  return depth;
}

bool kdu_channel_mapping::get_signed(const IKvJ2kDecoder& codestream) const {
  return std::any_of(source_components.begin(), source_components.end(),
                     [&](int32_t component) { return codestream.get_signed(component); });
}

int kdu_region_decompressor::start(IKvJ2kDecoder& codestream, const kdu_channel_mapping& mapping,
                                   int32_t discard_levels, const kdu_dims& full_region) {
  // Any earlier region is dropped first, so an early error return leaves the decompressor idle.
  finish();
  const size_t channels = size_t(std::max(mapping.num_channels, 0));
  if (channels == 0 || mapping.source_components.size() != channels ||
      mapping.palette_luts.size() != channels)
    return KV_ERR_ARGUMENT;
  for (const int32_t component : mapping.source_components)
    if (component < 0 || component >= codestream.get_num_components()) return KV_ERR_INVALID_DATA;
  const int result = codestream.decode(full_region, discard_levels);
  if (result != KV_OK) return result;
  const int64_t step = int64_t(1) << discard_levels;
  // Coordinates shrink by 2^discard_levels, rounding up: with discard_levels 1, x 5 and width 10,
  // reduce(5)=3 and reduce(15)=8, giving x 3 and width 5.
  auto reduce = [&](int64_t v) { return int32_t((v + step - 1) >> discard_levels); };
  region.pos = {reduce(full_region.pos.y), reduce(full_region.pos.x)};
  region.size = {reduce(int64_t(full_region.pos.y) + full_region.size.y) - region.pos.y,
                 reduce(int64_t(full_region.pos.x) + full_region.size.x) - region.pos.x};
  planes.resize(channels);
  sources.resize(channels);
  for (size_t c = 0; c < channels; ++c) {
    const SKvJ2kPlane plane = codestream.get_plane(mapping.source_components[c]);
    if (plane.pData == nullptr || plane.iWidth <= 0 || plane.iHeight <= 0 || plane.iStepX < 1 ||
        plane.iStepY < 1) {
      finish();
      return KV_ERR_INVALID_DATA;
    }
    planes[c] = plane;
    // A component sampled more coarsely repeats each sample over the image
    // points it spans; indexes are kept inside the plane.
    column_source& source = sources[c];
    const int64_t left = int64_t(region.pos.x) - plane.iX0;
    // A full-resolution plane that covers the whole span needs no index table, and its rows are
    // read in place at this offset.
    if (plane.iStepX == 1 && left >= 0 && left + region.size.x <= plane.iWidth) {
      source.offset = left;
      continue;
    }
    source.columns.resize(size_t(region.size.x));
    source.line.resize(size_t(region.size.x));
    // Example: with step 2, iX0 0 and region x 3, plane columns run 1, 2, 2, 3, and so on, each
    // clamped into the plane.
    for (int32_t x = 0; x < region.size.x; ++x)
      source.columns[size_t(x)] = int32_t(std::clamp<int64_t>(
          (int64_t(region.pos.x) + x) / plane.iStepX - plane.iX0, 0, plane.iWidth - 1));
  }
  decoder = &codestream;
  map = mapping;
  // ICC conversion runs only for one or three channels whose colour uses an ICC RGB or luminance
  // space; otherwise the colour is dropped, and empty icc_lines signal this to convert_row.
  const bool icc = (channels == 1 || channels == 3) && map.colour.exists() &&
                   (map.colour.get_space() == JP2_iccRGB_SPACE ||
                    map.colour.get_space() == JP2_iccLUM_SPACE);
  if (!icc) map.colour = jp2_colour();
  for (size_t c = 0; c < channels && c < 3; ++c)
    icc_lines[c].assign(icc ? size_t(region.size.x) : 0, 0);
  return KV_OK;
}

void kdu_region_decompressor::finish() {
  decoder = nullptr;
  region = kdu_dims();
  planes.clear();
  sources.clear();
  for (auto& line : icc_lines) line.clear();
}

const int32_t* kdu_region_decompressor::source_row(int32_t c, int32_t y, int32_t first,
                                                   int32_t width) {
  const SKvJ2kPlane& plane = planes[size_t(c)];
  column_source& source = sources[size_t(c)];
  // The row uses the same step, origin and clamp as the column table.
  const int64_t row =
      std::clamp<int64_t>(int64_t(y) / plane.iStepY - plane.iY0, 0, plane.iHeight - 1);
  const int32_t* samples = plane.pData + row * plane.iRowGap;
  // Without a table the plane row is returned directly; with one, samples are gathered into the
  // channel's line buffer, which the next call overwrites.
  if (source.columns.empty()) return samples + source.offset + first;
  for (int32_t x = 0; x < width; ++x)
    source.line[size_t(x)] = samples[source.columns[size_t(first + x)]];
  return source.line.data();
}

namespace {

// A decoded sample as an unsigned value of the plane's precision.
inline uint32_t Unsigned(int32_t v, const SKvJ2kPlane& plane) {
  // Signed samples are shifted up by half the range and then clamped: at precision 8, -128 becomes
  // 0 and 127 becomes 255.
  const int64_t shifted = plane.bSigned ? int64_t(v) + (int64_t(1) << (plane.iPrecision - 1)) : v;
  return uint32_t(std::clamp<int64_t>(shifted, 0, (int64_t(1) << plane.iPrecision) - 1));
}

inline uint32_t Rescale(uint32_t v, int32_t from_bits, int32_t to_bits) {
  // Rescaling works by shifting: 12-bit 4095 becomes 255 at 8 bits, and 8-bit 255 becomes 65280 at
  // 16 bits.
  return to_bits >= from_bits ? v << (to_bits - from_bits) : v >> (from_bits - to_bits);
}

}  // namespace

template <typename T>
void kdu_region_decompressor::convert_row(int32_t row, const kdu_dims& part, T* out, int32_t bits) {
  const int32_t channels = map.num_channels;
  const int32_t first = part.pos.x - region.pos.x;
  const bool icc = !icc_lines[0].empty();
  for (int32_t c = 0; c < channels; ++c) {
    const SKvJ2kPlane& plane = planes[size_t(c)];
    const int32_t* in = source_row(c, part.pos.y + row, first, part.size.x);
    const int32_t* lut = map.palette_luts[size_t(c)];
    // ICC input is held as 13-bit signed values centred on 0 (-4096..4095): palette entries keep
    // their top 13 bits, and other samples are rescaled to 13 bits and lowered by 4096.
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
        // Palette entries are signed around 0; adding 0x80000000 makes them unsigned and the top
        // bits are kept, so entry 0 gives 128 at 8 bits.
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
      // Converted values are recentred to 0..8191 and rescaled from 13 bits to the output
      // precision.
      const uint32_t unit = uint32_t(std::clamp(icc_lines[c][size_t(x)] + 4096, 0, 8191));
      out[int64_t(x) * channels + c] = T(Rescale(unit, 13, bits));
    }
}

int kdu_region_decompressor::process(const kdu_dims& part, uint8_t* buffer, int64_t row_gap,
                                     int32_t sample_bytes, int32_t precision_bits,
                                     kdu_row_callback callback, void* user) {
  // The part must lie inside the started region, and the precision must fit the sample size.
  if (decoder == nullptr || buffer == nullptr || part.intersection(region) != part ||
      (sample_bytes != 1 && sample_bytes != 2) || precision_bits < 1 ||
      precision_bits > 8 * sample_bytes)
    return KV_ERR_ARGUMENT;
  for (int32_t row = 0; row < part.size.y; ++row) {
    // row_gap is in bytes, and within a row the samples are interleaved by channel.
    uint8_t* out = buffer + int64_t(row) * row_gap;
    if (sample_bytes == 1)
      convert_row(row, part, out, precision_bits);
    else
      convert_row(row, part, reinterpret_cast<uint16_t*>(out), precision_bits);
    // A callback returning true stops early with result 1; rows already written stay in the
    // buffer.
    if (callback != nullptr && callback(user, row + 1)) return 1;
  }
  return KV_OK;
}
