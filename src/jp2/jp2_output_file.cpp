#include "jp2/jp2_output_file.h"

#include <cstdio>
#include <string>

#include "base/memory.h"
#include "base/result_codes.h"
#include "imaging/pixel_dispatch.h"
#include "jp2/jp2_input_file.h"
#include "jp2/jp2_unknown_data.h"
#include "jp2/nd_documents.h"
#include "nd2/file_io.h"
#include "nd2/file_path.h"
#include "nd2/image_format.h"

namespace jp2_output_file {

// Rows padded to 4 bytes, computed in 64 bits; 0 when a row would not fit
// the kernels' 32-bit row length.
uint32_t PaddedRowBytes(uint64_t bits, uint64_t width, uint64_t comps) {
  const uint64_t bytes = (bits * width * comps / 8 + 3) & ~uint64_t(3);
  return bytes <= UINT32_MAX ? uint32_t(bytes) : 0;
}

bool IsNdFormat(IKvImageFormat* format) {
  CKvStringA id;
  return format != nullptr && format->GetFormatID(&id) == KV_OK && id == "NDIM";
}

}  // namespace jp2_output_file

CKvJP2OutputFile::CKvJP2OutputFile(IKvImageFormat* format, const CKvStringW& path)
    : m_pFormat(format), m_sFilePath(path) {
  InitMembers();
  bool taken = true;
  KV_CheckWritableTarget(path, &taken);
  m_bPathWasFree = !taken;
  if (jp2_output_file::IsNdFormat(format) && !path.IsEmpty()) {
    m_bJournal = true;
    m_sJournalPath = path;
    m_sJournalPath += L".endmeta";
    // A journal left by an earlier writer protects metadata that exists
    // nowhere else; it goes only once Finalize has written that metadata.
    uint64_t stale = 0;
    if (KV_GetFileSizeByPath(m_sJournalPath, &stale) == KV_OK) m_uiStaleJournalBytes = stale;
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
  Finalize();
  // A first frame that never became whole leaves nothing behind.
  if (!m_bHoldsFrame) AbandonTarget();
  m_codestream.reset();
  KV_BoxMapClear(&m_boxMap);
  if (m_pUnknownData != nullptr) m_pUnknownData->Release();
}

int CKvJP2OutputFile::AppendToJournal(const CKvStringA& document) {
  // The journal is written as the file is: through a link to a file, never
  // into a FIFO or a device or through a link that leads nowhere. A new
  // journal is made only where nothing is, and what was opened is judged
  // again, so that nothing put at the path meanwhile is written through.
  bool taken = false;
  int rc = KV_CheckWritableTarget(m_sJournalPath, &taken);
  if (rc == KV_OK && !taken) rc = KV_CreateNewFile(m_sJournalPath);
  if (rc != KV_OK) return rc;
  FILE* file = nullptr;
  rc = KV_OpenFile(m_sJournalPath, KV_FILE_READ | KV_FILE_WRITE, 0, 0, &file);
  if (rc != KV_OK) return rc;
  rc = KV_CheckRegularStream(file);
  if (rc == KV_OK) rc = KV_SeekFile(file, 0, KV_SEEK_END);
  if (rc == KV_OK) {
    // The document and its terminating zero in one write.
    const uint64_t size = uint64_t(document.GetLength()) + 1;
    uint64_t written = 0;
    rc = KV_WriteFile(file, document.GetString(), size, &written, 0);
    if (rc == KV_OK && written != size) rc = KV_ERR_FILE_WRITE;
  }
  const int closed = KV_CloseFile(file);
  return rc != KV_OK ? rc : closed;
}

void CKvJP2OutputFile::RemoveJournal() {
  // Any file readers would take for the journal goes, one this writer may
  // not write included.
  if (m_bJournal && KV_CheckRegularFile(m_sJournalPath) == KV_OK)
    KV_DeleteFile(m_sJournalPath, false);
}

// The first frame replaces the file at the path, so the records an earlier
// writer journalled for the old file no longer describe anything: the
// journal keeps only this writer's records. The new journal is written
// beside the old one and renamed over it, so that a failure leaves one of
// the two whole.
int CKvJP2OutputFile::DropStaleJournalRecords() {
  if (!m_bJournal || m_uiStaleJournalBytes == 0) return KV_OK;
  const uint64_t stale = m_uiStaleJournalBytes;
  m_uiStaleJournalBytes = 0;
  FILE* journal = nullptr;
  if (KV_OpenFile(m_sJournalPath, KV_FILE_READ, 0, 0, &journal) != KV_OK) return KV_OK;
  uint64_t size = 0;
  std::string own;
  int rc = KV_GetFileSize(journal, &size);
  if (rc == KV_OK && size > stale) {
    own.resize(size_t(size - stale));
    rc = KV_SeekFile(journal, int64_t(stale), KV_SEEK_BEGIN);
    if (rc == KV_OK) rc = KV_ReadFile(journal, own.data(), own.size(), nullptr);
  }
  KV_CloseFile(journal);
  if (rc != KV_OK) return rc;
  if (own.empty()) return KV_DeleteFile(m_sJournalPath, true);

  std::string journalUtf8;
  if (!kv::detail::PathToUtf8(m_sJournalPath, &journalUtf8)) return KV_ERR_FILE_OPEN;
  const size_t slash = journalUtf8.rfind('/');
  const std::wstring folder =
      kv::detail::PathFromUtf8(slash == std::string::npos ? "." : journalUtf8.substr(0, slash + 1));
  wchar_t temp[4096];
  rc = KV_GetTempFileName(folder.c_str(), L".endmeta", true, temp, 4096);
  if (rc != KV_OK) return rc;
  FILE* fresh = nullptr;
  rc = KV_OpenFile(temp, KV_FILE_CREATE_ALWAYS, 0, 0, &fresh);
  if (rc == KV_OK) {
    uint64_t written = 0;
    rc = KV_WriteFile(fresh, own.data(), own.size(), &written, 0);
    const int closed = KV_CloseFile(fresh);
    if (rc == KV_OK) rc = closed;
  }
  if (rc == KV_OK) rc = KV_ReplaceFile(temp, m_sJournalPath);
  if (rc != KV_OK) KV_DeleteFile(temp, false);
  return rc;
}

int CKvJP2OutputFile::SetReportObjectsSeq(uint32_t seq, const CKvStringW& xml) {
  m_bUntouched = false;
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
  m_bUntouched = false;
  CKvStringW repaired(name);
  CKvVariant::MakeValidName(repaired);
  SKvJP2CustomDataVarSeqItem* item = &CustomDataVarSeqItem(repaired, seq);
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
  if ((dstRow == 0 || srcRow == 0 || pixels > UINT32_MAX) && pixels != 0) return KV_ERR_ARGUMENT;
  return KV_ExtractComponent(dst, dstRow, src, comps, srcRow, comp, bits, width, uint32_t(pixels));
}

int CKvJP2OutputFile::CreateInputFile(int32_t, IKvInputImageFile** inOut, void* experiment) {
  if (inOut == nullptr) return KV_ERR_ARGUMENT;
  *inOut = nullptr;
  CKvJP2InputFile* reader = nullptr;
  const int result = CKvJP2InputFile::OpenOverWriter(
      this, static_cast<const SKvExperiment*>(experiment), &reader);
  if (result != KV_OK) return result == KV_ERR_NO_MEMORY ? result : KV_ERR_INVALID_DATA;
  reader->AddRef();
  *inOut = reader;
  return KV_OK;
}
