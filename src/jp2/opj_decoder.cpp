/*
 * Decodes a JPEG 2000 code-stream through OpenJPEG behind the codec interface. open parses and
 * checks the main header itself, creates the codec, builds a stream from the source and the header
 * bytes already read, and works out the sampling grid that all components share. The size and tile
 * queries answer from the parsed header and the codec's image. decode may run once per open: it
 * checks the region against the limits, maps it onto the reference grid, and decodes it either on
 * tile workers or on the codec alone. get_plane then hands out the codec's sample buffers, and
 * exceptions kept by the codec's callbacks in calls are rethrown after release.
 */
#include <openjpeg.h>

#include <algorithm>
#include <memory>
#include <new>
#include <numeric>
#include <system_error>

#include "base/result_codes.h"
#include "jp2/j2k_main_header.h"
#include "jp2/opj_codec.h"
#include "jp2/opj_streams.h"
#include "jp2/opj_tile_workers.h"

namespace kv::detail {

namespace {

// State lasts from one open to the next open or release; while no image has been read, every query
// returns an empty or zero answer.
class OpjDecoder final : public IKvJ2kDecoder {
 public:
  ~OpjDecoder() override { release(); }

  int open(kdu_compressed_source* source, const SKvJ2kDecodeLimits& limits) override;
  kdu_dims get_dims(int32_t comp) const override;
  int32_t get_num_components() const override {
    return image != nullptr ? int32_t(image->numcomps) : 0;
  }
  int32_t get_bit_depth(int32_t comp) const override;
  bool get_signed(int32_t comp) const override;
  kdu_dims get_valid_tiles() const override;
  kdu_dims get_tile_dims(kdu_coords tile) const override;
  int32_t get_min_dwt_levels() const override;
  bool get_reversible() const override;
  int64_t get_codestream_bytes() const override { return codestream_bytes; }
  int check_region(const kdu_dims& full_region, int32_t discard_levels) const override;
  int decode(const kdu_dims& full_region, int32_t discard_levels) override;
  SKvJ2kPlane get_plane(int32_t comp) const override;

 private:
  void release();
  int fail_open();
  int decode_region(const SKvOpjRect& area, int32_t discard_levels);
  // Reads the decomposition levels and reversibility from the codec's
  // summary, once.
  void summarise() const;
  // Refuses negative or too-large indices, and any index before open succeeds.
  bool valid_component(int32_t comp) const {
    return image != nullptr && comp >= 0 && uint32_t(comp) < image->numcomps;
  }
  // A reference-grid coordinate on the image grid, and back (clamped to the
  // image's extent on the reference grid).
  static int32_t to_image(uint64_t v, uint32_t factor) {
    // Rounds up, as component bounds are derived: with factor 2 the reference coordinate 5 becomes
    // image coordinate 3.
    return int32_t((v + factor - 1) / factor);
  }
  uint32_t to_reference_x(int64_t v) const {
    // header.width and header.height serve as end coordinates here, as in get_dims.
    return uint32_t(std::clamp<uint64_t>(uint64_t(v) * grid_x, header.x0, header.width));
  }
  uint32_t to_reference_y(int64_t v) const {
    return uint32_t(std::clamp<uint64_t>(uint64_t(v) * grid_y, header.y0, header.height));
  }

