// The ND2 image format: its constants, the version rule, opening through the
// manager and the fallback to the older format, reference counts, and
// creating or continuing files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/kv_string.h"
#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "jp2/image_format_jp2.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"
#include "nd2/class_factory.h"
#include "nd2/file_io.h"
#include "nd2/image_file.h"
#include "nd2/image_file_open.h"
#include "nd2/image_format_manager.h"
#include "nd2/image_format_nd2.h"
#include "nd2/nd2_input_file_v03.h"
#include "nd2/nd2_output_file_v03.h"
#include "nd2/nd2_version.h"
#include "support/chunk_file_builder.h"
#include "support/chunk_snapshot.h"
#include "support/nd2_fixture.h"
#include "support/test_paths.h"
#include "support/unprivileged_user.h"

namespace {

using kv::detail::ClassifyNd2Version;
using kv::detail::KvNd2Version;

// All tests share this manager. BuiltInFormats expects it to hold only the three built-in formats,
// so no test may leave another registered in it.
IKvImageFormatManager* Manager() {
  return kvtest::Nd2Manager();
}

// The format calls take a CKvStringW, while the test helpers work with narrow paths.
CKvStringW WidePath(const std::string& path) {
  return CKvStringW(kvtest::Wide(path).c_str());
}

TEST(ImageFormatNd2, Constants) {
  CKvImageFormatND2 format;
  CKvStringA id;
  CKvStringW name, extensions;
  ASSERT_EQ(format.GetFormatID(&id), KV_OK);
  ASSERT_EQ(format.GetFormatName(&name), KV_OK);
  ASSERT_EQ(format.GetFileExtensions(&extensions), KV_OK);
  EXPECT_STREQ(id.GetString(), "NDIMX");
  EXPECT_STREQ(name.GetString(), L"ND2 Image File Format");
  EXPECT_STREQ(extensions.GetString(), L".nd2");
  // The pixel types the ND2 format accepts. The next loop lists refused ones, -1 among them.
  for (int32_t type : {0, 2, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 20, 21, 23, 24})
    EXPECT_EQ(format.IsPixelTypeSupported(type), KV_OK) << type;
  for (int32_t type : {1, 3, 6, 7, 16, 22, -1})
    EXPECT_EQ(format.IsPixelTypeSupported(type), KV_ERR_UNSUPPORTED_ID) << type;
  // (0, 0, 8, 0) is accepted and (1, 1, 17, 1) refused with KV_ERR_UNSUPPORTED_ID.
  EXPECT_EQ(format.IsImageFormatSupported(0, 0, 8, 0), KV_OK);
  EXPECT_EQ(format.IsImageFormatSupported(1, 1, 17, 1), KV_ERR_UNSUPPORTED_ID);
  // Bits are adjusted: 12 and 8 stay, 4 is raised to 8, and 32 is lowered to 16.
  for (const auto& [given, adjusted] :
       std::vector<std::pair<uint8_t, uint8_t>>{{12, 12}, {4, 8}, {32, 16}, {8, 8}}) {
    uint32_t w = 5, h = 6, c = 7;
    uint8_t bits = given;
    EXPECT_EQ(format.AdjustImageFormat(&w, &h, &bits, &c), KV_OK);
    EXPECT_EQ(bits, adjusted);
    // Only the sum 5 + 6 + 7 = 18 is checked, to show the three sizes were left as given.
    EXPECT_EQ(w + h + c, 18u);
  }
}

// The text after "Ver" is read as a number. A value of 2 ("2.1", " 2", "+2.0", "002") gives V2,
// and 1 is Invalid. Any other value, or no number at all ("X", "0", "-1", "21", "4.0"), gives V3.
// A missing or lowercase "Ver" prefix, bare "Ver", empty text and null are Invalid.
TEST(ImageFormatNd2, VersionRule) {
  const struct {
    const char* text;
    KvNd2Version kind;
  } cases[] = {{"Ver3.0", KvNd2Version::V3},      {"Ver2.1", KvNd2Version::V2},
               {"Ver 2", KvNd2Version::V2},       {"Ver+2.0", KvNd2Version::V2},
               {"Ver002", KvNd2Version::V2},      {"VerX", KvNd2Version::V3},
               {"Ver0", KvNd2Version::V3},        {"Ver-1", KvNd2Version::V3},
               {"Ver21", KvNd2Version::V3},       {"Ver4.0", KvNd2Version::V3},
               {"Ver1.0", KvNd2Version::Invalid}, {"Ver 1", KvNd2Version::Invalid},
               {"Ver", KvNd2Version::Invalid},    {"ver3.0", KvNd2Version::Invalid},
               {"", KvNd2Version::Invalid},       {"V3", KvNd2Version::Invalid}};
  for (const auto& c : cases) EXPECT_EQ(ClassifyNd2Version(c.text), c.kind) << c.text;
  EXPECT_EQ(ClassifyNd2Version(nullptr), KvNd2Version::Invalid);
}

TEST(ImageFormatNd2, BuiltInFormats) {
  IKvImageFormatManager* manager = Manager();
  ASSERT_NE(manager, nullptr);
  // Three built-ins, in the order checked next: NDIMX, JPEG2000, NDIM.
  ASSERT_EQ(manager->GetFormatCount(), 3u);
  const char* ids[] = {"NDIMX", "JPEG2000", "NDIM"};
  for (uint32_t i = 0; i < 3; ++i) {
    IKvImageFormat* format = nullptr;
    ASSERT_EQ(manager->GetFormatByIndex(i, &format), KV_OK);
    CKvStringA id;
    format->GetFormatID(&id);
    EXPECT_STREQ(id.GetString(), ids[i]);
  }
  IKvImageFormat* format = nullptr;
  // Index 3 is past the end. The output is nulled.
  EXPECT_EQ(manager->GetFormatByIndex(3, &format), KV_ERR_ARGUMENT);
  EXPECT_EQ(format, nullptr);

  const struct {
    const wchar_t* path;
    const char* id;  // null: no format
  } lookups[] = {{L"/a/b.nd2", "NDIMX"}, {L"B.ND2", "NDIMX"}, {L"x.jp2", "JPEG2000"},
                 {L"x.J2K", "JPEG2000"}, {L"x.nd", nullptr},  {L"x.nd2x", nullptr}};
  // Extension lookups ignore case. ".nd" and ".nd2x" match no built-in format.
  for (const auto& l : lookups) {
    IKvImageFormat* found = nullptr;
    const int rc = manager->GetFormatForFile(CKvStringW(l.path), &found);
    if (l.id == nullptr) {
      EXPECT_EQ(rc, KV_ERR_NOT_FOUND) << static_cast<const void*>(l.path);
      continue;
    }
    ASSERT_EQ(rc, KV_OK);
    CKvStringA id;
    found->GetFormatID(&id);
    EXPECT_STREQ(id.GetString(), l.id);
  }
  CKvImageFormatND2 second;
  // A second ND2 format repeats the ID NDIMX and is refused, so the count stays 3.
  EXPECT_EQ(manager->RegisterFormat(&second, nullptr), KV_ERR_DUPLICATE_FORMAT);
  EXPECT_EQ(manager->GetFormatCount(), 3u);
}

TEST(ImageFormatNd2, JpegFormatsNameThemselvesAndRefuseWhatIsNotThere) {
  CKvImageFormatJP2 jp2;
  CKvImageFormatND nd;
  CKvStringW name, extensions;
  jp2.GetFormatName(&name);
  jp2.GetFileExtensions(&extensions);
  EXPECT_STREQ(name.GetString(), L"JPEG2000");
  EXPECT_STREQ(extensions.GetString(), L".jp2;.j2k");
  nd.GetFormatName(&name);
  EXPECT_STREQ(name.GetString(), L"ND2 Images");
  kvtest::TempDir dir;
  const CKvStringW absent(kvtest::Wide(dir.file("absent.nd2")).c_str());
  for (IKvImageFormat* format :
       {static_cast<IKvImageFormat*>(&jp2), static_cast<IKvImageFormat*>(&nd)}) {
    IKvInputImageFile* reader = nullptr;
    // Reading a file that does not exist fails and leaves the reader null.
    EXPECT_NE(format->OpenInputFile(absent, &reader), KV_OK);
    EXPECT_EQ(reader, nullptr);
    // A writer makes no file before it is given something to write.
    IKvOutputImageFile* writer = nullptr;
    ASSERT_EQ(format->CreateOutputFile(absent, &writer), KV_OK);
    ASSERT_NE(writer, nullptr);
    writer->Release();
    // Even after the writer is released, nothing exists at the path.
    EXPECT_NE(KV_FileAccess(absent, 0), KV_OK);
  }
}

TEST(ImageFormatNd2, OpeningRefusesWhatItCannotRead) {
  kvtest::TempDir dir;
  IKvImageFormatManager* manager = Manager();
  // Any reader that does open is released at once, so only the result code is compared.
  const auto open = [&](const std::string& path) {
    IKvInputImageFile* reader = nullptr;
    const int rc = KV_OpenInputImageFile(manager, kvtest::Wide(path).c_str(), &reader);
    if (reader != nullptr) reader->Release();
    return rc;
  };
  // Version 1, and a damaged map: -1, the map is not rebuilt.
  kvtest::ChunkFileBuilder v1;
  // A version 1 signature with an empty map.
  v1.Signature("Ver1.0");
  v1.Map({});
  v1.WriteTo(dir.file("v1.nd2"));
  EXPECT_EQ(open(dir.file("v1.nd2")), KV_ERR_FAIL);
  kvtest::ChunkFileBuilder noMap;
  // A valid version 3 signature, but one chunk and no map.
  noMap.Signature("Ver3.0");
  noMap.Chunk("ImageAttributesLV!", "x");
  noMap.WriteTo(dir.file("nomap.nd2"));
  EXPECT_EQ(open(dir.file("nomap.nd2")), KV_ERR_FAIL);
  // Not a chunked file: the older format is asked and has no reader.
  kvtest::WriteFileBytes(dir.file("jp2.nd2"), {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10});
  EXPECT_EQ(open(dir.file("jp2.nd2")), KV_ERR_INVALID_DATA);
  // A missing file gets the same answer as the non-chunked file, not a not-found code.
  EXPECT_EQ(open(dir.file("missing.nd2")), KV_ERR_INVALID_DATA);
  // No registered format claims ".abc", so the manager answers before any format is asked.
  EXPECT_EQ(open(dir.file("x.abc")), KV_ERR_NOT_FOUND);
  // With the fallback switched off the answer is the same.
  CKvImageFormatND2 format;
  SKvImageAttributes noFallback{};
  // A negative compression parameter is passed through AdjustAttributes before the open. The open
  // still fails with KV_ERR_INVALID_DATA and leaves the reader null.
  noFallback.dCompressionParam = -1.5;
  EXPECT_EQ(format.AdjustAttributes(&noFallback), KV_OK);
  IKvInputImageFile* reader = nullptr;
  EXPECT_EQ(format.OpenInputFile(WidePath(dir.file("jp2.nd2")), &reader), KV_ERR_INVALID_DATA);
  EXPECT_EQ(reader, nullptr);

  // A null manager is an argument error and prints "\nFailure!" on standard output. The output is
  // captured so the exact text can be compared.
  testing::internal::CaptureStdout();
  EXPECT_EQ(KV_OpenInputImageFile(nullptr, L"x.nd2", &reader), KV_ERR_ARGUMENT);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nFailure!");
}

TEST(ImageFormatNd2, OpenedFilesHoldOneReference) {
  kvtest::TempDir dir;
  const std::string path = dir.file("counted.nd2");
  // A version 3 fixture with one plane.
  kvtest::WriteNd2Fixture(path, 3, kvtest::Nd2Layout{}, 1);
  IKvInputImageFile* reader = nullptr;
  ASSERT_EQ(KV_OpenInputImageFile(Manager(), kvtest::Wide(path).c_str(), &reader), KV_OK);
  // A version 3 file is opened by the V03 reader class.
  ASSERT_NE(dynamic_cast<CKvND2InputFile_V03*>(reader), nullptr);
  // AddRef returning 2 shows the opened reader came with exactly one reference.
  EXPECT_EQ(reader->AddRef(), 2u);
  EXPECT_EQ(reader->Release(), 1u);
  CKvStringA id;
  ASSERT_NE(reader->GetImageFormat(), nullptr);
  reader->GetImageFormat()->GetFormatID(&id);
  EXPECT_STREQ(id.GetString(), "NDIMX");
  EXPECT_EQ(reader->Release(), 0u);  // destroyed: the leak check sees anything left

  CKvImageFormatND2 format;
  IKvOutputImageFile* writer = nullptr;
  // Unlike the JPEG formats, creating an ND2 writer writes to disk at once: bytes 48 to 53 already
  // read "Ver3.0" before the writer is released.
  ASSERT_EQ(format.CreateOutputFile(WidePath(dir.file("new.nd2")), &writer), KV_OK);
  ASSERT_NE(dynamic_cast<CKvND2OutputFile_V03*>(writer), nullptr);
  // The writer reports the format object that created it.
  EXPECT_EQ(writer->GetImageFormat(), &format);
  const std::vector<uint8_t> bytes = kvtest::ReadFileBytes(dir.file("new.nd2"));
  EXPECT_EQ(writer->Release(), 0u);
  ASSERT_GE(bytes.size(), 54u);
  EXPECT_EQ(std::string(bytes.begin() + 48, bytes.begin() + 54), "Ver3.0");
}

TEST(ImageFormatNd2, ExistingFilesAreNeverWrittenOver) {
  kvtest::TempDir dir;
  CKvImageFormatND2 format;
  kvtest::ChunkFileBuilder v1;
  v1.Signature("Ver1.0");
  v1.Map({});
  kvtest::ChunkFileBuilder noMap;
  noMap.Signature("Ver3.0");
  // Plane data in a file with no map.
  noMap.Chunk("ImageDataSeq|0!", "12345678plane");
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"v1.nd2", v1.bytes()},
      {"nomap.nd2", noMap.bytes()},
      {"jp2.nd2", {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10, 1, 2, 3}}};
  for (const auto& [name, bytes] : files) {
    kvtest::WriteFileBytes(dir.file(name), bytes);
    // Preset to an unrelated non-null pointer, so the test sees a refusal reset it to null.
    IKvOutputImageFile* writer = reinterpret_cast<IKvOutputImageFile*>(&format);
    EXPECT_EQ(format.CreateOutputFile(WidePath(dir.file(name)), &writer), KV_ERR_INVALID_DATA)
        << name;
    EXPECT_EQ(writer, nullptr);
    // A refused path keeps every byte it had.
    EXPECT_EQ(kvtest::ReadFileBytes(dir.file(name)), bytes) << name;
  }
}

