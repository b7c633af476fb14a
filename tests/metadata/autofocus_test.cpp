/*
 * Checks that a reset clears the type, step, focus-plane count and Z drive name of an autofocus
 * record, and what the equality function looks at. Per the cases, it compares coefficients only up
 * to the count, and at most six of them. It ignores the Z drive when one side is empty, and two
 * NaN steps compare unequal. Each case starts from two identical samples and changes one side or
 * both.
 */
#include "metadata/exp_autofocus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>

namespace {

// Resetting first gives every field not set below its reset value, so two calls return equal
// records.
SKvExpAutoFocus Sample() {
  SKvExpAutoFocus af;
  KV_ExpAutoFocusReset(&af);
  af.eType = 1;
  af.dStep = 0.5;
  af.aFocusPlane.uiValues = 2;
  af.aFocusPlane.pCoeff[0] = 1.0;
  af.aFocusPlane.pCoeff[1] = 2.0;
  std::wcscpy(af.sZDrive, L"Z1");
  return af;
}

TEST(ExpAutoFocus, ResetAndEquality) {
  SKvExpAutoFocus af = Sample();
  KV_ExpAutoFocusReset(&af);
  EXPECT_EQ(af.eType, 0);
  EXPECT_EQ(af.dStep, 0.0);
  EXPECT_EQ(af.aFocusPlane.uiValues, 0u);
  EXPECT_EQ(af.sZDrive[0], 0);

  struct Case {
    const char* name;
    void (*change)(SKvExpAutoFocus&, SKvExpAutoFocus&);
    bool equal;
  } cases[] = {
      {"same", [](SKvExpAutoFocus&, SKvExpAutoFocus&) {}, true},
      {"coefficient past uiValues",
       [](SKvExpAutoFocus& a, SKvExpAutoFocus&) { a.aFocusPlane.pCoeff[4] = 9; }, true},
      {"coefficient in use",
       [](SKvExpAutoFocus& a, SKvExpAutoFocus&) { a.aFocusPlane.pCoeff[1] = 9; }, false},
      {"empty Z drive on one side", [](SKvExpAutoFocus& a, SKvExpAutoFocus&) { a.sZDrive[0] = 0; },
       true},
      {"different Z drives",
       [](SKvExpAutoFocus& a, SKvExpAutoFocus&) { std::wcscpy(a.sZDrive, L"Z2"); }, false},
      {"NaN step", [](SKvExpAutoFocus& a, SKvExpAutoFocus& b) { a.dStep = b.dStep = std::nan(""); },
       false},
      {"uiValues past 6 compares six",
       [](SKvExpAutoFocus& a, SKvExpAutoFocus& b) {
         // Both counts go past six, yet the pair stays equal: the six coefficients compared are
         // the same in both samples.
         a.aFocusPlane.uiValues = b.aFocusPlane.uiValues = 9;
       },
       true},
      {"criterion", [](SKvExpAutoFocus& a, SKvExpAutoFocus&) { a.iFocusCriterion = 1; }, false},
  };
  // Fresh samples for each case keep one case's change from reaching the next.
  for (const Case& c : cases) {
    SKvExpAutoFocus a = Sample(), b = Sample();
    c.change(a, b);
    EXPECT_EQ(KV_ExpAutoFocusEqual(&a, &b), c.equal) << c.name;
  }
}

}  // namespace
