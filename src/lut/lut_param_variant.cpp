#include "lut/lut_param_variant.h"

#include <mutex>

#include "base/result_codes.h"
#include "base/variant.h"
#include "lut/lut_param.h"

namespace {

using Guard = std::lock_guard<RecursivePthreadMutex>;

constexpr uint32_t kModes = 4;

// ---- writing ----------------------------------------------------------------

void AddU32(CKvVariant& list, const wchar_t* name, kv_uint32 value) {
  list.AddItem(CKvVariant(value, CKvStringW(name)));
}
void AddF64(CKvVariant& list, const wchar_t* name, double value) {
  list.AddItem(CKvVariant(value, CKvStringW(name)));
}
void AddBool(CKvVariant& list, const wchar_t* name, bool value) {
  list.AddItem(CKvVariant(value, CKvStringW(name)));
}

// An empty list that may change type, named name.
CKvVariant NewList(const CKvStringW& name) {
  CKvVariant list;
  list.EnableTypeChange(true);
  list.MakeEmptyList();
  list.SetName(name);
  return list;
}

CKvStringW Indexed(const wchar_t* format, uint32_t i) {
  CKvStringW name;
  name.Format(format, static_cast<int>(i));
  return name;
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
    const SKvCompLutParam& c = p.sCompLutParam[i];
    CKvVariant item = NewList(Indexed(L"a%02i", i));
    AddU32(item, L"uiMinSrc", c.uiMinSrc);
    AddU32(item, L"uiMaxSrc", c.uiMaxSrc);
    AddF64(item, L"dGammaSrc", c.dGammaSrc);
    AddU32(item, L"uiMinDst", c.uiMinDst);
    AddU32(item, L"uiMaxDst", c.uiMaxDst);
    AddU32(item, L"uiGroup", c.uiGroup);
    list.AddItem(item);
  }
  return list;
}

// The single gain and offset of mode 0 or 3, when that mode has them.
bool HasSingle(const SKvLUTDataSpectral& s, uint32_t mode) {
  return s.m_ppdGain[mode] && s.m_ppdOffset[mode];
}

CKvVariant SpectralList(const SKvLUTDataSpectral& s) {
  CKvVariant list = NewList(CKvStringW(L"sLutDataSpectral"));
  Guard guard(s.m_csLock);
  if (HasSingle(s, KV_SPECTRAL_TRUE_COLOR)) {
    AddF64(list, L"dGainTrueColor", *s.m_ppdGain[KV_SPECTRAL_TRUE_COLOR]);
    AddF64(list, L"dOffsetTrueColor", *s.m_ppdOffset[KV_SPECTRAL_TRUE_COLOR]);
  }
  if (HasSingle(s, KV_SPECTRAL_GRAY_SCALE)) {
    AddF64(list, L"dGainGrayScale", *s.m_ppdGain[KV_SPECTRAL_GRAY_SCALE]);
    AddF64(list, L"dOffsetGrayScale", *s.m_ppdOffset[KV_SPECTRAL_GRAY_SCALE]);
  }
  AddU32(list, L"uiSpectralColorMode", s.m_uiSpectralColorMode);
  for (uint32_t g = 0; g < s.m_uiGroupAlloc; ++g) {
    CKvVariant group = NewList(Indexed(L"aGroup%02i", g));
    AddU32(group, L"uiColorGroup", s.m_pGroupedColors[g]);
    AddU32(group, L"uiColorCustom", s.m_pCustomColors[g]);
    AddF64(group, L"dGainCustom", s.m_ppdGain[KV_SPECTRAL_CUSTOM_COLORS][g]);
    AddF64(group, L"dOffsetCustom", s.m_ppdOffset[KV_SPECTRAL_CUSTOM_COLORS][g]);
    AddF64(group, L"dGainGrouped", s.m_ppdGain[KV_SPECTRAL_GROUPED_COLORS][g]);
    AddF64(group, L"dOffsetGrouped", s.m_ppdOffset[KV_SPECTRAL_GROUPED_COLORS][g]);
    list.AddItem(group);
  }
  return list;
}

// ---- reading ----------------------------------------------------------------

