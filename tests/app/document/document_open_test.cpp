#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/document/hlv_document.h"
#include "metadata/experiment.h"
#include "support/fake_roles.h"
#include "support/open_document.h"

namespace {

using kvtest::DocFileDesc;
using kvtest::OpenDocument;

TEST(DocumentOpen, SinglePlaneWithoutExperiment) {
  kvtest::TempDir dir;
  auto doc = OpenDocument(dir, DocFileDesc());
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->ndControlData().loops.size(), 1u);
  const NDLoopData& loop = doc->ndControlData().loops[0];
  EXPECT_EQ(loop.loopType, 0);
  EXPECT_EQ(loop.loopName, "Unknown");
  EXPECT_EQ(loop.loopSize, 0);
  EXPECT_EQ(loop.loopPos, 0);
  EXPECT_EQ(loop.loopPlayingFPS, 100);
  EXPECT_EQ(doc->ndControlData().playingLoopIdx, -1);
  EXPECT_FALSE(doc->isND());
  EXPECT_EQ(doc->sequenceIndex(), 0);
  EXPECT_TRUE(doc->isValid());
  EXPECT_FALSE(doc->hasAttachment());
  EXPECT_FALSE(doc->hasBinaries());
}

TEST(DocumentOpen, ZStackStartsAtItsHomePlane) {
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.loops = {{KV_EXP_TIME, 2}, {KV_EXP_ZSTACK, 21}};
  auto doc = OpenDocument(dir, desc);
  ASSERT_TRUE(doc);
  const std::vector<NDLoopData>& loops = doc->ndControlData().loops;
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_EQ(loops[0].loopName, "T");
  EXPECT_EQ(loops[0].loopSize, 2);
  EXPECT_EQ(loops[1].loopName, "Z");
  EXPECT_EQ(loops[1].loopPos, 10);
  EXPECT_EQ(doc->sequenceIndex(), 10);
  EXPECT_TRUE(doc->isND());
  EXPECT_EQ(doc->zStackLoopSize(), 21);
  EXPECT_EQ(doc->timeLoopSize(), 2);
}

TEST(DocumentOpen, ImageKinds) {
  struct Case {
    std::vector<uint32_t> channels;
    bool mono, rgb, multichannel;
    uint32_t visibleChannels;
  };
  const Case cases[] = {{{1}, true, false, false, 1},
                        {{3}, false, true, false, 3},
                        {{1, 1}, false, false, true, 2},
                        {{2}, false, false, true, 1},
                        {{3, 1}, false, false, true, 2}};
  kvtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels.size());
    DocFileDesc desc;
    desc.channels = c.channels;
    auto doc = OpenDocument(dir, desc);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->isMono(), c.mono);
    EXPECT_EQ(doc->isRGB(), c.rgb);
    EXPECT_EQ(doc->isMultichannel(), c.multichannel);
    EXPECT_FALSE(doc->isFloat());
    EXPECT_EQ(doc->visibleChannels()->GetSize(), c.visibleChannels);
    EXPECT_TRUE(doc->visibleChannels()->IsFull());
    EXPECT_TRUE(doc->luts()->enabled());
  }
}

TEST(DocumentOpen, RefusalsAndFailures) {
  kvtest::TempDir dir;
  kvtest::WriteDocFile(dir.file("doc.nd2"), DocFileDesc());
  int32_t error = 0;

  HLVDocument otherType;
  EXPECT_FALSE(otherType.readFromURL(dir.file("doc.nd2"), "public.tiff", &error));
  EXPECT_EQ(error, kHLVOpenError);
  EXPECT_FALSE(otherType.isValid());

  HLVDocument untyped;
  EXPECT_TRUE(untyped.readFromURL(dir.file("doc.nd2"), nullptr, nullptr));
  error = 0;
  EXPECT_FALSE(untyped.dataOfType(kND2DocumentType, &error));
  EXPECT_EQ(error, kHLVSaveError);

  HLVDocument missing;
  error = 0;
  EXPECT_FALSE(missing.readFromURL(dir.file("none.nd2"), kND2DocumentType, &error));
  EXPECT_EQ(error, kHLVOpenError);
  EXPECT_FALSE(missing.isValid());
  EXPECT_FALSE(missing.isND());
  EXPECT_TRUE(missing.imageAtSequenceIndex(0).isNull());
}

TEST(DocumentOpen, WindowsOfEachKindAreMadeOnce) {
  kvtest::TempDir dir;
  kvtest::FakeApplication app;
  auto doc = OpenDocument(dir, DocFileDesc(), app.environment());
  ASSERT_TRUE(doc);
  doc->makeWindowControllers();
  ASSERT_EQ(app.platform.made.size(), 1u);
  EXPECT_EQ(app.platform.made[0]->kind, ViewKind::Main);
  doc->showMainView();
  EXPECT_EQ(app.platform.made.size(), 1u);
  EXPECT_EQ(app.platform.made[0]->shown, 1);
  doc->showTiledView();
  doc->showTiledView();
  ASSERT_EQ(app.platform.made.size(), 2u);
  EXPECT_EQ(app.platform.made[1]->shown, 2);
  EXPECT_EQ(doc->windowControllers().size(), 2u);
  auto taken = doc->removeWindowController(app.platform.made[1]);
  EXPECT_EQ(taken.get(), app.platform.made[1]);
  EXPECT_EQ(doc->windowControllers().size(), 1u);
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DocumentOpen, AttachmentIsSavedIntoDownloads) {
  kvtest::TempDir dir;
  kvtest::TempDir home;
  std::filesystem::create_directory(home.file("Downloads"));
  kvtest::FakeApplication app;
  app.platform.home = home.path();
  struct Case {
    std::u16string stored;
    std::string saved;  // empty: nothing saved
  };
  const Case cases[] = {
      {u"C:\\data\\run 1\\notes.txt", "notes.txt"},
      {u"folder/inner/r\u00e9sum\u00e9.txt", "r\u00e9sum\u00e9.txt"},
      // 260 units with no terminating unit: the whole field is the name.
      {u"abcd/" + std::u16string(255, u'b'), std::string(255, 'b')},
      {u"../..", ""},
      {u"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    DocFileDesc desc;
    desc.attachment = kvtest::AttachmentRecord(c.stored, "attached bytes");
    auto doc = OpenDocument(dir, desc, app.environment());
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->hasAttachment());
    app.platform.opened.clear();
    doc->openAttachment();
    if (c.saved.empty()) {
      EXPECT_TRUE(app.platform.opened.empty());
      continue;
    }
    const std::string path = home.file("Downloads/" + c.saved);
    ASSERT_EQ(app.platform.opened, std::vector<std::string>{path});
    EXPECT_EQ(FileText(path), "attached bytes");
    std::filesystem::remove(path);
  }
  // Cancel writes nothing.
  app.platform.answer = 1;
  DocFileDesc desc;
  desc.attachment = kvtest::AttachmentRecord(u"notes.txt", "x");
  auto doc = OpenDocument(dir, desc, app.environment());
  ASSERT_TRUE(doc);
  app.platform.opened.clear();
  doc->openAttachment();
  EXPECT_TRUE(app.platform.opened.empty());
  EXPECT_FALSE(std::filesystem::exists(home.file("Downloads/notes.txt")));
  EXPECT_EQ(app.platform.alerts.back(),
            "Open Attachment|File notes.txt will be saved to your Downloads folder.");
}

}  // namespace
