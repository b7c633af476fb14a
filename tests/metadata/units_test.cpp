/*
 * Tests the unit tables: short and long names of the unit codes, combined names for area, volume
 * and speed kinds, conversion factors, value conversions against recorded reference values, choice
 * of a readable unit, and parsing of names back into codes. The fixture fills the tables before
 * every test, so each test rests on KV_InitUnitTables having returned 0. A speed code packs two
 * unit codes as (numerator + 1) * 100 + denominator; for example 415 is (3 + 1) * 100 + 15,
 * millimeters per minute.
 */
#include "metadata/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class Units : public ::testing::Test {
 protected:
  // ASSERT_EQ inside SetUp stops the test before its body runs when the tables fail to build.
  void SetUp() override { ASSERT_EQ(KV_InitUnitTables(), 0); }
};

TEST_F(Units, NamesOfAllUnits) {
  // One row per unit code, in code order; the row's position is not used, only its unit field.
  const struct {
    uint32_t unit;
    const wchar_t* shortName;
    const wchar_t* longName;
  } names[] = {
      {0, L"pixels", L"Pixels"},
      {1, L"nm", L"Nanometers"},
      {2, L"\u00B5m", L"Micrometers"},
      {3, L"mm", L"Millimeters"},
      {4, L"cm", L"Centimeters"},
      {5, L"dm", L"Decimeters"},
      {6, L"m", L"Meters"},
      {7, L"km", L"Kilometers"},
      {8, L"mil", L"Mils"},
      {9, L"inch", L"Inches"},
      {10, L"unknown", L"Unknown"},
      {11, L"deg", L"Degrees"},
      {12, L"rad", L"Radians"},
      {13, L"grad", L"grad"},
      {14, L"hour", L"Hours"},
      {15, L"min", L"Minutes"},
      {16, L"s", L"Seconds"},
      {17, L"ms", L"Milliseconds"},
      {18, L"\u00B5s", L"Microseconds"},
      {19, L"ns", L"Nanoseconds"},
      {20, L"val", L"Value"},
      {21, L"percent", L"Percents"},
      {22, L"celsius", L"Degrees Celsius"},
      {23, L"kelvin", L"Kelvins"},
      {24, L"fahrenheit", L"Degrees Fahrenheit"},
      {25, L"nmol", L"Nanomoles"},
      {26, L"\u00B5mol", L"Micromoles"},
      {27, L"mmol", L"Millimoles"},
      {28, L"mol", L"Moles"},
  };
  // The table must cover every code, so adding a unit without a row here fails the test.
  ASSERT_EQ(std::size(names), size_t(KV_UNIT_COUNT));
  for (const auto& n : names) {
    EXPECT_STREQ(KV_GetUnitName(n.unit), n.shortName) << n.unit;
    // Kind 1 gives the plain long name for every code, not just the length codes.
    EXPECT_STREQ(KV_GetUnitLongName(1, n.unit), n.longName) << n.unit;
  }
  // Codes past the table, up to 0xFFFFFFFF, fall back to "unknown" rather than failing.
  EXPECT_STREQ(KV_GetUnitName(29), L"unknown");
  EXPECT_STREQ(KV_GetUnitName(0xFFFFFFFF), L"unknown");
  EXPECT_STREQ(KV_GetUnitLongName(1, 40), L"Unknown");
}

