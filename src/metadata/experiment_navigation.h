#pragma once

// Navigation of the experiment loop tree: between a file's sequence index
// (frames in storage order) and the loop indexes along one branch (one item
// index per level, root first), frame and item counts, loop lookup along a
// path, the tallest Z stack, camera names, the large-image descriptor, and
// the two edits: fitting a tree to a number of stored frames and inserting a
// level.
//
// Indexes past a level's item count are accepted where the walk has no use
// for the count (a time loop's open end, the leaf level), as files still
// being written need. Counts and indexes are computed in 64 bits; a result
// that does not fit its 32-bit output fails instead of wrapping. A path or
// index array is read only up to the length given.

#include <cstdint>

#include "base/kv_string.h"
#include "metadata/experiment.h"

struct SKvLIDesc;

// The callback of KV_ExpVisitLevels; a non-zero result stops the visit.
using KvExpVisitCallback = int32_t (*)(const SKvExperiment* level, uint32_t depth, void* context);

const SKvExperiment* KV_ExpGetNextLevel(const SKvExperiment* level, uint32_t item);
const SKvExperiment* KV_ExpNextLevel(const SKvExperiment* level, uint32_t item);

// 0 found once, -100 found on several levels (outputs: the first), -13 not
// found, -4 null root.
int KV_ExpFindLoop(const SKvExperiment* root, uint32_t eType, const uint32_t* path,
                   uint32_t pathLength, uint32_t* outDepth, SKvExperiment** outLevel);
int KV_ExpGetLoopCount(const SKvExperiment* root, uint32_t eType, const uint32_t* path,
                       uint32_t pathLength, uint32_t* outCount);
uint32_t KV_ExpGetXYPosCount(const SKvExperiment* root, const uint32_t* path,
                             uint32_t pathLength);
uint32_t KV_ExpGetCustomLoopCount(const SKvExperiment* root, const uint32_t* path,
                                  uint32_t pathLength);
uint32_t KV_ExpGetTimeCount(const SKvExperiment* root, const uint32_t* path, uint32_t pathLength);

uint32_t KV_ExpGetValidCount(const SKvExperiment* level);
uint32_t KV_ExpGetLoopSize(const SKvExperiment* level);
int KV_ExpGetLoopSizeAtDepth(const SKvExperiment* root, uint32_t depth, const uint32_t* path,
                             uint32_t pathLength, uint32_t* outCount);
uint32_t KV_ExpGetLevelCount(const SKvExperiment* root);
// Frames of the sub-tree; 0xFFFFFFFF when there are more.
uint32_t KV_ExpGetSequenceCount(const SKvExperiment* level);

int KV_ExpGetSequenceIndex(const SKvExperiment* root, const uint32_t* indexes,
                           uint32_t levelCount, uint32_t* outSeq);
// *ioLevelCount: the capacity of outIndexes on entry, the number of levels
// on return. outIndexes null: only the number of levels (0). -4 for an
// index array without capacity, a capacity below the number of levels or a
// missing level; -9 for a sequence index beyond the frames.
int KV_ExpGetLoopIndexes(const SKvExperiment* root, uint32_t seqIndex, uint32_t* outIndexes,
                         uint32_t* ioLevelCount);

int KV_ExpVisitLevels(const SKvExperiment* level, KvExpVisitCallback callback, void* context,
                      uint32_t depth);
bool KV_ExpIsSingleBranch(const SKvExperiment* root);
uint32_t KV_ExpGetMaxZCount(const SKvExperiment* root, uint32_t* outHomeIndex);
int KV_ExpGetZHomeSeqIndex(const SKvExperiment* root, uint32_t* outSeq);
uint32_t KV_ExpGetCameraNames(const SKvExperiment* root, CKvStringW* first, CKvStringW* second,
                              bool* merged);
int KV_ExpGetLargeImageDesc(const SKvExperiment* root, SKvLIDesc* out, const wchar_t* camera);

// Fits the level's item counts (not its sub-levels') to seqCount frames.
int KV_ExpSetSequenceCount(SKvExperiment* level, uint32_t seqCount);
// Inserts level at depth (0: the new root); the tree takes it over. -3 when
// memory runs out.
int KV_ExpInsertLevel(SKvExperiment** root, SKvExperiment* level, uint32_t depth);