  OpjCallState calls;
  SKvJ2kMainHeader header;
  SKvJ2kDecodeLimits limits;
  std::unique_ptr<OpjSourceStream> stream;
  opj_codec_t* codec = nullptr;
  opj_image_t* image = nullptr;
  // Found on first use: the codec's summary copies much per component, and
  // only a reduced read or the question of reversibility asks for it.
  mutable int32_t min_levels = -1;
  mutable bool reversible = false;
  // The sampling factors every component shares: reference-grid points per
  // image-grid point.
  uint32_t grid_x = 1, grid_y = 1;
  // Stays -1 until open records the source's remaining bytes.
  int64_t codestream_bytes = -1;
  // Set by the first decode; a second decode fails until open is called again.
  bool decoded = false;
};

int OpjDecoder::fail_open() {
  // Taken before release, which clears calls.exception, so an exception raised in the codec's
  // callbacks is rethrown rather than reported as damaged data.
  const std::exception_ptr kept = calls.exception;
  release();
  if (kept) std::rethrow_exception(kept);
  return KV_ERR_INVALID_DATA;
}

void OpjDecoder::release() {
  if (image != nullptr) opj_image_destroy(image);
  if (codec != nullptr) opj_destroy_codec(codec);
  image = nullptr;
  codec = nullptr;
  stream.reset();
  decoded = false;
  min_levels = -1;
  reversible = false;
  grid_x = grid_y = 1;
  codestream_bytes = -1;
  calls.error.clear();
  calls.exception = nullptr;
}

int OpjDecoder::open(kdu_compressed_source* source, const SKvJ2kDecodeLimits& decode_limits) {
  // Every open starts from a released state, so the same decoder can be reopened on another
  // source.
  release();
  if (source == nullptr) return KV_ERR_ARGUMENT;
  limits = decode_limits;
  // Recorded before the header is read, so it counts the whole code-stream the source still holds.
  codestream_bytes = source->get_remaining_bytes();
  // The header is parsed and checked against the limits before any codec exists, so a refused
  // stream never costs a codec.
  const int checked = ReadJ2kMainHeader(*source, limits, header);
  if (checked != KV_OK) return checked;
  codec = opj_create_decompress(OPJ_CODEC_J2K);
  if (codec == nullptr) return KV_ERR_NO_MEMORY;
  // From here on, the codec's messages and errors go to calls.
  calls.install(codec);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(codec, &parameters)) return KV_ERR_FAIL;
  // The codec's own threads serve large tiles, and any code-stream that
  // no other codec can read beside this one, unless its code-blocks are too
  // small for them; small tiles are decoded side by side on threads started
  // when decoding. Without thread support the codec decodes on the calling
  // thread.
  const bool tiled = uint64_t(header.tiles_across) * header.tiles_down > 1;
  // Only a seekable source lets tile workers read their own tile-parts; see decode_region.
  const bool shareable = (source->get_capabilities() & KDU_SOURCE_CAP_SEEKABLE) != 0;
  const int32_t threads = std::min(KV_GetJ2kDecodeThreads(), limits.iMaxThreads);
  if (threads > 1 && OpjCodeBlocksTakeCodecThreads(header) &&
      (!tiled || !shareable || OpjTilesTakeCodecThreads(header, 0)) && opj_has_thread_support())
    opj_codec_set_threads(codec, threads);
  // header.bytes is moved into the stream and must not be read from header afterwards; the parsed
  // fields stay.
  stream = std::make_unique<OpjSourceStream>(source, std::move(header.bytes), &calls);
  if (stream->get() == nullptr) return KV_ERR_NO_MEMORY;
  if (!opj_read_header(stream->get(), codec, &image) || image == nullptr || image->numcomps == 0)
    return fail_open();
  // Example: components with dx 2 and 4 give grid_x 2, and dx 1 and 2 give 1. Image-grid
  // coordinates in this class are reference coordinates divided by this factor.
  grid_x = image->comps[0].dx;
  grid_y = image->comps[0].dy;
  for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
    grid_x = std::gcd(grid_x, image->comps[c].dx);
    grid_y = std::gcd(grid_y, image->comps[c].dy);
  }
  // A zero factor from a malformed header would break every later division by grid_x or grid_y.
  if (grid_x == 0 || grid_y == 0) return fail_open();
  return KV_OK;
}

void OpjDecoder::summarise() const {
  if (min_levels >= 0 || codec == nullptr) return;
  // Set before asking, so a failed summary is not retried and reads as 0 levels and not
  // reversible.
  min_levels = 0;
  opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
  if (info == nullptr) return;
  int32_t levels = INT32_MAX;
  // The code-stream counts as reversible only when per-component data exists and every component's
  // transform has qmfbid 1.
  reversible = info->m_default_tile_info.tccp_info != nullptr;
  for (OPJ_UINT32 c = 0; c < info->nbcomps && info->m_default_tile_info.tccp_info != nullptr; ++c) {
    const opj_tccp_info_t& coding = info->m_default_tile_info.tccp_info[c];
    // numresolutions includes the lowest resolution, so 6 resolutions give 5 levels; the smallest
    // value over all components bounds discard_levels.
    levels = std::min<int32_t>(levels, int32_t(coding.numresolutions) - 1);
    reversible = reversible && coding.qmfbid == 1;
  }
  opj_destroy_cstr_info(&info);
  min_levels = levels == INT32_MAX ? 0 : std::max(levels, 0);
}

int32_t OpjDecoder::get_min_dwt_levels() const {
  summarise();
  return std::max(min_levels, 0);
}

