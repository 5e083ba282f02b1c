#include "vector/stroke.hpp"

#include "dash.hpp"
#include "stroke_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vector {
namespace {

using detail::cross;
using detail::dot;
using detail::length;
using detail::normal;
using detail::unit;
using detail::operator+;
using detail::operator-;
using detail::operator*;

constexpr std::uint64_t kOutlineBudget = 1u << 20;
constexpr double kCos25 = 0.9063077870366499;
constexpr double kTwoPi = 2 * std::numbers::pi;

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b
             ? std::numeric_limits<std::uint64_t>::max()
             : a * b;
}

std::uint32_t full_circle_segments(double step) {
  return static_cast<std::uint32_t>(std::max(8.0, std::ceil(kTwoPi / step)));
}

// The per-circle segment cap that keeps round joins and caps within the outline budget.
std::uint32_t round_segment_cap(const std::vector<FlatSubpath> &pieces, const StrokeParams &p,
                                double step) {
  const bool round_caps = p.cap == doc::LineCap::Round,
             round_joins = p.join == doc::LineJoin::Round;
  if (!round_caps && !round_joins)
    return kNoSegmentCap;
  const std::uint64_t n = full_circle_segments(step);
  std::uint64_t f = 0, c = 0, j = 0;
  for (const FlatSubpath &piece : pieces) {
    const std::uint64_t count = piece.points.size();
    if (count == 0)
      continue;
    f = sat_add(f, sat_add(sat_mul(6, count), 8));
    if (round_caps && (count == 1 || !piece.closed || count < 3))
      c = sat_add(c, count == 1 ? 1 : 2);
    if (round_joins)
      j = sat_add(j, count);
  }
  const std::uint64_t estimate = sat_add(sat_add(f, sat_mul(c, n)), sat_mul(j, n / 2 + 3));
  if (estimate <= kOutlineBudget)
    return kNoSegmentCap;
  const double room =
      std::max(0.0, std::max(0.0, double(kOutlineBudget) - double(f)) - 3.0 * double(j));
  const double per = std::trunc(room / std::max(double(j / 2 + c), 1.0));
  return static_cast<std::uint32_t>(std::clamp(per, 4.0, double(n)));
}

class Outliner {
public:
  Outliner(const StrokeParams &p, double tolerance, std::uint32_t cap, std::vector<Polygon> &out)
      : p_(p), hw_(p.width / 2), tol_(tolerance), step_(detail::arc_step(tolerance, hw_)),
        cap_(cap), miter_limit_(std::min(p.miter_limit, 500.0)), out_(out) {}

  void piece(const FlatSubpath &piece) {
    clean(piece);
    const std::size_t n = pts_.size();
    if (n == 0)
      return;
    if (n == 1) {
      dot_cap(pts_[0]);
      return;
    }
    outline(n);
    if (!closed_) {
      push(cap_polygon(pts_[0], unit(pts_[0] - pts_[1]), hw_, p_.cap, tol_, cap_));
      push(cap_polygon(pts_[n - 1], unit(pts_[n - 1] - pts_[n - 2]), hw_, p_.cap, tol_, cap_));
    }
  }

private:
  void push(Polygon poly) {
    if (!poly.empty())
      push_outline_polygon(out_, std::move(poly));
  }

  void clean(const FlatSubpath &piece) {
    pts_.clear();
    anchors_.clear();
    for (std::size_t i = 0; i < piece.points.size(); ++i) {
      if (!pts_.empty() && length(piece.points[i] - pts_.back()) < 1e-9)
        continue;
      pts_.push_back(piece.points[i]);
      anchors_.push_back(i < piece.anchors.size() ? bool(piece.anchors[i]) : true);
    }
    if (piece.closed && pts_.size() >= 2 && length(pts_.front() - pts_.back()) < 1e-9) {
      pts_.pop_back();
      anchors_.pop_back();
    }
    closed_ = piece.closed && pts_.size() >= 3;
  }

  void dot_cap(Point p) {
    if (p_.cap == doc::LineCap::Round)
      push(circle_polygon(p, hw_, tol_, cap_));
    else if (p_.cap == doc::LineCap::Square)
      push({{p.x - hw_, p.y - hw_},
            {p.x + hw_, p.y - hw_},
            {p.x + hw_, p.y + hw_},
            {p.x - hw_, p.y + hw_}});
  }

  Point dir(std::size_t i) const { return unit(pts_[(i + 1) % pts_.size()] - pts_[i]); }
  double seg_len(std::size_t i) const { return length(pts_[(i + 1) % pts_.size()] - pts_[i]); }

  // Whether the outline run goes on through vertex j between segments in and out.
  bool continues(std::size_t j, std::size_t in, std::size_t out) const {
    const double c = dot(dir(in), dir(out));
    if (anchors_[j])
      return c > 0.999999999999;
    return c >= kCos25 && std::min(seg_len(in), seg_len(out)) * 0.5 >
                              hw_ * std::sqrt(std::max((1 - c) / (1 + c), 0.0));
  }

  void outline(std::size_t n) {
    const std::size_t segments = closed_ ? n : n - 1;
    left_.assign({pts_[0] + normal(dir(0), hw_)});
    right_.assign({pts_[0] - normal(dir(0), hw_)});
    for (std::size_t i = 0; i < segments; ++i) {
      const std::size_t j = (i + 1) % n;
      const Point v = pts_[j];
      const bool has_next = i + 1 < segments;
      if (has_next && continues(j, i, i + 1)) {
        const double c = dot(dir(i), dir(i + 1));
        const Point m = (hw_ / std::sqrt(std::max((1 + c) / 2, 1e-9))) *
                        unit(normal(dir(i), 1) + normal(dir(i + 1), 1));
        left_.push_back(v + m);
        right_.push_back(v - m);
        continue;
      }
      const Point nv = normal(dir(i), hw_);
      left_.push_back(v + nv);
      right_.push_back(v - nv);
      Polygon poly = left_;
      poly.insert(poly.end(), right_.rbegin(), right_.rend());
      push(std::move(poly));
      if (closed_ || j != n - 1)
        join(v, dir(i), dir((i + 1) % segments), anchors_[j]);
      if (has_next) {
        left_.assign({v + normal(dir(i + 1), hw_)});
        right_.assign({v - normal(dir(i + 1), hw_)});
      }
    }
  }

