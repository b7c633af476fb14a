// Frames of the JP2 writer: each frame is coded at once as one code-stream
// in a 'jp2c' box of its own, or as one code-stream per component when the
// caller's component count is neither 1 nor 3.

#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "base/result_codes.h"
#include "jp2/jp2_colour.h"
#include "jp2/jp2_dimensions.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_output_file.h"
#include "jp2/jp2_resolution.h"
#include "nd2/file_io.h"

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

// True when no sample of the rows has a bit set above the lowest bits.
template <class T>
bool SamplesFit(const uint8_t* data, uint64_t rowBytes, uint64_t rows, uint64_t samples,
                uint32_t bits) {
  T any = 0;
  for (uint64_t y = 0; y < rows; ++y) {
    const T* row = reinterpret_cast<const T*>(data + y * rowBytes);
    for (uint64_t i = 0; i < samples; ++i) any = T(any | row[i]);
  }
  return (uint32_t(any) >> bits) == 0;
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
  // Samples are coded at the depth they are held in, so that no sample is
  // cut to the significant bits; those are recorded beside the frames.
  siz.precision = {int32_t(a.uiBpcInMemory)};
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

// A lossless frame must read back as it was handed over, and a reader
// holds its samples to the significant bits: a sample above them cannot be
// stored losslessly.
bool CKvJP2OutputFile::FitsSignificantBits(const uint8_t* data, uint64_t rowBytes, uint64_t rows,
                                           uint64_t samples) const {
  const SKvImageAttributes& a = m_attributes;
  const bool lossless = a.eCompression == 0 || a.eCompression == 2;
  if (!lossless || a.uiBpcSignificant == 0 || a.uiBpcSignificant >= a.uiBpcInMemory) return true;
  return a.uiBpcInMemory > 8 ? jp2_output_frames::SamplesFit<uint16_t>(data, rowBytes, rows,
                                                                       samples, a.uiBpcSignificant)
                             : jp2_output_frames::SamplesFit<uint8_t>(data, rowBytes, rows, samples,
                                                                      a.uiBpcSignificant);
}

int CKvJP2OutputFile::OpenTargetForFirstFrame() {
  siz_params siz;
  const int rc = SetCodestreamParams(&siz);
  if (rc != KV_OK) return rc;
  KV_BoxMapClear(&m_boxMap);
  if (m_pTargetBuffer != nullptr) {
    m_target.open(m_pTargetBuffer);
  } else {
    // The first frame is written beside the path and takes its place once
    // complete: a file already there stays whole until then, and a frame
    // that fails leaves nothing behind.
    bool taken = false;
    const int writable = KV_CheckWritableTarget(m_sFilePath, &taken);
    if (writable == KV_ERR_NOT_WRITABLE || writable == KV_ERR_FILE_NOT_REGULAR) return writable;
    if (writable != KV_OK) return KV_ERR_JP2_NO_CODESTREAM;
    if (taken && m_bPathWasFree) return KV_ERR_NOT_WRITABLE;
    std::wstring staging;
    const int created = KV_CreateSiblingFile(m_sFilePath, false, &staging);
    if (created == KV_ERR_FILE_NOT_REGULAR) return created;
    if (created != KV_OK) return KV_ERR_JP2_NO_CODESTREAM;
    if (!m_target.open(staging.c_str(), &m_boxMap)) {
      KV_DeleteFile(staging.c_str(), false);
      return KV_ERR_JP2_NO_CODESTREAM;
    }
    m_sStagingPath = staging.c_str();
    // The file keeps its identity when it takes the place of the path; a
    // file that cannot tell it is never removed by a discard, nor updated.
    m_madeFile.Hold(m_target.file());
  }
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
  return KV_OK;
}

int CKvJP2OutputFile::PublishTarget() {
  if (m_bHoldsFrame) return KV_OK;
  // Every frame begun may have been discarded again.
  if (m_target.codestream_count() == 0) return KV_ERR_JP2_NO_CODESTREAM;
  if (!m_sStagingPath.IsEmpty()) {
    // Checked when the frame began, and again in the one step that names
    // the file: whatever came to a free path meanwhile is left alone.
    const int rc = m_bPathWasFree ? KV_PlaceNewFile(m_sStagingPath, m_sFilePath)
                                  : KV_ReplaceFile(m_sStagingPath, m_sFilePath);
    if (rc != KV_OK) return rc;
    m_sStagingPath = CKvStringW();
    // The file at the path is replaced; what an earlier writer journalled
    // for it is obsolete.
    DropStaleJournalRecords();
  }
  m_bHoldsFrame = true;
  return KV_OK;
}

void CKvJP2OutputFile::AbandonTarget() {
  m_codestream.reset();
  m_uiCurrentSeq = 0;
  m_bFrameBegun = false;
  m_validTiles = kdu_dims{};
  m_iTileX = 0;
  m_iTileY = 0;
  if (!m_bTargetOpened) return;
  m_target.abandon();
  m_madeFile.Release();
  KV_BoxMapClear(&m_boxMap);
  if (!m_sStagingPath.IsEmpty()) KV_DeleteFile(m_sStagingPath, false);
  m_sStagingPath = CKvStringW();
  if (m_pTargetBuffer != nullptr) m_pTargetBuffer->SetSize(0);
  m_bTargetOpened = false;
}

// One encoder codes every code-stream of the writer and keeps its buffers
// from frame to frame; OpenJPEG's own codec is made anew for each
// code-stream, as it must be.
int CKvJP2OutputFile::BeginCodestream() {
  if (!m_codestream) m_codestream = KV_GetJ2kCodec()->create_encoder();
  if (!m_codestream) return KV_ERR_NOT_SUPPORTED;
  const int rc = m_codestream->create(m_siz, &m_target);
  if (rc != KV_OK) m_codestream.reset();
  return rc;
}

int CKvJP2OutputFile::CheckFrameOrder(uint32_t seq, bool* next) const {
  *next = m_uiCurrentSeq != UINT32_MAX && seq == m_uiCurrentSeq + 1;
  return seq == m_uiCurrentSeq || *next ? int(KV_OK) : int(KV_ERR_JP2_FRAME_ORDER);
}

bool CKvJP2OutputFile::HasPendingTiles() const {
  return m_iTileY >= m_validTiles.pos.y &&
         int64_t(m_iTileY) < int64_t(m_validTiles.pos.y) + m_validTiles.size.y;
}

// A frame that begins must follow a whole frame (next) or be the first of
// a writer that has begun none, and the target must be open for it.
int CKvJP2OutputFile::CheckFrameStart(bool next) const {
  if (next) {
    if (!m_target.exists()) return KV_ERR_JP2_NO_CODESTREAM;
    if (HasPendingTiles()) return KV_ERR_JP2_TILES_MISSING;
    // Every frame before it must be in the file.
    return m_bFrameBegun ? int(KV_OK) : int(KV_ERR_JP2_FRAME_ORDER);
  }
  // A frame is coded once: a second call for it is refused.
  if (m_bFrameBegun) {
    if (!m_target.exists()) return KV_ERR_JP2_NO_CODESTREAM;
    return HasPendingTiles() ? KV_ERR_JP2_TILES_MISSING : KV_ERR_JP2_FRAME_ORDER;
  }
  return TargetClosed() ? int(KV_ERR_JP2_NO_CODESTREAM) : int(KV_OK);
}

bool CKvJP2OutputFile::TargetClosed() const {
  return m_bTargetOpened && !m_target.exists();
}

// Opens the code-stream of frame seq, once CheckFrameStart passed: the
// target on the first frame, a new code-stream box on every later one.
int CKvJP2OutputFile::BeginFrame(uint32_t seq) {
  if (!m_target.exists()) {
    const int rc = OpenTargetForFirstFrame();
    if (rc != KV_OK) return rc;
  } else if (m_target.header_written()) {
    // The first code-stream box opens with the first bytes written; any
    // later one here.
    m_target.next();
  }
  const int rc = BeginCodestream();
  if (rc != KV_OK) {
    // Nothing of the frame may stay in the file.
    if (m_target.header_written()) {
      const int64_t cut = m_target.discard_codestreams(m_target.codestream_count() - 1);
      if (cut >= 0) KV_BoxMapDropFrom(&m_boxMap, cut);
    }
    return rc;
  }
  m_uiCurrentSeq = seq;
  m_bFrameBegun = true;
  m_validTiles = m_codestream->get_valid_tiles();
  m_iTileX = m_validTiles.pos.x;
  m_iTileY = m_validTiles.pos.y;
  return KV_OK;
}

void CKvJP2OutputFile::DropFailedFrame(uint64_t firstCodestream, uint32_t seq, bool begun) {
  if (!m_bHoldsFrame) {
    AbandonTarget();
    return;
  }
  m_codestream.reset();
  m_uiCurrentSeq = seq;
  m_bFrameBegun = begun;
  m_iTileX = m_validTiles.pos.x;
  m_iTileY = m_validTiles.pos.y + m_validTiles.size.y;
  if (!m_target.exists()) return;
  try {
    const int64_t cut = m_target.discard_codestreams(firstCodestream);
    if (cut >= 0) KV_BoxMapDropFrom(&m_boxMap, cut);
  } catch (const CKvJP2ErrorException&) {
    // The file could not be cut either; the failure already reported says
    // enough.
  }
}

double CKvJP2OutputFile::TileFraction(const kdu_dims& tile) const {
  const double area = double(m_attributes.uiWidth) * double(m_attributes.uiHeight);
  if (area <= 0) return 1.0;
  const double done = double(tile.pos.y) * m_attributes.uiWidth +
                      double(tile.pos.x) * tile.size.y + double(tile.area());
  return std::min(1.0, done / area);
}

void CKvJP2OutputFile::FrameProgress::Report(double fraction) {
  if (callback != nullptr && !stopped) stopped = callback(base + share * fraction, user);
}

int CKvJP2OutputFile::EncodeTile(kdu_coords tile, const uint8_t* data, int64_t rowBytes,
                                 uint32_t components) {
  // Pixels hold their samples in reverse component order.
  std::array<int32_t, 3> offsets{};
  if (components == 0 || components > offsets.size()) return KV_ERR_NOT_SUPPORTED;
  for (uint32_t c = 0; c < components; ++c) offsets[c] = int32_t(components - 1 - c);
  SKvJ2kTileSamples samples;
  samples.iPixelGap = int32_t(components);
  samples.pComponentOffsets = offsets.data();
  std::vector<uint8_t> blank;
  if (data != nullptr) {
    samples.pData = data;
    samples.iRowGap = rowBytes;
  } else {
    // One row of zeros serves every row of the tile.
    const kdu_dims dims = m_codestream->get_tile_dims(tile);
    blank.assign(size_t(dims.size.x) * components * (m_attributes.uiBpcInMemory > 8 ? 2 : 1), 0);
    samples.pData = blank.data();
    samples.iRowGap = 0;
  }
  return m_codestream->write_tile(tile, samples);
}

int CKvJP2OutputFile::FinishCodestream() {
  const int rc = m_codestream->flush();
  m_iTileX = m_validTiles.pos.x;
  m_iTileY = m_validTiles.pos.y + m_validTiles.size.y;
  return rc;
}

// Codes the whole frame held in data, whose pixels hold components samples,
// into the code-stream begun. Once the callback asked to stop, the tiles
// left are coded blank: the code-stream is complete either way.
int CKvJP2OutputFile::EncodeCodestream(const uint8_t* data, uint32_t components, int64_t rowBytes,
                                       FrameProgress& progress) {
  const int64_t pixelBytes = int64_t(components) * (m_attributes.uiBpcInMemory > 8 ? 2 : 1);
  for (int32_t ty = 0; ty < m_validTiles.size.y; ++ty) {
    for (int32_t tx = 0; tx < m_validTiles.size.x; ++tx) {
      const kdu_coords index{m_validTiles.pos.y + ty, m_validTiles.pos.x + tx};
      const kdu_dims tile = m_codestream->get_tile_dims(index);
      const uint8_t* first =
          progress.stopped || data == nullptr
              ? nullptr
              : data + int64_t(tile.pos.y) * rowBytes + int64_t(tile.pos.x) * pixelBytes;
      const int rc = EncodeTile(index, first, rowBytes, components);
      if (rc != KV_OK) return rc;
      progress.Report(TileFraction(tile));
    }
  }
  return FinishCodestream();
}

int CKvJP2OutputFile::CompletePendingTiles() {
  if (!m_codestream || !HasPendingTiles()) return KV_OK;
  for (; HasPendingTiles(); ++m_iTileY, m_iTileX = m_validTiles.pos.x)
    for (; m_iTileX < m_validTiles.pos.x + m_validTiles.size.x; ++m_iTileX) {
      const int rc = EncodeTile({m_iTileY, m_iTileX}, nullptr, 0, m_attributes.uiComp);
      if (rc != KV_OK) return rc;
    }
  return FinishCodestream();
}

uint64_t CKvJP2OutputFile::GetPlaneRowBytes() const {
  return jp2_output_frames::RowBytes(m_attributes.uiWidth, m_attributes.uiBpcInMemory,
                                     PlaneComponents());
}

int CKvJP2OutputFile::FlushData(uint32_t seq, const uint8_t* data, KvJP2EncodeProgress progress,
                                void* user) {
  if (data == nullptr) return KV_ERR_ARGUMENT;
  if (!m_maker.IsThisProcess()) return KV_ERR_INVALID_DATA;
  bool next = false;
  int rc = CheckFrameOrder(seq, &next);
  if (rc == KV_OK) rc = CheckFrameStart(next);
  const uint32_t virtualComponents = PlaneComponents();
  const bool split = virtualComponents != m_attributes.uiComp;
  const uint64_t rowBytes = GetPlaneRowBytes();
  if (rc == KV_OK && !FitsSignificantBits(data, rowBytes, m_attributes.uiHeight,
                                          uint64_t(m_attributes.uiWidth) * virtualComponents))
    rc = KV_ERR_INVALID_DATA;
  // A call refused on its checks leaves the writer as it was.
  if (rc != KV_OK) return rc;
  m_bUntouched = false;
  m_bFramesHandedOver = true;
  const uint32_t previousSeq = m_uiCurrentSeq;
  const bool previousBegun = m_bFrameBegun;
  const uint64_t firstCodestream = m_target.exists() ? m_target.codestream_count() : 0;
  FrameProgress report{progress, user};
  try {
    rc = BeginFrame(seq);
    if (rc != KV_OK) {
      if (!previousBegun && !m_bHoldsFrame) AbandonTarget();
      return rc;
    }
    const uint32_t bits = m_attributes.uiBpcInMemory;
    if (!split) {
      rc = EncodeCodestream(
          data, m_attributes.uiComp,
          int64_t(jp2_output_frames::RowBytes(m_attributes.uiWidth, bits, m_attributes.uiComp)),
          report);
    } else {
      const uint64_t planeRow = jp2_output_frames::RowBytes(m_attributes.uiWidth, bits, 1);
      std::vector<uint8_t> plane(size_t(planeRow * m_attributes.uiHeight));
      report.share = 1.0 / virtualComponents;
      for (uint32_t k = 0; k < virtualComponents && rc == KV_OK; ++k) {
        report.base = double(k) / virtualComponents;
        // After a stop the components left get blank code-streams.
        if (!report.stopped)
          rc = ExtractComponent(plane.data(), k, data, m_attributes.uiWidth,
                                m_attributes.uiHeight, bits, virtualComponents);
        if (rc == KV_OK && k > 0) {
          m_target.next();
          rc = BeginCodestream();
        }
        if (rc == KV_OK)
          rc = EncodeCodestream(report.stopped ? nullptr : plane.data(), 1, int64_t(planeRow),
                                report);
      }
    }
    // The first whole frame puts the file in place.
    if (rc == KV_OK) rc = PublishTarget();
    if (rc != KV_OK) {
      DropFailedFrame(firstCodestream, previousSeq, previousBegun);
      return rc;
    }
    return report.stopped ? KV_ERR_NO_MORE : KV_OK;
  } catch (const CKvJP2ErrorException& e) {
    DropFailedFrame(firstCodestream, previousSeq, previousBegun);
    return e.GetCode() != KV_OK ? e.GetCode() : KV_ERR_INVALID_DATA;
  } catch (const std::bad_alloc&) {
    DropFailedFrame(firstCodestream, previousSeq, previousBegun);
    return KV_ERR_NO_MEMORY;
  }
}

int CKvJP2OutputFile::FlushTileData(uint32_t seq, uint32_t tileX, uint32_t tileY,
                                    const uint8_t* data, KvJP2EncodeProgress progress,
                                    void* user) {
  if (data == nullptr) return KV_ERR_ARGUMENT;
  if (!m_maker.IsThisProcess()) return KV_ERR_INVALID_DATA;
  // Once Finalize closed the target no tile is expected.
  if (TargetClosed()) return KV_ERR_JP2_NO_CODESTREAM;
  bool next = false;
  int rc = CheckFrameOrder(seq, &next);
  // The tile is checked first, against the tile the writer expects: the
  // next one of a frame begun tile by tile and not whole, else the first
  // one of a frame.
  const bool continues = rc == KV_OK ? !next && m_bFrameBegun : HasPendingTiles();
  const bool expected =
      continues ? HasPendingTiles() && int64_t(tileX) == m_iTileX && int64_t(tileY) == m_iTileY
                : tileX == 0 && tileY == 0;
  if (!expected) return KV_ERR_JP2_TILE_ORDER;
  if (rc != KV_OK) return rc;
  const uint32_t virtualComponents = PlaneComponents();
  if (virtualComponents != m_attributes.uiComp) return KV_ERR_NOT_SUPPORTED;
  const bool begins = !continues;
  if (begins) rc = CheckFrameStart(next);
  const SKvImageAttributes& a = m_attributes;
  const uint64_t left = uint64_t(tileX) * a.uiTileWidth, top = uint64_t(tileY) * a.uiTileHeight;
  const uint64_t columns =
      left < a.uiWidth ? std::min<uint64_t>(a.uiTileWidth, a.uiWidth - left) : 0;
  const uint64_t rows = top < a.uiHeight ? std::min<uint64_t>(a.uiTileHeight, a.uiHeight - top) : 0;
  if (rc == KV_OK &&
      !FitsSignificantBits(data, jp2_output_frames::RowBytes(columns, a.uiBpcInMemory, a.uiComp),
                           rows, columns * a.uiComp))
    rc = KV_ERR_INVALID_DATA;
  // A call refused on its checks leaves the writer as it was.
  if (rc != KV_OK) return rc;
  m_bUntouched = false;
  m_bFramesHandedOver = true;

  // A failure drops the whole frame, the tiles coded before included.
  const uint32_t previousSeq = begins ? m_uiCurrentSeq : (seq > 0 ? seq - 1 : 0);
  const bool previousBegun = begins ? m_bFrameBegun : seq > 0;
  const uint64_t firstCodestream =
      !m_target.exists() ? 0 : m_target.codestream_count() - (begins ? 0 : 1);
  FrameProgress report{progress, user};
  try {
    if (begins) {
      rc = BeginFrame(seq);
      if (rc != KV_OK) {
        if (!previousBegun && !m_bHoldsFrame) AbandonTarget();
        return rc;
      }
    }
    const kdu_coords index{int32_t(tileY), int32_t(tileX)};
    const kdu_dims tile = m_codestream->get_tile_dims(index);
    rc = EncodeTile(index, data,
                    int64_t(jp2_output_frames::RowBytes(uint64_t(tile.size.x),
                                                        m_attributes.uiBpcInMemory,
                                                        m_attributes.uiComp)),
                    m_attributes.uiComp);
    if (rc == KV_OK) {
      report.Report(TileFraction(tile));
      if (++m_iTileX >= m_validTiles.pos.x + m_validTiles.size.x) {
        m_iTileX = m_validTiles.pos.x;
        ++m_iTileY;
      }
      if (!HasPendingTiles()) rc = FinishCodestream();
      if (rc == KV_OK && !HasPendingTiles()) rc = PublishTarget();
    }
    if (rc != KV_OK) {
      DropFailedFrame(firstCodestream, previousSeq, previousBegun);
      return rc;
    }
    return report.stopped ? KV_ERR_NO_MORE : KV_OK;
  } catch (const CKvJP2ErrorException& e) {
    DropFailedFrame(firstCodestream, previousSeq, previousBegun);
    return e.GetCode() != KV_OK ? e.GetCode() : KV_ERR_INVALID_DATA;
  } catch (const std::bad_alloc&) {
    DropFailedFrame(firstCodestream, previousSeq, previousBegun);
    return KV_ERR_NO_MEMORY;
  }
}
