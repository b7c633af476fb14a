// Feeds arbitrary bytes to the picture-metadata decoders: as a lite-variant
// document, and as a variant XML document read through the record templates.
// Whatever was decoded is queried for its colours and written back in both
// forms.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/lite_variant.h"
#include "base/memory.h"
#include "base/serializer_xml.h"
#include "base/variant.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"

namespace {

void Exercise(const SKvPictureMetadata& md) {
  const SKvPicturePlanes& planes = md.sPicturePlanes;
  // Within any caller's array, whatever the planes claim.
  std::vector<uint32_t> colors(planes.uiCompCount < 256 ? planes.uiCompCount : 256);
  planes.GetCompColors(colors.data(), static_cast<uint32_t>(colors.size()), nullptr, false, nullptr);
  planes.IsSpectral();
  SKvPictureMetadata copy;
  copy = md;
  CKvLiteVariantW w;
  KV_LiteVariantFromPictureMetadata(&w, &copy);
  CKvVariant v;
  KV_VariantFromPictureMetadata(&v, &copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (InitLibraryAndRecordTemplates(), true);
  (void)started;

  if (size > 0) {
    void* block = KV_Alloc(0, size);
    if (!block) return 0;
    std::memcpy(block, data, size);
    CKvLiteVariantR reader;
    reader.Attach(block, size, size);
    SKvPictureMetadata md;
    KV_PictureMetadataFromLiteVariant(&md, &reader);
    Exercise(md);
  }

  CKvSerializerXMLString serializer;
  CKvVariant tree;
  if (serializer.VariantFromXMLUtf8(&tree, reinterpret_cast<const char*>(data), static_cast<uint32_t>(size)) == 0) {
    SKvPictureMetadata md;
    KV_PictureMetadataFromVariant(&md, &tree);
    Exercise(md);
  }
  return 0;
}
