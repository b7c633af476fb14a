// The export run over files written for the test: the files it writes,
// their pixels decoded back, the export LUT, progress, cancel and failures.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/export/export_file_writer.h"
#include "app/export/nd_export_operation.h"
#include "metadata/experiment.h"
#include "support/export_readback.h"
#include "support/open_document.h"

namespace {

// The controller side of a run: records what the run reports and cancels
// after a number of images when asked to.
struct FakeController final : NDExportObserver {
  bool isCanceled() const override {
    return cancelAfter >= 0 && int(progress.size()) >= cancelAfter;
  }
  void reportProgress(int percent) override { progress.push_back(percent); }
  void reportFinished(const NDExportResult& r) override {
    ++finished;
    result = r;
  }
  int cancelAfter = -1;
  std::vector<int> progress;
  int finished = 0;
  NDExportResult result;
};

struct ExportedRun {
  std::unique_ptr<HLVDocument> doc;
  SKvImageAttributes attributes{};
  std::string folder;
  FakeController controller;
};

// Opens the file of desc as a document and exports it into dir/out/.
void Export(ExportedRun& run, const kvtest::TempDir& dir, const kvtest::DocFileDesc& desc,
            const std::array<std::string, 4>& titles, int fileType = 0, bool applyLUTs = false,
            SKvLutParam* param = nullptr) {
  run.doc = kvtest::OpenDocument(dir, desc, {}, "doc.nd2");
  ASSERT_TRUE(run.doc);
  run.attributes = *run.doc->inputFile()->imageAttributes();
  if (param != nullptr) run.doc->luts()->setLutParam(*param);
  run.folder = dir.file("out") + "/";
  std::filesystem::create_directory(run.folder);
  NDExportJob job = MakeExportJob(*run.doc);
  ASSERT_TRUE(job.input);
  job.folder = run.folder;
  job.prefix = "cells";
  job.fileType = fileType;
  job.applyLUTs = applyLUTs;
  job.titles = titles;
  NDExportOperation operation(&run.controller, std::move(job));
  operation.main();
}

TEST(ExportRun, TimeZChannelsAsTiffsThatDecodeBack) {
  kvtest::TempDir dir;
  kvtest::DocFileDesc desc;
  desc.loops = {{KV_EXP_TIME, 3}, {KV_EXP_ZSTACK, 2}};
  desc.channels = {1, 1};
  desc.bits = 12;
  ExportedRun run;
  Export(run, dir, desc, {"T", "Z", "C", "XXX"});
  ASSERT_EQ(run.controller.finished, 1);
  EXPECT_EQ(run.controller.result.images, 12u);
  EXPECT_EQ(run.controller.result.failed, 0u);

  std::vector<std::string> expected;
  for (int t = 1; t <= 3; ++t)
    for (int z = 1; z <= 2; ++z)
      for (int c = 1; c <= 2; ++c)
        expected.push_back("cellsT" + std::to_string(t) + "Z" + std::to_string(z) + "C" +
                           std::to_string(c) + ".tif");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(kvtest::FolderListing(run.folder), expected);

  // Sequence 3 is time 2, Z 2; the 12-bit samples come out widened to 16.
  kvtest::GreyImage image;
  ASSERT_TRUE(kvtest::ReadTiffGrey(run.folder + "cellsT2Z2C2.tif", &image));
  EXPECT_EQ(image.bits, 16u);
  EXPECT_EQ(image.width, run.attributes.uiWidth);
  EXPECT_EQ(image.height, run.attributes.uiHeight);
  EXPECT_EQ(image.samples, kvtest::FixtureComponent(run.attributes, 3, 1, 4));
  ASSERT_TRUE(kvtest::ReadTiffGrey(run.folder + "cellsT1Z1C1.tif", &image));
  EXPECT_EQ(image.samples, kvtest::FixtureComponent(run.attributes, 0, 0, 4));

  // Progress after each image, the integer share of the images before it.
  EXPECT_EQ(run.controller.progress.size(), 12u);
  EXPECT_EQ(run.controller.progress.front(), 0);
  EXPECT_EQ(run.controller.progress.back(), 100 * 11 / 12);
}

TEST(ExportRun, Jpeg2000DecodesBackThroughTheCodec) {
  for (const uint8_t bits : {uint8_t(8), uint8_t(16)}) {
    kvtest::TempDir dir;
    kvtest::DocFileDesc desc;
    desc.channels = {1, 1};
    desc.bits = bits;
    ExportedRun run;
    Export(run, dir, desc, {"C", "XXX", "XXX", "XXX"}, 1);
    ASSERT_EQ(run.controller.result.failed, 0u);
    EXPECT_EQ(kvtest::FolderListing(run.folder),
              (std::vector<std::string>{"cellsC1.jp2", "cellsC2.jp2"}));
    kvtest::GreyImage image;
    ASSERT_TRUE(kvtest::ReadJp2Grey(run.folder + "cellsC2.jp2", &image));
    EXPECT_EQ(image.bits, bits);
    EXPECT_EQ(image.samples, kvtest::FixtureComponent(run.attributes, 0, 1, 0)) << int(bits);
  }
}

// The exported samples against the raw ones stretched over the window
// 0 .. 128 (of 255).
void ExpectStretched(const std::string& path, const std::vector<uint16_t>& raw) {
  kvtest::GreyImage image;
  ASSERT_TRUE(kvtest::ReadTiffGrey(path, &image));
  ASSERT_EQ(image.samples.size(), raw.size());
  bool inside = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    const int expected = std::min(255, int(raw[i] * 255.0 / 128.0 + 0.5));
    EXPECT_NEAR(image.samples[i], expected, 2) << path << " at " << i << " from " << raw[i];
    inside |= raw[i] > 0 && raw[i] < 128;
  }
  EXPECT_TRUE(inside);
}

