#pragma once

#include <cstdint>

#include "metadata/image_attributes.h"

class CKvLiteVariantR;
class CKvLiteVariantW;
class CKvVariant;

// The image attributes of ND2 files: "ImageAttributes!" (version 2, an XML
// list of typed items) and "ImageAttributesLV!" (version 3, the lite record
// "SKvImageAttributes"), what the writers store and what the readers accept.
namespace kv::detail {

// Most components a plane of an ND2 file may have; more is invalid data in
// either version.
constexpr uint32_t kMaxPlaneComponents = 256;

// What the writers store, whatever they were given: bits in memory rounded
// up to a multiple of 8, zero tile sizes replaced by the picture's, and row
// bytes raised to at least the packed row.
void NormalizeAttributesForWriting(SKvImageAttributes* attributes);
// Whether every one of the twelve fields is equal.
bool SameImageAttributes(const SKvImageAttributes& a, const SKvImageAttributes& b);

// The list "uiWidth" .. "dCompressionParam", then "uiVirtualComponents"
// (equal to uiComp) when uiComp is not 0, into out (cleared first). The
// pixel type is not stored in version 2.
int AttributesToVariant(const SKvImageAttributes& attributes, CKvVariant* out);
// Each field whose item is found anywhere in the tree; the others, the
// pixel type among them, keep their values. Depths beyond 8 bits read as 0.
void AttributesFromVariant(const CKvVariant& tree, SKvImageAttributes* out);

// The record "SKvImageAttributes" in the writer's current level, the pixel
// type included; -9 when the record cannot be opened (nothing is added).
int AttributesToLite(CKvLiteVariantW* out, const SKvImageAttributes& attributes);
// Enters the record "SKvImageAttributes" from the start of the reader's
// data (-9 when it is absent, out unchanged). Each item present sets its
// field; an absent "eCompression" gives 0 (zlib), an absent "ePixelType" 1,
// any other absent item keeps the field. Depths beyond 8 bits read as 0.
int AttributesFromLite(CKvLiteVariantR* in, SKvImageAttributes* out);

// Whether a reader may size buffers from attributes it decoded: the shared
// validator, at most kMaxPlaneComponents components. Version 2 stores no
// pixel type, so its depth decides: 32 bits in memory are float samples.
int CheckAttributesForReading(const SKvImageAttributes& attributes, bool pixelTypeStored);

// Bytes of one plane as stored and as GetImage returns it: row bytes x
// height, in 64 bits.
inline uint64_t PlaneBytes(const SKvImageAttributes& attributes) {
  return uint64_t{attributes.uiWidthBytes} * attributes.uiHeight;
}

}  // namespace kv::detail
