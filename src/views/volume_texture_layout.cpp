// The layout of the volume texture: fade table, sizes, the slice of each
// layer, its sequence index and the box proportions.

#include <algorithm>
#include <cmath>

#include "app/document/nd_control_data.h"
#include "app/document/sequence_index.h"
#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "views/volume_texture.h"

// Entries 0 to 9 are set to -1. Entry 10 + i, for i from 0 to 245, is 255 * exp(-0.0075 * 255 * (i
// / 255)^exponent), truncated. With a positive exponent, i = 0 gives 255 and larger i give smaller
// values.
void ComputeFadeAlphaLUT(int32_t table[256], double exponent) {
  for (int i = 0; i < 10; ++i) table[i] = -1;
  for (int i = 0; i < 246; ++i)
    table[10 + i] =
        static_cast<int32_t>(255.0 * std::exp(-0.0075 * 255.0 * std::pow(i / 255.0, exponent)));
}

// Writes into a one-component 8-bit dst the largest component of each 8-bit src pixel; for
// example, a pixel (10, 200, 30) gives 200. Both buffers need data and equal sizes, and each row
// stride must hold a full row, else KV_ERR_INVALID_DATA.
int PicBufComponentMax(SKvPicBuf* dst, const SKvPicBuf* src) {
  if (dst == nullptr || src == nullptr || dst->pData == nullptr || src->pData == nullptr ||
      dst->uiBpc != 8 || src->uiBpc != 8 || dst->uiComp != 1 || dst->uiWidth != src->uiWidth ||
      dst->uiHeight != src->uiHeight || uint64_t{dst->uiWidthBytes} < dst->uiWidth ||
      uint64_t{src->uiWidthBytes} < uint64_t{src->uiWidth} * src->uiComp)
    return KV_ERR_INVALID_DATA;
  // A one-component source needs no reduction, so it is copied whole.
  if (src->uiComp == 1) return KV_PicBufCopy(dst, src);
  const uint32_t n = src->uiComp;
  for (uint32_t y = 0; y < dst->uiHeight; ++y) {
    const auto* in = static_cast<const uint8_t*>(src->pData) + uint64_t{y} * src->uiWidthBytes;
    auto* out = static_cast<uint8_t*>(dst->pData) + uint64_t{y} * dst->uiWidthBytes;
    for (uint32_t x = 0; x < dst->uiWidth; ++x, in += n)
      out[x] = n == 0 ? 0 : *std::max_element(in, in + n);
  }
  return KV_OK;
}

VolumeTextureSize VolumeTextureSizeFor(uint32_t width, uint32_t height, int32_t slices,
                                       int32_t maxGLSize) {
  // A non-positive maxGLSize leaves kVolumeTextureMaxSize as the only cap. Each dimension is
  // clamped into 0..cap, so negative slices give 0.
  const int64_t cap =
      maxGLSize > 0 ? std::min<int64_t>(kVolumeTextureMaxSize, maxGLSize) : kVolumeTextureMaxSize;
  const auto fit = [cap](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, cap)); };
  return {fit(width), fit(height), fit(slices)};
}

VolumeBoxSizes VolumeBoxSizesFor(uint32_t width, uint32_t height, int32_t slices, double zScale) {
  // A zero, negative, NaN or infinite zScale is taken as 1.
  if (!(zScale > 0.0) || !std::isfinite(zScale)) zScale = 1.0;
  const double w = width, h = height;
  const double d = std::floor(std::ceil(std::max(slices, 0) * zScale));
  const double m = std::max({w, d, h});
  // With every dimension 0 the result is value-initialised and nothing is divided. Otherwise the
  // largest of width, depth and height becomes 100 and the others scale with it: 400 x 200 with 10
  // slices at zScale 4 gives depth 40 and {100, 10, 50}.
  if (!(m > 0.0) || !std::isfinite(m)) return {};
  return {w / m * 100.0, d / m * 100.0, h / m * 100.0};
}

int32_t VolumeTextureSlice(int32_t layer, int32_t layers, int32_t slices) {
  if (layers <= 1) return 0;
  // Spreads layers 0..layers-1 evenly over slices 0..slices-1, and adding 0.5 before truncation
  // rounds to nearest. With layers 3 and slices 10, layer 1 gives 9 * 1 / 2 + 0.5 = 5.
  return static_cast<int32_t>(double(slices - 1) * layer / double(layers - 1) + 0.5);
}

// Passes SequenceIndexOfLoops the position of the first loop with loopType 2 and a positive
// loopSize, or -1 when there is none, together with z.
int32_t VolumeSequenceIndex(const NDControlData& loops, int32_t z) {
  const auto zLoop =
      std::find_if(loops.loops.begin(), loops.loops.end(),
                   [](const NDLoopData& loop) { return loop.loopType == 2 && loop.loopSize > 0; });
  const int32_t index =
      zLoop == loops.loops.end() ? -1 : static_cast<int32_t>(zLoop - loops.loops.begin());
  return SequenceIndexOfLoops(loops.loops, index, z);
}
