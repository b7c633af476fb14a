/*
 * Tests opening a document from a file written by the support helpers: the loops and image-kind
 * flags it reports, how reading refuses a wrong type, a missing path or a path that is not a
 * regular file, that each kind of window is made once, and how an attachment is saved into the
 * home's Downloads folder and then opened or only shown there. Tests given a FakeApplication read
 * back through its platform what windows were made, which alerts and buttons were shown and which
 * paths were opened. Setting `answer` or `answers` before a call picks the alert buttons.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/document/hlv_document.h"
#include "metadata/experiment.h"
#include "support/fake_roles.h"
#include "support/open_document.h"

namespace {

using kvtest::DocFileDesc;
using kvtest::OpenDocument;

// A file without loops still yields one loop, of type 0, named "Unknown", of size 0, with nothing
// playing (-1), and the document does not count as ND.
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

// A Z loop of 21 planes opens at 21 / 2 = 10, so with T at 0 the sequence index is 0 * 21 + 10 =
// 10.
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
  // Each entry of `channels` is one channel's component count: the visible channel set has one bit
  // per entry, so {3} is RGB with 3 while {2} is multichannel with 1.
  const Case cases[] = {{{1}, true, false, false, 1},
                        {{3}, false, true, false, 3},
                        {{1, 1}, false, false, true, 2},
                        {{2}, false, false, true, 1},
                        {{3, 1}, false, false, true, 2}};
  kvtest::TempDir dir;
  for (const Case& c : cases) {
    // Cases with the same number of entries, such as {1}, {3} and {2}, show the same trace value.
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
  // With no type and no error pointer the read succeeds, but the document then has no type to
  // save, so `dataOfType` fails with the save error.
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
  // A failed read leaves the document without ND state, and its image at index 0 is null.
  EXPECT_TRUE(missing.imageAtSequenceIndex(0).isNull());
}

// A FIFO or a device at the document's path is refused at once, as the
// file SDK refuses it: nothing waits for a writer or reads endless bytes.
TEST(DocumentOpen, PathsOfNoRegularFileAreRefused) {
  kvtest::TempDir dir;
  const std::string fifo = dir.file("pipe.nd2");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string device = dir.file("zeros.jp2");
  // The link gives a device a normal-looking name and extension, so the refusal cannot rest on the
  // path's name.
  ASSERT_EQ(symlink("/dev/zero", device.c_str()), 0);
  for (const std::string& path : {fifo, device}) {
    SCOPED_TRACE(path);
    HLVDocument doc;
    int32_t error = 0;
    EXPECT_FALSE(doc.readFromURL(path, kND2DocumentType, &error));
    EXPECT_EQ(error, kHLVOpenError);
    EXPECT_FALSE(doc.isValid());
  }
}

TEST(DocumentOpen, WindowsOfEachKindAreMadeOnce) {
  kvtest::TempDir dir;
  kvtest::FakeApplication app;
  auto doc = OpenDocument(dir, DocFileDesc(), app.environment());
  ASSERT_TRUE(doc);
  // Only the main view is made here; the tiled view is made on its first show and shown again on
  // the second without being made again.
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
  // The controller comes back as an owning pointer to the same object, and the document no longer
  // lists it.
  auto taken = doc->removeWindowController(app.platform.made[1]);
  EXPECT_EQ(taken.get(), app.platform.made[1]);
  EXPECT_EQ(doc->windowControllers().size(), 1u);
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file yields an empty string, so comparisons fail instead of throwing.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A document folder and a home folder with an empty Downloads folder.
struct AttachmentHome {
  AttachmentHome() {
    std::filesystem::create_directory(downloads);
    app.platform.home = home.path();
  }
  kvtest::TempDir dir;
  kvtest::TempDir home;
  // This initialiser uses `home`, so `home` must stay declared above it; the binding at each
  // test's start also relies on this member order.
  const std::string downloads = home.file("Downloads");
  kvtest::FakeApplication app;
};

TEST(DocumentOpen, AttachmentIsSavedIntoDownloads) {
  AttachmentHome at;
  auto& [dir, home, downloads, app] = at;
  struct Case {
    std::u16string stored;
    std::string saved;  // empty: nothing saved
  };
  // Only the last path component is kept, after either `\` or `/`; a name that is only `..` parts,
  // or an empty one, saves nothing.
  const Case cases[] = {
      {u"C:\\data\\run 1\\notes.txt", "notes.txt"},
      {u"folder/inner/r\u00e9sum\u00e9.txt", "r\u00e9sum\u00e9.txt"},
      // 260 units with no terminating unit: the whole field is the name.
      {u"abcd/" + std::u16string(251, u'b') + u".png", std::string(251, 'b') + ".png"},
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
    // Cleared so that only this case's opens are checked.
    app.platform.opened.clear();
    doc->openAttachment();
    if (c.saved.empty()) {
      EXPECT_TRUE(app.platform.opened.empty());
      continue;
    }
    const std::string path = downloads + "/" + c.saved;
    ASSERT_EQ(app.platform.opened, std::vector<std::string>{path});
    EXPECT_EQ(FileText(path), "attached bytes");
    // Opening asks once more, after the file is saved.
    EXPECT_EQ(app.platform.alertButtons.back(), (std::vector<std::string>{"Open", "Cancel"}));
    // Removed so the next case with the same name does not get a numbered name.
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
  EXPECT_FALSE(std::filesystem::exists(downloads + "/notes.txt"));
  EXPECT_EQ(app.platform.alerts.back(),
            "Open Attachment|File notes.txt will be saved to your Downloads folder.");
  // Saved, but the user does not open it.
  app.platform.answers = {0, 1};
  doc->openAttachment();
  EXPECT_EQ(FileText(downloads + "/notes.txt"), "x");
  EXPECT_TRUE(app.platform.opened.empty());
}

TEST(DocumentOpen, AttachmentTakesAFreeNameAndNeverReplacesAFile) {
  AttachmentHome at;
  auto& [dir, home, downloads, app] = at;
  std::ofstream(downloads + "/notes.txt") << "mine";
  // A link in the way is not followed.
  std::filesystem::create_symlink(dir.file("elsewhere.txt"), downloads + "/notes (2).txt");
  DocFileDesc desc;
  desc.attachment = kvtest::AttachmentRecord(u"notes.txt", "attached");
  auto doc = OpenDocument(dir, desc, app.environment());
  ASSERT_TRUE(doc);
  doc->openAttachment();
  doc->openAttachment();
  EXPECT_EQ(FileText(downloads + "/notes.txt"), "mine");
  // The link's target was never created, so nothing was written through the link.
  EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere.txt")));
  EXPECT_EQ(FileText(downloads + "/notes (3).txt"), "attached");
  EXPECT_EQ(FileText(downloads + "/notes (4).txt"), "attached");
  EXPECT_EQ(app.platform.opened, (std::vector<std::string>{downloads + "/notes (3).txt",
                                                           downloads + "/notes (4).txt"}));
  EXPECT_EQ(app.platform.alerts.back(),
            "Open Attachment|File notes.txt was saved to your Downloads folder as notes (4).txt. "
            "Open it now?");

  // Without a Downloads folder one is made; where none can be, the user is
  // told and nothing is opened.
  kvtest::TempDir bare;
  app.platform.home = bare.path();
  app.platform.opened.clear();
  doc->openAttachment();
  EXPECT_EQ(FileText(bare.file("Downloads/notes.txt")), "attached");
  std::filesystem::remove_all(bare.file("Downloads"));
  // A plain file named Downloads blocks making the folder.
  std::ofstream(bare.file("Downloads")) << "a file";
  app.platform.opened.clear();
  doc->openAttachment();
  EXPECT_TRUE(app.platform.opened.empty());
  EXPECT_EQ(app.platform.alerts.back(),
            "Open Attachment|File notes.txt could not be saved to your Downloads folder.");
}

// Names that could run code (scripts, launchers, executables, no extension, html, dotfiles) are
// saved and their folder is shown; a TIF in upper case, a pdf and a csv are opened. Every
// attachment holds the same script bytes.
TEST(DocumentOpen, AttachmentsThatCouldRunCodeAreOnlyShownInTheirFolder) {
  AttachmentHome at;
  auto& [dir, home, downloads, app] = at;
  struct Case {
    std::u16string name;
    bool opened;  // with its viewer; else its folder is shown
  };
  const Case cases[] = {
      {u"run.sh", false},       {u"viewer.desktop", false}, {u"setup.exe", false},
      {u"tool", false},         {u"macro.jar", false},      {u"page.html", false},
      {u".profile", false},     {u"scan.TIF", true},        {u"protocol.pdf", true},
      {u"table.csv", true},
  };
  for (const Case& c : cases) {
    // Each char16_t unit is narrowed to char; this works because every name here is ASCII.
    const std::string name = std::string(c.name.begin(), c.name.end());
    SCOPED_TRACE(name);
    DocFileDesc desc;
    desc.attachment = kvtest::AttachmentRecord(c.name, "#!/bin/sh\n");
    auto doc = OpenDocument(dir, desc, app.environment());
    ASSERT_TRUE(doc);
    app.platform.opened.clear();
    doc->openAttachment();
    const std::string path = downloads + "/" + name;
    EXPECT_EQ(FileText(path), "#!/bin/sh\n");
    // Saved as data, never executable.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);
    // `opened` holds the saved file itself or the Downloads folder, never both.
    EXPECT_EQ(app.platform.opened, std::vector<std::string>{c.opened ? path : downloads});
  }
}

}  // namespace
