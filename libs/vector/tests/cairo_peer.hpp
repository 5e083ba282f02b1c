#pragma once
// Drawing our paths with cairo into an A8 surface and reading its coverage back, for the
// comparison tests. cairo is only a black-box peer here.

#include "doc/path.hpp"
#include "geom/rect.hpp"

#include <cairo.h>

#include <algorithm>
#include <vector>

namespace vector_test {

// How far our coverage may be from cairo's: one of its 15 sub-rows plus 8-bit rounding.
inline constexpr double kCairoTolerance = 1.0 / 15 + 1.0 / 510;

// Calls draw(cr) on an A8 surface over the rect with the path set as the current path (closed
// subpaths closed, or all closed when close_all), then returns the coverage row by row.
template <class Draw>
std::vector<float> cairo_render(const doc::Path &path, const geom::IntRect &r, bool close_all,
                                Draw draw) {
  const int w = static_cast<int>(r.width()), h = static_cast<int>(r.height());
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t *cr = cairo_create(surface);
  cairo_set_tolerance(cr, 0.01);
  cairo_translate(cr, -r.x0, -r.y0);
  for (const doc::Subpath &sub : path.subpaths) {
    const auto segs = doc::subpath_segments(sub);
    if (segs.empty())
      continue;
    cairo_move_to(cr, segs[0].p0.x, segs[0].p0.y);
    for (const doc::Segment &s : segs)
      cairo_curve_to(cr, s.p1.x, s.p1.y, s.p2.x, s.p2.y, s.p3.x, s.p3.y);
    if (close_all || sub.closed)
      cairo_close_path(cr);
  }
  draw(cr);
  cairo_surface_flush(surface);
  std::vector<float> out(static_cast<std::size_t>(w * h));
  const unsigned char *data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out[static_cast<std::size_t>(y * w + x)] = data[y * stride + x] / 255.0f;
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return out;
}

inline double largest_difference(const std::vector<float> &a, const std::vector<float> &b) {
  double worst = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    worst = std::max(worst, double(a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]));
  return worst;
}

} // namespace vector_test
