// The change tests that the property setters share. Every setter stores the
// new value whatever the test says and reports the change through the node's
// change notification; the tests below decide what counts as a change.
#pragma once

#include <cmath>

#include "platform/mfc/cstring.h"
#include "studio/scene/edit_tolerance.h"
#include "studio/scene/numeric.h"

namespace setter_rules {

// Sum of the absolute component changes above the tolerance.
inline int SumDiffers(int n, const double* oldValue, const double* newValue, double tolerance) {
  return VectorL1Distance(n, oldValue, newValue) > tolerance ? 1 : 0;
}

// Euclidean distance above the tolerance.
inline int DistanceDiffers(int n, const double* oldValue, const double* newValue, double tolerance) {
  return VectorDistance(n, oldValue, newValue) > tolerance ? 1 : 0;
}

// Any one component off by more than the tolerance.
inline int EachDiffers(int n, const double* oldValue, const double* newValue, double tolerance) {
  for (int i = 0; i < n; ++i)
    if (std::fabs(oldValue[i] - newValue[i]) > tolerance) return 1;
  return 0;
}

// Stores a text member and returns whether it differed.
inline int StoreText(CString& member, const char* text) {
  CString value(text ? text : "");
  int changed = member != value ? 1 : 0;
  member = value;
  return changed;
}

// Stores an integer member and returns whether it differed.
template <typename T>
int StoreExact(T& member, T value) {
  int changed = member != value ? 1 : 0;
  member = value;
  return changed;
}

// Stores n doubles and returns the result of the per-component test.
inline int StoreEach(int n, double* member, const double* value) {
  int changed = EachDiffers(n, member, value, GetEditTolerance());
  CopyVector(n, value, member);
  return changed;
}

// Stores n doubles and returns the result of the summed test.
inline int StoreSum(int n, double* member, const double* value) {
  return CopyVectorMeasured(n, value, member) > GetEditTolerance() ? 1 : 0;
}

// A positive value: the absolute value, with values below 1e-7 raised to 1e-4.
inline double Positive(double value) {
  AbsWithFloor(1, &value, 1e-4);
  return value;
}

}  // namespace setter_rules
