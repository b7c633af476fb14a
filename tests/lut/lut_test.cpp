/*
 * Tests allocation, copy, re-creation, freeing, exposure colours and composition of SKvLut tables
 * across the flat, per-component and shared layouts. Entry finds the value block for one source
 * value of one component. In the flat layout it indexes pLut directly; otherwise it goes through
 * the pointer table from LutEntryPointers. Get and Put read and write one destination value on top
 * of Entry, in 8-bit or 16-bit storage. kFormats lists the depths and counts that the allocation
 * test runs through, making two tables of each with Make.
 */
#include "lut/lut.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/result_codes.h"
#include "lut/lut_tables.h"

using namespace kv::detail;

namespace {

struct Format {
  uint32_t srcBpc, srcComp, dstBpc, dstComp;
  // When set, one value block serves every source component.
  bool shared;
};

int Make(SKvLut* lut, const Format& f) {
  return f.shared ? KV_LutAllocShared(lut, f.srcBpc, f.srcComp, f.dstBpc, f.dstComp)
                  : KV_LutAlloc(lut, f.srcBpc, f.srcComp, f.dstBpc, f.dstComp);
}

template <class V>
V* Entry(const SKvLut& lut, uint32_t c, uint32_t v) {
  // In the flat layout pLut is the value array itself, so entry v starts v values in.
  if (lut.m_shape.uiLayout == kLutFlat) return static_cast<V*>(lut.pLut) + v;
  return LutEntryPointers<V>(lut, c)[v];
}

uint32_t Get(const SKvLut& lut, uint32_t c, uint32_t v, uint32_t k) {
  // Destinations deeper than 8 bits are stored as 16-bit values.
  return lut.uiDstBpc > 8 ? Entry<uint16_t>(lut, c, v)[k] : Entry<uint8_t>(lut, c, v)[k];
}

void Put(const SKvLut& lut, uint32_t c, uint32_t v, uint32_t k, uint32_t value) {
  if (lut.uiDstBpc > 8) {
    // Values are cut to the storage type, not to the depth, so callers mask them first.
    Entry<uint16_t>(lut, c, v)[k] = static_cast<uint16_t>(value);
  } else {
    Entry<uint8_t>(lut, c, v)[k] = static_cast<uint8_t>(value);
  }
}

// Covers 8-bit, 12-bit and 16-bit destinations, one and three destination values, and one shared
// table.
const Format kFormats[] = {
    {12, 1, 8, 1, false}, {12, 1, 8, 3, false}, {8, 1, 16, 3, false},
    {10, 4, 8, 3, false}, {9, 3, 16, 3, true},  {8, 1, 12, 1, false},
};

}  // namespace

// Every layout allocates zeroed, linked tables, re-creates, copies and frees
// without leaks; writes through every entry pointer stay in the value block.
TEST(Lut, EveryLayoutAllocatesCopiesAndFrees) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(testing::Message() << f.srcBpc << "/" << f.srcComp << "/" << f.dstBpc << "/"
                                    << f.dstComp << (f.shared ? " shared" : ""));
    SKvLut a, b;
    ASSERT_EQ(Make(&a, f), KV_OK);
    ASSERT_EQ(Make(&b, f), KV_OK);
    EXPECT_EQ(a.aCompMask.GetCount(0), f.shared ? 0u : 129u);
    // Every source value from 0 to 2^srcBpc - 1 is visited, for example 4096 of them at 12 bits.
    const uint32_t n = 1u << f.srcBpc;
    for (uint32_t c = 0; c < f.srcComp; ++c)
      for (uint32_t v = 0; v < n; ++v)
        for (uint32_t k = 0; k < f.dstComp; ++k) {
          if (c == 0 || !f.shared) {  // shared: one block for every component
            ASSERT_EQ(Get(a, c, v, k), 0u);
          }
          // Values are masked to the destination depth. Except in a shared table they also differ
          // by component, so a copy that mixed up components would show.
          Put(a, c, v, k, (v * 7 + k + (f.shared ? 0 : c * 3)) & ((1u << f.dstBpc) - 1));
        }
    if (f.srcComp == 1 && f.dstComp == 3) {  // consecutive entries of R values
      // One component's entries are consecutive: the last starts (n - 1) x 3 values after the
      // first, and twice that in bytes with 16-bit storage.
      EXPECT_EQ(Entry<uint8_t>(a, 0, n - 1) - Entry<uint8_t>(a, 0, 0),
                static_cast<ptrdiff_t>((n - 1) * 3 * (f.dstBpc > 8 ? 2 : 1)));
    }
    const uint32_t over = 0x010000FF;
    // Exposure colours need three destination values. b's colour is set before the copy so the
    // test can see it survive.
    ASSERT_EQ(KV_LutSetOverExpColor(&b, &over), f.dstComp == 3 ? KV_OK : KV_ERR_NOT_SUPPORTED);
    ASSERT_EQ(KV_LutCopy(&b, &a), KV_OK);
    for (uint32_t c = 0; c < f.srcComp; ++c)
      for (uint32_t v = 0; v < n; ++v)
        for (uint32_t k = 0; k < f.dstComp; ++k) ASSERT_EQ(Get(b, c, v, k), Get(a, c, v, k));
    EXPECT_EQ(b.pOverExpColor != nullptr, f.dstComp == 3);  // colours are not copied

    // Same format: the table and the colour stay; another depth: zeroed anew.
    void* table = b.pLut;
    // In the same format the table pointer, its contents and b's colour are all kept.
    ASSERT_EQ(f.shared ? KV_LutRecreateShared(&b, f.srcBpc, f.srcComp, f.dstBpc, f.dstComp)
                       : KV_LutRecreate(&b, f.srcBpc, f.srcComp, f.dstBpc, f.dstComp),
              KV_OK);
    EXPECT_EQ(b.pLut, table);
    EXPECT_EQ(b.pOverExpColor != nullptr, f.dstComp == 3);
    EXPECT_EQ(Get(b, 0, n - 1, 0), Get(a, 0, n - 1, 0));
    const uint32_t otherDepth = f.dstBpc > 8 ? 8 : 16;
    // A different destination depth reallocates the table, zeroes its values and drops the colour.
    ASSERT_EQ(KV_LutRecreate(&b, f.srcBpc, f.srcComp, otherDepth, f.dstComp), KV_OK);
    EXPECT_EQ(Get(b, 0, n - 1, 0), 0u);
    EXPECT_EQ(b.pOverExpColor, nullptr);
    KV_LutFree(&a);
    EXPECT_EQ(a.pLut, nullptr);
    // Freeing clears the table but keeps the format fields, and a second free is accepted.
    EXPECT_EQ(a.uiSrcBpc, f.srcBpc);
    KV_LutFree(&a);
  }
}

