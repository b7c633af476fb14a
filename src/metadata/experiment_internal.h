#pragma once

// Helpers shared by the experiment record's set-up, copy and codecs.

#include <cstdint>

#include "metadata/experiment.h"

namespace kv::detail {

// Empties a level completely (sub-levels, loop, sub-records, tasks) so that
// a reader can fill it; texts, flags and counts are set by the reader.
void ResetLevel(SKvExperiment* level);
// A time loop (or NE period) of items time points with every other field
// at its set-up value.
void ResetTimeLoop(SKvExpTimeLoop& loop, uint32_t items);
// Releases what the loop parameters of eType own and zeroes the union.
void ReleaseLoopParams(SKvExperiment* level);
// Destroys every sub-level and NE sub-loop level below level, without
// recursion, and leaves their pointer entries null (the arrays stay).
void DestroySubLevels(SKvExperiment* level);
// Destroys the sub-level entries of an array of count pointers and frees it.
void DeleteLevelArray(SKvExperiment**& levels, uint32_t count);
// The pair of large-image descriptors, zero-filled.
SKvLIDesc* NewLargeImagePair();
// A custom loop's description text, and an array of reset autofocus records.
CKvStringW* NewText();
SKvExpAutoFocus* NewAutoFocusArray(uint32_t n);
// Gives the level a mask of exactly its uLoopPars item count: stored flags
// first, missing ones enabled. No mask for a count of 0, no stored flags, or
// a count past kMaxStoredItems. -3 when memory runs out (no mask then).
int SetItemMask(SKvExperiment* level, const uint8_t* stored, uint64_t storedCount);
// A period mask of exactly count flags in the same way (enabled past the
// stored ones); null for count 0 or no stored flags.
bool* NormalisedMask(const uint8_t* stored, uint64_t storedCount, uint32_t count);

}  // namespace kv::detail
