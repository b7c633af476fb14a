// Lite-variant form of the LUT parameter classes. One level named after the
// class holds "version" (1), the counts and scalars, then a named level per
// array run ("aChannel", "aNode", "aGroup", "aEntry") of unnamed item levels.
// The reader checks every stored count against the items really present
// before it allocates, builds a fresh object through Create and the setters,
// and hands it over only when all of it was read.

#include <vector>

#include "base/lite_variant.h"
#include "lut/lut_param_class_core.h"
#include "lut/lut_param_classes.h"

using namespace kv::detail;

namespace {

// Written by every WriteLite and required by ReadClass; a class level with no "version" item reads
// as this value and passes.
constexpr int32_t kVersion = 1;

// Collects the first failing writer result.
struct LiteOut {
  CKvLiteVariantW& w;
  // Holds the first failing writer result; once it is not 0, every later U32, I32, F64 and
  // StartLevel is skipped.
  int rc = KV_OK;

  void U32(uint32_t v, const wchar_t* name) {
    if (rc == KV_OK) rc = w.AddUInt32(v, name);
  }
  void I32(int32_t v, const wchar_t* name) {
    if (rc == KV_OK) rc = w.AddInt32(v, name);
  }
  void F64(double v, const wchar_t* name) {
    if (rc == KV_OK) rc = w.AddDouble(v, name);
  }
  // EndLevel runs whenever StartLevel succeeded, even after the body failed, so the writer's
  // levels stay balanced; its own result counts only when nothing failed before it.
  template <class Body>
  void Level(const wchar_t* name, Body body) {
    if (rc == KV_OK) rc = w.StartLevel(name);
    if (rc != KV_OK) return;
    body();
    const int end = w.EndLevel();
    if (rc == KV_OK) rc = end;
  }
  // A named level of count unnamed item levels.
  template <class Item>
  void Items(const wchar_t* name, uint32_t count, Item item) {
    Level(name, [&] {
      for (uint32_t i = 0; i < count && rc == KV_OK; ++i) Level(L"", [&] { item(i); });
    });
  }
  // Used by the multichannel and spectral classes; the RGB writer writes its version and depth
  // itself and stores no counts.
  void Header(uint32_t bpc, uint32_t channels, uint32_t components) {
    I32(kVersion, L"version");
    U32(bpc, L"m_uiBpc");
    U32(channels, L"m_uiChannelCount");
    U32(components, L"m_uiCompCount");
  }
};

template <class Body>
int WriteClass(CKvLiteVariantW& w, const wchar_t* name, Body body) {
  // The class level wraps everything the body writes, and the first error from any step is
  // answered.
  LiteOut out{w};
  out.Level(name, [&] { body(out); });
  return out.rc;
}

// Reads the named level of item levels, which must hold exactly count items
// (a missing level counts as none); item(i) reads inside item level i.
template <class Item>
int ReadItems(CKvLiteVariantR& r, const wchar_t* name, uint32_t count, Item item) {
  // A missing level counts as zero items, so it is accepted only when count is 0.
  uint32_t items = 0;
  if (r.EnterLevelByName(name, &items) != KV_OK) return count == 0 ? KV_OK : KV_ERR_INVALID_DATA;
  // A count that does not match the stored items is refused before any item is read, so callers
  // can index their vectors by 0..count-1 only after this returns 0.
  int rc = items == count ? KV_OK : KV_ERR_INVALID_DATA;
  for (uint32_t i = 0; i < count && rc == KV_OK; ++i) {
    // Each entered item level is left and then skipped before the next one is entered; a level
    // that cannot be entered ends the loop with -9.
    if (r.EnterLevel(nullptr) != KV_OK) {
      rc = KV_ERR_INVALID_DATA;
      break;
    }
    item(i);
    r.LeaveLevel();
    r.SkipItem();
  }
  r.LeaveLevel();
  return rc;
}

// Enters the class level, checks the version and runs body(r) -> result.
template <class Body>
int ReadClass(CKvLiteVariantR& r, const wchar_t* name, Body body) {
  // The class level is looked for among the items of the reader's current level; without it the
  // object is not touched.
  if (r.EnterLevelByName(name, nullptr) != KV_OK) return KV_ERR_INVALID_DATA;
  int rc = r.GetInt32(L"version", kVersion) == kVersion ? body(r) : KV_ERR_INVALID_DATA;
  // Left whatever body answered, so a failed read does not leave the reader inside the class
  // level.
  r.LeaveLevel();
  return rc;
}

struct SpectralCounts {
  // Field order matches the braced list in ReadSpectralCounts, which C++ evaluates left to right,
  // so the four reads happen in this order.
  uint32_t bpc, channels, components, spectral;
};

SpectralCounts ReadSpectralCounts(CKvLiteVariantR& r) {
  // A missing count reads as 0.
  return {r.GetUInt32(L"m_uiBpc", 0), r.GetUInt32(L"m_uiChannelCount", 0),
          r.GetUInt32(L"m_uiCompCount", 0), r.GetUInt32(L"m_uiSpectralChannelCount", 0)};
}

// On success the vector holds exactly channels entries; for 0 channels it is empty and its data()
// may be null.
std::vector<uint32_t> ReadCompTable(CKvLiteVariantR& r, uint32_t channels, int* rc) {
  std::vector<uint32_t> table;
  *rc = ReadItems(r, L"aChannel", channels,
                  [&](uint32_t) { table.push_back(r.GetUInt32(L"puiComp", 0)); });
  return table;
}

template <class P>
void WriteSpectralCommon(LiteOut& out, const P& p, uint32_t entries) {
  // A null component table is written as zeros, one per channel.
  out.Items(L"aChannel", p.m_uiChannelCount,
            [&](uint32_t ch) { out.U32(p.puiComp ? p.puiComp[ch] : 0, L"puiComp"); });
  // GetGain and GetOffset answer 1.0 and 0.0 past the entries, so the written values stay in range
  // even when the arrays are absent.
  out.Items(L"aEntry", entries, [&](uint32_t i) {
    out.F64(p.GetGain(i), L"dGain");
    out.F64(p.GetOffset(i), L"dOffset");
  });
}

// Offsets and gains into a created object, which must expect entries items.
template <class P>
int ReadEntries(CKvLiteVariantR& r, P& p, uint32_t entries) {
  // The setters' results are not checked; ReadItems has already matched the stored item count to
  // entries, so every index i is below it.
  return ReadItems(r, L"aEntry", entries, [&](uint32_t i) {
    p.SetGain(i, r.GetDouble(L"dGain", 1.0));
    p.SetOffset(i, r.GetDouble(L"dOffset", 0.0));
  });
}

}  // namespace

