// What the information dialog reads of the file, and the cells of its four
// tables.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include <QLabel>

#include "app/document/hlv_document.h"
#include "app/information/nd_information_controller.h"
#include "base/result_codes.h"
#include "metadata/custom_data.h"
#include "metadata/event_record.h"
#include "metadata/experiment.h"
#include "metadata/experiment_navigation.h"
#include "metadata/picture_metadata.h"
#include "metadata/zstack_geometry.h"
#include "nd2/image_file.h"

namespace {

// Row count of the text-info table. TextInfoCell names 15 rows and leaves any row past them empty.
constexpr uint32_t kTextInfoRows = 16;
// Events with this meaning carry a stimulation record, and EventName names them by that record.
constexpr uint32_t kStimulationMeaning = 15;

// Label of a loop level in the summary line and the experiment table; null
// for types without one.
const wchar_t* LoopLabel(int32_t type) {
  // All three time loop types share the label "T"; a spectral loop shows λ.
  switch (type) {
    case KV_EXP_TIME:
    case KV_EXP_NE_TIME:
    case KV_EXP_TIME_ALIAS:
      return L"T";
    case KV_EXP_XY_POS:
      return L"XY";
    case KV_EXP_ZSTACK:
      return L"Z";
    case KV_EXP_SPECTRAL:
      return L"\u03BB";
    default:
      return nullptr;
  }
}

double ZStep(const SKvExperiment& level) {
  double step = 1.0;
  // A failed read also resets a step the call may have written, so callers always get 1.0 in that
  // case.
  if (KV_ExpGetZStep(&level, &step) != KV_OK) step = 1.0;
  return step;
}

const SKvExperiment* LevelAt(const SKvExperiment* root, int row) {
  const SKvExperiment* level = root;
  // Follows child 0 from level to level, row times: row 2 gives root, then next, then next. The
  // result is null when the tree is shorter than that.
  for (int i = 0; i < row && level != nullptr; ++i) level = KV_ExpGetNextLevel(level, 0);
  return level;
}

const wchar_t* StimulationName(uint32_t type) {
  static constexpr const wchar_t* kNames[] = {L"Stim. None",     L"Stim. Sequential",
                                              L"Stim. Parallel", L"Stim. Manual",
                                              L"Stim. Begin",    L"Stim. End"};
  // Only types 0 to 5 have a name; any other type gives null, and EventName then falls back to the
  // meaning's name.
  return type < std::size(kNames) ? kNames[type] : nullptr;
}

CKvStringW EventName(const SKvExperimentEvent& event) {
  const wchar_t* name = nullptr;
  if (event.eMeaning == kStimulationMeaning && event.pStimulation != nullptr)
    name = StimulationName(event.pStimulation->eType);
  // Meanings past the table read "Unknown"; an unknown stimulation kind
  // takes the meaning's own name.
  if (name == nullptr) name = KV_GetEventMeaningName(event.eMeaning);
  CKvStringW text = name;
  // A description is appended after " : ", for example "Stim. Sequential : laser on"; an empty
  // description adds nothing.
  if (event.wsDescription != nullptr && event.wsDescription[0] != 0) {
    text.Append(L" : ");
    text.Append(event.wsDescription);
  }
  return text;
}

CKvStringW FormatTwoDecimals(double value) {
  CKvStringW text;
  // For example, 1234.5 ms divided by 1000 gives 1.2345, shown as "1.23".
  return text.Format(L"%.2f", value);
}

}  // namespace

void NDInformationController::ExperimentDeleter::operator()(SKvExperiment* tree) const {
  // The tree comes from KV_ExpCreate, so it is freed through the library's matching call rather
  // than delete.
  KV_ExpDelete(tree);
}

