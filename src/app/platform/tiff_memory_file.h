#pragma once

// A byte buffer that libtiff reads or writes as if it were a file, for the
// TIFF images the viewer makes and reads in memory.

#include <tiffio.h>

#include <cstdint>
#include <vector>

struct TiffMemoryFile {
  std::vector<uint8_t> bytes;
  uint64_t position = 0;
};

// Opens the buffer through libtiff in mode "r" or "w"; null on failure.
// The buffer outlives the handle.
TIFF* KvOpenTiffMemoryFile(TiffMemoryFile& file, const char* mode);
