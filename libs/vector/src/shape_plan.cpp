#include "vector/shape_plan.hpp"

#include "vector/stroke.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vector {
namespace {

std::int32_t saturating_i32(double v) {
  if (std::isnan(v))
    return 0;
  return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

std::int32_t plus_one(std::int32_t v) { return v == INT32_MAX ? v : v + 1; }

bool all_closed(const doc::Path &path) {
  return std::ranges::all_of(path.subpaths, [](const doc::Subpath &s) { return s.closed; });
}

StrokeParams stroke_params(const doc::ShapeStroke &s) {
  StrokeParams p;
  const double width = s.width;
  for (const float d : s.dashes)
    p.dashes.push_back(d * std::max(width, 0.0));
  p.dash_offset = s.dash_offset * width;
  p.miter_limit = std::max(double(s.miter_limit), 1.0);
  p.width = width;
  p.cap = s.cap;
  p.join = s.join;
  return p;
}

} // namespace

std::optional<geom::IntRect> edge_pixel_rect(const EdgeList &edges) {
  if (!edges.bounds || edges.inverted)
    return std::nullopt;
  const auto &[lo, hi] = *edges.bounds;
  const geom::IntRect r{saturating_i32(std::floor(lo.x)), saturating_i32(std::floor(lo.y)),
                        plus_one(saturating_i32(std::ceil(hi.x))),
                        plus_one(saturating_i32(std::ceil(hi.y)))};
  if (r.x0 < r.x1 && r.y0 < r.y1)
    return r;
  return std::nullopt;
}

ShapeRenderPlan shape_render_plan(const doc::ShapeContent &shape, double tolerance,
                                  const geom::IntRect &clip) {
  const doc::Path &path = shape.path;
  const geom::Rect path_box = doc::path_bounds(path).value_or(geom::Rect{});
  const geom::Rect clip_box{double(clip.x0), double(clip.y0), double(clip.x1), double(clip.y1)};
  const EdgeList fill_edges = path_edge_list(path, tolerance);

  ShapeRenderPlan plan;
  std::optional<geom::IntRect> fill_rect, stroke_rect;
  if (shape.fill) {
    plan.fill = PaintedEdges{fill_edges, prepare_paint(*shape.fill, path_box, clip_box)};
    fill_rect = edge_pixel_rect(fill_edges);
  }
  if (shape.stroke && shape.stroke->width > 0 && shape.stroke->opacity > 0) {
    const doc::ShapeStroke &s = *shape.stroke;
    StrokeParams params = stroke_params(s);
    if (all_closed(path) && s.align != doc::StrokeAlign::Center) {
      // Half of a doubled stroke lies on each side; the clip keeps the wanted half.
      params.width *= 2;
      plan.stroke_clip = fill_edges;
      plan.stroke_inside = s.align == doc::StrokeAlign::Inside;
    }
    EdgeList edges = stroke_to_edges(path, params, tolerance);
    stroke_rect = edge_pixel_rect(edges);
    plan.stroke = PaintedEdges{std::move(edges), prepare_paint(s.paint, path_box, clip_box)};
    plan.stroke_opacity = std::min(1.0f, s.opacity);
  }
  if (shape.fill && path.inverted) {
    plan.bounds = kWholePlane;
  } else if (fill_rect || stroke_rect) {
    plan.bounds = geom::int_rect_union(fill_rect.value_or(geom::IntRect{}),
                                       stroke_rect.value_or(geom::IntRect{}));
  }
  return plan;
}

} // namespace vector
