#pragma once
// A smart object's perspective placement as the manifest keeps it: the 3 x 3 projective matrix
// (row-major, the last element 1) that maps the unit square's corners (0,0), (1,0), (1,1),
// (0,1) onto the four placed corners the document holds, in that order. A degenerate quad has
// no matrix, and a matrix whose corners are not all finite gives none.

#include "geom/rect.hpp"

#include <array>
#include <optional>

namespace format {

std::optional<std::array<double, 9>> perspective_matrix(const std::array<geom::Point, 4> &corners);
std::optional<std::array<geom::Point, 4>> perspective_corners(const std::array<double, 9> &m);

} // namespace format
