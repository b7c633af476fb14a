// Construction, copying, group sizing and per-group values of the spectral
// LUT data.
#include "lut/lut_data_spectral.h"

#include "base/memory.h"
#include "base/result_codes.h"
#include "lut/lut_param.h"
#include "lut/range_mask.h"

#include <algorithm>
#include <mutex>

namespace {

using Guard = std::lock_guard<RecursivePthreadMutex>;

// Indexed by group for at most kRegroupMax groups, both on a first allocation of the group arrays
// and when UpdateGroups regroups.
constexpr uint32_t kDefaultGroupColors[3] = {0xFF0000, 0x00FF00, 0x0000FF};  // blue, green, red
constexpr uint32_t kNewGroupColor = 0xFF0000;
// The top byte of a colour; IsGroupEnabled and the enabled counts read it only from the grouped
// colours, where a set bit marks the group off.
constexpr uint32_t kFlagMask = 0xFF000000;
// Cap on the group count UpdateGroups spreads the components over, and on how many groups get
// kDefaultGroupColors.
constexpr uint32_t kRegroupMax = 3;

// Returns null on a failed allocation without writing; callers such as operator= and ValueFor's
// users check the slot pointer before dereferencing it.
double* NewValue(double v) {
  auto* p = static_cast<double*>(KV_Alloc(0, sizeof(double)));
  if (p) *p = v;
  return p;
}

// The count is widened to 64 bits before multiplying, so n x sizeof(T) cannot wrap in 32 bits;
// entries start zeroed.
template <typename T>
T* NewArray(uint32_t n) {
  return static_cast<T*>(KV_Alloc(KV_ALLOC_ZERO, static_cast<uint64_t>(n) * sizeof(T)));
}

// The first keep entries from old, the rest fill.
template <typename T>
void FillFrom(T* dst, const T* old, uint32_t keep, uint32_t count, T fill) {
  // old is read only for i < keep, so it may be null when keep is 0, as on a first allocation.
  for (uint32_t i = 0; i < count; ++i) dst[i] = i < keep ? old[i] : fill;
}

// Shifts entries from+1 .. count-1 down one place; entry count-1 keeps its value. Example: from 1,
// count 3 gives a[1] = a[2] and a[2] unchanged.
template <typename T>
void MoveDown(T* a, uint32_t from, uint32_t count) {
  for (uint32_t g = from; g + 1 < count; ++g) a[g] = a[g + 1];
}

// Modes 0 and 3 keep one shared offset and gain in their own slot, used for every group.
bool IsSingleValueMode(uint32_t mode) {
  return mode == KV_SPECTRAL_TRUE_COLOR || mode == KV_SPECTRAL_GRAY_SCALE;
}
// Modes 1 and 2 index a per-group array held in their slot.
bool IsGroupArrayMode(uint32_t mode) {
  return mode == KV_SPECTRAL_CUSTOM_COLORS || mode == KV_SPECTRAL_GROUPED_COLORS;
}

}  // namespace

// The group count starts at 3 while the per-group arrays stay null; they are allocated on demand,
// by PreparedGroupCount through ResizeGroups.
SKvLUTDataSpectral::SKvLUTDataSpectral()
    : m_ppdOffset{},
      m_ppdGain{},
      m_pCustomColors(nullptr),
      m_pGroupedColors(nullptr),
      m_uiGroupAlloc(0),
      m_uiGroupCount(3),
      m_pLutParam(nullptr),
      m_uiLutNonTransmittedComponentCount(0),
      m_uiSpectralColorMode(KV_SPECTRAL_TRUE_COLOR) {
  Guard guard(m_csLock);
  // A failed allocation leaves the slot null, so GetGain / GetOffset answer -1.0 and the setters
  // do nothing for that mode.
  for (uint32_t slot : {KV_SPECTRAL_TRUE_COLOR, KV_SPECTRAL_GRAY_SCALE}) {
    m_ppdOffset[slot] = NewValue(0.0);
    m_ppdGain[slot] = NewValue(1.0);
  }
}

// Delegating first allocates the single-value slots, so the assignment copies values into existing
// storage; m_pLutParam stays null.
SKvLUTDataSpectral::SKvLUTDataSpectral(const SKvLUTDataSpectral& other) : SKvLUTDataSpectral() {
  *this = other;
}

