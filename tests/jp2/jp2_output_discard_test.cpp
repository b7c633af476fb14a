/*
 * Tests changes to output a writer has already made. `DiscardFrames` cuts the file after the kept
 * code-streams, and writing then continues from the next frame. `DiscardFile` removes the writer's
 * files only while the path still names the file it wrote, and empties in-memory output.
 * `SetResolution` rewrites the capture-resolution box in place without changing the file size.
 * `KV_TruncateAtMetadata` cuts a file or a byte array at its first xml or uuid box. `CountBoxes`
 * and `CaptureResolution` inspect the resulting bytes; the fixture supplies `nd`, `jp2`, `dir`,
 * `target`, `journal` and `Path()`.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "jp2/jp2_box_types.h"
#include "jp2/jp2_metadata_tail.h"
#include "metadata/image_text_info.h"
#include "metadata/picture_metadata.h"
#include "support/chunk_file_builder.h"
#include "support/jp2_box_builder.h"
#include "support/jp2_writer_probe.h"
#include "support/path_state.h"
#include "support/tool_runner.h"

// Changing what a writer has already written: dropping its last frames,
// abandoning the whole output, rewriting the capture resolution.

namespace {

using kvtest::NewWriter;
using Bytes = std::vector<uint8_t>;

// Counts the top-level boxes of one type.
size_t CountBoxes(const std::vector<kvtest::TopBox>& boxes, uint32_t type) {
  size_t n = 0;
  for (const kvtest::TopBox& box : boxes) n += box.type == type ? 1 : 0;
  return n;
}

// The 10 content bytes of the file's capture-resolution box; empty when
// there is none.
Bytes CaptureResolution(const Bytes& file) {
  // Scans from offset 4, past the first box's length field, for the four type bytes "resc"; the
  // first match wins and its next 10 bytes are returned.
  for (size_t i = 4; i + 14 <= file.size(); ++i)
    if (memcmp(&file[i], "resc", 4) == 0) return Bytes(file.begin() + i + 4, file.begin() + i + 14);
  return {};
}

// All state comes from `kvtest::Jp2WriterTest`.
class Jp2WriterDiscard : public kvtest::Jp2WriterTest {};

TEST_F(Jp2WriterDiscard, DroppedFramesLeaveAFileTheReadersAccept) {
  struct Case {
    uint32_t components, bits;
  } cases[] = {{3, 8}, {4, 16}, {1, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.components) + " x " + std::to_string(c.bits));
    const std::string path = dir.file("d" + std::to_string(c.components) + ".jp2");
    const SKvImageAttributes a = kvtest::FrameAttributes(37, 21, c.components, c.bits);
    // Code-streams per frame: one for 3 components, otherwise one per component, so 4 for the
    // 4-component case.
    const size_t perFrame = c.components == 3 ? 1 : c.components;
    {
      auto writer = NewWriter(&nd, CKvStringW(kvtest::Wide(path).c_str()));
      // Before any attributes are set there is nothing to discard, and the call is refused as an
      // argument error.
      EXPECT_EQ(writer->DiscardFrames(1), KV_ERR_ARGUMENT);
      ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
      for (uint32_t f = 0; f < 5; ++f) {
        const Bytes frame = kvtest::TestFrame(a, f);
        ASSERT_EQ(writer->FlushData(f, frame.data()), KV_OK);
      }
      // 6 exceeds the 5 frames written; 0 is accepted and changes nothing; 2 drops frames 3 and 4.
      EXPECT_EQ(writer->DiscardFrames(6), KV_ERR_ARGUMENT);
      EXPECT_EQ(writer->DiscardFrames(0), KV_OK);
      ASSERT_EQ(writer->DiscardFrames(2), KV_OK);
      // The cut lies at the box after the kept code-streams.
      const auto cut = kvtest::ReadTopBoxes(path);
      // Three kept frames: 3 boxes for one or three components, 12 for four.
      EXPECT_EQ(CountBoxes(cut, j2_codestream_box), 3 * perFrame);
      ASSERT_FALSE(cut.empty());
      EXPECT_EQ(cut.back().type, j2_codestream_box);
      // Writing goes on after the frames kept: frame 3 anew.
      const Bytes replacement = kvtest::TestFrame(a, 9);
      // After the discard, the next frame index is 3.
      ASSERT_EQ(writer->FlushData(3, replacement.data()), KV_OK);
      ASSERT_EQ(writer->Finalize(), KV_OK);
      // Once finalized, frames can no longer be dropped.
      EXPECT_EQ(writer->DiscardFrames(1), KV_ERR_NOT_SUPPORTED);
    }
    // Three kept frames plus the replacement.
    EXPECT_EQ(CountBoxes(kvtest::ReadTopBoxes(path), j2_codestream_box), 4 * perFrame);

    IKvInputImageFile* reader = nullptr;
    ASSERT_EQ(nd.OpenInputFile(CKvStringW(kvtest::Wide(path).c_str()), &reader), KV_OK);
    SKvImageAttributes back{};
    ASSERT_EQ(reader->GetImageAttributes(&back), KV_OK);
    EXPECT_EQ(back.uiSequenceCount, 4u);
    for (uint32_t f = 0; f < 4; ++f) {
      const Bytes expected = kvtest::TestFrame(a, f == 3 ? 9 : f);
      Bytes frame(expected.size(), 0);
      ASSERT_EQ(reader->GetImage(f, frame.data()), KV_OK) << f;
      EXPECT_EQ(frame, expected) << f;
    }
    reader->Release();

    std::string log;
    // opj_dump must accept the cut and rewritten file.
    EXPECT_EQ(kvtest::RunTool({"opj_dump", "-i", path}, &log), 0) << log;
  }
}

TEST_F(Jp2WriterDiscard, DroppingEveryFrameCutsAtTheFirstCodestream) {
  const SKvImageAttributes a = kvtest::FrameAttributes(16, 16, 1, 8);
  auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
  ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
  const Bytes frame = kvtest::TestFrame(a, 0);
  ASSERT_EQ(writer->FlushData(0, frame.data()), KV_OK);
  ASSERT_EQ(writer->FlushData(1, frame.data()), KV_OK);
  // Dropping both frames leaves the header box as the file's last box.
  ASSERT_EQ(writer->DiscardFrames(2), KV_OK);
  const auto boxes = kvtest::ReadTopBoxes(target);
  EXPECT_EQ(CountBoxes(boxes, j2_codestream_box), 0u);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().type, j2_header_box);
  // The writer begins again at frame 0.
  const Bytes other = kvtest::TestFrame(a, 5);
  ASSERT_EQ(writer->FlushData(0, other.data()), KV_OK);
  ASSERT_EQ(writer->Finalize(), KV_OK);
  // Sample 17 of a 16-pixel-wide plane is x = 1, y = 1, which is exactly what the `TestSample`
  // arguments name.
  const auto planes = kvtest::DecodeCodestream(target, nullptr, 0);
  ASSERT_EQ(planes.size(), 1u);
  EXPECT_EQ(uint32_t(planes[0][17]), kvtest::TestSample(a, 5, 1, 1, 0));
  // Only one code-stream exists after the restart.
  EXPECT_TRUE(kvtest::DecodeCodestream(target, nullptr, 1).empty());
}

TEST_F(Jp2WriterDiscard, DiscardingTheOutputDeletesOnlyWhatThisWriterMade) {
  const SKvImageAttributes a = kvtest::FrameAttributes(16, 8, 1, 16);
  const Bytes frame = kvtest::TestFrame(a, 0);
  SKvImageTextInfo info;
  info.sAuthor = L"someone";
  {
    auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
    ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
    ASSERT_EQ(writer->SetTextInfo(&info), KV_OK);
    ASSERT_EQ(writer->FlushData(0, frame.data()), KV_OK);
    // While the writer is open with text info set, both the frame file and its journal exist.
    EXPECT_TRUE(Exists(target));
    EXPECT_TRUE(Exists(journal));
    EXPECT_EQ(writer->DiscardFile(), KV_OK);
    EXPECT_FALSE(Exists(target));
    EXPECT_FALSE(Exists(journal));
  }
  // Nor does the release afterwards make one.
  EXPECT_FALSE(Exists(target));
  EXPECT_FALSE(Exists(journal));

  // A writer that only updates the metadata of a finished file leaves it
  // as it was.
  {
    // A first writer produces a finished file; the second writer below only sets text info on it.
    auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
    ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
    ASSERT_EQ(writer->FlushData(0, frame.data()), KV_OK);
    ASSERT_EQ(writer->Finalize(), KV_OK);
  }
  const Bytes finished = kvtest::ReadFileBytes(target);
  {
    auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
    ASSERT_EQ(writer->SetTextInfo(&info), KV_OK);
    // Discarding a metadata-only update must leave the finished bytes untouched and no journal
    // behind.
    EXPECT_EQ(writer->DiscardFile(), KV_OK);
  }
  EXPECT_EQ(kvtest::ReadFileBytes(target), finished);
  EXPECT_FALSE(Exists(journal));

  // In memory the output is emptied.
  CKvByteArray memory;
  // Writes through the jp2 format into memory instead of a path.
  auto writer = NewWriter(&jp2, &memory);
  ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
  ASSERT_EQ(writer->FlushData(0, frame.data()), KV_OK);
  EXPECT_EQ(writer->DiscardFile(), KV_OK);
  EXPECT_EQ(memory.GetSize(), 0u);
  // Finalize after the discard still succeeds and writes nothing.
  EXPECT_EQ(writer->Finalize(), KV_OK);
  EXPECT_EQ(memory.GetSize(), 0u);
}

// The file of a writer's frames goes with the discard only while its path
// still names that very file: whatever was put there since (another file,
// a symbolic link) stays, and so does the writer's file renamed away; the
// target of a link stays too. Alike before and after Finalize, and after an
// update that put a new copy of the file in its place, for both formats.
TEST_F(Jp2WriterDiscard, DiscardingLeavesWhatWasPutAtThePathSince) {
  const SKvImageAttributes a = kvtest::FrameAttributes(16, 8, 1, 16);
  const Bytes frame = kvtest::TestFrame(a, 0);
  const std::string other = dir.file("other.txt");
  const std::string moved = dir.file("moved.jp2");
  const std::string text = "Plain text of another program.\n";
  enum class Since {
    kNothing,
    kOtherFileRenamedOver,
    kLinkToOtherFile,
    kRenamedAway,
    kLinkToRenamedFile
  };
  const struct {
    const char* name;
    Since since;
  } cases[] = {{"nothing", Since::kNothing},
               {"another file renamed over it", Since::kOtherFileRenamedOver},
               {"a link to another file", Since::kLinkToOtherFile},
               {"the file renamed away", Since::kRenamedAway},
               {"a link to the file renamed away", Since::kLinkToRenamedFile}};
  enum class Stage { kOpen, kFinalized, kUpdated };
  const struct {
    const char* name;
    Stage stage;
  } stages[] = {
      {"open", Stage::kOpen}, {"finalized", Stage::kFinalized}, {"updated", Stage::kUpdated}};
  for (IKvImageFormat* format : std::initializer_list<IKvImageFormat*>{&nd, &jp2})
    for (const auto& stage : stages)
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(format == &nd ? "nd, " : "jp2, ") + stage.name + ", " + c.name);
        // Clears what the previous iteration left, so every combination starts from the same
        // files.
        for (const char* name : {"scan.jp2", "scan.jp2.endmeta", "other.txt", "moved.jp2"})
          std::filesystem::remove(dir.file(name));
        kvtest::WriteFileBytes(other, Bytes(text.begin(), text.end()));
        auto writer = NewWriter(format, CKvStringW(Path().c_str()));
        ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
        ASSERT_EQ(writer->FlushData(0, frame.data()), KV_OK);
        if (stage.stage != Stage::kOpen) {
          ASSERT_EQ(writer->Finalize(), KV_OK);
        }
        // An update puts a new copy in the place of the file.
        if (stage.stage == Stage::kUpdated) {
          SKvImageTextInfo info;
          info.sSampleID = L"updated";
          ASSERT_EQ(writer->SetTextInfo(&info), KV_OK);
          ASSERT_EQ(writer->Finalize(), KV_OK);
        }
        ASSERT_TRUE(Exists(target));
        switch (c.since) {
          case Since::kNothing:
            break;
          case Since::kOtherFileRenamedOver:
            std::filesystem::rename(other, target);
            break;
          case Since::kLinkToOtherFile:
            std::filesystem::remove(target);
            // A relative link target resolves against the link's directory, so this points at
            // `other` in `dir`.
            std::filesystem::create_symlink("other.txt", target);
            break;
          case Since::kRenamedAway:
            std::filesystem::rename(target, moved);
            break;
          case Since::kLinkToRenamedFile:
            std::filesystem::rename(target, moved);
            std::filesystem::create_symlink("moved.jp2", target);
            break;
        }
        // Snapshots taken after the change and before the discard; every case except `kNothing`
        // expects the path to be unchanged.
        const kvtest::PathState atPath = kvtest::StateOf(target);
        const kvtest::PathState otherFile = kvtest::StateOf(other);
        const kvtest::PathState movedFile = kvtest::StateOf(moved);
        EXPECT_EQ(writer->DiscardFile(), KV_OK);
        writer.reset();
        if (c.since == Since::kNothing) {
          EXPECT_FALSE(kvtest::StateOf(target).Exists());
        } else {
          EXPECT_EQ(kvtest::StateOf(target), atPath);
        }
        EXPECT_EQ(kvtest::StateOf(other), otherFile);
        EXPECT_EQ(kvtest::StateOf(moved), movedFile);
      }
}

TEST_F(Jp2WriterDiscard, CaptureResolutionRewrittenInPlace) {
  const SKvImageAttributes a = kvtest::FrameAttributes(16, 8, 1, 8);
  const Bytes frame = kvtest::TestFrame(a, 0);
  {
    auto writer = NewWriter(&jp2, CKvStringW(Path().c_str()));
    ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
    SKvPictureMetadata picture;
    picture.Reset();
    picture.dCalibration = 0.25;
    picture.dAspect = 1.0;
    picture.bCalibrated = true;
    // With calibrated picture metadata the written file contains a resc box; the `plain` file
    // written below without it has none.
    ASSERT_EQ(writer->SetPictureMetadata(0, &picture, 0), KV_OK);
    ASSERT_EQ(writer->FlushData(0, frame.data()), KV_OK);
    ASSERT_EQ(writer->Finalize(), KV_OK);

    // N, D of vertical, N, D of horizontal (big-endian), then the two
    // exponents.
    struct Case {
      double vertical, aspect;
      Bytes box;
    } cases[] = {
        {0.5, 1.0, {0x40, 0x00, 0x80, 0x00, 0x40, 0x00, 0x80, 0x00, 0x00, 0x00}},
        {2.5, 1.0, {0x20, 0x00, 0x80, 0x00, 0x20, 0x00, 0x80, 0x00, 0x01, 0x01}},
        {0.065, 1.0, {0x53, 0x33, 0x80, 0x00, 0x53, 0x33, 0x80, 0x00, 0xFF, 0xFF}},
        {0.5, 2.0, {0x40, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.vertical) + " " + std::to_string(c.aspect));
      const Bytes before = kvtest::ReadFileBytes(target);
      ASSERT_EQ(CaptureResolution(before).size(), 10u);
      // Unchanged file size and new box bytes show the box is overwritten in place.
      ASSERT_TRUE(writer->SetResolution(c.vertical, c.aspect));
      const Bytes after = kvtest::ReadFileBytes(target);
      ASSERT_EQ(after.size(), before.size());
      EXPECT_EQ(CaptureResolution(after), c.box);
    }
    // Values a resolution box cannot hold change nothing.
    const Bytes kept = kvtest::ReadFileBytes(target);
    // Zero, negative and vanishingly small values are refused and leave the bytes as they were.
    EXPECT_FALSE(writer->SetResolution(0.0, 1.0));
    EXPECT_FALSE(writer->SetResolution(-1.0, 1.0));
    EXPECT_FALSE(writer->SetResolution(1e-300, 1.0));
    EXPECT_EQ(kvtest::ReadFileBytes(target), kept);
  }
  std::string log;
  // Runs only after the writer is released, on the rewritten file.
  EXPECT_EQ(kvtest::RunTool({"opj_dump", "-i", target}, &log), 0) << log;

  // A file without a capture resolution is left alone.
  const std::string plain = dir.file("plain.jp2");
  {
    auto writer = NewWriter(&jp2, CKvStringW(kvtest::Wide(plain).c_str()));
    ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
    ASSERT_EQ(writer->FlushData(0, frame.data()), KV_OK);
    ASSERT_EQ(writer->Finalize(), KV_OK);
    const Bytes before = kvtest::ReadFileBytes(plain);
    EXPECT_TRUE(CaptureResolution(before).empty());
    // Without a resc box there is nothing to rewrite, so the call returns false and the file is
    // untouched.
    EXPECT_FALSE(writer->SetResolution(0.5, 1.0));
    EXPECT_EQ(kvtest::ReadFileBytes(plain), before);
  }
}

TEST_F(Jp2WriterDiscard, TruncatingAtTheMetadataCutsAtTheFirstXmlOrUuidBox) {
  const Bytes xml = kvtest::Box("xml ", {'<', 'a', '/', '>'});
  const Bytes uuid = kvtest::Box("uuid", Bytes(20, 7));
  const Bytes free = kvtest::Box("free", Bytes(3, 1));
  struct Case {
    std::vector<Bytes> boxes;
    size_t kept;  // boxes left
  } cases[] = {{{xml, free}, 0}, {{free, uuid, free, xml}, 1}, {{free, free}, 2}};
  for (const Case& c : cases) {
    Bytes file, expected;
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      file.insert(file.end(), c.boxes[i].begin(), c.boxes[i].end());
      if (i < c.kept) expected.insert(expected.end(), c.boxes[i].begin(), c.boxes[i].end());
    }
    kvtest::WriteFileBytes(target, file);
    FILE* opened = nullptr;
    // Truncates through an open file handle first.
    ASSERT_EQ(KV_OpenFile(Path().c_str(), KV_FILE_READ | KV_FILE_WRITE, 0, 0, &opened), KV_OK);
    EXPECT_EQ(KV_TruncateAtMetadata(opened, nullptr), KV_OK);
    EXPECT_EQ(KV_CloseFile(opened), KV_OK);
    EXPECT_EQ(kvtest::ReadFileBytes(target), expected);

    CKvByteArray array(file.data(), file.size(), 1024);
    // The same cut applied to a byte array, with no file handle.
    EXPECT_EQ(KV_TruncateAtMetadata(nullptr, &array), KV_OK);
    const auto* kept = static_cast<const uint8_t*>(array.GetData());
    EXPECT_EQ(Bytes(kept, kept + array.GetSize()), expected);
  }
}

}  // namespace
