#pragma once

#include <cstdint>
#include <memory>

#include "jp2/j2k_params.h"

// The JPEG 2000 codec as this library uses it: code-streams are read from a
// compressed source and written to a compressed target; a decoder reports the
// main header and decodes a region at a resolution into component planes; an
// encoder codes tiles of unsigned samples. The library's codec is OpenJPEG
// behind this interface (KV_GetJ2kCodec); tests put a fake in its place with
// KV_SetJ2kCodec.
//
// Nothing here ends the process: a malformed code-stream, a parameter set the
// codec refuses, or a header beyond the limits gives a negative result code
// (-9 damaged data, -2 not supported, -3 out of memory); an exception thrown
// by a source or target (CKvJP2ErrorException of a failed box write) is
// carried across the codec and rethrown to the caller.

// Capabilities of a compressed source.
enum : int32_t { KDU_SOURCE_CAP_SEQUENTIAL = 1, KDU_SOURCE_CAP_SEEKABLE = 2 };

class kdu_compressed_source {
 public:
  virtual ~kdu_compressed_source() = default;
  virtual bool close() { return true; }
  virtual int32_t get_capabilities() { return KDU_SOURCE_CAP_SEQUENTIAL; }
  // Up to num_bytes bytes; 0 at the end of the code-stream.
  virtual int32_t read(uint8_t* buf, int32_t num_bytes) = 0;
  // Up to num_bytes bytes, reading on until they are all there or the
  // code-stream ends: the bytes read.
  int64_t read_fully(uint8_t* buf, int64_t num_bytes);
  // Offset from the first byte of the code-stream (seekable sources only).
  virtual bool seek(int64_t offset) { return false; }
  // Position from the first byte of the code-stream; -1 when not known.
  virtual int64_t get_pos() { return -1; }
  // Bytes of the code-stream from the current position to its end that are
  // really present; -1 when not known.
  virtual int64_t get_remaining_bytes() { return -1; }
};

class kdu_compressed_target {
 public:
  virtual ~kdu_compressed_target() = default;
  virtual bool close() { return true; }
  // Writes all num_bytes bytes or throws / returns false.
  virtual bool write(const uint8_t* buf, int32_t num_bytes) = 0;
};

// Limits a decoder checks in the main header before the codec allocates
// anything for a code-stream.
// The codec sets up every tile-component when it reads the main header, and
// allocates a decoded region's planes as 32-bit samples.
struct SKvJ2kDecodeLimits {
  int32_t iMaxComponents = 16384;
  int32_t iMaxPrecision = 16;
  int64_t iMaxTileComponents = int64_t(1) << 16;  // tiles x components
  int64_t iMaxSamples = int64_t(1) << 28;         // decoded region area x components
  // Code-blocks of all tiles together: this many, and this many more for
  // each byte of the code-stream. The codec sets up and decodes every
  // code-block of a tile, whatever its packets hold, at some microseconds
  // and some hundred bytes each (twice where the tiles of a damaged
  // code-stream fail their own codecs and one codec decodes them again): a
  // code-stream of a few kilobytes costs at most about half a second and
  // 100 MB. Encoders' output in code-blocks of 64 x 64 stays within at any
  // ratio, in code-blocks of 4 x 4 at ratios up to some hundreds to one.
  int64_t iCodeBlocksFloor = int64_t(1) << 16;
  int64_t iCodeBlocksPerByte = 16;
  // Threads the codec starts at open to decode inside a tile, at most. One
  // for a code-stream opened only for its header: the codec's thread pool
  // costs more than reading it. Tiles too small for such threads are
  // decoded side by side instead, on threads started for each decode
  // (KV_GetJ2kDecodeThreads) and joined before it returns.
  int32_t iMaxThreads = INT32_MAX;
};

// One decoded component of a region: rows of width samples, row_gap samples
// apart, owned by the decoder until the next decode or destruction. Its
// first sample is (iX0, iY0) on the component's grid at the decoded
// resolution; one component sample spans iStepX x iStepY points of the
// image grid (1 x 1 unless the component is sampled more coarsely than the
// image), so image point (x, y) at that resolution is sample
// (x / iStepX - iX0, y / iStepY - iY0).
struct SKvJ2kPlane {
  const int32_t* pData = nullptr;
  int32_t iWidth = 0;
  int32_t iHeight = 0;
  int64_t iRowGap = 0;
  int32_t iPrecision = 0;
  bool bSigned = false;
  int32_t iX0 = 0;
  int32_t iY0 = 0;
  int32_t iStepX = 1;
  int32_t iStepY = 1;
};

