// JPEG 2000 files of the library's writers, cut at every block boundary and
// with seeded byte flips in box headers, metadata boxes, the box map and the
// journal: opening (from the path and from memory) and reading everything
// ends in an error code or in the right data, never in a sanitizer report,
// a hang or a leak.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "base/variant.h"
#include "jp2/image_format_jp2.h"
#include "jp2/j2k_codec.h"
#include "jp2/jp2_box_types.h"
#include "jp2/jp2_input_file.h"
#include "metadata/event_record.h"
#include "metadata/experiment.h"
#include "metadata/image_text_info.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"
#include "support/chunk_file_builder.h"
#include "support/experiment_fixture.h"
#include "support/jp2_acquisition.h"
#include "support/jp2_nd_file_builder.h"
#include "support/jp2_writer_probe.h"

namespace {

using kvtest::Bytes;

uint64_t BigEndian32(const Bytes& b, uint64_t at) {
  return uint64_t(b[at]) << 24 | uint64_t(b[at + 1]) << 16 | uint64_t(b[at + 2]) << 8 | b[at + 3];
}

struct Region {
  uint64_t begin, end;
};

// Every top-level box header, and the contents of every box but the
// code-streams, whose damage may decode to other samples without a fault
// to notice; a file that is not a box file (a raw code-stream) gives its
// main header.
std::vector<Region> StructureRegions(const Bytes& file) {
  std::vector<Region> regions;
  if (file.size() >= 2 && file[0] == 0xFF && file[1] == 0x4F) return {{0, std::min<uint64_t>(file.size(), 64)}};
  uint64_t at = 0;
  while (at + 8 <= file.size()) {
    const uint64_t length = BigEndian32(file, at);
    const uint32_t type = uint32_t(BigEndian32(file, at + 4));
    const uint64_t end = length == 0 ? file.size() : at + length;
    if (length != 0 && (length < 8 || end > file.size())) break;
    regions.push_back({at, at + 8});
    if (type != j2_codestream_box) regions.push_back({at + 8, end});
    at = end;
  }
  return regions;
}

struct Kind {
  const char* name;
  bool nd;          // the ND format; else the JP2 format
  bool unfinished;  // an ND file without map, with its journal
  uint32_t components, bits, frames;
  bool raw;  // a raw code-stream written by the encoder
};

class Jp2DamagedFile : public ::testing::TestWithParam<Kind> {
 protected:
  // Frames this small decode faster on the calling thread alone.
  static void SetUpTestSuite() {
    InitLibraryAndRecordTemplates();
    KV_SetJ2kDecodeThreads(1);
  }
  static void TearDownTestSuite() { KV_SetJ2kDecodeThreads(0); }
  void SetUp() override {
    const Kind& k = GetParam();
    original = dir.file(std::string("original.") + (k.nd ? "nd2" : k.raw ? "j2k" : "jp2"));
    damaged = dir.file(std::string("damaged.") + (k.nd ? "nd2" : k.raw ? "j2k" : "jp2"));
    acq = std::make_unique<kvtest::Jp2Acquisition>(width, height, k.components, k.bits, k.frames);
    if (k.raw) {
      Bytes samples(size_t(width) * height * k.components);
      for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 7);
      kvtest::WriteFileBytes(original, kvtest::EncodeCodestream(int32_t(width), int32_t(height),
                                                                int32_t(k.components), 8,
                                                                samples.data()));
    } else if (k.unfinished) {
      ASSERT_EQ(kvtest::WriteUnfinishedJp2Acquisition(nd, dir.file("writing.nd2"), original, *acq),
                KV_OK);
      journal = kvtest::ReadFileBytes(original + ".endmeta");
    } else {
      IKvImageFormat& format = k.nd ? static_cast<IKvImageFormat&>(nd) : jp2;
      ASSERT_EQ(kvtest::WriteJp2Acquisition(format, original, *acq), KV_OK);
    }
    bytes = kvtest::ReadFileBytes(original);
  }

