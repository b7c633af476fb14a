#pragma once

// Binary layers of frames as files keep them: the objects of a picture's
// set pixels, packed into a blob.

#include <cstdint>
#include <memory>

#include "base/memory.h"
#include "nd2/rle_bin.h"

struct SKvPictureDesc;

namespace kv::detail {

// An object-form set released when it goes.
struct LayerObjectSet {
  LayerObjectSet() { KV_RleBinInit(&set, 0, true); }
  ~LayerObjectSet() { KV_RleBinFree(&set); }
  LayerObjectSet(const LayerObjectSet&) = delete;
  LayerObjectSet& operator=(const LayerObjectSet&) = delete;
  SKvRleBin set;
};

struct LayerBlobFree {
  void operator()(uint8_t* bytes) const { KV_Free(bytes); }
};

// One layer of one frame, packed.
struct LayerBlob {
  std::unique_ptr<uint8_t, LayerBlobFree> data;
  uint64_t size = 0;
};

// The non-zero pixels of picture labelled into objects (8-connected) and
// packed. -4 for a picture of another width or height than the frame's (a
// layer the file's readers could not lay over it) or of more bits than a
// picture record holds; labelling's error for a picture it does not take;
// -9 when packing fails.
int PackBinaryLayer(const SKvPictureDesc& picture, uint32_t frameWidth, uint32_t frameHeight,
                    LayerBlob* out);

}  // namespace kv::detail
