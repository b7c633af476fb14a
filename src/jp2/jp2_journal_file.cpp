#include "jp2/jp2_journal_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/result_codes.h"

bool KV_JP2IsJournalFile(FILE* journal, const std::vector<SKvFileIdentity>& others) {
  SKvFileIdentity identity;
  if (KV_CheckRegularStream(journal) != KV_OK || KV_GetFileIdentity(journal, &identity) != KV_OK)
    return false;
  if (std::find(others.begin(), others.end(), identity) != others.end()) return false;
  // A journal begins with a document; a JP2 file with its signature box, a
  // raw code-stream with its first two markers.
  static const uint8_t kSignatureBox[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  static const uint8_t kCodestream[4] = {0xFF, 0x4F, 0xFF, 0x51};
  uint8_t start[sizeof kSignatureBox] = {};
  uint64_t got = 0;
  if (KV_SeekFile(journal, 0, KV_SEEK_BEGIN) != KV_OK) return false;
  KV_ReadFile(journal, start, sizeof start, &got);
  if (KV_SeekFile(journal, 0, KV_SEEK_BEGIN) != KV_OK) return false;
  const bool jp2 = got == sizeof kSignatureBox && memcmp(start, kSignatureBox, got) == 0;
  const bool codestream = got >= sizeof kCodestream && memcmp(start, kCodestream, sizeof kCodestream) == 0;
  return !jp2 && !codestream;
}
