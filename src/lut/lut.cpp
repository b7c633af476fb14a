/*
 * Manages the table storage of SKvLut: it checks and stores the format, picks a layout, allocates
 * one zeroed value block with pointer arrays linked into it, and frees, reuses or copies those
 * tables. m_shape records what pLut holds; FreeTables, the Recreate checks and KV_LutCopy all read
 * it, so it is set only after a successful allocation and is reset together with the tables. What
 * pLut points to depends on the layout: the value block itself, an array of entry pointers, or an
 * array of per-component pointers into entry arrays. Each Alloc call releases the old tables
 * first, and KV_LutCopy needs a destination already allocated with the source's shape.
 */
#include "lut/lut.h"

#include <cstring>

#include "base/memory.h"
#include "base/result_codes.h"
#include "lut/lut_tables.h"

using namespace kv::detail;

namespace {

constexpr uint32_t kMaxSrcBpc = 16;
constexpr uint32_t kMaxDstBpc = 16;

// Source depth may be 0 here. Component counts are capped at 255 to fit the 8-bit format fields.
// Zero components pass this check and are rejected only after the format is stored.
bool FormatFits(uint32_t srcBpc, uint32_t srcComp, uint32_t dstBpc, uint32_t dstComp) {
  return srcBpc <= kMaxSrcBpc && dstBpc >= 1 && dstBpc <= kMaxDstBpc && srcComp <= 255 &&
         dstComp <= 255;
}

void StoreFormat(SKvLut* lut, uint32_t srcBpc, uint32_t srcComp, uint32_t dstBpc,
                 uint32_t dstComp) {
  lut->uiSrcBpc = static_cast<uint8_t>(srcBpc);
  lut->uiSrcComp = static_cast<uint8_t>(srcComp);
  lut->uiDstBpc = static_cast<uint8_t>(dstBpc);
  lut->uiDstComp = static_cast<uint8_t>(dstComp);
}

void FreeColours(SKvLut* lut) {
  KV_FreeAndNull(&lut->pOverExpColor);
  KV_FreeAndNull(&lut->pUnderExpColor);
}

// Frees in the layout's own order, reading the block's address through the pointer arrays before
// freeing them; entries[0] and comps[0][0] point at the start of the value block.
template <class V>
void FreeTables(SKvLut* lut) {
  switch (lut->m_shape.uiLayout) {
    case kLutFlat:
      KV_Free(lut->pLut);
      break;
    case kLutEntries: {
      V** entries = static_cast<V**>(lut->pLut);
      KV_Free(entries[0]);
      KV_Free(entries);
      break;
    }
    case kLutComponents:
    // In the components layout, comps[0] is the start of the single entry array. In the shared
    // layout every comps entry points at one array, so each block is freed once.
    case kLutShared: {
      V*** comps = static_cast<V***>(lut->pLut);
      KV_Free(comps[0][0]);
      KV_Free(comps[0]);
      KV_Free(comps);
      break;
    }
    default:
      break;
  }
  lut->pLut = nullptr;
  // Resetting both fields leaves the record without tables, so a later release takes the default
  // branch.
  lut->m_shape = SKvLut::Shape{};
}

void ReleaseTables(SKvLut* lut) {
  // The value width only sets the pointer types used for freeing.
  if (LutValueBytes(lut->m_shape) == 1) {
    FreeTables<uint8_t>(lut);
  } else {
    FreeTables<uint16_t>(lut);
  }
}

// Allocates the shape's blocks, links them and stores them in the LUT.
// -3 (nothing kept) when a block cannot be had; -9 for the component
// pointers of the shared layout.
template <class V>
int AllocTables(SKvLut* lut, const SKvLut::Shape& shape) {
  // r is the width of one entry's row: entry e starts at value e x r, so with 3 outputs entry 2
  // starts at value 6.
  const size_t n = LutEntries(shape), r = shape.uiDstComp;
  const size_t values = LutValueBlockBytes(shape) / sizeof(V);
  if (shape.uiLayout == kLutFlat) {
    lut->pLut = KV_Alloc(KV_ALLOC_ZERO, values * sizeof(V));
    if (!lut->pLut) return KV_ERR_NO_MEMORY;
    lut->m_shape = shape;
    return KV_OK;
  }
  const size_t comps = shape.uiLayout == kLutEntries ? 0 : shape.uiSrcComp;
  // The components layout gets one entry array per source component, laid end to end; the entries
  // and shared layouts get one.
  const size_t pointerArrays = shape.uiLayout == kLutComponents ? comps : 1;
  V*** compPointers = nullptr;
  if (comps) {
    compPointers = static_cast<V***>(KV_Alloc(0, comps * sizeof(V**)));
    if (!compPointers) return shape.uiLayout == kLutShared ? KV_ERR_INVALID_DATA : KV_ERR_NO_MEMORY;
  }
  V** entries = static_cast<V**>(KV_Alloc(0, pointerArrays * n * sizeof(V*)));
  V* block = entries ? static_cast<V*>(KV_Alloc(KV_ALLOC_ZERO, values * sizeof(V))) : nullptr;
  // On failure, whatever was allocated is freed and pLut and m_shape keep their earlier values,
  // which both callers have already cleared.
  if (!block) {
    KV_Free(entries);
    KV_Free(compPointers);
    return KV_ERR_NO_MEMORY;
  }
  for (size_t e = 0; e < pointerArrays * n; ++e) entries[e] = block + e * r;
  for (size_t c = 0; c < comps; ++c)
    compPointers[c] = shape.uiLayout == kLutComponents ? entries + c * n : entries;
  lut->pLut = comps ? static_cast<void*>(compPointers) : static_cast<void*>(entries);
  lut->m_shape = shape;
  return KV_OK;
}

int Allocate(SKvLut* lut, uint8_t layout, uint32_t srcBpc, uint32_t srcComp, uint32_t dstBpc,
             uint32_t dstComp) {
  const SKvLut::Shape shape{layout, static_cast<uint8_t>(srcBpc), static_cast<uint8_t>(srcComp),
                            static_cast<uint8_t>(dstBpc), static_cast<uint8_t>(dstComp)};
  return LutValueBytes(shape) == 1 ? AllocTables<uint8_t>(lut, shape)
                                   : AllocTables<uint16_t>(lut, shape);
}

uint8_t LayoutFor(uint32_t srcComp, uint32_t dstComp) {
  // 1 to 1 is flat, 1 to many uses per-entry rows, and several sources get per-component tables.
  // The shared layout is reached only through KV_LutAllocShared.
  if (srcComp == 1) return dstComp == 1 ? kLutFlat : kLutEntries;
  return kLutComponents;
}

bool Keeps(const SKvLut* lut, uint8_t layout, uint32_t srcBpc, uint32_t srcComp, uint32_t dstBpc,
           uint32_t dstComp) {
  // Reuse needs existing tables with exactly this layout and format.
  return lut->pLut &&
         lut->m_shape == SKvLut::Shape{layout, static_cast<uint8_t>(srcBpc),
                                       static_cast<uint8_t>(srcComp), static_cast<uint8_t>(dstBpc),
                                       static_cast<uint8_t>(dstComp)};
}

}  // namespace