TEST_F(Units, CombinedLongNames) {
  // Kind 2 appends a superscript two and kind 3 a superscript three to the plain long name.
  EXPECT_STREQ(KV_GetUnitLongName(2, 3), L"Millimeters\u00B2");
  EXPECT_STREQ(KV_GetUnitLongName(3, 2), L"Micrometers\u00B3");
  // 316 decodes as (2 + 1) * 100 + 16, micrometers over seconds; 115 as pixels over minutes.
  EXPECT_STREQ(KV_GetUnitLongName(11, 316), L"Micrometers/Seconds");
  EXPECT_STREQ(KV_GetUnitLongName(11, 115), L"Pixels/Minutes");
  // Speed codes whose parts are no units: codes below 100 (a numerator of
  // -1), numerators and denominators above 28.
  for (uint32_t code : {0u, 16u, 99u, 3016u, 329u, 0xFFFFFFFFu})
    EXPECT_STREQ(KV_GetUnitLongName(11, code), L"Unknown") << code;
  // Long pairs are cut at 32 characters.
  const std::wstring longest = KV_GetUnitLongName(11, 2524);
  // 2524 decodes as Fahrenheit over Fahrenheit, a 37-character pair; the result keeps its first 32
  // characters.
  EXPECT_EQ(longest, std::wstring(L"Degrees Fahrenheit/Degrees Fahrenheit").substr(0, 32));
}

TEST_F(Units, Factors) {
  // Pixels have no physical size, so their length and area factors are NaN, not 1.
  EXPECT_TRUE(std::isnan(KV_GetUnitFactor(1, 0)));
  EXPECT_TRUE(std::isnan(KV_GetUnitFactor(2, 0)));
  // Length factors are in micrometers: an inch is 25400, a square centimeter 1e8 and a cubic
  // millimeter 1e9 of the matching micrometer units.
  EXPECT_EQ(KV_GetUnitFactor(1, 9), 25400.0);
  EXPECT_EQ(KV_GetUnitFactor(1, 16), 1.0);
  EXPECT_EQ(KV_GetUnitFactor(2, 4), 1e8);
  EXPECT_EQ(KV_GetUnitFactor(3, 3), 1e9);
  // Angle factors are radians per unit: pi/180 for degrees and pi/200 for grad.
  EXPECT_EQ(KV_GetUnitFactor(4, 11), 0.017453292519943334);
  EXPECT_EQ(KV_GetUnitFactor(4, 13), 0.015707963267949);
  EXPECT_EQ(KV_GetUnitFactor(6, 14), 3600.0);
  EXPECT_EQ(KV_GetUnitFactor(7, 20), 1.0);
  EXPECT_EQ(KV_GetUnitFactor(7, 21), 0.01);
  EXPECT_EQ(KV_GetUnitFactor(8, 24), 1.0);
  EXPECT_EQ(KV_GetUnitFactor(10, 28), 1e9);
  EXPECT_EQ(KV_GetUnitFactor(10, 25), 1.0);
  // 415 is millimeters per minute: 1000 micrometers over 60 seconds.
  EXPECT_EQ(KV_GetUnitFactor(11, 415), 1000.0 / 60);
  EXPECT_EQ(KV_GetUnitFactor(11, 5), 1.0);  // no numerator: any other index
  EXPECT_EQ(KV_GetUnitFactor(5, 3), 1.0);
  // The length-only factor also gives 1.0 for pixels and for negative codes, where the kind-based
  // factor gives NaN.
  EXPECT_EQ(KV_GetLengthUnitFactor(0), 1.0);
  EXPECT_EQ(KV_GetLengthUnitFactor(2), 1.0);
  EXPECT_EQ(KV_GetLengthUnitFactor(1), 0.001);
  EXPECT_EQ(KV_GetLengthUnitFactor(7), 1e9);
  EXPECT_EQ(KV_GetLengthUnitFactor(-3), 1.0);
}

