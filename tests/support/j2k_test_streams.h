#pragma once

#include <cstdint>
#include <vector>

#include "jp2/j2k_codec.h"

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

// Encodes samples (interleaved, 1 or 2 bytes each, components in order) as
// one code-stream with the library's codec; 0 or the codec's code.
int EncodePlane(const siz_params& params, const void* samples, kdu_compressed_target& target);

}  // namespace kvtest
