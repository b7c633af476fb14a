#include "jp2/image_format_jp2.h"

#include "base/kv_string.h"
#include "base/result_codes.h"
#include "nd2/image_file.h"

int CKvImageFormatJPEG2000Base::IsPixelTypeSupported(int32_t) {
  return KV_ERR_NOT_SUPPORTED;
}

int CKvImageFormatJPEG2000Base::IsImageFormatSupported(uint32_t, uint32_t, uint8_t, uint32_t) {
  return KV_ERR_NOT_SUPPORTED;
}

int CKvImageFormatJPEG2000Base::AdjustImageFormat(uint32_t*, uint32_t*, uint8_t*, uint32_t*) {
  return KV_ERR_NOT_SUPPORTED;
}

int CKvImageFormatJPEG2000Base::IsAttributesSupported(const SKvImageAttributes*) {
  return KV_ERR_NOT_SUPPORTED;
}

int CKvImageFormatJPEG2000Base::AdjustAttributes(SKvImageAttributes*) {
  return KV_ERR_NOT_SUPPORTED;
}

int CKvImageFormatJPEG2000Base::CreateOutputFile(const CKvStringW&, IKvOutputImageFile** out) {
  if (out != nullptr) *out = nullptr;
  return KV_ERR_NOT_SUPPORTED;
}

int CKvImageFormatJPEG2000Base::OpenInputFile(const CKvStringW&, IKvInputImageFile** out) {
  if (out != nullptr) *out = nullptr;
  return KV_ERR_NOT_SUPPORTED;
}

int CKvImageFormatJP2::GetFormatID(CKvStringA* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = "JPEG2000";
  return KV_OK;
}

int CKvImageFormatJP2::GetFormatName(CKvStringW* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = L"JPEG2000";
  return KV_OK;
}

int CKvImageFormatJP2::GetFileExtensions(CKvStringW* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = L".jp2;.j2k";
  return KV_OK;
}

int CKvImageFormatND::GetFormatID(CKvStringA* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = "NDIM";
  return KV_OK;
}

int CKvImageFormatND::GetFormatName(CKvStringW* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = L"ND2 Images";
  return KV_OK;
}

int CKvImageFormatND::GetFileExtensions(CKvStringW* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = L".nd2";
  return KV_OK;
}