  IKvImageFormat& Format() { return GetParam().nd ? static_cast<IKvImageFormat&>(nd) : jp2; }

  // Reads everything a viewer and an SDK client would; frames that come back
  // under the written attributes must be the ones written.
  void ReadEverything(IKvInputImageFile* reader, int opened) {
    if (reader == nullptr) {
      EXPECT_NE(opened, KV_OK);
      return;
    }
    SKvImageAttributes a{};
    ASSERT_EQ(reader->GetImageAttributes(&a), KV_OK);
    kvtest::ExpPtr experiment = kvtest::NewLevel();
    reader->GetExperiment(experiment.get());
    SKvImageTextInfo text;
    reader->GetTextInfo(&text);
    SKvExperimentRecord events;
    reader->GetEvents(&events);
    CKvByteArray blob(64);
    reader->GetCustomData(L"Blob", &blob);
    reader->GetCustomDataSeq(L"Per", 1, &blob);
    CKvVariant value;
    reader->GetCustomDataVar(L"Stage", &value);
    reader->GetCustomDataVarSeq(L"Pos", 0, &value);
    double time = 0;
    reader->GetAcqTime(&time);
    for (uint32_t seq = 0; seq <= a.uiSequenceCount && seq < 8; ++seq) {
      SKvPictureMetadata picture;
      reader->GetPictureMetadata(seq, &picture);
    }
    const uint64_t frameBytes = uint64_t(a.uiWidthBytes) * a.uiHeight;
    if (frameBytes == 0 || frameBytes > (16u << 20)) return;
    Bytes binary(((uint64_t(a.uiWidth) + 7) / 8 + 3) / 4 * 4 * a.uiHeight);
    reader->GetBinaryImage(binary.data());
    const bool same = !GetParam().raw && a.uiWidth == acq->attributes.uiWidth &&
                      a.uiHeight == acq->attributes.uiHeight && a.uiComp == acq->attributes.uiComp &&
                      a.uiBpcInMemory == acq->attributes.uiBpcInMemory &&
                      a.uiBpcSignificant == acq->attributes.uiBpcSignificant;
    Bytes frame(frameBytes);
    for (uint32_t seq = 0; seq < a.uiSequenceCount && seq < 8; ++seq) {
      if (reader->GetImage(seq, frame.data()) == KV_OK && same && seq < acq->frames) {
        EXPECT_EQ(frame, kvtest::TestFrame(acq->attributes, seq)) << seq;
      }
      reader->GetScaledImage(seq, a.uiWidth / 3 + 1, a.uiHeight / 3 + 1, 0, 0, a.uiWidth / 3 + 1,
                             a.uiHeight / 3 + 1, frame.data(), a.uiWidthBytes, 1, nullptr,
                             nullptr);
      reader->GetImageToBuffer(seq, 0, frame.data(), a.uiWidthBytes, a.uiComp);
    }
    // A damaged ".nd2" file may come back as a chunked one.
    if (auto* jp2Reader = dynamic_cast<CKvJP2InputFile*>(reader)) {
      uint32_t w = 16, h = 16;
      Bytes rgb(16 * 52);
      jp2Reader->RenderPreview(&w, &h, rgb.data(), true, true, nullptr, nullptr);
    }
  }

  void OpenAndRead(const Bytes& file, const Bytes* journalBytes) {
    kvtest::WriteFileBytes(damaged, file);
    if (journalBytes != nullptr) kvtest::WriteFileBytes(damaged + ".endmeta", *journalBytes);
    IKvInputImageFile* reader = nullptr;
    int opened = Format().OpenInputFile(CKvStringW(kvtest::Wide(damaged).c_str()), &reader);
    ReadEverything(reader, opened);
    if (reader != nullptr) reader->Release();
    CKvByteArray memory(file.data(), file.size(), 1024);
    reader = nullptr;
    opened = static_cast<CKvImageFormatJPEG2000Base&>(Format()).OpenInputFile(&memory, &reader);
    ReadEverything(reader, opened);
    if (reader != nullptr) reader->Release();
  }

