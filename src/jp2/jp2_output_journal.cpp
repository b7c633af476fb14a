// The journal of an ND writer on a path: the documents its setters append,
// cut back or removed once they are stored or undone. It is only a
// protection: it is never one of the files the writer reads or writes.

#include <string>

#include "base/result_codes.h"
#include "jp2/jp2_journal_file.h"
#include "jp2/jp2_output_file.h"
#include "jp2/jp2_unknown_data.h"
#include "nd2/file_io.h"
#include "nd2/file_path.h"

std::vector<SKvFileIdentity> CKvJP2OutputFile::OwnFiles() const {
  std::vector<SKvFileIdentity> own;
  SKvFileIdentity file;
  if (KV_GetFileIdentityByPath(m_sFilePath, &file) == KV_OK) own.push_back(file);
  if (m_target.file() != nullptr && KV_GetFileIdentity(m_target.file(), &file) == KV_OK)
    own.push_back(file);
  if (m_pUnknownData != nullptr && m_pUnknownData->GetSpoolIdentity(&file) == KV_OK)
    own.push_back(file);
  return own;
}

int CKvJP2OutputFile::OpenJournal(uint32_t flags, FILE** out) {
  *out = nullptr;
  if (!m_bJournal) return KV_ERR_NOT_WRITABLE;
  FILE* file = nullptr;
  const int rc = KV_OpenFile(m_sJournalPath, flags, 0, 0, &file);
  if (rc != KV_OK) return rc;
  if (KV_CheckRegularStream(file) != KV_OK) {
    KV_CloseFile(file);
    return KV_ERR_FILE_NOT_REGULAR;
  }
  if (!KV_JP2IsJournalFile(file, OwnFiles())) {
    KV_CloseFile(file);
    m_bJournal = false;
    return KV_ERR_NOT_WRITABLE;
  }
  *out = file;
  return KV_OK;
}

int CKvJP2OutputFile::AppendToJournal(const CKvStringA& document) {
  // The journal is written as the file is: through a link to a file, never
  // into a FIFO or a device or through a link that leads nowhere. A new
  // journal is made only where nothing is, and what was opened is judged
  // again, so that nothing put at the path meanwhile is written through.
  if (!m_bJournal || !m_maker.IsThisProcess()) return KV_ERR_NOT_WRITABLE;
  bool taken = false;
  int rc = KV_CheckWritableTarget(m_sJournalPath, &taken);
  if (rc == KV_OK && !taken) rc = KV_CreateNewFile(m_sJournalPath);
  if (rc != KV_OK) return rc;
  FILE* file = nullptr;
  rc = OpenJournal(KV_FILE_READ | KV_FILE_WRITE, &file);
  if (rc != KV_OK) return rc;
  rc = KV_SeekFile(file, 0, KV_SEEK_END);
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

void CKvJP2OutputFile::CutJournal(uint64_t keep) {
  if (!m_bJournal) return;
  // Only a regular file is opened for writing: nothing else at the path is
  // so much as opened for it.
  FILE* journal = nullptr;
  bool cut = false;
  if (KV_CheckWritableTarget(m_sJournalPath) == KV_OK &&
      OpenJournal(KV_FILE_READ | KV_FILE_WRITE, &journal) == KV_OK) {
    cut = KV_SeekFile(journal, int64_t(keep), KV_SEEK_BEGIN) == KV_OK &&
          KV_SetEndOfFile(journal) == KV_OK;
    KV_CloseFile(journal);
  }
  if (cut && (keep != 0 || KV_IsSymbolicLink(m_sJournalPath))) return;
  // Any file readers would take for the journal goes, one this writer may
  // not write included.
  if (OpenJournal(KV_FILE_READ, &journal) != KV_OK) return;
  KV_CloseFile(journal);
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
  if (OpenJournal(KV_FILE_READ, &journal) != KV_OK) return KV_OK;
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
  if (own.empty()) {
    RemoveJournal();
    return KV_OK;
  }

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
