/*
 * Replaces placeholders such as "%OBJECTIVE%" in the image's free texts with values taken from a
 * frame's picture metadata and the experiment tree. The symbol table is member state: it is filled
 * in the constructor and cleared in the destructor, and lookups go over only the registered
 * entries. TranslateTextInfo expands a single text, and TranslateImageTextInfo applies it to every
 * field. AddDefaultsToTextInfo first fills fields that hold the empty marker from the defaults,
 * and UpdateImageTextInfo writes back only those edits that differ from what would be shown.
 */
#include "app/information/text_info_translator.h"

#include "app/information/metadata_report.h"
#include "base/failure.h"
#include "metadata/picture_metadata.h"

namespace {

// Identifiers of the expansions.
enum : int32_t {
  // The values match the ids given to RegisterInfoSymbol; registered ids without a constant here
  // expand to an empty text.
  kKeepInfo = 1,
  kObjective = 2,
  kCalibration = 3,
  kUnit = 4,
  kAspect = 5,
  kAllMetadata = 10,
  kStagePosX = 13,
  kStagePosY = 14,
  kStagePosZ = 15,
};

bool HasCalibration(const SKvPictureMetadata& metadata) {
  // A calibration of zero counts as uncalibrated even when the flag is set.
  return metadata.bCalibrated && metadata.dCalibration != 0.0;
}

}  // namespace

NDTextInfoTranslator::NDTextInfoTranslator() {
  // With these defaults, a file without its own texts shows the objective name, the full metadata
  // report, the camera lines and the time.
  m_sDefaultTextInfo.sOptics = L"%OBJECTIVE%";
  m_sDefaultTextInfo.sDescription = L"%ALL_METADATA%";
  m_sDefaultTextInfo.sCapturing = L"%CAMERA%\r\n%CAMERA_SETTINGS%";
  m_sDefaultTextInfo.sDate = L"%TIME%";
  RegisterInfoSymbols();
}

NDTextInfoTranslator::~NDTextInfoTranslator() {
  UnregisterInfoSymbols();
}

void NDTextInfoTranslator::RegisterInfoSymbols() {
  // Clears the table first, so calling this again does not register duplicates. The order of
  // registration is the order in which TranslateTextInfo replaces placeholders.
  UnregisterInfoSymbols();
  RegisterInfoSymbol(1, L"%KEEP_INFO%", L"keep info", 0x01);
  RegisterInfoSymbol(2, L"%OBJECTIVE%", L"objective name", 0);
  RegisterInfoSymbol(3, L"%CALIBRATION%", L"calibration", 0);
  RegisterInfoSymbol(4, L"%UNIT%", L"unit", 0);
  RegisterInfoSymbol(5, L"%ASPECT%", L"aspect", 0);
  RegisterInfoSymbol(6, L"%MEAS_FRAME%", L"measurement frame", 0);
  RegisterInfoSymbol(7, L"%USER%", L"user name", 0);
  RegisterInfoSymbol(8, L"%DATE%", L"date", 0);
  RegisterInfoSymbol(17, L"%TIME%", L"acquisition time", 0);
  RegisterInfoSymbol(9, L"%SAMPLE_NUMBER%", L"sample number", 0);
  RegisterInfoSymbol(10, L"%ALL_METADATA%", L"all captured metadata", 0);
  RegisterInfoSymbol(11, L"%CAMERA%", L"camera name", 0x12);
  RegisterInfoSymbol(12, L"%CAMERA_SETTINGS%", L"camera settings", 0x02);
  RegisterInfoSymbol(13, L"%STAGE_POS_X%", L"stage position x", 0x14);
  RegisterInfoSymbol(14, L"%STAGE_POS_Y%", L"stage position y", 0x04);
  RegisterInfoSymbol(15, L"%STAGE_POS_Z%", L"stage position z", 0x18);
  RegisterInfoSymbol(18, L"%EMPTY%", L"copy from defaults", 0);
}