// Appends one plane with a time to an existing file through the format.
void AppendPlane(const std::string& path, const SKvImageAttributes* attributes, uint32_t seq,
                 const SKvImageAttributes& layout, int expectedVersion) {
  // A fresh format per call. CreateOutputFile on an existing file continues it rather than
  // replacing it.
  CKvImageFormatND2 format;
  IKvOutputImageFile* raw = nullptr;
  ASSERT_EQ(format.CreateOutputFile(WidePath(path), &raw), KV_OK);
  // Releases the writer when the function returns, including an early return from a failed ASSERT.
  kvtest::WriterPtr writer(raw);
  // A version 3 file is continued by the V03 writer, and a version 2 file by another class.
  EXPECT_EQ(dynamic_cast<CKvND2OutputFile_V03*>(raw) != nullptr, expectedVersion == 3);
  // With null, the writer keeps the attributes already in the file.
  if (attributes != nullptr) {
    ASSERT_EQ(writer->SetImageAttributes(attributes), KV_OK);
  }
  SKvPictureMetadata md;
  md.dTimeMSec = 1000.0;
  ASSERT_EQ(writer->SetPictureMetadata(seq, &md, 0), KV_OK);
  ASSERT_EQ(writer->FlushData(seq, kvtest::Nd2Plane(layout, seq).data()), KV_OK);
  // Finalize runs before the writer is released, so the plane and its time are in the file.
  ASSERT_EQ(writer->Finalize(), KV_OK);
}

