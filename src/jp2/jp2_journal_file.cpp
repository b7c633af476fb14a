#include "jp2/jp2_journal_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/result_codes.h"
#include "jp2/metadata_comment.h"

namespace {

bool IsJournalFile(FILE* journal, bool made, const std::vector<SKvFileIdentity>& others) {
  SKvFileIdentity identity;
  if (!KV_HasOneName(journal) || KV_GetFileIdentity(journal, &identity) != KV_OK) return false;
  if (std::find(others.begin(), others.end(), identity) != others.end()) return false;
  // Only the file just made is empty; any other journal begins with one of
  // the library's documents. Whatever else has the journal's name (another
  // program's file, a JPEG 2000 file, an empty file) was made by no writer.
  if (made) return true;
  char start[kJP2GeneratedXmlCommentLength] = {};
  uint64_t got = 0;
  if (KV_SeekFile(journal, 0, KV_SEEK_BEGIN) != KV_OK) return false;
  KV_ReadFile(journal, start, sizeof start, &got);
  if (KV_SeekFile(journal, 0, KV_SEEK_BEGIN) != KV_OK) return false;
  return got == sizeof start && std::memcmp(start, kJP2GeneratedXmlComment, sizeof start) == 0;
}

}  // namespace

int KV_JP2OpenJournal(const wchar_t* path, uint32_t flags,
                      const std::vector<SKvFileIdentity>& others, FILE** out) {
  *out = nullptr;
  FILE* file = nullptr;
  // What was opened is judged, not the path: nothing put there between a
  // look and the open is taken.
  int rc = KV_OpenFile(path, flags | KV_FILE_NO_FOLLOW, 0, 0, &file);
  if (rc != KV_OK) return rc;
  rc = KV_CheckRegularStream(file);
  const bool made = (flags & KV_FILE_CREATE_NEW) == KV_FILE_CREATE_NEW;
  if (rc == KV_OK && !IsJournalFile(file, made, others)) rc = KV_ERR_NOT_WRITABLE;
  if (rc != KV_OK) {
    KV_CloseFile(file);
    return rc;
  }
  *out = file;
  return KV_OK;
}
