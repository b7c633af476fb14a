/*
 * Supports the JP2 writer tests. The fixtures start the library, and for small frames they also
 * pin the codec to one thread. Readers walk a written file's top-level boxes and cross-check them
 * against its box map. Other helpers build deterministic frames, split journals into records and
 * decode a code-stream back to samples, so tests can compare the results with TestSample.
 */
#include "support/jp2_writer_probe.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "jp2/box_map.h"
#include "jp2/box_map_file.h"
#include "jp2/j2k_codec.h"
#include "jp2/jp2_local.h"
#include "jp2/jp2_metadata_tail.h"
#include "jp2/jp2_source.h"
#include "jp2/metadata_comment.h"
#include "metadata/library_startup.h"
#include "nd2/file_io.h"
#include "support/chunk_file_builder.h"

namespace kvtest {

namespace {

std::vector<TopBox> Walk(FILE* file, CKvByteArray* array) {
  std::vector<TopBox> boxes;
  // The callback copies each box's remaining bytes whole, then returns true so the walk moves on
  // to the next box.
  KV_WalkTopLevelBoxes(file, array, [&](jp2_local_input_box& box, int64_t offset) {
    TopBox top;
    top.type = box.get_box_type();
    top.offset = offset;
    top.contents.resize(size_t(box.get_remaining_bytes()));
    if (!top.contents.empty())
      box.read(reinterpret_cast<uint8_t*>(top.contents.data()), int(top.contents.size()));
    boxes.push_back(std::move(top));
    return true;
  });
  return boxes;
}

}  // namespace

void Jp2WriterTest::SetUpTestSuite() {
  InitLibraryAndRecordTemplates();
}

void Jp2SmallFramesTest::SetUpTestSuite() {
  Jp2WriterTest::SetUpTestSuite();
  // Both thread counts are set to 1 here and set back to 0 at teardown.
  KV_SetJ2kEncodeThreads(1);
  KV_SetJ2kDecodeThreads(1);
}

void Jp2SmallFramesTest::TearDownTestSuite() {
  KV_SetJ2kEncodeThreads(0);
  KV_SetJ2kDecodeThreads(0);
}

std::wstring Jp2WriterTest::Path() const {
  return Wide(target);
}

bool Jp2WriterTest::Exists(const std::string& path) {
  return KV_FileAccess(Wide(path).c_str(), 0) == 0;
}

std::vector<TopBox> ReadTopBoxes(const std::string& path) {
  FILE* file = nullptr;
  // A file that will not open yields no boxes.
  if (KV_OpenFile(Wide(path).c_str(), KV_FILE_READ, 0, 0, &file) != 0) return {};
  std::vector<TopBox> boxes = Walk(file, nullptr);
  KV_CloseFile(file);
  return boxes;
}

std::vector<TopBox> ReadTopBoxes(CKvByteArray& array) {
  return Walk(nullptr, &array);
}

Jp2Layout ReadLayout(const std::string& path) {
  Jp2Layout layout;
  layout.boxes = ReadTopBoxes(path);
  SKvBoxMap* map = nullptr;
  // The map must read back and hold one entry per walked box, with the same type and offset. The
  // loop also stops at the shorter list, so a count mismatch cannot overrun.
  EXPECT_EQ(ReadTopLevelBoxesMap(Wide(path).c_str(), &map), 0);
  if (map == nullptr) return layout;
  EXPECT_EQ(map->uiCount, layout.boxes.size());
  for (uint32_t i = 0; i < map->uiCount && i < layout.boxes.size(); ++i) {
    EXPECT_EQ(map->pEntries[i].uiBoxType, layout.boxes[i].type) << i;
    EXPECT_EQ(map->pEntries[i].iOffset, layout.boxes[i].offset) << i;
    layout.subTypes.push_back(map->pEntries[i].uiSubType);
  }
  KV_BoxMapFree(map);
  return layout;
}

std::vector<std::string> JournalRecords(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> records;
  size_t start = 0;
  // Splits at each zero byte: the bytes a 0 b 0 c give records a, b and c, and a trailing zero
  // adds no empty record.
  for (size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
    records.push_back(all.substr(start, end - start));
  if (start < all.size()) records.push_back(all.substr(start));
  return records;
}

std::string Text(const CKvStringA& text) {
  // Uses the stored length, so embedded zero bytes are kept.
  return std::string(text.GetString(), size_t(text.GetLength()));
}

std::string DocumentStart() {
  return kJP2GeneratedXmlComment;
}

SKvImageAttributes FrameAttributes(uint32_t width, uint32_t height, uint32_t components,
                                   uint32_t bits) {
  SKvImageAttributes a{};
  a.uiWidth = width;
  a.uiHeight = height;
  a.uiComp = components;
  a.uiBpcInMemory = uint8_t(bits);
  a.uiBpcSignificant = uint8_t(bits);
  a.ePixelType = 1;
  a.uiSequenceCount = 1;
  return a;
}

uint32_t TestSample(const SKvImageAttributes& a, uint32_t frame, uint32_t x, uint32_t y,
                    uint32_t c) {
  // Samples wrap modulo 2 to the power of the significant bits: with 12 bits, frame 1, x 2, y 3
  // and c 0 give 14 + 39 + 29 + 6 = 88.
  const uint32_t max = (1u << a.uiBpcSignificant) - 1;
  return (x * 7 + y * 13 + c * 71 + frame * 29 + (x * y) % 11) % (max + 1);
}

std::vector<uint8_t> TestFrame(const SKvImageAttributes& a, uint32_t frame) {
  // Samples take two bytes when the in-memory depth is above 8 bits. Rows round up to 4 bytes, so
  // 5 pixels of 3 one-byte components take 16 bytes.
  const uint32_t bytes = a.uiBpcInMemory > 8 ? 2 : 1;
  const size_t row = (size_t(a.uiWidth) * a.uiComp * bytes + 3) & ~size_t(3);
  std::vector<uint8_t> data(row * a.uiHeight);
  for (uint32_t y = 0; y < a.uiHeight; ++y)
    for (uint32_t x = 0; x < a.uiWidth; ++x)
      for (uint32_t c = 0; c < a.uiComp; ++c) {
        const uint32_t v = TestSample(a, frame, x, y, c);
        uint8_t* p = data.data() + y * row + (size_t(x) * a.uiComp + c) * bytes;
        if (bytes == 2) {
          const uint16_t w = uint16_t(v);
          // The two bytes are copied in host byte order.
          memcpy(p, &w, 2);
        } else {
          *p = uint8_t(v);
        }
      }
  return data;
}

std::vector<std::vector<int32_t>> DecodeCodestream(const std::string& path, CKvByteArray* bytes,
                                                   uint32_t k) {
  jp2_source source;
  if (bytes != nullptr)
    source.open(bytes, k);
  else
    source.open(Wide(path).c_str(), k);
  // An absent stream, a failed open and a failed decode all give an empty result.
  if (!source.exists()) return {};
  std::unique_ptr<IKvJ2kDecoder> decoder = KV_GetJ2kCodec()->create_decoder();
  if (decoder->open(&source, SKvJ2kDecodeLimits()) != 0) return {};
  if (decoder->decode(decoder->get_dims(), 0) != 0) return {};
  std::vector<std::vector<int32_t>> planes;
  for (int32_t c = 0; c < decoder->get_num_components(); ++c) {
    const SKvJ2kPlane plane = decoder->get_plane(c);
    std::vector<int32_t> samples;
    // Rows are copied without their gap, so each plane ends up packed as width times height
    // samples.
    for (int32_t y = 0; y < plane.iHeight; ++y)
      samples.insert(samples.end(), plane.pData + y * plane.iRowGap,
                     plane.pData + y * plane.iRowGap + plane.iWidth);
    planes.push_back(std::move(samples));
  }
  return planes;
}

}  // namespace kvtest