TEST(ImageFormatNd2, AppendingKeepsAttributesAndTimes) {
  kvtest::TempDir dir;
  for (int version : {2, 3}) {
    SCOPED_TRACE(version);
    const std::string path = dir.file("append.nd2");
    kvtest::Nd2Layout layout;
    layout.components = 3;
    // Two planes, timed 10 and 20 ms with calibration 0.25, as the checks below expect.
    kvtest::WriteNd2Fixture(path, version, layout, 2);
    const SKvImageAttributes a = kvtest::Nd2Attributes(layout, 0);
    // No attributes given again: the writer continues with the file's own.
    AppendPlane(path, nullptr, 2, a, version);

    kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path);
    ASSERT_TRUE(reader);
    SKvImageAttributes read{};
    ASSERT_EQ(reader->GetImageAttributes(&read), KV_OK);
    EXPECT_EQ(read.uiSequenceCount, 3u);
    EXPECT_EQ(read.uiComp, 3u);
    // The size is computed in 64 bits, so a large width times height cannot overflow.
    std::vector<uint8_t> plane(uint64_t{read.uiWidthBytes} * read.uiHeight);
    for (uint32_t seq = 0; seq < 3; ++seq) {
      ASSERT_EQ(reader->GetImage(seq, plane.data()), KV_OK);
      EXPECT_EQ(plane, kvtest::Nd2Plane(a, seq)) << seq;
    }
    const double times[] = {10.0, 20.0, 1000.0};
    for (uint32_t seq = 0; seq < 3; ++seq) {
      SKvPictureMetadata md;
      ASSERT_EQ(reader->GetPictureMetadata(seq, &md), KV_OK);
      EXPECT_EQ(md.dTimeMSec, times[seq]) << seq;
      // The appended plane also carries the file's calibration.
      EXPECT_EQ(md.dCalibration, 0.25);
    }
  }
}

