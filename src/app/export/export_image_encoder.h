#pragma once

// Encoders of the export's grey images: one picture of one 8- or 16-bit
// component in, the bytes of an image file out. Each format sits behind this
// interface at the edge of the application (libtiff, the library's JPEG 2000
// codec), so the export does not depend on either.

#include <cstdint>
#include <memory>
#include <vector>

struct SKvPicBuf;

class ExportImageEncoder {
 public:
  virtual ~ExportImageEncoder() = default;
  // The file name extension without the dot ("tif", "jp2").
  virtual const char* extension() const = 0;
  // Encodes a one-component picture of 8 or 16 bits into *out (replaced).
  // 0; -4 for another layout, -3 out of memory, -9 when the encoder fails.
  virtual int encode(const SKvPicBuf& grey, std::vector<uint8_t>* out) = 0;
};

// Uncompressed grey TIFF (app/platform/tiff_encoder.h over libtiff).
std::unique_ptr<ExportImageEncoder> MakeTiffGreyEncoder();
// Lossless grey JP2 through the library's JPEG 2000 codec interface.
std::unique_ptr<ExportImageEncoder> MakeJp2GreyEncoder();

namespace kv::detail {

// A one-component picture of 8 or 16 bits whose block holds its rows.
bool IsGreyPicture(const SKvPicBuf& picture);

}  // namespace kv::detail
