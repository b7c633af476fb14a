#pragma once

// Building run-length object sets from pictures and masks: connected regions
// of set pixels become objects (labelling over runs, 4- or 8-connectivity),
// label pictures become one object per value, plain runs fill run-form sets.
//
// Identifiers: labelling numbers objects 1, 2, 3 ... in the order in which
// their top-left runs are met scanning rows top to bottom, left to right;
// KV_RleBinFromLabelPicBuf numbers them in increasing label value. Every
// object starts with flags 0.
//
// Pictures are one-component; samples are bytes up to 8 bits, 16-bit words
// up to 16 bits and 32-bit words up to 32 bits. Results: 0; -3 out of
// memory (the set unchanged); -4 null argument; -9 unusable set, picture or
// mask (the set unchanged).

#include <cstdint>

#include "nd2/rle_bin.h"

struct SKvPicBuf;
struct SKvBinBuf;

// Pairs (lo, hi), lo < hi, of provisional labels that belong to one object;
// pPairs holds 2 x uiCapacity words. Starts zero; released with
// KV_RleBinFreeEquivalences.
struct SKvRleBinEquivalences {
  uint32_t uiCount;
  uint32_t uiCapacity;
  uint32_t* pPairs;
};

// Object-form set: KV_RleBinLabelPicBuf with 8-connectivity; run-form set:
// KV_RleBinRunsFromPicBuf.
int KV_RleBinFromPicBuf(SKvRleBin* set, const SKvPicBuf* pic);
// Objects = connected regions of non-zero pixels (connectivity 4, or 8 for
// any other value) over the area common to the set's frame and the picture;
// a set of frame 0 x 0 takes the picture's.
int KV_RleBinLabelPicBuf(SKvRleBin* set, const SKvPicBuf* pic, uint32_t connectivity);
// As KV_RleBinLabelPicBuf with set pixels those equal to value.
int KV_RleBinLabelPicBufValue(SKvRleBin* set, const SKvPicBuf* pic, uint32_t value,
                              uint32_t connectivity);
// One object per distinct non-zero value of an 8-, 16- or 32-bit label
// picture (other depths: no objects), over the whole picture.
int KV_RleBinFromLabelPicBuf(SKvRleBin* set, const SKvPicBuf* pic);
// A run-form set labelled in place into objects (8-connectivity). -9 for an
// object-form set or a row index that does not fit the runs.
int KV_RleBinLabelRuns(SKvRleBin* set);
// The set becomes a run-form set of the picture's frame holding its runs.
int KV_RleBinRunsFromPicBuf(SKvRleBin* set, const SKvPicBuf* pic);
// Append the runs of non-zero pixels of one row of uiWidth pixels as row y
// of a run-form set (whose row entry y is zero before its first row). -9 for
// an object-form set or y outside the frame; -3 when the runs cannot grow.
int KV_RleBinAddRow8(SKvRleBin* set, uint32_t y, const uint8_t* row);
int KV_RleBinAddRow16(SKvRleBin* set, uint32_t y, const uint16_t* row);

// Object-form set: KV_RleBinLabelBinBuf; run-form: KV_RleBinRunsFromBinBuf.
int KV_RleBinFromBinBuf(SKvRleBin* set, const SKvBinBuf* mask);
int KV_RleBinLabelBinBuf(SKvRleBin* set, const SKvBinBuf* mask);
int KV_RleBinRunsFromBinBuf(SKvRleBin* set, const SKvBinBuf* mask);
// One object (identifier 0) of every set pixel of the mask, connected or not,
// as a library block in *obj (an old *obj is released).
int KV_RleBinObjectFromBinBuf(SKvRleBinObject** obj, const SKvBinBuf* mask);
// Pixels from x on in row y equal to pixel x (x included); 0 outside.
uint32_t KV_RleBinEqualRunLength(const SKvPicBuf* pic, uint32_t y, uint32_t x);

// The steps labelling shares.
//
// Provisional labels for the runs of row `row` from those of previousRow:
// a run touching runs above takes the smallest of their labels (pairs of
// different labels are recorded), one touching none takes nextLabel. Runs of
// both rows are in increasing x. Returns the next free label, 0 when the
// pairs cannot grow.
uint32_t KV_RleBinMergeRows(SKvRleBinEquivalences* eq, uint32_t nextLabel, SKvRleBinRun* runs,
                            const SKvRleBinRowIndex* rows, uint32_t row, uint32_t previousRow,
                            int32_t connectivity);
// Records that a and b belong together. 0; -3 when the pairs cannot grow.
int KV_RleBinAddEquivalence(SKvRleBinEquivalences* eq, uint32_t a, uint32_t b);
// Every run's label becomes the smallest label of its object. 0 or -3.
int KV_RleBinResolveLabels(SKvRleBinEquivalences* eq, uint32_t runCount, SKvRleBinRun* runs);
void KV_RleBinFreeEquivalences(SKvRleBinEquivalences* eq);
// Append a new one-run object (identifier = new count) / a run to the last
// object, growing the object block. *capacity (when given) receives the
// block's size. 0; -3 when the block cannot grow; -9 without a last object.
int KV_RleBinNewObject(SKvRleBin* set, const SKvRleBinRun* run, uint32_t* capacity);
int KV_RleBinAppendRun(SKvRleBin* set, const SKvRleBinRun* run, uint32_t* capacity);
