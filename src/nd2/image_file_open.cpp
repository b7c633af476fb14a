/*
 * Opens image files by path in two ways. KV_OpenInputImageFile asks the manager for the format
 * that claims the extension and lets that format open a reader. KV_LoadND2FirstImage bypasses the
 * manager and opens through a local ND2 format object. It then copies plane 0 into the caller's
 * picture buffer and releases its reader before returning.
 */
#include "nd2/image_file_open.h"

#include "base/failure.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "metadata/image_attributes.h"
#include "nd2/class_factory.h"
#include "nd2/image_file.h"
#include "nd2/image_format.h"
#include "nd2/image_format_manager.h"
#include "nd2/image_format_nd2.h"

int KV_OpenInputImageFile(IKvImageFormatManager* manager, const wchar_t* path,
                          IKvInputImageFile** out) {
  // Cleared first so the caller sees null after every failure.
  if (out != nullptr) *out = nullptr;
  if (manager == nullptr) {
    kv::detail::PrintFailure();
    return KV_ERR_ARGUMENT;
  }
  if (path == nullptr || out == nullptr) return KV_ERR_ARGUMENT;
  const CKvStringW name(path);
  IKvImageFormat* format = nullptr;
  const int rc = manager->GetFormatForFile(name, &format);
  if (rc != KV_OK) return rc;
  const int opened = format->OpenInputFile(name, out);
  KV_Release(format);
  return opened;
}

namespace {

int LoadFirstImage(IKvInputImageFile* reader, SKvPicBuf* picture, SKvPictureMetadata* metadata) {
  SKvImageAttributes a{};
  if (reader->GetImageAttributes(&a) != KV_OK) return KV_ERR_INVALID_DATA;
  // The picture's samples must be as wide as those the file holds.
  const uint32_t bits = KV_ImageSampleBits(a);
  // The buffer is sized from the file's own attributes; an allocation failure or a null pData both
  // become -1000.
  if (KV_PicBufAlloc(picture, a.uiWidth, a.uiHeight, a.uiWidthBytes, bits, a.uiComp, false) !=
          KV_OK ||
      picture->pData == nullptr)
    return KV_ERR_INVALID_DATA;
  if (reader->GetImage(0, picture->pData) != KV_OK) return KV_ERR_INVALID_DATA;
  // The metadata result does not affect the answer.
  if (metadata != nullptr) reader->GetPictureMetadata(0, metadata);
  return KV_OK;
}

}  // namespace

int KV_LoadND2FirstImage(const wchar_t* path, SKvPicBuf* picture, double* first, double* second,
                         SKvPictureMetadata* metadata) {
  if (path == nullptr || picture == nullptr) return KV_ERR_INVALID_DATA;
  CKvImageFormatND2 format;
  IKvInputImageFile* reader = nullptr;
  // Every open failure is reported as -1000, whatever code the format gave.
  if (format.OpenInputFile(CKvStringW(path), &reader) != KV_OK || reader == nullptr)
    return KV_ERR_INVALID_DATA;
  const int rc = LoadFirstImage(reader, picture, metadata);
  // Drops the one reference OpenInputFile took, destroying the reader whether or not the load
  // succeeded.
  reader->Release();
  if (rc != KV_OK) return rc;
  // first and second are written only on success.
  if (first != nullptr) *first = 0.0;
  if (second != nullptr) *second = 1.0;
  return KV_OK;
}
