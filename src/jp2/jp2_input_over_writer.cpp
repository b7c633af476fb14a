#include "base/result_codes.h"
#include "jp2/jp2_input_file.h"

int CKvJP2InputFile::OpenOverWriter(const CKvJP2OutputFile*, const SKvExperiment*,
                                    CKvJP2InputFile**) {
  return KV_ERR_NOT_SUPPORTED;
}
