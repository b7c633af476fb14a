// Frames of the JP2 writer: each frame is coded at once as one code-stream
// in a 'jp2c' box of its own, or as one code-stream per component when the
// caller's component count is neither 1 nor 3.

#include <algorithm>
#include <new>
#include <vector>

#include "base/result_codes.h"
#include "jp2/jp2_colour.h"
#include "jp2/jp2_dimensions.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_output_file.h"
#include "jp2/jp2_resolution.h"

namespace jp2_output_frames {

// One quality layer more than the bits of the larger side.
int32_t LayerCount(uint32_t width, uint32_t height) {
  uint32_t side = std::max(width, height);
  int32_t layers = 1;
  for (; side != 0; side >>= 1) ++layers;
  return layers;
}

// Lossless (0) and uncompressed (2) keep no parameter; anything else is
// lossy with the parameter clamped to [0.000001, 1].
void NormalizeCompression(int32_t* type, double* parameter) {
  if (*type == 0 || *type == 2) {
    *parameter = 0.0;
    return;
  }
  *type = 1;
  if (!(*parameter >= 0.000001)) *parameter = 0.000001;
  if (*parameter > 1.0) *parameter = 1.0;
}

uint64_t RowBytes(uint64_t width, uint64_t bits, uint64_t components) {
  return (width * ((bits * components + 7) / 8) + 3) & ~uint64_t(3);
}

}  // namespace jp2_output_frames

// The size parameters shared by every code-stream of the file, and the JP2
// header that describes them.
int CKvJP2OutputFile::SetCodestreamParams(siz_params* out) {
  const SKvImageAttributes& a = m_attributes;
  if (a.uiWidth > uint32_t(INT32_MAX) || a.uiHeight > uint32_t(INT32_MAX) ||
      a.uiTileWidth > uint32_t(INT32_MAX) || a.uiTileHeight > uint32_t(INT32_MAX))
    return KV_ERR_NOT_SUPPORTED;
  siz_params siz;
  siz.components = int32_t(a.uiComp);
  siz.set_dims({int32_t(a.uiHeight), int32_t(a.uiWidth)});
  // The code-streams declare the significant bits, so that every decoder
  // gives back the values as they were handed over, unscaled.
  uint32_t precision = a.uiBpcInMemory;
  if (a.uiBpcSignificant != 0 && a.uiBpcSignificant < precision &&
      (a.uiBpcSignificant > 8 || precision <= 8))
    precision = a.uiBpcSignificant;
  siz.precision = {int32_t(precision)};
  siz.is_signed = {false};
  siz.tile_size = {int32_t(a.uiTileHeight), int32_t(a.uiTileWidth)};
  siz.layers =
      std::min(jp2_output_frames::LayerCount(a.uiWidth, a.uiHeight), siz_params::max_layers);
  jp2_output_frames::NormalizeCompression(&m_attributes.eCompression,
                                          &m_attributes.dCompressionParam);
  siz.reversible = a.eCompression != 1;
  if (!siz.reversible) {
    const double bytes = a.dCompressionParam * double((a.uiBpcInMemory - 1) / 8 + 1) *
                         double(a.uiHeight) * double(a.uiWidth) * double(a.uiComp);
    siz.max_bytes = std::max<int64_t>(1, int64_t(bytes));
  }
  // Float and 32-bit samples have no code-stream form here.
  if (a.ePixelType == 2 || !siz.finalize_all()) return KV_ERR_NOT_SUPPORTED;
  *out = siz;
  return KV_OK;
}

int CKvJP2OutputFile::OpenTargetForFirstFrame() {
  siz_params siz;
  const int rc = SetCodestreamParams(&siz);
  if (rc != KV_OK) return rc;
  KV_BoxMapClear(&m_boxMap);
  if (m_pTargetBuffer != nullptr)
    m_target.open(m_pTargetBuffer);
  else if (!m_target.open(m_sFilePath, &m_boxMap))
    return KV_ERR_JP2_NO_CODESTREAM;
  m_bTargetOpened = true;
  // Code-streams go to the target as they are coded, so that every frame
  // handed over is in the file even when the writer never finishes.
  m_target.set_rubber_codestreams();
  m_siz = siz;
  m_target.access_dimensions().init(&m_siz, false);
  m_target.access_colour().init(m_attributes.uiComp == 3 ? JP2_sRGB_SPACE : JP2_sLUM_SPACE);
  if (!m_calibrations.empty() && m_calibrations[0].bValid && m_calibrations[0].dCalibration > 0) {
    m_target.access_resolution().init(1.0f);
    m_target.access_resolution().set_resolution(float(m_calibrations[0].dCalibration), false);
  }
  // The file at the path is replaced from here on; what an earlier writer
  // journalled for it is obsolete.
  DropStaleJournalRecords();
  return KV_OK;
}

