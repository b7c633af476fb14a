#pragma once

#include <cstdint>

class CKvVariant;
class CKvLiteVariantW;
class CKvLiteVariantR;

// The events an acquisition logged while it ran (pauses, stimulations,
// commands, hardware errors), kept in time order with IDs unique within
// their record.

// The stimulation of an event: kind (0 none, 1 sequential, 2 parallel,
// 3 manual, 4 begin, 5 end), loop index and position in that loop.
struct SKvEventStimulation {
  uint32_t eType = 0;
  uint32_t uiLoopIdx = 0;
  uint32_t uiPosition = 0;
};

// One event. It owns its two texts (KV_Alloc'ed, zero-terminated, or null)
// and its stimulation. A fresh event holds nothing; copies are deep
// (operator=), and the destructor releases what the event holds.
struct SKvExperimentEvent {
  double dTime = 0.0;   // milliseconds
  double dTime2 = 0.0;  // a second time; 0.0 when there is none
  uint32_t eMeaning = 0;  // index of its name (KV_GetEventMeaningName)
  wchar_t* wsDescription = nullptr;
  wchar_t* wsData = nullptr;
  uint32_t uiID = 0;
  SKvEventStimulation* pStimulation = nullptr;
  uint32_t uiReserved1 = 0;
  uint32_t uiReserved2 = 0;

  SKvExperimentEvent() = default;
  SKvExperimentEvent(const SKvExperimentEvent&) = delete;
  SKvExperimentEvent& operator=(const SKvExperimentEvent& source);
  ~SKvExperimentEvent() { Free(); }

  // Sets every field but the reserved ones; texts are copied (null stays
  // null). Releases nothing: only for fresh or freed events.
  int Init(uint32_t meaning, const wchar_t* description, const wchar_t* data, uint32_t id,
           double time);
  // Releases the texts and the stimulation and zeroes times, meaning and ID.
  int Free();
  // eType 0 removes the stimulation; else it is made when missing and set.
  // -3 when it cannot be allocated.
  int SetStimulation(uint32_t eType, uint32_t loopIdx, uint32_t position);
  // Replaces both texts by copies (null gives null).
  int SetStrings(const wchar_t* description, const wchar_t* data);
};

// The events of one file in ascending dTime, in blocks of 64 events
// allocated with the library's block helpers; the record owns them.
struct SKvExperimentRecord {
  uint32_t uiCount = 0;   // events in pEvents
  uint32_t uiLastID = 0;  // highest ID given out; never lowered, so IDs never repeat
  SKvExperimentEvent* pEvents = nullptr;

  static constexpr uint32_t kBlockEvents = 64;

  SKvExperimentRecord() = default;
  SKvExperimentRecord(const SKvExperimentRecord&) = delete;
  SKvExperimentRecord& operator=(const SKvExperimentRecord&) = delete;
  ~SKvExperimentRecord() { Clear(); }

  int Clear();
  // Inserts a deep copy at its time position (after events of equal time)
  // with the next ID; *index (when given) receives its position. Returns the
  // new ID, or 0 (nothing added) when memory or IDs run out.
  uint32_t AddEvent(const SKvExperimentEvent& event, uint32_t* index = nullptr);
  // Index of the first event with that ID, a deep copy in *out when given;
  // -13 when none has it.
  int GetEvent(uint32_t id, SKvExperimentEvent* out = nullptr) const;
  // Assigns source (its ID included) to the first event with that ID; -13.
  int SetEvent(uint32_t id, const SKvExperimentEvent& source);
  // Releases the first event with that ID and closes the gap; -13.
  int RemoveEvent(uint32_t id);
  // Merges deep copies of source's events (in ascending time) by time, own
  // events first on equal times; the copies get new IDs in source order.
  // 0, -3 out of memory, -9 when the IDs would run out.
  int Merge(const SKvExperimentRecord& source);
};

// Names of the meaning codes 0 .. 51; some are empty texts.
constexpr uint32_t KV_EVENT_MEANING_COUNT = 52;
extern const wchar_t* const KV_EventMeaningNames[KV_EVENT_MEANING_COUNT];
// The name of a meaning code; "Unknown" for a code past the table.
const wchar_t* KV_GetEventMeaningName(uint32_t meaning);
// Stored codes 2 .. 5 are older names of 33 .. 36.
uint32_t KV_EventMeaningFromStored(uint32_t stored);

// -1 when *b > *a, 1 when *a > *b, else 0 (also for a NaN).
int KV_CompareDoubles(const double* a, const double* b);

// Variant form: the record templates "RKvExperimentRecord" and
// "RKvExperimentEvent" must be registered.
int KV_ExperimentRecordToVariant(CKvVariant& destination, const SKvExperimentRecord& source);
int KV_ExperimentRecordFromVariant(SKvExperimentRecord& destination, const CKvVariant& source);
int KV_ExperimentEventToVariant(CKvVariant& destination, const SKvExperimentEvent& source);
int KV_ExperimentEventFromVariant(SKvExperimentEvent& destination, const CKvVariant& source);
int KV_EventStimulationToVariant(CKvVariant& destination, const SKvEventStimulation* source);
int KV_EventStimulationFromVariant(SKvEventStimulation** destination, const CKvVariant& source);

// Lite-variant form.
int KV_ExperimentRecordToLiteVariant(CKvLiteVariantW& destination,
                                     const SKvExperimentRecord& source);
int KV_ExperimentEventToLiteVariant(CKvLiteVariantW& destination,
                                    const SKvExperimentEvent& source);
int KV_EventStimulationToLiteVariant(CKvLiteVariantW& destination,
                                     const SKvEventStimulation* source);
int KV_ExperimentRecordFromLiteVariant(SKvExperimentRecord& destination, CKvLiteVariantR& source);
int KV_ExperimentEventFromLiteVariant(SKvExperimentEvent& destination, CKvLiteVariantR& source);
int KV_EventStimulationFromLiteVariant(SKvEventStimulation** destination, CKvLiteVariantR& source);