TEST(Lut, AllocationChecks) {
  SKvLut lut;
  // A zero source count is refused; no table is made, but the format fields are still recorded.
  EXPECT_EQ(KV_LutAlloc(&lut, 12, 0, 8, 3), KV_ERR_INVALID_DATA);
  EXPECT_EQ(lut.pLut, nullptr);
  EXPECT_EQ(lut.uiSrcBpc, 12);
  EXPECT_EQ(lut.uiDstComp, 3);
  EXPECT_EQ(KV_LutAlloc(&lut, 12, 1, 8, 0), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_LutAllocShared(&lut, 12, 0, 8, 3), KV_ERR_INVALID_DATA);
  // Depths and counts the record or the kernels cannot hold.
  EXPECT_EQ(KV_LutAlloc(&lut, 17, 1, 8, 3), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_LutAlloc(&lut, 12, 1, 0, 3), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_LutAlloc(&lut, 12, 1, 17, 3), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_LutAlloc(&lut, 12, 256, 8, 3), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_LutAlloc(nullptr, 12, 1, 8, 3), KV_ERR_ARGUMENT);
  ASSERT_EQ(KV_LutAllocMonoToRGB(&lut, 12, 16), KV_OK);
  EXPECT_EQ(lut.uiDstComp, 3);
  ASSERT_EQ(KV_LutAllocMono(&lut, 12, 8), KV_OK);  // the old table is released
  EXPECT_EQ(lut.uiDstComp, 1);
}

TEST(Lut, CopyIntoAnotherShapeIsRefused) {
  SKvLut small, big, sharedLut, threeComp;
  ASSERT_EQ(KV_LutAlloc(&small, 8, 1, 8, 3), KV_OK);
  ASSERT_EQ(KV_LutAlloc(&big, 12, 1, 8, 3), KV_OK);
  ASSERT_EQ(KV_LutAllocShared(&sharedLut, 8, 3, 8, 3), KV_OK);
  ASSERT_EQ(KV_LutAlloc(&threeComp, 8, 3, 8, 3), KV_OK);
  // The source depths differ: 8 bits against 12.
  EXPECT_EQ(KV_LutCopy(&small, &big), KV_ERR_ARGUMENT);
  // A shared table holds one value block, a per-component one three.
  EXPECT_EQ(KV_LutCopy(&sharedLut, &threeComp), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_LutCopy(&threeComp, &sharedLut), KV_ERR_ARGUMENT);
  // A format changed by hand after allocation does not fool the copy.
  small.uiSrcBpc = 12;
  EXPECT_EQ(KV_LutCopy(&small, &big), KV_ERR_ARGUMENT);
  small.uiSrcBpc = 8;
  SKvLut none;
  EXPECT_EQ(KV_LutCopy(&small, &none), KV_OK);  // a source without components: nothing
}

