// The version 2 reader: picture metadata from the stored template and the
// acquisition times of every sequence.

#include <cmath>
#include <string>

#include "base/kv_string.h"
#include "base/lite_variant_reader.h"
#include "base/result_codes.h"
#include "base/variant.h"
#include "nd2/nd2_acq_times.h"
#include "nd2/nd2_attributes.h"
#include "nd2/nd2_chunk_names.h"
#include "nd2/nd2_input_file_v02.h"

using namespace kv::detail;

int CKvND2InputFile_V02::GetPictureMetadata(uint32_t seq, SKvPictureMetadata* out) {
  return ReadPictureMetadata(seq, out, false);
}

int CKvND2InputFile_V02::GetSequenceAcqTime(uint32_t seq, double* out) {
  return ReadSequenceAcqTime(seq, out, false);
}

int CKvND2InputFile_V02::ReadTemplate(bool lite) {
  if (m_uiTotalSeqCount == 0) {
    SKvImageAttributes scratch{};
    GetImageAttributes(&scratch);
  }
  // A version 3 file without sequences has no record to look for: the
  // template stays as it is. Version 2 reports the record missing.
  if (m_uiTotalSeqCount == 0) return lite ? KV_OK : KV_ERR_NOT_PRESENT;
  // A search that found nothing is not repeated for every sequence.
  if (m_uiTemplateSearchCount == m_uiTotalSeqCount && m_iTemplateMissing != KV_OK)
    return m_iTemplateMissing;
  // The record of the lowest sequence below the count, found among the
  // names the file holds (the count comes from the file and may be huge).
  bool found = false;
  uint32_t lowest = 0;
  CKvStringA name;
  std::string after;
  while (m_fileChunker.GetNextChunkName(&name, after.c_str()) == KV_OK) {
    after = name.GetString();
    uint32_t seq = 0;
    if (ParseImageMetadataSeqChunkName(after, lite, &seq) && seq < m_uiTotalSeqCount &&
        (!found || seq < lowest)) {
      found = true;
      lowest = seq;
    }
  }
  if (found) {
    const std::string chunk = ImageMetadataSeqChunkName(lowest, lite);
    // Every plane holds at least one component: a record claiming more
    // planes than the image has components is damaged, and its planes are
    // not allocated.
    const uint32_t maxPlanes = m_bPlaneLayoutKnown ? m_planeLayout.uiComp : kMaxPlaneComponents;
    SKvPictureMetadata decoded;
    int rc = KV_OK;
    if (lite) {
      CKvLiteVariantR reader;
      rc = ReadLiteChunk(chunk.c_str(), &reader);
      if (rc == KV_OK) rc = KV_PictureMetadataFromLiteVariant(&decoded, &reader, maxPlanes);
    } else {
      CKvVariant tree;
      tree.EnableTypeChange(true);
      rc = ReadXmlChunk(chunk.c_str(), &tree);
      if (rc == KV_OK) rc = KV_PictureMetadataFromVariant(&decoded, &tree, maxPlanes);
    }
    if (rc == KV_OK) rc = m_sPictureMetadata = decoded;
    if (rc != KV_OK) return rc;
    m_bTemplateRead = true;
    return KV_OK;
  }
  m_uiTemplateSearchCount = m_uiTotalSeqCount;
  m_iTemplateMissing = KV_ERR_NOT_PRESENT;
  return m_iTemplateMissing;
}

int CKvND2InputFile_V02::ReadPictureMetadata(uint32_t seq, SKvPictureMetadata* out, bool lite) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  if (!m_bTemplateRead) {
    const int rc = ReadTemplate(lite);
    if (rc != KV_OK) return rc;
  }
  const int rc = *out = m_sPictureMetadata;
  if (rc != KV_OK) return rc;
  ApplyAcqTime(seq, out);
  return KV_OK;
}

int CKvND2InputFile_V02::ReadSequenceAcqTime(uint32_t seq, double* out, bool lite) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  if (!m_bTemplateRead) {
    const int rc = ReadTemplate(lite);
    if (rc != KV_OK) return rc;
  }
  const std::vector<double>& times = AcqTimes();
  if (seq >= times.size()) {
    *out = m_sPictureMetadata.dTimeMSec;
  } else {
    *out = IsKnownAcqTime(times[seq]) ? times[seq] : kNoAcqTime;
  }
  return KV_OK;
}

const std::vector<double>& CKvND2InputFile_V02::AcqTimes() {
  if (!m_bAcqTimesLoaded) {
    CKvByteArray bytes(4096);
    std::string key;
    if (CustomDataChunkName(KvCustomDataFamily::Bytes, kAcqTimesCacheName, 0, false, &key) ==
            KV_OK &&
        ReadChunk(key.c_str(), &bytes) == KV_OK)
      m_acqTimes = DecodeAcqTimes(bytes.GetData(), bytes.GetSize());
    m_bAcqTimesLoaded = true;
  }
  return m_acqTimes;
}

void CKvND2InputFile_V02::ApplyAcqTime(uint32_t seq, SKvPictureMetadata* out) {
  const std::vector<double>& times = AcqTimes();
  if (seq >= times.size()) return;
  // An unknown time stays unknown, and nothing is computed from one.
  const double time = times[seq];
  out->dTimeMSec = IsKnownAcqTime(time) ? time : kNoAcqTime;
  out->dTimeAbsolute =
      IsKnownAcqTime(time) && IsKnownAcqTime(times[0]) ? time - times[0] : kNoAcqTime;
}
