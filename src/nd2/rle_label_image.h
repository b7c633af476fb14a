#pragma once

// Label images to objects: object n of the set holds every pixel of value n
// of a one-component 8-, 16- or 32-bit label picture, for n = 1 up to a
// label count, touching or not. A collector sorts the runs of the picture
// into one list per label in one pass; a builder writes one object per list
// into a single block sized in advance.

#include <cstdint>
#include <vector>

#include "nd2/rle_bin.h"

struct SKvPicBuf;

struct SKvRleLabelRun {
  uint32_t uiX;
  uint32_t uiY;
  uint32_t uiLength;
};

// The runs of one label in row order (within a row in increasing x).
struct SKvRleLabelRuns {
  std::vector<SKvRleLabelRun> vectRuns;  // always uiCapacity entries
  uint32_t uiLastY;                      // y of the last row with a run; 0xFFFFFFFF at first
  uint32_t uiRowCount;                   // distinct rows seen
  uint32_t uiGrowStep;
  uint32_t uiCapacity;
  uint32_t uiRunCount;                   // entries in use
};

struct SKvRleLabelCollector {
  uint32_t uiWidth;
  uint32_t uiHeight;
  std::vector<SKvRleLabelRuns> vectLabels;  // index = label value; entry 0 stays empty
};

// One object per label 1 .. labelCount (objects of labels without pixels have
// no rows and the box 0x7FFFFFFF / -2147483648); pixel values above the
// count are background. The set becomes object form. 0; 0 without work for a
// null set; -4 for null labels or a depth other than 8, 16 or 32 bits (the
// set unchanged); -9 for a picture that is not one component or whose rows
// do not fit its block; -3 out of memory (the set then holds no objects).
int KV_RleBinFromLabelImage(SKvRleBin* set, const SKvPicBuf* labels, uint32_t labelCount);

// labelCount + 1 empty lists with room for initialRuns runs each, growing by
// growStep (at least 1) runs. 0; -3 out of memory or for labelCount
// 0xFFFFFFFF.
int KV_RleLabelCollectorInit(SKvRleLabelCollector* collector, uint32_t labelCount,
                             uint32_t initialRuns, uint32_t growStep);
// Sort the maximal stretches of one non-zero value of each row into the
// lists of their values (values without a list are skipped). 0; -3; -4 for a
// null argument; -9 for a picture whose rows do not fit its block.
int KV_RleLabelCollect8(SKvRleLabelCollector* collector, const SKvPicBuf* pic);
int KV_RleLabelCollect16(SKvRleLabelCollector* collector, const SKvPicBuf* pic);
int KV_RleLabelCollect32(SKvRleLabelCollector* collector, const SKvPicBuf* pic);
// One object per list 1 .. count into the set (identifier = label). 0; -3
// when the block cannot be had or would pass 32-bit sizes; -4 for null.
int KV_RleBinBuildFromCollector(const SKvRleLabelCollector* collector, SKvRleBin* set);
// Writes one object (identifier left to the caller, flags 0, zero caller
// bytes) from a label's runs at out, which has room for its size: userBytes
// + 36 + 8 x (runs + rows). Returns the address after it.
uint8_t* KV_RleBinObjectFromRuns(const SKvRleLabelRuns* runs, SKvRleBinObject* out,
                                 uint32_t userBytes);
// Adds one run to the separately allocated object of its label
// (objects[label], capacities[label] its block size; created on the first
// run), keeping rows in order of arrival and the box up to date. Returns the
// object, or null when its block cannot grow (the old block stays).
SKvRleBinObject* KV_RleBinAddRunToLabel(SKvRleBinObject** objects, uint32_t* capacities,
                                        uint32_t label, uint32_t y, uint32_t x, uint32_t length,
                                        uint32_t userBytes);
