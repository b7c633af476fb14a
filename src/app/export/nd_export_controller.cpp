/*
 * A Qt dialog that collects an export's destination folder, prefix, file type, LUT choice and
 * index order, then runs the export on its own operation queue. It opens with the process-wide
 * settings, repaired to fit the document's loops. Export saves the settings, prepares the folder,
 * builds the job, asks before replacing existing files and queues one operation. That operation
 * reports progress and its end through queued calls, so the widgets change on the dialog's thread.
 * Cancel, closing and destruction all set bCanceled and then wait for the queue to empty.
 */
#include "app/export/nd_export_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/document/hlv_document.h"
#include "app/export/export_file_writer.h"
#include "app/export/export_naming.h"
#include "app/export/export_settings.h"
#include "app/platform/dialog_services.h"

namespace {

constexpr const char* kAppName = "Halvora Viewer";
constexpr const char* kInvalidDestination =
    "Destination folder is invalid or could not be accessed. Please choose valid output folder.";
constexpr const char* kUnreadableFile = "The image file could not be read for export.";
constexpr const char* kChangedFile =
    "The image file has been changed, replaced or removed since it was opened. Open it again to "
    "export it.";
constexpr const char* kHiddenItem = "XXX";

// A path without "/" is returned whole; a trailing "/" gives an empty name.
std::string LastPathComponent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

NDExportController::NDExportController(HLVDocument& document, DialogServices& services,
                                       QWidget* parent)
    : QDialog(parent), doc(document), m_services(services) {
  BuildWindow();
  windowDidLoad();
}

NDExportController::~NDExportController() {
  // The run reports to this object: it must end before the object does.
  bCanceled = true;
  queue.waitUntilAllOperationsAreFinished();
}

void NDExportController::BuildWindow() {
  setWindowTitle(tr("Export"));
  destFolderText = new QLineEdit(this);
  prefixText = new QLineEdit(this);
  applyLUTsButton = new QCheckBox(tr("Apply LUTs"), this);
  browseButton = new QPushButton(tr("Browse..."), this);
  cancelButton = new QPushButton(tr("Cancel"), this);
  exportButton = new QPushButton(tr("Export"), this);
  fileTypePopup = new QComboBox(this);
  progress = new QProgressBar(this);
  progress->setRange(0, 100);
  progress->hide();

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(tr("Destination folder:"), this), 0, 0);
  grid->addWidget(destFolderText, 0, 1, 1, 4);
  grid->addWidget(browseButton, 0, 5);
  grid->addWidget(new QLabel(tr("File name prefix:"), this), 1, 0);
  grid->addWidget(prefixText, 1, 1, 1, 5);
  grid->addWidget(new QLabel(tr("File type:"), this), 2, 0);
  grid->addWidget(fileTypePopup, 2, 1, 1, 5);
  grid->addWidget(new QLabel(tr("Index order:"), this), 3, 0);
  for (size_t i = 0; i < indexPopups.size(); ++i) {
    QComboBox* popup = new QComboBox(this);
    indexPopups[i] = popup;
    grid->addWidget(popup, 3, int(i) + 1);
    // Each pop-up is captured so the slot knows which one changed. activated fires only on a user
    // choice, so the setCurrentIndex calls in indexClicked do not re-enter it.
    connect(popup, &QComboBox::activated, this, [this, popup] { indexClicked(popup); });
  }
  grid->addWidget(applyLUTsButton, 4, 1, 1, 5);
  grid->addWidget(progress, 5, 0, 1, 6);
  grid->addWidget(cancelButton, 6, 4);
  grid->addWidget(exportButton, 6, 5);

  connect(browseButton, &QPushButton::clicked, this, [this] { browseClicked(); });
  connect(exportButton, &QPushButton::clicked, this, [this] { exportClicked(); });
  connect(cancelButton, &QPushButton::clicked, this, [this] { cancelClicked(); });
}

