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
inline uint32_t ClampU32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : uint32_t(v); }

// A list of sub-levels: a level's own, or one NE period's definition. A
// count without an array is an empty list.
struct LevelList {
  SKvExperiment* const* levels = nullptr;
  uint32_t count = 0;

  SKvExperiment* operator[](uint32_t i) const { return levels[i]; }
  bool HasNull() const;
  // Sum of the repeat counts; 0 for an empty list or one with a null entry.
  uint64_t RepeatSum() const;
};

LevelList SubLevels(const SKvExperiment* level);
// The pattern length R of a level's own sub-levels: the repeat sum, 1 when
// that is 0, and 0 without sub-levels or with a null entry.
uint64_t PatternLength(const LevelList& subs);

bool IsNETime(const SKvExperiment* level);
bool HasPeriodLevels(const SKvExperiment* level);  // an NE time loop with pSubLoops
// NE periods: their number (0 without period records), whether one is
// enabled, and its candidates and their pattern length (the period's
// definition with R', or the level's own sub-levels with R).
uint32_t PeriodCount(const SKvExperiment* level);
bool PeriodEnabled(const SKvExperiment* level, uint32_t period);
LevelList PeriodCandidates(const SKvExperiment* level, uint32_t period, uint64_t* pattern);

// Items of a level enabled by its mask (every item without one).
bool ItemEnabled(const SKvExperiment* level, uint64_t item);
// Disabled items among [first, last) that lie within the level's items.
uint64_t DisabledIn(const SKvExperiment* level, uint64_t first, uint64_t last);
uint64_t EnabledCount(const SKvExperiment* level);  // NE: the enabled periods' items

// The sub-level that item uses; null when there is none.
const SKvExperiment* NextLevel(const SKvExperiment* level, uint32_t item);
// The first of a spectral level's enabled channels whose sub-level has the
// most items (0 when there is none).
uint32_t LargestChannel(const SKvExperiment* level);
// Frames of the sub-tree under and including level, kTooMany when they do
// not fit 64 bits.
uint64_t Frames(const SKvExperiment* level);
// Largest Z-stack count below and including level, with its home index.
uint32_t MaxZCount(const SKvExperiment* level, uint32_t* home);
// Sequence index of loop indexes; 0, -4 or -9 (also for an index that does
// not fit 32 bits).
int SequenceIndex(const SKvExperiment* root, const uint32_t* indexes, uint32_t levelCount,
                  uint32_t* outSeq);

}  // namespace kv::detail
