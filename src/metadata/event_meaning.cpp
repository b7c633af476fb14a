/*
 * Maps event meaning codes to display names through a table indexed by code, with a lookup that
 * falls back to "Unknown" past the table. Older stored codes are converted to their current
 * numbers.
 */
#include "metadata/event_record.h"

// Some codes hold "Unknown" or an empty text, and the lookup returns those as they are.
const wchar_t* const KV_EventMeaningNames[KV_EVENT_MEANING_COUNT] = {
    L"Unknown",
    L"Autofocus",
    L"User 1 old",
    L"User 2 old",
    L"User 3 old",
    L"User 4 old",
    L"Unknown",
    L"Command Executed",
    L"Unknown",
    L"Experiment Paused",
    L"Experiment Resumed",
    L"Experiment Stopped by User",
    L"Unknown",
    L"Next Phase Moved by User",
    L"Experiment Paused for Refocusing",
    L"Stimulation",
    L"External Stimulation",
    L"", L"", L"", L"", L"", L"", L"", L"",  // 17 .. 24
    L"", L"", L"", L"", L"", L"", L"", L"",  // 25 .. 32
    L"User 1",
    L"User 2",
    L"User 3",
    L"User 4",
    L"User 5",
    L"User 6",
    L"User 7",
    L"User 8",
    L"Before Capture",
    L"After Capture",
    L"",
    L"No Acquisition Phase Start",
    L"No Acquisition Phase End",
    L"Hardware Error",
    L"V-ORBIS",
    L"Incubation Info",
    L"Incubation Error",
    L"Interactive Finish",
    L"Pause Experiment",
};

const wchar_t* KV_GetEventMeaningName(uint32_t meaning) {
  return meaning < KV_EVENT_MEANING_COUNT ? KV_EventMeaningNames[meaning] : L"Unknown";
}

uint32_t KV_EventMeaningFromStored(uint32_t stored) {
  // Stored 2 becomes 33 ("User 1"), and 5 becomes 36; every other code passes through unchanged.
  return stored >= 2 && stored <= 5 ? stored + 31 : stored;
}
