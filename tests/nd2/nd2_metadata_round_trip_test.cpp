// Metadata written by both writers and read back through the reader
// interface: experiments, picture metadata with acquisition times, text
// information, events, custom data of every kind and the file's time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "base/variant.h"
#include "metadata/event_record.h"
#include "metadata/experiment.h"
#include "metadata/experiment_navigation.h"
#include "metadata/image_text_info.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"
#include "nd2/image_file.h"
#include "support/exp_tree_builder.h"
#include "support/experiment_fixture.h"
#include "support/nd2_fixture.h"
#include "support/test_paths.h"

namespace {

using kvtest::Lvl;
using kvtest::Nd2Layout;

// The parameter is the writer version, 2 or 3, used for both writing and reading.
class Nd2MetadataRoundTrip : public ::testing::TestWithParam<int> {
 protected:
  // Runs before every test, ahead of any writer or reader.
  void SetUp() override { InitLibraryAndRecordTemplates(); }
  int version() const { return GetParam(); }
  // Every step of a test writes and reads this one file, so each case's new writer replaces the
  // last file.
  std::string path() const { return m_dir.file("metadata.nd2"); }

  // A writer with attributes for frames planes of 4 x 3 x 1 at 16 bits.
  kvtest::WriterPtr NewWriter(uint32_t frames = 0) {
    // The frame count defaults to 0, and the tests here leave it so.
    kvtest::WriterPtr writer = kvtest::OpenNd2Writer(path(), version());
    EXPECT_TRUE(writer);
    Nd2Layout layout;
    layout.width = 4;
    layout.height = 3;
    layout.components = 1;
    // Kept in m_attributes so that Flush builds planes of the size the writer was told.
    m_attributes = kvtest::Nd2Attributes(layout, frames);
    EXPECT_EQ(writer->SetImageAttributes(&m_attributes), KV_OK);
    return writer;
  }
  void Flush(IKvOutputImageFile* writer, uint32_t seq) {
    const std::vector<uint8_t> plane = kvtest::Nd2Plane(m_attributes, seq);
    // A failed ASSERT here leaves only this helper, not the calling test.
    ASSERT_EQ(writer->FlushData(seq, plane.data()), KV_OK);
  }

