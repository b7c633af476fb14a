#pragma once

// Operations that read or combine histograms (SKvHisto, lut/histo.h): limits
// of the occupied range, the mean bin, multi-level Otsu thresholds, repair
// of histograms of stretched data, the histogram of a float picture, copying
// and adding, and the share of each component in the signal energy.
//
// Both bin widths are served; sums are formed in 64 bits. max below is
// 2^uiBpc - 1, the last bin; the block of component c is ppHistoComps[c].
// A record without bins of the shape its fields describe gives -9.

#include <cstdint>

struct SKvHisto;
struct SKvFloatPicBuf;

// Per component, each only when its array is given and its count is above 0:
// lows[c] = the first bin (upward) whose count is at least lowCount, else max;
// highs[c] = the last bin (downward) whose count is at least highCount,
// else 0. -4 for a null record or both arrays null.
int KV_HistoGetLimitsByCount(const SKvHisto* histo, uint32_t* lows, uint32_t* highs,
                             uint32_t lowCount, uint32_t highCount);
// As above with cumulative counts: the first v whose count over 0..v (and
// from max down, over v..max) is at least the count.
int KV_HistoGetLimitsByCumulativeCount(const SKvHisto* histo, uint32_t* lows, uint32_t* highs,
                                       uint32_t lowCount, uint32_t highCount);
// Targets trunc(N x fraction + 0.5) (at least 1) with N = uiWidth x uiHeight,
// the area; a limit is the first bin whose cumulative count exceeds its
// target. Fractions that are not above 0 leave their array untouched.
int KV_HistoGetLimitsByFraction(const SKvHisto* histo, uint32_t* lows, uint32_t* highs,
                                double lowFraction, double highFraction);
// One component: low = the first v whose cumulative count from 0 exceeds
// count (max when never), high = the first from max downward (0 when never);
// when both are asked for and equal, high 0 becomes 1, else low = high - 1.
// -4 for a null record, both outputs null or comp >= uiComp.
int KV_HistoGetCompLimits(uint32_t* low, uint32_t* high, uint32_t comp, uint64_t count,
                          const SKvHisto* histo);

// Sum of v x count[v] over the sum of the counts (integer quotient; 0 for an
// empty component); -4 for a null record or comp >= uiComp.
int KV_HistoGetMean(const SKvHisto* histo, uint32_t comp);

// 1 to 3 thresholds of a one-component histogram maximising the between-class
// variance; each is the last bin of a lower class. Count 0: 0, nothing
// written. -2 when uiComp is not 1 or count exceeds 3; -9 for null
// arguments, a histogram with no counts or no memory.
int KV_HistoOtsu(uint32_t* thresholds, uint32_t count, const SKvHisto* histo);
// The search itself over n bins: p holds the normalised histogram and is
// replaced by its cumulative sums, s receives the cumulative first moments.
// Two and three thresholds step coarsely over large histograms (2, 4, 8, 16
// bins for 1024, 4096, 16384, 65536 bins; 3, 9, 27, 81 for three). -4 for
// null arrays.
int KV_HistoOtsu1(uint32_t* thresholds, double* p, double* s, uint32_t n);
int KV_HistoOtsu2(uint32_t* thresholds, double* p, double* s, uint32_t n);
int KV_HistoOtsu3(uint32_t* thresholds, double* p, double* s, uint32_t n);

// Flag 1 when the block looks like data stretched from a smaller range: no
// two neighbouring bins both occupied and at least 192 bins occupied.
// Blocks of 2^bpc bins; -9 for an element size other than 4 and 8, -4 for
// null pointers or bpc above 32.
int KV_HistoIsStretched(uint8_t* flag, const void* bins, uint32_t elemSize, uint32_t bpc);
int KV_HistoIsStretchedRGB(uint8_t* flags, const void* const* blocks, uint32_t elemSize,
                           uint32_t bpc);
int KV_HistoIsStretchedRGBA(uint8_t* flags, const void* const* blocks, uint32_t elemSize,
                            uint32_t bpc);
// n blocks, at most 192 (-4 beyond).
int KV_HistoIsStretchedComps(uint8_t* flags, const void* const* blocks, uint32_t elemSize,
                             uint32_t n, uint32_t bpc);

// Fills the empty bins between occupied ones by linear interpolation
// (rounded); empty bins before the first and after the last occupied one
// stay 0. Errors as KV_HistoIsStretched.
int KV_HistoFillGaps(void* bins, uint32_t elemSize, uint32_t bpc);
int KV_HistoFillGapsComp(void* const* blocks, uint32_t comp, uint32_t elemSize, uint32_t bpc);

// Counts a float picture into a histogram already shaped for its component
// count (2^uiBpc bins; 32- or 64-bit). Every block is zeroed first, whatever
// clear says. The range is the picture's fMin..fMax; when both are 0 it is
// searched (NaN ignored) and stored into the picture. A positive minimum
// bins from 0. Bin of v: trunc((v - min) / (max - min) x max bin), counted
// only inside the blocks (NaN never); a zero range counts everything in bin 0.
// Several components: each in its block, the pixel's mean in block 0.
// uiMode 1 counts the rectangle (clipped to the picture), other modes the
// whole picture, with the record's steps. 0; -9 for null arguments, a
// picture without data or shorter than its rows, or a histogram not shaped
// for its components; -4 for a step of 0.
int KV_HistoComputeFloat(SKvHisto* histo, SKvFloatPicBuf* pic, bool clear);

// Copies shape, area fields and bins (pUnpackedBinary and pUserParam stay
// the destination's), reshaping the destination's bins when needed. 0; -9
// for a source without bins or when the bins cannot be had (the destination
// then holds none).
int KV_HistoCopy(SKvHisto* dst, const SKvHisto* src);
// Adds the source's bins to the destination's. -9 when uiBpc, uiComp or
// uiElemSize differ or either has no bins (nothing changed).
int KV_HistoAdd(SKvHisto* dst, const SKvHisto* src);
// Adds block 0 (when the source's is given) and, when the source has
// separate component blocks (its first component pointer is not block 0)
// and comps >= 1, each component block. Blocks of 2^bpc bins; an element
// size other than 4 and 8 adds nothing. 0; -4 for a missing destination
// block or bpc above 32.
int KV_HistoAccumulate(const void* srcCombined, const void* const* srcComps, void* dstCombined,
                       void* const* dstComps, uint32_t bpc, int32_t comps, uint32_t elemSize);
int KV_HistoAddBins(const void* srcCombined, const void* const* srcComps, void* dstCombined,
                    void* const* dstComps, uint32_t bpc, int32_t comps, uint32_t elemSize);

// shares[c] = E_c / sum of E with E_c = sum of count[v] x v^2; 1 / uiComp
// each when every E is 0. -4 for null arguments; 0 with nothing written for
// a record without bins.
int KV_HistoGetEnergyShares(const SKvHisto* histo, double* shares);

// Sum of a[i] x b[i] (0.0 for n = 0 or null arrays).
double KV_DotProduct(const double* a, const double* b, uint32_t n);
// dst[i] = src[n - 1 - i]; 0, -4 for null arrays with n > 0.
int KV_ReverseCopy64(uint64_t* dst, const uint64_t* src, uint32_t n);
