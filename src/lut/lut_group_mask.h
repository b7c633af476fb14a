#pragma once

// Visible components and visible spectral groups, one translated into the
// other, in the custom-colour and grouped colour modes. The first
// non-transmitted components (at most 192) are spectral and belong to the
// group uiGroup of their sCompLutParam entry; the transmitted components
// after them form one pseudo-group, index G = the group count (at most
// 192), present when there are transmitted components. Groups at or past G
// belong to no component.
//
// Results: 0; -9 for null arguments or another colour mode; -3 when the
// output mask cannot be sized.

#include <cstdint>

class CKvRangeMask;
struct SKvLutParam;

// Spectral components of visible groups; every transmitted component when
// the group mask holds G.
int KV_LutGroupMaskToCompMask(CKvRangeMask* compMask, const CKvRangeMask* groupMask,
                              const SKvLutParam* param, uint32_t comps);
// Groups of the visible spectral components (size G, or G + 1 with
// transmitted components, the last index following component comps - 1).
int KV_LutCompMaskToGroupMask(CKvRangeMask* groupMask, const CKvRangeMask* compMask,
                              const SKvLutParam* param, uint32_t comps);
