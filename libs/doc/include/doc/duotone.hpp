#pragma once
// The inks of a duotone document and the display colour of its ink ramp.

#include "doc/curve_point.hpp"
#include "doc/shared_bytes.hpp"

#include <array>
#include <string>
#include <vector>

namespace doc {

struct DuotoneInk {
  std::string name;
  std::array<float, 3> color{};  // display RGB 0..1
  std::vector<CurvePoint> curve; // ink amount -> ink density, used in stored order
  friend bool operator==(const DuotoneInk &, const DuotoneInk &) = default;
};

struct Duotone {
  std::vector<DuotoneInk> inks;
  SharedBytes psd_raw;
  friend bool operator==(const Duotone &, const Duotone &) = default;
};

// Display RGB of the ramp at grey level x (0 black, 1 white; outside clamps to the ends): white
// darkened by each ink in turn by its curve's density at ink amount 1 - x.
std::array<float, 3> duotone_display_color(const Duotone &duotone, float x);

} // namespace doc
