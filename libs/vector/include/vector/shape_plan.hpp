#pragma once
// A shape prepared for drawing: the fill as an EdgeList with its paint, the stroke's polygons
// with their paint and opacity, a clip for inside and outside stroke alignment, and the pixel
// bounds the shape can touch. Built once, then rendered over any number of rectangles in
// parallel. Subpath operations travel inside the fill edges and are resolved by the scan.

#include "doc/shape_content.hpp"
#include "geom/rect.hpp"
#include "vector/edge_list.hpp"
#include "vector/shape_paint.hpp"

#include <optional>

namespace vector {

struct PaintedEdges {
  EdgeList edges;
  ShapePaint paint;
};

struct ShapeRenderPlan {
  std::optional<PaintedEdges> fill;
  std::optional<PaintedEdges> stroke; // absent without a stroke of positive width and opacity
  float stroke_opacity = 1;
  std::optional<EdgeList> stroke_clip; // the path's fill edges for Inside and Outside strokes
  bool stroke_inside = false;
  std::optional<geom::IntRect> bounds; // absent: nothing to draw
};

// The whole pixel plane, +-2^29, reached by an inverted filled shape.
inline constexpr geom::IntRect kWholePlane{-536870912, -536870912, 536870911, 536870911};

// `clip` is the render area, where gradients that are not aligned to the shape are laid out.
ShapeRenderPlan shape_render_plan(const doc::ShapeContent &shape, double tolerance,
                                  const geom::IntRect &clip);

// The integer pixels an EdgeList's bounds touch; none without bounds or when inverted.
std::optional<geom::IntRect> edge_pixel_rect(const EdgeList &edges);

} // namespace vector