// Expected values recorded with GNU Units 2.22 ("units -t -d 15 FROM TO";
// gon for grad, tempC/tempK/tempF for temperatures).
TEST_F(Units, ConversionsAgreeWithGnuUnits) {
  const struct {
    uint32_t kind;
    int32_t from, to;
    double value, expected;
  } cases[] = {
      {6, 14, 15, 1, 60},                    // 1 hour -> minutes
      {1, 3, 2, 1, 1000},                    // 1 mm -> micrometer
      {2, 4, 3, 2, 200},                     // 2 cm^2 -> mm^2
      {1, 8, 2, 3, 76.2},                    // 3 mil -> micrometer
      {1, 9, 3, 1.5, 38.1},                  // 1.5 inch -> mm
      {1, 7, 8, 7, 275590551.181102},        // 7 km -> mil
      {4, 11, 12, 1, 0.0174532925199433},    // 1 degree -> radian
      {4, 13, 11, 100, 90},                  // 100 gon -> degree
      {4, 13, 12, 1, 0.015707963267949},     // 1 gon -> radian
      {6, 17, 18, 250, 250000},              // 250 ms -> microsecond
      {6, 19, 14, 1, 2.77777777777778e-13},  // 1 ns -> hour
      {10, 28, 25, 1, 1000000000},           // 1 mol -> nanomol
      {10, 27, 26, 3, 3000},                 // 3 mmol -> micromol
      {3, 5, 4, 2, 2000},                    // 2 dm^3 -> cm^3
      {2, 9, 3, 1, 645.16},                  // 1 inch^2 -> mm^2
      {7, 21, 20, 2, 0.02},                  // 2 percent -> 1
      {11, 415, 316, 1, 16.6666666666667},   // 1 mm/min -> micrometer/s
      {11, 814, 317, 5, 1388.88888888889},   // 5 km/hour -> micrometer/ms
      {11, 416, 1014, 1, 141.732283464567},  // 1 mm/s -> inch/hour
      {8, 22, 23, 0, 273.15},                // tempC(0) -> tempK
      {8, 23, 22, 300, 26.85},               // tempK(300) -> tempC
      {8, 24, 22, 212, 100},                 // tempF(212) -> tempC
      {8, 22, 24, -40, -40},                 // tempC(-40) -> tempF
      {8, 24, 23, 98.6, 310.15},             // tempF(98.6) -> tempK
      {8, 23, 24, 0, -459.67},               // tempK(0) -> tempF
  };
  for (const auto& c : cases) {
    const double got = KV_ConvertUnitValue(c.kind, c.from, c.to, c.value);
    // The reference values carry 15 significant digits, and the relative term absorbs their
    // rounding. The absolute term keeps values near zero from needing an exact match.
    EXPECT_NEAR(got, c.expected, std::fabs(c.expected) * 1e-12 + 1e-12)
        << c.kind << ": " << c.from << " -> " << c.to;
  }
}

TEST_F(Units, ConversionsThatKeepTheValue) {
  // A conversion to or from pixels returns the value unchanged because pixels have no length
  // factor.
  EXPECT_EQ(KV_ConvertUnitValue(1, 0, 2, 5), 5);  // pixels have no length
  EXPECT_EQ(KV_ConvertUnitValue(2, 3, 0, 5), 5);
  EXPECT_EQ(KV_ConvertUnitValue(1, 3, 3, 5), 5);          // equal units
  // 116 is pixels per second and 115 pixels per minute; only the time part scales, so 10 per
  // second becomes 600 per minute.
  EXPECT_EQ(KV_ConvertUnitValue(11, 116, 115, 10), 600);  // px/s -> px/min: the time part only
  EXPECT_EQ(KV_ConvertUnitValue(8, 22, 11, 37), 37);      // other units count as Celsius
  EXPECT_EQ(KV_ConvertUnitValue(11, -5, 99, 3), 3);       // nonsense codes: factors of 1
}