void NDExportController::windowDidLoad() {
  const NDExportSettings& settings = ExportSettings();
  const std::string path = doc.absoluteUrl();
  const std::string fileName = LastPathComponent(path);
  // Without a remembered folder, the document's own folder is used with its trailing slash:
  // "/data/a.nd2" gives "/data/".
  destFolderText->setText(QString::fromStdString(
      settings.lastFolder ? *settings.lastFolder : path.substr(0, path.size() - fileName.size())));
  const size_t dot = fileName.rfind('.');
  // The prefix is cut at the last dot: "a.b.nd2" gives "a.b", and a name without a dot stays
  // whole.
  prefixText->setText(
      QString::fromStdString(dot == std::string::npos ? fileName : fileName.substr(0, dot)));

  fileTypePopup->addItem(QStringLiteral("Tagged Image Fromat"));
  fileTypePopup->addItem(QStringLiteral("JPEG2000 (8-bit only)"));
  // Any remembered type other than 1 shows TIFF.
  fileTypePopup->setCurrentIndex(settings.fileType == 1 ? 1 : 0);

  std::vector<std::string> titles;
  // Without an input file, only the channel index is offered.
  if (const InputFileProtocol* input = doc.inputFile())
    titles = ExportIndexTitles(*input->experiment());
  else
    titles = {"C"};
  const int items = int(titles.size());
  std::array<int, 4> selections = settings.selectedPopupIndexes;
  // This file may have fewer loops than the last one, making remembered selections out of range or
  // repeated.
  RepairIndexSelections(selections, items);
  applyLUTsButton->setChecked(settings.applyLUTs);
  for (size_t i = 0; i < indexPopups.size(); ++i) {
    QComboBox* popup = indexPopups[i];
    popup->clear();
    for (const std::string& title : titles) popup->addItem(QString::fromStdString(title));
    // With titles T, Z and C, the fourth pop-up is hidden and shows an extra "XXX" item. Naming
    // gives that item stride 0, so it adds nothing to file names.
    if (int(i) < items) {
      popup->setCurrentIndex(selections[i]);
    } else {
      popup->hide();
      popup->addItem(QString::fromLatin1(kHiddenItem));
      popup->setCurrentIndex(popup->count() - 1);
    }
    // What the pop-ups show is the committed state the swaps start from.
    selectedPopupIndexes[i] = popup->currentIndex();
  }
  exportButton->setDefault(true);
  exportButton->setFocus();
}

void NDExportController::browseClicked() {
  std::string chosen;
  if (m_services.chooseFolder(destFolderText->text().toStdString(), &chosen))
    destFolderText->setText(QString::fromStdString(chosen));
}

void NDExportController::indexClicked(QComboBox* popup, bool save) {
  int changed = -1;
  for (size_t i = 0; i < indexPopups.size(); ++i)
    if (indexPopups[i] == popup) changed = int(i);
  if (changed < 0) return;
  // popup already shows the new choice, while selectedPopupIndexes still holds the state from
  // before it, which is what the swap needs.
  const std::array<int, 4> current =
      SwapIndexSelections(selectedPopupIndexes, changed, popup->currentIndex());
  for (size_t j = 0; j < indexPopups.size(); ++j) {
    if (int(j) != changed) indexPopups[j]->setCurrentIndex(current[j]);
  }
  // When save is false, the pop-ups change but the committed state stays, so the next change swaps
  // from the earlier state.
  if (save) {
    for (size_t j = 0; j < indexPopups.size(); ++j)
      selectedPopupIndexes[j] = indexPopups[j]->currentIndex();
  }
}

void NDExportController::RefuseDestination() {
  m_services.runCriticalAlert(kAppName, kInvalidDestination, {"OK"});
  ShowIdle();
}

std::string NDExportController::PrepareDestination() {
  std::string folder = destFolderText->text().toStdString();
  // An empty field is refused.
  if (folder.empty()) return std::string();
  // A trailing slash lets naming append the prefix directly.
  if (folder.back() != '/') folder += '/';
  destFolderText->setText(QString::fromStdString(folder));
  const QString qFolder = QString::fromStdString(folder);
  // Relative paths are refused. A missing folder is created with its parents; if that fails, or
  // the path is a file, isDir is false and the empty string refuses it.
  if (!QDir::isAbsolutePath(qFolder)) return std::string();
  if (!QFileInfo::exists(qFolder)) QDir().mkpath(qFolder);
  return QFileInfo(qFolder).isDir() ? folder : std::string();
}

bool NDExportController::ConfirmReplacing(const NDExportJob& job) {
  const SKvImageAttributes& a = *job.input->imageAttributes();
  const NDExportNaming naming(job.titles, *job.input->experiment(), job.input->experimentCore(),
                              a.uiComp);
  const char* extension = job.fileType == 1 ? "jp2" : "tif";
  // Every image k = sequence index x components + component is checked, in the same order as the
  // naming.
  const uint64_t total = uint64_t{a.uiSequenceCount} * a.uiComp;
  uint64_t existing = 0;
  for (uint64_t k = 0; k < total; ++k)
    existing += ExportPathExists(naming.filePath(job.folder, job.prefix, k, extension)) ? 1 : 0;
  if (existing == 0) return true;
  const std::string message = std::to_string(existing) +
                              " files of this export already exist in the destination folder. "
                              "Replace them?";
  // Button 0 is "Replace"; any other answer cancels the export.
  return m_services.runCriticalAlert(kAppName, message, {"Replace", "Cancel"}) == 0;
}

