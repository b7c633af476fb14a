#pragma once

// The export dialog: destination folder, file name prefix, file type, the
// order of the loop and channel indexes in the file names and the
// apply-LUTs switch; Export starts the background operation
// (app/export/nd_export_operation.h) with progress and Cancel. The settings are
// remembered for the life of the process (app/export/export_settings.h).
//
// The application runs it modally and destroys it when it closes; the
// dialog waits for a running export before it goes. Platform questions
// (alerts, the folder chooser) go through DialogServices.

#include <QDialog>
#include <array>
#include <atomic>
#include <string>

#include "app/export/nd_export_operation.h"
#include "app/export/nd_export_queue.h"

class DialogServices;
class HLVDocument;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

class NDExportController : public QDialog, public NDExportObserver {
  Q_OBJECT

 public:
  // initWithDocument and windowDidLoad; document and services must outlive
  // the dialog.
  NDExportController(HLVDocument& document, DialogServices& services, QWidget* parent = nullptr);
  ~NDExportController() override;

  void browseClicked();
  void indexClicked(QComboBox* popup, bool save = true);
  void exportClicked();
  void cancelClicked();
  // The run ended normally (main thread): closes the dialog, or reports the
  // images that could not be exported and stays open.
  void exportFinished(const NDExportResult& result);
  bool isExporting() const { return queue.operationCount() > 0; }

  // NSView(DisableSubsAdditions): every control of the window but Cancel.
  void setSubViewsEnabled(bool enabled);
  void disableSubViews() { setSubViewsEnabled(false); }
  void enableSubViews() { setSubViewsEnabled(true); }

  QLineEdit* destFolderText = nullptr;
  QLineEdit* prefixText = nullptr;
  QCheckBox* applyLUTsButton = nullptr;
  QPushButton* browseButton = nullptr;
  QPushButton* cancelButton = nullptr;
  QPushButton* exportButton = nullptr;
  QComboBox* fileTypePopup = nullptr;
  std::array<QComboBox*, 4> indexPopups{};
  QProgressBar* progress = nullptr;

  std::atomic<bool> bCanceled{false};
  std::array<int, 4> selectedPopupIndexes{};

 protected:
  void reject() override;

 private:
  void windowDidLoad();
  void BuildWindow();
  // Refusal of the destination; the dialog stays as it was.
  void RefuseDestination();
  // The destination folder as a path ending in "/" that exists as a folder
  // (made when missing); empty when it cannot be had.
  std::string PrepareDestination();
  // Asks before files of the export replace existing ones; true to go on.
  bool ConfirmReplacing(const NDExportJob& job);
  void ShowIdle();

  bool isCanceled() const override { return bCanceled; }
  void reportProgress(int percent) override;
  void reportFinished(const NDExportResult& result) override;

  HLVDocument& doc;
  DialogServices& m_services;
  NDExportQueue queue;
};
