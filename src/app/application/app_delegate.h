#pragma once

// The application delegate: it keeps the one LUT panel of the process, the
// synchronize-views switch and its user default "SynchornizeView", opens
// the export and information dialogs for the current document, keeps the
// LUT-panel and synchronize menu items in step, asks before quitting, and
// holds the application's documents. One delegate lives per process
// (shared() answers it); the view windows put its menu on their menu bars.
//
// The LUT panel and the two dialogs are made through AppDelegateParts, so
// that the delegate does not depend on their classes.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "app/document/app_roles.h"
#include "app/lut_panel/lut_panel_role.h"

class HLVDocument;
class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QSettings;

// What the delegate makes of other windows; each may be empty.
struct AppDelegateParts {
  // The LUT panel (hidden), made once at start-up.
  std::function<std::unique_ptr<LUTPanelRole>()> makeLUTPanel;
  // Runs the export dialog of the document modally; returns when it closes.
  std::function<void(HLVDocument&)> runExportDialog;
  // Runs the information dialog of the document modally.
  std::function<void(HLVDocument&)> runInformationDialog;
};

class AppDelegate final : public QObject, public AppDelegateRole {
 public:
  // The user defaults live in settings; alerts, file opening and windows
  // go through the platform. Both outlive the delegate.
  AppDelegate(QSettings& settings, PlatformServices& platform, AppDelegateParts parts);
  ~AppDelegate() override;

  // The process's delegate, or null.
  static AppDelegate* shared();
  static QString appName();

  bool applicationShouldOpenUntitledFile() const { return false; }
  // Registers the default, restores the switch, makes the LUT panel.
  void awakeFromNib();

  // --- synchronize views ---
  void setSynchronizeView(bool on);
  void toggleSynchronizeView();
  bool synchronizeViewEnabled() const override { return m_synchronizeViewEnabled; }
  void setSynchronizeViewEnabled(bool on) { m_synchronizeViewEnabled = on; }

  // --- menus ---
  // Whether a menu item may be chosen now (export needs an integer current
  // document, information a current document, minimize an active window).
  bool validateMenuItem(const QAction* item) const;
  // Puts the application menu on a window's menu bar.
  void installMainMenu(QMainWindow* window);
  QAction* toggleLUTPanelMenuItem() const { return m_toggleLUTPanelMenuItem; }
  QAction* toggleSynchronizeViewMenuItem() const { return m_toggleSynchronizeView; }
  QAction* exportNDMenuItem() const { return m_exportNDMenuItem; }
  QAction* imageInformationMenuItem() const { return m_imageInformationMenuItem; }
  // "Main View", "Sliced View", "Tiled View", "Volume View" of the current
  // document, enabled when it has what the view shows.
  const std::vector<QAction*>& viewMenuItems() const { return m_viewMenuItems; }
  QAction* minimizeMenuItem() const { return m_minimizeMenuItem; }

  // --- dialogs and the LUT panel ---
  void NDExport();
  void ImageInformation() override;
  void toggleVisibilityForLUTsPanel() override;
  bool getLUTsPanelVisibility() const override;
  void updateLUTsPanel() override;
  void channelChanged() override;
  LUTPanelRole* lutControlPanelController() const { return m_lutControlPanelController.get(); }

  // --- documents ---
  DocumentController& documentController() { return m_documentController; }
  DocumentEnvironment environment() { return {&m_documentController, this, &m_platform}; }
  // Opens a file as a new document with its main window (a file open
  // already: that document, its windows shown); null (after an alert
  // naming the file) when it cannot be read.
  HLVDocument* openDocumentWithContentsOfURL(const QString& path, bool display);
  // Asks for files and opens them.
  void openDocument();

  // --- quitting ---
  // Asks "This will end ..."; true when the user confirms.
  bool applicationShouldTerminate();
  void applicationWillTerminate();
  // Asks, then closes every document and ends the application loop.
  void terminate();

 private:
  void MakeActions();
  // Enables each item exactly when validateMenuItem allows it.
  void ValidateMenuItems();
  // The Window menu: "Minimize", then every view window of every document.
  void FillWindowMenu(QMenu& menu);

  QSettings& m_settings;
  PlatformServices& m_platform;
  AppDelegateParts m_parts;
  DocumentController m_documentController;
  std::unique_ptr<LUTPanelRole> m_lutControlPanelController;
  bool m_synchronizeViewEnabled = false;
  QAction* m_openMenuItem = nullptr;
  QAction* m_closeMenuItem = nullptr;
  QAction* m_quitMenuItem = nullptr;
  QAction* m_toggleLUTPanelMenuItem = nullptr;
  QAction* m_toggleSynchronizeView = nullptr;
  QAction* m_exportNDMenuItem = nullptr;
  QAction* m_imageInformationMenuItem = nullptr;
  QAction* m_minimizeMenuItem = nullptr;
  std::vector<QAction*> m_viewMenuItems;
  // Every item above, as validated together.
  std::vector<QAction*> m_menuItems;
};
