// Opens arbitrary bytes as a ".nd2" file through the file SDK and asks every
// reading entry: descriptions, frames, events, positions, binary layers and
// custom data; then sets an item, which closing writes back into the file.
// When closing reports success, the file is opened again: the item must read
// as written, and every frame and item read before must read the same. When
// it fails, the file must hold the bytes it held.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/kv_file_sdk.h"

namespace {

// Frames larger than this are left unread: valid attributes may describe
// frames of gigabytes, which is no finding.
constexpr uint64_t kMaxFrameBytes = 16u << 20;
constexpr wchar_t kNoteName[] = L"FuzzNote";
constexpr uint8_t kNote[] = {1, 2, 3};

using Bytes = std::vector<uint8_t>;

// What a handle read: attributes, the frames that read (empty where one
// failed) and the custom-data items by name.
struct ReadBack {
  bool attributes = false;
  SKvAttributesDesc a{};
  std::vector<Bytes> frames;
  std::map<std::wstring, Bytes> items;
};

// A broken promise of the write-back: the fuzzer reports it as a crash.
void Require(bool condition) {
  if (!condition) __builtin_trap();
}

const std::string& TempPath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/kv_sdk_fuzz_" + std::to_string(getpid()) +
           ".nd2";
  }();
  return path;
}

void ReadFrames(int32_t handle, const SKvAttributesDesc& a, ReadBack* back) {
  SKvPictureDesc picture{};
  if (uint64_t{a.uiWidth} * a.uiHeight * a.uiComp * 4 > kMaxFrameBytes) return;
  if (FileAllocPicture(&picture, a.uiWidth, a.uiHeight, a.uiBpcInMemory, a.uiComp) == 0) return;
  SKvFrameInfoDesc info{};
  // A 2 x 2 window of samples of up to 4 bytes.
  const uint32_t scaledRow = 2 * a.uiComp * 4;
  std::vector<uint8_t> scaled(2 * uint64_t{scaledRow});
  const uint32_t frames = a.uiSequenceCount < 8 ? a.uiSequenceCount : 8;
  for (uint32_t seq = 0; seq < frames; ++seq) {
    const auto* pixels = static_cast<const uint8_t*>(picture.pImageData);
    back->frames.push_back(FileGetImage(handle, seq, &picture, &info) == 0
                               ? Bytes(pixels, pixels + picture.uiSize)
                               : Bytes());
    FileGetScaledImage(handle, seq, 3, 2, 1, 0, 2, 2, scaled.data(), scaledRow, 0, &info);
  }
  FileFreePicture(&picture);

  SKvPictureDesc ids{};
  auto layers = std::make_unique<SKvBinaryLayersDesc>();
  FileGetBinaryLayersDesc(handle, layers.get());
  if (layers->uiCount == 0 || FileAllocPicture(&ids, a.uiWidth, a.uiHeight, 32, 1) == 0) return;
  for (uint32_t layer = 0; layer < layers->uiCount && layer < 4; ++layer)
    for (uint32_t seq = 0; seq < frames && seq < 4; ++seq)
      FileGetBinaryLayer(handle, seq, layer, &ids);
  FileFreePicture(&ids);
}

void ReadDescriptions(int32_t handle) {
  auto metadata = std::make_unique<SKvMetadataDesc>();
  FileGetMetadataDesc(handle, metadata.get());
  SKvExperimentDesc loops{};
  if (FileGetExperimentDesc(handle, &loops) == 0) {
    uint32_t pos[8];
    LoopPosFromSeqIndex(&loops, 5, pos);
    SeqIndexFromLoopPos(&loops, pos);
  }
  auto text = std::make_unique<SKvTextInfoDesc>();
  FileGetTextInfoDesc(handle, text.get());
  auto event = std::make_unique<SKvEventDesc>();
  int32_t id = 0;
  for (int i = 0; i < 64 && FileGetEventDesc(handle, &id, event.get()) == 0; ++i) {
  }
  uint32_t x = 0, y = 0;
  double overlap = 0;
  FileGetLargeImageDesc(handle, &x, &y, &overlap);
  wchar_t name[KV_SDK_POSITION_NAME_CHARS];
  for (uint32_t i = 0; i < 4; ++i) FileGetPositionName(handle, i, name);
}