  static void Flip(Bytes& target, const std::vector<Region>& regions, std::mt19937_64& random) {
    uint64_t total = 0;
    for (const Region& r : regions) total += r.end - r.begin;
    if (total == 0) return;
    uint64_t pick = random() % total;
    for (const Region& r : regions) {
      if (pick < r.end - r.begin) {
        target[r.begin + pick] ^= uint8_t(1 + random() % 255);
        return;
      }
      pick -= r.end - r.begin;
    }
  }

  // Large enough that truncations cut the code-streams at several blocks.
  uint32_t width = 70, height = 50;
  kvtest::TempDir dir;
  CKvImageFormatND nd;
  CKvImageFormatJP2 jp2;
  std::string original, damaged;
  std::unique_ptr<kvtest::Jp2Acquisition> acq;
  Bytes bytes, journal;
};

TEST_P(Jp2DamagedFile, TheUndamagedFileReadsBack) {
  OpenAndRead(bytes, GetParam().unfinished ? &journal : nullptr);
}

TEST_P(Jp2DamagedFile, EveryBlockTruncation) {
  for (uint64_t size = 0; size < bytes.size(); size += 4096) {
    SCOPED_TRACE(size);
    OpenAndRead(Bytes(bytes.begin(), bytes.begin() + size), GetParam().unfinished ? &journal : nullptr);
  }
  // A journal cut at a dozen places, inside documents and between them.
  const uint64_t step = std::max<uint64_t>(journal.size() / 12, 1);
  for (uint64_t size = 1; GetParam().unfinished && size < journal.size(); size += step) {
    SCOPED_TRACE(size);
    const Bytes cut(journal.begin(), journal.begin() + size);
    OpenAndRead(bytes, &cut);
  }
}

// The flips below never touch a code-stream body, and the boxes they damage
// (headers, metadata, map, journal) are the same ones at any picture size:
// a smaller picture makes each of the many decodes cheaper and every frame
// is still compared with the one written. A raw code-stream keeps its size,
// as its flips land in the main header that the size shapes.
class Jp2DamagedStructure : public Jp2DamagedFile {
 protected:
  Jp2DamagedStructure() {
    if (GetParam().raw) return;
    width = 22;
    height = 15;
  }
};

TEST_P(Jp2DamagedStructure, ByteFlipsOutsideCodestreamBodies) {
  const std::vector<Region> regions = StructureRegions(bytes);
  const std::vector<Region> journalRegions = {{0, journal.size()}};
  std::mt19937_64 random(GetParam().components * 1000 + GetParam().bits);
  for (int trial = 0; trial < 100; ++trial) {
    Bytes file = bytes, notes = journal;
    const int flips = 1 + int(random() % 3);
    for (int f = 0; f < flips; ++f) {
      if (GetParam().unfinished && random() % 2 == 0)
        Flip(notes, journalRegions, random);
      else
        Flip(file, regions, random);
    }
    SCOPED_TRACE(trial);
    OpenAndRead(file, GetParam().unfinished ? &notes : nullptr);
  }
}

const auto kKinds = ::testing::Values(Kind{"Nd16Bit", true, false, 1, 12, 3, false},
                                      Kind{"NdSplit", true, false, 4, 8, 2, false},
                                      Kind{"NdUnfinished", true, true, 3, 8, 3, false},
                                      Kind{"Jp2Rgb", false, false, 3, 8, 1, false},
                                      Kind{"RawCodestream", false, false, 1, 8, 1, true});
std::string KindName(const ::testing::TestParamInfo<Kind>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Fixtures, Jp2DamagedFile, kKinds, KindName);
INSTANTIATE_TEST_SUITE_P(Fixtures, Jp2DamagedStructure, kKinds, KindName);

}  // namespace