// ---- multichannel ------------------------------------------------------

int CKvLutParamMCH::WriteLite(CKvLiteVariantW& w) const {
  return WriteClass(w, L"CKvLutParamMCH", [&](LiteOut& out) {
    out.Header(m_uiBpc, m_uiChannelCount, m_uiComponentCount);
    out.U32(m_uiOutside, L"m_uiOutside");
    out.U32(m_uiGradient, L"m_uiGradient");
    // GetMin, GetMax and GetGamma answer the defaults when an array is absent, so each channel
    // writes all four values.
    out.Items(L"aChannel", m_uiChannelCount, [&](uint32_t ch) {
      out.U32(puiComp ? puiComp[ch] : 0, L"puiComp");
      out.U32(GetMin(ch), L"uiMin");
      out.U32(GetMax(ch), L"uiMax");
      out.F64(GetGamma(ch), L"dGamma");
    });
  });
}

int CKvLutParamMCH::ReadLite(CKvLiteVariantR& r) {
  // Everything goes into a fresh object first, so *this changes only after the whole form was
  // read.
  CKvLutParamMCH read;
  const int rc = ReadClass(r, L"CKvLutParamMCH", [&](CKvLiteVariantR& in) {
    const uint32_t bpc = in.GetUInt32(L"m_uiBpc", 0);
    const uint32_t channels = in.GetUInt32(L"m_uiChannelCount", 0);
    const uint32_t components = in.GetUInt32(L"m_uiCompCount", 0);
    // Outside mode and palette index are stored without their setters.
    read.m_uiOutside = in.GetUInt32(L"m_uiOutside", 0);
    read.m_uiGradient = in.GetUInt32(L"m_uiGradient", 0);
    struct Channel {
      uint32_t comp, min, max;
      double gamma;
    };
    std::vector<Channel> items;
    // All channel items are read before Create so that the component table can be built from them
    // and handed over in one call.
    int status = ReadItems(in, L"aChannel", channels, [&](uint32_t) {
      items.push_back({in.GetUInt32(L"puiComp", 0), in.GetUInt32(L"uiMin", 0),
                       in.GetUInt32(L"uiMax", UINT32_MAX), in.GetDouble(L"dGamma", 1.0)});
    });
    if (status != KV_OK) return status;
    std::vector<uint32_t> table;
    for (const Channel& c : items) table.push_back(c.comp);
    // Create checks depth and table before the levels are set; refusal skips the setter loop and
    // answers its error.
    status = read.Create(channels, components, table.data(), bpc);
    for (uint32_t ch = 0; ch < channels && status == KV_OK; ++ch) {
      // SetMin and SetMax store values above max as max: a missing uiMax reads as UINT32_MAX,
      // which at 12 bits becomes 4095.
      read.SetMin(ch, items[ch].min);
      read.SetMax(ch, items[ch].max);
      read.SetGamma(ch, items[ch].gamma);
    }
    return status;
  });
  if (rc != KV_OK) return rc;
  // A copy that cannot get its memory answers -3 and leaves this object empty.
  return Assign(read) ? KV_OK : KV_ERR_NO_MEMORY;
}