TEST(Lut, CopyCarriesMaskAndMixingRecords) {
  SKvLut a, b;
  ASSERT_EQ(KV_LutAlloc(&a, 8, 4, 8, 3), KV_OK);
  ASSERT_EQ(KV_LutAlloc(&b, 8, 4, 8, 3), KV_OK);
  // The mask is cut down to component 2 alone, so a copied mask reports a count of 1.
  a.aCompMask.Clear();
  a.aCompMask.Set(2, true);
  SKvParam* p = KV_LutAllocCompParam(&a);
  ASSERT_NE(p, nullptr);
  p[3].dGamma = 2.5;
  p[3].uiColor = 0xFF00FF;
  ASSERT_EQ(KV_LutCopy(&b, &a), KV_OK);
  EXPECT_EQ(b.aCompMask.GetCount(0), 1u);
  ASSERT_NE(b.pCompParam, nullptr);
  EXPECT_EQ(b.pCompParam[3].dGamma, 2.5);
  EXPECT_EQ(b.pCompParam[3].uiColor, 0xFF00FFu);
  // Once the source's records are freed, the copy frees the destination's as well.
  KV_LutFreeCompParam(&a);
  ASSERT_EQ(KV_LutCopy(&b, &a), KV_OK);
  EXPECT_EQ(b.pCompParam, nullptr);
}

