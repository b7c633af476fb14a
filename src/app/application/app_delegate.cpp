#include "app/application/app_delegate.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

#include "app/document/current_document.h"
#include "app/document/hlv_document.h"
#include "app/platform/localized.h"
#include "app/windows/base_view_window_controller.h"

namespace {

AppDelegate* g_sharedDelegate = nullptr;

const char* const kSynchronizeViewDefault = "SynchornizeView";

}  // namespace

AppDelegate::AppDelegate(QSettings& settings, PlatformServices& platform, AppDelegateParts parts)
    : m_settings(settings), m_platform(platform), m_parts(std::move(parts)) {
  g_sharedDelegate = this;
  MakeActions();
  BaseViewWindowController::setMainMenuInstaller(
      [this](QMainWindow* window) { installMainMenu(window); });
}

AppDelegate::~AppDelegate() {
  // Documents and their windows go before the panel they may talk to.
  m_documentController.closeAllDocuments();
  m_lutControlPanelController.reset();
  if (g_sharedDelegate == this) {
    g_sharedDelegate = nullptr;
    BaseViewWindowController::setMainMenuInstaller({});
  }
}

AppDelegate* AppDelegate::shared() {
  return g_sharedDelegate;
}

QString AppDelegate::appName() {
  return "Halvora Viewer";
}

void AppDelegate::MakeActions() {
  m_openMenuItem = new QAction(Localized("Open..."), this);
  m_openMenuItem->setShortcut(QKeySequence::Open);
  connect(m_openMenuItem, &QAction::triggered, this, [this] { openDocument(); });
  m_closeMenuItem = new QAction(Localized("Close"), this);
  m_closeMenuItem->setShortcut(QKeySequence::Close);
  connect(m_closeMenuItem, &QAction::triggered, this, [] {
    if (QWidget* window = QApplication::activeWindow()) window->close();
  });
  m_exportNDMenuItem = new QAction(Localized("Export ND..."), this);
  connect(m_exportNDMenuItem, &QAction::triggered, this, [this] { NDExport(); });
  m_imageInformationMenuItem = new QAction(Localized("Image Information..."), this);
  connect(m_imageInformationMenuItem, &QAction::triggered, this, [this] { ImageInformation(); });
  m_quitMenuItem = new QAction(Localized("Quit"), this);
  m_quitMenuItem->setShortcut(QKeySequence::Quit);
  connect(m_quitMenuItem, &QAction::triggered, this, [this] { terminate(); });
  m_toggleLUTPanelMenuItem = new QAction(Localized("Show LUTs panel"), this);
  connect(m_toggleLUTPanelMenuItem, &QAction::triggered, this,
          [this] { toggleVisibilityForLUTsPanel(); });
  m_toggleSynchronizeView = new QAction(Localized("Synchronize Views"), this);
  m_toggleSynchronizeView->setCheckable(true);
  // The item's check state is the delegate's to set.
  connect(m_toggleSynchronizeView, &QAction::triggered, this, [this] {
    m_toggleSynchronizeView->setChecked(m_synchronizeViewEnabled);
    toggleSynchronizeView();
  });
}

void AppDelegate::installMainMenu(QMainWindow* window) {
  QMenuBar* bar = window->menuBar();
  QMenu* file = bar->addMenu(Localized("File"));
  file->addAction(m_openMenuItem);
  file->addAction(m_closeMenuItem);
  file->addSeparator();
  file->addAction(m_exportNDMenuItem);
  file->addAction(m_imageInformationMenuItem);
  file->addSeparator();
  file->addAction(m_quitMenuItem);
  QMenu* view = bar->addMenu(Localized("View"));
  view->addAction(m_toggleLUTPanelMenuItem);
  view->addAction(m_toggleSynchronizeView);
  connect(file, &QMenu::aboutToShow, this, [this, file] {
    for (QAction* action : file->actions()) action->setEnabled(validateMenuItem(action));
  });
}

void AppDelegate::awakeFromNib() {
  m_settings.setValue(kSynchronizeViewDefault,
                      m_settings.value(kSynchronizeViewDefault, false).toBool());
  setSynchronizeView(m_settings.value(kSynchronizeViewDefault, false).toBool());
  if (m_parts.makeLUTPanel) m_lutControlPanelController = m_parts.makeLUTPanel();
}

