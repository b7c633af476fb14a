#include "jp2/jp2_input_file.h"

#include <algorithm>
#include <new>

#include "base/result_codes.h"
#include "jp2/box_map.h"
#include "jp2/jp2_error.h"
#include "jp2/kdu_region_decompressor.h"
#include "nd2/file_io.h"

namespace {

// Points of the image a tile holds on average, at most, for its decoding to
// gain nothing from threads.
constexpr uint64_t kKvJP2SmallTilePoints = 64 * 64;

// The decoder's codes as this reader reports them: a depth or size beyond
// what is supported is -2, a damaged code-stream -9.
int Jp2InputCodestreamCode(int code) {
  switch (code) {
    case KV_OK:
    case KV_ERR_NO_MEMORY:
      return code;
    case KV_ERR_NOT_SUPPORTED:
    case KV_ERR_UNSUPPORTED_ID:
      return KV_ERR_NOT_SUPPORTED;
    default:
      return KV_ERR_INVALID_DATA;
  }
}

}  // namespace

CKvJP2InputFile::CKvJP2InputFile(IKvImageFormat* format, SKvJP2InputLayout& layout)
    : m_sFilePath(layout.sFilePath),
      m_pSourceBuffer(layout.pSourceBuffer),
      m_pFormat(format),
      m_uiSequenceCount(layout.uiSequenceCount),
      m_pBoxMap(layout.pBoxMap),
      m_bJP2(layout.bJP2) {
  layout.pBoxMap = nullptr;
}

CKvJP2InputFile::~CKvJP2InputFile() {
  CloseCodestream();
  KV_BoxMapFree(m_pBoxMap);
  KV_BoxMapFree(m_pScanMap);
}

int CKvJP2InputFile::Create(IKvImageFormat* format, SKvJP2InputLayout layout,
                            CKvJP2InputFile** out) {
  if (out == nullptr) {
    KV_BoxMapFree(layout.pBoxMap);
    return KV_ERR_ARGUMENT;
  }
  *out = nullptr;
  CKvJP2InputFile* file = new (std::nothrow) CKvJP2InputFile(format, layout);
  if (file == nullptr) {
    KV_BoxMapFree(layout.pBoxMap);
    return KV_ERR_NO_MEMORY;
  }
  int result = file->ReadCodestreamHeader();
  if (result == KV_OK) {
    const uint8_t headerBits = file->m_attributes.uiBpcSignificant;
    if (layout.uiVirtualComponents != 0) file->m_uiVirtualComponents = layout.uiVirtualComponents;
    if (layout.uiBpcSignificant != 0) file->m_attributes.uiBpcSignificant = layout.uiBpcSignificant;
    // The layout counts frames; Settle counts code-streams.
    const uint64_t codestreams = uint64_t(layout.uiSequenceCount) *
                                 (file->SplitComponents() ? file->m_uiVirtualComponents : 1);
    result = codestreams <= UINT32_MAX ? file->Settle(uint32_t(codestreams), headerBits)
                                       : KV_ERR_INVALID_DATA;
  }
  return Adopt(file, result, out);
}

int CKvJP2InputFile::OpenCodestream(uint32_t index, const SKvJ2kDecodeLimits& limits) {
  if (m_bHeaderKept && index == 0) {
    m_bHeaderKept = false;
    return KV_OK;
  }
  CloseCodestream();
  try {
    if (m_bJP2) {
      if (m_pSourceBuffer != nullptr)
        m_jp2Source.open(m_pSourceBuffer, index);
      else
        m_jp2Source.open(static_cast<const wchar_t*>(m_sFilePath), index,
                         m_pBoxMap != nullptr ? m_pBoxMap : m_pScanMap, false);
      if (!m_jp2Source.exists()) return KV_ERR_JP2_NO_CODESTREAM;
      m_pSource = &m_jp2Source;
    } else {
      if (index != 0) return KV_ERR_JP2_NO_CODESTREAM;
      if (m_pSourceBuffer != nullptr) {
        m_rawSource.set_byte_array(m_pSourceBuffer);
      } else {
        FILE* file = nullptr;
        if (KV_OpenFile(static_cast<const wchar_t*>(m_sFilePath), KV_FILE_READ, 0, 0, &file) !=
            KV_OK)
          return KV_ERR_JP2_NO_CODESTREAM;
        m_rawSource.set_file(file);
      }
      m_pSource = &m_rawSource;
    }
    m_codestream = KV_GetJ2kCodec()->create_decoder();
    if (m_codestream == nullptr) {
      CloseCodestream();
      return KV_ERR_NO_MEMORY;
    }
    const int result = m_codestream->open(m_pSource, limits);
    if (result != KV_OK) {
      CloseCodestream();
      return Jp2InputCodestreamCode(result);
    }
  } catch (const CKvJP2ErrorException& e) {
    CloseCodestream();
    return e.GetCode() == KV_ERR_JP2_NO_CODESTREAM ? e.GetCode() : KV_ERR_INVALID_DATA;
  } catch (const std::bad_alloc&) {
    CloseCodestream();
    return KV_ERR_NO_MEMORY;
  }
  return KV_OK;
}

