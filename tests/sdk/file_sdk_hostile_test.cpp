// Files built to cost time or memory: a picture-metadata record of many plane
// levels read for every frame's time, a walk over thousands of events, a
// binary-layer list of many thousands of elements, and custom-data items
// whose map entries all miss their chunks. Each now costs a bounded or
// linear amount, shown by what is built, how often the file is asked and
// how much of it is read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "base/serializer_xml.h"
#include "base/variant.h"
#include "metadata/event_record.h"
#include "metadata/experiment.h"
#include "metadata/image_text_info.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"
#include "nd2/binary_metadata.h"
#include "nd2/file_chunker.h"
#include "nd2/image_file.h"
#include "nd2/nd2_xml_chunk.h"
#include "sdk/custom_data_names.h"
#include "sdk/file_handle.h"
#include "sdk/kv_file_sdk.h"
#include "support/chunk_file_builder.h"
#include "support/chunk_snapshot.h"
#include "support/nd2_fixture.h"
#include "support/test_paths.h"

namespace {

using kvtest::Wide;

constexpr uint32_t kFrames = 5;

// A file whose record of sequence 0 claims `planes` plane levels and which
// stores no times (the record comes after the planes), so every frame's time
// comes from the record.
void WriteManyPlanesFile(const std::string& path, int version, uint32_t planes) {
  InitLibraryAndRecordTemplates();
  kvtest::Nd2Layout layout;
  kvtest::WriterPtr writer = kvtest::OpenNd2Writer(path, version);
  ASSERT_TRUE(writer);
  const SKvImageAttributes a = kvtest::Nd2Attributes(layout, 0);
  ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
  for (uint32_t seq = 0; seq < kFrames; ++seq)
    ASSERT_EQ(writer->FlushData(seq, kvtest::Nd2Plane(a, seq).data()), KV_OK);
  SKvPictureMetadata md;
  md.dTimeMSec = 77.0;
  ASSERT_EQ(md.sPicturePlanes.Create(planes, 1), KV_OK);
  md.sPicturePlanes.uiCompCount = layout.components;
  ASSERT_EQ(writer->SetPictureMetadata(0, &md, 0), KV_OK);
  ASSERT_EQ(writer->Finalize(), KV_OK);
}

TEST(FileSdkHostile, PlaneLevelsAreBoundedByTheComponents) {
  kvtest::TempDir dir;
  for (int version : {2, 3}) {
    for (uint32_t planes : {2u, 3u, 400u}) {
      SCOPED_TRACE(std::to_string(version) + " " + std::to_string(planes));
      const std::string path = dir.file("planes.nd2");
      WriteManyPlanesFile(path, version, planes);
      kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path);
      ASSERT_TRUE(reader);
      SKvImageAttributes a{};
      ASSERT_EQ(reader->GetImageAttributes(&a), KV_OK);
      // A record of more planes than components keeps none of them.
      for (uint32_t seq = 0; seq < kFrames; ++seq) {
        SKvPictureMetadata md;
        ASSERT_EQ(reader->GetPictureMetadata(seq, &md), KV_OK);
        EXPECT_EQ(md.sPicturePlanes.uiCount, planes <= a.uiComp ? planes : 0u);
        double time = -5.0;
        ASSERT_EQ(KV_GetSequenceAcqTime(reader.get(), seq, &time), KV_OK);
        EXPECT_EQ(time, md.dTimeMSec) << seq;
        EXPECT_EQ(time, 77.0) << seq;
      }

      // Every frame's time through the SDK, with or without a stored one.
      const int32_t handle = FileOpenForReading(Wide(path).c_str());
      ASSERT_GE(handle, 1024);
      SKvPictureDesc picture{};
      ASSERT_GT(FileAllocPicture(&picture, a.uiWidth, a.uiHeight, a.uiBpcInMemory, a.uiComp), 0u);
      for (uint32_t seq = 0; seq < kFrames; ++seq) {
        SKvFrameInfoDesc info{};
        ASSERT_EQ(FileGetImage(handle, seq, &picture, &info), KV_OK);
        EXPECT_EQ(info.dTimeMSec, 77.0) << seq;
      }
      FileFreePicture(&picture);
      EXPECT_EQ(FileClose(handle), KV_OK);
    }
  }
}

