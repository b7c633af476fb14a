// Grey JP2 images in memory through the library's JPEG 2000 codec
// interface: one lossless code-stream in a JP2 file of the greyscale space.

#include <cstring>
#include <new>

#include "app/export/export_image_encoder.h"
#include "base/byte_array.h"
#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "jp2/j2k_codec.h"
#include "jp2/jp2_colour.h"
#include "jp2/jp2_dimensions.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_source.h"

namespace {

// Encodes one code-stream into the target, tile by tile. Each tile's samples are read in place
// from the picture's block at the tile's row and column position, using the picture's row stride
// and a single component offset of 0.
int EncodeCodestream(const SKvPicBuf& grey, const siz_params& siz, jp2_target& target) {
  std::unique_ptr<IKvJ2kEncoder> encoder = KV_GetJ2kCodec()->create_encoder();
  if (!encoder) return KV_ERR_NOT_SUPPORTED;
  int rc = encoder->create(siz, &target);
  if (rc != KV_OK) return rc;
  // Pictures deeper than 8 bits hold two bytes per sample, so column offsets are scaled by 2.
  const int64_t sampleBytes = grey.uiBpc > 8 ? 2 : 1;
  const int32_t offsets[1] = {0};
  const kdu_dims tiles = encoder->get_valid_tiles();
  for (int32_t ty = 0; ty < tiles.size.y; ++ty) {
    for (int32_t tx = 0; tx < tiles.size.x; ++tx) {
      const kdu_dims tile = encoder->get_tile_dims({ty, tx});
      SKvJ2kTileSamples samples;
      // The row offset is taken in 64 bits, so large pictures do not overflow int32.
      samples.pData = static_cast<const uint8_t*>(grey.pData) +
                      int64_t{tile.pos.y} * grey.uiWidthBytes + tile.pos.x * sampleBytes;
      samples.iRowGap = grey.uiWidthBytes;
      samples.iPixelGap = 1;
      samples.pComponentOffsets = offsets;
      rc = encoder->write_tile({ty, tx}, samples);
      if (rc != KV_OK) return rc;
    }
  }
  // The flush result becomes the result of the whole encoding.
  return encoder->flush();
}

class Jp2GreyEncoder final : public ExportImageEncoder {
 public:
  const char* extension() const override { return "jp2"; }

  int encode(const SKvPicBuf& grey, std::vector<uint8_t>* out) override {
    // The dimensions must fit int32, since they go to set_dims as int32_t.
    if (out == nullptr || !kv::detail::IsGreyPicture(grey) || grey.uiWidth > uint32_t(INT32_MAX) ||
        grey.uiHeight > uint32_t(INT32_MAX))
      return KV_ERR_ARGUMENT;
    out->clear();
    siz_params siz;
    siz.components = 1;
    siz.set_dims({int32_t(grey.uiHeight), int32_t(grey.uiWidth)});
    // Pictures of 9 to 16 bits are written at 16-bit precision.
    siz.precision = {grey.uiBpc > 8 ? 16 : 8};
    // Reversible coding makes the code-stream lossless.
    siz.reversible = true;
    if (!siz.finalize_all()) return KV_ERR_ARGUMENT;
    // The byte array is declared outside the try so that it outlives the target, and it is copied
    // out only after the target has closed.
    CKvByteArray bytes(1024);
    try {
      jp2_target target;
      target.open(&bytes);
      target.access_dimensions().init(&siz, false);
      target.access_colour().init(JP2_sLUM_SPACE);
      const int rc = EncodeCodestream(grey, siz, target);
      if (rc != KV_OK) return rc;
      if (!target.close()) return KV_ERR_INVALID_DATA;
    } catch (const CKvJP2ErrorException& e) {
      // An exception that carries the OK code still reports failure, as invalid data.
      return e.GetCode() != KV_OK ? e.GetCode() : KV_ERR_INVALID_DATA;
    } catch (const std::bad_alloc&) {
      return KV_ERR_NO_MEMORY;
    }
    try {
      const auto* data = static_cast<const uint8_t*>(bytes.GetData());
      // Any failure during encoding leaves *out empty, since it was cleared first.
      out->assign(data, data + bytes.GetSize());
    } catch (const std::bad_alloc&) {
      return KV_ERR_NO_MEMORY;
    }
    return KV_OK;
  }
};

}  // namespace

std::unique_ptr<ExportImageEncoder> MakeJp2GreyEncoder() {
  return std::make_unique<Jp2GreyEncoder>();
}
