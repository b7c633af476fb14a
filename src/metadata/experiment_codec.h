#pragma once

// Encodings of the experiment loop tree: the lite-variant form of version 3
// ND2 files and the variant form ("RKvExperiment") of version 2 ND2 files and
// JPEG 2000 based files. Readers take whatever level they are given, empty
// it, and read into it; a tree deeper than KV_EXP_MAX_DEPTH is read down to
// that depth.

#include "metadata/experiment.h"

class CKvLiteVariantW;
class CKvLiteVariantR;
class CKvVariant;

// The record of a level and its sub-levels as items of the writer's current
// level; levels the writer cannot open, and those deeper than
// KV_EXP_MAX_DEPTH, are left out. Returns 0.
int KV_LiteVariantFromExperiment(CKvLiteVariantW* out, const SKvExperiment* level);
// The record at the reader's current level; missing items take their
// defaults. Returns 0.
int KV_ExperimentFromLiteVariant(SKvExperiment* level, CKvLiteVariantR* in);
// The same inside a level named "SKvExperiment"; -9 when it cannot be
// opened or is missing.
int KV_ExperimentToLiteRecord(CKvLiteVariantW* out, const SKvExperiment* level);
int KV_ExperimentFromLiteRecord(SKvExperiment* level, CKvLiteVariantR* in);

// One level without its sub-levels, and a whole tree. The writers need the
// record templates registered at library start-up.
int KV_VariantFromExperimentLevel(CKvVariant* out, const SKvExperiment* level);
int KV_VariantFromExperiment(CKvVariant* out, const SKvExperiment* level);
// -4 when `in` is not an "RKvExperiment" (the level is left untouched).
int KV_ExperimentLevelFromVariant(SKvExperiment* level, const CKvVariant* in);
int KV_ExperimentFromVariant(SKvExperiment* level, const CKvVariant* in);