bool OpjDecoder::get_reversible() const {
  summarise();
  return reversible;
}

kdu_dims OpjDecoder::get_dims(int32_t comp) const {
  kdu_dims dims;
  if (image == nullptr) return dims;
  // A negative or unknown component gives the whole image on the shared grid.
  if (comp < 0 || !valid_component(comp)) {
    dims.pos = {to_image(header.y0, grid_y), to_image(header.x0, grid_x)};
    dims.size = {to_image(header.height, grid_y) - dims.pos.y,
                 to_image(header.width, grid_x) - dims.pos.x};
    return dims;
  }
  const opj_image_comp_t& c = image->comps[comp];
  // The image's reference bounds are divided rounding up: x0 3, x1 10 and dx 2 give x0 2, x1 5 and
  // width 3.
  const uint32_t x0 = (image->x0 + c.dx - 1) / c.dx, y0 = (image->y0 + c.dy - 1) / c.dy;
  const uint32_t x1 = uint32_t((uint64_t(image->x1) + c.dx - 1) / c.dx);
  const uint32_t y1 = uint32_t((uint64_t(image->y1) + c.dy - 1) / c.dy);
  dims.pos = {int32_t(y0), int32_t(x0)};
  dims.size = {int32_t(y1 - y0), int32_t(x1 - x0)};
  return dims;
}

int32_t OpjDecoder::get_bit_depth(int32_t comp) const {
  return valid_component(comp) ? int32_t(image->comps[comp].prec) : 0;
}

bool OpjDecoder::get_signed(int32_t comp) const {
  return valid_component(comp) && image->comps[comp].sgnd != 0;
}

kdu_dims OpjDecoder::get_valid_tiles() const {
  kdu_dims tiles;
  // Size is {rows, columns}; position stays 0.
  if (image != nullptr) tiles.size = {int32_t(header.tiles_down), int32_t(header.tiles_across)};
  return tiles;
}

kdu_dims OpjDecoder::get_tile_dims(kdu_coords tile) const {
  kdu_dims dims;
  if (image == nullptr || tile.x < 0 || tile.y < 0 || uint32_t(tile.x) >= header.tiles_across ||
      uint32_t(tile.y) >= header.tiles_down)
    return dims;
  // The tile's cell is clipped to the image on the reference grid before conversion, so edge tiles
  // come out smaller.
  const uint64_t x0 =
      std::max<uint64_t>(header.tile_x0 + uint64_t(tile.x) * header.tile_width, header.x0);
  const uint64_t y0 =
      std::max<uint64_t>(header.tile_y0 + uint64_t(tile.y) * header.tile_height, header.y0);
  const uint64_t x1 =
      std::min<uint64_t>(header.tile_x0 + uint64_t(tile.x + 1) * header.tile_width, header.width);
  const uint64_t y1 =
      std::min<uint64_t>(header.tile_y0 + uint64_t(tile.y + 1) * header.tile_height, header.height);
  dims.pos = {to_image(y0, grid_y), to_image(x0, grid_x)};
  dims.size = {to_image(y1, grid_y) - dims.pos.y, to_image(x1, grid_x) - dims.pos.x};
  return dims;
}

int OpjDecoder::check_region(const kdu_dims& full_region, int32_t discard_levels) const {
  if (image == nullptr) return KV_ERR_FAIL;
  const kdu_dims whole = get_dims(-1);
  // The region must lie inside the whole image, and the reduction may not exceed the fewest levels
  // any component has.
  if (full_region.size.x <= 0 || full_region.size.y <= 0 ||
      full_region.intersection(whole) != full_region || discard_levels < 0 ||
      discard_levels > get_min_dwt_levels())
    return KV_ERR_ARGUMENT;
  // Every component is decoded at the reduced size of the region; the
  // product is checked by division so that it cannot overflow.
  const int64_t step = int64_t(1) << discard_levels;
  // Rounds up like the codec: with 1 level discarded, pos.x 3 and size 4 give reduce(7)=4 minus
  // reduce(3)=2, a width of 2.
  auto reduce = [&](int64_t v) { return (v + step - 1) >> discard_levels; };
  const int64_t reduced_width =
      reduce(int64_t(full_region.pos.x) + full_region.size.x) - reduce(full_region.pos.x);
  const int64_t reduced_height =
      reduce(int64_t(full_region.pos.y) + full_region.size.y) - reduce(full_region.pos.y);
  if (reduced_width * reduced_height > limits.iMaxSamples / int64_t(image->numcomps))
    return KV_ERR_NOT_SUPPORTED;
  return KV_OK;
}

