#pragma once

// The document side of the volume view: which planes of the Z stack a
// three-dimensional texture shows, how each plane becomes coloured texels
// with an opacity from the fade table, and the proportions of the box the
// texture is drawn in.
//
// Sizes come from the file: the texture is at most 256 texels (and at most
// what the GL serves) along each axis, every product is computed in 64
// bits, and a sequence index that the file's own frames do not have reads
// nothing (its layer stays transparent).

#include <cstdint>
#include <vector>

#include "views/volume_box.h"

class HLVDocument;
struct NDControlData;
struct SKvPicBuf;

inline constexpr int32_t kVolumeTextureMaxSize = 256;

// entries 0 to 9 = -1; entry 10 + i = the integer part of
// 255 x exp(-0.0075 x 255 x (i/255)^exponent), i = 0 .. 245.
void ComputeFadeAlphaLUT(int32_t table[256], double exponent);

// Per pixel the largest component of an 8-bit source into an 8-bit
// one-component destination of the same width and height (a one-component
// source is copied). 0, the copy's result, or -9 for pictures that do not
// fit that description.
int PicBufComponentMax(SKvPicBuf* dst, const SKvPicBuf* src);

struct VolumeTextureSize {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  uint64_t texels() const { return uint64_t(x) * uint64_t(y) * uint64_t(z); }
};

// Image width, height and slice count, each capped at 256 and at the GL's
// largest 3-D texture (maxGLSize; 0 or less: no further cap). Negative
// counts give 0.
VolumeTextureSize VolumeTextureSizeFor(uint32_t width, uint32_t height, int32_t slices,
                                       int32_t maxGLSize);

// Box edge lengths for a W x H image of slices planes with zScale pixels
// per slice: W, D = ceil(slices x zScale) and H over their largest, times
// 100. A z scale that is not a positive finite number counts as 1.
VolumeBoxSizes VolumeBoxSizesFor(uint32_t width, uint32_t height, int32_t slices, double zScale);

// The slice that texture layer shows: (slices - 1) x layer / (layers - 1)
// rounded to the nearest; 0 when there is one layer.
int32_t VolumeTextureSlice(int32_t layer, int32_t layers, int32_t slices);

// The sequence index of the plane of slice z at the document's current
// loop positions, by the one rule of sequence indexes with the Z loop at z.
int32_t VolumeSequenceIndex(const NDControlData& loops, int32_t z);

// What a texture is made of: the planes of its layers (the stack at the
// document's time and XY position), the display LUT and, for float data,
// the document's range its colours lie in. A texture is rebuilt only when
// these change: a move along Z changes none but the range of float data.
struct VolumeTextureInputs {
  std::vector<int32_t> seqs;  // by layer
  const void* lut = nullptr;  // the display LUT, null for a plane shown as stored
  uint64_t lutGeneration = 0;
  float floatMin = 0.0f, floatMax = 0.0f;
  bool operator==(const VolumeTextureInputs&) const = default;
};
VolumeTextureInputs VolumeTextureInputsOf(HLVDocument& document, const VolumeTextureSize& size,
                                          int32_t slices);

// The planes of the last stack as scaled to the texture, by layer, so that
// a new LUT colours them again without reading the file. Holds nothing for
// textures whose scaled planes take more than 64 MiB.
class VolumeLayerCache {
 public:
  // The scaled plane of seq for layer (bytes long), or null.
  const uint8_t* find(int32_t layer, int32_t seq, size_t bytes) const;
  void keep(int32_t layer, int32_t seq, const uint8_t* data, size_t bytes, int32_t layers);
  void clear() { m_layers.clear(); }

 private:
  struct Layer {
    int32_t seq = -1;
    std::vector<uint8_t> data;
  };
  std::vector<Layer> m_layers;
};

// Reads the planes of the current Z stack and renders the texture: size.z
// layers of size.y rows of size.x texels of red, green, blue, alpha. 0;
// -3 when the block or a picture cannot be had (out empty); -4 for a
// document without an input file or an empty size. A plane that cannot be
// read, scaled or rendered leaves its layer transparent. With a cache, the
// planes it holds are not read again and those read are kept in it.
int BuildVolumeTexture(HLVDocument& document, const VolumeTextureSize& size, int32_t slices,
                       const int32_t fadeAlphaLUT[256], std::vector<uint8_t>& out,
                       VolumeLayerCache* cache = nullptr);
