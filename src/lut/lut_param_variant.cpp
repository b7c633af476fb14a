#include "lut/lut_param_variant.h"

#include <mutex>
#include <type_traits>

#include "base/result_codes.h"
#include "base/variant.h"
#include "lut/lut_param.h"

namespace {

using Guard = std::lock_guard<RecursivePthreadMutex>;

constexpr uint32_t kModes = 4;

// ---- the fields of the form ------------------------------------------------
// Each list is visited by the writer (const record) and the reader alike, so
// the two cannot disagree on a key. uiGradient, the spectral colour mode and
// the nested lists are handled on their own.

template <class P, class Visit>
void VisitHead(P& p, Visit&& v) {
  v(L"uiOutside", p.uiOutside);
  v(L"uiMinSrc", p.uiMinSrc);
  v(L"uiMaxSrc", p.uiMaxSrc);
  v(L"dGammaSrc", p.dGammaSrc);
  v(L"uiMinDst", p.uiMinDst);
  v(L"uiMaxDst", p.uiMaxDst);
  v(L"uiColorSpace", p.uiColorSpace);
  v(L"uiRepresentation", p.uiRepresentation);
  v(L"uiLutComponentCount", p.uiLutComponentCount);
  v(L"uiGroupCount", p.sLutDataSpectral.m_uiGroupCount);
}

template <class P, class Visit>
void VisitExposure(P& p, Visit&& v) {
  v(L"bColorOverExp", p.bColorOverExp);
  v(L"uiOverExpColor", p.uiOverExpColor);
  v(L"bColorUnderExp", p.bColorUnderExp);
  v(L"uiUnderExpColor", p.uiUnderExpColor);
}

template <class C, class Visit>
void VisitComponent(C& c, Visit&& v) {
  v(L"uiMinSrc", c.uiMinSrc);
  v(L"uiMaxSrc", c.uiMaxSrc);
  v(L"dGammaSrc", c.dGammaSrc);
  v(L"uiMinDst", c.uiMinDst);
  v(L"uiMaxDst", c.uiMaxDst);
  v(L"uiGroup", c.uiGroup);
}

// The single gain and offset of mode 0 or 3, when that mode has them.
bool HasSingle(const SKvLUTDataSpectral& s, uint32_t mode) {
  return s.m_ppdGain[mode] && s.m_ppdOffset[mode];
}

template <class S, class Visit>
void VisitSingles(S& s, Visit&& v) {
  if (HasSingle(s, KV_SPECTRAL_TRUE_COLOR)) {
    v(L"dGainTrueColor", *s.m_ppdGain[KV_SPECTRAL_TRUE_COLOR]);
    v(L"dOffsetTrueColor", *s.m_ppdOffset[KV_SPECTRAL_TRUE_COLOR]);
  }
  if (HasSingle(s, KV_SPECTRAL_GRAY_SCALE)) {
    v(L"dGainGrayScale", *s.m_ppdGain[KV_SPECTRAL_GRAY_SCALE]);
    v(L"dOffsetGrayScale", *s.m_ppdOffset[KV_SPECTRAL_GRAY_SCALE]);
  }
}

// Group g of the allocated per-group arrays.
template <class S, class Visit>
void VisitGroup(S& s, uint32_t g, Visit&& v) {
  v(L"uiColorGroup", s.m_pGroupedColors[g]);
  v(L"uiColorCustom", s.m_pCustomColors[g]);
  v(L"dGainCustom", s.m_ppdGain[KV_SPECTRAL_CUSTOM_COLORS][g]);
  v(L"dOffsetCustom", s.m_ppdOffset[KV_SPECTRAL_CUSTOM_COLORS][g]);
  v(L"dGainGrouped", s.m_ppdGain[KV_SPECTRAL_GROUPED_COLORS][g]);
  v(L"dOffsetGrouped", s.m_ppdOffset[KV_SPECTRAL_GROUPED_COLORS][g]);
}

template <class R, class Visit>
void VisitRatio(R& r, Visit&& v) {
  v(L"uiNumer", r.uiNumer);
  v(L"uiDenom", r.uiDenom);
  v(L"uiNumOffset", r.uiNumOffset);
  v(L"uiDenOffset", r.uiDenOffset);
  v(L"dMin", r.dMin);
  v(L"dMax", r.dMax);
}

CKvStringW Indexed(const wchar_t* format, uint32_t i) {
  CKvStringW name;
  name.Format(format, static_cast<int>(i));
  return name;
}

// ---- writing ----------------------------------------------------------------

// Appends each field as a child of the form's type: integers as kv_uint32,
// doubles and bools as they are.
struct Writer {
  CKvVariant& list;

  template <class T>
  void operator()(const wchar_t* name, const T& field) {
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, bool>) {
      list.AddItem(CKvVariant(field, CKvStringW(name)));
    } else {
      list.AddItem(CKvVariant(static_cast<kv_uint32>(field), CKvStringW(name)));
    }
  }
};

// An empty list that may change type, named name.
CKvVariant NewList(const CKvStringW& name) {
  CKvVariant list;
  list.EnableTypeChange(true);
  list.MakeEmptyList();
  list.SetName(name);
  return list;
}

