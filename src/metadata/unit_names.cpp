// The unit name tables and the names of units, areas, volumes and speeds.

#include <cstddef>
#include <initializer_list>

#include "metadata/units.h"
#include "metadata/units_detail.h"

namespace {

constexpr int kNameChars = 32;  // each name at most 31 characters

// Three spellings per unit, which parsing tries in differing orders.
struct UnitNames {
  const wchar_t* shortName;
  const wchar_t* abbreviation;
  const wchar_t* longName;
};

// Indexed by unit code, so rows must follow the KV_UNIT order. A row left out would hold null
// pointers and make NamesFit fail to compile.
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

// Every name fits the 32 characters callers have always had room for.
constexpr bool NamesFit() {
  for (const UnitNames& names : kUnitNames)
    for (const wchar_t* name : {names.shortName, names.abbreviation, names.longName}) {
      int n = 0;
      while (name[n] != L'\0') ++n;
      if (n >= kNameChars) return false;
    }
  return true;
}
// The build fails if any name reaches kNameChars characters.
static_assert(NamesFit());

const wchar_t* LongName(uint32_t unit) {
  return kv::detail::UnitLongName(unit);
}

// The three texts one after the other in a per-thread buffer of at most 32
// characters; longer results are cut.
const wchar_t* JoinNames(const wchar_t* a, const wchar_t* b, const wchar_t* c) {
  constexpr size_t kChars = 32;
  // Each thread has its own buffer, and a returned pointer holds its text only until the same
  // thread's next call.
  thread_local wchar_t text[kChars + 1];
  size_t n = 0;
  for (const wchar_t* part : {a, b, c})
    for (const wchar_t* p = part; *p && n < kChars; ++p) text[n++] = *p;
  text[n] = L'\0';
  return text;
}

}  // namespace

// The tables are compile-time constants, so there is nothing to build.
int KV_InitUnitTables() {
  return 0;
}

namespace kv::detail {

const wchar_t* UnitShortName(uint32_t unit) {
  // Codes beyond the table read the unknown row.
  return kUnitNames[unit < KV_UNIT_COUNT ? unit : KV_UNIT_UNKNOWN].shortName;
}

const wchar_t* UnitAbbreviation(uint32_t unit) {
  return kUnitNames[unit < KV_UNIT_COUNT ? unit : KV_UNIT_UNKNOWN].abbreviation;
}

const wchar_t* UnitLongName(uint32_t unit) {
  return kUnitNames[unit < KV_UNIT_COUNT ? unit : KV_UNIT_UNKNOWN].longName;
}

// This is the inverse of (length + 1) * 100 + time. Both outputs are written only when unit is at
// least 100, and it is false when either part lies outside the table.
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

// Area, volume and speed names are built in JoinNames' buffer, for example "Millimeters²" or
// "Kilometers/Hours". Other kinds return the table string itself.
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
