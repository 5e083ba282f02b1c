#pragma once
// The one gate a shape path and its stroke pass before they are stored on a shape layer, so
// that re-flattening, rasterising and stroking on every render stays bounded: at most 4096
// knots and subpaths, coordinates within +-1e6 px, at most 100,000 flattened points, a valid
// stroke and at most 100,000 dash steps. Reads its arguments only; linear in the knots.

#include "base/error.hpp"
#include "doc/path.hpp"
#include "doc/shape_stroke.hpp"

#include <optional>

namespace vector {

[[nodiscard]] base::Result<void, base::Message>
validate_shape_path(const doc::Path &path, const std::optional<doc::ShapeStroke> &stroke);

} // namespace vector