// Each reader leaves the field as it is when the key is missing.
void Read(const CKvVariant& list, const wchar_t* name, uint32_t& field) {
  if (const CKvVariant* item = list.FindItem(name)) field = item->GetUInt32();
}
void Read(const CKvVariant& list, const wchar_t* name, int32_t& field) {
  if (const CKvVariant* item = list.FindItem(name)) field = static_cast<int32_t>(item->GetUInt32());
}
void Read(const CKvVariant& list, const wchar_t* name, uint16_t& field) {
  if (const CKvVariant* item = list.FindItem(name))
    field = static_cast<uint16_t>(item->GetUInt32() & 0xFFFF);
}
void Read(const CKvVariant& list, const wchar_t* name, uint8_t& field) {
  if (const CKvVariant* item = list.FindItem(name))
    field = static_cast<uint8_t>(item->GetUInt32() & 0xFF);
}
void Read(const CKvVariant& list, const wchar_t* name, double& field) {
  if (const CKvVariant* item = list.FindItem(name)) field = item->GetDouble();
}
void Read(const CKvVariant& list, const wchar_t* name, bool& field) {
  if (const CKvVariant* item = list.FindItem(name)) field = item->GetBool();
}

void ReadComponents(SKvLutParam& p, const CKvVariant& list) {
  for (uint32_t i = 0; i < KV_LUT_MAX_COMPONENTS; ++i) {
    const CKvVariant* item = list.FindItem(Indexed(L"a%02i", i).GetString());
    if (!item) continue;
    SKvCompLutParam& c = p.sCompLutParam[i];
    Read(*item, L"uiMinSrc", c.uiMinSrc);
    Read(*item, L"uiMaxSrc", c.uiMaxSrc);
    Read(*item, L"dGammaSrc", c.dGammaSrc);
    Read(*item, L"uiMinDst", c.uiMinDst);
    Read(*item, L"uiMaxDst", c.uiMaxDst);
    Read(*item, L"uiGroup", c.uiGroup);
  }
}

void ReadSingle(SKvLUTDataSpectral& s, const CKvVariant& list, uint32_t mode,
                const wchar_t* gain, const wchar_t* offset) {
  if (!HasSingle(s, mode)) return;
  Read(list, gain, *s.m_ppdGain[mode]);
  Read(list, offset, *s.m_ppdOffset[mode]);
}

void ReadSpectral(SKvLUTDataSpectral& s, const CKvVariant& list) {
  Guard guard(s.m_csLock);
  // Out of memory keeps the arrays as they were; only those are read into.
  s.ResizeGroups(s.m_uiGroupCount);
  ReadSingle(s, list, KV_SPECTRAL_TRUE_COLOR, L"dGainTrueColor", L"dOffsetTrueColor");
  ReadSingle(s, list, KV_SPECTRAL_GRAY_SCALE, L"dGainGrayScale", L"dOffsetGrayScale");
  uint32_t mode = s.m_uiSpectralColorMode;
  Read(list, L"uiSpectralColorMode", mode);
  if (mode < kModes) s.m_uiSpectralColorMode = mode;
  for (uint32_t g = 0; g < s.m_uiGroupAlloc; ++g) {
    const CKvVariant* group = list.FindItem(Indexed(L"aGroup%02i", g).GetString());
    if (!group) continue;
    Read(*group, L"uiColorGroup", s.m_pGroupedColors[g]);
    Read(*group, L"uiColorCustom", s.m_pCustomColors[g]);
    Read(*group, L"dGainCustom", s.m_ppdGain[KV_SPECTRAL_CUSTOM_COLORS][g]);
    Read(*group, L"dOffsetCustom", s.m_ppdOffset[KV_SPECTRAL_CUSTOM_COLORS][g]);
    Read(*group, L"dGainGrouped", s.m_ppdGain[KV_SPECTRAL_GROUPED_COLORS][g]);
    Read(*group, L"dOffsetGrouped", s.m_ppdOffset[KV_SPECTRAL_GROUPED_COLORS][g]);
  }
}

}  // namespace

