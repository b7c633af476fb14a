/*
 * Writes event records into a lite variant and reads them back. The writers open nested levels
 * with StartLevel and close each one with EndLevel only after a successful open, keeping levels
 * balanced. The record reader clears the destination, then rebuilds the array slot by slot with
 * GrowEventArray. It keeps the stored IDs and stored order rather than going through AddEvent, and
 * raises uiLastID to the highest ID seen.
 */
#include <new>

#include "base/kv_string.h"
#include "base/lite_variant.h"
#include "metadata/event_record.h"
#include "metadata/event_storage.h"

// The lite-variant form of the event records: a level "RKvExperimentRecord"
// with "uiCount" and a level "pEvents" of unnamed event levels (items "T",
// "T2", "M", "D", "A", "I" and the stimulation level "S" with "T", "L",
// "P").

int KV_EventStimulationToLiteVariant(CKvLiteVariantW& destination,
                                     const SKvEventStimulation* source) {
  // A null stimulation writes nothing, so the caller's level stays empty.
  if (!source) return 0;
  destination.AddUInt32(source->eType, L"T");
  destination.AddUInt32(source->uiLoopIdx, L"L");
  destination.AddUInt32(source->uiPosition, L"P");
  return 0;
}

int KV_ExperimentEventToLiteVariant(CKvLiteVariantW& destination,
                                    const SKvExperimentEvent& source) {
  destination.AddDouble(source.dTime, L"T");
  // Zero dTime2 and null texts are omitted; the reader's defaults (0.0 and empty, which becomes
  // null) restore them. An empty stored text therefore also reads back as null.
  if (source.dTime2 != 0.0) destination.AddDouble(source.dTime2, L"T2");
  destination.AddUInt32(source.eMeaning, L"M");
  if (source.wsDescription) destination.AddString(source.wsDescription, L"D");
  if (source.wsData) destination.AddString(source.wsData, L"A");
  destination.AddUInt32(source.uiID, L"I");
  if (source.pStimulation && destination.StartLevel(L"S") == 0) {
    KV_EventStimulationToLiteVariant(destination, source.pStimulation);
    destination.EndLevel();
  }
  return 0;
}

int KV_ExperimentRecordToLiteVariant(CKvLiteVariantW& destination,
                                     const SKvExperimentRecord& source) {
  // If the top level cannot be opened, this returns -9 having written nothing.
  if (destination.StartLevel(L"RKvExperimentRecord") != 0) return -9;
  destination.AddUInt32(source.uiCount, L"uiCount");
  if (destination.StartLevel(L"pEvents") == 0) {
    for (uint32_t i = 0; i < source.uiCount; ++i) {
      // An event whose level fails to open is skipped, so fewer levels than uiCount may follow.
      if (destination.StartLevel(L"") != 0) continue;
      KV_ExperimentEventToLiteVariant(destination, source.pEvents[i]);
      destination.EndLevel();
    }
    destination.EndLevel();
  }
  destination.EndLevel();
  return 0;
}

namespace {

// A stimulation from the current level: "T" (default 1), "L", "P".
SKvEventStimulation* ReadStimulation(CKvLiteVariantR& source) {
  auto* stimulation = new (std::nothrow) SKvEventStimulation;
  if (!stimulation) return nullptr;
  stimulation->eType = source.GetUInt32(L"T", 1);
  stimulation->uiLoopIdx = source.GetUInt32(L"L", 0);
  stimulation->uiPosition = source.GetUInt32(L"P", 0);
  return stimulation;
}

}  // namespace

int KV_EventStimulationFromLiteVariant(SKvEventStimulation** destination,
                                       CKvLiteVariantR& source) {
  if (!destination) return -9;
  // The old stimulation is deleted first; on allocation failure *destination ends up null and -3
  // is returned.
  delete *destination;
  *destination = ReadStimulation(source);
  return *destination ? 0 : -3;
}

int KV_ExperimentEventFromLiteVariant(SKvExperimentEvent& destination, CKvLiteVariantR& source) {
  // Free releases any previous texts and stimulation before the fields are overwritten.
  destination.Free();
  destination.dTime = source.GetDouble(L"T", 0.0);
  destination.dTime2 = source.GetDouble(L"T2", 0.0);
  // Maps old codes 2 to 5 onto 33 to 36, for example 3 to 34.
  destination.eMeaning = KV_EventMeaningFromStored(source.GetUInt32(L"M", 0));
  CKvStringW text;
  // One text buffer serves both reads; each result is copied out before the buffer is reused.
  destination.wsDescription = kv::detail::CopyNonEmptyText(source.GetString(text, L"D", L""));
  destination.wsData = kv::detail::CopyNonEmptyText(source.GetString(text, L"A", L""));
  destination.uiID = source.GetUInt32(L"I", 0);
  if (source.EnterLevelByName(L"S", nullptr) == 0) {
    destination.pStimulation = ReadStimulation(source);
    source.LeaveLevel();
  }
  return 0;
}

int KV_ExperimentRecordFromLiteVariant(SKvExperimentRecord& destination, CKvLiteVariantR& source) {
  if (source.EnterLevelByName(L"RKvExperimentRecord", nullptr) != 0) return -9;
  // Clear drops earlier events and resets uiLastID. On the -9 path above, the destination is left
  // untouched.
  destination.Clear();
  // The stored count only limits how many events are read: the array grows
  // with the events really present, and uiCount counts those.
  const uint32_t stored = source.GetUInt32(L"uiCount", 0);
  if (source.EnterLevelByName(L"pEvents", nullptr) == 0) {
    // Stops at the stored count or when items run out; a stored 5 with 3 event levels gives
    // uiCount 3.
    for (uint32_t index = 0; index < stored && source.HasMoreItems(); ++index) {
      if (source.EnterLevel(nullptr) != 0) break;
      // On a failed growth, the entered level is left so levels stay balanced; events read so far
      // are kept.
      if (!kv::detail::GrowEventArray(destination, uint64_t{destination.uiCount} + 1)) {
        source.LeaveLevel();
        break;
      }
      // This slot was constructed fresh by GrowEventArray, so the Free inside the event reader
      // releases nothing.
      SKvExperimentEvent& event = destination.pEvents[destination.uiCount];
      KV_ExperimentEventFromLiteVariant(event, source);
      ++destination.uiCount;
      // Tracking the highest stored ID makes later AddEvent calls hand out larger IDs.
      if (event.uiID > destination.uiLastID) destination.uiLastID = event.uiID;
      source.LeaveLevel();
      source.SkipItem();
    }
    source.LeaveLevel();
  }
  source.LeaveLevel();
  return 0;
}
