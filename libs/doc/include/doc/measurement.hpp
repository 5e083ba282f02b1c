#pragma once
// The document's measurement scale, with the count groups and ruler the measurement commands
// keep.

#include "doc/json_value.hpp"

#include <cstdint>
#include <string>

namespace doc {

// `pixel_length` pixels correspond to `logical_length` `units`.
struct MeasurementScale {
  double pixel_length = 1;
  double logical_length = 1;
  std::string units = "pixels";
  friend bool operator==(const MeasurementScale &, const MeasurementScale &) = default;
};

struct Measurement {
  MeasurementScale scale;
  JsonValue count_groups = JsonValue::array();
  std::uint64_t active_count_group = 0; // position in count_groups, not bounded by it
  JsonValue ruler;                      // null when no ruler is drawn
  friend bool operator==(const Measurement &, const Measurement &) = default;
};

// Exactly 1 pixel = 1 "pixels" (the units compared case-sensitively).
bool measurement_scale_is_default(const MeasurementScale &scale) noexcept;

} // namespace doc
