// Unit factors, conversions and the choice of a readable length unit.

#include <cmath>
#include <limits>

#include "metadata/units.h"

namespace {

// NaN marks a unit with no factor. It survives pow and division, so each caller only needs to test
// the final factor.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Micrometres per length unit; pixels have none.
double LengthFactor(int64_t unit) {
  switch (unit) {
    case KV_UNIT_PIXELS:
      return kNaN;
    case KV_UNIT_NM:
      return 0.001;
    case KV_UNIT_MM:
      return 1000.0;
    case KV_UNIT_CM:
      return 10000.0;
    case KV_UNIT_DM:
      return 100000.0;
    case KV_UNIT_M:
      return 1e6;
    case KV_UNIT_KM:
      return 1e9;
    case KV_UNIT_MIL:
      return 25.4;
    case KV_UNIT_INCH:
      return 25400.0;
    // Micrometres and any code that is not listed use 1.
    default:
      return 1.0;
  }
}

// Seconds per unit, with seconds and unlisted codes at 1.
double TimeFactor(int64_t unit) {
  switch (unit) {
    case KV_UNIT_HOUR:
      return 3600.0;
    case KV_UNIT_MIN:
      return 60.0;
    case KV_UNIT_MS:
      return 0.001;
    case KV_UNIT_US:
      return 1e-6;
    case KV_UNIT_NS:
      return 1e-9;
    default:
      return 1.0;
  }
}

// Radians per unit, which is pi/180 for degrees and pi/200 for grads.
double AngleFactor(int64_t unit) {
  switch (unit) {
    case KV_UNIT_DEG:
      return 0.017453292519943334;
    case KV_UNIT_GRAD:
      return 0.015707963267949;
    default:
      return 1.0;
  }
}

// Nanomoles per unit.
double SubstanceFactor(int64_t unit) {
  switch (unit) {
    case KV_UNIT_UMOL:
      return 1000.0;
    case KV_UNIT_MMOL:
      return 1e6;
    case KV_UNIT_MOL:
      return 1e9;
    default:
      return 1.0;
  }
}

// Numerator and denominator of a speed code, taken as the stored rule does:
// codes below 100 give a numerator of -1, which no unit has.
int64_t SpeedLength(int64_t code) {
  return code / 100 - 1;
}
int64_t SpeedTime(int64_t code) {
  return code % 100;
}

double Factor(int64_t kind, int64_t unit) {
  switch (kind) {
    case KV_UNITKIND_LENGTH:
      return LengthFactor(unit);
    case KV_UNITKIND_AREA:
      // Area and volume raise the length factor to a power, so cm² is 1e8 square micrometres.
      return std::pow(LengthFactor(unit), 2);
    case KV_UNITKIND_VOLUME:
      return std::pow(LengthFactor(unit), 3);
    case KV_UNITKIND_ANGLE:
      return AngleFactor(unit);
    case KV_UNITKIND_TIME:
      return TimeFactor(unit);
    case KV_UNITKIND_VALUE:
      // Values other than KV_UNIT_VAL are hundredths, so 50 percent is 0.5.
      return unit == KV_UNIT_VAL ? 1.0 : 0.01;
    case KV_UNITKIND_SUBSTANCE:
      return SubstanceFactor(unit);
    case KV_UNITKIND_SPEED:
      // A speed factor is in micrometres per second.
      return LengthFactor(SpeedLength(unit)) / TimeFactor(SpeedTime(unit));
    default:
      return 1.0;
  }
}

// Converts through Celsius, and any other code counts as Celsius. For example, 212 Fahrenheit
// gives 100 Celsius and then 373.15 kelvin.
double ConvertTemperature(int32_t from, int32_t to, double value) {
  double celsius = value;
  if (from == int32_t(KV_UNIT_KELVIN))
    celsius = value - 273.15;
  else if (from == int32_t(KV_UNIT_FAHRENHEIT))
    celsius = (value - 32) * 5 / 9;
  if (to == int32_t(KV_UNIT_KELVIN)) return celsius + 273.15;
  if (to == int32_t(KV_UNIT_FAHRENHEIT)) return celsius * 9 / 5 + 32;
  return celsius;
}

struct Candidate {
  uint32_t unit;
  double exponent;  // log10 of micrometres per unit
};

constexpr Candidate kMetric[] = {{KV_UNIT_NM, -3}, {KV_UNIT_UM, 0}, {KV_UNIT_MM, 3},
                                 {KV_UNIT_CM, 4},  {KV_UNIT_DM, 5}, {KV_UNIT_M, 6},
                                 {KV_UNIT_KM, 9}};
constexpr Candidate kImperial[] = {{KV_UNIT_MIL, 1}, {KV_UNIT_INCH, 4}};

// The candidate of the smallest cost, the earlier one on a tie; pixels when
// no cost is below the start value (a logarithm that is not a number).
template <size_t N, typename Cost>
uint32_t Cheapest(const Candidate (&candidates)[N], Cost cost) {
  uint32_t best = KV_UNIT_PIXELS;
  double bestCost = 1e7;
  for (const Candidate& c : candidates) {
    const double v = cost(c.exponent);
    if (v < bestCost) {
      bestCost = v;
      best = c.unit;
    }
  }
  return best;
}

}  // namespace

