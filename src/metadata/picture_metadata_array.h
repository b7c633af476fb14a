#pragma once

// A counted array of picture metadata records, one per plane of a sequence.

#include <cstdint>

struct SKvPictureMetadata;

struct SKvPictureMetadataArray {
  uint32_t uiCount;
  SKvPictureMetadata* pMetadata;  // uiCount default-constructed records, owned
};

// count records (none and a null pointer for 0). -4 for a null array, -3
// when memory runs out (the array is then left without records).
int KV_PictureMetadataArrayAlloc(SKvPictureMetadataArray* array, uint32_t count);
// Destroys the records and frees the block; the fields keep their values and
// the caller discards the record.
void KV_PictureMetadataArrayFree(SKvPictureMetadataArray* array);