void AppDelegate::setSynchronizeView(bool on) {
  m_toggleSynchronizeView->setChecked(on);
  m_synchronizeViewEnabled = on;
  if (on)
    if (HLVDocument* document = CurrentDocument::get()) document->syncAllViews();
  m_settings.setValue(kSynchronizeViewDefault, on);
}

void AppDelegate::toggleSynchronizeView() {
  setSynchronizeView(!m_toggleSynchronizeView->isChecked());
}

bool AppDelegate::validateMenuItem(const QAction* item) const {
  const HLVDocument* document = CurrentDocument::get();
  if (item == m_exportNDMenuItem) return document != nullptr && !document->isFloat();
  if (item == m_imageInformationMenuItem) return document != nullptr;
  return true;
}

void AppDelegate::NDExport() {
  HLVDocument* document = CurrentDocument::get();
  if (document == nullptr) {
    m_platform.runAlert(appName().toStdString(), "No opened ND2 image.", {"OK"});
    return;
  }
  if (m_parts.runExportDialog) m_parts.runExportDialog(*document);
}

void AppDelegate::ImageInformation() {
  HLVDocument* document = CurrentDocument::get();
  if (document == nullptr) {
    m_platform.runAlert(appName().toStdString(), "No opened ND2 image.", {"OK"});
    return;
  }
  if (m_parts.runInformationDialog) m_parts.runInformationDialog(*document);
}

void AppDelegate::toggleVisibilityForLUTsPanel() {
  if (m_lutControlPanelController == nullptr) return;
  const bool wasVisible = m_lutControlPanelController->isPanelVisible();
  if (!wasVisible) m_lutControlPanelController->updateFromCurrentDocument();
  m_lutControlPanelController->setPanelVisible(!wasVisible);
  m_toggleLUTPanelMenuItem->setText(Localized(wasVisible ? "Show LUTs panel" : "Hide LUTs panel"));
  // A copy: a window may close while it follows.
  const std::vector<HLVDocument*> documents = m_documentController.documents();
  for (HLVDocument* document : documents)
    for (const auto& controller : document->windowControllers())
      if (auto* window = dynamic_cast<BaseViewWindowController*>(controller.get()))
        window->updateLUTSButton(!wasVisible);
}

bool AppDelegate::getLUTsPanelVisibility() const {
  return m_lutControlPanelController != nullptr && m_lutControlPanelController->isPanelVisible();
}

void AppDelegate::updateLUTsPanel() {
  if (m_lutControlPanelController != nullptr)
    m_lutControlPanelController->updateFromCurrentDocument();
}

void AppDelegate::channelChanged() {
  if (m_lutControlPanelController != nullptr) m_lutControlPanelController->channelChanged();
}

HLVDocument* AppDelegate::openDocumentWithContentsOfURL(const QString& path, bool display) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  // A file that is open already is shown, not opened a second time.
  for (HLVDocument* open : m_documentController.documents())
    if (open->absoluteUrl() == absolute.toStdString()) {
      if (display)
        for (const auto& controller : open->windowControllers()) controller->showWindow();
      return open;
    }
  auto document = std::make_unique<HLVDocument>(environment());
  int32_t error = 0;
  if (!document->readFromURL(absolute.toStdString(), kND2DocumentType, &error)) {
    m_platform.runAlert(appName().toStdString(),
                        QString("The document \"%1\" could not be opened.")
                            .arg(QFileInfo(path).fileName())
                            .toStdString(),
                        {"OK"});
    return nullptr;
  }
  HLVDocument* opened = m_documentController.keepDocument(std::move(document));
  opened->makeWindowControllers();
  if (display)
    for (const auto& controller : opened->windowControllers()) controller->showWindow();
  return opened;
}

void AppDelegate::openDocument() {
  const QStringList paths = QFileDialog::getOpenFileNames(
      nullptr, Localized("Open"), QString(), Localized("ND2 and JPEG 2000 files (*.nd2 *.jp2 *.j2k);;All files (*)"));
  for (const QString& path : paths) openDocumentWithContentsOfURL(path, true);
}

bool AppDelegate::applicationShouldTerminate() {
  const std::string message = QString("This will end %1.").arg(appName()).toStdString();
  return m_platform.runAlert(appName().toStdString(), message, {"OK", "Cancel"}) == 0;
}

void AppDelegate::applicationWillTerminate() {
  m_lutControlPanelController.reset();
}

void AppDelegate::terminate() {
  if (!applicationShouldTerminate()) return;
  applicationWillTerminate();
  m_documentController.closeAllDocuments();
  QApplication::quit();
}
