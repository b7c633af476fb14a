/*
 * Supplies the default acquisition time of IKvInputImageFile and the KV_ helpers that reach a
 * reader's or writer's optional interface by cross-casting with dynamic_cast. Where the object
 * implements IKvInputShortcuts or IKvOutputQueries, the helper hands the call straight to it;
 * otherwise it answers from the base interface's own operations or with a neutral value.
 */
#include "nd2/image_file.h"

#include "base/result_codes.h"
#include "base/variant.h"
#include "metadata/picture_metadata.h"

int IKvInputImageFile::GetAcqTime(double* out) {
  if (out != nullptr) *out = 0.0;
  return KV_ERR_NOT_SUPPORTED;
}

int KV_GetSequenceAcqTime(IKvInputImageFile* file, uint32_t seq, double* out) {
  if (file == nullptr) return KV_ERR_ARGUMENT;
  // The cross-cast succeeds only when the object's dynamic type also derives from
  // IKvInputShortcuts; out is then passed on unchecked.
  if (auto* shortcuts = dynamic_cast<IKvInputShortcuts*>(file))
    return shortcuts->GetSequenceAcqTime(seq, out);
  // The null check on out covers only this fallback path.
  if (out == nullptr) return KV_ERR_ARGUMENT;
  SKvPictureMetadata md;
  const int rc = file->GetPictureMetadata(seq, &md);
  if (rc == KV_OK) *out = md.dTimeMSec;
  return rc;
}

int KV_GetCustomDataVarLimited(IKvInputImageFile* file, const wchar_t* name, uint32_t maxItems,
                               CKvVariant* out) {
  if (file == nullptr) return KV_ERR_ARGUMENT;
  if (auto* shortcuts = dynamic_cast<IKvInputShortcuts*>(file))
    return shortcuts->GetCustomDataVarLimited(name, maxItems, out);
  const int rc = file->GetCustomDataVar(name, out);
  // A null out leaves GetCustomDataVar's code unchanged.
  if (rc != KV_OK || out == nullptr) return rc;
  // Drops the last child until at most maxItems remain, stopping early if RemoveItem reports
  // false: 5 children with maxItems 2 removes indexes 4, 3 and 2.
  while (out->GetItemCount() > 0 && static_cast<uint32_t>(out->GetItemCount()) > maxItems &&
         out->RemoveItem(static_cast<kv_uint32>(out->GetItemCount() - 1))) {
  }
  return KV_OK;
}

void KV_ReleaseReadBuffers(IKvInputImageFile* file) {
  // A null file casts to null, so nothing happens.
  if (auto* shortcuts = dynamic_cast<IKvInputShortcuts*>(file)) shortcuts->ReleaseReadBuffers();
}

bool KV_KeepsCustomDataName(const IKvOutputImageFile* file, const wchar_t* name) {
  const auto* queries = dynamic_cast<const IKvOutputQueries*>(file);
  return queries != nullptr && queries->KeepsCustomDataName(name);
}

uint64_t KV_GetPlaneRowBytes(const IKvOutputImageFile* file) {
  const auto* queries = dynamic_cast<const IKvOutputQueries*>(file);
  return queries != nullptr ? queries->GetPlaneRowBytes() : 0;
}