  kvtest::TempDir m_dir;
  SKvImageAttributes m_attributes{};
};

TEST_P(Nd2MetadataRoundTrip, Experiments) {
  struct Case {
    const char* what;
    SKvExperiment* root;  // taken over by the case's tree
  };
  const Case cases[] = {
      {"no loop", Lvl(KV_EXP_NONE, 0)},
      {"time", Lvl(KV_EXP_TIME, 4)},
      {"Z", Lvl(KV_EXP_ZSTACK, 3)},
      {"T x Z x XY", Lvl(KV_EXP_TIME, 2, {Lvl(KV_EXP_ZSTACK, 3, {Lvl(KV_EXP_XY_POS, 2)})})},
      {"spectral", kvtest::MakeLevel(KV_EXP_SPECTRAL, 3).release()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // expected owns the case's tree from here on.
    kvtest::ExpPtr expected = kvtest::Tree(c.root);
    // A time loop gets a 100 ms period before writing, so the written and expected trees compare
    // equal.
    if (expected->eType == KV_EXP_TIME) expected->uLoopPars.sTimeLoop.dPeriod = 100.0;
    const uint32_t frames = KV_ExpGetSequenceCount(expected.get());
    {
      kvtest::WriterPtr writer = NewWriter();
      ASSERT_EQ(writer->SetExperiment(expected.get()), KV_OK);
      // At least one plane is written, so the "no loop" case, with a count of 0 or 1, still gives
      // a file with an image.
      for (uint32_t seq = 0; seq < std::max(frames, 1u); ++seq) Flush(writer.get(), seq);
    }
    kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path());
    ASSERT_TRUE(reader);
    kvtest::ExpPtr read = kvtest::NewLevel();
    ASSERT_EQ(reader->GetExperiment(read.get()), KV_OK);
    // Version 3 files are compared in Lite form and version 2 files in Variant form.
    kvtest::ExpectTreesEqual(*expected, *read,
                             version() == 3 ? kvtest::ExpForm::Lite : kvtest::ExpForm::Variant);
    EXPECT_EQ(KV_ExpGetSequenceCount(read.get()), frames);
  }
}

TEST_P(Nd2MetadataRoundTrip, PictureMetadataAndUnknownTimes) {
  {
    kvtest::WriterPtr writer = NewWriter();
    SKvPictureMetadata md;
    md.dTimeMSec = 10.0;
    md.bCalibrated = true;
    md.dCalibration = 0.125;
    // Calibration, aspect, objective and component count come from the record of sequence 0; the
    // expectations below find them on all three sequences.
    md.dAspect = 1.0;
    md.wsObjectiveName = L"Objective 40x/0.75";
    md.dObjectiveMag = 40.0;
    md.sPicturePlanes.SetCompCount(1);
    ASSERT_EQ(writer->SetPictureMetadata(0, &md, 0), KV_OK);
    md.dTimeMSec = 20.0;
    md.dObjectiveMag = 60.0;  // only the time of later records is kept
    ASSERT_EQ(writer->SetPictureMetadata(1, &md, 0), KV_OK);
    for (uint32_t seq = 0; seq < 3; ++seq) Flush(writer.get(), seq);
  }
  kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path());
  ASSERT_TRUE(reader);
  struct Expect {
    uint32_t seq;
    double msec;
    double absolute;
  };
  // Sequence 2 was stored before any time was known for it: its time stays
  // unknown and no absolute time is made up from it.
  for (const Expect& e : {Expect{0, 10.0, 0.0}, Expect{1, 20.0, 10.0}, Expect{2, -1.0, -1.0}}) {
    SKvPictureMetadata md;
    ASSERT_EQ(reader->GetPictureMetadata(e.seq, &md), KV_OK);
    EXPECT_EQ(md.dTimeMSec, e.msec) << e.seq;
    EXPECT_EQ(md.dTimeAbsolute, e.absolute) << e.seq;
    EXPECT_TRUE(md.bCalibrated);
    EXPECT_EQ(md.dCalibration, 0.125);
    EXPECT_EQ(md.dObjectiveMag, 40.0);
    EXPECT_STREQ(md.wsObjectiveName.GetString(), L"Objective 40x/0.75");
    EXPECT_EQ(md.sPicturePlanes.uiCompCount, 1u);
    // No internal marker ever reaches the caller.
    EXPECT_EQ(md.wsCustomData.GetLength(), 0u);
  }
  CKvByteArray times(1024);
  ASSERT_EQ(reader->GetCustomData(L"AcqTimesCache", &times), KV_OK);
  // One double per sequence: 3 x 8 = 24 bytes, with -1 where no time was set.
  ASSERT_EQ(times.GetSize(), 24u);
  const auto* t = static_cast<const double*>(times.GetData());
  EXPECT_EQ(t[0], 10.0);
  EXPECT_EQ(t[1], 20.0);
  EXPECT_EQ(t[2], -1.0);
}