double KV_GetLengthUnitFactor(int32_t unit) {
  // Pixels report 1 here, whereas Factor gives NaN.
  const double f = LengthFactor(unit);
  return std::isnan(f) ? 1.0 : f;
}

double KV_GetUnitFactor(int32_t kind, uint32_t unit) {
  return Factor(kind, unit);
}

double KV_ConvertUnitValue(uint32_t kind, int32_t fromUnit, int32_t toUnit, double value) {
  if (fromUnit == toUnit) return value;
  if (kind == KV_UNITKIND_TEMPERATURE) return ConvertTemperature(fromUnit, toUnit, value);
  if (kind == KV_UNITKIND_SPEED) {
    const double a = LengthFactor(SpeedLength(fromUnit)), s = TimeFactor(SpeedTime(fromUnit));
    const double b = LengthFactor(SpeedLength(toUnit)), t = TimeFactor(SpeedTime(toUnit));
    if (std::isnan(s) || std::isnan(t)) return value;
    // When either length part is pixels, only the time part converts. For example, 120 px/min
    // becomes 120 / 60 * 1 = 2 px/s.
    if (std::isnan(a) || std::isnan(b)) return value / s * t;
    // For example, 36 km/h to m/s gives (1e9/3600) * 36 / (1e6/1) = 10.
    return (a / s) * value / (b / t);
  }
  const double f = Factor(kind, fromUnit), g = Factor(kind, toUnit);
  if (std::isnan(f) || std::isnan(g)) return value;
  // For example, 3 cm to mm gives 3 * 10000 / 1000 = 30. A factor that is NaN (pixels) returns
  // value unchanged.
  return value * f / g;
}

void KV_GetBestLengthUnit(uint32_t* outUnit, int32_t bias, double value) {
  // value is taken in micrometres, as the candidates' exponents are. Units at or above its
  // magnitude cost bias extra. For 2500, e ≈ 3.40: with bias 0, mm (cost 0.40) beats cm (0.60),
  // but with bias -1, cm costs -0.40 and wins.
  const double e = std::log10(value);
  const uint32_t unit =
      Cheapest(kMetric, [e, bias](double x) { return x < e ? e - x : (x - e) + bias; });
  if (outUnit) *outUnit = unit;
}

uint32_t KV_GetBestUnit(uint32_t* outUnit, uint32_t unit, double value) {
  const bool imperial = unit == KV_UNIT_MIL || unit == KV_UNIT_INCH || unit == KV_UNIT_FAHRENHEIT;
  // Flooring picks the order of magnitude, and the nearest candidate exponent wins. For example,
  // 4200 gives e=3 and so mm, while imperial 100 becomes 2540, giving e=3, so inch (cost 1) beats
  // mil (cost 2).
  const double e = std::floor(std::log10(imperial ? value * 25.4 : value));
  const auto cost = [e](double x) { return std::fabs(x - e); };
  const uint32_t best = imperial ? Cheapest(kImperial, cost) : Cheapest(kMetric, cost);
  if (outUnit) *outUnit = best;
  return best;
}
