/*
 * Builds and opens ND2 test files with the library's own writer and reader. Nd2Attributes derives
 * frame attributes from a layout, and Nd2Plane fills deterministic samples. WriteNd2Fixture sets
 * attributes, a time-loop experiment, text, events and custom data, then writes each frame's
 * metadata and plane and finalizes. Writers and readers are held through pointers whose deleter
 * releases one reference.
 */
#include "support/nd2_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/result_codes.h"
#include "base/variant.h"
#include "metadata/event_record.h"
#include "metadata/experiment.h"
#include "metadata/image_text_info.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"
#include "nd2/class_factory.h"
#include "nd2/file_chunker.h"
#include "nd2/image_file.h"
#include "nd2/image_file_open.h"
#include "nd2/image_format_manager.h"
#include "nd2/image_format_nd2.h"
#include "nd2/nd2_output_file_v03.h"
#include "support/chunk_file_builder.h"

namespace kvtest {

void FileReleaser::operator()(IKvInputImageFile* file) const {
  if (file != nullptr) file->Release();
}

void FileReleaser::operator()(IKvOutputImageFile* file) const {
  if (file != nullptr) file->Release();
}

SKvImageAttributes Nd2Attributes(const Nd2Layout& layout, uint32_t frames) {
  SKvImageAttributes a{};
  a.uiWidth = layout.width;
  a.uiHeight = layout.height;
  a.uiComp = layout.components;
  // Without an explicit value, the memory depth is the significant depth rounded up to whole
  // bytes: 12 gives 16, and 8 stays 8.
  a.uiBpcInMemory = layout.bitsInMemory != 0 ? layout.bitsInMemory
                                             : static_cast<uint8_t>((layout.bits + 7) / 8 * 8);
  a.uiBpcSignificant = layout.bits;
  a.ePixelType = layout.bits == 32 ? KV_PIXEL_TYPE_FLOAT : 1;
  // The row stride adds the layout's padding: width 10 with one 16-bit component and 4 bytes of
  // padding gives 24.
  a.uiWidthBytes = layout.width * layout.components * (a.uiBpcInMemory / 8) + layout.rowPadding;
  a.uiSequenceCount = frames;
  a.eCompression = layout.compression;
  a.dCompressionParam = 1.0;
  return a;
}

std::vector<uint8_t> Nd2Plane(const SKvImageAttributes& a, uint32_t seq) {
  std::vector<uint8_t> plane(uint64_t{a.uiWidthBytes} * a.uiHeight, 0);
  const uint32_t sampleBytes = a.uiBpcInMemory / 8;
  // The full 32-bit mask avoids shifting by 32.
  const uint32_t mask = a.uiBpcSignificant >= 32 ? 0xFFFFFFFFu : (1u << a.uiBpcSignificant) - 1;
  for (uint32_t y = 0; y < a.uiHeight; ++y)
    for (uint32_t x = 0; x < a.uiWidth; ++x)
      for (uint32_t c = 0; c < a.uiComp; ++c) {
        // Each sample depends on frame, row, column and component, masked to the significant bits.
        const uint32_t value = (seq * 7919u + y * 131u + x * 17u + c * 1000u + x * y) & mask;
        uint8_t* at = plane.data() + uint64_t{y} * a.uiWidthBytes +
                      (uint64_t{x} * a.uiComp + c) * sampleBytes;
        if (sampleBytes == 1) {
          *at = static_cast<uint8_t>(value);
        } else if (sampleBytes == 2) {
          // Written low byte first, whatever the host byte order.
          at[0] = static_cast<uint8_t>(value);
          at[1] = static_cast<uint8_t>(value >> 8);
        } else {
          // Any other sample size is written as a 4-byte float derived from the value: 10 gives 10
          // * 0.25 - 3.5 = -1.
          const float f = float(value % 100000) * 0.25f - 3.5f;
          std::memcpy(at, &f, 4);
        }
      }
  return plane;
}

WriterPtr OpenNd2Writer(const std::string& path, int version) {
  // One format object serves every writer this function makes.
  static CKvImageFormatND2 format;
  CKvFileChunker container;
  CKvStringA text(version == 2 ? "Ver2.0" : "Ver3.0");
  const CKvStringW wide(Wide(path).c_str());
  // The container is opened with the version text; if that fails, an empty pointer is returned.
  if (container.OpenFile(wide.GetString(), false, false, &text) != KV_OK) return nullptr;
  CKvND2OutputFile_V02* writer = version == 2
                                     ? new CKvND2OutputFile_V02(&format, wide, false, container)
                                     : new CKvND2OutputFile_V03(&format, wide, false, container);
  writer->AddRef();
  return WriterPtr(writer);
}

IKvImageFormatManager* Nd2Manager() {
  InitLibraryAndRecordTemplates();
  auto* manager = static_cast<IKvImageFormatManager*>(
      KV_CreateInstance("CKvImageFormatManagerImpl", "IKvImageFormatManager", __FILE__, __LINE__));
  // Built-in formats are registered only when the manager reports none.
  if (manager->GetFormatCount() == 0) manager->RegisterBuiltInFormats(true);
  return manager;
}

ReaderPtr OpenNd2Reader(const std::string& path, int* result) {
  IKvInputImageFile* reader = nullptr;
  const int rc = KV_OpenInputImageFile(Nd2Manager(), Wide(path).c_str(), &reader);
  // The open code is reported only when result is given.
  if (result != nullptr) *result = rc;
  return ReaderPtr(reader);
}

void WriteNd2Fixture(const std::string& path, int version, const Nd2Layout& layout,
                     uint32_t frames) {
  InitLibraryAndRecordTemplates();
  WriterPtr writer = OpenNd2Writer(path, version);
  // Each ASSERT returns from the function at its first failure, so the fixture is then left
  // unfinalized.
  ASSERT_TRUE(writer);
  // The attributes are set with sequence count 0; the frames are flushed one by one below.
  const SKvImageAttributes a = Nd2Attributes(layout, 0);
  ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);