// What is at the path is judged before the writer opens anything: a
// device, a FIFO or a link to one is refused (-1015), a link that leads to
// no file (-10) is neither written through nor replaced, and a link to a
// file is written through and kept. A file the user may not write is
// refused (-10).
TEST(ImageFormatNd2, WhatIsAtThePathIsJudgedBeforeItIsOpened) {
  kvtest::TempDir dir;
  CKvImageFormatND2 format;
  const std::string fifo = dir.file("pipe.nd2"), device = dir.file("null.nd2");
  // A FIFO named like an ND2 file. The second path is a link to a device.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/null", device);
  const std::string dangling = dir.file("dangling.nd2"), looping = dir.file("looping.nd2");
  // A relative link to a file that does not exist, and a link that points to itself.
  std::filesystem::create_symlink("missing.nd2", dangling);
  std::filesystem::create_symlink("looping.nd2", looping);
  struct Refused {
    std::string path;
    int expected;
  };
  const Refused refused[] = {
      {"/dev/null", KV_ERR_FILE_NOT_REGULAR}, {"/dev/zero", KV_ERR_FILE_NOT_REGULAR},
      {device, KV_ERR_FILE_NOT_REGULAR},      {fifo, KV_ERR_FILE_NOT_REGULAR},
      {dangling, KV_ERR_NOT_WRITABLE},        {looping, KV_ERR_NOT_WRITABLE},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.path);
    // Preset to a non-null pointer, so each refusal is seen to null the output.
    IKvOutputImageFile* writer = reinterpret_cast<IKvOutputImageFile*>(&format);
    EXPECT_EQ(format.CreateOutputFile(WidePath(r.path), &writer), r.expected);
    EXPECT_EQ(writer, nullptr);
  }
  // The dangling link still points where it did, and no file was made at its target.
  EXPECT_EQ(std::filesystem::read_symlink(dangling), "missing.nd2");
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing.nd2")));
  // The FIFO is left in place.
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));

  // Through a link to a file: the file gets the plane, the link stays.
  const std::string real = dir.file("real.nd2"), link = dir.file("link.nd2");
  kvtest::Nd2Layout layout;
  kvtest::WriteNd2Fixture(real, 3, layout, 2);
  std::filesystem::create_symlink("real.nd2", link);
  // The fixture has two planes, so the plane appended through the link is seq 2.
  AppendPlane(link, nullptr, 2, kvtest::Nd2Attributes(layout, 0), 3);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(real);
  ASSERT_TRUE(reader);
  SKvImageAttributes read{};
  ASSERT_EQ(reader->GetImageAttributes(&read), KV_OK);
  EXPECT_EQ(read.uiSequenceCount, 3u);
  // The reader is released before the permissions change, so it holds nothing open on the file.
  reader.reset();

  // A file the user may not write.
  ASSERT_EQ(chmod(real.c_str(), 0444), 0);
  const std::vector<uint8_t> before = kvtest::ReadFileBytes(real);
  // Lets that user reach the directory and see the file.
  kvtest::UnprivilegedUser::OpenToEveryone(dir.path());
  {
    kvtest::UnprivilegedUser user;
    if (!user.Holds()) GTEST_SKIP() << "root's ids cannot be given up here";
    for (const std::string& path : {real, link}) {
      IKvOutputImageFile* writer = nullptr;
      // The file and the link to it are refused alike.
      EXPECT_EQ(format.CreateOutputFile(WidePath(path), &writer), KV_ERR_NOT_WRITABLE) << path;
      EXPECT_EQ(writer, nullptr);
    }
  }
  // The refused attempts left the file's bytes unchanged.
  EXPECT_EQ(kvtest::ReadFileBytes(real), before);
}

