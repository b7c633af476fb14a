// Parsing unit names, with the forms of areas, volumes and speeds.

#include "base/kv_string.h"
#include "metadata/units.h"
#include "metadata/units_detail.h"

namespace {

using kv::detail::UnitAbbreviation;
using kv::detail::UnitLongName;
using kv::detail::UnitShortName;

bool Matches(const wchar_t* text, const wchar_t* name) {
  return KV_WcsICmp(text, name) == 0;
}

constexpr uint32_t kLastLength = KV_UNIT_INCH;
constexpr uint32_t kFirstOther = KV_UNIT_DEG;

}  // namespace

uint32_t KV_ParseUnitName(const wchar_t* text) {
  if (!text) return KV_UNIT_UNKNOWN;
  if (Matches(text, L"um")) return KV_UNIT_UM;
  // Lengths come first at each stage, so "m" is metres, never minutes, and
  // "M", "mM" and "nM" are metres, millimetres and nanometres.
  for (uint32_t i = 0; i < KV_UNIT_COUNT; ++i)
    if (i != KV_UNIT_UNKNOWN && Matches(text, UnitShortName(i))) return i;
  for (uint32_t i = 0; i <= kLastLength; ++i)
    if (Matches(text, UnitAbbreviation(i))) return i;
  for (uint32_t i = 0; i <= kLastLength; ++i)
    if (Matches(text, UnitLongName(i))) return i;
  for (uint32_t i = kFirstOther; i < KV_UNIT_COUNT; ++i)
    if (Matches(text, UnitAbbreviation(i)) || Matches(text, UnitLongName(i))) return i;
  return KV_UNIT_UNKNOWN;
}

uint32_t KV_ParseUnit(int32_t kind, const wchar_t* text) {
  if (!text) return KV_UNIT_UNKNOWN;
  const CKvStringW s(text);
  switch (kind) {
    case KV_UNITKIND_AREA:
    case KV_UNITKIND_VOLUME:
      // Without the superscript two or three.
      return KV_ParseUnitName(s.IsEmpty() ? s.GetString() : s.Left(s.GetLength() - 1).GetString());
    case KV_UNITKIND_SPEED: {
      const int slash = s.Find(L'/');
      if (slash < 0) return KV_UNIT_UNKNOWN;
      const uint32_t length = KV_ParseUnitName(s.Left(slash));
      const uint32_t time = KV_ParseUnitName(s.Mid(slash + 1));
      if (length == KV_UNIT_UNKNOWN || time == KV_UNIT_UNKNOWN) return KV_UNIT_UNKNOWN;
      return (length + 1) * 100 + time;
    }
    default:
      return KV_ParseUnitName(text);
  }
}
