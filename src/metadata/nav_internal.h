#pragma once

// Shared pieces of the experiment navigation: sub-level lists, repetition
// patterns, NE periods, enabled items and overflow-checked arithmetic.
// Frame counts are 64-bit; kTooMany stands for a count that does not fit.

#include <cstdint>

#include "metadata/experiment.h"

namespace kv::detail {

constexpr uint64_t kTooMany = UINT64_MAX;

inline uint64_t SatAdd(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? kTooMany : r;
}
inline uint64_t SatMul(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? kTooMany : r;
}
inline uint32_t ClampU32(uint64_t v) {
  return v > UINT32_MAX ? UINT32_MAX : uint32_t(v);
}
// a / b and a % b; 32-bit division (several times faster) when both fit.
inline void DivMod(uint64_t a, uint64_t b, uint64_t* q, uint64_t* r) {
  if ((a | b) <= UINT32_MAX) {
    *q = uint32_t(a) / uint32_t(b);
    *r = uint32_t(a) % uint32_t(b);
  } else {
    *q = a / b;
    *r = a % b;
  }
}

// A list of sub-levels: a level's own, or one NE period's definition. A
// count without an array is an empty list.
struct LevelList {
  SKvExperiment* const* levels = nullptr;
  uint32_t count = 0;

  SKvExperiment* operator[](uint32_t i) const { return levels[i]; }
  bool HasNull() const {
    for (uint32_t i = 0; i < count; ++i)
      if (!levels[i]) return true;
    return false;
  }
  // Sum of the repeat counts; 0 for an empty list or one with a null entry.
  uint64_t RepeatSum() const;
};

inline LevelList SubLevels(const SKvExperiment* level) {
  if (!level || !level->ppNextLevelEx) return {};
  return {level->ppNextLevelEx, level->uiNextLevelCount};
}
// The pattern length R of a level's own sub-levels: the repeat sum, 1 when
// that is 0, and 0 without sub-levels or with a null entry.
uint64_t PatternLength(const LevelList& subs);

inline bool IsNETime(const SKvExperiment* level) {
  return level && level->eType == KV_EXP_NE_TIME;
}
// An NE time loop with pSubLoops.
inline bool HasPeriodLevels(const SKvExperiment* level) {
  return IsNETime(level) && level->uLoopPars.sNETimeLoop.pSubLoops;
}
// NE periods: their number (0 without period records), whether one is
// enabled, and its candidates and their pattern length (the period's
// definition with R', or the level's own sub-levels with R).
inline uint32_t PeriodCount(const SKvExperiment* level) {
  const SKvExpNETimeLoop& ne = level->uLoopPars.sNETimeLoop;
  return ne.pPeriod ? ne.uiPeriodCount : 0;
}
inline bool PeriodEnabled(const SKvExperiment* level, uint32_t period) {
  const bool* valid = level->uLoopPars.sNETimeLoop.pPeriodValid;
  return !valid || valid[period];
}
LevelList PeriodCandidates(const SKvExperiment* level, uint32_t period, uint64_t* pattern);

// Disabled items among [first, last) that lie within the level's items.
uint64_t MaskedOut(const SKvExperiment* level, uint64_t first, uint64_t last);
inline uint64_t DisabledIn(const SKvExperiment* level, uint64_t first, uint64_t last) {
  return level->pItemValid ? MaskedOut(level, first, last) : 0;
}
uint64_t EnabledCount(const SKvExperiment* level);  // NE: the enabled periods' items

// The sub-level that item uses; null when there is none.
const SKvExperiment* NextLevel(const SKvExperiment* level, uint32_t item);
// The first of a spectral level's enabled channels whose sub-level has the
// most items (0 when there is none).
uint32_t LargestChannel(const SKvExperiment* level);
// Frames of sub-trees already counted during one walk (each walk makes its
// own): a walk down a branch meets the same sub-trees at every level.
class FrameMemo {
 public:
  bool Find(const SKvExperiment* level, uint64_t* frames) const {
    for (uint32_t i = 0; i < m_count; ++i)
      if (m_levels[i] == level) return *frames = m_frames[i], true;
    return false;
  }
  void Note(const SKvExperiment* level, uint64_t frames) {
    if (m_count == kSize) return;
    m_levels[m_count] = level;
    m_frames[m_count++] = frames;
  }

 private:
  static constexpr uint32_t kSize = 16;
  const SKvExperiment* m_levels[kSize];
  uint64_t m_frames[kSize];
  uint32_t m_count = 0;
};

// Frames of the sub-tree under and including level, kTooMany when they do
// not fit 64 bits.
uint64_t Frames(const SKvExperiment* level, FrameMemo* memo = nullptr);
// Frames of each entry of a sub-level list, computed once per walk step;
// all of them `same` when that is not 0. Null entries hold none.
class SubFrames {
 public:
  SubFrames(const LevelList& subs, uint64_t same = 0, FrameMemo* memo = nullptr);
  uint64_t operator[](uint32_t k) const { return k < kCached ? m_frames[k] : Compute(k); }

 private:
  static constexpr uint32_t kCached = 8;
  uint64_t Compute(uint32_t k) const;

  LevelList m_subs;
  uint64_t m_same;
  FrameMemo* m_memo;
  uint64_t m_frames[kCached];
};
// Frames of the first x items of a level (or NE period) whose items run
// through the list's repetition pattern; kTooMany when an entry is null
// (the pattern is not known).
uint64_t FramesBefore(const LevelList& subs, const SubFrames& frames, uint64_t x);
// Largest Z-stack count below and including level, with its home index.
uint32_t MaxZCount(const SKvExperiment* level, uint32_t* home);
// Sequence index of loop indexes; 0, -4 or -9 (also for an index that does
// not fit 32 bits).
int SequenceIndex(const SKvExperiment* root, const uint32_t* indexes, uint32_t levelCount,
                  uint32_t* outSeq);

}  // namespace kv::detail
