#pragma once

// Code-streams in memory for the JPEG 2000 benchmarks: a camera-like picture,
// a compressed target
// that collects what the encoder writes, and an OpenJPEG input stream over
// bytes for the baselines that call OpenJPEG directly.

#include <openjpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "jp2/j2k_codec.h"

namespace kvbench {

// A smooth side x side 16-bit picture with noise in the low bits, like a
// camera frame.
inline std::vector<uint16_t> CameraSamples(int32_t side) {
  std::vector<uint16_t> samples(size_t(side) * size_t(side));
  uint32_t noise = 1;
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      noise = noise * 1664525u + 1013904223u;
      samples[size_t(y) * size_t(side) + size_t(x)] =
          uint16_t(8000 + 12 * x + 7 * y + (noise >> 28));
    }
  return samples;
}

class MemoryTarget : public kdu_compressed_target {
 public:
  bool write(const uint8_t* buf, int32_t n) override {
    bytes.insert(bytes.end(), buf, buf + n);
    return true;
  }
  std::vector<uint8_t> bytes;
};

class OpjMemoryStream {
 public:
  explicit OpjMemoryStream(const std::vector<uint8_t>& data) : bytes(&data) {
    stream = opj_stream_create(1 << 20, OPJ_TRUE);
    opj_stream_set_user_data(stream, this, nullptr);
    opj_stream_set_user_data_length(stream, data.size());
    opj_stream_set_read_function(stream, Read);
    opj_stream_set_skip_function(stream, Skip);
    opj_stream_set_seek_function(stream, Seek);
  }
  ~OpjMemoryStream() { opj_stream_destroy(stream); }
  OpjMemoryStream(const OpjMemoryStream&) = delete;
  OpjMemoryStream& operator=(const OpjMemoryStream&) = delete;
  opj_stream_t* get() const { return stream; }

 private:
  static OPJ_SIZE_T Read(void* buffer, OPJ_SIZE_T n, void* user) {
    OpjMemoryStream* s = static_cast<OpjMemoryStream*>(user);
    const size_t count = std::min<size_t>(n, s->bytes->size() - s->pos);
    if (count == 0) return OPJ_SIZE_T(-1);
    memcpy(buffer, s->bytes->data() + s->pos, count);
    s->pos += count;
    return count;
  }
  static OPJ_OFF_T Skip(OPJ_OFF_T n, void* user) {
    OpjMemoryStream* s = static_cast<OpjMemoryStream*>(user);
    s->pos = size_t(std::clamp<int64_t>(int64_t(s->pos) + n, 0, int64_t(s->bytes->size())));
    return n;
  }
  static OPJ_BOOL Seek(OPJ_OFF_T n, void* user) {
    static_cast<OpjMemoryStream*>(user)->pos = size_t(n);
    return OPJ_TRUE;
  }

  const std::vector<uint8_t>* bytes;
  size_t pos = 0;
  opj_stream_t* stream = nullptr;
};

}  // namespace kvbench
