// Grey TIFF images through the application's TIFF encoder.

#include "app/export/export_image_encoder.h"
#include "app/platform/tiff_encoder.h"
#include "base/result_codes.h"
#include "imaging/pic_buf.h"

namespace {

class TiffGreyEncoder final : public ExportImageEncoder {
 public:
  const char* extension() const override { return "tif"; }

  int encode(const SKvPicBuf& grey, std::vector<uint8_t>* out) override {
    // KV_ERR_ARGUMENT comes back before anything is encoded when there is no output vector or
    // IsGreyPicture refuses the picture.
    if (out == nullptr || !kv::detail::IsGreyPicture(grey)) return KV_ERR_ARGUMENT;
    TiffRows rows;
    rows.data = static_cast<const uint8_t*>(grey.pData);
    rows.width = grey.uiWidth;
    rows.height = grey.uiHeight;
    rows.bytesPerRow = grey.uiWidthBytes;
    // Every depth above 8 bits is written as 16-bit samples, so a 12-bit picture gets 16 bits per
    // sample.
    rows.bitsPerSample = grey.uiBpc > 8 ? 16 : 8;
    *out = KvEncodeTiff(rows);
    return out->empty() ? KV_ERR_INVALID_DATA : KV_OK;
  }
};

}  // namespace

namespace kv::detail {

// The products are taken in 64 bits so they cannot wrap. For example, a picture 100 wide at 12
// bits has 2-byte samples and needs uiWidthBytes of at least 200, and then a uiSize of at least
// 200 × uiHeight.
bool IsGreyPicture(const SKvPicBuf& picture) {
  const uint32_t sampleBytes = picture.uiBpc > 8 ? 2 : 1;
  return picture.pData != nullptr && picture.uiComp == 1 && picture.uiBpc >= 1 &&
         picture.uiBpc <= 16 && picture.uiWidth > 0 && picture.uiHeight > 0 &&
         uint64_t{picture.uiWidth} * sampleBytes <= picture.uiWidthBytes &&
         uint64_t{picture.uiWidthBytes} * picture.uiHeight <= picture.uiSize;
}

}  // namespace kv::detail

std::unique_ptr<ExportImageEncoder> MakeTiffGreyEncoder() {
  return std::make_unique<TiffGreyEncoder>();
}