void NDInformationController::awakeFromNib() {
  // The order matters: ReadExperiment fills the tree before ReadTextInfo passes it into the
  // "%ALL_METADATA%" report, and the custom data is loaded before ReadRecordedDataColumns makes
  // one column per tag.
  ReadHeaderLines();
  ReadExperiment();
  ReadTextInfo();
  IKvInputImageFile* reader = m_doc.inputFile()->inputFileCore();
  pCustomData->Load(reader, true);
  ReadRecordedDataColumns();
  m_columns[int(Table::TextInfo)] = {{L"0", L"Field"}, {L"1", L"Value"}};
  m_columns[int(Table::Experiment)] = {{L"0", L"Loop"}, {L"1", L"Definition"}};
  m_columns[int(Table::Events)] = {{L"0", L"Time [s]"}, {L"1", L"Event"}};
  // A failed read clears the event list, so the Events table shows zero rows.
  if (reader->GetEvents(pEvents.get()) != KV_OK) pEvents->Clear();
}

void NDInformationController::ReadExperiment() {
  IKvInputImageFile* reader = m_doc.inputFile()->inputFileCore();
  m_experimentRead = reader->GetExperiment(pExperiment.get()) == KV_OK;
  if (!m_experimentRead) return;
  CKvStringW summary;
  const SKvExperiment* level = pExperiment.get();
  // The walk is limited both by the level count and by a null next level. For loops T(10), XY(4)
  // and Z(21) it builds "T:10, XY:4, Z:21, ". Levels without a label are left out.
  for (uint32_t i = 0, n = KV_ExpGetLevelCount(level); i < n && level != nullptr; ++i) {
    if (const wchar_t* label = LoopLabel(level->eType))
      summary.AppendFormat(L"%s:%d, ", label, KV_ExpGetLoopSize(level));
    level = KV_ExpGetNextLevel(level, 0);
  }
  // Removes the trailing ", "; when no level has a label the summary stays empty.
  if (summary.GetLength() >= 2) summary.Truncate(summary.GetLength() - 2);
  fileExperiment->setText(QString::fromWCharArray(summary.GetString(), summary.GetLength()));

  // The Z-stack level with its step filled in, for the relative Z of each
  // frame.
  SKvExperiment* zLevel = nullptr;
  uint32_t depth = 0;
  // depth is the Z level's position among the per-frame loop indexes, which RelativeZ reads back
  // later.
  const int rc = KV_ExpFindLoop(pExperiment.get(), KV_EXP_ZSTACK, nullptr, 0, &depth, &zLevel);
  if ((rc == KV_OK || rc == -100) && zLevel != nullptr) {
    // The step is written into the tree itself, falling back to 1.0, so RelativeZ can compute
    // positions from the stack level alone.
    zLevel->uLoopPars.sZStackLoop.dZStep = ZStep(*zLevel);
    m_zLevel = zLevel;
    m_zDepth = depth;
  }
}

void NDInformationController::ReadTextInfo() {
  IKvInputImageFile* reader = m_doc.inputFile()->inputFileCore();
  SKvPictureMetadata metadata;
  // Only frame 0 is read; both the calibration row and the translated defaults use its metadata.
  reader->GetPictureMetadata(0, &metadata);
  // The calibration row shows the calibration of the first frame: the
  // readers give every frame the same one, and a file of one frame has no
  // second to ask.
  m_calibrated = metadata.bCalibrated;
  m_calibration = metadata.dCalibration;
  const SKvExperiment* tree = pExperiment.get();
  // Translates the defaults in place, so after this call m_sDefaultTextInfo holds expanded texts,
  // not placeholders, and a second read would find none to expand.
  TranslateImageTextInfo(&m_sDefaultTextInfo, &m_sDefaultTextInfo, &metadata, tree);
  // Every field is set to the empty marker, so any field the reader does not fill takes the
  // translated default in AddDefaultsToTextInfo.
  ClearImageTextInfoInit(&aTextInfo);
  reader->GetTextInfo(&aTextInfo);
  AddDefaultsToTextInfo(&aTextInfo, &aTextInfo, &m_sDefaultTextInfo, false, &metadata, tree);
}

