#pragma once

#include <cstdint>
#include <vector>

// A restricted ICC input-device profile embedded in a JP2 colour box: tone
// reproduction curves and, for three colours, the primary colorants. Every
// offset and length of the tag table is checked against the profile's bytes;
// a profile that breaks a rule throws CKvJP2ErrorException (-9).
class jp2_icc_profile {
 public:
  // Takes the bytes over; the profile's own size field must not exceed them.
  void init(std::vector<uint8_t>&& bytes);

  int32_t get_num_colours() const { return num_colours; }
  const uint8_t* get_bytes(int32_t* num_bytes) const;

  // 2^index_bits values in 0..1 from the tone curve of a channel.
  void get_lut(int32_t channel_idx, float lut[], int32_t index_bits) const;
  // m[c + 3r]: row r (X, Y, Z) of colorant c (red, green, blue).
  void get_matrix(float m[9]) const;

 private:
  uint32_t read_u32(int64_t offset) const;
  uint16_t read_u16(int64_t offset) const;
  int32_t check_tag(uint32_t offset, uint32_t length, bool curve) const;

  std::vector<uint8_t> buffer;
  int32_t size = 0;
  int32_t num_colours = 0;
  int32_t trc_offsets[3] = {};
  int32_t colorant_offsets[3] = {};
};

// Builds the bytes of a restricted version 2.2 input profile: a luminance
// profile (matrix null) or a three-colour matrix/curve profile. Rejects
// gamma below 1 with a nonzero beta.
std::vector<uint8_t> jp2_build_icc_profile(const float* matrix3x3, float gamma, float beta,
                                           int32_t num_points);
