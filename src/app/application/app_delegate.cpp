/*
 * Runs the application's menus, documents and LUT panel. The constructor makes every QAction once,
 * records the delegate in a process-wide pointer, and hooks focus and current-document changes to
 * ValidateMenuItems, which enables each action through validateMenuItem. Each view window then
 * gets the same actions on its own menu bar through installMainMenu. awakeFromNib must run after
 * construction to restore the synchronize switch from settings and make the LUT panel. Opening
 * goes through openDocumentWithContentsOfURL, which reuses an already open document before reading
 * a new one.
 */
#include "app/application/app_delegate.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QWindow>

#include "app/document/current_document.h"
#include "app/document/hlv_document.h"
#include "app/platform/localized.h"
#include "app/windows/base_view_window_controller.h"

namespace {

// The pointer shared() answers; each new delegate takes the slot over.
AppDelegate* g_sharedDelegate = nullptr;

// The settings key exactly as awakeFromNib and setSynchronizeView read and write it.
const char* const kSynchronizeViewDefault = "SynchornizeView";

}  // namespace

AppDelegate::AppDelegate(QSettings& settings, PlatformServices& platform, AppDelegateParts parts)
    : m_settings(settings), m_platform(platform), m_parts(std::move(parts)) {
  // Set before anything else, since the LUT panel maker reaches the delegate through shared().
  g_sharedDelegate = this;
  // The actions must exist before the first validation below and before any window installs the
  // menu.
  MakeActions();
  // The items act on the active window and the current document, so their
  // enabled states follow both; a shortcut then acts whenever its item is
  // valid, whatever the menus showed when last opened.
  connect(qApp, &QGuiApplication::focusWindowChanged, this, &AppDelegate::ValidateMenuItems);
  // A new current document re-validates, so Export ND turns off as soon as a float document
  // becomes current.
  CurrentDocument::setObserver([this] { ValidateMenuItems(); });
  ValidateMenuItems();
  // From now on each view window gets this menu; the lambda holds this, so the destructor unsets
  // it.
  BaseViewWindowController::setMainMenuInstaller(
      [this](QMainWindow* window) { installMainMenu(window); });
}

AppDelegate::~AppDelegate() {
  // Documents and their windows go before the panel they may talk to.
  m_documentController.closeAllDocuments();
  m_lutControlPanelController.reset();
  // Only the delegate that still holds the slot clears the hooks, so a replaced delegate leaves
  // the newer one's installer and observer in place.
  if (g_sharedDelegate == this) {
    g_sharedDelegate = nullptr;
    BaseViewWindowController::setMainMenuInstaller({});
    CurrentDocument::setObserver({});
  }
}

AppDelegate* AppDelegate::shared() {
  return g_sharedDelegate;
}

QString AppDelegate::appName() {
  return "Halvora Viewer";
}

// Each made item joins m_menuItems, and its handler checks validateMenuItem again at trigger time,
// so a shortcut never runs an action whose item is invalid now.
void AppDelegate::MakeActions() {
  // Like a menu, a shortcut does nothing while its item is not valid (no
  // current document, or one without what the item needs).
  const auto item = [this](const char* title, QChar mnemonic, const QKeySequence& shortcut,
                           auto action) {
    auto* made = new QAction(LocalizedMenuTitle(title, mnemonic), this);
    made->setShortcut(shortcut);
    connect(made, &QAction::triggered, this, [this, made, action] {
      if (validateMenuItem(made)) action();
    });
    m_menuItems.push_back(made);
    return made;
  };
  m_openMenuItem = item("Open...", 'O', QKeySequence::Open, [this] { openDocument(); });
  m_closeMenuItem = item("Close", 'C', QKeySequence::Close, [] {
    if (QWidget* window = QApplication::activeWindow()) window->close();
  });
  m_exportNDMenuItem = item("Export ND...", 'E', Qt::CTRL | Qt::Key_E, [this] { NDExport(); });
  m_imageInformationMenuItem =
      item("Image Information...", 'I', Qt::CTRL | Qt::Key_I, [this] { ImageInformation(); });
  m_quitMenuItem = item("Quit", 'Q', QKeySequence::Quit, [this] { terminate(); });
  m_toggleLUTPanelMenuItem = item("Show LUTs panel", 'L', Qt::CTRL | Qt::Key_L,
                                  [this] { toggleVisibilityForLUTsPanel(); });
  // The item's check state is the delegate's to set.
  m_toggleSynchronizeView = item("Synchronize Views", 'y', QKeySequence(), [this] {
    // Qt has already flipped a checkable action's state when triggered fires; restoring the stored
    // flag lets toggleSynchronizeView flip it exactly once. Stored false: Qt shows checked, this
    // resets it to unchecked, and the toggle then sets true.
    m_toggleSynchronizeView->setChecked(m_synchronizeViewEnabled);
    toggleSynchronizeView();
  });
  m_toggleSynchronizeView->setCheckable(true);
  struct ViewItem {
    ViewKind kind;
    const char* title;
    QChar mnemonic;
    Qt::Key key;
    void (HLVDocument::*show)();
  };
  // The four view items differ only in kind, title, key and document method; their shortcuts are
  // Ctrl+1 to Ctrl+4 in this order.
  for (const ViewItem& v :
       {ViewItem{ViewKind::Main, "Main View", 'M', Qt::Key_1, &HLVDocument::showMainView},
        ViewItem{ViewKind::Sliced, "Sliced View", 'S', Qt::Key_2, &HLVDocument::showSlicedView},
        ViewItem{ViewKind::Tiled, "Tiled View", 'T', Qt::Key_3, &HLVDocument::showTiledView},
        ViewItem{ViewKind::Volume, "Volume View", 'V', Qt::Key_4, &HLVDocument::showVolumeView}}) {
    // The call does nothing when no document is current.
    QAction* made = item(v.title, v.mnemonic, Qt::CTRL | v.key, [show = v.show] {
      if (HLVDocument* document = CurrentDocument::get()) (document->*show)();
    });
    // validateMenuItem reads this kind back to ask whether the document offers the view.
    made->setData(int(v.kind));
    m_viewMenuItems.push_back(made);
  }
  m_minimizeMenuItem = item("Minimize", 'M', Qt::CTRL | Qt::Key_M, [] {
    if (QWidget* window = QApplication::activeWindow()) window->showMinimized();
  });
}

