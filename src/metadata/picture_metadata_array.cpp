/*
 * Allocates and frees the counted array of default-constructed metadata records. Alloc overwrites
 * both fields without freeing, so it expects an empty or already freed array.
 */
#include "metadata/picture_metadata_array.h"

#include <new>

#include "base/result_codes.h"
#include "metadata/picture_metadata.h"

int KV_PictureMetadataArrayAlloc(SKvPictureMetadataArray* array, uint32_t count) {
  if (!array) return KV_ERR_ARGUMENT;
  array->uiCount = count;
  array->pMetadata = nullptr;
  if (count == 0) return KV_OK;
  array->pMetadata = new (std::nothrow) SKvPictureMetadata[count];
  if (!array->pMetadata) {
    array->uiCount = 0;
    return KV_ERR_NO_MEMORY;
  }
  return KV_OK;
}

void KV_PictureMetadataArrayFree(SKvPictureMetadataArray* array) {
  // A count of 0 or a null pointer means there is nothing to delete.
  if (!array || !array->pMetadata || array->uiCount == 0) return;
  delete[] array->pMetadata;
}
