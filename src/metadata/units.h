#pragma once

// Measurement units: indexes 0..28 into three name tables (short name,
// abbreviation, long name). Speed units are compound indexes
// (length + 1) x 100 + time, e.g. 316 for micrometres per second.

#include <cstdint>

// Unit indexes.
enum : uint32_t {
  KV_UNIT_PIXELS = 0,
  KV_UNIT_NM = 1,
  KV_UNIT_UM = 2,
  KV_UNIT_MM = 3,
  KV_UNIT_CM = 4,
  KV_UNIT_DM = 5,
  KV_UNIT_M = 6,
  KV_UNIT_KM = 7,
  KV_UNIT_MIL = 8,
  KV_UNIT_INCH = 9,
  KV_UNIT_UNKNOWN = 10,
  KV_UNIT_DEG = 11,
  KV_UNIT_RAD = 12,
  KV_UNIT_GRAD = 13,
  KV_UNIT_HOUR = 14,
  KV_UNIT_MIN = 15,
  KV_UNIT_S = 16,
  KV_UNIT_MS = 17,
  KV_UNIT_US = 18,
  KV_UNIT_NS = 19,
  KV_UNIT_VAL = 20,
  KV_UNIT_PERCENT = 21,
  KV_UNIT_CELSIUS = 22,
  KV_UNIT_KELVIN = 23,
  KV_UNIT_FAHRENHEIT = 24,
  KV_UNIT_NMOL = 25,
  KV_UNIT_UMOL = 26,
  KV_UNIT_MMOL = 27,
  KV_UNIT_MOL = 28,
  KV_UNIT_COUNT = 29,
};

// Unit kinds, the first argument of the kind-aware operations.
enum : int32_t {
  KV_UNITKIND_LENGTH = 1,
  KV_UNITKIND_AREA = 2,
  KV_UNITKIND_VOLUME = 3,
  KV_UNITKIND_ANGLE = 4,
  KV_UNITKIND_TIME = 6,
  KV_UNITKIND_VALUE = 7,
  KV_UNITKIND_TEMPERATURE = 8,
  KV_UNITKIND_SUBSTANCE = 10,
  KV_UNITKIND_SPEED = 11,
};

// The name tables are constant, ready before any call: answers 0 and
// changes nothing, from any thread.
int KV_InitUnitTables();

// Short name; "unknown" for an index above 28.
const wchar_t* KV_GetUnitName(uint32_t unit);
// Long name, with "\u00B2" (kind 2) or "\u00B3" (kind 3) appended, or
// "numerator/denominator" for a speed (kind 11); "Unknown" for an index
// above 28 or a speed code whose parts are not units. The text lives in a
// per-thread buffer that the next call overwrites.
const wchar_t* KV_GetUnitLongName(int32_t kind, uint32_t unit);

// Micrometres per length unit; 1.0 for pixels, micrometres and non-lengths.
double KV_GetLengthUnitFactor(int32_t unit);
// The factor of the unit to its kind's base unit (NaN for pixels).
double KV_GetUnitFactor(int32_t kind, uint32_t unit);
// The value converted from one unit of the kind to another.
double KV_ConvertUnitValue(uint32_t kind, int32_t fromUnit, int32_t toUnit, double value);
// A readable metric length unit for a value in micrometres; bias favours
// smaller units. Pixels (0) when the value has no logarithm.
void KV_GetBestLengthUnit(uint32_t* outUnit, int32_t bias, double value);
// A readable length unit of the same system (imperial for mil, inch and
// fahrenheit, else metric) for the value; also returned.
uint32_t KV_GetBestUnit(uint32_t* outUnit, uint32_t unit, double value);

// The unit whose name matches the text, ignoring case, lengths first (so "M"
// and "mM" are metres and millimetres); 10 when none does.
uint32_t KV_ParseUnitName(const wchar_t* text);
// As KV_ParseUnitName, with the forms of area and volume ("\u00B5m\u00B2")
// and speed ("mm/s").
uint32_t KV_ParseUnit(int32_t kind, const wchar_t* text);