// Each window gets its own menus holding the same QAction objects, so enabling or checking an item
// shows in every window.
void AppDelegate::installMainMenu(QMainWindow* window) {
  QMenuBar* bar = window->menuBar();
  QMenu* file = bar->addMenu(LocalizedMenuTitle("File", 'F'));
  file->addAction(m_openMenuItem);
  file->addAction(m_closeMenuItem);
  file->addSeparator();
  file->addAction(m_exportNDMenuItem);
  file->addAction(m_imageInformationMenuItem);
  file->addSeparator();
  file->addAction(m_quitMenuItem);
  QMenu* view = bar->addMenu(LocalizedMenuTitle("View", 'V'));
  for (QAction* action : m_viewMenuItems) view->addAction(action);
  view->addSeparator();
  view->addAction(m_toggleLUTPanelMenuItem);
  view->addAction(m_toggleSynchronizeView);
  QMenu* windows = bar->addMenu(LocalizedMenuTitle("Window", 'W'));
  // Rebuilt whenever it opens, so windows opened or closed since then appear correctly.
  connect(windows, &QMenu::aboutToShow, this, [this, windows] { FillWindowMenu(*windows); });
  // The shortcuts of the items act before any menu opened.
  FillWindowMenu(*windows);
}

// Documents come in opening order and windows in controller order; controllers that are not view
// windows, or have no window, are skipped and take no number.
void AppDelegate::FillWindowMenu(QMenu& menu) {
  menu.clear();
  menu.addAction(m_minimizeMenuItem);
  menu.addSeparator();
  int number = 0;
  for (HLVDocument* document : m_documentController.documents())
    for (const auto& controller : document->windowControllers()) {
      auto* view = dynamic_cast<BaseViewWindowController*>(controller.get());
      QMainWindow* shown = view != nullptr ? view->window() : nullptr;
      if (shown == nullptr) continue;
      // The first nine windows are chosen by their number.
      ++number;
      QString title = shown->windowTitle();
      // Doubling keeps a literal ampersand from becoming a mnemonic: the third window "A&B"
      // becomes "&3 A&&B", shown as "3 A&B" with 3 as its key.
      title.replace('&', "&&");
      if (number <= 9) title = QString("&%1 %2").arg(number).arg(title);
      QAction* choose = menu.addAction(title);
      choose->setCheckable(true);
      // The check only marks the window that was active when the menu was built.
      choose->setChecked(shown->isActiveWindow());
      connect(choose, &QAction::triggered, &menu, [view] { view->showWindow(); });
    }
}

void AppDelegate::awakeFromNib() {
  // Writing back the stored value, or false when none, makes the key exist from the first run.
  m_settings.setValue(kSynchronizeViewDefault,
                      m_settings.value(kSynchronizeViewDefault, false).toBool());
  setSynchronizeView(m_settings.value(kSynchronizeViewDefault, false).toBool());
  // Without a maker there is no panel, and every LUT call below then does nothing.
  if (m_parts.makeLUTPanel) m_lutControlPanelController = m_parts.makeLUTPanel();
}