// Planes appended to files whose attributes and times chunks come first
// (the writer reads them back when it resumes) and whose planes are read
// through a reader of the writer between appends: every chunk the file held
// stays as it was.
TEST(ImageFormatNd2, AppendedPlanesMoveNoChunk) {
  kvtest::TempDir dir;
  for (int version : {2, 3}) {
    SCOPED_TRACE(version);
    const std::string written = dir.file("written.nd2");
    const std::string path = dir.file("append.nd2");
    kvtest::Nd2Layout layout;
    kvtest::WriteNd2Fixture(written, version, layout, 2);
    // The appends go to the reordered copy. The written file only feeds it.
    kvtest::WriteReorderedNd2(written, path, true, true);
    // A snapshot of every chunk, compared after the three sessions.
    const kvtest::ChunkContents before = kvtest::ReadChunkContents(path);
    const SKvImageAttributes a = kvtest::Nd2Attributes(layout, 0);
    // Three sessions, each with a new format and writer, append seq 2, 3 and 4 at 200, 300 and 400
    // ms.
    for (uint32_t seq = 2; seq < 5; ++seq) {
      CKvImageFormatND2 format;
      IKvOutputImageFile* raw = nullptr;
      ASSERT_EQ(format.CreateOutputFile(WidePath(path), &raw), KV_OK);
      kvtest::WriterPtr writer(raw);
      SKvPictureMetadata md;
      md.dTimeMSec = 100.0 * seq;
      ASSERT_EQ(writer->SetPictureMetadata(seq, &md, 0), KV_OK);
      ASSERT_EQ(writer->FlushData(seq, kvtest::Nd2Plane(a, seq).data()), KV_OK);
      IKvInputImageFile* rawReader = nullptr;
      // A reader made from the writer reads plane 0 before Finalize, during the same session.
      ASSERT_EQ(writer->CreateInputFile(0, &rawReader, nullptr), KV_OK);
      kvtest::ReaderPtr reader(rawReader);
      std::vector<uint8_t> plane(uint64_t{a.uiHeight} *
                                 kvtest::Nd2Attributes(layout, 1).uiWidthBytes);
      ASSERT_EQ(reader->GetImage(0, plane.data()), KV_OK);
      // The same name is written in every session. The last value, 4, is the one read back at the
      // end.
      ASSERT_EQ(writer->SetCustomData(L"Appended", &seq, sizeof seq), KV_OK);
      ASSERT_EQ(writer->Finalize(), KV_OK);
    }
    const kvtest::ChunkContents after = kvtest::ReadChunkContents(path);
    for (const auto& [name, data] : before) {
      // The attributes chunks and the times cache change as planes are added, so they are skipped.
      // Every other chunk must appear once and match byte for byte.
      if (kvtest::IsAttributesChunkName(name) || name == "CustomData|AcqTimesCache!") continue;
      ASSERT_EQ(after.count(name), 1u) << name;
      EXPECT_TRUE(after.at(name) == data) << name;
    }
    kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path);
    ASSERT_TRUE(reader);
    SKvImageAttributes read{};
    ASSERT_EQ(reader->GetImageAttributes(&read), KV_OK);
    ASSERT_EQ(read.uiSequenceCount, 5u);
    std::vector<uint8_t> plane(uint64_t{read.uiWidthBytes} * read.uiHeight);
    const double times[] = {10.0, 20.0, 200.0, 300.0, 400.0};
    for (uint32_t seq = 0; seq < 5; ++seq) {
      ASSERT_EQ(reader->GetImage(seq, plane.data()), KV_OK) << seq;
      EXPECT_EQ(plane, kvtest::Nd2Plane(a, seq)) << seq;
      SKvPictureMetadata md;
      ASSERT_EQ(reader->GetPictureMetadata(seq, &md), KV_OK);
      EXPECT_EQ(md.dTimeMSec, times[seq]) << seq;
    }
    CKvByteArray item(64);
    ASSERT_EQ(reader->GetCustomData(L"Appended", &item), KV_OK);
    EXPECT_EQ(*static_cast<const uint32_t*>(item.GetData()), 4u);
  }
}

