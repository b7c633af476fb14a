#pragma once

// The geometry and storage of the frames of an image file. Every input file
// answers it and every output file is given it before its first frame.

#include <cstdint>

// Filled completely by every reader; no constructor.
struct SKvImageAttributes {
  uint32_t uiWidth;          // pixels per row
  uint32_t uiWidthBytes;     // bytes from the start of one row to the next
  uint32_t uiHeight;         // rows
  uint32_t uiComp;           // interleaved components per pixel
  uint8_t uiBpcInMemory;     // bits per component as held in memory
  uint8_t uiBpcSignificant;  // bits that carry data; 1 marks a one-bit image
  int32_t ePixelType;        // KV_PIXEL_TYPE_FLOAT with 32 bits in memory: float samples;
                             // KV_PIXEL_TYPE_SIGNED_OFFSET: signed samples held offset
  uint32_t uiSequenceCount;  // frames in the file
  uint32_t uiTileWidth;
  uint32_t uiTileHeight;
  int32_t eCompression;  // 0 lossless (zlib in ND2 files), 1 lossy, 2 none
  double dCompressionParam;
};

// The pixel type of four-byte IEEE 754 samples (32 bits in memory).
constexpr int32_t KV_PIXEL_TYPE_FLOAT = 2;
// The pixel type of integer samples that the file holds signed: a sample of
// a p-bit component is held as its value + 2^(p - 1), so that the values
// keep their order (the most negative is 0).
constexpr int32_t KV_PIXEL_TYPE_SIGNED_OFFSET = 3;

// Largest frame the readers accept: components over the whole frame
// (uiWidth x uiHeight x uiComp), and bytes of one frame in memory
// (uiWidthBytes x uiHeight).
constexpr uint64_t KV_IMAGE_MAX_SAMPLES = uint64_t{1} << 32;
constexpr uint64_t KV_IMAGE_MAX_FRAME_BYTES = uint64_t{1} << 34;

// Checks attributes read from a file before anything is sized from them; the
// readers of every format call it on what they decoded. Returns 0 when
//   - uiWidth, uiHeight and uiComp are not 0;
//   - uiBpcInMemory is 8 or 16 with a pixel type other than
//     KV_PIXEL_TYPE_FLOAT, or 32 with KV_PIXEL_TYPE_FLOAT (float samples are
//     never held in 8 or 16 bits, integer samples never in 32);
//   - uiBpcSignificant lies in 1 .. uiBpcInMemory (1 is a one-bit image held
//     in bytes);
//   - uiWidthBytes holds the packed row, uiWidth x uiComp x uiBpcInMemory / 8
//     bytes;
//   - uiWidth x uiHeight x uiComp <= KV_IMAGE_MAX_SAMPLES and
//     uiWidthBytes x uiHeight <= KV_IMAGE_MAX_FRAME_BYTES;
// -9 otherwise, -4 for null. Every product is computed in 64 bits. The other
// fields (frame count, tiles, compression) are not judged; the record is not
// changed.
int KV_ValidateImageAttributes(const SKvImageAttributes* attributes);

// Bytes of one packed row, uiWidth x uiComp components of uiBpcInMemory bits
// rounded up to whole bytes, in 64 bits.
uint64_t KV_ImagePackedRowBytes(const SKvImageAttributes& attributes);

// The depth to hand the pixel kernels, which choose their sample width from
// it (bytes up to 8 bits, 16-bit words up to 16), so that they step over the
// samples as they are held: the significant bits when those need as many
// bytes a sample as the in-memory depth, else the in-memory depth (16 for
// 8 significant bits held in 16). Copies of such planes must never be made
// at the significant depth, which would read them as bytes.
uint32_t KV_ImageSampleBits(const SKvImageAttributes& attributes);
