#pragma once

#include <cstdint>
#include <string>

#include "jp2/jp2_input_file.h"

namespace kvtest {

// A reader made over a file through the construction from a layout, holding
// one reference for the test.
class Jp2Reader {
 public:
  Jp2Reader() = default;
  Jp2Reader(const Jp2Reader&) = delete;
  Jp2Reader& operator=(const Jp2Reader&) = delete;
  ~Jp2Reader() { reset(); }

  // An ND or JP2 file: its box map when it has one, else the code-streams
  // counted as the file is walked; frames of virtual_components
  // single-component code-streams when that is not 0.
  int open_jp2(const std::string& path, uint32_t virtual_components = 0, uint8_t significant = 0);
  // A raw code-stream file, or one held in data.
  int open_raw(const std::string& path);
  // A raw code-stream when path ends in ".j2k", else a JP2 family file.
  int open_by_extension(const std::string& path);
  int open_memory(CKvByteArray* data, bool jp2, uint32_t frames = 1);
  void reset();

  CKvJP2InputFile* operator->() const { return file; }
  CKvJP2InputFile* get() const { return file; }
  SKvImageAttributes attributes() const;

 private:
  int adopt(int result, CKvJP2InputFile* made);
  CKvJP2InputFile* file = nullptr;
};

}  // namespace kvtest
