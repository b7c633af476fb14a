#pragma once

#include <cstdint>
#include <functional>

#include "nd2/image_file.h"

// Nearest-pixel sampling of a window of a plane at another size, shared by
// the scaled reads of both ND2 readers: the source is a raw plane chunk read
// row by row, or a thumbnail held in memory.
namespace kv::detail {

// What a scaled read asks for: the virtual picture of fullWidth x fullHeight
// pixels over the source, the window of it to deliver, and where.
struct KvScaledRequest {
  uint32_t fullWidth;
  uint32_t fullHeight;
  uint32_t winX;
  uint32_t winY;
  uint32_t winWidth;
  uint32_t winHeight;
  void* dst;
  uint32_t dstRowBytes;
  KvScaledImageProgress progress;
  void* user;
};

// The source: width x height pixels of components samples, each
// bytesPerSample bytes (1, 2 or 4).
struct KvScaledSource {
  uint32_t width;
  uint32_t height;
  uint32_t components;
  uint32_t bytesPerSample;
};

// Delivers source row r (below the source's height): a pointer to its first
// pixel, valid until the next call; 0 or an error that ends the read.
using KvScaledRowFetch = std::function<int(uint32_t row, const uint8_t** data)>;

// Bytes per sample of the depth a scaled read serves: 1 for 8 bits, 2 for 9
// to 16, 4 for 32-bit float samples; 0 (not supported) for anything else.
uint32_t ScaledBytesPerSample(uint32_t bitsInMemory, int32_t pixelType);

// Output pixel j of row i is source pixel floor((winX + j + 0.5) x W /
// fullWidth) of row floor((winY + i + 0.5) x H / fullHeight), both limited to
// the last one, packed with all its components. progress (when given) is
// asked before each row with the fraction done; true stops the read with -8.
// -4 for a null dst, a zero full size, or destination rows shorter than the
// window's packed row; -3 when the column table cannot be had; a fetch error
// is returned as it is.
int ReadScaled(const KvScaledSource& source, const KvScaledRequest& request,
               const KvScaledRowFetch& fetch);

}  // namespace kv::detail
