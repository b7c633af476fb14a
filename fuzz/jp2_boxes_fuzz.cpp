// Opens arbitrary bytes as a JP2 file: walks every box and sub-box, opens the
// source on its first code-streams, reads the header records, builds the
// channel mapping and reads the code-stream's main header through the codec.

#include <cstddef>
#include <cstdint>

#include "base/byte_array.h"
#include "jp2/j2k_codec.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_local.h"
#include "jp2/jp2_source.h"
#include "jp2/kdu_region_decompressor.h"

namespace {

// Opens boxes one after another inside super, or at the array's position on the top level, at most
// 64 per level. It reads up to 64 bytes of each and descends into boxes with at least 8 bytes
// left, down to depth 3.
void WalkBoxes(jp2_local_input_box* super, CKvByteArray& array, int depth) {
  jp2_local_input_box box;
  for (int i = 0; i < 64; ++i) {
    if (super != nullptr)
      box.open(super);
    else
      box.open(&array);
    // A type of 0 is taken as no box, which ends this level.
    if (box.get_box_type() == 0) return;
    uint8_t buf[64];
    box.read(buf, sizeof(buf));
    if (depth < 3 && box.get_remaining_bytes() >= 8) WalkBoxes(&box, array, depth + 1);
    box.close();
  }
}

void ReadSource(CKvByteArray& array, uint32_t codestream) {
  jp2_source source;
  source.open(&array, codestream);
  if (!source.exists()) return;
  jp2_dimensions dims = source.access_dimensions();
  for (int32_t c = 0; c < dims.get_num_components() && c < 4; ++c) dims.get_bit_depth(c);
  source.access_resolution().get_resolution(false);
  jp2_colour colour = source.access_colour();
  // Only the first row is set, with values inside and outside the 12-bit signed range; the other
  // rows stay zero.
  int16_t lines[3][8] = {{-5000, -4096, 0, 4095, 5000, 1, 2, 3}};
  if (colour.get_space() == JP2_iccRGB_SPACE)
    colour.convert_icc_to_srgb(lines[0], lines[1], lines[2], 8);
  if (colour.get_space() == JP2_iccLUM_SPACE) colour.convert_icc_to_slum(lines[0], 8);
  SKvJ2kDecodeLimits limits;
  // Caps on tile components and samples bound the decoder's work on hostile headers.
  limits.iMaxTileComponents = 256;
  limits.iMaxSamples = 1 << 16;
  auto decoder = KV_GetJ2kCodec()->create_decoder();
  if (decoder->open(&source, limits) == 0) {
    decoder->get_valid_tiles();
    decoder->get_min_dwt_levels();
    kdu_channel_mapping mapping;
    if (mapping.configure(source, *decoder)) mapping.get_bit_depth(*decoder);
  }
  source.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CKvByteArray array(data, size, 1024);
  // Errors raised in the walk end it here, so reading the sources still runs.
  try {
    WalkBoxes(nullptr, array, 0);
  } catch (const CKvJP2ErrorException&) {
  }
  for (uint32_t codestream = 0; codestream < 2; ++codestream) {
    try {
      // Rewinds first, because the walk and any earlier source opening moved the array's position.
      array.Seek(0);
      ReadSource(array, codestream);
    } catch (const CKvJP2ErrorException&) {
    }
  }
  return 0;
}