SKvLUTDataSpectral::~SKvLUTDataSpectral() {
  Guard guard(m_csLock);
  for (uint32_t slot = 0; slot < 4; ++slot) {
    KV_Free(m_ppdOffset[slot]);
    KV_Free(m_ppdGain[slot]);
  }
  KV_Free(m_pCustomColors);
  KV_Free(m_pGroupedColors);
}

// Restores the rule that the per-group arrays are all null with m_uiGroupAlloc 0; slots 0 and 3
// are left alone. Takes no lock, so callers hold it.
void SKvLUTDataSpectral::FreeGroupArrays() {
  for (uint32_t mode : {KV_SPECTRAL_CUSTOM_COLORS, KV_SPECTRAL_GROUPED_COLORS}) {
    KV_Free(m_ppdOffset[mode]);
    KV_Free(m_ppdGain[mode]);
    m_ppdOffset[mode] = m_ppdGain[mode] = nullptr;
  }
  KV_Free(m_pCustomColors);
  KV_Free(m_pGroupedColors);
  m_pCustomColors = m_pGroupedColors = nullptr;
  m_uiGroupAlloc = 0;
}

// Only this object's lock is taken; other is read without its lock.
SKvLUTDataSpectral& SKvLUTDataSpectral::operator=(const SKvLUTDataSpectral& other) {
  if (this == &other) return *this;
  Guard guard(m_csLock);
  m_uiLutNonTransmittedComponentCount = other.m_uiLutNonTransmittedComponentCount;
  m_uiGroupCount = other.m_uiGroupCount;
  m_uiSpectralColorMode = other.m_uiSpectralColorMode;
  // Reallocates when the sizes differ or nothing is allocated yet; ResizeGroups fills defaults
  // that the copy below overwrites, and on failure the arrays end all null so that copy is
  // skipped.
  if (m_uiGroupAlloc != other.m_uiGroupAlloc || !m_pGroupedColors) {
    FreeGroupArrays();
    if (other.m_uiGroupAlloc && other.m_pGroupedColors &&
        ResizeGroups(other.m_uiGroupAlloc) != KV_OK)
      FreeGroupArrays();
  }
  // Single-value slots are copied by value, never by pointer; a null slot on either side skips
  // that copy.
  for (uint32_t slot : {KV_SPECTRAL_TRUE_COLOR, KV_SPECTRAL_GRAY_SCALE}) {
    if (m_ppdOffset[slot] && other.m_ppdOffset[slot]) *m_ppdOffset[slot] = *other.m_ppdOffset[slot];
    if (m_ppdGain[slot] && other.m_ppdGain[slot]) *m_ppdGain[slot] = *other.m_ppdGain[slot];
  }
  // m_uiGroupCount was copied above regardless, so after a failed allocation it may exceed
  // m_uiGroupAlloc.
  if (m_pGroupedColors && other.m_pGroupedColors && m_uiGroupAlloc == other.m_uiGroupAlloc) {
    const uint32_t n = m_uiGroupAlloc;
    for (uint32_t mode : {KV_SPECTRAL_CUSTOM_COLORS, KV_SPECTRAL_GROUPED_COLORS}) {
      std::copy_n(other.m_ppdOffset[mode], n, m_ppdOffset[mode]);
      std::copy_n(other.m_ppdGain[mode], n, m_ppdGain[mode]);
    }
    std::copy_n(other.m_pCustomColors, n, m_pCustomColors);
    std::copy_n(other.m_pGroupedColors, n, m_pGroupedColors);
  }
  return *this;
}