  void join(Point v, Point in, Point out, bool at_anchor) {
    const double cr = cross(in, out), dt = dot(in, out);
    if (dt > 0 && std::abs(cr) < 1e-12)
      return;
    const double w = cr > 0 ? hw_ : -hw_;
    const Point a = v + normal(in, w), b = v + normal(out, w);
    if (p_.join == doc::LineJoin::Round) {
      round_join(v, a, b, std::abs(cr) < 1e-12, w);
      return;
    }
    if (p_.join == doc::LineJoin::Bevel && at_anchor) {
      push({v, a, b});
      return;
    }
    const double q = std::sqrt(std::max((1 + dt) / 2, 0.0));
    const double limit = at_anchor ? miter_limit_ : std::numeric_limits<double>::infinity();
    if (q < 1e-9 || 1 / q > limit) {
      push({v, a, b});
      return;
    }
    push({v, a, v + (hw_ / q) * unit((a - v) + (b - v)), b});
  }

  void round_join(Point v, Point a, Point b, bool reversal, double w) {
    const double from = std::atan2(a.y - v.y, a.x - v.x);
    double sweep;
    if (reversal) {
      sweep = w > 0 ? std::numbers::pi : -std::numbers::pi;
    } else {
      sweep = std::atan2(b.y - v.y, b.x - v.x) - from;
      while (sweep > std::numbers::pi)
        sweep -= kTwoPi;
      while (sweep < -std::numbers::pi)
        sweep += kTwoPi;
    }
    double k = std::ceil(std::abs(sweep) / step_);
    if (cap_ != kNoSegmentCap)
      k = std::min(k, std::ceil(std::abs(sweep) * cap_ / kTwoPi));
    const double s = std::abs(sweep) / std::max(k, 1.0);
    const double r = s < 1e-9 ? hw_ : hw_ * std::sqrt(s / std::sin(s));
    Polygon poly{v, a};
    const auto steps = static_cast<int>(k);
    for (int i = 1; i < steps; ++i) {
      const double t = from + sweep * i / k;
      poly.push_back({v.x + r * std::cos(t), v.y + r * std::sin(t)});
    }
    poly.push_back(b);
    push(std::move(poly));
  }

  const StrokeParams &p_;
  double hw_, tol_, step_;
  std::uint32_t cap_;
  double miter_limit_;
  std::vector<Polygon> &out_;
  std::vector<Point> pts_;
  std::vector<bool> anchors_;
  bool closed_ = false;
  Polygon left_, right_;
};

} // namespace

void push_outline_polygon(std::vector<Polygon> &out, Polygon polygon) {
  double twice = 0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  if (!(std::abs(twice / 2) >= 1e-12))
    return;
  if (twice < 0 && polygon.size() > 1)
    std::reverse(polygon.begin(), polygon.end());
  out.push_back(std::move(polygon));
}

Polygon circle_polygon(Point centre, double radius, double tolerance, std::uint32_t segment_cap) {
  std::uint32_t n = full_circle_segments(detail::arc_step(tolerance, radius));
  n = std::max<std::uint32_t>(std::min(n, segment_cap), 4);
  const double theta = kTwoPi / n;
  const double r = theta < 1e-9 ? radius : radius * std::sqrt(theta / std::sin(theta));
  Polygon poly;
  poly.reserve(n);
  for (std::uint32_t j = 0; j < n; ++j) {
    const double a = kTwoPi * j / n;
    poly.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
  }
  return poly;
}

Polygon cap_polygon(Point end, Point d, double hw, doc::LineCap cap, double tolerance,
                    std::uint32_t segment_cap) {
  switch (cap) {
  case doc::LineCap::Round:
    return circle_polygon(end, hw, tolerance, segment_cap);
  case doc::LineCap::Square: {
    const Point n = normal(d, hw);
    return {end + n, end + n + hw * d, end - n + hw * d, end - n};
  }
  default:
    return {};
  }
}

std::vector<Polygon> stroke_path(const std::vector<FlatSubpath> &subpaths,
                                 const StrokeParams &params, double arc_tolerance) {
  std::vector<Polygon> out;
  if (!std::isfinite(params.width) || params.width <= 0 || !std::isfinite(params.miter_limit) ||
      params.miter_limit < 1)
    return out;
  const std::vector<FlatSubpath> pieces = detail::stroke_pieces(subpaths, params);
  const double step = detail::arc_step(arc_tolerance, params.width / 2);
  Outliner outliner(params, arc_tolerance, round_segment_cap(pieces, params, step), out);
  for (const FlatSubpath &piece : pieces)
    outliner.piece(piece);
  return out;
}

EdgeList stroke_to_edges(const doc::Path &path, const StrokeParams &params, double tolerance) {
  const double flat_tol =
      std::max(0.001, std::min(4 * tolerance, 0.1 * std::max(params.width, 0.01)));
  const std::vector<Polygon> polys =
      stroke_path(flatten_path_points(path, flat_tol), params, tolerance);
  EdgeList list;
  add_polylines_to_edges(list, polys, doc::FillRule::NonZero, doc::SubpathOp::Combine);
  sort_edges(list);
  return list;
}

} // namespace vector
