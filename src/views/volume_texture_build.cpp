// Rendering the planes of the current Z stack into the volume texture.

#include <algorithm>
#include <cstring>
#include <new>

#include "app/document/hlv_document.h"
#include "base/result_codes.h"
#include "imaging/float_pic_buf.h"
#include "imaging/pic_buf.h"
#include "imaging/pixel_dispatch.h"
#include "imaging/resample.h"
#include "lut/color_mix_entries.h"
#include "metadata/image_attributes.h"
#include "views/volume_texture.h"

namespace {

constexpr uint32_t kTriangleFilter = 3;

struct Picture : SKvPicBuf {
  Picture() { KV_PicBufInit(this); }
  ~Picture() { KV_PicBufFree(this); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
};

struct FloatPicture : SKvFloatPicBuf {
  FloatPicture() { KV_FloatPicBufInit(this); }
  ~FloatPicture() { KV_FloatPicBufFree(this); }
  FloatPicture(const FloatPicture&) = delete;
  FloatPicture& operator=(const FloatPicture&) = delete;
};

// The buffers of one rebuild: the plane as the file lays it out (rows of
// the file's own row bytes, so that a plane read into it fills it exactly),
// the plane scaled to the texture, its colours and its brightest component.
class LayerRenderer {
 public:
  LayerRenderer(HLVDocument& document, const VolumeTextureSize& size)
      : m_input(*document.inputFile()),
        m_a(*m_input.imageAttributes()),
        m_lut(document.luts() != nullptr ? document.luts()->viewLutData() : nullptr),
        m_float(m_a.ePixelType == KV_PIXEL_TYPE_FLOAT),
        m_floatMin(document.fPicMin()),
        m_floatMax(document.fPicMax()),
        m_w(uint32_t(size.x)),
        m_h(uint32_t(size.y)) {}

  int Allocate() {
    const uint32_t comps = m_a.uiComp;
    int rc;
    if (m_float) {
      // Float rows must start on whole samples.
      if (m_a.uiWidthBytes % sizeof(float) != 0) return KV_ERR_INVALID_DATA;
      rc = KV_FloatPicBufAlloc(&m_floatImage, m_a.uiWidth, m_a.uiHeight, m_a.uiWidthBytes, comps, false);
      if (rc == KV_OK) rc = KV_FloatPicBufAlloc(&m_floatScaled, m_w, m_h, 0, comps, false);
    } else {
      rc = KV_PicBufAlloc(&m_image, m_a.uiWidth, m_a.uiHeight, m_a.uiWidthBytes,
                          KV_ImageSampleBits(m_a), comps, false);
      if (rc == KV_OK) rc = KV_PicBufAlloc(&m_scaled, m_w, m_h, 0, m_a.uiBpcSignificant, comps, false);
    }
    if (rc == KV_OK) rc = KV_PicBufAlloc(&m_rgb, m_w, m_h, 0, 8, 3, false);
    if (rc == KV_OK) rc = KV_PicBufAlloc(&m_max, m_w, m_h, 0, 8, 1, false);
    return rc == KV_OK ? KV_OK : KV_ERR_NO_MEMORY;
  }

  // The colours and brightest components of the plane of seq, the scaled
  // plane taken from or kept in the cache; false when any step fails.
  bool Render(int32_t layer, int32_t seq, VolumeLayerCache* cache, int32_t layers) {
    if (seq < 0 || uint32_t(seq) >= m_a.uiSequenceCount) return false;
    const uint64_t pixels = uint64_t{m_w} * m_h;
    void* scaled = m_float ? static_cast<void*>(m_floatScaled.pData) : m_scaled.pData;
    const size_t scaledBytes =
        m_float ? size_t{m_floatScaled.uiWidthBytes} * m_h : size_t(m_scaled.uiSize);
    const uint8_t* kept = cache != nullptr ? cache->find(layer, seq, scaledBytes) : nullptr;
    int rc = KV_OK;
    if (kept != nullptr) {
      std::memcpy(scaled, kept, scaledBytes);
    } else {
      rc = Scale(seq);
      if (rc == KV_OK && cache != nullptr)
        cache->keep(layer, seq, static_cast<const uint8_t*>(scaled), scaledBytes, layers);
    }
    if (rc != KV_OK) return false;
    if (m_float) {
      // One range for the whole stack, the document's, as the main view
      // shows every plane: a layer stretched to its own range would not
      // compare with its neighbours, and the LUT's levels lie in that range.
      rc = KV_FloatBufferToRGB8(static_cast<uint8_t*>(m_rgb.pData), m_rgb.uiWidthBytes,
                                m_floatScaled.pData, m_a.uiComp, m_floatScaled.uiWidthBytes, m_w,
                                pixels, m_lut, m_floatMin, m_floatMax);
    } else {
      rc = KV_ConvertToRGB8(static_cast<uint8_t*>(m_rgb.pData), m_rgb.uiWidthBytes, m_scaled.pData,
                            m_a.uiComp, m_a.uiBpcSignificant, m_scaled.uiWidthBytes, m_w,
                            static_cast<uint32_t>(pixels), m_lut);
    }
    return rc == KV_OK && PicBufComponentMax(&m_max, &m_rgb) == KV_OK;
  }