class IKvJ2kDecoder {
 public:
  virtual ~IKvJ2kDecoder() = default;
  // Reads and checks the main header; 0 or a negative code.
  virtual int open(kdu_compressed_source* source, const SKvJ2kDecodeLimits& limits) = 0;

  // The image (comp -1) on the image grid, or a component's area on its
  // own sample grid. The image grid is the code-stream's reference grid
  // divided by the sampling factors all components share (opj_compress -s
  // 2,2 samples every component on every second point): one point per
  // sample of the finest component. Tiles, regions and decoding are given
  // on the image grid.
  virtual kdu_dims get_dims(int32_t comp = -1) const = 0;
  virtual int32_t get_num_components() const = 0;
  virtual int32_t get_bit_depth(int32_t comp = 0) const = 0;
  virtual bool get_signed(int32_t comp = 0) const = 0;
  // Tile indices {pos {0, 0}, size {rows, columns}} and one tile's area.
  virtual kdu_dims get_valid_tiles() const = 0;
  virtual kdu_dims get_tile_dims(kdu_coords tile) const = 0;
  // The smallest number of decomposition levels of any tile-component.
  virtual int32_t get_min_dwt_levels() const = 0;
  // Whether the main header codes every component with the reversible
  // wavelet, which keeps every sample when all of the code-stream is there.
  virtual bool get_reversible() const = 0;
  // The code-stream's length in bytes as its source gave it at open; -1
  // when the source does not know it.
  virtual int64_t get_codestream_bytes() const = 0;

  // What decode would answer for the area before decoding anything: -4 for
  // an area outside the image or more levels than coded, -2 for more
  // samples than the limits allow; 0 when it would decode it. A caller asks
  // before it sizes a buffer from the area.
  virtual int check_region(const kdu_dims& full_region, int32_t discard_levels) const = 0;
  // Decodes the area of the image given on the full-resolution grid with
  // discard_levels levels dropped (at most get_min_dwt_levels()); the
  // components' planes then hold the area at the reduced resolution. One
  // decode per open code-stream. 0 or a negative code.
  virtual int decode(const kdu_dims& full_region, int32_t discard_levels) = 0;
  virtual SKvJ2kPlane get_plane(int32_t comp) const = 0;
};

// Samples of one tile handed to an encoder: unsigned values of 1 byte
// (precision up to 8) or 2 bytes (machine order) per sample, one pixel every
// pixel_gap samples and one row every row_gap bytes; component c of a pixel
// at sample offset component_offsets[c].
struct SKvJ2kTileSamples {
  const uint8_t* pData = nullptr;
  int64_t iRowGap = 0;
  int32_t iPixelGap = 1;
  const int32_t* pComponentOffsets = nullptr;
};

class IKvJ2kEncoder {
 public:
  virtual ~IKvJ2kEncoder() = default;
  // Starts a code-stream with finalized parameters (layers, reversibility,
  // byte budget, tiles) on the target; the main header is written.
  virtual int create(const siz_params& params, kdu_compressed_target* target) = 0;
  virtual kdu_dims get_valid_tiles() const = 0;
  virtual kdu_dims get_tile_dims(kdu_coords tile) const = 0;
  // Codes one tile; tiles come in raster order.
  virtual int write_tile(kdu_coords tile, const SKvJ2kTileSamples& samples) = 0;
  // Ends the code-stream after its last tile.
  virtual int flush() = 0;
};

class IKvJ2kCodec {
 public:
  virtual ~IKvJ2kCodec() = default;
  virtual std::unique_ptr<IKvJ2kDecoder> create_decoder() = 0;
  virtual std::unique_ptr<IKvJ2kEncoder> create_encoder() = 0;
};

// The process's codec: OpenJPEG unless a test set another one.
IKvJ2kCodec* KV_GetJ2kCodec();
// Replaces the codec (null restores OpenJPEG); the caller keeps ownership.
void KV_SetJ2kCodec(IKvJ2kCodec* codec);

// Threads one decode may use; 0 (the default) means one per logical
// processor the calling thread may run on (its affinity mask). The decoded
// samples never depend on it.
void KV_SetJ2kDecodeThreads(int32_t threads);
int32_t KV_GetJ2kDecodeThreads();

// Threads one encode may use, as for decoding; tiles too small to share
// are coded on one. The code-stream written never depends on it.
void KV_SetJ2kEncodeThreads(int32_t threads);
int32_t KV_GetJ2kEncodeThreads();
