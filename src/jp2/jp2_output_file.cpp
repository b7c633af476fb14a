/*
 * Builds CKvJP2OutputFile for a path or for an in-memory target and provides some of its smaller
 * members. These store per-frame report-object and custom-data records and journal them, split one
 * component out of an interleaved picture, and open a reader over the writer. The path constructor
 * records whether the path was already taken. For the ND format it also derives the journal path
 * and measures any journal an earlier writer left, so those bytes can be restored later. The
 * destructor finalizes only in the process that made the writer.
 */
#include "jp2/jp2_output_file.h"

#include <cstdio>

#include "base/memory.h"
#include "base/result_codes.h"
#include "imaging/pixel_dispatch.h"
#include "jp2/jp2_input_file.h"
#include "jp2/jp2_unknown_data.h"
#include "jp2/nd_documents.h"
#include "nd2/file_io.h"
#include "nd2/image_format.h"

namespace jp2_output_file {

// Rows padded to 4 bytes, computed in 64 bits; 0 when a row would not fit
// the kernels' 32-bit row length.
uint32_t PaddedRowBytes(uint64_t bits, uint64_t width, uint64_t comps) {
  // For example, 12 bits, width 101 and 3 components give 3636 bits, 454 bytes after the
  // truncating division, and 456 after rounding up to a multiple of 4.
  const uint64_t bytes = (bits * width * comps / 8 + 3) & ~uint64_t(3);
  return bytes <= UINT32_MAX ? uint32_t(bytes) : 0;
}

bool IsNdFormat(IKvImageFormat* format) {
  CKvStringA id;
  // Only the id "NDIM" selects ND mode; a null format or a failed id query counts as not ND.
  return format != nullptr && format->GetFormatID(&id) == KV_OK && id == "NDIM";
}

}  // namespace jp2_output_file

CKvJP2OutputFile::CKvJP2OutputFile(IKvImageFormat* format, const CKvStringW& path)
    : m_pFormat(format), m_sFilePath(path) {
  InitMembers();
  // Because taken starts true, m_bPathWasFree is set only when KV_CheckWritableTarget clears it.
  bool taken = true;
  KV_CheckWritableTarget(path, &taken);
  m_bPathWasFree = !taken;
  if (jp2_output_file::IsNdFormat(format) && !path.IsEmpty()) {
    m_bJournal = true;
    m_sJournalPath = path;
    m_sJournalPath += L".endmeta";
    // A journal left by an earlier writer protects metadata that exists
    // nowhere else; it goes only once Finalize has written that metadata.
    FILE* journal = nullptr;
    if (OpenJournal(false, &journal) == KV_OK) {
      uint64_t stale = 0;
      // This size is what RestoreJournal cuts back to, so an earlier writer's records survive a
      // discard.
      if (KV_GetFileSize(journal, &stale) == KV_OK) m_uiStaleJournalBytes = stale;
      KV_CloseFile(journal);
    }
  }
}

CKvJP2OutputFile::CKvJP2OutputFile(IKvImageFormat* format, CKvByteArray* target)
    : m_pFormat(format), m_pTargetBuffer(target) {
  InitMembers();
  m_attributes.uiSequenceCount = 1;
}

void CKvJP2OutputFile::InitMembers() {
  m_attributes.ePixelType = 1;
  m_attributes.uiSequenceCount = 0;
}

CKvJP2OutputFile::~CKvJP2OutputFile() {
  // A forked child's copy only lets go of its copies of the open files.
  if (m_maker.IsThisProcess()) {
    Finalize();
    // A first frame that never became whole leaves nothing behind.
    if (!m_bHoldsFrame) AbandonTarget();
  }
  // The encoder, the box map and the unknown-data reference are released in every process,
  // including a forked child's copy.
  m_codestream.reset();
  KV_BoxMapClear(&m_boxMap);
  if (m_pUnknownData != nullptr) m_pUnknownData->Release();
}

int CKvJP2OutputFile::SetReportObjectsSeq(uint32_t seq, const CKvStringW& xml) {
  m_bUntouched = false;
  // The list grows to reach seq: seq 5 in an empty list makes 6 records, the unset ones left
  // default.
  if (m_reportObjectsSeq.size() <= seq) m_reportObjectsSeq.resize(size_t(seq) + 1);
  SKvJP2ReportObjectsRecord& record = m_reportObjectsSeq[seq];
  record.xml = xml;
  record.uiState = KV_JP2_DOC_VALUES;
  Journal([&](CKvStringA& document) {
    KV_JP2ReportObjectsSeqDocument(document, seq, record, nullptr);
  });
  return KV_OK;
}

int CKvJP2OutputFile::SetCustomDataVarSeq(const wchar_t* name, uint32_t seq,
                                          const CKvVariant* value) {
  if (name == nullptr || *name == 0 || value == nullptr) return KV_ERR_ARGUMENT;
  // A value deeper than its readers read is not stored.
  if (value->NestsDeeperThan(kv::kVariantMaxDepth)) return KV_ERR_INVALID_DATA;
  m_bUntouched = false;
  CKvStringW repaired(name);
  // The name is repaired before the lookup, so the record and its journal document both use the
  // repaired name.
  CKvVariant::MakeValidName(repaired);
  SKvJP2CustomDataVarSeqItem* item = &CustomDataVarSeqItem(repaired, seq);
  // Type changes are allowed only for this assignment; the item's earlier setting is restored
  // afterwards.
  const bool previous = item->value.EnableTypeChange(true);
  item->value.AssignValue(*value);
  item->value.SetName(value->GetName());
  item->value.EnableTypeChange(previous);
  item->uiState = KV_JP2_DOC_VALUES;
  Journal([&](CKvStringA& document) {
    KV_JP2CustomDataVarSeqDocument(document, nullptr, repaired, seq, item->value);
  });
  return KV_OK;
}

int CKvJP2OutputFile::ExtractComponent(uint8_t* dst, uint32_t comp, const uint8_t* src,
                                       uint32_t width, uint32_t height, uint32_t bits,
                                       uint32_t comps) {
  const uint32_t dstRow = jp2_output_file::PaddedRowBytes(bits, width, 1);
  const uint32_t srcRow = jp2_output_file::PaddedRowBytes(bits, width, comps);
  const uint64_t pixels = uint64_t(width) * height;
  // A picture of zero pixels passes even if a row length overflowed. Otherwise a row over 32 bits,
  // or more than UINT32_MAX pixels, is refused.
  if ((dstRow == 0 || srcRow == 0 || pixels > UINT32_MAX) && pixels != 0) return KV_ERR_ARGUMENT;
  return KV_ExtractComponent(dst, dstRow, src, comps, srcRow, comp, bits, width, uint32_t(pixels));
}

int CKvJP2OutputFile::CreateInputFile(int32_t, IKvInputImageFile** inOut, void* experiment) {
  if (inOut == nullptr) return KV_ERR_ARGUMENT;
  *inOut = nullptr;
  CKvJP2InputFile* reader = nullptr;
  const int result = CKvJP2InputFile::OpenOverWriter(
      this, static_cast<const SKvExperiment*>(experiment), &reader);
  // Every failure other than out-of-memory is reported as invalid data.
  if (result != KV_OK) return result == KV_ERR_NO_MEMORY ? result : KV_ERR_INVALID_DATA;
  // The reference added here belongs to the caller, who receives it through *inOut.
  reader->AddRef();
  *inOut = reader;
  return KV_OK;
}
