// Standard plane sets and the appending of planes from another list.

#include <cstddef>
#include <map>
#include <new>
#include <vector>

#include "base/result_codes.h"
#include "lut/range_mask.h"
#include "metadata/picture_planes.h"

namespace {

// Append and AppendSelected name such a plane "Mono" once it becomes one of several planes.
bool IsUnnamedMono(const SKvPicturePlanes& list) {
  return list.uiCount == 1 && list.uiCompCount == 1 && list.sPlane &&
         list.sPlane[0].sDescription.IsEmpty();
}

// New arrays for a list that grows: the own planes copied first, the rest
// constructed. False (nothing allocated) when out of memory.
struct GrownArrays {
  SKvPicturePlaneDesc* planes = nullptr;
  SKvSampleSetting* samples = nullptr;

  // The own planes are copied only after both allocations succeed, so on failure both pointers end
  // up null with nothing to free.
  bool Make(const SKvPicturePlanes& own, uint32_t planeCount, uint32_t sampleCount) {
    if (KV_PlaneDescArrayNew(&planes, planeCount) != KV_OK) return false;
    if (sampleCount > 0) {
      samples = new (std::nothrow) SKvSampleSetting[sampleCount];
      if (!samples) {
        KV_PlaneDescArrayDelete(&planes);
        return false;
      }
    }
    // The own planes fill the first uiCount slots; the caller fills the slots after them.
    if (own.sPlane) KV_PlaneDescArrayCopy(planes, own.sPlane, own.uiCount);
    return true;
  }
};

// One plane (or one split component) to append.
struct Addition {
  uint32_t source;    // plane of src
  int32_t component;  // -1: the whole plane; 0, 1, 2: blue, green, red
};

}  // namespace

uint32_t SKvPicturePlanes::SetCompCount(uint32_t componentCount) {
  // The same nonzero component count keeps the planes and only reports the kind; e.g. 3 components
  // in one plane gives 2, but spread over several planes gives 4.
  if (uiCount > 0 && uiCompCount != 0 && uiCompCount == componentCount) {
    if (uiCount > 1) return 4;
    return componentCount == 1 ? 1 : componentCount == 3 ? 2 : 4;
  }
  if (uiCount > 0) Clear();
  uint32_t kind = 4;
  // A count other than 3 becomes one plane per component; e.g. 5 gives five one-component planes
  // and kind 4, while 3 gives one colour plane and kind 2.
  uint32_t planes = componentCount;
  if (componentCount == 3) {
    kind = 2;
    planes = 1;
  } else if (componentCount == 1) {
    kind = 1;
  }
  // On allocation failure the list stays empty, but the kind is still returned.
  if (Create(planes, 1) != KV_OK) return kind;
  if (componentCount == 3) sPlane[0].uiCompCount = 3;
  uiCompCount = componentCount;
  return kind;
}

void SKvPicturePlanes::SetMono() {
  if (uiCount > 0) Clear();
  if (Create(1, 1) != KV_OK) return;
  sPlane[0].uiColor = KV_COLOR_WHITE;
  sPlane[0].sDescription = L"Mono";
  uiCompCount = 1;
  eRepresentation = 0;
}

void SKvPicturePlanes::SetBrightfield() {
  if (uiCount > 0) Clear();
  if (Create(1, 1) != KV_OK) return;
  sPlane[0].uiCompCount = 3;
  sPlane[0].uiColor = KV_COLOR_WHITE;
  sPlane[0].uiModalityMask = KV_MODALITY_BRIGHTFIELD;
  sPlane[0].sDescription = L"Brightfield";
  uiCompCount = 3;
  eRepresentation = 0;
}

void SKvPicturePlanes::Append(const SKvPicturePlanes& other) {
  const uint32_t otherCount = other.sPlane ? other.uiCount : 0;
  const uint64_t planeCount = uint64_t{uiCount} + otherCount;
  const uint64_t sampleCount = uint64_t{uiSampleCount} + other.uiSampleCount;
  const uint64_t compCount = uint64_t{uiCompCount} + other.uiCompCount;
  // A total past 32 bits returns with both lists as they were.
  if (planeCount > UINT32_MAX || sampleCount > UINT32_MAX || compCount > UINT32_MAX) return;
  const bool otherMono = IsUnnamedMono(other);
  // This list's own unnamed mono plane is renamed in place, before its planes are copied into the
  // new array.
  if (IsUnnamedMono(*this)) sPlane[0].sDescription = L"Mono";

  GrownArrays grown;
  if (!grown.Make(*this, static_cast<uint32_t>(planeCount), static_cast<uint32_t>(sampleCount)))
    return;
  for (uint32_t i = 0; i < otherCount; ++i) {
    SKvPicturePlaneDesc& plane = grown.planes[uiCount + i];
    plane = other.sPlane[i];
    // Appended planes index the other list's sample settings, shifted past this list's. E.g. with
    // 2 own samples, index 1 becomes 3. With fewer than 2 samples in all, every index becomes 0;
    // an index past the end is clamped to the last.
    const uint64_t index = uint64_t{plane.uiSampleIndex} + uiSampleCount;
    plane.uiSampleIndex =
        sampleCount < 2 ? 0 : static_cast<uint32_t>(index < sampleCount ? index : sampleCount - 1);
  }
  // Only the copy of the other list's unnamed mono plane is renamed; other itself is not changed.
  if (otherMono) grown.planes[uiCount].sDescription = L"Mono";

  const uint32_t ownCount = uiCount;
  ReleaseArrays();
  sPlane = grown.planes;
  sSampleSetting = grown.samples;
  uiCount = ownCount + otherCount;
  uiSampleCount = static_cast<uint32_t>(sampleCount);
  uiCompCount = static_cast<uint32_t>(compCount);
}

