#pragma once

// The sequence index of a set of loop positions: the document, its views and
// every window that walks one loop form the index by this one rule.

#include <cstdint>
#include <vector>

struct NDLoopData;

// The innermost loop varies fastest; loops of size 0 (spectral and other
// levels that take no part in positions) are skipped. When loopIndex names a
// loop, that loop stands at position instead of its own. Sizes and positions
// come from files and other documents: the index is formed in 64 bits and
// held to 0..INT32_MAX.
int32_t SequenceIndexOfLoops(const std::vector<NDLoopData>& loops, int32_t loopIndex = -1,
                             int32_t position = 0);