SKvLut::~SKvLut() {
  KV_LutFree(this);
}

int KV_LutAlloc(SKvLut* lut, uint32_t srcBpc, uint32_t srcComp, uint32_t dstBpc, uint32_t dstComp) {
  if (!lut || !FormatFits(srcBpc, srcComp, dstBpc, dstComp)) return KV_ERR_ARGUMENT;
  // Clears tables, ramps, colours and component parameters before the format is stored.
  KV_LutFree(lut);
  StoreFormat(lut, srcBpc, srcComp, dstBpc, dstComp);
  lut->aCompMask = kv::detail::FullCompMask();
  // When a component count is 0, the format stays stored with no tables.
  if (srcComp == 0 || dstComp == 0) return KV_ERR_INVALID_DATA;
  return Allocate(lut, LayoutFor(srcComp, dstComp), srcBpc, srcComp, dstBpc, dstComp);
}

int KV_LutAllocMonoToRGB(SKvLut* lut, uint32_t srcBpc, uint32_t dstBpc) {
  return KV_LutAlloc(lut, srcBpc, 1, dstBpc, 3);
}

int KV_LutAllocMono(SKvLut* lut, uint32_t srcBpc, uint32_t dstBpc) {
  return KV_LutAlloc(lut, srcBpc, 1, dstBpc, 1);
}