  // The plane of seq read and scaled to the texture.
  int Scale(int32_t seq) {
    if (m_float) {
      if (m_input.dataAtSeqenceIndex(seq, m_floatImage.pData) == nullptr)
        return KV_ERR_INVALID_DATA;
      return KV_FloatResample(m_floatScaled.pData, m_a.uiComp, m_floatScaled.uiWidthBytes, m_w, m_h,
                              m_floatImage.pData, m_floatImage.uiWidthBytes, m_a.uiHeight, 0, 0,
                              m_a.uiWidth, m_a.uiHeight, kTriangleFilter);
    }
    if (m_input.dataAtSeqenceIndex(seq, m_image.pData) == nullptr) return KV_ERR_INVALID_DATA;
    // Samples of fewer than 8 significant bits are held in bytes, which the
    // resampling takes as 8-bit samples.
    const uint32_t bits = std::max<uint32_t>(m_a.uiBpcSignificant, 8);
    return KV_Resample(m_scaled.pData, m_a.uiComp, m_scaled.uiWidthBytes, bits, m_w, m_h,
                       m_image.pData, m_image.uiWidthBytes, m_a.uiWidth, m_a.uiHeight, 0, 0,
                       m_a.uiWidth, m_a.uiHeight, kTriangleFilter);
  }

  // Red, green, blue from the rendered blue-green-red pixels; alpha from
  // the fade table by the brightest component.
  void WriteLayer(uint8_t* layer, const int32_t fade[256]) const {
    for (uint32_t y = 0; y < m_h; ++y) {
      const auto* rgb = static_cast<const uint8_t*>(m_rgb.pData) + uint64_t{y} * m_rgb.uiWidthBytes;
      const auto* max = static_cast<const uint8_t*>(m_max.pData) + uint64_t{y} * m_max.uiWidthBytes;
      for (uint32_t x = 0; x < m_w; ++x, rgb += 3, layer += 4) {
        layer[0] = rgb[2];
        layer[1] = rgb[1];
        layer[2] = rgb[0];
        layer[3] = static_cast<uint8_t>(~static_cast<uint32_t>(fade[max[x]]) & 0xFF);
      }
    }
  }

 private:
  InputFileProtocol& m_input;
  const SKvImageAttributes& m_a;
  const SKvLut* m_lut;
  const bool m_float;
  const float m_floatMin, m_floatMax;
  const uint32_t m_w, m_h;
  Picture m_image, m_scaled, m_rgb, m_max;
  FloatPicture m_floatImage, m_floatScaled;
};

}  // namespace

namespace {

constexpr uint64_t kMostCachedBytes = uint64_t{64} << 20;

}  // namespace

const uint8_t* VolumeLayerCache::find(int32_t layer, int32_t seq, size_t bytes) const {
  if (layer < 0 || size_t(layer) >= m_layers.size()) return nullptr;
  const Layer& kept = m_layers[size_t(layer)];
  return kept.seq == seq && kept.data.size() == bytes ? kept.data.data() : nullptr;
}

void VolumeLayerCache::keep(int32_t layer, int32_t seq, const uint8_t* data, size_t bytes,
                            int32_t layers) {
  if (layer < 0 || layer >= layers || uint64_t(bytes) * uint64_t(layers) > kMostCachedBytes) return;
  try {
    if (m_layers.size() != size_t(layers)) m_layers.assign(size_t(layers), Layer());
    Layer& kept = m_layers[size_t(layer)];
    kept.data.assign(data, data + bytes);
    kept.seq = seq;
  } catch (const std::bad_alloc&) {
    m_layers.clear();  // colouring again reads the planes
  }
}

VolumeTextureInputs VolumeTextureInputsOf(HLVDocument& document, const VolumeTextureSize& size,
                                          int32_t slices) {
  VolumeTextureInputs inputs;
  if (document.inputFile() == nullptr) return inputs;
  for (int32_t s = 0; s < size.z; ++s)
    inputs.seqs.push_back(VolumeSequenceIndex(document.ndControlData(),
                                              VolumeTextureSlice(s, size.z, slices)));
  if (SimpleLUTs* luts = document.luts()) {
    inputs.lut = luts->viewLutData();
    inputs.lutGeneration = luts->viewLutGeneration();
  }
  if (document.isFloat()) {
    inputs.floatMin = document.fPicMin();
    inputs.floatMax = document.fPicMax();
  }
  return inputs;
}

int BuildVolumeTexture(HLVDocument& document, const VolumeTextureSize& size, int32_t slices,
                       const int32_t fadeAlphaLUT[256], std::vector<uint8_t>& out,
                       VolumeLayerCache* cache) {
  out.clear();
  if (document.inputFile() == nullptr || size.x <= 0 || size.y <= 0 || size.z <= 0 ||
      size.x > kVolumeTextureMaxSize || size.y > kVolumeTextureMaxSize ||
      size.z > kVolumeTextureMaxSize)
    return KV_ERR_ARGUMENT;
  const uint64_t layerBytes = uint64_t(size.x) * uint64_t(size.y) * 4;
  try {
    out.assign(layerBytes * uint64_t(size.z), 0);
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  LayerRenderer renderer(document, size);
  if (renderer.Allocate() != KV_OK) {
    out.clear();
    out.shrink_to_fit();
    return KV_ERR_NO_MEMORY;
  }
  for (int32_t s = 0; s < size.z; ++s) {
    const int32_t z = VolumeTextureSlice(s, size.z, slices);
    const int32_t seq = VolumeSequenceIndex(document.ndControlData(), z);
    if (renderer.Render(s, seq, cache, size.z))
      renderer.WriteLayer(out.data() + layerBytes * uint64_t(s), fadeAlphaLUT);
  }
  return KV_OK;
}