TEST_P(Nd2MetadataRoundTrip, TextInfoEventsAndCustomData) {
  {
    kvtest::WriterPtr writer = NewWriter();
    SKvImageTextInfo text;
    for (uint32_t i = 0; i < SKvImageTextInfo::kItemCount; ++i)
      text.GetItem(i)->Format(L"text %u \u00e9", i);
    ASSERT_EQ(writer->SetTextInfo(&text), KV_OK);

    SKvExperimentRecord events;
    SKvExperimentEvent event;
    // Added first but at 250 ms; the event at 10 ms reads back at index 0, and this one at index
    // 1.
    event.Init(15, L"light on", L"data", 0, 250.0);
    // The third argument is what comes back as the stimulation's uiPosition.
    event.SetStimulation(2, 1, 3);
    events.AddEvent(event);
    SKvExperimentEvent second;
    second.Init(4, nullptr, nullptr, 0, 10.0);
    events.AddEvent(second);
    ASSERT_EQ(writer->SetEvents(&events), KV_OK);

    const uint8_t bytes[] = {1, 2, 3, 0, 255};
    ASSERT_EQ(writer->SetCustomData(L"Bytes \u00fc", bytes, sizeof bytes), KV_OK);
    // Only the first 3 bytes are stored, under sequence 2.
    ASSERT_EQ(writer->SetCustomDataSeq(L"PerFrame", 2, bytes, 3), KV_OK);
    CKvVariant tree;
    tree.EnableTypeChange(true);
    tree.AddItem(CKvVariant(kv_int32{-7}, CKvStringW(L"value")));
    tree.AddItem(CKvVariant(CKvStringW(L"text"), CKvStringW(L"name")));
    ASSERT_EQ(writer->SetCustomDataVar(L"Tree", &tree), KV_OK);
    ASSERT_EQ(writer->SetAcqTime(1234.5), KV_OK);
    Flush(writer.get(), 0);
  }
  kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path());
  ASSERT_TRUE(reader);

  SKvImageTextInfo text;
  ASSERT_EQ(reader->GetTextInfo(&text), KV_OK);
  for (uint32_t i = 0; i < SKvImageTextInfo::kItemCount; ++i) {
    CKvStringW expected;
    expected.Format(L"text %u \u00e9", i);
    EXPECT_STREQ(text.GetItem(i)->GetString(), expected.GetString()) << i;
  }

  // Both writers store events as XML; both readers find them.
  SKvExperimentRecord events;
  ASSERT_EQ(reader->GetEvents(&events), KV_OK);
  ASSERT_EQ(events.uiCount, 2u);
  EXPECT_EQ(events.pEvents[0].dTime, 10.0);
  EXPECT_EQ(events.pEvents[1].eMeaning, 15u);
  EXPECT_STREQ(events.pEvents[1].wsDescription, L"light on");
  ASSERT_NE(events.pEvents[1].pStimulation, nullptr);
  EXPECT_EQ(events.pEvents[1].pStimulation->uiPosition, 3u);

  CKvByteArray out(64);
  ASSERT_EQ(reader->GetCustomData(L"Bytes \u00fc", &out), KV_OK);
  EXPECT_EQ(out, CKvByteArray("\x01\x02\x03\x00\xff", 5, 64));
  ASSERT_EQ(reader->GetCustomDataSeq(L"PerFrame", 2, &out), KV_OK);
  EXPECT_EQ(out.GetSize(), 3u);
  // Only sequence 2 was written, so sequence 1 is absent rather than an error.
  EXPECT_EQ(reader->GetCustomDataSeq(L"PerFrame", 1, &out), KV_ERR_NOT_PRESENT);
  // For byte data, an empty name gives not-present and a null name gives an argument error.
  // GetCustomDataVar below refuses an empty name as an argument error.
  EXPECT_EQ(reader->GetCustomData(L"", &out), KV_ERR_NOT_PRESENT);
  EXPECT_EQ(reader->GetCustomData(nullptr, &out), KV_ERR_ARGUMENT);

  CKvVariant tree;
  tree.EnableTypeChange(true);
  ASSERT_EQ(reader->GetCustomDataVar(L"Tree", &tree), KV_OK);
  EXPECT_EQ(tree.GetItem(L"value").GetInt32(), -7);
  EXPECT_STREQ(tree.GetItem(L"name").GetString().GetString(), L"text");
  EXPECT_EQ(reader->GetCustomDataVar(L"", &tree), KV_ERR_ARGUMENT);
  // "Tree" was written as a single variant, so no per-sequence variant exists under that name.
  EXPECT_EQ(reader->GetCustomDataVarSeq(L"Tree", 0, &tree), KV_ERR_NOT_PRESENT);

  double time = 0.0;
  ASSERT_EQ(reader->GetAcqTime(&time), KV_OK);
  EXPECT_EQ(time, 1234.5);
}

TEST_P(Nd2MetadataRoundTrip, OneBitImage) {
  // 24 bytes are supplied, but the reader returns 12 (4 bytes a row for 3 rows), and only those
  // are compared.
  std::vector<uint8_t> bits(8 * 3);  // 4 bits a row take 4 bytes
  // Multiplying by 37 makes neighbouring bytes differ, so a shifted or partial copy would show.
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 37);
  {
    kvtest::WriterPtr writer = NewWriter();
    ASSERT_EQ(writer->SetBinaryImage(bits.data()), KV_OK);
    Flush(writer.get(), 0);
  }
  kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path());
  ASSERT_TRUE(reader);
  std::vector<uint8_t> out(12, 0);
  ASSERT_EQ(reader->GetBinaryImage(out.data()), KV_OK);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), bits.begin()));
  EXPECT_EQ(reader->GetBinaryImage(nullptr), KV_ERR_ARGUMENT);
}

// Instances are named V2 and V3.
INSTANTIATE_TEST_SUITE_P(Versions, Nd2MetadataRoundTrip, ::testing::Values(2, 3),
                         [](const auto& info) { return "V" + std::to_string(info.param); });

}  // namespace