// A reader of events only, counting how often it is asked for them.
class EventsReader final : public CKvRefCountedFile<IKvInputImageFile> {
 public:
  explicit EventsReader(std::vector<uint32_t> ids) : m_ids(std::move(ids)) {}
  IKvImageFormat* GetImageFormat() override { return nullptr; }
  int GetImage(uint32_t, void*) override { return KV_ERR_NOT_SUPPORTED; }
  int GetImageAttributes(SKvImageAttributes*) override { return KV_ERR_NOT_PRESENT; }
  int GetExperiment(SKvExperiment*) override { return KV_ERR_NOT_PRESENT; }
  int GetPictureMetadata(uint32_t, SKvPictureMetadata*) override { return KV_ERR_NOT_PRESENT; }
  int GetCustomData(const wchar_t*, CKvByteArray*) override { return KV_ERR_NOT_PRESENT; }
  int GetCustomDataSeq(const wchar_t*, uint32_t, CKvByteArray*) override {
    return KV_ERR_NOT_PRESENT;
  }
  int GetImageToBuffer(uint32_t, uint32_t, void*, uint32_t, uint32_t) override {
    return KV_ERR_NOT_SUPPORTED;
  }
  int GetCustomDataVar(const wchar_t*, CKvVariant*) override { return KV_ERR_NOT_PRESENT; }
  int GetCustomDataVarSeq(const wchar_t*, uint32_t, CKvVariant*) override {
    return KV_ERR_NOT_PRESENT;
  }
  int GetTextInfo(SKvImageTextInfo*) override { return KV_ERR_NOT_PRESENT; }
  int GetBinaryImage(void*) override { return KV_ERR_ARGUMENT; }
  int GetScaledImage(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, void*,
                     uint32_t, int32_t, KvScaledImageProgress, void*) override {
    return KV_ERR_NOT_SUPPORTED;
  }
  int GetEvents(SKvExperimentRecord* out) override {
    ++calls;
    for (size_t i = 0; i < m_ids.size(); ++i) {
      SKvExperimentEvent event;
      event.Init(2, L"", nullptr, 0, double(i));
      event.uiID = m_ids[i];
      out->AddEvent(event);
      out->pEvents[out->uiCount - 1].uiID = m_ids[i];
    }
    return KV_OK;
  }

  int calls = 0;

 private:
  std::vector<uint32_t> m_ids;
};

// Identifiers with gaps, repeats and no order; the walk from 0 meets each
// identifier once, in increasing order, the first of equal ones in file
// order, and the file is asked for its events once.
TEST(FileSdkHostile, EventsAreReadOncePerHandle) {
  std::vector<uint32_t> ids;
  for (uint32_t i = 1; i <= 3000; ++i) ids.push_back(i * 3 % 7 == 0 ? i + 1 : i * 2);
  std::mt19937 random(99);
  std::shuffle(ids.begin(), ids.end(), random);
  auto* reader = new EventsReader(ids);
  reader->AddRef();
  CKvFileHandle record;
  record.m_pInputFile = reader;

  std::vector<uint32_t> expected = ids;
  std::sort(expected.begin(), expected.end());
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  std::vector<uint32_t> walked;
  uint32_t id = 0;
  while (const SKvExperimentEvent* event = record.FindEventFrom(id)) {
    walked.push_back(event->uiID);
    // Among equal identifiers, the first stored.
    const size_t first = size_t(std::find(ids.begin(), ids.end(), event->uiID) - ids.begin());
    EXPECT_EQ(event->dTime, double(first));
    id = event->uiID + 1;
  }
  EXPECT_EQ(walked, expected);
  EXPECT_EQ(reader->calls, 1);
  EXPECT_EQ(record.FindEventFrom(UINT32_MAX), nullptr);
  EXPECT_EQ(record.Close(), KV_OK);
}

TEST(FileSdkHostile, EventWalkThroughTheSdk) {
  kvtest::TempDir dir;
  const std::string path = dir.file("events.nd2");
  InitLibraryAndRecordTemplates();
  kvtest::WriterPtr writer = kvtest::OpenNd2Writer(path, 2);
  ASSERT_TRUE(writer);
  const SKvImageAttributes a = kvtest::Nd2Attributes(kvtest::Nd2Layout{}, 0);
  ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
  SKvExperimentRecord events;
  constexpr uint32_t kEvents = 2000;
  for (uint32_t i = 0; i < kEvents; ++i) {
    SKvExperimentEvent event;
    event.Init(2, L"event", nullptr, 0, 0.5 * i);
    events.AddEvent(event);
  }
  ASSERT_EQ(writer->SetEvents(&events), KV_OK);
  ASSERT_EQ(writer->FlushData(0, kvtest::Nd2Plane(a, 0).data()), KV_OK);
  ASSERT_EQ(writer->Finalize(), KV_OK);
  writer.reset();

  const int32_t handle = FileOpenForReading(Wide(path).c_str());
  ASSERT_GE(handle, 1024);
  auto event = std::make_unique<SKvEventDesc>();
  int32_t id = 0;
  uint32_t walked = 0;
  double lastTime = -1.0;
  while (FileGetEventDesc(handle, &id, event.get()) == KV_OK) {
    EXPECT_GT(event->dTime, lastTime);
    lastTime = event->dTime;
    ++walked;
  }
  EXPECT_EQ(walked, kEvents);
  EXPECT_EQ(FileClose(handle), KV_OK);
}