int KV_LutParamToVariant(CKvVariant& target, const SKvLutParam& p) {
  return WriteList(target, [&](CKvVariant& list) {
    AddU32(list, L"uiGradient", p.uiGradient & 0xFF);
    AddU32(list, L"uiOutside", static_cast<kv_uint32>(p.uiOutside));
    AddU32(list, L"uiMinSrc", p.uiMinSrc);
    AddU32(list, L"uiMaxSrc", p.uiMaxSrc);
    AddF64(list, L"dGammaSrc", p.dGammaSrc);
    AddU32(list, L"uiMinDst", p.uiMinDst);
    AddU32(list, L"uiMaxDst", p.uiMaxDst);
    AddU32(list, L"uiColorSpace", p.uiColorSpace);
    AddU32(list, L"uiRepresentation", p.uiRepresentation);
    AddU32(list, L"uiLutComponentCount", p.uiLutComponentCount);
    AddU32(list, L"uiGroupCount", p.sLutDataSpectral.m_uiGroupCount);
    list.AddItem(ComponentList(p));
    list.AddItem(SpectralList(p.sLutDataSpectral));
    AddBool(list, L"bColorOverExp", p.bColorOverExp);
    AddU32(list, L"uiOverExpColor", p.uiOverExpColor);
    AddBool(list, L"bColorUnderExp", p.bColorUnderExp);
    AddU32(list, L"uiUnderExpColor", p.uiUnderExpColor);
  });
}

int KV_LutParamFromVariant(SKvLutParam& p, const CKvVariant& list) {
  Read(list, L"uiGradient", p.uiGradient);
  Read(list, L"uiOutside", p.uiOutside);
  Read(list, L"uiMinSrc", p.uiMinSrc);
  Read(list, L"uiMaxSrc", p.uiMaxSrc);
  Read(list, L"dGammaSrc", p.dGammaSrc);
  Read(list, L"uiMinDst", p.uiMinDst);
  Read(list, L"uiMaxDst", p.uiMaxDst);
  Read(list, L"uiGroupCount", p.sLutDataSpectral.m_uiGroupCount);
  Read(list, L"uiColorSpace", p.uiColorSpace);
  Read(list, L"uiRepresentation", p.uiRepresentation);
  Read(list, L"uiLutComponentCount", p.uiLutComponentCount);
  if (const CKvVariant* comps = list.FindItem(L"sCompLutParam")) ReadComponents(p, *comps);
  if (const CKvVariant* spectral = list.FindItem(L"sLutDataSpectral"))
    ReadSpectral(p.sLutDataSpectral, *spectral);
  Read(list, L"bColorOverExp", p.bColorOverExp);
  Read(list, L"uiOverExpColor", p.uiOverExpColor);
  Read(list, L"bColorUnderExp", p.bColorUnderExp);
  Read(list, L"uiUnderExpColor", p.uiUnderExpColor);
  return KV_OK;
}

SKvRatioParam::SKvRatioParam()
    : uiNumer(0), uiDenom(0), uiNumOffset(0), uiDenOffset(0), dMin(0.0), dMax(2.0) {}

int KV_RatioParamToVariant(CKvVariant& target, const SKvRatioParam& r) {
  return WriteList(target, [&](CKvVariant& list) {
    AddU32(list, L"uiNumer", r.uiNumer);
    AddU32(list, L"uiDenom", r.uiDenom);
    AddU32(list, L"uiNumOffset", r.uiNumOffset);
    AddU32(list, L"uiDenOffset", r.uiDenOffset);
    AddF64(list, L"dMin", r.dMin);
    AddF64(list, L"dMax", r.dMax);
  });
}

int KV_RatioParamFromVariant(SKvRatioParam& r, const CKvVariant& list) {
  Read(list, L"uiNumer", r.uiNumer);
  Read(list, L"uiDenom", r.uiDenom);
  Read(list, L"uiNumOffset", r.uiNumOffset);
  Read(list, L"uiDenOffset", r.uiDenOffset);
  Read(list, L"dMin", r.dMin);
  Read(list, L"dMax", r.dMax);
  // The offsets are not taken from stored data.
  r.uiNumOffset = 0;
  r.uiDenOffset = 0;
  return KV_OK;
}