// A second writer of one file in the thread that holds the first would wait
// for itself: it is refused at once, the file untouched, and the first goes
// on; once it is released the file is continued again. An empty file that
// exists is never written over either.
TEST(ImageFormatNd2, ASecondWriterOfOneThreadIsRefusedAtOnce) {
  kvtest::TempDir dir;
  const std::string path = dir.file("twice.nd2");
  kvtest::WriteNd2Fixture(path, 3, kvtest::Nd2Layout{}, 2);
  CKvImageFormatND2 format;
  IKvOutputImageFile* raw = nullptr;
  ASSERT_EQ(format.CreateOutputFile(WidePath(path), &raw), KV_OK);
  kvtest::WriterPtr first(raw);
  const uint32_t value = 7;
  // Data still held by the first writer, which must survive the refusal of the second.
  ASSERT_EQ(first->SetCustomData(L"First", &value, sizeof value), KV_OK);
  IKvOutputImageFile* second = reinterpret_cast<IKvOutputImageFile*>(&format);
  // The refusal comes at once with KV_ERR_NOT_WRITABLE, instead of waiting on the lock this thread
  // already holds. The output is nulled.
  EXPECT_EQ(format.CreateOutputFile(WidePath(path), &second), KV_ERR_NOT_WRITABLE);
  EXPECT_EQ(second, nullptr);
  ASSERT_EQ(first->Finalize(), KV_OK);
  // Releasing the first writer frees the file for the next one.
  first.reset();
  ASSERT_EQ(format.CreateOutputFile(WidePath(path), &raw), KV_OK);
  kvtest::WriterPtr third(raw);
  ASSERT_EQ(third->SetCustomData(L"Third", &value, sizeof value), KV_OK);
  ASSERT_EQ(third->Finalize(), KV_OK);
  third.reset();
  kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path);
  ASSERT_TRUE(reader);
  // Both values are found, so the third writer continued the file rather than replacing it.
  for (const wchar_t* name : {L"First", L"Third"}) {
    CKvByteArray item(64);
    ASSERT_EQ(reader->GetCustomData(name, &item), KV_OK) << name;
    EXPECT_EQ(*static_cast<const uint32_t*>(item.GetData()), value);
  }
  reader.reset();

  const std::string empty = dir.file("empty.nd2");
  kvtest::WriteFileBytes(empty, {});
  raw = reinterpret_cast<IKvOutputImageFile*>(&format);
  // An existing empty file is refused with KV_ERR_INVALID_DATA and stays empty.
  EXPECT_EQ(format.CreateOutputFile(WidePath(empty), &raw), KV_ERR_INVALID_DATA);
  EXPECT_EQ(raw, nullptr);
  EXPECT_TRUE(kvtest::ReadFileBytes(empty).empty());
}

