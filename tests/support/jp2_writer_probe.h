#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/byte_array.h"
#include "jp2/image_format_jp2.h"
#include "jp2/jp2_output_file.h"
#include "metadata/image_attributes.h"
#include "support/test_paths.h"

// Helpers of the JP2 writer's tests: a writer whose records the tests can
// see, the top-level boxes of a written file, the records of a journal, and
// the samples of a code-stream decoded back.
namespace kvtest {

class ProbeWriter : public CKvJP2OutputFile {
 public:
  using CKvJP2OutputFile::CKvJP2OutputFile;
  using CKvJP2OutputFile::m_attributes;
  using CKvJP2OutputFile::m_binaryImage;
  using CKvJP2OutputFile::m_bJournal;
  using CKvJP2OutputFile::m_bUntouched;
  using CKvJP2OutputFile::m_calibrations;
  using CKvJP2OutputFile::m_customData;
  using CKvJP2OutputFile::m_customDataSeq;
  using CKvJP2OutputFile::m_customDataVars;
  using CKvJP2OutputFile::m_customDataVarsSeq;
  using CKvJP2OutputFile::m_experiment;
  using CKvJP2OutputFile::m_metadata;
  using CKvJP2OutputFile::m_pictureMetadata;
  using CKvJP2OutputFile::m_reportObjectsSeq;
  using CKvJP2OutputFile::m_sJournalPath;
  using CKvJP2OutputFile::m_uiVirtualComponents;
};

// The writers live by their reference count.
struct ReleaseWriter {
  void operator()(CKvJP2OutputFile* writer) const {
    if (writer != nullptr) writer->Release();
  }
};
using ProbeWriterPtr = std::unique_ptr<ProbeWriter, ReleaseWriter>;
template <class... Args>
ProbeWriterPtr NewWriter(Args&&... args) {
  auto* writer = new ProbeWriter(std::forward<Args>(args)...);
  writer->AddRef();
  return ProbeWriterPtr(writer);
}

// The writer tests' fixture: the library started, a private folder with a
// target path and its journal, the two JPEG 2000 formats.
class Jp2WriterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();

  TempDir dir;
  CKvImageFormatND nd;
  CKvImageFormatJP2 jp2;
  const std::string target = dir.file("scan.jp2");
  const std::string journal = target + ".endmeta";
  std::wstring Path() const;
  static bool Exists(const std::string& path);
};

// The writer tests' fixture for suites of many small frames, which code and
// decode faster on the calling thread alone.
class Jp2SmallFramesTest : public Jp2WriterTest {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
};

struct TopBox {
  uint32_t type = 0;
  int64_t offset = 0;
  std::string contents;
};
std::vector<TopBox> ReadTopBoxes(const std::string& path);
std::vector<TopBox> ReadTopBoxes(CKvByteArray& array);

// A file's boxes with the sub-types its box map, read back through the map
// reader, gives them (empty when it has no map); every entry is checked
// against the box at its offset.
struct Jp2Layout {
  std::vector<TopBox> boxes;
  std::vector<uint32_t> subTypes;
};
Jp2Layout ReadLayout(const std::string& path);

// The journal's records, each without its zero byte; a last record without
// one is returned as it is.
std::vector<std::string> JournalRecords(const std::string& path);

std::string Text(const CKvStringA& text);
// What every metadata document begins with: the generated-XML comment line.
std::string DocumentStart();

// Attributes of a frame of width x height with components samples of bits.
SKvImageAttributes FrameAttributes(uint32_t width, uint32_t height, uint32_t components,
                                   uint32_t bits);
// A frame laid out as the writer takes it (rows padded to 4 bytes), with
// samples that differ by frame, position and component.
std::vector<uint8_t> TestFrame(const SKvImageAttributes& a, uint32_t frame);
// Sample (x, y) of component c of a test frame, in the caller's order.
uint32_t TestSample(const SKvImageAttributes& a, uint32_t frame, uint32_t x, uint32_t y,
                    uint32_t c);

// Code-stream k of a JP2 file (a path, or bytes when path is empty) decoded
// at full size: one vector of samples per component; empty when it does
// not decode.
std::vector<std::vector<int32_t>> DecodeCodestream(const std::string& path, CKvByteArray* bytes,
                                                   uint32_t k);

}  // namespace kvtest
