#include "nd2/image_file.h"

#include "base/result_codes.h"

int IKvInputImageFile::GetAcqTime(double* out) {
  if (out != nullptr) *out = 0.0;
  return KV_ERR_NOT_SUPPORTED;
}