// Runs fill on target emptied as a list with type changes on, then restores
// the target's own setting.
template <class Fill>
int WriteList(CKvVariant& target, Fill fill) {
  const bool previous = target.EnableTypeChange(true);
  target.Clear();
  target.MakeEmptyList();
  fill(target);
  target.EnableTypeChange(previous);
  return KV_OK;
}

// Items written for the components: every one, unless the spectral data
// names how many are not transmitted; never more than the record holds.
uint32_t WrittenComponents(const SKvLUTDataSpectral& spectral) {
  const uint32_t n = spectral.m_uiLutNonTransmittedComponentCount;
  if (n == 0) return KV_LUT_MAX_COMPONENTS;
  const uint32_t count = n + 1 > 3 ? n + 1 : 3;
  return count < KV_LUT_MAX_COMPONENTS ? count : KV_LUT_MAX_COMPONENTS;
}

CKvVariant ComponentList(const SKvLutParam& p) {
  CKvVariant list = NewList(CKvStringW(L"sCompLutParam"));
  const uint32_t count = WrittenComponents(p.sLutDataSpectral);
  for (uint32_t i = 0; i < count; ++i) {
    CKvVariant item = NewList(Indexed(L"a%02i", i));
    VisitComponent(p.sCompLutParam[i], Writer{item});
    list.AddItem(item);
  }
  return list;
}

CKvVariant SpectralList(const SKvLUTDataSpectral& s) {
  CKvVariant list = NewList(CKvStringW(L"sLutDataSpectral"));
  Guard guard(s.m_csLock);
  VisitSingles(s, Writer{list});
  Writer{list}(L"uiSpectralColorMode", s.m_uiSpectralColorMode);
  for (uint32_t g = 0; g < s.m_uiGroupAlloc; ++g) {
    CKvVariant group = NewList(Indexed(L"aGroup%02i", g));
    VisitGroup(s, g, Writer{group});
    list.AddItem(group);
  }
  return list;
}

// ---- reading ----------------------------------------------------------------

// Sets each field whose key is present, through the variant's getters;
// integer fields keep their own width of the value.
struct Reader {
  const CKvVariant& list;

  template <class T>
  void operator()(const wchar_t* name, T& field) const {
    const CKvVariant* item = list.FindItem(name);
    if (!item) return;
    if constexpr (std::is_same_v<T, double>) {
      field = item->GetDouble();
    } else if constexpr (std::is_same_v<T, bool>) {
      field = item->GetBool();
    } else {
      field = static_cast<T>(item->GetUInt32());
    }
  }
};

void ReadComponents(SKvLutParam& p, const CKvVariant& list) {
  for (uint32_t i = 0; i < KV_LUT_MAX_COMPONENTS; ++i)
    if (const CKvVariant* item = list.FindItem(Indexed(L"a%02i", i).GetString()))
      VisitComponent(p.sCompLutParam[i], Reader{*item});
}

void ReadSpectral(SKvLUTDataSpectral& s, const CKvVariant& list) {
  Guard guard(s.m_csLock);
  // Out of memory keeps the arrays as they were; only those are read into.
  s.ResizeGroups(s.m_uiGroupCount);
  VisitSingles(s, Reader{list});
  uint32_t mode = s.m_uiSpectralColorMode;
  Reader{list}(L"uiSpectralColorMode", mode);
  if (mode < kModes) s.m_uiSpectralColorMode = mode;
  for (uint32_t g = 0; g < s.m_uiGroupAlloc; ++g)
    if (const CKvVariant* group = list.FindItem(Indexed(L"aGroup%02i", g).GetString()))
      VisitGroup(s, g, Reader{*group});
}

}  // namespace

int KV_LutParamToVariant(CKvVariant& target, const SKvLutParam& p) {
  return WriteList(target, [&](CKvVariant& list) {
    Writer write{list};
    write(L"uiGradient", p.uiGradient & 0xFF);
    VisitHead(p, write);
    list.AddItem(ComponentList(p));
    list.AddItem(SpectralList(p.sLutDataSpectral));
    VisitExposure(p, write);
  });
}

int KV_LutParamFromVariant(SKvLutParam& p, const CKvVariant& list) {
  const Reader read{list};
  read(L"uiGradient", p.uiGradient);
  VisitHead(p, read);
  if (const CKvVariant* comps = list.FindItem(L"sCompLutParam")) ReadComponents(p, *comps);
  if (const CKvVariant* spectral = list.FindItem(L"sLutDataSpectral"))
    ReadSpectral(p.sLutDataSpectral, *spectral);
  VisitExposure(p, read);
  return KV_OK;
}

SKvRatioParam::SKvRatioParam()
    : uiNumer(0), uiDenom(0), uiNumOffset(0), uiDenOffset(0), dMin(0.0), dMax(2.0) {}

int KV_RatioParamToVariant(CKvVariant& target, const SKvRatioParam& r) {
  return WriteList(target, [&](CKvVariant& list) { VisitRatio(r, Writer{list}); });
}

int KV_RatioParamFromVariant(SKvRatioParam& r, const CKvVariant& list) {
  VisitRatio(r, Reader{list});
  // The offsets are not taken from stored data.
  r.uiNumOffset = 0;
  r.uiDenOffset = 0;
  return KV_OK;
}
