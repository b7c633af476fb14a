// Reads arbitrary bytes as a JPEG 2000 file the way the reader does: as a
// file (through a memory file's path) its box map and its 'xml ' and 'uuid'
// boxes with and without the map, then the frames of the file, of the same
// bytes in memory, or of a raw code-stream: whole, one component, a scaled
// window and a tile preview.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "jp2/box_map.h"
#include "jp2/box_map_file.h"
#include "jp2/jp2_box_streams.h"
#include "jp2/jp2_input_file.h"

namespace {

// Frames larger than this are not decoded: the harness sizes its buffers
// from the attributes as a caller would, and must stay within its memory.
constexpr uint64_t kMaxFrameBytes = 1 << 22;
// Every read opens the code-stream and parses its header again, at a cost
// that grows with the components (up to 16,384): a unit reads frames of at
// most this many, so that it stays within the fuzzer's time limit under
// load. Opening still parses any count once.
constexpr uint32_t kMaxReadComponents = 256;

void ReadStreams(const wchar_t* path, SKvBoxMap* map) {
  jp2_xml_stream xml;
  char text[256];
  int boxes = 0;
  for (xml.open(path, map, map != nullptr ? 3 : 0); xml.exists() && boxes < 64; xml.next(), ++boxes)
    xml.get_data(text, sizeof(text));
  jp2_uuid_stream uuid;
  boxes = 0;
  for (uuid.open(path, map); uuid.exists() && boxes < 64; uuid.next(), ++boxes) {
    kdu_uuid id;
    uint32_t word = 0;
    uuid.get_data(id, &word);
    uuid.get_data(id, text, sizeof(text));
  }
}

void ReadFrames(SKvJP2InputLayout layout) {
  CKvJP2InputFile* file = nullptr;
  if (CKvJP2InputFile::Create(nullptr, layout, &file) != KV_OK) return;
  file->AddRef();
  SKvImageAttributes a{};
  file->GetImageAttributes(&a);
  const uint64_t bytes = uint64_t(a.uiWidthBytes) * a.uiHeight;
  if (bytes != 0 && bytes <= kMaxFrameBytes && a.uiComp <= kMaxReadComponents) {
    std::vector<uint8_t> frame(bytes);
    for (uint32_t seq = 0; seq < a.uiSequenceCount && seq < 3; ++seq)
      file->GetImage(seq, frame.data());
    file->GetImageToBuffer(0, a.uiComp - 1, frame.data(), a.uiWidthBytes, a.uiComp);
    const uint32_t w = (a.uiWidth + 1) / 2, h = (a.uiHeight + 1) / 2;
    file->GetScaledImage(0, w, h, w / 3, h / 3, w - w / 3, h - h / 3, frame.data(), a.uiWidthBytes,
                         a.uiSequenceCount % 4, nullptr, nullptr);
    std::vector<uint8_t> preview(size_t(16) * 16 * 3);
    file->DecodeTilePreview(0, 0, 16, 16, preview.data());
  }
  file->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("jp2_frames_fuzz", 0);
  if (fd < 0) return 0;
  if (write(fd, data, size) != ssize_t(size)) {
    close(fd);
    return 0;
  }
  const std::wstring path = L"/proc/self/fd/" + std::to_wstring(fd);
  const bool raw = size >= 2 && data[0] == 0xFF && data[1] == 0x4F;

  SKvBoxMap* map = nullptr;
  ReadTopLevelBoxesMap(path.c_str(), &map);
  ReadStreams(path.c_str(), nullptr);
  uint32_t streams = 0;
  if (map != nullptr) {
    ReadStreams(path.c_str(), map);
    for (uint32_t i = 0; i < map->uiCount; ++i)
      streams += map->pEntries[i].uiBoxType == j2_codestream_box ? 1 : 0;
  }

  SKvJP2InputLayout on_file;
  on_file.sFilePath = CKvStringW(path.c_str());
  on_file.bJP2 = !raw;
  on_file.pBoxMap = map;
  on_file.uiSequenceCount = raw ? 1 : streams;
  on_file.uiVirtualComponents = size > 8 ? data[size - 1] % 4 : 0;
  ReadFrames(on_file);

  CKvByteArray array(data, size, 1024);
  SKvJP2InputLayout in_memory;
  in_memory.pSourceBuffer = &array;
  in_memory.bJP2 = !raw;
  in_memory.uiSequenceCount = 2;
  ReadFrames(in_memory);
  close(fd);
  return 0;
}
