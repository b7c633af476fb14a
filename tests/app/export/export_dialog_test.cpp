// The export dialog: filling from the document and the remembered settings,
// the index pop-ups, refused destinations, replacing existing files and a
// whole export through the dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/export/export_settings.h"
#include "app/export/nd_export_controller.h"
#include "app/platform/dialog_services.h"
#include "metadata/experiment.h"
#include "support/document_files.h"
#include "support/export_readback.h"
#include "support/open_document.h"

namespace {

// Records every critical alert as "title|message" together with its buttons, and answers each one
// with `answer`, an index into those buttons. Each folder chooser call records its start folder.
// The choice is cancelled while `folder` is empty; otherwise `folder` is returned as the choice.
struct FakeServices final : DialogServices {
  int runCriticalAlert(const std::string& title, const std::string& message,
                       const std::vector<std::string>& buttons) override {
    alerts.push_back(title + "|" + message);
    alertButtons.push_back(buttons);
    return answer;
  }
  bool chooseFolder(const std::string& start, std::string* chosen) override {
    started.push_back(start);
    if (folder.empty()) return false;
    *chosen = folder;
    return true;
  }
  int answer = 0;
  std::string folder;
  std::vector<std::string> alerts;
  std::vector<std::vector<std::string>> alertButtons;
  std::vector<std::string> started;
};

// The alert for a refused destination, in the title|message form that FakeServices records.
const std::string kRefusal =
    "Halvora Viewer|Destination folder is invalid or could not be accessed. Please choose valid "
    "output folder.";

class ExportDialog : public ::testing::Test {
 protected:
  // The export settings are remembered for the whole process, so each test starts and ends with
  // defaults. Without this, one test's choices would leak into the next test's dialog.
  void SetUp() override { ExportSettings() = NDExportSettings{}; }
  void TearDown() override { ExportSettings() = NDExportSettings{}; }

