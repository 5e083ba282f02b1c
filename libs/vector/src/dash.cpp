#include "dash.hpp"

#include "stroke_geometry.hpp"

#include <cmath>

namespace vector::detail {
namespace {

bool all_finite(const FlatSubpath &s) {
  for (const Point p : s.points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
      return false;
  return true;
}

// The pattern with even entries as dashes, or empty when it cannot be used.
std::vector<double> usable_pattern(const StrokeParams &params) {
  const auto &d = params.dashes;
  if (d.size() > 32 || !std::isfinite(params.dash_offset))
    return {};
  for (const double v : d)
    if (!std::isfinite(v) || v < 0)
      return {};
  std::vector<double> p = d;
  if (p.size() % 2 == 1)
    p.insert(p.end(), d.begin(), d.end());
  double sum = 0;
  for (const double v : p)
    sum += v;
  if (!std::isfinite(sum) || sum <= 1e-9)
    return {};
  return p;
}

class Dasher {
public:
  Dasher(const std::vector<double> &pattern, double offset, int &budget)
      : pattern_(pattern), budget_(budget) {
    double sum = 0;
    for (const double v : pattern)
      sum += v;
    double r = std::fmod(offset, sum);
    if (r < 0)
      r += sum;
    remaining_ = pattern_[0];
    while (r > 0) {
      if (r < pattern_[entry_]) {
        remaining_ = pattern_[entry_] - r;
        break;
      }
      r -= pattern_[entry_];
      entry_ = (entry_ + 1) % pattern_.size();
      remaining_ = pattern_[entry_];
    }
  }

  // Appends the dashes of one subpath to out.
  void run(const FlatSubpath &sub, std::vector<FlatSubpath> &out) {
    std::vector<Point> pts = sub.points;
    std::vector<bool> flags = sub.anchors;
    if (sub.closed) {
      pts.push_back(pts.front());
      flags.push_back(true);
    }
    const std::size_t first_piece = out.size();
    in_dash_ = entry_ % 2 == 0;
    current_ = {};
    if (in_dash_)
      add(pts[0], true);
    if (!walk(pts, flags, out) && current_.points.size() >= 2)
      out.push_back(std::move(current_));
    if (sub.closed)
      join_wrap_around(pts.front(), first_piece, out);
  }

private:
  void add(Point p, bool anchor) {
    current_.points.push_back(p);
    current_.anchors.push_back(anchor);
  }

  // Moves on to the next pattern entry at point p, ending or starting a dash.
  void next_entry(Point p, std::vector<FlatSubpath> &out) {
    entry_ = (entry_ + 1) % pattern_.size();
    remaining_ = pattern_[entry_];
    in_dash_ = entry_ % 2 == 0;
    if (!in_dash_) {
      out.push_back(std::move(current_));
      current_ = {};
    } else {
      current_ = {};
      add(p, true);
    }
  }

  // Walks the polyline; returns true when the budget ran out and the rest was drawn solid.
  bool walk(const std::vector<Point> &pts, const std::vector<bool> &flags,
            std::vector<FlatSubpath> &out) {
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      const Point from = pts[i], to = pts[i + 1];
      const double len = length(to - from);
      double a = 0;
      while (len - a > 1e-12) {
        Point here = a == 0 ? from : from + (a / len) * (to - from);
        if (budget_ <= 0) {
          finish_solid(here, pts, flags, i, out);
          return true;
        }
        // A zero-length entry (a dot or a zero gap) is passed without moving.
        if (remaining_ <= 1e-12) {
          --budget_;
          next_entry(here, out);
          continue;
        }
        const double d = std::min(remaining_, len - a);
        const double b = a + d;
        if (!(b > a)) {
          finish_solid(here, pts, flags, i, out);
          return true;
        }
        const bool reached_end = len - b <= 1e-12;
        const Point p = reached_end ? to : from + (b / len) * (to - from);
        if (in_dash_)
          add(p, reached_end ? flags[i + 1] : true);
        --budget_;
        remaining_ -= d;
        if (remaining_ <= 1e-12)
          next_entry(p, out);
        a = b;
      }
    }
    return false;
  }

  void finish_solid(Point here, const std::vector<Point> &pts, const std::vector<bool> &flags,
                    std::size_t segment, std::vector<FlatSubpath> &out) {
    if (!in_dash_) {
      current_ = {};
      add(here, true);
    }
    for (std::size_t k = segment + 1; k < pts.size(); ++k)
      add(pts[k], flags[k]);
    out.push_back(std::move(current_));
    current_ = {};
  }

  // A dash running through the start point of a closed subpath is one dash.
  static void join_wrap_around(Point start, std::size_t first, std::vector<FlatSubpath> &out) {
    if (out.size() <= first)
      return;
    FlatSubpath &head = out[first];
    const FlatSubpath &tail = out.back();
    if (head.points.empty() || tail.points.empty() || !(head.points.front() == start) ||
        !(tail.points.back() == start))
      return;
    if (out.size() - first == 1) {
      head.closed = true;
      return;
    }
    FlatSubpath merged = tail;
    merged.points.insert(merged.points.end(), head.points.begin(), head.points.end());
    merged.anchors.insert(merged.anchors.end(), head.anchors.begin(), head.anchors.end());
    head = std::move(merged);
    out.pop_back();
  }

  const std::vector<double> &pattern_;
  int &budget_;
  std::size_t entry_ = 0;
  double remaining_ = 0;
  bool in_dash_ = true;
  FlatSubpath current_;
};

} // namespace

std::vector<FlatSubpath> stroke_pieces(const std::vector<FlatSubpath> &subpaths,
                                       const StrokeParams &params) {
  std::vector<FlatSubpath> out;
  const std::vector<double> pattern =
      params.dashes.empty() ? std::vector<double>{} : usable_pattern(params);
  int budget = kDashStepBudget;
  for (const FlatSubpath &sub : subpaths) {
    if (!all_finite(sub))
      continue;
    if (params.dashes.empty()) {
      out.push_back(sub);
      continue;
    }
    if (pattern.empty() || sub.points.size() < 2)
      continue;
    Dasher(pattern, params.dash_offset, budget).run(sub, out);
  }
  return out;
}

} // namespace vector::detail