// ---- three channels ----------------------------------------------------

int CKvLutParamRGB::WriteLite(CKvLiteVariantW& w) const {
  return WriteClass(w, L"CKvLutParamRGB", [&](LiteOut& out) {
    out.I32(kVersion, L"version");
    out.U32(m_uiBpc, L"m_uiBpc");
    // Always exactly three channel items, each with both the source window and the destination
    // maximum.
    out.Items(L"aChannel", 3, [&](uint32_t ch) {
      out.U32(uiMin[ch], L"uiMin");
      out.U32(uiMax[ch], L"uiMax");
      out.U32(uiMaxDst[ch], L"uiMaxDst");
      out.F64(dGamma[ch], L"dGamma");
    });
  });
}

int CKvLutParamRGB::ReadLite(CKvLiteVariantR& r) {
  CKvLutParamRGB read;
  const int rc = ReadClass(r, L"CKvLutParamRGB", [&](CKvLiteVariantR& in) {
    // A depth Create refuses ends the read before any channel is looked at.
    int status = read.Create(in.GetUInt32(L"m_uiBpc", 0));
    if (status != KV_OK) return status;
    return ReadItems(in, L"aChannel", 3, [&](uint32_t ch) {
      read.SetMin(ch, in.GetUInt32(L"uiMin", 0));
      read.SetMax(ch, in.GetUInt32(L"uiMax", UINT32_MAX));
      read.SetMaxDst(ch, in.GetUInt32(L"uiMaxDst", UINT32_MAX));
      read.SetGamma(ch, in.GetDouble(L"dGamma", 1.0));
    });
  });
  // The defaulted copy moves only fixed-size arrays and scalars, so this step cannot fail.
  if (rc == KV_OK) *this = read;
  return rc;
}

// ---- spectral true colour ----------------------------------------------

int CKvLutParamSpectralTrueColor::WriteLite(CKvLiteVariantW& w) const {
  return WriteClass(w, L"CKvLutParamSpectralTrueColor", [&](LiteOut& out) {
    out.Header(m_uiBpc, m_uiChannelCount, m_uiComponentCount);
    out.U32(m_uiSpectralChannelCount, L"m_uiSpectralChannelCount");
    out.F64(dGamma, L"dGamma");
    out.I32(m_iGradient, L"m_iGradient");
    // EntryCount is 0 while the offset and gain arrays are absent, so then no entry item is
    // written.
    WriteSpectralCommon(out, *this, EntryCount());
  });
}

int CKvLutParamSpectralTrueColor::ReadLite(CKvLiteVariantR& r) {
  CKvLutParamSpectralTrueColor read;
  const int rc = ReadClass(r, L"CKvLutParamSpectralTrueColor", [&](CKvLiteVariantR& in) {
    // Counts come first because Create needs all of them, together with the component table, in
    // one call.
    const SpectralCounts n = ReadSpectralCounts(in);
    read.dGamma = in.GetDouble(L"dGamma", 1.0);
    read.m_iGradient = in.GetInt32(L"m_iGradient", -1);
    int status = KV_OK;
    const std::vector<uint32_t> table = ReadCompTable(in, n.channels, &status);
    if (status == KV_OK)
      status = read.Create(n.spectral, n.channels, n.components, table.data(), n.bpc);
    // After Create, EntryCount gives the entries this layout expects: 10 spectral of 12 channels
    // gives 12 - 10 + 1 = 3, and the stored aEntry run must hold exactly that many.
    return status == KV_OK ? ReadEntries(in, read, read.EntryCount()) : status;
  });
  if (rc != KV_OK) return rc;
  return Assign(read) ? KV_OK : KV_ERR_NO_MEMORY;
}

// ---- spectral custom colours -------------------------------------------

int CKvLutParamSpectralCustomColor::WriteLite(CKvLiteVariantW& w) const {
  return WriteClass(w, L"CKvLutParamSpectralCustomColor", [&](LiteOut& out) {
    out.Header(m_uiBpc, m_uiChannelCount, m_uiComponentCount);
    out.U32(m_uiSpectralChannelCount, L"m_uiSpectralChannelCount");
    out.U32(m_uiNodeCount, L"m_uiNodeCount");
    out.F64(dGamma, L"dGamma");
    // Node colours are taken from puiColor without a null check, relying on the array holding
    // m_uiNodeCount entries.
    out.Items(L"aNode", m_uiNodeCount, [&](uint32_t i) { out.U32(puiColor[i], L"uiColor"); });
    WriteSpectralCommon(out, *this, EntryCount());
  });
}