TEST(ExportRun, AppliesTheDocumentsLutWhenAsked) {
  // A palette colours the display only: the grey export keeps its window.
  for (const uint32_t palette : {0u, 1u}) {
    kvtest::TempDir dir;
    kvtest::DocFileDesc desc;
    desc.bits = 8;
    desc.width = 40;
    SKvLutParam param;
    param.SetMinSrc(0.0);
    param.SetMaxSrc(0.5);
    param.uiGradient = palette;
    ExportedRun run;
    Export(run, dir, desc, {"C", "XXX", "XXX", "XXX"}, 0, true, &param);
    ASSERT_EQ(run.controller.result.failed, 0u);
    ExpectStretched(run.folder + "cellsC1.tif", kvtest::FixtureComponent(run.attributes, 0, 0, 0));
  }
}

TEST(ExportRun, EveryChannelComponentGetsItsOwnCurve) {
  // A channel of two components before a channel of one: the third
  // component still takes its own window.
  kvtest::TempDir dir;
  kvtest::DocFileDesc desc;
  desc.channels = {2, 1};
  desc.bits = 8;
  desc.width = 40;
  SKvLutParam param;
  param.SetCompMaxSrc(2, 0.5);
  ExportedRun run;
  Export(run, dir, desc, {"C", "XXX", "XXX", "XXX"}, 0, true, &param);
  ASSERT_EQ(run.controller.result.failed, 0u);
  ExpectStretched(run.folder + "cellsC3.tif", kvtest::FixtureComponent(run.attributes, 0, 2, 0));
  kvtest::GreyImage first;
  ASSERT_TRUE(kvtest::ReadTiffGrey(run.folder + "cellsC1.tif", &first));
  EXPECT_EQ(first.samples, kvtest::FixtureComponent(run.attributes, 0, 0, 0));
}