void NDTextInfoTranslator::RegisterInfoSymbol(int32_t id, const wchar_t* text,
                                              const wchar_t* description, uint32_t flags) {
  // When the table is full, the failure is printed and the symbol is dropped, so the count never
  // exceeds kMaxInfoSymbols.
  if (m_uiInfoSymbolCount >= kMaxInfoSymbols) {
    kv::detail::PrintFailure();
    return;
  }
  SKvInfoSymbol& symbol = m_psInfoSymbols[m_uiInfoSymbolCount++];
  symbol.m_ID = id;
  symbol.m_TextID = text;
  symbol.m_Description = description;
  symbol.m_Flags = flags;
}

void NDTextInfoTranslator::UnregisterInfoSymbols() {
  // Entries are reset, not only the count, so no stale text or id stays in the array.
  for (uint32_t i = 0; i < m_uiInfoSymbolCount; ++i) m_psInfoSymbols[i] = SKvInfoSymbol{};
  m_uiInfoSymbolCount = 0;
}

const SKvInfoSymbol* NDTextInfoTranslator::GetInfoSymbol(int32_t id) const {
  for (uint32_t i = 0; i < m_uiInfoSymbolCount; ++i) {
    // Returns the first entry with the id, or null when the id is not registered.
    if (m_psInfoSymbols[i].m_ID == id) return &m_psInfoSymbols[i];
  }
  return nullptr;
}

CKvStringW NDTextInfoTranslator::Expand(int32_t id, const CKvStringW& previous,
                                        const SKvPictureMetadata& metadata,
                                        const SKvExperiment* experiment) const {
  CKvStringW text;
  switch (id) {
    case kKeepInfo:
      // Returns the destination's earlier contents: with destination "old" and template
      // "%KEEP_INFO% new", the result is "old new".
      return previous;
    case kObjective:
      return metadata.wsObjectiveName;
    case kCalibration:
      // Only an uncalibrated frame gives a text; a calibrated frame expands to an empty string.
      if (!HasCalibration(metadata)) text = L"Uncalibrated";
      return text;
    case kUnit:
      return text = L"pixel";
    case kAspect:
      // A calibrated aspect of 1 reads "1.0000"; otherwise the text is the fixed "1.0".
      if (HasCalibration(metadata)) return text.Format(L"%.4f", metadata.dAspect);
      return text = L"1.0";
    case kAllMetadata:
      return kv::detail::MetadataReport(metadata, experiment);
    case kStagePosX:
      // %lf prints six decimals: "X = 12.500000".
      return text.Format(L"X = %lf", metadata.dXPos);
    case kStagePosY:
      return text.Format(L"Y = %lf", metadata.dYPos);
    case kStagePosZ:
      return text.Format(L"Z = %lf", metadata.dZPos);
    default:
      // Measurement frame, user, date, sample number, time, the camera
      // names and settings (the sample settings carry none) and "%EMPTY%"
      // have no value to give.
      return text;
  }
}

void NDTextInfoTranslator::TranslateTextInfo(CKvStringW* destination, const wchar_t* textTemplate,
                                             const SKvPictureMetadata* metadata,
                                             const SKvExperiment* experiment) const {
  if (destination == nullptr) return;
  const SKvPictureMetadata unset;
  // A null metadata pointer is replaced by a default-constructed record, so Expand always receives
  // an object.
  const SKvPictureMetadata& md = metadata != nullptr ? *metadata : unset;
  // The earlier contents are saved before the destination is overwritten, because %KEEP_INFO%
  // expands to them.
  const CKvStringW previous = *destination;
  CKvStringW text = textTemplate != nullptr ? textTemplate : L"";
  for (uint32_t i = 0; i < m_uiInfoSymbolCount; ++i) {
    const SKvInfoSymbol& symbol = m_psInfoSymbols[i];
    const int length = symbol.m_TextID.GetLength();
    if (length == 0) continue;
    // The search goes on after each inserted text, so an expansion that
    // holds its own placeholder is not expanded again.
    for (int at = text.Find(symbol.m_TextID.GetString(), 0); at >= 0;) {
      // Expand runs once for each occurrence, so a text with two "%ALL_METADATA%" builds the
      // report twice. Placeholders of symbols later in the table that an expansion inserts are
      // still replaced, since each later symbol searches the whole text.
      const CKvStringW expansion = Expand(symbol.m_ID, previous, md, experiment);
      text.Replace(at, length, expansion.GetString());
      at = text.Find(symbol.m_TextID.GetString(), at + expansion.GetLength());
    }
  }
  *destination = text;
}

