/*
 * Encodes images into a JPEG 2000 code-stream through OpenJPEG, one tile at a time, behind the
 * encoder interface. create finalizes the size parameters and derives the tile grid, layer rates,
 * wavelet levels and component layout. It then sets up the codec on a stream over the caller's
 * target and starts compression. write_tile must then be called for each tile in raster order,
 * passing planar samples that are reordered into a reused buffer when needed. flush ends the
 * code-stream once all tiles are in and releases the codec, so the next frame needs another
 * create. Exceptions kept by the codec's callbacks are rethrown after release.
 */
#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/result_codes.h"
#include "jp2/opj_codec.h"
#include "jp2/opj_streams.h"

namespace kv::detail {

namespace {

// Samples of a tile from which the codec's threads code it faster.
constexpr int64_t kThreadedEncodeSamples = int64_t(1) << 18;

// Usable from a successful create until flush; any failure releases the codec and image, after
// which only create works again.
class OpjEncoder final : public IKvJ2kEncoder {
 public:
  ~OpjEncoder() override { release(); }

  int create(const siz_params& params, kdu_compressed_target* target) override;
  kdu_dims get_valid_tiles() const override;
  kdu_dims get_tile_dims(kdu_coords tile) const override;
  int write_tile(kdu_coords tile, const SKvJ2kTileSamples& samples) override;
  int flush() override;

 private:
  void release();
  int fail(int code);
  void set_rates(opj_cparameters_t& cp) const;
  // The tile's samples as OpenJPEG takes them, one plane per component:
  // the caller's own bytes when they already lie so, else a copy in
  // tile_buffer.
  const uint8_t* planes_of(const SKvJ2kTileSamples& samples, const kdu_dims& dims, size_t total);