  std::vector<std::string> Items(QComboBox* popup) {
    std::vector<std::string> items;
    for (int i = 0; i < popup->count(); ++i) items.push_back(popup->itemText(i).toStdString());
    return items;
  }
  // Runs the dialog's export and lets its reports arrive.
  void ExportAndWait(NDExportController& dialog) {
    dialog.exportClicked();
    while (dialog.isExporting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QApplication::processEvents();
  }

  kvtest::TempDir dir;
  FakeServices services;
};

TEST_F(ExportDialog, FillsFromTheDocumentAndRemembersForTheProcess) {
  kvtest::DocFileDesc desc;
  desc.loops = {{KV_EXP_TIME, 3}};
  auto doc = kvtest::OpenDocument(dir, desc, {}, "cells.v2.nd2");
  ASSERT_TRUE(doc);
  {
    NDExportController dialog(*doc, services);
    EXPECT_EQ(dialog.destFolderText->text().toStdString(), dir.file(""));
    EXPECT_EQ(dialog.prefixText->text(), "cells.v2");  // up to the last dot
    EXPECT_EQ(Items(dialog.fileTypePopup),
              (std::vector<std::string>{"Tagged Image Fromat", "JPEG2000 (8-bit only)"}));
    // A time loop and the channels give exactly two pop-ups, and the second starts on C.
    EXPECT_EQ(Items(dialog.indexPopups[0]), (std::vector<std::string>{"T", "C"}));
    EXPECT_EQ(dialog.indexPopups[1]->currentText(), "C");
    // Pop-ups 3 and 4 are not needed.
    for (int i : {2, 3}) {
      EXPECT_TRUE(dialog.indexPopups[size_t(i)]->isHidden());
      EXPECT_EQ(dialog.indexPopups[size_t(i)]->currentText(), "XXX");
    }
    EXPECT_FALSE(dialog.indexPopups[1]->isHidden());
    // LUTs are off by default.
    EXPECT_FALSE(dialog.applyLUTsButton->isChecked());

    // Choosing C in pop-up 1 swaps it with pop-up 2.
    dialog.indexPopups[0]->setCurrentIndex(1);
    dialog.indexClicked(dialog.indexPopups[0]);
    EXPECT_EQ(dialog.indexPopups[1]->currentText(), "T");

    dialog.applyLUTsButton->setChecked(true);
    dialog.fileTypePopup->setCurrentIndex(1);
    dialog.destFolderText->setText("");
    dialog.exportClicked();  // refused, but the settings are taken
    EXPECT_EQ(services.alerts, std::vector<std::string>{kRefusal});
    // A refused export never shows the progress bar.
    EXPECT_TRUE(dialog.progress->isHidden());
  }
  // A new dialog for the same document shows what the first one left. That includes the empty
  // folder, which the refusal did not throw away.
  NDExportController again(*doc, services);
  EXPECT_EQ(again.destFolderText->text(), "");
  EXPECT_EQ(again.indexPopups[0]->currentText(), "C");
  EXPECT_EQ(again.indexPopups[1]->currentText(), "T");
  EXPECT_TRUE(again.applyLUTsButton->isChecked());
  EXPECT_EQ(again.fileTypePopup->currentIndex(), 1);

  // browseClicked puts the folder the chooser returns into the destination field.
  services.folder = "/chosen/folder";
  again.browseClicked();
  EXPECT_EQ(again.destFolderText->text(), "/chosen/folder");
}

TEST_F(ExportDialog, RefusesDestinationsThatAreNoFolders) {
  kvtest::DocFileDesc desc;
  auto doc = kvtest::OpenDocument(dir, desc);
  ASSERT_TRUE(doc);
  // A plain file, so that neither it nor a path below it is a folder.
  std::ofstream(dir.file("plain")) << "x";
  NDExportController dialog(*doc, services);
  for (const std::string& destination :
       {std::string("relative/out"), dir.file("plain"), dir.file("plain") + "/below"}) {
    services.alerts.clear();
    dialog.destFolderText->setText(QString::fromStdString(destination));
    dialog.exportClicked();
    EXPECT_EQ(services.alerts, std::vector<std::string>{kRefusal}) << destination;
    EXPECT_FALSE(dialog.isExporting());
  }
  // Refusing the relative destination created nothing in the working directory.
  EXPECT_FALSE(std::filesystem::exists("relative"));
}

TEST_F(ExportDialog, ExportsIntoANewFolderAndAsksBeforeReplacing) {
  kvtest::DocFileDesc desc;
  desc.loops = {{KV_EXP_TIME, 2}, {KV_EXP_ZSTACK, 3}};
  desc.channels = {1, 1};
  desc.bits = 8;
  auto doc = kvtest::OpenDocument(dir, desc, {}, "cells.nd2");
  ASSERT_TRUE(doc);
  const SKvImageAttributes a = *doc->inputFile()->imageAttributes();
  // Neither new nor new/out exists yet; a successful export creates both.
  const std::string out = dir.file("new/out");
  {
    NDExportController dialog(*doc, services);
    dialog.destFolderText->setText(QString::fromStdString(out));
    // Slashes in the prefix become underscores (a/../b gives a_.._b), so every file stays inside
    // the destination folder.
    dialog.prefixText->setText("a/../b");
    ExportAndWait(dialog);
    EXPECT_TRUE(services.alerts.empty());
    // After a successful export, the destination field shows the folder with a trailing slash.
    EXPECT_EQ(dialog.destFolderText->text().toStdString(), out + "/");
    EXPECT_EQ(dialog.prefixText->text(), "a_.._b");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  const std::vector<std::string> files = kvtest::FolderListing(out);
  // 2 time points times 3 Z positions times 2 channels give 12 files. Each is named from the
  // prefix followed by T, Z and C indices counted from 1.
  ASSERT_EQ(files.size(), 12u);
  EXPECT_EQ(files.front(), "a_.._bT1Z1C1.tif");
  EXPECT_EQ(files.back(), "a_.._bT2Z3C2.tif");
  kvtest::GreyImage image;
  ASSERT_TRUE(kvtest::ReadTiffGrey(out + "/a_.._bT2Z1C2.tif", &image));
  // The written TIFF holds the document's own samples for that plane.
  EXPECT_EQ(image.samples, kvtest::FixtureComponent(a, 3, 1, 0));

  // The same export again: the user is asked, and Cancel leaves every file.
  const auto before = std::filesystem::last_write_time(out + "/a_.._bT1Z1C1.tif");
  NDExportController dialog(*doc, services);
  dialog.prefixText->setText("a/../b");
  // Answer 1 picks the second button, Cancel.
  services.answer = 1;
  dialog.exportClicked();
  ASSERT_EQ(services.alerts.size(), 1u);
  EXPECT_EQ(services.alerts[0],
            "Halvora Viewer|12 files of this export already exist in the destination folder. "
            "Replace them?");
  EXPECT_EQ(services.alertButtons[0], (std::vector<std::string>{"Replace", "Cancel"}));
  EXPECT_FALSE(dialog.isExporting());
  // Cancelling writes nothing, so the file's modification time is unchanged.
  EXPECT_EQ(std::filesystem::last_write_time(out + "/a_.._bT1Z1C1.tif"), before);
  // Answer 0 is Replace, so the export overwrites the 12 files and adds none.
  services.answer = 0;
  ExportAndWait(dialog);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(kvtest::FolderListing(out).size(), 12u);
}

TEST_F(ExportDialog, ReportsImagesThatCouldNotBeWrittenAndStaysOpen) {
  kvtest::DocFileDesc desc;
  desc.channels = {1, 1};
  desc.bits = 8;
  auto doc = kvtest::OpenDocument(dir, desc, {}, "cells.nd2");
  ASSERT_TRUE(doc);
  // A folder sits where cellsC1.tif must be written, so that one image fails while C2 is still
  // exported.
  std::filesystem::create_directories(dir.file("out/cellsC1.tif"));
  NDExportController dialog(*doc, services);
  dialog.destFolderText->setText(QString::fromStdString(dir.file("out")));
  services.answer = 0;  // replace
  ExportAndWait(dialog);
  // The first alert asks about replacing the name that already exists, which answer 0 accepts; the
  // second alert reports the failure.
  ASSERT_EQ(services.alerts.size(), 2u);
  EXPECT_EQ(services.alerts[1], "Halvora Viewer|1 of 2 images could not be exported.");
  // A failed image keeps the dialog open, with Export enabled for another try.
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.exportButton->isEnabled());
  EXPECT_TRUE(dialog.progress->isHidden());
  // The run went through every image.
  EXPECT_EQ(dialog.progress->value(), 100);
}

TEST_F(ExportDialog, ProgressReachesTheEndWhenTheExportCompletes) {
  kvtest::DocFileDesc desc;
  desc.loops = {{KV_EXP_TIME, 3}};
  desc.channels = {1, 1};
  desc.bits = 8;
  auto doc = kvtest::OpenDocument(dir, desc, {}, "cells.nd2");
  ASSERT_TRUE(doc);
  NDExportController dialog(*doc, services);
  // Each value is the share of images done before an image, truncated: 1 of 6 gives 16, and 4 of 6
  // gives 66.
  std::vector<int> shown;
  // Records every value the progress bar takes during the run.
  QObject::connect(dialog.progress, &QProgressBar::valueChanged,
                   [&shown](int value) { shown.push_back(value); });
  dialog.destFolderText->setText(QString::fromStdString(dir.file("out")));
  ExportAndWait(dialog);
  EXPECT_TRUE(services.alerts.empty());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The share of the 6 images done before each one, then the whole.
  EXPECT_EQ(shown, (std::vector<int>{0, 16, 33, 50, 66, 83, 100}));
  // 3 time points times 2 channels give 6 files.
  EXPECT_EQ(kvtest::FolderListing(dir.file("out")).size(), 6u);
}

TEST_F(ExportDialog, RefusesAFileChangedSinceTheDocumentOpenedIt) {
  // An RGB document; in its place on disk then two 16-bit channels, which
  // must not be exported under its name.
  kvtest::DocFileDesc rgb;
  rgb.channels = {3};
  rgb.bits = 8;
  kvtest::DocFileDesc other;
  other.channels = {1, 1};
  other.bits = 16;
  const std::string otherPath = dir.file("other.nd2");
  // The replacement content differs from the RGB document in both channel count and bit depth.
  kvtest::WriteDocFile(otherPath, other);
  const std::string kChanged =
      "Halvora Viewer|The image file has been changed, replaced or removed since it was opened. "
      "Open it again to export it.";
  enum class Change { Replaced, RewrittenInPlace, Touched, Removed };
  int i = 0;
  for (const Change change :
       {Change::Replaced, Change::RewrittenInPlace, Change::Touched, Change::Removed}) {
    // Each change gets its own document, file and output folder, so the cases do not affect each
    // other.
    const std::string name = "cells" + std::to_string(++i);
    const std::string path = dir.file(name + ".nd2");
    auto doc = kvtest::OpenDocument(dir, rgb, {}, name + ".nd2");
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->isRGB());
    namespace fs = std::filesystem;
    switch (change) {
      case Change::Replaced:  // saved by another program: a new file renamed over it
        fs::copy_file(otherPath, path + ".new");
        fs::rename(path + ".new", path);
        break;
      case Change::RewrittenInPlace: {  // the same inode, other bytes
        std::ifstream in(otherPath, std::ios::binary);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
        break;
      }
      case Change::Touched:  // the same bytes, written again later
        // The bytes stay the same and only the modification time moves on. Its refusal shows that
        // a changed time alone counts as a changed file.
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
        break;
      case Change::Removed:
        fs::remove(path);
        break;
    }
    services.alerts.clear();
    NDExportController dialog(*doc, services);
    const std::string out = dir.file("out" + std::to_string(i));
    dialog.destFolderText->setText(QString::fromStdString(out));
    dialog.exportClicked();
    // Every change is refused before the export starts: nothing runs, nothing is written, and the
    // dialog stays usable.
    EXPECT_EQ(services.alerts, std::vector<std::string>{kChanged}) << i;
    EXPECT_FALSE(dialog.isExporting());
    EXPECT_TRUE(dialog.progress->isHidden());
    EXPECT_TRUE(dialog.exportButton->isEnabled());
    EXPECT_TRUE(kvtest::FolderListing(out).empty()) << i;
  }
}

TEST_F(ExportDialog, ControlsAreDisabledWhileExportingExceptCancel) {
  kvtest::DocFileDesc desc;
  auto doc = kvtest::OpenDocument(dir, desc);
  ASSERT_TRUE(doc);
  NDExportController dialog(*doc, services);
  // Disabling leaves only Cancel enabled.
  dialog.disableSubViews();
  EXPECT_FALSE(dialog.exportButton->isEnabled());
  EXPECT_FALSE(dialog.destFolderText->isEnabled());
  EXPECT_FALSE(dialog.indexPopups[0]->isEnabled());
  EXPECT_TRUE(dialog.cancelButton->isEnabled());
  dialog.enableSubViews();
  EXPECT_TRUE(dialog.exportButton->isEnabled());
  // Cancel with nothing running closes the dialog.
  dialog.cancelClicked();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
