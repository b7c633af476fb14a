// The journal of an ND writer on a path: the documents its setters append,
// cut back or removed once they are stored or undone. It is only a
// protection and the writer's own scratch file: it is never one of the
// files the writer reads or writes, nor a file a link leads to.

#include <string>
#include <utility>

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
  if (m_madeFile.IsHeld()) own.push_back(m_madeFile.Identity());
  if (m_pUnknownData != nullptr && m_pUnknownData->GetSpoolIdentity(&file) == KV_OK)
    own.push_back(file);
  return own;
}

bool CKvJP2OutputFile::JournalPath(CKvStringW* out) const {
  if (!m_bHoldsFrame || m_pTargetBuffer != nullptr || PathLeadsTo(m_madeFile.Identity())) {
    *out = m_sJournalPath;
    return true;
  }
  std::wstring name;
  if (m_bCompleted || !m_madeFile.CurrentName(&name)) return false;
  name += L".endmeta";
  *out = CKvStringW(name.c_str());
  return true;
}

int CKvJP2OutputFile::OpenJournal(bool create, FILE** out) {
  *out = nullptr;
  if (!m_bJournal) return KV_ERR_NOT_WRITABLE;
  if (m_journal.IsHeld()) {
    const int64_t names = m_journal.NameCount();
    if (names == 1) return m_journal.Open(out);
    // Every name removed, the journal is gone with what an earlier writer
    // left in it; one given another name too may be any program's file now.
    m_journal.Release();
    m_uiStaleJournalBytes = 0;
    if (names > 1) {
      m_bJournal = false;
      return KV_ERR_NOT_WRITABLE;
    }
  }
  CKvStringW path;
  if (!JournalPath(&path)) return KV_ERR_NOT_WRITABLE;
  // Only a regular file is opened for writing, and a new journal is made
  // only where nothing is, in the same step that opens it.
  bool taken = false;
  const int writable = KV_CheckWritableTarget(path, &taken);
  if (create && writable != KV_OK) return writable;
  uint32_t flags = writable == KV_OK ? KV_FILE_READ | KV_FILE_WRITE : KV_FILE_READ;
  if (!taken) flags = create ? KV_FILE_CREATE_NEW : KV_FILE_READ;
  const int rc = KV_JP2OpenJournal(path, flags, OwnFiles(), out);
  if (rc == KV_ERR_NOT_WRITABLE) m_bJournal = false;
  if (rc != KV_OK) return rc;
  // Held, the journal is found again wherever it is renamed to.
  if (m_journal.Hold(*out) != KV_OK) {
    KV_CloseFile(*out);
    *out = nullptr;
    return KV_ERR_FILE_OPEN;
  }
  return KV_OK;
}

int CKvJP2OutputFile::AppendToJournal(const CKvStringA& document) {
  if (!m_bJournal || !m_maker.IsThisProcess()) return KV_ERR_NOT_WRITABLE;
  FILE* file = nullptr;
  int rc = OpenJournal(true, &file);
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
  FILE* journal = nullptr;
  if (OpenJournal(false, &journal) != KV_OK) return;
  // A journal opened for reading only cannot be cut.
  const bool cut = KV_SeekFile(journal, int64_t(keep), KV_SEEK_BEGIN) == KV_OK &&
                   KV_SetEndOfFile(journal) == KV_OK;
  // Emptied, or not cut, it goes by its name while that still names it.
  if (!cut || keep == 0) {
    RemoveJournalName(journal);
    m_journal.Release();
  }
  KV_CloseFile(journal);
}

void CKvJP2OutputFile::RemoveJournalName(FILE* journal) {
  CKvStringW beside;
  if (JournalPath(&beside) && KV_DeleteOpenFile(beside, journal) == KV_OK) return;
  KV_DeleteOpenFile(m_sJournalPath, journal);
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
  if (OpenJournal(false, &journal) != KV_OK) return KV_OK;
  uint64_t size = 0;
  std::string own;
  int rc = KV_GetFileSize(journal, &size);
  if (rc == KV_OK && size > stale) {
    own.resize(size_t(size - stale));
    rc = KV_SeekFile(journal, int64_t(stale), KV_SEEK_BEGIN);
    if (rc == KV_OK) rc = KV_ReadFile(journal, own.data(), own.size(), nullptr);
  }
  if (rc == KV_OK && !own.empty()) rc = ReplaceJournal(journal, own);
  KV_CloseFile(journal);
  if (rc == KV_OK && own.empty()) RemoveJournal();
  return rc;
}

// The new journal takes the place of the one opened only while the path
// still names that one: it never replaces anything put there since.
int CKvJP2OutputFile::ReplaceJournal(FILE* journal, const std::string& records) {
  std::string journalUtf8;
  if (!kv::detail::PathToUtf8(m_sJournalPath, &journalUtf8)) return KV_ERR_FILE_OPEN;
  const size_t slash = journalUtf8.rfind('/');
  const std::wstring folder =
      kv::detail::PathFromUtf8(slash == std::string::npos ? "." : journalUtf8.substr(0, slash + 1));
  wchar_t temp[4096];
  int rc = KV_GetTempFileName(folder.c_str(), L".endmeta", true, temp, 4096);
  if (rc != KV_OK) return rc;
  FILE* fresh = nullptr;
  CKvHeldFile held;
  rc = KV_OpenFile(temp, KV_FILE_READ | KV_FILE_CREATE_ALWAYS | KV_FILE_NO_FOLLOW, 0, 0, &fresh);
  if (rc == KV_OK) {
    uint64_t written = 0;
    rc = KV_WriteFile(fresh, records.data(), records.size(), &written, 0);
    if (rc == KV_OK) rc = held.Hold(fresh);
    const int closed = KV_CloseFile(fresh);
    if (rc == KV_OK) rc = closed;
  }
  if (rc == KV_OK) rc = KV_ReplaceOpenFile(temp, m_sJournalPath, journal);
  if (rc != KV_OK) {
    KV_DeleteFile(temp, false);
    return rc;
  }
  m_journal = std::move(held);
  return KV_OK;
}