TEST(ExportRun, EightSignificantBitsHeldInSixteenExportAsBytes) {
  // Each channel's own samples, not the bytes of their 16-bit words; with
  // the LUT, stretched over the window of 8-bit data.
  for (const bool applyLUTs : {false, true}) {
    kvtest::TempDir dir;
    kvtest::DocFileDesc desc;
    desc.channels = {1, 1};
    desc.bits = 8;
    desc.bitsInMemory = 16;
    desc.rowPadding = 2;
    desc.width = 40;
    SKvLutParam param;
    param.SetMaxSrc(0.5);
    ExportedRun run;
    Export(run, dir, desc, {"C", "XXX", "XXX", "XXX"}, 0, applyLUTs, &param);
    ASSERT_EQ(run.controller.result.failed, 0u);
    for (uint32_t c = 0; c < 2; ++c) {
      const std::string path = run.folder + "cellsC" + std::to_string(c + 1) + ".tif";
      const std::vector<uint16_t> samples = kvtest::FixtureComponent(run.attributes, 0, c, 0);
      if (applyLUTs) {
        ExpectStretched(path, samples);
        continue;
      }
      kvtest::GreyImage image;
      ASSERT_TRUE(kvtest::ReadTiffGrey(path, &image));
      EXPECT_EQ(image.bits, 8u);
      EXPECT_EQ(image.samples, samples) << c;
    }
  }
}

TEST(ExportRun, CancelEndsAfterTheCurrentImageWithoutFinishing) {
  kvtest::TempDir dir;
  kvtest::DocFileDesc desc;
  desc.loops = {{KV_EXP_TIME, 20}};
  desc.channels = {1, 1};
  desc.bits = 8;
  ExportedRun run;
  run.controller.cancelAfter = 3;
  Export(run, dir, desc, {"T", "C", "XXX", "XXX"});
  EXPECT_EQ(run.controller.finished, 0);
  EXPECT_EQ(kvtest::FolderListing(run.folder),
            (std::vector<std::string>{"cellsT01C1.tif", "cellsT01C2.tif", "cellsT02C1.tif"}));
}

TEST(ExportRun, FailedWritesAreReportedAndLeaveOtherFilesAlone) {
  kvtest::TempDir dir;
  kvtest::DocFileDesc desc;
  desc.channels = {1, 1, 1};
  desc.bits = 8;
  // A folder stands where the second image would go; an old file where the
  // third goes is replaced.
  std::filesystem::create_directories(dir.file("out") + "/cellsC2.tif");
  std::ofstream(dir.file("out") + "/cellsC3.tif") << "old";
  ExportedRun run;
  Export(run, dir, desc, {"C", "XXX", "XXX", "XXX"});
  ASSERT_EQ(run.controller.finished, 1);
  EXPECT_EQ(run.controller.result.images, 3u);
  EXPECT_EQ(run.controller.result.failed, 1u);
  EXPECT_TRUE(std::filesystem::is_directory(run.folder + "cellsC2.tif"));
  kvtest::GreyImage image;
  EXPECT_TRUE(kvtest::ReadTiffGrey(run.folder + "cellsC3.tif", &image));
  // No temporary file is left behind.
  EXPECT_EQ(kvtest::FolderListing(run.folder),
            (std::vector<std::string>{"cellsC1.tif", "cellsC2.tif", "cellsC3.tif"}));
  EXPECT_EQ(WriteExportFile(dir.file("missing/x.tif"), "abc", 3), -10);
}

TEST(ExportRun, ImagesThatWouldShareANameAreNotOverwritten) {
  kvtest::TempDir dir;
  kvtest::DocFileDesc desc;
  desc.loops = {{KV_EXP_TIME, 2}, {KV_EXP_ZSTACK, 2}};
  desc.bits = 8;
  ExportedRun run;
  // Without "Z" in the names the two planes of a time point share one.
  Export(run, dir, desc, {"T", "C", "XXX", "XXX"});
  EXPECT_EQ(run.controller.result.failed, 2u);
  EXPECT_EQ(kvtest::FolderListing(run.folder),
            (std::vector<std::string>{"cellsT1C1.tif", "cellsT2C1.tif"}));
  kvtest::GreyImage image;
  ASSERT_TRUE(kvtest::ReadTiffGrey(run.folder + "cellsT2C1.tif", &image));
  EXPECT_EQ(image.samples, kvtest::FixtureComponent(run.attributes, 2, 0, 0));
}

}  // namespace
