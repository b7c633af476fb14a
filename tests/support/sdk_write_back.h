#pragma once

// Calls of the file SDK that the write-back tests share (header only: the
// support library does not link the SDK).

#include <cstdint>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "sdk/kv_file_sdk.h"
#include "support/chunk_file_builder.h"

namespace kvtest {

// Attributes of a new file of width x height 8-bit samples of one
// component, stored raw.
inline SKvAttributesDesc Raw8BitAttributes(uint32_t width, uint32_t height) {
  SKvAttributesDesc a{};
  a.uiWidth = width;
  a.uiHeight = height;
  a.uiComp = 1;
  a.uiBpcInMemory = a.uiBpcSignificant = 8;
  a.uiCompression = 2;
  return a;
}

// One write-back: a reading handle, one item set, the handle closed. The
// opening's failure, else the first failure of the two.
inline int WriteBack(const std::string& path, const std::wstring& name,
                     const std::vector<uint8_t>& data) {
  const int32_t handle = FileOpenForReading(Wide(path).c_str());
  if (handle < 1024) return handle;
  const int set = FileSetCustomData(handle, name.c_str(), data.data(), uint32_t(data.size()));
  const int closed = FileClose(handle);
  return set != KV_OK ? set : closed;
}

// Every frame of a reading handle, one that does not read empty.
inline std::vector<std::vector<uint8_t>> ReadFrames(int32_t handle) {
  std::vector<std::vector<uint8_t>> frames;
  SKvAttributesDesc a{};
  SKvPictureDesc picture{};
  if (FileGetAttributesDesc(handle, &a) != KV_OK ||
      FileAllocPicture(&picture, a.uiWidth, a.uiHeight, a.uiBpcInMemory, a.uiComp) == 0)
    return frames;
  for (uint32_t seq = 0; seq < a.uiSequenceCount; ++seq) {
    SKvFrameInfoDesc info{};
    const auto* pixels = static_cast<const uint8_t*>(picture.pImageData);
    frames.push_back(FileGetImage(handle, seq, &picture, &info) == KV_OK
                         ? std::vector<uint8_t>(pixels, pixels + picture.uiSize)
                         : std::vector<uint8_t>());
  }
  FileFreePicture(&picture);
  return frames;
}

}  // namespace kvtest
