#pragma once

// Files written through the file SDK's C API alone (header only: the
// ThreadSanitizer program links no support library).

#include <cstdint>
#include <cstring>
#include <string>

#include "sdk/kv_file_sdk.h"

namespace kvtest {

// A file of frames 16-bit pictures of side x side samples, sample(frame, x,
// y) each; 0 or the first failure.
template <typename Sample>
int WriteSdkFrames(const std::wstring& path, uint32_t side, uint32_t frames, Sample sample) {
  SKvAttributesDesc attributes{};
  attributes.uiWidth = attributes.uiHeight = side;
  attributes.uiComp = 1;
  attributes.uiBpcInMemory = attributes.uiBpcSignificant = 16;
  const int32_t handle = FileCreateForWriting(path.c_str(), &attributes, nullptr, nullptr);
  if (handle < 1024) return handle;
  SKvPictureDesc picture{};
  int rc = FileAllocPicture(&picture, side, side, 16, 1) != 0 ? 0 : -3;
  for (uint32_t frame = 0; rc == 0 && frame < frames; ++frame) {
    auto* rows = static_cast<uint8_t*>(picture.pImageData);
    for (uint32_t y = 0; y < side; ++y)
      for (uint32_t x = 0; x < side; ++x) {
        const uint16_t v = sample(frame, x, y);
        std::memcpy(rows + y * picture.uiWidthBytes + 2 * x, &v, 2);
      }
    rc = FileWriteImage(handle, &picture, nullptr);
  }
  FileFreePicture(&picture);
  const int closed = FileClose(handle);
  return rc != 0 ? rc : closed;
}

}  // namespace kvtest
