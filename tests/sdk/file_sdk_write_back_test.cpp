// Custom data set on a reading handle goes back into the ND2 file when the
// handle closes. Whatever the order of the file's chunks and however often
// it is written back, nothing the file held may be lost or moved.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "metadata/image_attributes.h"
#include "nd2/image_file.h"
#include "sdk/custom_data_names.h"
#include "sdk/kv_file_sdk.h"
#include "support/chunk_file_builder.h"
#include "support/chunk_snapshot.h"
#include "support/nd2_fixture.h"
#include "support/sdk_write_back.h"
#include "support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::ChunkContents;
using kvtest::WriteBack;
using kvtest::Wide;

constexpr char kTimesChunk[] = "CustomData|AcqTimesCache!";
constexpr uint32_t kFrames = 4;

// The shapes of existing files: the attributes chunk at either end, the
// acquisition-times chunk there or not, versions 2 and 3.
struct FileShape {
  int version;
  bool attributesFirst;
  bool times;
};

std::string ShapeName(const testing::TestParamInfo<FileShape>& info) {
  const FileShape& s = info.param;
  return "V" + std::to_string(s.version) + (s.attributesFirst ? "AttributesFirst" : "AttributesLast") +
         (s.times ? "WithTimes" : "WithoutTimes");
}

// What a reader gives of the file: attributes and every plane.
struct ReadBack {
  SKvImageAttributes attributes{};
  std::vector<Bytes> planes;
};

ReadBack ReadThroughReader(const std::string& path) {
  ReadBack back;
  kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path);
  if (!reader || reader->GetImageAttributes(&back.attributes) != KV_OK) return back;
  const SKvImageAttributes& a = back.attributes;
  for (uint32_t seq = 0; seq < a.uiSequenceCount; ++seq) {
    Bytes plane(uint64_t{a.uiWidthBytes} * a.uiHeight);
    if (reader->GetImage(seq, plane.data()) != KV_OK) plane.clear();
    back.planes.push_back(std::move(plane));
  }
  return back;
}

void ExpectSameAttributes(const SKvImageAttributes& got, const SKvImageAttributes& want) {
  EXPECT_EQ(got.uiWidth, want.uiWidth);
  EXPECT_EQ(got.uiWidthBytes, want.uiWidthBytes);
  EXPECT_EQ(got.uiHeight, want.uiHeight);
  EXPECT_EQ(got.uiComp, want.uiComp);
  EXPECT_EQ(got.uiBpcInMemory, want.uiBpcInMemory);
  EXPECT_EQ(got.uiBpcSignificant, want.uiBpcSignificant);
  EXPECT_EQ(got.ePixelType, want.ePixelType);
  EXPECT_EQ(got.uiSequenceCount, want.uiSequenceCount);
  EXPECT_EQ(got.eCompression, want.eCompression);
}

std::wstring ItemChunkName(const std::wstring& name) { return L"CustomData|" + name + L"!"; }

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

class FileSdkWriteBack : public testing::TestWithParam<FileShape> {
 protected:
  void SetUp() override {
    const std::string written = m_dir.file("written.nd2");
    kvtest::Nd2Layout layout;
    kvtest::WriteNd2Fixture(written, GetParam().version, layout, kFrames);
    kvtest::WriteReorderedNd2(written, m_original, GetParam().attributesFirst, GetParam().times);
  }

  // A fresh copy of the shaped file, written back to with each item in turn;
  // then everything the file held reads as before and the items as written.
  void CheckWriteBacks(const std::vector<std::pair<std::wstring, Bytes>>& items) {
    const std::string path = m_dir.file("copy.nd2");
    std::filesystem::copy_file(m_original, path,
                               std::filesystem::copy_options::overwrite_existing);
    const ChunkContents before = kvtest::ReadChunkContents(path);
    const ReadBack readBefore = ReadThroughReader(path);
    ASSERT_EQ(readBefore.planes.size(), kFrames);
    ASSERT_EQ(before.count(kTimesChunk), GetParam().times ? 1u : 0u);

    std::map<std::wstring, Bytes> expected;
    for (const auto& [name, data] : items) {
      const uint64_t sizeBefore = std::filesystem::file_size(path);
      ASSERT_EQ(WriteBack(path, name, data), KV_OK);
      EXPECT_GT(std::filesystem::file_size(path), sizeBefore);
      expected[name] = data;
    }

    // Every chunk the file held is there with its bytes: a write-back adds
    // custom data and rewrites nothing of the image, attributes included.
    const ChunkContents after = kvtest::ReadChunkContents(path);
    for (const auto& [name, data] : before) {
      ASSERT_EQ(after.count(name), 1u) << name;
      EXPECT_TRUE(after.at(name) == data) << name;
    }
    const ReadBack readAfter = ReadThroughReader(path);
    ExpectSameAttributes(readAfter.attributes, readBefore.attributes);
    ASSERT_EQ(readAfter.planes.size(), readBefore.planes.size());
    for (size_t seq = 0; seq < readBefore.planes.size(); ++seq) {
      EXPECT_FALSE(readAfter.planes[seq].empty()) << seq;
      EXPECT_TRUE(readAfter.planes[seq] == readBefore.planes[seq]) << seq;
    }

    // The items hold what was written last, through the SDK and as chunks,
    // and the name list names each once.
    const int32_t handle = FileOpenForReading(Wide(path).c_str());
    ASSERT_GE(handle, 1024);
    std::vector<std::wstring> names;
    for (const auto& [name, data] : expected) {
      names.push_back(name);
      Bytes got(FileGetCustomData(handle, name.c_str(), nullptr));
      FileGetCustomData(handle, name.c_str(), got.data());
      EXPECT_TRUE(got == data) << Narrow(name);
      EXPECT_TRUE(after.at(Narrow(ItemChunkName(name))) == data) << Narrow(name);
    }
    const int64_t listSize = FileGetCustomDataNames(handle, nullptr);
    ASSERT_GT(listSize, 0);
    CKvByteArray list(1024);
    list.PutData(nullptr, uint64_t(listSize), 0, 0);
    list.SetSize(uint64_t(listSize));
    FileGetCustomDataNames(handle, static_cast<uint8_t*>(list.GetBuffer(0)));
    std::vector<std::wstring> listed;
    for (const CKvStringW& n : kv::detail::DecodeCustomDataNames(list))
      listed.emplace_back(n.GetString());
    EXPECT_EQ(listed, names);
    EXPECT_EQ(FileClose(handle), KV_OK);
  }

