#include "nd2/image_file_open.h"

#include "base/failure.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "nd2/class_factory.h"
#include "nd2/image_format.h"
#include "nd2/image_format_manager.h"

int KV_OpenInputImageFile(IKvImageFormatManager* manager, const wchar_t* path,
                          IKvInputImageFile** out) {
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
