#include "doc/measurement.hpp"

namespace doc {

bool measurement_scale_is_default(const MeasurementScale &scale) noexcept {
  return scale.pixel_length == 1.0 && scale.logical_length == 1.0 && scale.units == "pixels";
}

} // namespace doc