void CKvJP2InputFile::CloseCodestream() {
  m_bHeaderKept = false;
  m_codestream.reset();
  if (m_pSource != nullptr) m_pSource->close();
  m_pSource = nullptr;
}

int CKvJP2InputFile::ReadCodestreamHeader() {
  SKvJ2kDecodeLimits headerOnly;
  headerOnly.iMaxThreads = 1;
  const int opened = OpenCodestream(0, headerOnly);
  if (opened != KV_OK) return opened;
  // The components a frame delivers, as its decoding will map them.
  kdu_channel_mapping mapping;
  if (!m_bJP2) {
    mapping.configure(*m_codestream);
  } else if (!mapping.configure(m_jp2Source, *m_codestream)) {
    CloseCodestream();
    return KV_ERR_INVALID_DATA;
  }
  const kdu_dims dims = m_codestream->get_dims(-1);
  const int32_t depth = mapping.get_bit_depth(*m_codestream);
  const kdu_dims tile = m_codestream->get_tile_dims({0, 0});
  const kdu_dims tiles = m_codestream->get_valid_tiles();
  m_attributes.uiWidth = uint32_t(dims.size.x);
  m_attributes.uiHeight = uint32_t(dims.size.y);
  m_attributes.uiComp = uint32_t(mapping.num_channels);
  m_attributes.ePixelType = mapping.get_signed(*m_codestream) ? KV_PIXEL_TYPE_SIGNED_OFFSET : 0;
  m_uiVirtualComponents = m_attributes.uiComp;
  m_attributes.uiBpcSignificant = uint8_t(depth);
  m_attributes.uiBpcInMemory = uint8_t(depth <= 8 ? 8 : (depth + 7) / 8 * 8);
  m_attributes.uiTileWidth = uint32_t(tile.size.x);
  m_attributes.uiTileHeight = uint32_t(tile.size.y);
  // Lossy coding is described as the writers take it: the coded size as a
  // fraction of the samples' size in memory.
  m_attributes.eCompression = m_codestream->get_reversible() ? 0 : 1;
  m_attributes.dCompressionParam = 0;
  if (m_attributes.eCompression == 1) {
    const double raw = double(m_attributes.uiWidth) * m_attributes.uiHeight *
                       m_attributes.uiComp * (m_attributes.uiBpcInMemory / 8);
    const int64_t coded = m_codestream->get_codestream_bytes();
    m_attributes.dCompressionParam =
        coded > 0 && raw > 0 ? std::clamp(double(coded) / raw, 0.000001, 1.0) : 1.0;
  }
  // The codec's header costs it time and memory for every tile: the first
  // read of code-stream 0 decodes through the header read here when the
  // codec's own threads, which were not started for it, would not speed
  // that read up; tiles of a few thousand points are too little work for
  // them (many such tiles are decoded side by side on threads started for
  // the read).
  // An in-memory file is read at the position its metadata reads move, so
  // its code-stream is opened afresh.
  const uint64_t points = uint64_t(dims.size.x) * uint64_t(dims.size.y);
  const bool smallTiles = points <= kKvJP2SmallTilePoints * uint64_t(tiles.area());
  m_bHeaderKept = m_pSourceBuffer == nullptr && (smallTiles || KV_GetJ2kDecodeThreads() == 1);
  if (!m_bHeaderKept) CloseCodestream();
  return KV_OK;
}

int CKvJP2InputFile::GetImageAttributes(SKvImageAttributes* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = m_attributes;
  out->uiComp = m_uiVirtualComponents;
  // Computed in 64 bits: a row too long for the field leaves it 0, which no
  // caller can size a buffer from.
  const uint64_t row =
      ((uint64_t(out->uiComp) * out->uiWidth * out->uiBpcInMemory + 7) / 8 + 3) & ~uint64_t(3);
  out->uiWidthBytes = row <= UINT32_MAX ? uint32_t(row) : 0;
  out->uiSequenceCount = m_uiSequenceCount;
  return KV_OK;
}

bool CKvJP2InputFile::FirstCodestreamOf(uint32_t seq, uint32_t* index) const {
  const uint64_t first = SplitComponents() ? uint64_t(seq) * m_uiVirtualComponents : seq;
  if (first > UINT32_MAX) return false;
  *index = uint32_t(first);
  return true;
}