void NDInformationController::ReadRecordedDataColumns() {
  std::vector<Column>& columns = m_columns[int(Table::RecordedData)];
  columns = {{L"_T", L"Time [s]"}, {L"_I", L"Frame"}};
  // The Z column is added according to the file's Z-stack size; its cells stay empty if
  // ReadExperiment found no Z level.
  if (m_doc.inputFile()->experiment()->zStackLoopSize > 0) columns.push_back({L"_Z", L"Z-Series"});
  for (uint32_t i = 0; i < pCustomData->GetCount(); ++i) {
    CKvStringW id, description, unit;
    // A tag whose info cannot be read gets no column.
    if (pCustomData->GetTagInfoByIndex(i, nullptr, &id, &description, &unit, nullptr) != KV_OK)
      continue;
    CKvStringW header = description;
    // A unit is added in brackets, so "Temperature" with unit "C" becomes "Temperature [C]". An
    // empty unit, or one starting with '/', leaves the header as the description alone.
    if (!unit.IsEmpty() && unit[0] != L'/') {
      header.Append(L" [");
      header.Append(unit);
      header.Append(L"]");
    }
    columns.push_back({id.GetString(), header.GetString()});
  }
}

int NDInformationController::numberOfRowsInTableView(Table table) const {
  switch (table) {
    case Table::TextInfo:
      return kTextInfoRows;
    case Table::RecordedData:
      if (m_doc.inputFile() == nullptr) return 0;
      // Clamped before the cast, so a count of 0xFFFFFFFF gives 2147483647 rows instead of a
      // negative number.
      return int(
          std::min<uint32_t>(m_doc.inputFile()->imageAttributes()->uiSequenceCount, INT32_MAX));
    case Table::Experiment:
      // A null tree or a tree of type KV_EXP_NONE has no rows.
      if (!pExperiment || pExperiment->eType == KV_EXP_NONE) return 0;
      return int(KV_ExpGetLevelCount(pExperiment.get()));
    case Table::Events:
      return int(std::min<uint32_t>(pEvents->uiCount, INT32_MAX));
  }
  return 0;
}

const std::vector<NDInformationController::Column>& NDInformationController::tableColumns(
    Table table) const {
  return m_columns[int(table)];
}

CKvStringW NDInformationController::objectValueForTableColumn(Table table,
                                                              const std::wstring& column,
                                                              int row) const {
  // Rows are checked here, before dispatch, so the cell methods index without checking; EventCell
  // reads pEvents directly.
  if (row < 0 || row >= numberOfRowsInTableView(table)) return CKvStringW();
  switch (table) {
    case Table::TextInfo:
      return TextInfoCell(column, row);
    case Table::RecordedData:
      return RecordedDataCell(column, row);
    case Table::Experiment:
      return ExperimentCell(column, row);
    case Table::Events:
      return EventCell(column, row);
  }
  return CKvStringW();
}

CKvStringW NDInformationController::TextInfoCell(const std::wstring& column, int row) const {
  struct Row {
    const wchar_t* name;
    int field;  // index of the text-info field; -1 for the calibration
  };
  // Optics comes first and calibration second, followed by text-info fields 0 to 12. For example,
  // row 0, column "1" reads field 13.
  static constexpr Row kRows[kTextInfoRows - 1] = {
      {L"Optics", 13},     {L"Calibration", -1}, {L"Image ID", 0}, {L"Type", 1},
      {L"Group", 2},       {L"Sample ID", 3},    {L"Author", 4},   {L"Description", 5},
      {L"Capturing", 6},   {L"Sampling", 7},     {L"Location", 8}, {L"Date", 9},
      {L"Conclusion", 10}, {L"Info1", 11},       {L"Info2", 12},
  };
  CKvStringW text;
  if (row >= int(std::size(kRows))) return text;
  const Row& r = kRows[row];
  if (column == L"0") return text = r.name;
  if (column != L"1") return text;
  if (r.field >= 0) return *aTextInfo.GetItem(uint32_t(r.field));
  // For example, a calibration of 0.16 reads "0.16 um/px".
  if (m_calibrated) return text.Format(L"%.2f um/px", m_calibration);
  return text = L"Uncalibrated";
}