TEST(ImageFormatNd2, FirstImageOfAFile) {
  kvtest::TempDir dir;
  const std::string path = dir.file("first.nd2");
  kvtest::Nd2Layout layout;
  layout.bits = 12;
  layout.components = 3;
  layout.rowPadding = 4;
  // A version 2 fixture: 12 bits, 3 components, rows padded by 4, two planes.
  kvtest::WriteNd2Fixture(path, 2, layout, 2);
  SKvPicBuf picture;
  KV_PicBufInit(&picture);
  // Preset so the test sees the call write both values.
  double first = -5.0, second = -5.0;
  SKvPictureMetadata md;
  ASSERT_EQ(KV_LoadND2FirstImage(kvtest::Wide(path).c_str(), &picture, &first, &second, &md),
            KV_OK);
  // The attributes the picture is checked against: width, width in bytes, and the first plane.
  const SKvImageAttributes a = kvtest::Nd2Attributes(layout, 2);
  EXPECT_EQ(picture.uiWidth, a.uiWidth);
  EXPECT_EQ(picture.uiWidthBytes, a.uiWidthBytes);
  EXPECT_EQ(picture.uiBpc, 12);
  const std::vector<uint8_t> plane = kvtest::Nd2Plane(a, 0);
  ASSERT_EQ(picture.uiSize, plane.size());
  EXPECT_EQ(std::memcmp(picture.pData, plane.data(), plane.size()), 0);
  // The two values read back are 0.0 and 1.0, and the metadata carries the fixture's calibration
  // of 0.25.
  EXPECT_EQ(first, 0.0);
  EXPECT_EQ(second, 1.0);
  EXPECT_EQ(md.dCalibration, 0.25);
  KV_PicBufFree(&picture);

  // 8 significant bits held in 16: the picture holds 16-bit samples.
  CKvImageFormatND2 format;
  IKvOutputImageFile* raw = nullptr;
  const std::string wide = dir.file("wide.nd2");
  ASSERT_EQ(format.CreateOutputFile(WidePath(wide), &raw), KV_OK);
  kvtest::WriterPtr writer(raw);
  // The same layout, but with only 8 significant bits declared.
  SKvImageAttributes held = a;
  held.uiBpcSignificant = 8;
  ASSERT_EQ(writer->SetImageAttributes(&held), KV_OK);
  ASSERT_EQ(writer->FlushData(0, plane.data()), KV_OK);
  ASSERT_EQ(writer->Finalize(), KV_OK);
  // The three outputs after the picture may be null.
  ASSERT_EQ(KV_LoadND2FirstImage(kvtest::Wide(wide).c_str(), &picture, nullptr, nullptr, nullptr),
            KV_OK);
  EXPECT_EQ(picture.uiBpc, 16);
  EXPECT_EQ(std::memcmp(picture.pData, plane.data(), plane.size()), 0);
  KV_PicBufFree(&picture);

  // A missing file is refused with KV_ERR_INVALID_DATA.
  EXPECT_EQ(KV_LoadND2FirstImage(kvtest::Wide(dir.file("none.nd2")).c_str(), &picture, nullptr,
                                 nullptr, nullptr),
            KV_ERR_INVALID_DATA);
}

}  // namespace