// A list of `items` children written as a raw chunk: each child either an
// empty tag or a full "BinaryItem" named after its index.
std::string BinaryListDocument(uint32_t items, bool full) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><variant version=\"1.0\">"
      "<BinaryMetadata_v1 runtype=\"CKvListVariant\">";
  for (uint32_t i = 0; i < items; ++i) {
    if (!full) {
      xml += "<i/>";
      continue;
    }
    xml += "<BinaryItem runtype=\"CKvListVariant\"><uiColor runtype=\"kv_uint32\" value=\"" +
           std::to_string(i) + "\"/><strName runtype=\"CKvStringW\" value=\"layer " +
           std::to_string(i) + "\"></strName></BinaryItem>";
  }
  return xml + "</BinaryMetadata_v1></variant>";
}

void AddListChunk(const std::string& path, const std::string& xml) {
  CKvFileChunker chunker;
  CKvStringA version;
  ASSERT_EQ(chunker.OpenFile(Wide(path).c_str(), false, true, &version), KV_OK);
  ASSERT_EQ(chunker.WriteChunk(reinterpret_cast<const uint8_t*>(xml.data()), uint32_t(xml.size()),
                               "CustomDataVar|BinaryMetadata_v1!"),
            KV_OK);
  ASSERT_EQ(chunker.Finalize(), KV_OK);
}

TEST(FileSdkHostile, BinaryLayerListsStopAtTheirLimit) {
  kvtest::TempDir dir;
  const std::string path = dir.file("layers.nd2");
  struct Case {
    uint32_t items;
    bool full;
  };
  for (const Case c : {Case{3, true}, Case{256, true}, Case{300, true}, Case{200000, false}}) {
    SCOPED_TRACE(c.items);
    kvtest::WriteNd2Fixture(path, 3, kvtest::Nd2Layout{}, 1);
    AddListChunk(path, BinaryListDocument(c.items, c.full));
    const uint32_t kept = std::min(c.items, CKvBinaryMetadata::kMaxItems);
    {
      kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path);
      ASSERT_TRUE(reader);
      CKvVariant tree;
      tree.EnableTypeChange(true);
      ASSERT_EQ(KV_GetCustomDataVarLimited(reader.get(), L"BinaryMetadata_v1",
                                           CKvBinaryMetadata::kMaxItems, &tree),
                KV_OK);
      // No more children than kept were built.
      EXPECT_EQ(tree.GetItemCount(), int(kept));
      CKvBinaryMetadata list;
      ASSERT_EQ(list.Load(reader.get()), KV_OK);
      ASSERT_EQ(list.GetCount(), kept);
      if (c.full) {
        for (uint32_t i = 0; i < kept; ++i) {
          EXPECT_EQ(list.GetItem(i)->uiColor, i);
          EXPECT_STREQ(list.GetItem(i)->strName.GetString(),
                       Wide("layer " + std::to_string(i)).c_str());
        }
      }
    }
    const int32_t handle = FileOpenForReading(Wide(path).c_str());
    ASSERT_GE(handle, 1024);
    auto layers = std::make_unique<SKvBinaryLayersDesc>();
    ASSERT_EQ(FileGetBinaryLayersDesc(handle, layers.get()), KV_OK);
    EXPECT_EQ(layers->uiCount, kept);
    EXPECT_EQ(FileClose(handle), KV_OK);
  }
}