void ReadCustomData(int32_t handle, ReadBack* back) {
  const int64_t namesSize = FileGetCustomDataNames(handle, nullptr);
  if (namesSize > 0 && namesSize <= int64_t{kMaxFrameBytes}) {
    std::vector<uint8_t> names(static_cast<size_t>(namesSize));
    FileGetCustomDataNames(handle, names.data());
  }
  auto list = std::make_unique<SKvCustomDataListDesc>();
  std::vector<uint8_t> room(32 * 64);
  for (uint32_t i = 0; i < KV_SDK_MAX_CUSTOM_DATA; ++i) {
    list->sItem[i].pData = room.data() + 64 * i;
    list->sItem[i].uiSize = 64;
  }
  if (FileGetCustomDataList(handle, list.get()) >= -8) {
    for (uint32_t i = 0; i < list->uiCount && i < KV_SDK_MAX_CUSTOM_DATA; ++i) {
      const wchar_t* item = list->sItem[i].wsName;
      const uint64_t size = FileGetCustomData(handle, item, nullptr);
      if (size <= kMaxFrameBytes) {
        Bytes bytes(size + 1);
        FileGetCustomData(handle, item, bytes.data());
        bytes.pop_back();
        // Longer names come cut: they name no item.
        if (std::wcslen(item) + 1 < std::size(list->sItem[i].wsName))
          back->items[item] = std::move(bytes);
      }
      double d;
      uint32_t u;
      wchar_t text[KV_SDK_CUSTOM_STRING_CHARS];
      FileGetCustomDataDouble(handle, item, 1, &d);
      FileGetCustomDataUInt(handle, item, 0, &u);
      FileGetCustomDataString(handle, item, 0, text);
    }
  }
}

ReadBack ReadAll(int32_t handle) {
  ReadBack back;
  back.attributes = FileGetAttributesDesc(handle, &back.a) == 0;
  if (back.attributes) ReadFrames(handle, back.a, &back);
  ReadDescriptions(handle);
  ReadCustomData(handle, &back);
  return back;
}

// The cached item of that name, as the handle gives it.
Bytes ItemOf(int32_t handle, const wchar_t* name) {
  const uint64_t size = FileGetCustomData(handle, name, nullptr);
  if (size > kMaxFrameBytes) return Bytes(1, 0xEE);
  Bytes bytes(size + 1);
  FileGetCustomData(handle, name, bytes.data());
  bytes.pop_back();
  return bytes;
}

// noted: whether the handle took the note (files of other formats than
// ND2 take no items back).
void CheckWrittenBack(const std::wstring& path, const ReadBack& before, bool noted) {
  const int32_t handle = FileOpenForReading(path.c_str());
  Require(handle >= 0);
  const ReadBack after = ReadAll(handle);
  if (noted) Require(ItemOf(handle, kNoteName) == Bytes(std::begin(kNote), std::end(kNote)));
  for (const auto& [name, bytes] : before.items)
    Require(name == kNoteName || ItemOf(handle, name.c_str()) == bytes);
  FileClose(handle);
  Require(after.attributes == before.attributes);
  if (!before.attributes) return;
  Require(std::memcmp(&after.a, &before.a, sizeof after.a) == 0);
  Require(after.frames == before.frames);
}

bool HoldsBytes(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::vector<uint8_t> held(size + 1);
  const size_t got = std::fread(held.data(), 1, held.size(), file);
  std::fclose(file);
  return got == size && std::memcmp(held.data(), data, size) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = TempPath();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  std::fclose(file);
  if (!written) return 0;
  const std::wstring wide(path.begin(), path.end());
  const int32_t handle = FileOpenForReading(wide.c_str());
  if (handle >= 0) {
    const ReadBack before = ReadAll(handle);
    const bool noted = FileSetCustomData(handle, kNoteName, kNote, sizeof kNote) == 0;
    if (FileClose(handle) == 0)
      CheckWrittenBack(wide, before, noted);
    else
      Require(HoldsBytes(path, data, size));
  }
  std::remove(path.c_str());
  return 0;
}
