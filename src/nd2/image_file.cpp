#include "nd2/image_file.h"

#include "base/result_codes.h"
#include "base/variant.h"
#include "metadata/picture_metadata.h"

int IKvInputImageFile::GetAcqTime(double* out) {
  if (out != nullptr) *out = 0.0;
  return KV_ERR_NOT_SUPPORTED;
}

int IKvInputImageFile::GetSequenceAcqTime(uint32_t seq, double* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  SKvPictureMetadata md;
  const int rc = GetPictureMetadata(seq, &md);
  if (rc == KV_OK) *out = md.dTimeMSec;
  return rc;
}

int IKvInputImageFile::GetCustomDataVarLimited(const wchar_t* name, uint32_t maxItems,
                                               CKvVariant* out) {
  const int rc = GetCustomDataVar(name, out);
  if (rc != KV_OK || out == nullptr) return rc;
  while (out->GetItemCount() > 0 && static_cast<uint32_t>(out->GetItemCount()) > maxItems &&
         out->RemoveItem(static_cast<kv_uint32>(out->GetItemCount() - 1))) {
  }
  return KV_OK;
}