TEST(Lut, ExposureColours) {
  SKvLut lut8, lut16, grey;
  ASSERT_EQ(KV_LutAllocMonoToRGB(&lut8, 12, 8), KV_OK);
  ASSERT_EQ(KV_LutAllocMonoToRGB(&lut16, 12, 16), KV_OK);
  ASSERT_EQ(KV_LutAllocMono(&grey, 12, 8), KV_OK);
  // Bits 16 to 23 are stored first, 8 to 15 second, 0 to 7 third and 24 to 31 last. So 0xFF
  // becomes {0, 0, 255, 0} and 0x01FF8000 becomes {255, 128, 0, 1}. In a 16-bit table each byte is
  // shifted up by 8, so 255 becomes 65280.
  const uint32_t red = 0xFF, flagged = 0x01FF8000;
  ASSERT_EQ(KV_LutSetOverExpColor(&lut8, &red), KV_OK);
  const auto* c8 = static_cast<const uint8_t*>(lut8.pOverExpColor);
  EXPECT_EQ(std::vector<uint8_t>(c8, c8 + 4), (std::vector<uint8_t>{0, 0, 255, 0}));
  ASSERT_EQ(KV_LutSetOverExpColor(&lut16, &red), KV_OK);
  const auto* c16 = static_cast<const uint16_t*>(lut16.pOverExpColor);
  EXPECT_EQ(std::vector<uint16_t>(c16, c16 + 4), (std::vector<uint16_t>{0, 0, 65280, 0}));
  ASSERT_EQ(KV_LutSetUnderExpColor(&lut8, &flagged), KV_OK);
  const auto* u8 = static_cast<const uint8_t*>(lut8.pUnderExpColor);
  EXPECT_EQ(std::vector<uint8_t>(u8, u8 + 4), (std::vector<uint8_t>{255, 128, 0, 1}));
  // A table with one destination value takes no colour.
  EXPECT_EQ(KV_LutSetUnderExpColor(&grey, &red), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(grey.pUnderExpColor, nullptr);
  const uint32_t zero = 0;
  // A zero colour removes the stored one.
  ASSERT_EQ(KV_LutSetOverExpColor(&lut8, &zero), KV_OK);
  EXPECT_EQ(lut8.pOverExpColor, nullptr);

  // Copies in the destination format. A 16-bit colour whose first two
  // values are 0 is still a colour.
  const uint16_t redWide[4] = {0, 0, 65280, 0}, none[4] = {0, 0, 0, 0};
  ASSERT_EQ(KV_LutCopyOverExpColor(&lut16, redWide, 16), KV_OK);
  ASSERT_NE(lut16.pOverExpColor, nullptr);
  EXPECT_EQ(static_cast<const uint16_t*>(lut16.pOverExpColor)[2], 65280);
  const uint8_t green[4] = {0, 255, 0, 0};
  // The depth given must match the table's destination depth, so 8-bit values are refused for a
  // 16-bit table.
  EXPECT_EQ(KV_LutCopyOverExpColor(&lut16, green, 8), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_LutCopyUnderExpColor(&grey, green, 8), KV_ERR_NOT_SUPPORTED);
  // All-zero values remove the colour, and so does a null pointer below.
  ASSERT_EQ(KV_LutCopyOverExpColor(&lut16, none, 16), KV_OK);
  EXPECT_EQ(lut16.pOverExpColor, nullptr);
  ASSERT_EQ(KV_LutCopyUnderExpColor(&lut8, green, 8), KV_OK);
  EXPECT_EQ(static_cast<const uint8_t*>(lut8.pUnderExpColor)[1], 255);
  ASSERT_EQ(KV_LutCopyUnderExpColor(&lut8, nullptr, 8), KV_OK);
  EXPECT_EQ(lut8.pUnderExpColor, nullptr);
}

TEST(Lut, ComposeMonoWithFlatAndRgbInners) {
  SKvLut outer, dst, flat, rgb;
  ASSERT_EQ(KV_LutAllocMonoToRGB(&outer, 8, 8), KV_OK);
  ASSERT_EQ(KV_LutAllocMonoToRGB(&dst, 8, 8), KV_OK);
  ASSERT_EQ(KV_LutAllocMono(&flat, 8, 8), KV_OK);
  ASSERT_EQ(KV_LutAllocMonoToRGB(&rgb, 8, 8), KV_OK);
  for (uint32_t v = 0; v < 256; ++v) {
    for (uint32_t k = 0; k < 3; ++k) {
      Put(outer, 0, v, k, (v + k * 10) & 255);
      Put(rgb, 0, v, k, (255 - v + k) & 255);
    }
    Put(flat, 0, v, 0, v / 2);
  }
  const uint32_t over = 0x00FF00;
  ASSERT_EQ(KV_LutSetOverExpColor(&outer, &over), KV_OK);
  // With a flat inner, dst[v][k] = outer[inner[v]][k]. For example, v = 9 gives inner 4, and k = 1
  // then gives 4 + 10 = 14.
  ASSERT_EQ(KV_LutCompose(&dst, &outer, &flat), KV_OK);
  for (uint32_t v = 0; v < 256; ++v)
    for (uint32_t k = 0; k < 3; ++k) ASSERT_EQ(Get(dst, 0, v, k), (v / 2 + k * 10) & 255);
  ASSERT_NE(dst.pOverExpColor, nullptr);  // the outer's colours come along
  EXPECT_EQ(static_cast<const uint8_t*>(dst.pOverExpColor)[1], 255);
  // With an RGB inner, each value k of inner entry v indexes the outer table for that same k.
  ASSERT_EQ(KV_LutCompose(&dst, &outer, &rgb), KV_OK);
  for (uint32_t v = 0; v < 256; ++v)
    for (uint32_t k = 0; k < 3; ++k)
      ASSERT_EQ(Get(dst, 0, v, k), (((255 - v + k) & 255) + k * 10) & 255);
}

TEST(Lut, ComposePerComponentAndRefusals) {
  SKvLut outer, dst, inner, badInner, dst16;
  ASSERT_EQ(KV_LutAlloc(&outer, 10, 4, 16, 3), KV_OK);
  ASSERT_EQ(KV_LutAlloc(&dst, 10, 4, 16, 3), KV_OK);
  // Inner entries hold one value per outer component, and value c of entry v picks the outer entry
  // for component c.
  ASSERT_EQ(KV_LutAlloc(&inner, 10, 1, 10, 4), KV_OK);
  for (uint32_t c = 0; c < 4; ++c)
    for (uint32_t v = 0; v < 1024; ++v) {
      for (uint32_t k = 0; k < 3; ++k) Put(outer, c, v, k, v * 64 + c * 3 + k);
      Put(inner, 0, v, c, 1023 - v);
    }
  Put(inner, 0, 5, 2, 0xFFFF);  // a stored value past the 10-bit depth is masked
  ASSERT_EQ(KV_LutCompose(&dst, &outer, &inner), KV_OK);
  for (uint32_t c = 0; c < 4; ++c)
    for (uint32_t v = 0; v < 1024; ++v)
      for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t t = (c == 2 && v == 5) ? 1023 : 1023 - v;
        // Outer values reach at most 1023 x 64 + 9 + 2 = 65483, which fits in 16 bits.
        ASSERT_EQ(Get(dst, c, v, k), (t * 64 + c * 3 + k) & 0xFFFF);
      }
  ASSERT_EQ(KV_LutAlloc(&badInner, 10, 1, 10, 3), KV_OK);  // 3 values for 4 components
  EXPECT_EQ(KV_LutCompose(&dst, &outer, &badInner), KV_ERR_ARGUMENT);
  ASSERT_EQ(KV_LutAlloc(&dst16, 10, 4, 8, 3), KV_OK);
  // The destination's 8-bit depth does not match the outer table's 16 bits.
  EXPECT_EQ(KV_LutCompose(&dst16, &outer, &inner), KV_ERR_ARGUMENT);
  SKvLut empty;
  // An inner LUT with no table is refused.
  EXPECT_EQ(KV_LutCompose(&dst, &outer, &empty), KV_ERR_ARGUMENT);
}
