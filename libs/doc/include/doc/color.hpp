#pragma once
// The colour value the document records hold (mode, four components, alpha).

#include "color/color_value.hpp"

namespace doc {

using color::Color;

} // namespace doc
