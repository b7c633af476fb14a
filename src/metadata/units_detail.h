#pragma once

// Shared between the unit name, conversion and parsing files.

#include <cstdint>

namespace kv::detail {

// The table entries of a unit; index 10 (unknown) for an index above 28.
const wchar_t* UnitShortName(uint32_t unit);
const wchar_t* UnitAbbreviation(uint32_t unit);
const wchar_t* UnitLongName(uint32_t unit);
// The length and time units of a speed code; false unless both are units.
bool SplitSpeedUnit(uint32_t unit, uint32_t* length, uint32_t* time);

}  // namespace kv::detail