void AppDelegate::setSynchronizeView(bool on) {
  // Item, flag and stored default change together, so the menu, synchronizeViewEnabled() and the
  // next start agree.
  m_toggleSynchronizeView->setChecked(on);
  m_synchronizeViewEnabled = on;
  // Turning on syncs the current document's views at once; turning off leaves them as they are.
  if (on)
    if (HLVDocument* document = CurrentDocument::get()) document->syncAllViews();
  m_settings.setValue(kSynchronizeViewDefault, on);
}

void AppDelegate::toggleSynchronizeView() {
  // Reads the check state, not the flag, which is why the action handler restores that state
  // first.
  setSynchronizeView(!m_toggleSynchronizeView->isChecked());
}

void AppDelegate::ValidateMenuItems() {
  for (QAction* item : m_menuItems) item->setEnabled(validateMenuItem(item));
}

bool AppDelegate::validateMenuItem(const QAction* item) const {
  // Minimize depends only on an active window, so it is decided before the document is looked up.
  if (item == m_minimizeMenuItem) return QApplication::activeWindow() != nullptr;
  const HLVDocument* document = CurrentDocument::get();
  if (item == m_exportNDMenuItem) return document != nullptr && !document->isFloat();
  if (item == m_imageInformationMenuItem) return document != nullptr;
  for (const QAction* view : m_viewMenuItems)
    if (item == view)
      return document != nullptr && BaseViewWindowController::documentOffersView(
                                        *document, ViewKind(view->data().toInt()));
  // Open, Close, Quit and both toggles are always valid.
  return true;
}

void AppDelegate::NDExport() {
  HLVDocument* document = CurrentDocument::get();
  if (document == nullptr) {
    m_platform.runAlert(appName().toStdString(), "No opened ND2 image.", {"OK"});
    return;
  }
  // With no export part nothing happens and no alert is shown.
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
  // With no panel the item does nothing and keeps its title.
  if (m_lutControlPanelController == nullptr) return;
  const bool wasVisible = m_lutControlPanelController->isPanelVisible();
  // Brought up to date before it shows, so it never appears with stale LUTs.
  if (!wasVisible) m_lutControlPanelController->updateFromCurrentDocument();
  m_lutControlPanelController->setPanelVisible(!wasVisible);
  // The title names the next action: after showing, "Hide LUTs panel".
  m_toggleLUTPanelMenuItem->setText(
      LocalizedMenuTitle(wasVisible ? "Show LUTs panel" : "Hide LUTs panel", 'L'));
  // A copy: a window may close while it follows.
  const std::vector<HLVDocument*> documents = m_documentController.documents();
  // Every view window's LUT button follows the new visibility.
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

// Documents match by absolute path string, so "a.nd2" and its full path reach the same document.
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
  // Only the failure itself is reported, not the error code; the unique_ptr frees the unread
  // document on return.
  if (!document->readFromURL(absolute.toStdString(), kND2DocumentType, &error)) {
    m_platform.runAlert(appName().toStdString(),
                        QString("The document \"%1\" could not be opened.")
                            .arg(QFileInfo(path).fileName())
                            .toStdString(),
                        {"OK"});
    return nullptr;
  }
  // The controller takes ownership first; windows are made only for a document it holds.
  HLVDocument* opened = m_documentController.keepDocument(std::move(document));
  opened->makeWindowControllers();
  if (display)
    for (const auto& controller : opened->windowControllers()) controller->showWindow();
  return opened;
}

void AppDelegate::openDocument() {
  const QStringList paths = QFileDialog::getOpenFileNames(
      nullptr, Localized("Open"), QString(), Localized("ND2 and JPEG 2000 files (*.nd2 *.jp2 *.j2k);;All files (*)"));
  // A cancelled dialog gives no paths; each file opens on its own, so one failure alerts without
  // stopping the rest.
  for (const QString& path : paths) openDocumentWithContentsOfURL(path, true);
}

bool AppDelegate::applicationShouldTerminate() {
  const std::string message = QString("This will end %1.").arg(appName()).toStdString();
  // Button 0, "OK", is the default; any other answer keeps the application running.
  return m_platform.runAlert(appName().toStdString(), message, {"OK", "Cancel"}) == 0;
}

void AppDelegate::applicationWillTerminate() {
  m_lutControlPanelController.reset();
}

void AppDelegate::terminate() {
  // Refusing leaves everything as it was; otherwise the panel goes, then the documents, then the
  // event loop ends.
  if (!applicationShouldTerminate()) return;
  applicationWillTerminate();
  m_documentController.closeAllDocuments();
  QApplication::quit();
}