CKvStringW NDInformationController::RecordedDataCell(const std::wstring& column, int row) const {
  CKvStringW text;
  if (column == L"_T")
    return FormatTwoDecimals(m_doc.inputFile()->GetLocalAcqTime(uint32_t(row)) / 1000.0);
  // Frames are numbered from 1: row 0 shows "1".
  if (column == L"_I") return text.Format(L"%d", row + 1);
  if (column == L"_Z") return RelativeZ(row);
  uint32_t type = 0;
  if (pCustomData->GetTagInfo(column.c_str(), &type, nullptr, nullptr, nullptr) != KV_OK)
    return text;
  int32_t integer = 0;
  double real = 0.0;
  CKvStringW value;
  // A tag without an element for the row shows nothing.
  if (pCustomData->GetValue(column.c_str(), uint32_t(row), type, &value, &integer, &real) != KV_OK)
    return text;
  // Tag type 1 shows the text, 2 the integer and 3 the real number to two decimals; any other type
  // shows nothing.
  switch (type) {
    case 1:
      return value;
    case 2:
      return text.Format(L"%d", integer);
    case 3:
      return FormatTwoDecimals(real);
    default:
      return text;
  }
}

CKvStringW NDInformationController::RelativeZ(int row) const {
  if (m_zLevel == nullptr) return CKvStringW();
  // count goes in as the buffer's capacity and comes back as the number of loop indexes the frame
  // has.
  std::vector<uint32_t> indexes(KV_EXP_MAX_DEPTH);
  uint32_t count = KV_EXP_MAX_DEPTH;
  // Splits the frame number into one index per loop level. If the Z level's depth is not among
  // them, the cell stays empty.
  if (KV_ExpGetLoopIndexes(pExperiment.get(), uint32_t(row), indexes.data(), &count) != KV_OK ||
      m_zDepth >= count)
    return CKvStringW();
  const SKvExpZStackLoop& stack = m_zLevel->uLoopPars.sZStackLoop;
  return FormatTwoDecimals(KV_ExpZStackGetRelativeZ(&stack, indexes[m_zDepth]));
}

CKvStringW NDInformationController::ExperimentCell(const std::wstring& column, int row) const {
  CKvStringW text;
  // Rows follow the same child-0 chain that ReadExperiment walks for the summary line.
  const SKvExperiment* level = LevelAt(pExperiment.get(), row);
  if (level == nullptr) return text;
  if (column == L"0") {
    const wchar_t* label = LoopLabel(level->eType);
    return text = label != nullptr ? label : L"Unknown";
  }
  if (column != L"1") return text;
  const uint32_t count = KV_ExpGetLoopSize(level);
  if (level->eType == KV_EXP_TIME) {
    const SKvExpTimeLoop& time = level->uLoopPars.sTimeLoop;
    return text.Format(L"count: %d, start: %.2f, interval: %.2f, duration: %.2f", count,
                       time.dStart, time.dPeriod, time.dDuration);
  }
  if (level->eType == KV_EXP_ZSTACK) {
    const SKvExpZStackLoop& z = level->uLoopPars.sZStackLoop;
    return text.Format(L"count: %d, bottom: %.2f, top: %.2f, home: %.2f, step: %.2f", count,
                       z.dZLow, z.dZHigh, z.dZHome, ZStep(*level));
  }
  return text.Format(L"count: %d", count);
}

CKvStringW NDInformationController::EventCell(const std::wstring& column, int row) const {
  // The row has already been bounds-checked by objectValueForTableColumn.
  const SKvExperimentEvent& event = pEvents->pEvents[row];
  if (column == L"0") return FormatTwoDecimals(event.dTime / 1000.0);
  if (column == L"1") return EventName(event);
  return CKvStringW();
}
