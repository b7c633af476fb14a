#pragma once

#include <cstdint>
#include <vector>

#include "base/result_codes.h"
#include "jp2/j2k_codec.h"
#include "jp2/kdu_region_decompressor.h"

namespace kvtest {

// A compressed target collecting a raw code-stream in memory.
class VectorTarget : public kdu_compressed_target {
 public:
  bool write(const uint8_t* buf, int32_t num_bytes) override {
    bytes.insert(bytes.end(), buf, buf + num_bytes);
    return true;
  }
  std::vector<uint8_t> bytes;
};

// A compressed source over bytes in memory; seekable unless told otherwise.
class VectorSource : public kdu_compressed_source {
 public:
  explicit VectorSource(std::vector<uint8_t> data, bool seekable = true)
      : bytes(std::move(data)), can_seek(seekable) {}
  int32_t get_capabilities() override {
    return KDU_SOURCE_CAP_SEQUENTIAL | (can_seek ? KDU_SOURCE_CAP_SEEKABLE : 0);
  }
  int32_t read(uint8_t* buf, int32_t num_bytes) override;
  bool seek(int64_t offset) override;
  int64_t get_remaining_bytes() override { return int64_t(bytes.size()) - int64_t(pos); }
  std::vector<uint8_t> bytes;

 private:
  size_t pos = 0;
  bool can_seek;
};

// Decodes all of a code-stream's image at discard_levels into interleaved
// samples of its precision.
template <typename T>
int Decode(kdu_compressed_source& source, int32_t discard_levels, std::vector<T>& out,
           kdu_dims* decoded = nullptr) {
  auto decoder = KV_GetJ2kCodec()->create_decoder();
  int result = decoder->open(&source, SKvJ2kDecodeLimits());
  if (result != KV_OK) return result;
  kdu_channel_mapping mapping;
  mapping.configure(*decoder);
  kdu_region_decompressor decompressor;
  result = decompressor.start(*decoder, mapping, discard_levels, decoder->get_dims());
  if (result != KV_OK) return result;
  const kdu_dims region = decompressor.get_region();
  if (decoded != nullptr) *decoded = region;
  out.assign(size_t(region.area() * mapping.num_channels), 0);
  return decompressor.process(region, reinterpret_cast<uint8_t*>(out.data()),
                              int64_t(region.size.x) * mapping.num_channels * sizeof(T), sizeof(T),
                              decoder->get_bit_depth(0));
}

// Encodes samples (interleaved, 1 or 2 bytes each, components in order) as
// one code-stream with the library's codec; 0 or the codec's code.
int EncodePlane(const siz_params& params, const void* samples, kdu_compressed_target& target);

}  // namespace kvtest
