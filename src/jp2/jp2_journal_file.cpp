#include "jp2/jp2_journal_file.h"

#include <algorithm>
#include <cstdint>

#include "base/result_codes.h"
#include "jp2/big_endian.h"
#include "jp2/jp2_box_types.h"

namespace {

bool IsJournalFile(FILE* journal, const std::vector<SKvFileIdentity>& others) {
  SKvFileIdentity identity;
  if (!KV_HasOneName(journal) || KV_GetFileIdentity(journal, &identity) != KV_OK) return false;
  if (std::find(others.begin(), others.end(), identity) != others.end()) return false;
  // A journal begins with a document; a JP2 file with its signature box, a
  // raw code-stream with its first two markers.
  uint8_t start[12] = {};
  uint64_t got = 0;
  if (KV_SeekFile(journal, 0, KV_SEEK_BEGIN) != KV_OK) return false;
  KV_ReadFile(journal, start, sizeof start, &got);
  if (KV_SeekFile(journal, 0, KV_SEEK_BEGIN) != KV_OK) return false;
  const bool jp2 = got == sizeof start && kv::detail::LoadBE32(start) == sizeof start &&
                   kv::detail::LoadBE32(start + 4) == j2_signature_box &&
                   kv::detail::LoadBE32(start + 8) == jp2_signature;
  const bool codestream = got >= 4 && kv::detail::LoadBE16(start) == 0xFF4F &&
                          kv::detail::LoadBE16(start + 2) == 0xFF51;
  return !jp2 && !codestream;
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
  if (rc == KV_OK && !IsJournalFile(file, others)) rc = KV_ERR_NOT_WRITABLE;
  if (rc != KV_OK) {
    KV_CloseFile(file);
    return rc;
  }
  *out = file;
  return KV_OK;
}
