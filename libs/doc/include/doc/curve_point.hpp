#pragma once
// One point of a transfer curve: input and output, both fractions of full scale.

namespace doc {

struct CurvePoint {
  float input = 0;
  float output = 0;
  friend bool operator==(const CurvePoint &, const CurvePoint &) = default;
};

} // namespace doc