int CKvJP2OutputFile::BeginCodestream() {
  m_codestream = KV_GetJ2kCodec()->create_encoder();
  if (!m_codestream) return KV_ERR_NOT_SUPPORTED;
  return m_codestream->create(m_siz, &m_target);
}

// Codes the whole frame held in data, whose pixels hold components samples
// in reverse component order (the last sample is component 0), into the
// code-stream begun.
int CKvJP2OutputFile::EncodeCodestream(const uint8_t* data, uint32_t components, int64_t rowBytes,
                                       KvJP2EncodeProgress progress, void* user, bool* stopped) {
  const int64_t sampleBytes = m_attributes.uiBpcInMemory > 8 ? 2 : 1;
  std::vector<int32_t> offsets(components);
  for (uint32_t c = 0; c < components; ++c) offsets[c] = int32_t(components - 1 - c);
  const kdu_dims tiles = m_codestream->get_valid_tiles();
  const double area = double(m_attributes.uiWidth) * double(m_attributes.uiHeight);
  double done = 0.0;
  for (int32_t ty = 0; ty < tiles.size.y; ++ty) {
    for (int32_t tx = 0; tx < tiles.size.x; ++tx) {
      const kdu_dims tile = m_codestream->get_tile_dims({ty, tx});
      SKvJ2kTileSamples samples;
      samples.pData =
          data + int64_t(tile.pos.y) * rowBytes + int64_t(tile.pos.x) * components * sampleBytes;
      samples.iRowGap = rowBytes;
      samples.iPixelGap = int32_t(components);
      samples.pComponentOffsets = offsets.data();
      const int rc = m_codestream->write_tile({ty, tx}, samples);
      if (rc != KV_OK) return rc;
      done += double(tile.area());
      // The code-stream is completed whatever the callback says, so that
      // the file stays readable.
      if (progress != nullptr && !*stopped && area > 0)
        *stopped = progress(std::min(1.0, done / area), user);
    }
  }
  const int rc = m_codestream->flush();
  m_codestream.reset();
  return rc;
}

int CKvJP2OutputFile::FlushData(uint32_t seq, const uint8_t* data, KvJP2EncodeProgress progress,
                                void* user) {
  if (data == nullptr) return KV_ERR_ARGUMENT;
  const bool next = m_uiCurrentSeq != UINT32_MAX && seq == m_uiCurrentSeq + 1;
  if (seq != m_uiCurrentSeq && !next) return KV_ERR_JP2_FRAME_ORDER;
  m_bUntouched = false;
  if (next && !m_target.exists()) return KV_ERR_JP2_NO_CODESTREAM;
  // A frame is coded once: a second call for it, or a frame after Finalize
  // closed the target, is refused.
  if (!next && m_bTargetOpened)
    return m_target.exists() ? KV_ERR_JP2_FRAME_ORDER : KV_ERR_JP2_NO_CODESTREAM;

  const uint32_t virtualComponents =
      m_uiVirtualComponents != 0 ? m_uiVirtualComponents : m_attributes.uiComp;
  const bool split = virtualComponents != m_attributes.uiComp;
  bool stopped = false;
  try {
    int rc = KV_OK;
    if (next) {
      m_target.next();
    } else {
      rc = OpenTargetForFirstFrame();
      if (rc != KV_OK) return rc;
    }
    m_uiCurrentSeq = seq;
    const uint32_t bits = m_attributes.uiBpcInMemory;
    if (!split) {
      rc = BeginCodestream();
      if (rc == KV_OK)
        rc = EncodeCodestream(
            data, m_attributes.uiComp,
            int64_t(jp2_output_frames::RowBytes(m_attributes.uiWidth, bits, m_attributes.uiComp)),
            progress, user, &stopped);
      return rc != KV_OK ? rc : (stopped ? KV_ERR_NO_MORE : KV_OK);
    }
    const uint64_t planeRow = jp2_output_frames::RowBytes(m_attributes.uiWidth, bits, 1);
    std::vector<uint8_t> plane(size_t(planeRow * m_attributes.uiHeight));
    for (uint32_t k = 0; k < virtualComponents && rc == KV_OK; ++k) {
      rc = ExtractComponent(plane.data(), k, data, m_attributes.uiWidth, m_attributes.uiHeight,
                            bits, virtualComponents);
      if (rc != KV_OK) break;
      if (k > 0) m_target.next();
      rc = BeginCodestream();
      if (rc == KV_OK)
        rc = EncodeCodestream(plane.data(), 1, int64_t(planeRow), progress, user, &stopped);
    }
    return rc != KV_OK ? rc : (stopped ? KV_ERR_NO_MORE : KV_OK);
  } catch (const CKvJP2ErrorException& e) {
    m_codestream.reset();
    return e.GetCode() != KV_OK ? e.GetCode() : KV_ERR_INVALID_DATA;
  } catch (const std::bad_alloc&) {
    m_codestream.reset();
    return KV_ERR_NO_MEMORY;
  }
}