TEST_F(Units, ReadableUnits) {
  const struct {
    int32_t bias;
    double value;
    uint32_t unit;
  } best[] = {{0, 500, 3}, {3, 500, 2},    {0, 0, 0},  {0, -1, 0},  {0, NAN, 0},
              {0, 0.5, 2}, {0, 0.0005, 1}, {0, 5, 2},  {0, 1e5, 5}, {0, 5e7, 7},
              {0, 2e6, 6}, {0, 1e12, 7},   {0, 1e4, 4}};
  for (const auto& b : best) {
    // Starting from 99 shows the function writes a unit for every input, including zero, negative
    // and NaN values.
    uint32_t unit = 99;
    KV_GetBestLengthUnit(&unit, b.bias, b.value);
    EXPECT_EQ(unit, b.unit) << b.value << " bias " << b.bias;
  }
  // A null out pointer is accepted and the call simply returns.
  KV_GetBestLengthUnit(nullptr, 0, 500);

  uint32_t unit = 99;
  // The return value is the chosen code, the same one that is written through the pointer.
  EXPECT_EQ(KV_GetBestUnit(&unit, 3, 2500), 3u);  // floor(log10) = 3: mm
  EXPECT_EQ(unit, 3u);
  EXPECT_EQ(KV_GetBestUnit(&unit, 2, 0.002), 1u);
  EXPECT_EQ(KV_GetBestUnit(&unit, 2, 0), 0u);
  EXPECT_EQ(KV_GetBestUnit(&unit, 9, 1), 8u);    // 25.4: mil
  EXPECT_EQ(KV_GetBestUnit(&unit, 8, 400), 9u);  // 10160: inch
  // With a null pointer the choice is still returned.
  EXPECT_EQ(KV_GetBestUnit(nullptr, 24, 100), 9u);
}

TEST_F(Units, Parsing) {
  const struct {
    const wchar_t* text;
    uint32_t unit;
  } names[] = {
      {L"UM", 2},
      {L"um", 2},
      {L"\u00B5m", 2},
      {L"Hours", 14},
      {L"h", 14},
      {L"m", 6},
      {L"min", 15},
      {L"parsecs", 10},
      {L"px", 0},
      {L"In", 9},
      {L"inches", 9},
      {L"Micrometers", 2},
      {L"%", 21},
      {L"\u00B0C", 22},
      {L"K", 23},
      {L"kelvins", 23},
      {L"", 20},
      {L"unknown", 10},
      {L"??", 10},
      // Lengths are tried first and case is ignored: the molar abbreviations
      // read as lengths, as they always have.
      {L"M", 6},
      {L"mM", 3},
      {L"nM", 1},
      {L"\u00B5M", 2},
      {L"Moles", 28},
      {L"mol", 28},
  };
  // Matching ignores case, and a text that matches nothing yields 10. The message prints the
  // text's length because a wide string does not stream into the narrow message.
  for (const auto& n : names)
    EXPECT_EQ(KV_ParseUnitName(n.text), n.unit) << std::wstring(n.text).size();
  // A null name parses as unknown, like an unmatched one.
  EXPECT_EQ(KV_ParseUnitName(nullptr), 10u);

  // 416 is (3 + 1) * 100 + 16, millimeters per second.
  EXPECT_EQ(KV_ParseUnit(11, L"mm/s"), 416u);
  EXPECT_EQ(KV_ParseUnit(11, L"px/min"), 115u);
  // A speed needs both parts: a lone unit or an unknown denominator gives unknown (10).
  EXPECT_EQ(KV_ParseUnit(11, L"mm"), 10u);
  EXPECT_EQ(KV_ParseUnit(11, L"mm/parsec"), 10u);
  // 2116 is (20 + 1) * 100 + 16.
  EXPECT_EQ(KV_ParseUnit(11, L"/s"), 2116u);  // an empty name is the value unit
  // For area and volume the trailing superscript is dropped before the name is matched.
  EXPECT_EQ(KV_ParseUnit(2, L"\u00B5m\u00B2"), 2u);
  EXPECT_EQ(KV_ParseUnit(3, L"cm\u00B3"), 4u);
  EXPECT_EQ(KV_ParseUnit(2, L""), 20u);
  EXPECT_EQ(KV_ParseUnit(6, L"ms"), 17u);
  // A null text gives unknown for the speed kind too.
  EXPECT_EQ(KV_ParseUnit(11, nullptr), 10u);
}

}  // namespace