  kvtest::TempDir m_dir;
  std::string m_original = m_dir.file("original.nd2");
};

TEST_P(FileSdkWriteBack, DifferentItemsKeepEveryChunk) {
  const std::vector<std::pair<std::wstring, Bytes>> items = {
      {L"First", Bytes{1, 2, 3}}, {L"Second", Bytes(5000, 0x5B)}, {L"Third", Bytes{7}}};
  for (size_t count = 1; count <= items.size(); ++count) {
    SCOPED_TRACE(count);
    CheckWriteBacks({items.begin(), items.begin() + long(count)});
  }
}

TEST_P(FileSdkWriteBack, TheSameItemAgainKeepsEveryChunk) {
  const std::vector<std::pair<std::wstring, Bytes>> items = {
      {L"Item", Bytes(9000, 0x11)}, {L"Item", Bytes{2, 2}}, {L"Item", Bytes(4100, 0x33)}};
  for (size_t count = 1; count <= items.size(); ++count) {
    SCOPED_TRACE(count);
    CheckWriteBacks({items.begin(), items.begin() + long(count)});
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, FileSdkWriteBack,
                         testing::Values(FileShape{2, true, true}, FileShape{2, true, false},
                                         FileShape{2, false, true}, FileShape{2, false, false},
                                         FileShape{3, true, true}, FileShape{3, true, false},
                                         FileShape{3, false, true}, FileShape{3, false, false}),
                         ShapeName);

// A write-back that cannot happen is reported by FileClose, and nothing is
// made or changed in the file's place.
TEST(FileSdkWriteBackFailure, AFileGoneOrReplacedIsReportedAndLeftAlone) {
  kvtest::TempDir dir;
  const std::string path = dir.file("gone.nd2");
  kvtest::WriteNd2Fixture(path, 3, kvtest::Nd2Layout{}, 2);
  const Bytes item{1, 2, 3};

  int32_t handle = FileOpenForReading(Wide(path).c_str());
  ASSERT_GE(handle, 1024);
  ASSERT_EQ(FileSetCustomData(handle, L"Note", item.data(), 3), KV_OK);
  std::filesystem::remove(path);
  EXPECT_NE(FileClose(handle), KV_OK);
  EXPECT_FALSE(std::filesystem::exists(path));

  // What the file became under the handle, whatever its length, is what
  // the failing close leaves: it is never made anew nor grown.
  kvtest::WriteNd2Fixture(path, 3, kvtest::Nd2Layout{}, 2);
  const Bytes written = kvtest::ReadFileBytes(path);
  const std::vector<Bytes> replacements = {Bytes(20000, 0x5A), Bytes(),
                                           Bytes(written.begin(), written.begin() + 5000)};
  for (const Bytes& replacement : replacements) {
    SCOPED_TRACE(replacement.size());
    kvtest::WriteFileBytes(path, written);
    handle = FileOpenForReading(Wide(path).c_str());
    ASSERT_GE(handle, 1024);
    ASSERT_EQ(FileSetCustomData(handle, L"Note", item.data(), 3), KV_OK);
    kvtest::WriteFileBytes(path, replacement);
    EXPECT_EQ(FileClose(handle), KV_ERR_INVALID_DATA);
    EXPECT_TRUE(kvtest::ReadFileBytes(path) == replacement);
  }
}

}  // namespace

namespace {

// Attributes stored without a compression parameter (a file of another
// writer) read as 0 %; a write-back of custom data leaves them as they are
// instead of storing the writer's default.
TEST(FileSdkWriteBackAttributes, AttributesChunkIsLeftAsItWas) {
  kvtest::TempDir dir;
  const std::string written = dir.file("written.nd2");
  const std::string path = dir.file("foreign.nd2");
  kvtest::WriteNd2Fixture(written, 2, kvtest::Nd2Layout{}, 2);
  std::string version;
  ChunkContents chunks = kvtest::ReadChunkContents(written, &version);
  std::vector<uint8_t>& attributes = chunks.at("ImageAttributes!");
  std::string xml(attributes.begin(), attributes.end());
  const size_t start = xml.find("<dCompressionParam");
  ASSERT_NE(start, std::string::npos);
  xml.erase(start, xml.find("/>", start) + 2 - start);
  attributes.assign(xml.begin(), xml.end());
  std::vector<std::string> order;
  for (const auto& entry : chunks) order.push_back(entry.first);
  kvtest::WriteChunksInOrder(path, version, chunks, order);

  const auto percent = [&] {
    const int32_t handle = FileOpenForReading(Wide(path).c_str());
    SKvAttributesDesc desc{};
    FileGetAttributesDesc(handle, &desc);
    FileClose(handle);
    return desc.uiCompressionParam;
  };
  EXPECT_EQ(percent(), 0u);
  ASSERT_EQ(WriteBack(path, L"Note", Bytes{1}), KV_OK);
  EXPECT_EQ(percent(), 0u);
  EXPECT_TRUE(kvtest::ReadChunkContents(path).at("ImageAttributes!") == attributes);
}

}  // namespace