void NDTextInfoTranslator::TranslateImageTextInfo(SKvImageTextInfo* destination,
                                                  const SKvImageTextInfo* source,
                                                  const SKvPictureMetadata* metadata,
                                                  const SKvExperiment* experiment) const {
  if (destination == nullptr || source == nullptr) return;
  for (uint32_t i = 0; i < SKvImageTextInfo::kItemCount; ++i) {
    // A copy of the template, since source and destination may be one.
    const CKvStringW textTemplate = *source->GetItem(i);
    TranslateTextInfo(destination->GetItem(i), textTemplate.GetString(), metadata, experiment);
  }
}

void NDTextInfoTranslator::AddDefaultsToTextInfo(
    SKvImageTextInfo* out, const SKvImageTextInfo* info, const SKvImageTextInfo* defaults,
    bool defaultsOnly, const SKvPictureMetadata* metadata, const SKvExperiment* experiment) const {
  // The merged copy is built before out is written, so out may be the same object as info or
  // defaults; ReadTextInfo passes the same object for both.
  if (out == nullptr || info == nullptr || defaults == nullptr) return;
  SKvImageTextInfo merged;
  for (uint32_t i = 0; i < SKvImageTextInfo::kItemCount; ++i) {
    const CKvStringW& field = *info->GetItem(i);
    // Only the empty marker takes the default; a field holding an empty string is kept empty.
    const bool takeDefault = defaultsOnly || field == kTextInfoEmpty;
    *merged.GetItem(i) = takeDefault ? *defaults->GetItem(i) : field;
  }
  TranslateImageTextInfo(out, &merged, metadata, experiment);
}

void NDTextInfoTranslator::UpdateImageTextInfo(SKvImageTextInfo* stored,
                                               const SKvImageTextInfo* edited,
                                               const SKvImageTextInfo* defaults,
                                               const SKvPictureMetadata* metadata,
                                               const SKvExperiment* experiment) const {
  if (stored == nullptr || edited == nullptr) return;
  SKvImageTextInfo shown;
  // Rebuilds what the dialog shows from the stored texts, so a field whose edited text equals its
  // shown expansion keeps its stored placeholder or empty marker instead of being frozen into
  // expanded text.
  AddDefaultsToTextInfo(&shown, stored, defaults, false, metadata, experiment);
  for (uint32_t i = 0; i < SKvImageTextInfo::kItemCount; ++i) {
    if (*shown.GetItem(i) != *edited->GetItem(i)) *stored->GetItem(i) = *edited->GetItem(i);
  }
}

void NDTextInfoTranslator::ClearImageTextInfo(SKvImageTextInfo* destination,
                                              const SKvImageTextInfo* source) {
  if (destination == nullptr || source == nullptr) return;
  for (uint32_t i = 0; i < SKvImageTextInfo::kItemCount; ++i) {
    // Only fields that are non-empty in source are marked: a source with only the author set marks
    // only the destination's author field, and leaves the rest unchanged.
    if (!source->GetItem(i)->IsEmpty()) *destination->GetItem(i) = kTextInfoEmpty;
  }
}

void NDTextInfoTranslator::ClearImageTextInfoInit(SKvImageTextInfo* destination) {
  if (destination == nullptr) return;
  // Marks every field, so each one takes its default in AddDefaultsToTextInfo.
  for (uint32_t i = 0; i < SKvImageTextInfo::kItemCount; ++i)
    *destination->GetItem(i) = kTextInfoEmpty;
}
