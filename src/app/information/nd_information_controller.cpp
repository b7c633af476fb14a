// The information dialog's window: header lines, the four tables over the
// controller's data source, and the file facts the file system gives.

#include "app/information/nd_information_controller.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "app/document/hlv_document.h"
#include "metadata/custom_data.h"
#include "metadata/event_record.h"
#include "metadata/experiment.h"

namespace {

// Height of the rows of the recorded-data, experiment and events tables.
constexpr int kRowHeight = 17;

// Takes the counted length from the string itself, so the text is copied as a run of that many
// characters rather than read up to a terminator.
QString ToQString(const CKvStringW& text) {
  return QString::fromWCharArray(text.GetString(), text.GetLength());
}

// Overload for the column identifiers and headers, which the controller keeps as std::wstring.
QString ToQString(const std::wstring& text) {
  return QString::fromStdWString(text);
}

// One table of the dialog over the controller's data source. The default
// item delegate draws DisplayRole strings as plain text.
class InfoTableModel final : public QAbstractTableModel {
 public:
  // Holds only a reference to the controller, so the controller must outlive the model; MakeTable
  // parents each model to its view, and the dialog owns the views.
  InfoTableModel(const NDInformationController& controller, NDInformationController::Table table,
                 QObject* parent)
      : QAbstractTableModel(parent), m_controller(controller), m_table(table) {}

  // A flat table: only the invisible root has rows, so any valid parent reports zero rows, as Qt
  // expects of table models.
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : m_controller.numberOfRowsInTableView(m_table);
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : int(m_controller.tableColumns(m_table).size());
  }
  // Nothing is cached: every paint asks the controller again, mapping the view column to the
  // column's identifier. For example, column 1 of the Events table becomes identifier L"1", the
  // event's name.
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const auto& columns = m_controller.tableColumns(m_table);
    // The column list is empty when the file was not read in the constructor, so every column
    // index is out of range here.
    if (index.column() >= int(columns.size())) return {};
    return ToQString(m_controller.objectValueForTableColumn(
        m_table, columns[size_t(index.column())].identifier, index.row()));
  }
  // Only the horizontal header gets texts; MakeTable hides the vertical one.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    const auto& columns = m_controller.tableColumns(m_table);
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= int(columns.size()))
      return {};
    return ToQString(columns[size_t(section)].header);
  }

 private:
  const NDInformationController& m_controller;
  NDInformationController::Table m_table;
};

QLabel* MakeLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  // File names and texts may look like markup: show them as they are.
  label->setTextFormat(Qt::PlainText);
  // Header values can be selected with the mouse but not edited.
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

// Creates the empty experiment tree through the library; if creation leaves it null, the file is
// not read and the tables get no columns.
NDInformationController::NDInformationController(HLVDocument& document, QWidget* parent)
    : QDialog(parent),
      m_doc(document),
      pEvents(std::make_unique<SKvExperimentRecord>()),
      pCustomData(std::make_unique<CKvCustomData>()) {
  SKvExperiment* tree = nullptr;
  KV_ExpCreate(&tree);
  pExperiment.reset(tree);
  fileName = MakeLabel(this);
  fileSize = MakeLabel(this);
  fileDimensions = MakeLabel(this);
  fileDate = MakeLabel(this);
  fileExperiment = MakeLabel(this);
  // The labels must exist before the file is read, because ReadHeaderLines and ReadExperiment
  // write into them. BuildWindow runs after reading, so the models see filled column lists.
  if (m_doc.inputFile() != nullptr && pExperiment) awakeFromNib();
  BuildWindow();
}

NDInformationController::~NDInformationController() = default;

void NDInformationController::ReadHeaderLines() {
  // fromStdString reads the document's path as UTF-8.
  const QString path = QString::fromStdString(m_doc.absoluteUrl());
  fileName->setText(path);
  const QFileInfo info(path);
  // Integer division by 1000: 1,234,567 bytes shows "1234 kb", and a file under 1000 bytes shows
  // "0 kb".
  fileSize->setText(QStringLiteral("%1 kb").arg(info.size() / 1000));
  fileDate->setText(QLocale().toString(info.lastModified(), QLocale::ShortFormat));
  // The caller has already checked that inputFile() is not null. With these attributes the line
  // reads, for example, "512 x 512, 12 bit, 2 components".
  const SKvImageAttributes* a = m_doc.inputFile()->imageAttributes();
  fileDimensions->setText(QStringLiteral("%1 x %2, %3 bit, %4 components")
                              .arg(a->uiWidth)
                              .arg(a->uiHeight)
                              .arg(a->uiBpcSignificant)
                              .arg(a->uiComp));
}

QTableView* NDInformationController::MakeTable(Table table) {
  auto* view = new QTableView(this);
  view->setModel(new InfoTableModel(*this, table, view));
  // The model returns only DisplayRole data; editing is switched off as well.
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->verticalHeader()->hide();
  view->horizontalHeader()->setStretchLastSection(true);
  // The text-info rows hold multi-line texts such as the metadata report, so those rows grow with
  // their content. The first column is 110 pixels wide and the last one stretches.
  if (table == Table::TextInfo) {
    // Each row as high as its value needs at the value column's width.
    view->setWordWrap(true);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->horizontalHeader()->resizeSection(0, 110);
  } else {
    // The minimum is lowered to the same height first, so a larger style minimum does not hold the
    // rows above 17 pixels. Fixed rows also spare Qt from measuring each row of the per-frame
    // table.
    view->verticalHeader()->setMinimumSectionSize(kRowHeight);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(kRowHeight);
  }
  return view;
}

void NDInformationController::BuildWindow() {
  setWindowTitle(tr("Image Information"));
  auto* header = new QFormLayout;
  header->addRow(tr("File:"), fileName);
  header->addRow(tr("Size:"), fileSize);
  header->addRow(tr("Dimensions:"), fileDimensions);
  header->addRow(tr("Date:"), fileDate);
  header->addRow(tr("Experiment:"), fileExperiment);

  // The tabs are added in the order of the Table enum.
  textinfo = MakeTable(Table::TextInfo);
  recData = MakeTable(Table::RecordedData);
  experiment = MakeTable(Table::Experiment);
  events = MakeTable(Table::Events);
  auto* tabs = new QTabWidget(this);
  tabs->addTab(textinfo, tr("Image Info"));
  tabs->addTab(recData, tr("Recorded Data"));
  tabs->addTab(experiment, tr("Experiment"));
  tabs->addTab(events, tr("Events"));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // The Close button emits rejected, so the dialog closes through reject() and exec() returns
  // Rejected.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(header);
  // A stretch factor of 1 gives the tabs all the extra height; the header and buttons keep their
  // natural size.
  layout->addWidget(tabs, 1);
  layout->addWidget(buttons);
  resize(640, 560);
}