uint32_t SKvPicturePlanes::AppendSelected(const SKvPicturePlanes& src,
                                          const CKvRangeMask& components) {
  auto selected = [&components](uint64_t c) {
    // Component numbers past 32 bits are never selected.
    return c <= UINT32_MAX && components.IsSet(static_cast<uint32_t>(c));
  };

  // Counting pass: what each source plane adds, and a new sample slot for
  // each sample index first met among the planes that add something.
  std::vector<Addition> additions;
  std::map<uint32_t, uint32_t> slots;  // src sample index -> slot in this list
  uint64_t addedComponents = 0;
  uint64_t first = 0;
  // Growing the vector or the map can throw bad_alloc; nothing of this list has changed then, so
  // the plane count is returned as it was.
  try {
    for (uint32_t p = 0; src.sPlane && p < src.uiCount; ++p) {
      const SKvPicturePlaneDesc& plane = src.sPlane[p];
      const size_t before = additions.size();
      // A range past the set's size cannot be wholly selected; otherwise the
      // check stays within the set.
      bool whole = first + plane.uiCompCount <= components.GetSize();
      for (uint64_t c = first; whole && c < first + plane.uiCompCount; ++c) whole = selected(c);
      if (whole) {
        additions.push_back({p, -1});
        addedComponents += plane.uiCompCount;
      } else {
        // Only the first three components of a partly selected plane can be split off; e.g. a
        // colour plane numbered 0 to 2, with 0 and 2 selected, adds a Blue plane and a Red plane.
        const uint32_t split = plane.uiCompCount < 3 ? plane.uiCompCount : 3;
        for (uint32_t k = 0; k < split; ++k) {
          if (!selected(first + k)) continue;
          additions.push_back({p, static_cast<int32_t>(k)});
          ++addedComponents;
        }
      }
      // Slots are numbered after this list's samples in the order they are first met; e.g. with 1
      // own sample, source indices 2 then 0 get slots 1 and 2. Planes that add nothing, or whose
      // index is out of range, take no slot.
      if (additions.size() > before && plane.uiSampleIndex < src.uiSampleCount &&
          !slots.count(plane.uiSampleIndex))
        slots.emplace(plane.uiSampleIndex, static_cast<uint32_t>(uiSampleCount + slots.size()));
      first += plane.uiCompCount;
    }
  } catch (const std::bad_alloc&) {
    return uiCount;
  }
  if (additions.empty()) return uiCount;
  const uint64_t planeCount = uint64_t{uiCount} + additions.size();
  const uint64_t sampleCount = uint64_t{uiSampleCount} + slots.size();
  const uint64_t compCount = uint64_t{uiCompCount} + addedComponents;
  if (planeCount > UINT32_MAX || sampleCount > UINT32_MAX || compCount > UINT32_MAX) return uiCount;

  if (IsUnnamedMono(*this)) sPlane[0].sDescription = L"Mono";
  GrownArrays grown;
  if (!grown.Make(*this, static_cast<uint32_t>(planeCount), static_cast<uint32_t>(sampleCount)))
    return uiCount;

  // Appending pass.
  static constexpr uint32_t kSplitColors[3] = {0xFF0000, 0xFF00, 0xFF};
  static constexpr const wchar_t* kSplitNames[3] = {L"Blue", L"Green", L"Red"};
  for (size_t i = 0; i < additions.size(); ++i) {
    const Addition& addition = additions[i];
    const SKvPicturePlaneDesc& source = src.sPlane[addition.source];
    SKvPicturePlaneDesc& plane = grown.planes[uiCount + i];
    // The whole source plane is copied first; a split component then overrides its count, colour
    // and name.
    plane = source;
    if (addition.component >= 0) {
      plane.uiCompCount = 1;
      plane.uiColor = kSplitColors[addition.component];
      plane.sDescription = kSplitNames[addition.component];
    }
    const auto slot = slots.find(source.uiSampleIndex);
    // A plane whose source sample index is out of range keeps the source's index unchanged.
    if (source.uiSampleIndex < src.uiSampleCount && slot != slots.end())
      plane.uiSampleIndex = slot->second < sampleCount ? slot->second : 0;
  }
  // Only the first appended plane is renamed, and only when src is itself a single unnamed mono
  // plane.
  if (IsUnnamedMono(src)) grown.planes[uiCount].sDescription = L"Mono";

  ReleaseArrays();
  sPlane = grown.planes;
  sSampleSetting = grown.samples;
  uiCount = static_cast<uint32_t>(planeCount);
  uiSampleCount = static_cast<uint32_t>(sampleCount);
  uiCompCount = static_cast<uint32_t>(compCount);
  return uiCount;
}