// All six new arrays are allocated before the old ones are touched, so an allocation failure
// leaves the object as it was. Example: 3 allocated, count 5: entries 0..2 kept, entries 3..4 get
// offset 0.0, gain 1.0 and kNewGroupColor.
int SKvLUTDataSpectral::ResizeGroups(uint32_t count) {
  count = std::min(count, KV_LUT_MAX_COMPONENTS);
  const bool exist = m_pGroupedColors != nullptr;
  if (exist && count == m_uiGroupAlloc) return KV_OK;
  if (count == 0) {
    FreeGroupArrays();
    return KV_OK;
  }
  double* offsets[2] = {NewArray<double>(count), NewArray<double>(count)};
  double* gains[2] = {NewArray<double>(count), NewArray<double>(count)};
  uint32_t* custom = NewArray<uint32_t>(count);
  uint32_t* grouped = NewArray<uint32_t>(count);
  if (!offsets[0] || !offsets[1] || !gains[0] || !gains[1] || !custom || !grouped) {
    for (void* p : {static_cast<void*>(offsets[0]), static_cast<void*>(offsets[1]),
                    static_cast<void*>(gains[0]), static_cast<void*>(gains[1]),
                    static_cast<void*>(custom), static_cast<void*>(grouped)})
      KV_Free(p);
    return KV_ERR_NO_MEMORY;
  }
  // keep is 0 when nothing exists, so FillFrom never reads the null old arrays.
  const uint32_t keep = exist ? std::min(m_uiGroupAlloc, count) : 0;
  const uint32_t modes[2] = {KV_SPECTRAL_CUSTOM_COLORS, KV_SPECTRAL_GROUPED_COLORS};
  for (int k = 0; k < 2; ++k) {
    FillFrom(offsets[k], m_ppdOffset[modes[k]], keep, count, 0.0);
    FillFrom(gains[k], m_ppdGain[modes[k]], keep, count, 1.0);
  }
  FillFrom(custom, m_pCustomColors, keep, count, kNewGroupColor);
  FillFrom(grouped, m_pGroupedColors, keep, count, kNewGroupColor);
  // A first allocation overrides kNewGroupColor for the first min(count, 3) groups; count 2
  // colours groups 0 and 1 only.
  if (!exist) {
    for (uint32_t g = 0; g < std::min(count, kRegroupMax); ++g)
      custom[g] = grouped[g] = kDefaultGroupColors[g];
  }
  // The old arrays are freed only after their entries were copied into the new ones.
  FreeGroupArrays();
  for (int k = 0; k < 2; ++k) {
    m_ppdOffset[modes[k]] = offsets[k];
    m_ppdGain[modes[k]] = gains[k];
  }
  m_pCustomColors = custom;
  m_pGroupedColors = grouped;
  m_uiGroupAlloc = count;
  return KV_OK;
}

// Spectral components whose entries exist in the owning record.
uint32_t SKvLUTDataSpectral::ComponentCount() const {
  // 0 without an owning record; capped at 192 so indexes stay inside sCompLutParam.
  return m_pLutParam ? std::min(m_uiLutNonTransmittedComponentCount, KV_LUT_MAX_COMPONENTS) : 0;
}

// Run index of each of the first count components: a run starts at 0 and
// wherever the group differs from the previous component's.
void SKvLUTDataSpectral::RunIndexes(uint32_t* runs, uint32_t count) const {
  // Needs m_pLutParam non-null. Example: groups 0,0,2,2,1 give runs 0,0,1,1,2.
  const SKvCompLutParam* comps = m_pLutParam->sCompLutParam;
  uint32_t run = 0;
  for (uint32_t c = 0; c < count; ++c) {
    if (c > 0 && comps[c].uiGroup != comps[c - 1].uiGroup) ++run;
    runs[c] = run;
  }
}

// Gives the components evenly to groups 0 .. groups-1; ends (optional)
// receives the last component of each group but the last.
void SKvLUTDataSpectral::SpreadComponents(uint32_t groups, uint32_t* ends) {
  // Component c moves to the next group once c >= (g + 1) x step. Example: n 5, groups 3, step
  // 1.67: groups 0,0,1,1,2 and ends {1, 3}; the last group's end is left to the caller.
  const uint32_t n = ComponentCount();
  if (n == 0 || groups == 0) return;
  SKvCompLutParam* comps = m_pLutParam->sCompLutParam;
  const double step = static_cast<double>(n) / groups;
  uint32_t g = 0;
  for (uint32_t c = 0; c < n; ++c) {
    // The g + 1 < groups test keeps every remaining component in the last group, so rounding never
    // makes an extra group.
    if (g + 1 < groups && c >= (g + 1) * step) {
      if (ends) ends[g] = c - 1;
      ++g;
    }
    comps[c].uiGroup = g;
  }
}

