// The unit name tables and the names of units, areas, volumes and speeds.

#include <cwchar>
#include <initializer_list>
#include <mutex>

#include "metadata/units.h"
#include "metadata/units_detail.h"

namespace {

constexpr int kNameChars = 32;  // each name at most 31 characters

struct UnitNames {
  const wchar_t* shortName;
  const wchar_t* abbreviation;
  const wchar_t* longName;
};

constexpr UnitNames kUnitNames[KV_UNIT_COUNT] = {
    {L"pixels", L"px", L"Pixels"},
    {L"nm", L"nm", L"Nanometers"},
    {L"\u00B5m", L"\u00B5m", L"Micrometers"},
    {L"mm", L"mm", L"Millimeters"},
    {L"cm", L"cm", L"Centimeters"},
    {L"dm", L"dm", L"Decimeters"},
    {L"m", L"m", L"Meters"},
    {L"km", L"km", L"Kilometers"},
    {L"mil", L"mil", L"Mils"},
    {L"inch", L"in", L"Inches"},
    {L"unknown", L"??", L"Unknown"},
    {L"deg", L"deg", L"Degrees"},
    {L"rad", L"rad", L"Radians"},
    {L"grad", L"grad", L"grad"},
    {L"hour", L"h", L"Hours"},
    {L"min", L"m", L"Minutes"},
    {L"s", L"s", L"Seconds"},
    {L"ms", L"ms", L"Milliseconds"},
    {L"\u00B5s", L"\u00B5s", L"Microseconds"},
    {L"ns", L"ns", L"Nanoseconds"},
    {L"val", L"", L"Value"},
    {L"percent", L"%", L"Percents"},
    {L"celsius", L"\u00B0C", L"Degrees Celsius"},
    {L"kelvin", L"K", L"Kelvins"},
    {L"fahrenheit", L"\u00B0F", L"Degrees Fahrenheit"},
    {L"nmol", L"nM", L"Nanomoles"},
    {L"\u00B5mol", L"\u00B5M", L"Micromoles"},
    {L"mmol", L"mM", L"Millimoles"},
    {L"mol", L"M", L"Moles"},
};

// The process-wide tables, written once before any reader uses them.
wchar_t g_shortNames[KV_UNIT_COUNT][kNameChars];
wchar_t g_abbreviations[KV_UNIT_COUNT][kNameChars];
wchar_t g_longNames[KV_UNIT_COUNT][kNameChars];

void Store(wchar_t (&dst)[kNameChars], const wchar_t* src) {
  std::wcsncpy(dst, src, kNameChars - 1);
  dst[kNameChars - 1] = L'\0';
}

void FillTables() {
  for (uint32_t i = 0; i < KV_UNIT_COUNT; ++i) {
    Store(g_shortNames[i], kUnitNames[i].shortName);
    Store(g_abbreviations[i], kUnitNames[i].abbreviation);
    Store(g_longNames[i], kUnitNames[i].longName);
  }
}

const wchar_t* LongName(uint32_t unit) {
  return kv::detail::UnitLongName(unit);
}

// The three texts one after the other in a per-thread buffer of at most 32
// characters; longer results are cut.
const wchar_t* JoinNames(const wchar_t* a, const wchar_t* b, const wchar_t* c) {
  constexpr size_t kChars = 32;
  thread_local wchar_t text[kChars + 1];
  size_t n = 0;
  for (const wchar_t* part : {a, b, c})
    for (const wchar_t* p = part; *p && n < kChars; ++p) text[n++] = *p;
  text[n] = L'\0';
  return text;
}

}  // namespace

int KV_InitUnitTables() {
  static std::once_flag once;
  std::call_once(once, FillTables);
  return 0;
}

namespace kv::detail {

const wchar_t* UnitShortName(uint32_t unit) {
  KV_InitUnitTables();
  return unit < KV_UNIT_COUNT ? g_shortNames[unit] : g_shortNames[KV_UNIT_UNKNOWN];
}

const wchar_t* UnitAbbreviation(uint32_t unit) {
  KV_InitUnitTables();
  return unit < KV_UNIT_COUNT ? g_abbreviations[unit] : g_abbreviations[KV_UNIT_UNKNOWN];
}

const wchar_t* UnitLongName(uint32_t unit) {
  KV_InitUnitTables();
  return unit < KV_UNIT_COUNT ? g_longNames[unit] : g_longNames[KV_UNIT_UNKNOWN];
}

bool SplitSpeedUnit(uint32_t unit, uint32_t* length, uint32_t* time) {
  if (unit < 100) return false;
  *length = unit / 100 - 1;
  *time = unit % 100;
  return *length < KV_UNIT_COUNT && *time < KV_UNIT_COUNT;
}

}  // namespace kv::detail

const wchar_t* KV_GetUnitName(uint32_t unit) {
  return kv::detail::UnitShortName(unit);
}

const wchar_t* KV_GetUnitLongName(int32_t kind, uint32_t unit) {
  switch (kind) {
    case KV_UNITKIND_AREA:
      return JoinNames(LongName(unit), L"\u00B2", L"");
    case KV_UNITKIND_VOLUME:
      return JoinNames(LongName(unit), L"\u00B3", L"");
    case KV_UNITKIND_SPEED: {
      uint32_t length = 0, time = 0;
      if (!kv::detail::SplitSpeedUnit(unit, &length, &time)) return LongName(KV_UNIT_UNKNOWN);
      return JoinNames(LongName(length), L"/", LongName(time));
    }
    default:
      return LongName(unit);
  }
}