int CKvLutParamSpectralCustomColor::ReadLite(CKvLiteVariantR& r) {
  CKvLutParamSpectralCustomColor read;
  const int rc = ReadClass(r, L"CKvLutParamSpectralCustomColor", [&](CKvLiteVariantR& in) {
    const SpectralCounts n = ReadSpectralCounts(in);
    const uint32_t nodes = in.GetUInt32(L"m_uiNodeCount", 0);
    read.dGamma = in.GetDouble(L"dGamma", 1.0);
    std::vector<uint32_t> colours;
    // Colours are collected before Create so that they can be set on the created nodes afterwards;
    // a missing colour reads as white.
    int status = ReadItems(in, L"aNode", nodes, [&](uint32_t) {
      colours.push_back(in.GetUInt32(L"uiColor", 0xFFFFFF));
    });
    // The component table is read only when the node run matched its stored count.
    const std::vector<uint32_t> table =
        status == KV_OK ? ReadCompTable(in, n.channels, &status) : std::vector<uint32_t>{};
    // Create caps the node count at the spectral channel count, so 5 stored nodes with 3 spectral
    // channels give 3 nodes and the check below answers -9.
    if (status == KV_OK)
      status = read.Create(nodes, n.spectral, n.channels, n.components, table.data(), n.bpc);
    // Every stored node must have found its place.
    if (status == KV_OK && read.m_uiNodeCount != nodes) status = KV_ERR_INVALID_DATA;
    // SetNodeColor always answers 0, so its result is not checked.
    for (uint32_t i = 0; i < nodes && status == KV_OK; ++i) read.SetNodeColor(i, colours[i]);
    return status == KV_OK ? ReadEntries(in, read, read.EntryCount()) : status;
  });
  if (rc != KV_OK) return rc;
  return Assign(read) ? KV_OK : KV_ERR_NO_MEMORY;
}

// ---- spectral colour groups --------------------------------------------

int CKvLutParamSpectralGrouped::WriteLite(CKvLiteVariantW& w) const {
  return WriteClass(w, L"CKvLutParamSpectralGrouped", [&](LiteOut& out) {
    out.Header(m_uiBpc, m_uiChannelCount, m_uiComponentCount);
    out.U32(m_uiSpectralChannelCount, L"m_uiSpectralChannelCount");
    out.U32(m_uiGroupCount, L"m_uiGroupCount");
    out.F64(dGamma, L"dGamma");
    // Colour and size are written per group, both taken directly from arrays holding
    // m_uiGroupCount entries.
    out.Items(L"aGroup", m_uiGroupCount, [&](uint32_t i) {
      out.U32(puiColor[i], L"uiColor");
      out.U32(puiGroupSize[i], L"uiGroupSize");
    });
    WriteSpectralCommon(out, *this, EntryCount());
  });
}

int CKvLutParamSpectralGrouped::ReadLite(CKvLiteVariantR& r) {
  CKvLutParamSpectralGrouped read;
  const int rc = ReadClass(r, L"CKvLutParamSpectralGrouped", [&](CKvLiteVariantR& in) {
    const SpectralCounts n = ReadSpectralCounts(in);
    const uint32_t groups = in.GetUInt32(L"m_uiGroupCount", 0);
    read.dGamma = in.GetDouble(L"dGamma", 1.0);
    std::vector<uint32_t> colours, sizes;
    int status = ReadItems(in, L"aGroup", groups, [&](uint32_t) {
      colours.push_back(in.GetUInt32(L"uiColor", 0xFFFFFF));
      // A missing group size reads as 1.
      sizes.push_back(in.GetUInt32(L"uiGroupSize", 1));
    });
    const std::vector<uint32_t> table =
        status == KV_OK ? ReadCompTable(in, n.channels, &status) : std::vector<uint32_t>{};
    if (status == KV_OK)
      status = read.Create(groups, sizes.data(), n.spectral, n.channels, n.components, table.data(),
                           n.bpc);
    // As for custom colours, a group count cut down by Create means stored groups were lost, so
    // the read is refused.
    if (status == KV_OK && read.m_uiGroupCount != groups) status = KV_ERR_INVALID_DATA;
    for (uint32_t i = 0; i < groups && status == KV_OK; ++i) read.SetGroupColor(i, colours[i]);
    return status == KV_OK ? ReadEntries(in, read, read.EntryCount()) : status;
  });
  if (rc != KV_OK) return rc;
  // Reached only after every group colour and entry was applied to the fresh object.
  return Assign(read) ? KV_OK : KV_ERR_NO_MEMORY;
}
