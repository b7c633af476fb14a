// The version 2 writer: planes with their time prefix, whole or row by row.

#include <algorithm>

#include "base/result_codes.h"
#include "nd2/nd2_attributes.h"
#include "nd2/nd2_chunk_names.h"
#include "nd2/nd2_output_file_v02.h"
#include "nd2/nd2_plane_chunk.h"

using namespace kv::detail;

int CKvND2OutputFile_V02::PreparePlane(uint32_t seq, uint64_t* planeBytes, uint8_t prefix[8]) {
  // The plane's layout is that of the attributes the file ends with: they
  // are normalised before the first plane, and stored then when no count
  // was given (else Finalize stores them with the count).
  NormalizeAttributesForWriting(&m_sAttributes);
  const SKvImageAttributes& a = m_sAttributes;
  if (CheckAttributesForReading(a, StoresPixelType()) != KV_OK) return KV_ERR_INVALID_DATA;
  if (a.uiSequenceCount == 0) WriteImageAttributes();
  *planeBytes = PlaneBytes(a);
  // The container takes chunks of up to 4 GiB from a caller's buffer.
  if (*planeBytes > UINT32_MAX - kPlaneTimePrefixSize) return KV_ERR_NOT_SUPPORTED;
  m_sAttributes.uiSequenceCount = std::max(a.uiSequenceCount, seq == UINT32_MAX ? seq : seq + 1);
  bool added = false;
  EncodePlaneTime(m_times.TakeForPlane(seq, &added), prefix);
  if (added) m_bAcqTimesWritten = false;
  return KV_OK;
}

uint64_t CKvND2OutputFile_V02::GetPlaneRowBytes() const {
  // The layout PreparePlane gives the next plane.
  SKvImageAttributes a = m_sAttributes;
  NormalizeAttributesForWriting(&a);
  return a.uiWidthBytes;
}

int CKvND2OutputFile_V02::FlushData(uint32_t seq, const void* plane) {
  if (plane == nullptr) return KV_ERR_ARGUMENT;
  uint64_t planeBytes = 0;
  uint8_t prefix[kPlaneTimePrefixSize];
  int rc = PreparePlane(seq, &planeBytes, prefix);
  if (rc != KV_OK) return rc;
  const std::string name = ImageDataSeqChunkName(seq);
  const auto* body = static_cast<const uint8_t*>(plane);
  uint64_t bodyBytes = planeBytes;
  if (m_sAttributes.eCompression == 0) {
    rc = CompressPlane(plane, planeBytes, m_sAttributes.dCompressionParam, &m_compressed);
    if (rc != KV_OK) return KV_ERR_NO_MEMORY;
    body = static_cast<const uint8_t*>(m_compressed.GetData());
    bodyBytes = m_compressed.GetSize();
    if (bodyBytes > UINT32_MAX) return KV_ERR_NOT_SUPPORTED;
  }
  rc = m_fileChunker.WriteChunk(prefix, kPlaneTimePrefixSize, body,
                                static_cast<uint32_t>(bodyBytes), name.c_str());
  if (rc == KV_OK) m_bHoldsPlane = true;
  return rc;
}

int CKvND2OutputFile_V02::WriteImageRow(uint32_t seq, uint32_t row, const void* rowData) {
  if (rowData == nullptr) return KV_ERR_ARGUMENT;
  if (m_sAttributes.eCompression != 2) return KV_ERR_NOT_SUPPORTED;
  const std::string name = ImageDataSeqChunkName(seq);
  const auto* data = static_cast<const uint8_t*>(rowData);
  if (row == 0) {
    uint64_t planeBytes = 0;
    uint8_t prefix[kPlaneTimePrefixSize];
    int rc = PreparePlane(seq, &planeBytes, prefix);
    if (rc != KV_OK) return rc;
    rc = m_fileChunker.WriteChunkStream(prefix, kPlaneTimePrefixSize, data,
                                        m_sAttributes.uiWidthBytes, planeBytes,
                                        m_sAttributes.uiHeight == 1, name.c_str());
    if (rc == KV_OK) m_bHoldsPlane = true;
    return rc;
  }
  if (row >= m_sAttributes.uiHeight) return KV_ERR_ARGUMENT;
  return m_fileChunker.WriteChunkStream(nullptr, 0, data, m_sAttributes.uiWidthBytes,
                                        PlaneBytes(m_sAttributes),
                                        row + 1 == m_sAttributes.uiHeight, name.c_str());
}
