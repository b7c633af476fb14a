#include "base/result_codes.h"
#include "jp2/jp2_input_file.h"

int CKvJP2InputFile::RenderPreview(uint32_t*, uint32_t*, uint8_t*, bool, bool,
                                   KvScaledImageProgress, void*) {
  return KV_ERR_NOT_SUPPORTED;
}
