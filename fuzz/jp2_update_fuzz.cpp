// Updates the metadata of arbitrary bytes held as an in-memory JP2 file: the
// writer walks the file's boxes, takes back its metadata documents, blobs
// and journal-free state, refuses what it cannot carry, cuts the tail and
// writes the boxes anew.

#include <cstddef>
#include <cstdint>

#include "base/byte_array.h"
#include "jp2/image_format_jp2.h"
#include "jp2/jp2_output_file.h"
#include "metadata/image_text_info.h"
#include "metadata/library_startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (InitLibraryAndRecordTemplates(), true);
  (void)started;
  static CKvImageFormatND format;
  CKvByteArray file(data, size, 1024);
  auto* writer = new CKvJP2OutputFile(&format, &file);
  writer->AddRef();
  SKvImageTextInfo info;
  info.sAuthor = L"fuzz";
  writer->SetTextInfo(&info);
  const uint8_t blob[3] = {1, 2, 3};
  writer->SetCustomData(L"Blob", blob, sizeof(blob));
  writer->Finalize();
  writer->Release();
  return 0;
}