  SKvExperiment* loop = nullptr;
  ASSERT_EQ(KV_ExpCreate(&loop), KV_OK);
  KV_ExpSetupLevel(loop, KV_EXP_TIME, true, frames, 0, 0, 0);
  loop->uLoopPars.sTimeLoop.dPeriod = 10.0;
  ASSERT_EQ(writer->SetExperiment(loop), KV_OK);
  KV_ExpDelete(loop);

  SKvImageTextInfo text;
  text.sImageID = L"fixture";
  text.sDescription = L"written by the library's own writer";
  ASSERT_EQ(writer->SetTextInfo(&text), KV_OK);

  SKvExperimentRecord events;
  SKvExperimentEvent event;
  event.Init(15, L"stimulation", nullptr, 0, 12.5);
  events.AddEvent(event);
  ASSERT_EQ(writer->SetEvents(&events), KV_OK);

  const char bytes[] = "custom bytes";
  // sizeof counts the terminating zero, so 13 bytes are stored.
  ASSERT_EQ(writer->SetCustomData(L"FixtureBytes", bytes, sizeof bytes), KV_OK);
  ASSERT_EQ(writer->SetCustomDataSeq(L"FixtureSeq", 0, bytes, sizeof bytes), KV_OK);
  const CKvVariant value(kv_uint32{42}, CKvStringW(L"answer"));
  ASSERT_EQ(writer->SetCustomDataVar(L"FixtureVar", &value), KV_OK);
  ASSERT_EQ(writer->SetAcqTime(45000.5), KV_OK);

  for (uint32_t seq = 0; seq < frames; ++seq) {
    SKvPictureMetadata md;
    // Frame times step by 10, matching the loop's period of 10.
    md.dTimeMSec = 10.0 * (seq + 1);
    md.bCalibrated = true;
    md.dCalibration = 0.25;
    md.dAspect = 1.0;
    md.wsObjectiveName = L"Dry 20x/0.75";
    md.sPicturePlanes.SetCompCount(layout.components);
    ASSERT_EQ(writer->SetPictureMetadata(seq, &md, 0), KV_OK);
    // Each plane is built from the attributes set on the writer, so its stride matches them.
    const std::vector<uint8_t> plane = Nd2Plane(a, seq);
    ASSERT_EQ(writer->FlushData(seq, plane.data()), KV_OK);
  }
  ASSERT_EQ(writer->Finalize(), KV_OK);
}

}  // namespace kvtest
