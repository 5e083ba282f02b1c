#pragma once
// The content of fill layers and the paint of shape strokes: a solid colour, a gradient (a
// record of its own, with midpoints and dither) or a pattern reference.

#include "doc/color.hpp"
#include "doc/gradient.hpp"

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace doc {

struct SolidFill {
  Color color;
  friend bool operator==(const SolidFill &, const SolidFill &) = default;
};

struct GradientFill {
  std::vector<ColorStop> stops;
  float angle = 0; // degrees
  float scale = 1;
  GradientStyle style = GradientStyle::Linear;
  bool reverse = false;
  std::vector<OpacityStop> opacity_stops;
  // One per segment between consecutive colour stops: where its colour midpoint lies, as a
  // fraction of the segment (0.5 halfway).
  std::vector<float> midpoints;
  std::pair<float, float> offset{0, 0};
  bool dither = false;
  bool align = false;
  friend bool operator==(const GradientFill &, const GradientFill &) = default;
};

// Names an entry of the document's pattern list by id, or by name when no id matches.
struct PatternFill {
  std::string name;
  float scale = 1;
  std::string id;
  float angle = 0;                     // degrees
  bool link = false;                   // the pattern moves with the layer
  std::pair<float, float> phase{0, 0}; // offset in pixels
  friend bool operator==(const PatternFill &, const PatternFill &) = default;
};

using Fill = std::variant<SolidFill, GradientFill, PatternFill>;

} // namespace doc
