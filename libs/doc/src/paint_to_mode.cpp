#include "doc/paint_to_mode.hpp"

#include "overload.hpp"

#include "color/mode_conversion.hpp"

namespace doc {
namespace {

void to_mode(Color &c, color::ColorMode target) { c = color::convert_color_mode(c, target); }

void paint_to_mode(FxPaint &paint, color::ColorMode target) {
  if (auto *c = std::get_if<Color>(&paint))
    to_mode(*c, target);
  else if (auto *g = std::get_if<Gradient>(&paint))
    stops_to_mode(g->stops, target);
}

} // namespace

void stops_to_mode(std::vector<ColorStop> &stops, color::ColorMode target) {
  for (ColorStop &stop : stops)
    to_mode(stop.color, target);
}

Fill fill_to_mode(Fill fill, color::ColorMode target) {
  if (auto *solid = std::get_if<SolidFill>(&fill))
    to_mode(solid->color, target);
  else if (auto *gradient = std::get_if<GradientFill>(&fill))
    stops_to_mode(gradient->stops, target);
  return fill;
}

Effect effect_to_mode(Effect effect, color::ColorMode target) {
  std::visit(Overload{[&](DropShadow &e) { to_mode(e.fx.color, target); },
                      [&](InnerShadow &e) { to_mode(e.fx.color, target); },
                      [&](SatinFx &e) { to_mode(e.fx.color, target); },
                      [&](OuterGlow &e) { paint_to_mode(e.fx.paint, target); },
                      [&](InnerGlow &e) { paint_to_mode(e.fx.paint, target); },
                      [&](Stroke &e) { paint_to_mode(e.fx.paint, target); },
                      [&](ColorOverlay &e) { to_mode(e.color, target); },
                      [&](GradientOverlay &e) { stops_to_mode(e.gradient.stops, target); },
                      [](PatternOverlay &) {},
                      [&](BevelEmboss &e) {
                        to_mode(e.fx.highlight_color, target);
                        to_mode(e.fx.shadow_color, target);
                      }},
             effect);
  return effect;
}

} // namespace doc
