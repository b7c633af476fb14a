#pragma once

#include "base/kv_string.h"

class CKvLiteVariantW;
class CKvVariant;

// The calibration of one sequence, stored as "ImageCalibration|%i!".
struct SKvCalibration {
  double dCalibration = 0.0;
  double dAspect = 1.0;
  bool bValid = false;
  CKvStringW sObjective;
};

namespace kv::detail {

// The list "dCalibration", "dAspect", "bValid", "sObjective" in out (cleared
// first). An invalid calibration stores 0.0 and 1.0 whatever it holds.
int CalibrationToVariant(const SKvCalibration& calibration, CKvVariant* out);
// The fields whose items are found anywhere in the tree; the others keep
// their values.
int CalibrationFromVariant(const CKvVariant& tree, SKvCalibration* out);

// The level "SKvCalibration" of a lite-variant writer with the items of
// CalibrationToVariant, in that order. 0; also 0, with nothing added, when
// the level cannot be opened; -4 for null arguments.
int WriteCalibrationLite(CKvLiteVariantW* out, const SKvCalibration* calibration);

}  // namespace kv::detail
