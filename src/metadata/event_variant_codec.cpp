/*
 * Converts event records to and from variants built on the registered record templates. The
 * writers turn a variant into a template instance with BecomeRecord, then fill the template's
 * members. An event with a dTime2 gets that member appended, which makes it a plain list, so the
 * readers accept both shapes. The record reader decodes each list item into a temporary event and
 * adds it with AddEvent, which orders by time and assigns fresh IDs.
 */
#include "base/variant.h"
#include "metadata/event_record.h"
#include "metadata/event_storage.h"

// The variant form of the event records: a record "RKvExperimentRecord"
// whose list member "pFirstEvent" holds one "RKvExperimentEvent" per event.
// Both are instances of the registered record templates.

namespace {

// This is the built-in list type used by stimulations and by the event list, and it is what an
// event becomes once dTime2 is appended.
const CKvRunType& ListRunType() { return kv::detail::BuiltInRunType(kv::detail::ValueKind::List); }

// Gives v the record run type's template members; the type-change flag is
// restored afterwards.
int BecomeRecord(CKvVariant& v, const char* runType) {
  // Clear comes before SetRunType so no old members survive. The flag's previous value is kept and
  // put back.
  const bool typeChange = v.EnableTypeChange(true);
  v.Clear();
  const int rc = v.SetRunType(CKvRunType(runType));
  v.EnableTypeChange(typeChange);
  return rc;
}

// An event as the writer leaves it: an instance of the event template, or,
// when the writer appended "dTime2" to it, a plain list with that member
// (an extra member turns a record into a plain list).
bool IsEventVariant(const CKvVariant& v) {
  // Both members are required so that an arbitrary list is not taken for an event.
  if (v.GetRunType() == CKvRunType("RKvExperimentEvent")) return true;
  return v.GetRunType() == ListRunType() && v.FindItem(L"dTime2") && v.FindItem(L"dTime");
}

}  // namespace

int KV_EventStimulationToVariant(CKvVariant& destination, const SKvEventStimulation* source) {
  // For null, the template's pStimulation member is left as it is; the reader turns no data or
  // zero items into a null stimulation.
  if (!source) return 0;
  const bool typeChange = destination.EnableTypeChange(true);
  destination.SetRunType(ListRunType());
  destination.AddItem(CKvVariant(kv_uint32{source->eType}, L"eType"));
  destination.AddItem(CKvVariant(kv_uint32{source->uiLoopIdx}, L"uiLoopIdx"));
  destination.AddItem(CKvVariant(kv_uint32{source->uiPosition}, L"uiPosition"));
  destination.EnableTypeChange(typeChange);
  return 0;
}

int KV_ExperimentEventToVariant(CKvVariant& destination, const SKvExperimentEvent& source) {
  if (const int rc = BecomeRecord(destination, "RKvExperimentEvent")) return rc;
  destination.GetItem(L"dTime").SetDouble(source.dTime);
  destination.GetItem(L"eMeaning").SetUInt32(source.eMeaning);
  destination.GetItem(L"wsDescription").SetString(CKvStringW(source.wsDescription));
  destination.GetItem(L"wsData").SetString(CKvStringW(source.wsData));
  destination.GetItem(L"uiID").SetUInt32(source.uiID);
  KV_EventStimulationToVariant(destination.GetItem(L"pStimulation"), source.pStimulation);
  // Appended after the template members are set, because the append turns the record into a plain
  // list.
  if (source.dTime2 != 0.0) destination.AddItem(CKvVariant(source.dTime2, L"dTime2"));
  return 0;
}

int KV_ExperimentRecordToVariant(CKvVariant& destination, const SKvExperimentRecord& source) {
  if (const int rc = BecomeRecord(destination, "RKvExperimentRecord")) return rc;
  // Items are appended in array order, each starting empty and then made into an event record.
  CKvVariant& events = destination.GetItem(L"pFirstEvent");
  for (uint32_t i = 0; i < source.uiCount; ++i) {
    CKvVariant* item = events.AddItem(CKvVariant());
    KV_ExperimentEventToVariant(*item, source.pEvents[i]);
  }
  return 0;
}

int KV_EventStimulationFromVariant(SKvEventStimulation** destination, const CKvVariant& source) {
  if (!destination) return -9;
  delete *destination;
  *destination = nullptr;
  // No data or no items means no stimulation, which is returned as success with *destination null.
  if (!source.GetData() || source.GetItemCount() <= 0) return 0;
  auto* stimulation = new (std::nothrow) SKvEventStimulation;
  if (!stimulation) return -3;
  const CKvVariant& type = source.GetItem(L"eType");
  // A missing eType defaults to 1, the same default the lite reader uses.
  stimulation->eType = type.GetData() ? type.GetUInt32() : 1;
  stimulation->uiLoopIdx = source.GetItem(L"uiLoopIdx").GetUInt32();
  stimulation->uiPosition = source.GetItem(L"uiPosition").GetUInt32();
  *destination = stimulation;
  return 0;
}

int KV_ExperimentEventFromVariant(SKvExperimentEvent& destination, const CKvVariant& source) {
  // Returns -4 for anything that is not an event, leaving destination untouched.
  if (!IsEventVariant(source)) return -4;
  destination.Free();
  destination.dTime = source.GetItem(L"dTime").GetDouble();
  destination.dTime2 = source.GetItem(L"dTime2").GetDouble();
  destination.eMeaning = KV_EventMeaningFromStored(source.GetItem(L"eMeaning").GetUInt32());
  destination.wsDescription =
      kv::detail::CopyNonEmptyText(source.GetItem(L"wsDescription").GetString());
  destination.wsData = kv::detail::CopyNonEmptyText(source.GetItem(L"wsData").GetString());
  destination.uiID = source.GetItem(L"uiID").GetUInt32();
  // Passing the member's address lets the callee delete the old stimulation and store the new one,
  // or null.
  KV_EventStimulationFromVariant(&destination.pStimulation, source.GetItem(L"pStimulation"));
  return 0;
}

int KV_ExperimentRecordFromVariant(SKvExperimentRecord& destination, const CKvVariant& source) {
  // Returns -4 when the record or its event list has the wrong run type.
  if (source.GetRunType() != CKvRunType("RKvExperimentRecord")) return -4;
  const CKvVariant& events = source.GetItem(L"pFirstEvent");
  if (events.GetRunType() != ListRunType()) return -4;
  const int count = events.GetItemCount();
  // The destination is not cleared, so decoded events are added to the ones already there.
  // AddEvent re-sorts them by time and replaces their stored uiID values with new IDs. Items that
  // fail to decode are skipped.
  for (int i = 0; i < count; ++i) {
    // A fresh local event for each item; AddEvent deep-copies it, and the destructor releases the
    // local copy.
    SKvExperimentEvent event;
    if (KV_ExperimentEventFromVariant(event, events.GetItemAt(i)) == 0)
      destination.AddEvent(event);
  }
  return 0;
}