// Counts runs where uiGroup changes, not distinct values: groups 0,1,0 give 3 runs. Without
// regroup it only reports; the stored count is returned even when the runs differ.
uint32_t SKvLUTDataSpectral::UpdateGroups(uint32_t* ends, bool regroup) {
  Guard guard(m_csLock);
  const uint32_t n = ComponentCount();
  uint32_t runs = 0;
  if (n) {
    const SKvCompLutParam* comps = m_pLutParam->sCompLutParam;
    for (uint32_t c = 0; c < n; ++c) {
      if (c > 0 && comps[c].uiGroup == comps[c - 1].uiGroup) continue;
      if (ends && runs > 0) ends[runs - 1] = c - 1;
      ++runs;
    }
  }
  if (runs != m_uiGroupCount && n > 0 && regroup) {
    const uint32_t count = std::min(n, kRegroupMax);
    m_uiGroupCount = count;
    // Its result is not checked; the colour loop is bounded by m_uiGroupAlloc instead.
    ResizeGroups(count);
    for (uint32_t g = 0; g < std::min(count, m_uiGroupAlloc); ++g)
      m_pCustomColors[g] = m_pGroupedColors[g] = kDefaultGroupColors[g];
    // SpreadComponents writes ends only between groups, so ends[0] gets a value first.
    if (ends) ends[0] = 0;
    SpreadComponents(count, ends);
    runs = count;
  }
  // Closes the last run at n-1. Example: 5 components in runs 0,0,1,1,2: ends[0] = 1, ends[1] = 3,
  // then ends[2] = 4.
  if (ends && runs > 0 && n > 0) {
    if (runs == 1)
      ends[0] = n - 1;
    else if (ends[runs - 2] < n - 1)
      ends[runs - 1] = n - 1;
  }
  return m_uiGroupCount;
}

// Counts the groups and sizes the arrays to them; the result never exceeds
// the entries really allocated. The caller holds the lock.
uint32_t SKvLUTDataSpectral::PreparedGroupCount() {
  // The min covers both the 192 cap and a failed allocation: a stored count of 200 gives arrays of
  // 192 and a result of 192.
  UpdateGroups(nullptr, false);
  ResizeGroups(m_uiGroupCount);
  return std::min(m_uiGroupCount, m_uiGroupAlloc);
}

// Storage of a group's value in the current mode, or null.
double* SKvLUTDataSpectral::ValueFor(double* const* slots, uint32_t group, uint32_t groups) const {
  // The group is checked against the count even in single-value modes, where every group shares
  // one value; a mode outside 0..3 also gives null.
  if (group >= groups) return nullptr;
  const uint32_t mode = m_uiSpectralColorMode;
  if (IsSingleValueMode(mode)) return slots[mode];
  if (IsGroupArrayMode(mode)) return slots[mode] + group;
  return nullptr;
}

// -1.0 stands for no value: group past the count, unknown mode or missing slot.
double SKvLUTDataSpectral::GetGain(uint32_t group) {
  Guard guard(m_csLock);
  const double* p = ValueFor(m_ppdGain, group, PreparedGroupCount());
  return p ? *p : -1.0;
}

double SKvLUTDataSpectral::GetOffset(uint32_t group) {
  Guard guard(m_csLock);
  const double* p = ValueFor(m_ppdOffset, group, PreparedGroupCount());
  return p ? *p : -1.0;
}

void SKvLUTDataSpectral::SetGain(uint32_t group, double value) {
  Guard guard(m_csLock);
  if (double* p = ValueFor(m_ppdGain, group, PreparedGroupCount())) *p = value;
}

void SKvLUTDataSpectral::SetOffset(uint32_t group, double value) {
  Guard guard(m_csLock);
  if (double* p = ValueFor(m_ppdOffset, group, PreparedGroupCount())) *p = value;
}

// Any mode other than 0, 1 and 3 writes the grouped colour; the count check guarantees the arrays
// exist.
void SKvLUTDataSpectral::SetColor(uint32_t group, uint32_t color) {
  Guard guard(m_csLock);
  if (group >= PreparedGroupCount() || IsSingleValueMode(m_uiSpectralColorMode)) return;
  if (m_uiSpectralColorMode == KV_SPECTRAL_CUSTOM_COLORS)
    m_pCustomColors[group] = color;
  else
    m_pGroupedColors[group] = color;
}

// Resets only the current mode's values; in modes 0 and 3 that is the shared value.
void SKvLUTDataSpectral::ResetGroupGainOffset(uint32_t group) {
  Guard guard(m_csLock);
  const uint32_t groups = PreparedGroupCount();
  if (double* p = ValueFor(m_ppdOffset, group, groups)) *p = 0.0;
  if (double* p = ValueFor(m_ppdGain, group, groups)) *p = 1.0;
}

