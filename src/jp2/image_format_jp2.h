#pragma once

#include "nd2/image_format.h"

// The image formats of JPEG 2000 files: plain JP2/J2K files ("JPEG2000") and
// the older JPEG 2000 based ND files ("NDIM", ".nd2"). They are registered
// with the manager so that names and extensions resolve, but until the
// JPEG 2000 file layer exists every operation on pixels or files answers -2
// (not supported): no file is opened or written.
class CKvImageFormatJPEG2000Base : public IKvImageFormat {
 public:
  CKvImageFormatJPEG2000Base() : IKvImageFormat(true) {}

  int IsPixelTypeSupported(int32_t pixelType) override;
  int IsImageFormatSupported(uint32_t width, uint32_t height, uint8_t bitsPerComponent,
                             uint32_t components) override;
  int AdjustImageFormat(uint32_t* width, uint32_t* height, uint8_t* bitsPerComponent,
                        uint32_t* components) override;
  int IsAttributesSupported(const SKvImageAttributes* attributes) override;
  int AdjustAttributes(SKvImageAttributes* attributes) override;
  int CreateOutputFile(const CKvStringW& path, IKvOutputImageFile** out) override;
  int OpenInputFile(const CKvStringW& path, IKvInputImageFile** out) override;
};

// "JPEG2000", name "JPEG2000", extensions ".jp2;.j2k".
class CKvImageFormatJP2 : public CKvImageFormatJPEG2000Base {
 public:
  int GetFormatID(CKvStringA* out) override;
  int GetFormatName(CKvStringW* out) override;
  int GetFileExtensions(CKvStringW* out) override;
};

// "NDIM", name "ND2 Images", extension ".nd2".
class CKvImageFormatND : public CKvImageFormatJPEG2000Base {
 public:
  int GetFormatID(CKvStringA* out) override;
  int GetFormatName(CKvStringW* out) override;
  int GetFileExtensions(CKvStringW* out) override;
};