void NDExportController::exportClicked() {
  bCanceled = false;
  progress->setValue(0);
  progress->show();
  cancelButton->setEnabled(true);

  NDExportSettings& settings = ExportSettings();
  // Settings are saved before validation, so a refused export still remembers the choices.
  settings.lastFolder = destFolderText->text().toStdString();
  settings.selectedPopupIndexes = selectedPopupIndexes;
  settings.applyLUTs = applyLUTsButton->isChecked();
  settings.fileType = fileTypePopup->currentIndex();

  const std::string folder = PrepareDestination();
  if (folder.empty()) {
    RefuseDestination();
    return;
  }
  // The prefix as the file names will carry it.
  const std::string prefix = SafeExportPrefix(prefixText->text().toStdString());
  // The field shows the cleaned prefix the files will carry.
  prefixText->setText(QString::fromStdString(prefix));

  NDExportJob job = MakeExportJob(doc);
  job.folder = folder;
  job.prefix = prefix;
  job.fileType = settings.fileType;
  job.applyLUTs = settings.applyLUTs;
  // Titles are read as text, so hidden pop-ups give "XXX".
  for (size_t i = 0; i < indexPopups.size(); ++i)
    job.titles[i] = indexPopups[i]->currentText().toStdString();
  // With no input, fileChanged picks which message explains why.
  if (!job.input) {
    m_services.runCriticalAlert(kAppName, job.fileChanged ? kChangedFile : kUnreadableFile, {"OK"});
    ShowIdle();
    return;
  }
  if (!ConfirmReplacing(job)) {
    ShowIdle();
    return;
  }
  // Sub-views are disabled before queueing and re-enabled if the queue refuses the operation.
  disableSubViews();
  if (!queue.addOperation(std::make_unique<NDExportOperation>(this, std::move(job)))) {
    enableSubViews();
    ShowIdle();
  }
}

void NDExportController::cancelClicked() {
  bCanceled = true;
  // While an export runs, Cancel stops it and keeps the dialog open; when idle, it closes the
  // dialog.
  if (queue.operationCount() > 0) {
    queue.waitUntilAllOperationsAreFinished();
    enableSubViews();
    ShowIdle();
    return;
  }
  QDialog::reject();
}

void NDExportController::reject() {
  // Closing the window while an export runs cancels it first.
  bCanceled = true;
  queue.waitUntilAllOperationsAreFinished();
  QDialog::reject();
}

void NDExportController::exportFinished(const NDExportResult& result) {
  // Waiting makes sure the operation that sent this report has fully ended before widgets are
  // re-enabled or the dialog closes.
  queue.waitUntilAllOperationsAreFinished();
  // The run reports the share of images done before each one; the bar
  // shows the whole export done once it has ended.
  progress->setValue(100);
  if (result.failed == 0) {
    // With every image written, the dialog closes as accepted.
    accept();
    return;
  }
  const std::string message = std::to_string(result.failed) + " of " +
                              std::to_string(result.images) + " images could not be exported.";
  m_services.runCriticalAlert(kAppName, message, {"OK"});
  enableSubViews();
  ShowIdle();
}

void NDExportController::ShowIdle() {
  progress->hide();
}

void NDExportController::setSubViewsEnabled(bool enabled) {
  for (QWidget* view : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Cancel and the progress bar stay enabled so that a running export can still be stopped and
    // followed. Every widget was created with this dialog as parent, so direct children cover them
    // all.
    if (view != cancelButton && view != progress) view->setEnabled(enabled);
  }
}

void NDExportController::reportProgress(int percent) {
  // Queued invocation runs the update later on this object's thread, so the method can be called
  // from the queue's side.
  QMetaObject::invokeMethod(
      this, [this, percent] { progress->setValue(percent); }, Qt::QueuedConnection);
}

void NDExportController::reportFinished(const NDExportResult& result) {
  // The result is copied into the lambda, so it outlives the caller's object.
  QMetaObject::invokeMethod(
      this, [this, result] { exportFinished(result); }, Qt::QueuedConnection);
}