  OpjCallState calls;
  siz_params siz;
  std::unique_ptr<OpjTargetStream> stream;
  opj_codec_t* codec = nullptr;
  opj_image_t* image = nullptr;
  kdu_coords tiles;  // {rows, columns}
  // The raster index of the only tile write_tile accepts next.
  int64_t next_tile = 0;
  bool started = false;
  // Kept from tile to tile and, as the writer keeps its encoder, from frame
  // to frame; never zero-filled, every byte is copied in before use.
  std::unique_ptr<uint8_t[]> tile_buffer;
  // Grows only: a larger tile replaces the buffer, and a smaller one reuses it.
  size_t tile_capacity = 0;
};

// siz and tile_buffer survive release, so the next create reuses the buffer.
void OpjEncoder::release() {
  if (codec != nullptr) opj_destroy_codec(codec);
  if (image != nullptr) opj_image_destroy(image);
  codec = nullptr;
  image = nullptr;
  stream.reset();
  started = false;
  next_tile = 0;
  calls.error.clear();
  calls.exception = nullptr;
}

int OpjEncoder::fail(int code) {
  // Read before release, which clears it.
  const std::exception_ptr kept = calls.exception;
  release();
  if (kept) std::rethrow_exception(kept);
  return code;
}

// Quality layers: the last layer reaches the target (lossless, or the byte
// budget); each earlier one halves the rate of the next.
void OpjEncoder::set_rates(opj_cparameters_t& cp) const {
  const kdu_coords dims = siz.get_dims();
  // Example: 1000 by 1000 samples with one 8-bit and one 12-bit component give 1 + 2 bytes per
  // sample, so 3,000,000 raw bytes.
  double raw_bytes = double(dims.x) * dims.y;
  double bytes_per_sample = 0.0;
  for (int32_t c = 0; c < siz.components; ++c) bytes_per_sample += (siz.get_precision(c) + 7) / 8;
  raw_bytes *= bytes_per_sample;
  // A budget of 750,000 bytes gives ratio 4. Lossless coding or no budget gives 1, and a budget
  // above the raw size is held at 1.
  const double final_ratio =
      siz.reversible || siz.max_bytes == 0 ? 1.0 : std::max(1.0, raw_bytes / double(siz.max_bytes));
  cp.cp_disto_alloc = 1;
  cp.tcp_numlayers = siz.layers;
  for (int32_t i = 0; i < siz.layers; ++i) {
    // With three layers and ratio 4, the rates are 16, 8 and 4.
    const int32_t halvings = siz.layers - 1 - i;
    cp.tcp_rates[i] = float(final_ratio * std::ldexp(1.0, halvings));
  }
  // The hard size cap is set only for a lossy budget and is clamped to int range.
  if (!siz.reversible && siz.max_bytes > 0)
    cp.max_cs_size = int(std::min<int64_t>(siz.max_bytes, INT32_MAX));
}

int OpjEncoder::create(const siz_params& params, kdu_compressed_target* target) {
  release();
  if (target == nullptr) return KV_ERR_ARGUMENT;
  siz = params;
  if (!siz.finalize_all()) return KV_ERR_ARGUMENT;
  const kdu_coords dims = siz.get_dims();
  // Tiles per column and per row, rounded up: 1000 samples with tiles of 512 give 2.
  tiles = {int32_t((int64_t(dims.y) + siz.tile_size.y - 1) / siz.tile_size.y),
           int32_t((int64_t(dims.x) + siz.tile_size.x - 1) / siz.tile_size.x)};
  // More than 65535 tiles are refused.
  if (int64_t(tiles.y) * tiles.x > 65535) return KV_ERR_NOT_SUPPORTED;

  opj_cparameters_t cp;
  opj_set_default_encoder_parameters(&cp);
  set_rates(cp);
  cp.irreversible = siz.reversible ? 0 : 1;
  // The component transform is turned on only when there are at least three components and ycc is
  // 1.
  cp.tcp_mct = char(siz.ycc == 1 && siz.components >= 3 ? 1 : 0);
  cp.cp_tx0 = siz.origin.x;
  cp.cp_ty0 = siz.origin.y;
  // Tiling is declared only when one tile would not cover the image.
  cp.tile_size_on = siz.tile_size != dims ? OPJ_TRUE : OPJ_FALSE;
  cp.cp_tdx = siz.tile_size.x;
  cp.cp_tdy = siz.tile_size.y;
  // The wavelet needs at least one sample per tile at the lowest resolution.
  const int32_t smallest = std::min({siz.tile_size.x, siz.tile_size.y, dims.x, dims.y});
  int32_t levels = std::clamp(siz.levels, 0, 32);
  while (levels > 0 && (smallest >> levels) == 0) --levels;
  cp.numresolution = levels + 1;
  cp.cblockw_init = cp.cblockh_init = 64;

  std::vector<opj_image_cmptparm_t> components(static_cast<size_t>(siz.components));
  for (int32_t c = 0; c < siz.components; ++c) {
    opj_image_cmptparm_t& p = components[size_t(c)];
    memset(&p, 0, sizeof(p));
    // Every component is full size and unsubsampled, placed at the origin.
    p.dx = p.dy = 1;
    p.w = OPJ_UINT32(dims.x);
    p.h = OPJ_UINT32(dims.y);
    p.x0 = OPJ_UINT32(siz.origin.x);
    p.y0 = OPJ_UINT32(siz.origin.y);
    p.prec = OPJ_UINT32(siz.get_precision(c));
    p.sgnd = siz.get_signed(c) ? 1 : 0;
  }
  const OPJ_COLOR_SPACE space = siz.components >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY;
  // The tile variant allocates no whole-image sample buffers; samples arrive per tile through
  // opj_write_tile.
  image = opj_image_tile_create(OPJ_UINT32(siz.components), components.data(), space);
  codec = opj_create_compress(OPJ_CODEC_J2K);
  if (image == nullptr || codec == nullptr) return fail(KV_ERR_NO_MEMORY);
  image->x0 = OPJ_UINT32(siz.origin.x);
  image->y0 = OPJ_UINT32(siz.origin.y);
  image->x1 = OPJ_UINT32(siz.size.x);
  image->y1 = OPJ_UINT32(siz.size.y);
  calls.install(codec);
  stream = std::make_unique<OpjTargetStream>(target, &calls);
  if (stream->get() == nullptr) return fail(KV_ERR_NO_MEMORY);
  if (!opj_setup_encoder(codec, &cp, image)) return fail(KV_ERR_ARGUMENT);
  // Code-blocks are coded on the codec's threads, which wait for each other
  // at the end of every tile: on small tiles they cost more than they save.
  // 0 keeps everything on the caller's thread (and overrides the
  // OPJ_NUM_THREADS environment).
  const int64_t tile_samples = int64_t(std::min(siz.tile_size.x, dims.x)) *
                               std::min(siz.tile_size.y, dims.y) * siz.components;
  // 2^18 samples is, for example, a 512 by 512 tile of one component; 256 by 256 with three
  // components falls below it and stays single-threaded.
  const int32_t threads = tile_samples >= kThreadedEncodeSamples ? KV_GetJ2kEncodeThreads() : 1;
  if (opj_has_thread_support()) opj_codec_set_threads(codec, threads > 1 ? threads : 0);
  // started guards every later call and is set only once the codec has begun the code-stream.
  if (!opj_start_compress(codec, image, stream->get())) return fail(KV_ERR_FAIL);
  started = true;
  return KV_OK;
}

kdu_dims OpjEncoder::get_valid_tiles() const {
  kdu_dims valid;
  // {rows, columns}; empty until create succeeds.
  if (started) valid.size = tiles;
  return valid;
}

kdu_dims OpjEncoder::get_tile_dims(kdu_coords tile) const {
  kdu_dims dims;
  if (!started || tile.x < 0 || tile.y < 0 || tile.x >= tiles.x || tile.y >= tiles.y) return dims;
  const kdu_dims image_dims{siz.origin, siz.get_dims()};
  kdu_dims grid;
  grid.pos = {int32_t(siz.origin.y + int64_t(tile.y) * siz.tile_size.y),
              int32_t(siz.origin.x + int64_t(tile.x) * siz.tile_size.x)};
  grid.size = siz.tile_size;
  // Edge tiles are clipped: with 1000 samples across and tiles of 512, the second column is 488
  // wide.
  return grid.intersection(image_dims);
}

int OpjEncoder::write_tile(kdu_coords tile, const SKvJ2kTileSamples& samples) {
  if (!started) return KV_ERR_FAIL;
  if (samples.pData == nullptr || samples.pComponentOffsets == nullptr || samples.iPixelGap < 1)
    return KV_ERR_ARGUMENT;
  // Tiles are accepted in raster order only; a row past the last can never equal next_tile, so it
  // needs no separate check.
  const int64_t index = int64_t(tile.y) * tiles.x + tile.x;
  if (tile.x < 0 || tile.y < 0 || tile.x >= tiles.x || index != next_tile) return KV_ERR_ARGUMENT;
  const kdu_dims dims = get_tile_dims(tile);
  const int64_t area = dims.area();
  int64_t total = 0;
  // One byte per sample up to 8 bits and two above: a 100 by 50 tile with an 8-bit and a 12-bit
  // component needs 5000 + 10000 bytes.
  for (int32_t c = 0; c < siz.components; ++c) total += area * (siz.get_precision(c) > 8 ? 2 : 1);
  // The codec takes the length as a 32-bit value.
  if (total > UINT32_MAX) return KV_ERR_NOT_SUPPORTED;
  const uint8_t* planes = planes_of(samples, dims, size_t(total));
  // OpenJPEG only reads the samples it is handed.
  if (!opj_write_tile(codec, OPJ_UINT32(index), const_cast<uint8_t*>(planes), OPJ_UINT32(total),
                      stream->get()))
    return fail(KV_ERR_FAIL);
  ++next_tile;
  return KV_OK;
}

const uint8_t* OpjEncoder::planes_of(const SKvJ2kTileSamples& samples, const kdu_dims& dims,
                                     size_t total) {
  // One packed component already has the layout the codec takes, so its bytes are passed without a
  // copy.
  if (siz.components == 1 && samples.iPixelGap == 1 && samples.pComponentOffsets[0] == 0 &&
      samples.iRowGap == int64_t(dims.size.x) * (siz.get_precision(0) > 8 ? 2 : 1))
    return samples.pData;
  if (tile_capacity < total) {
    // Freed first so that the old and new buffers are never held at the same time.
    tile_buffer.reset();
    tile_buffer = std::make_unique_for_overwrite<uint8_t[]>(total);
    tile_capacity = total;
  }
  uint8_t* out = tile_buffer.get();
  // Planes are written one after another in component order with packed rows, which matches the
  // total computed in write_tile.
  for (int32_t c = 0; c < siz.components; ++c) {
    const int64_t offset = samples.pComponentOffsets[c];
    const bool wide = siz.get_precision(c) > 8;
    for (int32_t y = 0; y < dims.size.y; ++y) {
      const uint8_t* row = samples.pData + int64_t(y) * samples.iRowGap;
      if (wide) {
        // For wide components the offset and pixel gap count 16-bit samples, while the row gap
        // counts bytes.
        const uint16_t* in = reinterpret_cast<const uint16_t*>(row) + offset;
        uint16_t* plane = reinterpret_cast<uint16_t*>(out);
        for (int32_t x = 0; x < dims.size.x; ++x) plane[x] = in[int64_t(x) * samples.iPixelGap];
        out += int64_t(dims.size.x) * 2;
      } else {
        const uint8_t* in = row + offset;
        for (int32_t x = 0; x < dims.size.x; ++x) out[x] = in[int64_t(x) * samples.iPixelGap];
        out += dims.size.x;
      }
    }
  }
  return tile_buffer.get();
}

int OpjEncoder::flush() {
  if (!started) return KV_ERR_FAIL;
  // Stopping before every tile is written releases the encoder without ending the code-stream.
  if (next_tile != int64_t(tiles.y) * tiles.x) return fail(KV_ERR_FAIL);
  if (!opj_end_compress(codec, stream->get())) return fail(KV_ERR_FAIL);
  // The codec is released after each frame; tile_buffer stays for the next create.
  release();
  return KV_OK;
}

}  // namespace

std::unique_ptr<IKvJ2kEncoder> CreateOpjEncoder() {
  return std::make_unique<OpjEncoder>();
}

}  // namespace kv::detail
