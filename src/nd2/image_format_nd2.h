#pragma once

#include "metadata/image_attributes.h"
#include "nd2/image_format.h"

// The format of chunked ND2 files ("NDIMX", ".nd2"): opens a file's
// container, reads the version text of its signature and creates the reader
// or writer of that version. A ".nd2" file that is not a chunked container
// is handed to the older JPEG 2000 based format ("NDIM").
class CKvImageFormatND2 : public IKvImageFormat {
 public:
  CKvImageFormatND2();

  int GetFormatID(CKvStringA* out) override;
  int GetFormatName(CKvStringW* out) override;
  int GetFileExtensions(CKvStringW* out) override;
  int IsPixelTypeSupported(int32_t pixelType) override;
  // 8 to 16 bits per component; the other values are not examined.
  int IsImageFormatSupported(uint32_t width, uint32_t height, uint8_t bitsPerComponent,
                             uint32_t components) override;
  int AdjustImageFormat(uint32_t* width, uint32_t* height, uint8_t* bitsPerComponent,
                        uint32_t* components) override;
  int IsAttributesSupported(const SKvImageAttributes* attributes) override;
  // Keeps a copy of the record as given: a negative compression parameter
  // stops OpenInputFile from handing files to the older format.
  int AdjustAttributes(SKvImageAttributes* attributes) override;
  // The writer of the file's version: "Ver3.0" for a new file, the version
  // of a chunked ND2 file that exists (appended to; through a symbolic link,
  // which stays). With out null: the file layer's verdict on the path
  // (KV_CheckWritableTarget: -10 for a file that cannot be written, a link
  // that leads to no file, or a file put at the path meanwhile; -1015 for a
  // FIFO, device or socket); -10 at once for a file this thread continues
  // already through another writer not yet released (it would wait for
  // itself; another thread's writer is waited for); -9 for anything else,
  // an empty file included: a file that exists is never written over.
  int CreateOutputFile(const CKvStringW& path, IKvOutputImageFile** out) override;
  // -1 for a chunked file of an unusable version or without a readable chunk
  // map; -9 when neither this format nor the older one can read the file.
  int OpenInputFile(const CKvStringW& path, IKvInputImageFile** out) override;

 private:
  int OpenWithOlderFormat(const CKvStringW& path, IKvInputImageFile** out);

  SKvImageAttributes m_attributes{};
};
