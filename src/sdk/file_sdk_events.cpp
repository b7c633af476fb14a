// Events of a reading handle, one by identifier.

#include <cstdint>
#include <iterator>

#include "base/result_codes.h"
#include "metadata/event_record.h"
#include "nd2/image_file.h"
#include "sdk/file_handle.h"
#include "sdk/sdk_descriptors.h"
#include "sdk/sdk_guard.h"

namespace {

constexpr uint32_t kStimulationMeaning = 15;
constexpr const wchar_t* kStimulationNames[] = {L"Stim. None",     L"Stim. Sequential",
                                                L"Stim. Parallel", L"Stim. Manual",
                                                L"Stim. Begin",    L"Stim. End"};

// The stimulation kind's name for a stimulation event of a known kind, else
// the name of the event's meaning ("Unknown" past the table).
const wchar_t* MeaningText(const SKvExperimentEvent& event) {
  if (event.eMeaning == kStimulationMeaning && event.pStimulation != nullptr &&
      event.pStimulation->eType < std::size(kStimulationNames))
    return kStimulationNames[event.pStimulation->eType];
  return KV_GetEventMeaningName(event.eMeaning);
}

}  // namespace

int32_t FileGetEventDesc(int32_t handle, int32_t* id, SKvEventDesc* out) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    CKvFileHandle* record = nullptr;
    if (FileGetInput(handle, &record) == nullptr) return KV_ERR_NOT_PRESENT;
    if (id == nullptr) return KV_ERR_ARGUMENT;
    if (*id < 0) *id = 0;
    // The walk ends where the next identifier has no i32 form.
    if (*id == INT32_MAX) return KV_ERR_NOT_PRESENT;
    // Recorded identifiers start at 1 and lose members when events are
    // removed, so a walk from 0 that asked for each identifier in turn would
    // miss events: the next event at or after *id answers.
    const SKvExperimentEvent* found = record->FindEventFrom(static_cast<uint32_t>(*id));
    if (found == nullptr) return KV_ERR_NOT_PRESENT;
    const SKvExperimentEvent& event = *found;
    if (out != nullptr) {
      out->uiID = event.uiID;
      out->dTime = event.dTime;
      TextToField(MeaningText(event), out->wsMeaning, 128);
      TextToField(event.wsDescription, out->wsDescription, KV_SDK_EVENT_DESCRIPTION_CHARS);
    }
    const uint64_t next = uint64_t{event.uiID} + 1;
    *id = next < INT32_MAX ? static_cast<int32_t>(next) : INT32_MAX;
    return KV_OK;
  });
}
