#pragma once
// Colour-mode conversion of paint and effect records: every colour a record holds is converted
// with the colour library's mode conversion; positions, opacities and all other fields are kept.
// Used when fills, styles and presets move between documents of different colour modes.

#include "doc/effects.hpp"
#include "doc/fill.hpp"

namespace doc {

// Converts the colour of every stop in place.
void stops_to_mode(std::vector<ColorStop> &stops, color::ColorMode target);

// A solid colour or every gradient stop's colour converted; a pattern unchanged.
Fill fill_to_mode(Fill fill, color::ColorMode target);

// By kind: shadow, satin and overlay colours, the glow and stroke paint (a colour or a gradient's
// stops; a pattern stays), both bevel colours; a pattern overlay unchanged.
Effect effect_to_mode(Effect effect, color::ColorMode target);

} // namespace doc