int KV_LutRecreate(SKvLut* lut, uint32_t srcBpc, uint32_t srcComp, uint32_t dstBpc,
                   uint32_t dstComp) {
  // A match keeps the tables, values, mask and parameters as they are; a null lut falls through to
  // the argument error.
  if (lut && Keeps(lut, LayoutFor(srcComp, dstComp), srcBpc, srcComp, dstBpc, dstComp))
    return KV_OK;
  return KV_LutAlloc(lut, srcBpc, srcComp, dstBpc, dstComp);
}

int KV_LutAllocShared(SKvLut* lut, uint32_t srcBpc, uint32_t srcComp, uint32_t dstBpc,
                      uint32_t dstComp) {
  if (!lut || !FormatFits(srcBpc, srcComp, dstBpc, dstComp)) return KV_ERR_ARGUMENT;
  // Unlike KV_LutAlloc, this keeps the ramps, the component parameters and the component mask.
  ReleaseTables(lut);
  FreeColours(lut);
  StoreFormat(lut, srcBpc, srcComp, dstBpc, dstComp);
  if (srcComp == 0 || dstComp == 0) return KV_ERR_INVALID_DATA;
  return Allocate(lut, kLutShared, srcBpc, srcComp, dstBpc, dstComp);
}

int KV_LutRecreateShared(SKvLut* lut, uint32_t srcBpc, uint32_t srcComp, uint32_t dstBpc,
                         uint32_t dstComp) {
  if (lut && Keeps(lut, kLutShared, srcBpc, srcComp, dstBpc, dstComp)) return KV_OK;
  // A mismatch frees everything, ramps and parameters included, before allocating.
  if (lut) KV_LutFree(lut);
  return KV_LutAllocShared(lut, srcBpc, srcComp, dstBpc, dstComp);
}

void KV_LutFree(SKvLut* lut) {
  if (!lut) return;
  ReleaseTables(lut);
  lut->m_linearRamps.clear();
  FreeColours(lut);
  KV_LutFreeCompParam(lut);
}

SKvParam* KV_LutAllocCompParam(SKvLut* lut) {
  if (!lut) return nullptr;
  KV_LutFreeCompParam(lut);
  // Allocates one zeroed parameter per source component; the count stays 0 when allocation fails.
  lut->pCompParam =
      static_cast<SKvParam*>(KV_Alloc(KV_ALLOC_ZERO, uint64_t{lut->uiSrcComp} * sizeof(SKvParam)));
  lut->m_uiCompParamCount = lut->pCompParam ? lut->uiSrcComp : 0;
  return lut->pCompParam;
}

void KV_LutFreeCompParam(SKvLut* lut) {
  if (!lut) return;
  KV_Free(lut->pCompParam);
  lut->pCompParam = nullptr;
  lut->m_uiCompParamCount = 0;
}

int KV_LutCopy(SKvLut* dst, const SKvLut* src) {
  if (!dst || !src) return KV_ERR_ARGUMENT;
  // A source without components succeeds with nothing copied.
  if (src->uiSrcComp == 0 || src->uiDstComp == 0) return KV_OK;
  // Tables are copied only into a destination of the same shape. Only the value block is copied,
  // since dst's pointer arrays already link into its own block.
  if (src->pLut && !(dst->pLut && dst->m_shape == src->m_shape)) return KV_ERR_ARGUMENT;
  if (src->pLut) {
    const size_t bytes = LutValueBlockBytes(src->m_shape);
    if (LutValueBytes(src->m_shape) == 1) {
      std::memcpy(LutValues<uint8_t>(*dst), LutValues<uint8_t>(*src), bytes);
    } else {
      std::memcpy(LutValues<uint16_t>(*dst), LutValues<uint16_t>(*src), bytes);
    }
  }
  dst->aCompMask = src->aCompMask;
  if (!src->pCompParam) {
    // A source without parameters clears the destination's.
    KV_LutFreeCompParam(dst);
    return KV_OK;
  }
  if (!dst->pCompParam && dst->uiSrcComp != 0 && !KV_LutAllocCompParam(dst))
    return KV_ERR_NO_MEMORY;
  // Copies the smaller of the two parameter counts: with src 3 and dst 4, three are copied and
  // dst's fourth is kept.
  const uint32_t n = src->m_uiCompParamCount < dst->m_uiCompParamCount ? src->m_uiCompParamCount
                                                                       : dst->m_uiCompParamCount;
  if (n != 0) std::memcpy(dst->pCompParam, src->pCompParam, n * sizeof(SKvParam));
  return KV_OK;
}
