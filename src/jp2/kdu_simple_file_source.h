#pragma once

#include <cstdint>
#include <cstdio>

#include "jp2/j2k_codec.h"

class CKvByteArray;

// The compressed source of a raw code-stream: a file of the file layer (from
// its current position, which is taken as the code-stream's start) or a
// byte array (from offset 0). At most one of the two is set; with neither
// there is nothing to read. Reading and seeking are both offered, and a seek
// reports truthfully whether it reached its target.
class kdu_simple_file_source : public kdu_compressed_source {
 public:
  kdu_simple_file_source() = default;
  kdu_simple_file_source(const kdu_simple_file_source&) = delete;
  kdu_simple_file_source& operator=(const kdu_simple_file_source&) = delete;
  ~kdu_simple_file_source() override { close(); }

  // Takes a file opened read-only (owned until close); a file already held is
  // closed first.
  void set_file(FILE* file);
  // Reads the array from offset 0; the array is borrowed.
  void set_byte_array(CKvByteArray* data);
  bool has_data() const { return file != nullptr || m_byte_array != nullptr; }

  // Closes a file still held; clears both fields.
  bool close() override;
  int32_t get_capabilities() override;
  // Up to n bytes: the count actually read, 0 at the end or with nothing set.
  int32_t read(uint8_t* buffer, int32_t n) override;
  bool seek(int64_t offset) override;
  int64_t get_pos() override;
  int64_t get_remaining_bytes() override;

 private:
  FILE* file = nullptr;
  int64_t file_origin = 0;  // file position of the code-stream's first byte
  CKvByteArray* m_byte_array = nullptr;
};