// Cutting a document keeps it a document whatever its children look like;
// one the scan cannot read goes to the decoder as it stands.
TEST(FileSdkHostile, CutDocumentsDecodeLikeShortOnes) {
  CKvSerializerXMLString serializer;
  const auto decode = [&](const std::string& xml, uint32_t limit, CKvVariant* out) {
    CKvByteArray data(1024);
    data.PutData(xml.data(), xml.size(), 0, 2);
    out->EnableTypeChange(true);
    return kv::detail::DecodeXmlChunkLimited(&serializer, data, limit, out);
  };
  for (bool full : {true, false}) {
    CKvVariant cut, whole;
    ASSERT_EQ(decode(BinaryListDocument(40, full), 7, &cut), KV_OK);
    ASSERT_EQ(decode(BinaryListDocument(7, full), 7, &whole), KV_OK);
    EXPECT_EQ(cut.GetItemCount(), 7);
    CKvStringW a, b;
    serializer.VariantToXML(a, &cut);
    serializer.VariantToXML(b, &whole);
    EXPECT_TRUE(a == b);
  }
  CKvVariant broken;
  EXPECT_EQ(decode("<variant version=\"1.0\"><a runtype=\"CKvListVariant\"><b/>", 7, &broken),
            KV_ERR_INVALID_DATA);
}

// A file whose name list names `items` custom-data items, each listed in
// the map at a place inside one chunk of `zeros` zero bytes where no header
// is: at one place for all, or each at its own.
void WriteItemsIntoZerosFile(const std::string& path, uint32_t items, uint64_t zeros,
                             bool onePlace) {
  kvtest::WriteNd2Fixture(path, 3, kvtest::Nd2Layout{}, 1);
  std::string version;
  kvtest::ChunkContents chunks = kvtest::ReadChunkContents(path, &version);
  const std::string listName = "CustomData|KesApi_CustomData!";
  chunks.erase(listName);
  kvtest::ChunkFileBuilder b;
  b.Signature(version);
  std::vector<std::pair<std::string, uint64_t>> entries;
  for (const auto& [name, data] : chunks)
    entries.emplace_back(name, b.Chunk(name, std::string(data.begin(), data.end())));
  const uint64_t zero = b.Chunk("CustomData|Zeros!", std::string(zeros, '\0'));
  entries.emplace_back("CustomData|Zeros!", zero);
  std::vector<CKvStringW> names;
  for (uint32_t i = 0; i < items; ++i) {
    const std::string name = "Item" + std::to_string(i);
    names.emplace_back(Wide(name).c_str());
    const uint64_t step = onePlace ? 0 : (zeros - 64) / items;
    entries.emplace_back("CustomData|" + name + "!", zero + 64 + i * step);
  }
  const std::vector<uint8_t> list = kv::detail::EncodeCustomDataNames(names);
  entries.emplace_back(listName, b.Chunk(listName, std::string(list.begin(), list.end())));
  b.Map(entries);
  b.WriteTo(path);
}

// Bytes this process has read from files so far; false where the system
// does not say.
bool BytesReadSoFar(uint64_t* bytes) {
  FILE* io = std::fopen("/proc/self/io", "r");
  if (io == nullptr) return false;
  unsigned long long count = 0;
  const bool found = std::fscanf(io, "rchar: %llu", &count) == 1;
  std::fclose(io);
  *bytes = count;
  return found;
}

// Opening loads every listed item: the search for each missed header ends
// at the next chunk the map lists, and a search is made once, so opening
// reads the file about once, not once per item.
TEST(FileSdkHostile, ItemsThatMissTheirChunksCostOnePassToOpen) {
  kvtest::TempDir dir;
  const std::string path = dir.file("zeros.nd2");
  uint64_t start = 0;
  if (!BytesReadSoFar(&start)) GTEST_SKIP() << "no count of bytes read";
  for (const bool onePlace : {false, true}) {
    SCOPED_TRACE(onePlace ? "one place" : "a place each");
    constexpr uint32_t kItems = 64;
    WriteItemsIntoZerosFile(path, kItems, 1u << 20, onePlace);
    const uint64_t size = std::filesystem::file_size(path);
    ASSERT_TRUE(BytesReadSoFar(&start));
    const int32_t handle = FileOpenForReading(Wide(path).c_str());
    ASSERT_GE(handle, 1024);
    uint64_t end = 0;
    ASSERT_TRUE(BytesReadSoFar(&end));
    EXPECT_LT(end - start, 3 * size);
    EXPECT_GT(FileGetCustomDataNames(handle, nullptr), 0);
    EXPECT_EQ(FileGetCustomData(handle, L"Item7", nullptr), 0u);
    EXPECT_EQ(FileGetCustomData(handle, L"Item63", nullptr), 0u);
    EXPECT_EQ(FileClose(handle), KV_OK);
  }
}

}  // namespace
