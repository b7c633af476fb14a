#pragma once

// The information dialog: everything the viewer knows about one opened
// file, read-only. Five header lines (file name, size, dimensions, date and
// a one-line loop summary) and four tables: the image's free texts after
// placeholder translation, the recorded data per frame (time, frame number,
// Z position and the file's custom data tags), the experiment loops and the
// recorded events.
//
// Everything is read from the document's file once, when the dialog is made;
// the tables then ask the controller for each cell (the data source below).
// The application runs it modally and destroys it when it closes. Texts from
// the file are shown as plain text: never as markup, never as formats.

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "app/information/text_info_translator.h"
#include "base/kv_string.h"

class CKvCustomData;
class HLVDocument;
class QLabel;
class QTableView;
struct SKvExperiment;
struct SKvExperimentRecord;

class NDInformationController : public QDialog, public NDTextInfoTranslator {
  Q_OBJECT

 public:
  enum class Table { TextInfo, RecordedData, Experiment, Events };
  struct Column {
    std::wstring identifier;
    std::wstring header;
  };

  // initWithDocument: reads the document's file and builds the window; the
  // document must outlive the dialog.
  explicit NDInformationController(HLVDocument& document, QWidget* parent = nullptr);
  ~NDInformationController() override;

  HLVDocument& doc() const { return m_doc; }

  // --- data source of the four tables ---
  int numberOfRowsInTableView(Table table) const;
  const std::vector<Column>& tableColumns(Table table) const;
  // The text of a cell; empty for an unknown column or a row past the end.
  CKvStringW objectValueForTableColumn(Table table, const std::wstring& column, int row) const;

  // The header lines as shown.
  QLabel* fileName = nullptr;
  QLabel* fileSize = nullptr;
  QLabel* fileDimensions = nullptr;
  QLabel* fileDate = nullptr;
  QLabel* fileExperiment = nullptr;
  // The four tables.
  QTableView* textinfo = nullptr;
  QTableView* recData = nullptr;
  QTableView* events = nullptr;
  QTableView* experiment = nullptr;

  // The translated free texts.
  SKvImageTextInfo aTextInfo;

 private:
  struct ExperimentDeleter {
    void operator()(SKvExperiment* tree) const;
  };

  // Reads the file (awakeFromNib): header lines, text info, custom data,
  // experiment, events and the recorded-data columns.
  void awakeFromNib();
  void ReadHeaderLines();
  void ReadExperiment();
  void ReadTextInfo();
  void ReadRecordedDataColumns();
  void BuildWindow();
  QTableView* MakeTable(Table table);

  CKvStringW TextInfoCell(const std::wstring& column, int row) const;
  CKvStringW RecordedDataCell(const std::wstring& column, int row) const;
  CKvStringW ExperimentCell(const std::wstring& column, int row) const;
  CKvStringW EventCell(const std::wstring& column, int row) const;
  CKvStringW RelativeZ(int row) const;

  HLVDocument& m_doc;
  std::unique_ptr<SKvExperiment, ExperimentDeleter> pExperiment;
  std::unique_ptr<SKvExperimentRecord> pEvents;
  std::unique_ptr<CKvCustomData> pCustomData;
  bool m_experimentRead = false;
  // The Z-stack level of pExperiment (its step filled in) and its depth,
  // for the "_Z" column; null when the file has none.
  SKvExperiment* m_zLevel = nullptr;
  uint32_t m_zDepth = 0;
  bool m_calibrated = false;
  double m_calibration = 0.0;
  std::vector<Column> m_columns[4];
};