void SKvLUTDataSpectral::ResetGainOffset() {
  Guard guard(m_csLock);
  const uint32_t groups = PreparedGroupCount();
  // The recursive lock lets ResetGroupGainOffset take it again for each group.
  for (uint32_t g = 0; g < groups; ++g) ResetGroupGainOffset(g);
}

bool SKvLUTDataSpectral::HasSeveralGroups(uint32_t group) {
  Guard guard(m_csLock);
  const uint32_t groups = PreparedGroupCount();
  return groups >= 2 && groups > group;
}

// May regroup the components as a side effect. index equal to the group count means appending; a
// group fits only while groups + 1 <= components: 3 components in 3 groups give min(4, 3) = 3, so
// false.
bool SKvLUTDataSpectral::CanAddGroup(uint32_t index) {
  Guard guard(m_csLock);
  const uint32_t groups = UpdateGroups(nullptr, true);
  return index <= groups && std::min(groups + 1, ComponentCount()) != groups;
}

bool SKvLUTDataSpectral::IsGroupEnabled(uint32_t group) {
  Guard guard(m_csLock);
  return group < PreparedGroupCount() && (m_pGroupedColors[group] & kFlagMask) == 0;
}

// Both colour arrays get the flag so custom and grouped entries agree.
void SKvLUTDataSpectral::SetGroupEnabled(uint32_t group, bool enable) {
  Guard guard(m_csLock);
  if (group >= PreparedGroupCount()) return;
  for (uint32_t* colors : {m_pCustomColors, m_pGroupedColors})
    colors[group] = enable ? colors[group] & ~kFlagMask : colors[group] | kFlagMask;
}

void SKvLUTDataSpectral::GetEnabledGroups(CKvRangeMask& groups) {
  Guard guard(m_csLock);
  const uint32_t count = PreparedGroupCount();
  groups.Clear();
  groups.SetSize(count);
  for (uint32_t g = 0; g < count; ++g)
    if ((m_pGroupedColors[g] & kFlagMask) == 0) groups.Set(g, true);
}

uint32_t SKvLUTDataSpectral::GetEnabledGroupCount() {
  Guard guard(m_csLock);
  const uint32_t count = PreparedGroupCount();
  uint32_t enabled = 0;
  for (uint32_t g = 0; g < count; ++g)
    if ((m_pGroupedColors[g] & kFlagMask) == 0) ++enabled;
  return enabled;
}

// A component whose uiGroup is at or past the group count stays unset.
void SKvLUTDataSpectral::GetEnabledComponents(CKvRangeMask& components) {
  Guard guard(m_csLock);
  const uint32_t groups = PreparedGroupCount();
  const uint32_t n = ComponentCount();
  components.Clear();
  components.SetSize(n);
  for (uint32_t c = 0; c < n; ++c) {
    const uint32_t g = m_pLutParam->sCompLutParam[c].uiGroup;
    if (g < groups && (m_pGroupedColors[g] & kFlagMask) == 0) components.Set(c, true);
  }
}

// Components are spread evenly again over the remaining groups, so their earlier assignment is not
// kept. m_uiGroupCount is lowered even when ResizeGroups fails.
int SKvLUTDataSpectral::RemoveGroup(uint32_t group, uint32_t* newCount) {
  Guard guard(m_csLock);
  const uint32_t groups = PreparedGroupCount();
  if (groups < 2 || group >= groups) return KV_ERR_INVALID_DATA;
  for (uint32_t mode : {KV_SPECTRAL_CUSTOM_COLORS, KV_SPECTRAL_GROUPED_COLORS}) {
    MoveDown(m_ppdOffset[mode], group, groups);
    MoveDown(m_ppdGain[mode], group, groups);
  }
  MoveDown(m_pCustomColors, group, groups);
  MoveDown(m_pGroupedColors, group, groups);
  const uint32_t remaining = groups - 1;
  ResizeGroups(remaining);  // keeps the first entries; on failure the arrays stay larger
  SpreadComponents(remaining, nullptr);
  m_uiGroupCount = remaining;
  if (newCount) *newCount = remaining;
  return KV_OK;
}
