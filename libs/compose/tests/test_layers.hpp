#pragma once
// Small building blocks that many compositor tests share: a corner knot, the float RGBA format
// and an effect's common settings switched on.

#include "doc/effects.hpp"
#include "doc/path.hpp"

#include "pixel/pixel_format.hpp"

namespace compose {

inline doc::Knot corner(double x, double y) { return {{x, y}, {x, y}, {x, y}, false}; }

inline doc::FxCommon fx_on() { return {true, color::BlendMode::Normal, 1}; }

inline constexpr color::PixelFormat kRgbaF32{color::ColorMode::Rgb, color::SampleFormat::F32, true};

} // namespace compose