int OpjDecoder::decode(const kdu_dims& full_region, int32_t discard_levels) {
  if (image == nullptr || decoded) return KV_ERR_FAIL;
  const int checked = check_region(full_region, discard_levels);
  if (checked != KV_OK) return checked;
  // Marked before decoding, so a failed decode also uses up the open.
  decoded = true;
  SKvOpjRect area;
  // Region edges move to the reference grid by the shared factor; the end coordinates are
  // exclusive.
  area.x0 = to_reference_x(full_region.pos.x);
  area.y0 = to_reference_y(full_region.pos.y);
  area.x1 = to_reference_x(int64_t(full_region.pos.x) + full_region.size.x);
  area.y1 = to_reference_y(int64_t(full_region.pos.y) + full_region.size.y);
  // Allocation failures and system errors become result codes; any other exception, including one
  // rethrown from calls, reaches the caller.
  try {
    return decode_region(area, discard_levels);
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  } catch (const std::system_error&) {
    return KV_ERR_INVALID_DATA;
  }
}

int OpjDecoder::decode_region(const SKvOpjRect& area, int32_t discard_levels) {
  // The reduction and area are set on this codec before either decoding path runs.
  if (!opj_set_decoded_resolution_factor(codec, OPJ_UINT32(discard_levels)) ||
      !opj_set_decode_area(codec, image, OPJ_INT32(area.x0), OPJ_INT32(area.y0), OPJ_INT32(area.x1),
                           OPJ_INT32(area.y1)))
    return calls.fail(KV_ERR_INVALID_DATA);
  // Tile workers are planned only when the stream can be shared; a default plan keeps all decoding
  // on this codec.
  const SKvOpjTilePlan plan =
      stream->shareable() ? PlanOpjTileDecode(header, area, discard_levels,
                                              KV_GetJ2kDecodeThreads(), limits.iMaxTileComponents)
                          : SKvOpjTilePlan();
  if (plan.workers > 1) {
    OpjSharedSource shared(*stream);
    const int tiled = DecodeOpjTiles(plan, shared, discard_levels, *image);
    if (tiled != KV_ERR_INVALID_DATA) return tiled;
    // A code-stream that a tile's codec refuses is decoded by this codec
    // alone, which judges damage (a missing tile, a short tile-part) as it
    // always has.
  }
  if (!opj_decode(codec, stream->get(), image) || !opj_end_decompress(codec, stream->get()))
    return calls.fail(KV_ERR_INVALID_DATA);
  // A decode that leaves any component without samples counts as damaged data.
  for (OPJ_UINT32 c = 0; c < image->numcomps; ++c)
    if (image->comps[c].data == nullptr) return KV_ERR_INVALID_DATA;
  return KV_OK;
}

SKvJ2kPlane OpjDecoder::get_plane(int32_t comp) const {
  SKvJ2kPlane plane;
  // Planes exist only after decode. The pointer belongs to the codec's image and is freed by
  // release or the next open.
  if (!decoded || !valid_component(comp)) return plane;
  const opj_image_comp_t& c = image->comps[comp];
  plane.pData = c.data;
  plane.iWidth = int32_t(c.w);
  plane.iHeight = int32_t(c.h);
  // Rows are packed: the gap equals the decoded width in samples.
  plane.iRowGap = c.w;
  plane.iPrecision = int32_t(c.prec);
  plane.bSigned = c.sgnd != 0;
  // The codec keeps the component's origin at full resolution.
  const uint64_t step = uint64_t(1) << c.factor;
  // Example: factor 1 and x0 5 give (5+1)>>1 = 3.
  plane.iX0 = int32_t((uint64_t(c.x0) + step - 1) >> c.factor);
  plane.iY0 = int32_t((uint64_t(c.y0) + step - 1) >> c.factor);
  // The component's own step on the shared grid: dx 4 over grid_x 2 gives 2.
  plane.iStepX = int32_t(c.dx / grid_x);
  plane.iStepY = int32_t(c.dy / grid_y);
  return plane;
}

}  // namespace

std::unique_ptr<IKvJ2kDecoder> CreateOpjDecoder() {
  return std::make_unique<OpjDecoder>();
}

}  // namespace kv::detail
