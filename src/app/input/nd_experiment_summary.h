#pragma once

// The loop summary of an opened file: the first levels of its experiment
// tree along the first branch, with the sizes shown for them. Filled once at
// open.

#include <array>
#include <cstdint>

// Levels the summary describes; deeper levels of a tree are left out.
constexpr int32_t kNDSummaryMaxLevels = 4;

struct NDExperimentSummary {
  // Per level, outermost first: 1 time, 2 Z stack, 3 spectral (size 0),
  // 4 XY positions, 0 any other type.
  std::array<int32_t, kNDSummaryMaxLevels> loopType{};
  // Items shown per level (the matching size below; 0 for types 0 and 3).
  std::array<int32_t, kNDSummaryMaxLevels> loopSize{};
  int32_t loopsCount = 0;  // levels described, at most kNDSummaryMaxLevels
  int32_t timeLoopSize = 0;
  int32_t zStackLoopSize = 0;  // planes of the tallest Z stack of the tree
  int32_t multipointLoopSize = 0;
  double zStep = 0.0;  // in the unit of the experiment record
  uint32_t zHomeIndex = 0;
};
