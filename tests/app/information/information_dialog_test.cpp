// The information dialog over files written for the test: header lines,
// the translated text info, recorded data with custom tags, the experiment
// loops and the events, all shown as plain text.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QTableView>
#include <string>

#include "app/information/nd_information_controller.h"
#include "base/result_codes.h"
#include "metadata/custom_data.h"
#include "metadata/event_record.h"
#include "metadata/experiment.h"
#include "metadata/image_text_info.h"
#include "metadata/picture_metadata.h"
#include "nd2/image_file.h"
#include "support/open_document.h"

namespace {

using Table = NDInformationController::Table;

// Reads one cell through the call the table itself uses; identifiers are L"0" and L"1" for the
// name and value columns of the fixed tables, or a column id for recorded data.
std::wstring Cell(const NDInformationController& dialog, Table table, const wchar_t* column,
                  int row) {
  return dialog.objectValueForTableColumn(table, column, row).GetString();
}

std::vector<std::wstring> ColumnIds(const NDInformationController& dialog, Table table) {
  std::vector<std::wstring> ids;
  for (const auto& column : dialog.tableColumns(table)) ids.push_back(column.identifier);
  return ids;
}

// A time-lapse of 3 over a Z stack of 2, calibrated, with free texts, events
// and two custom tags.
kvtest::DocFileDesc RichFile() {
  // Three time points over two planes give six frames, the row count of recorded data and the
  // number of tag values written below.
  kvtest::DocFileDesc desc;
  desc.loops = {{KV_EXP_TIME, 3}, {KV_EXP_ZSTACK, 2}};
  // The frame index is ignored, so every frame edited gets the same calibration and objective.
  desc.editMetadata = [](uint32_t, SKvPictureMetadata& md) {
    md.bCalibrated = true;
    md.dCalibration = 0.25;
    md.wsObjectiveName = L"Objective 40x/0.75";
  };
  desc.writeExtra = [](IKvOutputImageFile* writer) {
    SKvImageTextInfo text;
    // Markup and format directives that the dialog must show literally, in the cell and in the
    // table model.
    text.sAuthor = L"<b>Ann</b> %s %n %1";
    // Fields set to %EMPTY% show their default templates: row 0 expands to the objective and row 7
    // to the metadata report.
    text.sOptics = L"%EMPTY%";
    text.sDescription = L"%EMPTY%";
    // Two lines, so this row grows taller once rows are sized to their contents.
    text.sGroup = L"line one\r\nline two";
    EXPECT_EQ(writer->SetTextInfo(&text), KV_OK);

    SKvExperimentRecord events;
    SKvExperimentEvent stim, pause, odd;
    // A time of 1500 is listed as 1.50; the third event's type has no name and lists as Unknown.
    stim.Init(15, L"pulse", nullptr, 0, 1500.0);
    stim.SetStimulation(2, 0, 0);
    pause.Init(9, nullptr, nullptr, 0, 2500.0);
    odd.Init(60, nullptr, nullptr, 0, 3000.0);
    for (const SKvExperimentEvent* e : {&stim, &pause, &odd}) EXPECT_NE(events.AddEvent(*e), 0u);
    EXPECT_EQ(writer->SetEvents(&events), KV_OK);

    CKvCustomData tags;
    // Temp is added before Rate, yet the columns come out Rate, Temp.
    EXPECT_EQ(tags.AddDoubleTag(L"Temp", L"Temperature", L"C", true), KV_OK);
    EXPECT_EQ(tags.AddIntTag(L"Rate", L"Rate", L"/s", true), KV_OK);
    // One value per frame: Temp of row 2 is 36.5 + 2 = 38.50 and Rate of row 4 is 10 * 4 = 40.
    for (uint32_t i = 0; i < 6; ++i) {
      tags.SetDoubleAt(L"Temp", i, 36.5 + i);
      tags.SetIntAt(L"Rate", i, int32_t(10 * i));
    }
    EXPECT_EQ(tags.Save(writer, 6), KV_OK);
  };
  return desc;
}

TEST(InformationDialog, ListsTheFilesMetadata) {
  kvtest::TempDir dir;
  // The angle brackets in the name check that the label shows plain text.
  auto doc = kvtest::OpenDocument(dir, RichFile(), {}, "rich <i>.nd2");
  ASSERT_TRUE(doc);
  NDInformationController dialog(*doc);

  EXPECT_EQ(dialog.fileName->text().toStdString(), dir.file("rich <i>.nd2"));
  EXPECT_EQ(dialog.fileName->textFormat(), Qt::PlainText);
  // Size in kb is the byte count divided by 1000, rounded down.
  EXPECT_EQ(
      dialog.fileSize->text(),
      QString::number(QFileInfo(QString::fromStdString(dir.file("rich <i>.nd2"))).size() / 1000) +
          " kb");
  EXPECT_EQ(dialog.fileDimensions->text(), "8 x 6, 12 bit, 1 components");
  EXPECT_EQ(dialog.fileExperiment->text(), "T:3, Z:2");
  EXPECT_FALSE(dialog.fileDate->text().isEmpty());

  // Free texts: defaults for the unset fields, the file's texts as they are.
  ASSERT_EQ(dialog.numberOfRowsInTableView(Table::TextInfo), 16);
  // Rows are fixed fields; column 0 holds the field name and column 1 its value.
  EXPECT_EQ(Cell(dialog, Table::TextInfo, L"0", 0), L"Optics");
  EXPECT_EQ(Cell(dialog, Table::TextInfo, L"1", 0), L"Objective 40x/0.75");
  EXPECT_EQ(Cell(dialog, Table::TextInfo, L"1", 1), L"0.25 um/px");
  EXPECT_EQ(Cell(dialog, Table::TextInfo, L"0", 6), L"Author");
  EXPECT_EQ(Cell(dialog, Table::TextInfo, L"1", 6), L"<b>Ann</b> %s %n %1");
  const std::wstring description = Cell(dialog, Table::TextInfo, L"1", 7);
  EXPECT_EQ(description.rfind(L"Dimensions: T(3) x Z(2)\r\n", 0), 0u) << description;
  EXPECT_EQ(Cell(dialog, Table::TextInfo, L"1", 15), L"");
  // The table shows the same text, and the multi-line row is taller.
  QAbstractItemModel* model = dialog.textinfo->model();
  EXPECT_EQ(model->data(model->index(6, 1)).toString(), "<b>Ann</b> %s %n %1");
  dialog.textinfo->resizeRowsToContents();
  // Heights differ only after resizing to contents, which makes the two-line row 4 taller.
  EXPECT_GT(dialog.textinfo->rowHeight(4), dialog.textinfo->rowHeight(3));

  // Recorded data: time, frame, Z of the stack, then the tags.
  ASSERT_EQ(dialog.numberOfRowsInTableView(Table::RecordedData), 6);
  EXPECT_EQ(ColumnIds(dialog, Table::RecordedData),
            (std::vector<std::wstring>{L"_T", L"_I", L"_Z", L"Rate", L"Temp"}));
  EXPECT_EQ(dialog.tableColumns(Table::RecordedData)[3].header, L"Rate");
  EXPECT_EQ(dialog.tableColumns(Table::RecordedData)[4].header, L"Temperature [C]");
  EXPECT_EQ(Cell(dialog, Table::RecordedData, L"_T", 1), L"0.02");
  EXPECT_EQ(Cell(dialog, Table::RecordedData, L"_I", 5), L"6");
  // Z is the inner loop, so rows 2 and 3 are the two planes of the second time point, at 0.00 and
  // 1.00.
  EXPECT_EQ(Cell(dialog, Table::RecordedData, L"_Z", 2), L"0.00");  // an absolute stack
  EXPECT_EQ(Cell(dialog, Table::RecordedData, L"_Z", 3), L"1.00");
  EXPECT_EQ(Cell(dialog, Table::RecordedData, L"Temp", 2), L"38.50");
  EXPECT_EQ(Cell(dialog, Table::RecordedData, L"Rate", 4), L"40");
  // Row 6 lies past the six frames and "nothing" is no column: both give an empty cell.
  EXPECT_EQ(Cell(dialog, Table::RecordedData, L"Temp", 6), L"");
  EXPECT_EQ(Cell(dialog, Table::RecordedData, L"nothing", 0), L"");

  ASSERT_EQ(dialog.numberOfRowsInTableView(Table::Experiment), 2);
  EXPECT_EQ(Cell(dialog, Table::Experiment, L"0", 0), L"T");
  // One row per experiment level, its value listing that loop's parameters.
  EXPECT_EQ(Cell(dialog, Table::Experiment, L"1", 0),
            L"count: 3, start: 0.00, interval: 100.00, duration: 0.00");
  EXPECT_EQ(Cell(dialog, Table::Experiment, L"1", 1),
            L"count: 2, bottom: 0.00, top: 1.00, home: 0.50, step: 1.00");

  ASSERT_EQ(dialog.numberOfRowsInTableView(Table::Events), 3);
  EXPECT_EQ(Cell(dialog, Table::Events, L"0", 0), L"1.50");
  EXPECT_EQ(Cell(dialog, Table::Events, L"1", 0), L"Stim. Parallel : pulse");
  EXPECT_EQ(Cell(dialog, Table::Events, L"1", 1), L"Experiment Paused");
  EXPECT_EQ(Cell(dialog, Table::Events, L"1", 2), L"Unknown");
}

// No Z loop, events or calibration: no _Z column, no event rows, one loop row and Uncalibrated.
TEST(InformationDialog, PlainFileHasNoZColumnNoEventsAndItsOwnCalibration) {
  kvtest::TempDir dir;
  kvtest::DocFileDesc desc;
  desc.loops = {{KV_EXP_TIME, 2}};
  auto doc = kvtest::OpenDocument(dir, desc);
  ASSERT_TRUE(doc);
  NDInformationController dialog(*doc);
  EXPECT_EQ(ColumnIds(dialog, Table::RecordedData), (std::vector<std::wstring>{L"_T", L"_I"}));
  EXPECT_EQ(dialog.numberOfRowsInTableView(Table::Events), 0);
  EXPECT_EQ(dialog.numberOfRowsInTableView(Table::Experiment), 1);
  EXPECT_EQ(Cell(dialog, Table::TextInfo, L"1", 1), L"Uncalibrated");
  // Without the file's text info every field is its default template.
  EXPECT_EQ(Cell(dialog, Table::TextInfo, L"1", 6), L"");
  EXPECT_EQ(Cell(dialog, Table::TextInfo, L"1", 8), L"\r\n");

  // A single frame that is calibrated still shows its calibration.
  kvtest::DocFileDesc single;
  single.editMetadata = [](uint32_t, SKvPictureMetadata& md) {
    md.bCalibrated = true;
    md.dCalibration = 0.5;
  };
  // A second file in the same temporary folder, under its own name.
  auto one = kvtest::OpenDocument(dir, single, {}, "one.nd2");
  ASSERT_TRUE(one);
  NDInformationController oneDialog(*one);
  EXPECT_EQ(Cell(oneDialog, Table::TextInfo, L"1", 1), L"0.50 um/px");
  // No loops, so the experiment table is empty while the calibration row still shows 0.50 um/px.
  EXPECT_EQ(oneDialog.numberOfRowsInTableView(Table::Experiment), 0);
}

}  // namespace
