#pragma once
// The ruler readout: the ruler's start, extent, angle and lengths, the length also in the
// measurement scale's units. Lengths and the angle are rounded to 4 decimals; any number that
// is not finite is null. Reads only its arguments and cannot fail.

#include "doc/measurement.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {

// `ruler` is the document's ruler record: {"start": [x, y], "end": [x, y], "protractor":
// [x, y] or null}. Answers {"x", "y", "w", "h", "angle", "l1", "l2", "length", "units",
// "protractor"}.
nlohmann::json ruler_readout(const nlohmann::json &ruler, const doc::MeasurementScale &scale);

} // namespace engine
