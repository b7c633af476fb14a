#pragma once

#include "lut/recursive_mutex.h"

#include <cstdint>

class CKvRangeMask;
struct SKvLutParam;

// Number of per-component entries of a LUT parameters record. Component
// counts stored with the parameters may be larger (up to 255); operations
// only ever look at the first 192 components.
constexpr uint32_t KV_LUT_MAX_COMPONENTS = 192;

// Spectral colour modes.
enum : uint32_t {
  KV_SPECTRAL_TRUE_COLOR = 0,
  KV_SPECTRAL_CUSTOM_COLORS = 1,
  KV_SPECTRAL_GROUPED_COLORS = 2,
  KV_SPECTRAL_GRAY_SCALE = 3,
};

// How the spectral components (one per wavelength band) of a picture are
// coloured and weighted; embedded in every SKvLutParam. Groups (grouped mode)
// and colour nodes (custom-colour mode) share the per-group arrays; the group
// of a component is its uiGroup in the owning record's sCompLutParam.
//
// The per-group arrays (offset and gain slots 1 and 2, both colour arrays)
// either all exist with m_uiGroupAlloc entries or are all null with
// m_uiGroupAlloc 0. m_uiGroupCount may exceed m_uiGroupAlloc when read from
// stored data; the operations never index past m_uiGroupAlloc. Colours are
// 0x00BBGGRR with a flag byte on top (grouped colours: set = group off).
//
// Every operation except ResizeGroups and GetSpectralColorMode takes
// m_csLock; the lock is recursive, so they may call each other.
struct SKvLUTDataSpectral {
  SKvLUTDataSpectral();
  SKvLUTDataSpectral(const SKvLUTDataSpectral& other);
  ~SKvLUTDataSpectral();
  // Copies everything but m_pLutParam, which the owning record sets.
  SKvLUTDataSpectral& operator=(const SKvLUTDataSpectral& other);

  // Per-group arrays hold count entries (at most KV_LUT_MAX_COMPONENTS; a
  // larger count is cut to that). Kept entries keep their values, new ones
  // get offset 0.0, gain 1.0 and colour blue; a first allocation gives groups
  // 0..2 blue, green and red. 0, or -3 (arrays unchanged) when out of memory.
  // Takes no lock.
  int ResizeGroups(uint32_t count);
  // Counts the runs of equal uiGroup over the components and, with regroup
  // set, spreads the components evenly over min(n, 3) groups when the count
  // differs from m_uiGroupCount. ends (room for KV_LUT_MAX_COMPONENTS
  // entries) receives the last component of each group. Returns
  // m_uiGroupCount.
  uint32_t UpdateGroups(uint32_t* ends, bool regroup);

  // Offset and gain of a group in the current mode: one value for all groups
  // in modes 0 and 3, one per group in modes 1 and 2. GetGain / GetOffset
  // answer -1.0 for a group past the group count; setters ignore it.
  double GetGain(uint32_t group);
  double GetOffset(uint32_t group);
  void SetGain(uint32_t group, double value);
  void SetOffset(uint32_t group, double value);
  // Mode 1: the node's custom colour; modes 0 and 3: ignored; otherwise the
  // group's grouped colour.
  void SetColor(uint32_t group, uint32_t color);
  void ResetGainOffset();
  void ResetGroupGainOffset(uint32_t group);

  bool HasSeveralGroups(uint32_t group);
  bool CanAddGroup(uint32_t index);
  bool IsGroupEnabled(uint32_t group);
  void SetGroupEnabled(uint32_t group, bool enable);
  // Mask of size m_uiGroupCount with the enabled groups.
  void GetEnabledGroups(CKvRangeMask& groups);
  uint32_t GetEnabledGroupCount();
  // Mask of size n with the components of enabled groups.
  void GetEnabledComponents(CKvRangeMask& components);
  // Removes a group, moving the later ones down and spreading the components
  // over the rest; 0, or -9 for the last group or a group past the count.
  int RemoveGroup(uint32_t group, uint32_t* newCount);

  // One colour per spectral component into colours, at most capacity
  // entries (and at most KV_LUT_MAX_COMPONENTS); returns the number written
  // (0 when n is 0). Grouped mode: the group's colour, flagged ones dimmed
  // when dimFlagged, flag byte cleared unless keepFlag. Other modes: the
  // custom colours interpolated in HSI between nodes spread over the
  // components.
  uint32_t GetComponentColors(uint32_t* colors, uint32_t capacity, bool keepFlag, bool dimFlagged);
  // 0xFFFFFF for a component at or past n.
  uint32_t GetComponentColor(uint32_t component, bool keepFlag);
  // One offset and gain per spectral component; both arrays need room for
  // min(n, KV_LUT_MAX_COMPONENTS) entries.
  void GetComponentGainOffset(double* offsets, double* gains);
  uint32_t GetSpectralColorMode() const { return m_uiSpectralColorMode; }

  double* m_ppdOffset[4];
  double* m_ppdGain[4];
  uint32_t* m_pCustomColors;
  uint32_t* m_pGroupedColors;
  uint32_t m_uiGroupAlloc;
  uint32_t m_uiGroupCount;
  SKvLutParam* m_pLutParam;  // the record that embeds this one
  uint32_t m_uiLutNonTransmittedComponentCount;
  uint32_t m_uiSpectralColorMode;
  mutable RecursivePthreadMutex m_csLock;

 private:
  uint32_t ComponentCount() const;
  uint32_t PreparedGroupCount();
  double* ValueFor(double* const* slots, uint32_t group, uint32_t groups) const;
  void FreeGroupArrays();
  void SpreadComponents(uint32_t groups, uint32_t* ends);
  void RunIndexes(uint32_t* runs, uint32_t count) const;
};

// The colour a fraction f (0..65536) of the way from a to b in HSI space, at
// full brightness.
uint32_t KV_ColorInterpolateHSI(uint32_t a, uint32_t b, uint32_t f);
// Piecewise-linear values between count nodes at increasing positions; out
// needs positions[count - 1] + 1 entries.
void KV_InterpolateNodes(const double* values, double* out, uint32_t count,
                         const uint32_t* positions);

namespace kv::detail {

// Colours of n components spread between nodeCount (at least 2) nodes at
// evenly spaced positions, interpolated in HSI from the nodes' low 24 bits.
void SpreadNodeColors(const uint32_t* nodes, uint32_t nodeCount, uint32_t* out, uint32_t n);

}  // namespace kv::detail
