#include "vector/coverage.hpp"

#include "base/contract.hpp"
#include "base/parallel.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>

namespace vector {
namespace {

constexpr double kThinStrip = 1e-12;
constexpr int kMaxSplitDepth = 24;
constexpr std::int64_t kBandRows = 32;
constexpr std::int64_t kSerialPixels = 65536;

struct Crossing {
  double xa, xb, mean;
  std::uint32_t edge;
};

double x_at(const Edge &e, double y) noexcept { return e.x_top + (y - e.y_top) * e.dxdy; }

bool group_inside(doc::FillRule rule, std::int32_t winding) noexcept {
  return rule == doc::FillRule::EvenOdd ? (winding % 2) != 0 : winding != 0;
}

// The scratch state of one band: nothing is allocated per row once the lists have grown.
class BandScanner {
public:
  BandScanner(const EdgeList &list, std::int32_t x0, std::int64_t width)
      : list_(list), x0_(x0), width_(width), winding_(std::max<std::size_t>(list.groups.size(), 1)),
        inside_(winding_.size()), acc_(static_cast<std::size_t>(width) + 1) {}

  void scan(std::int32_t y0, std::int32_t y1, std::span<float> out) {
    start_active(y0);
    for (std::int64_t y = y0; y < y1; ++y)
      scan_row(static_cast<double>(y),
               out.subspan(static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(width_),
                           static_cast<std::size_t>(width_)));
  }

private:
  void start_active(std::int32_t y0) {
    const double top = y0;
    const auto &edges = list_.edges;
    next_ = static_cast<std::size_t>(
        std::lower_bound(edges.begin(), edges.end(), top,
                         [](const Edge &e, double y) { return e.y_top < y; }) -
        edges.begin());
    active_.clear();
    for (std::size_t i = 0; i < next_; ++i)
      if (edges[i].y_bottom > top)
        active_.push_back(static_cast<std::uint32_t>(i));
  }

  void update_active(double top, double bottom) {
    const auto &edges = list_.edges;
    std::erase_if(active_, [&](std::uint32_t i) { return edges[i].y_bottom <= top; });
    for (; next_ < edges.size() && edges[next_].y_top < bottom; ++next_)
      if (edges[next_].y_bottom > top)
        active_.push_back(static_cast<std::uint32_t>(next_));
  }

  void scan_row(double top, std::span<float> row) {
    const double bottom = top + 1;
    update_active(top, bottom);
    if (active_.empty()) {
      std::fill(row.begin(), row.end(), list_.inverted ? 1.0f : 0.0f);
      return;
    }
    std::fill(acc_.begin(), acc_.end(), 0.0f);
    events_.assign({top, bottom});
    for (const std::uint32_t i : active_) {
      const Edge &e = list_.edges[i];
      if (e.y_top > top && e.y_top < bottom)
        events_.push_back(e.y_top);
      if (e.y_bottom > top && e.y_bottom < bottom)
        events_.push_back(e.y_bottom);
    }
    std::sort(events_.begin(), events_.end());
    events_.erase(std::unique(events_.begin(), events_.end()), events_.end());
    for (std::size_t k = 0; k + 1 < events_.size(); ++k)
      strip(events_[k], events_[k + 1], 0);
    float sum = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
      sum += acc_[i];
      row[i] = sum >= 1e-6f ? std::min(sum, 1.0f) : 0.0f;
    }
  }

  void collect_crossings(double a, double b) {
    const double m = (a + b) / 2;
    crossings_.clear();
    for (const std::uint32_t i : active_) {
      const Edge &e = list_.edges[i];
      if (e.y_top <= m && m <= e.y_bottom) {
        const double xa = x_at(e, a), xb = x_at(e, b);
        crossings_.push_back({xa, xb, (xa + xb) / 2, i});
      }
    }
    // The active list is in edge order, so breaking ties by edge index is the stable order;
    // std::sort needs no scratch buffer, unlike std::stable_sort.
    std::sort(crossings_.begin(), crossings_.end(), [](const Crossing &p, const Crossing &q) {
      const auto order = std::strong_order(p.mean, q.mean);
      return order < 0 || (order == 0 && p.edge < q.edge);
    });
  }

  // The split height of the first neighbouring pair that crosses inside [a, b), or none.
  bool find_split(double a, double b, double &split) const {
    for (std::size_t k = 0; k + 1 < crossings_.size(); ++k) {
      const Crossing &p = crossings_[k], &q = crossings_[k + 1];
      const double d0 = p.xa - q.xa, d1 = p.xb - q.xb;
      if (!(d0 > 1e-9 || d1 > 1e-9))
        continue;
      const double s = std::abs(d0 - d1) > 1e-15 ? d0 / (d0 - d1) : 0.5;
      split = a + (b - a) * std::clamp(s, 0.0, 1.0);
      if (std::abs(split - a) <= 1e-9 || std::abs(split - b) <= 1e-9)
        split = (a + b) / 2;
      return true;
    }
    return false;
  }

  void strip(double a, double b, int depth) {
    while (b - a > kThinStrip) {
      collect_crossings(a, b);
      if (crossings_.empty()) {
        if (list_.inverted)
          acc_[0] += static_cast<float>(b - a);
        return;
      }
      double split = 0;
      if (depth < kMaxSplitDepth && crossings_.size() > 1 && find_split(a, b, split)) {
        ++depth;
        strip(a, split, depth);
        a = split;
        continue;
      }
      sweep(b - a);
      return;
    }
  }

  bool inside_now(std::uint32_t group) {
    const auto &groups = list_.groups;
    if (list_.combine_only) {
      const bool now = group_inside(groups[group].fill_rule, winding_[group]);
      inside_count_ += static_cast<int>(now) - static_cast<int>(inside_[group]);
      inside_[group] = now;
      return inside_count_ > 0;
    }
    bool inside = group_inside(groups[0].fill_rule, winding_[0]);
    for (std::size_t k = 1; k < groups.size(); ++k) {
      const bool g = group_inside(groups[k].fill_rule, winding_[k]);
      switch (groups[k].op) {
      case doc::SubpathOp::Subtract:
        inside = inside && !g;
        break;
      case doc::SubpathOp::Intersect:
        inside = inside && g;
        break;
      case doc::SubpathOp::Exclude:
        inside = inside != g;
        break;
      default:
        inside = inside || g;
        break;
      }
    }
    return inside;
  }

  void sweep(double height) {
    std::fill(winding_.begin(), winding_.end(), 0);
    std::fill(inside_.begin(), inside_.end(), false);
    inside_count_ = 0;
    bool state = list_.inverted;
    if (state)
      acc_[0] += static_cast<float>(height);
    for (const Crossing &c : crossings_) {
      const Edge &e = list_.edges[c.edge];
      if (e.group >= list_.groups.size())
        continue;
      winding_[e.group] += e.winding;
      const bool now = inside_now(e.group) != list_.inverted;
      if (now == state)
        continue;
      state = now;
      deposit(c.xa, c.xb, now ? height : -height);
    }
  }

  // Spreads the signed area h of one edge's strip over the accumulation cells it passes.
  void deposit(double xa, double xb, double h) {
    const double w = static_cast<double>(width_);
    double lo = std::min(xa, xb) - x0_, hi = std::max(xa, xb) - x0_;
    const double span = hi - lo;
    if (lo < 0) {
      // A vertical piece straddling the left border within 1e-12 lies wholly left of it.
      if (span <= kThinStrip) {
        acc_[0] += static_cast<float>(h);
        return;
      }
      acc_[0] += static_cast<float>((std::min(hi, 0.0) - lo) / span * h);
      if (hi <= 0)
        return;
      lo = 0;
    }
    if (!(lo < w)) // also NaN
      return;
    if (span <= kThinStrip) {
      const double k = std::floor(lo), f = lo - k;
      const auto cell = static_cast<std::size_t>(k);
      acc_[cell] += static_cast<float>((1 - f) * h);
      acc_[cell + 1] += static_cast<float>(f * h);
      return;
    }
    hi = std::min(hi, w);
    while (hi > lo) {
      const double k = std::floor(lo);
      const double e = std::min(k + 1, hi);
      const double mid = (lo + e) / 2 - k;
      const double piece = (e - lo) / span * h;
      const auto cell = static_cast<std::size_t>(k);
      acc_[cell] += static_cast<float>((1 - mid) * piece);
      acc_[cell + 1] += static_cast<float>(mid * piece);
      lo = e;
    }
  }

  const EdgeList &list_;
  std::int32_t x0_;
  std::int64_t width_;
  std::vector<std::int32_t> winding_;
  std::vector<bool> inside_;
  int inside_count_ = 0;
  std::vector<float> acc_;
  std::vector<std::uint32_t> active_;
  std::size_t next_ = 0;
  std::vector<double> events_;
  std::vector<Crossing> crossings_;
};

bool sorted(const EdgeList &list) {
  return std::is_sorted(list.edges.begin(), list.edges.end(),
                        [](const Edge &a, const Edge &b) { return a.y_top < b.y_top; });
}

} // namespace

void scan_band(const EdgeList &list, const geom::IntRect &band, std::span<float> out) {
  if (band.empty())
    return;
  base::expects(out.size() >= static_cast<std::size_t>(band.width() * band.height()),
                "scan_band: coverage buffer smaller than the band");
  if (!sorted(list)) {
    EdgeList copy = list;
    sort_edges(copy);
    scan_band(copy, band, out);
    return;
  }
  BandScanner(list, band.x0, band.width()).scan(band.y0, band.y1, out);
}

std::vector<float> fill_edges_to_mask(const EdgeList &list, const geom::IntRect &rect) {
  std::vector<float> out(static_cast<std::size_t>(rect.width() * rect.height()), 0.0f);
  if (rect.empty())
    return out;
  if (!sorted(list)) {
    EdgeList copy = list;
    sort_edges(copy);
    return fill_edges_to_mask(copy, rect);
  }
  const std::int64_t width = rect.width(), height = rect.height();
  if (height <= kBandRows || width * height <= kSerialPixels) {
    BandScanner(list, rect.x0, width).scan(rect.y0, rect.y1, out);
    return out;
  }
  const std::int64_t bands = (height + kBandRows - 1) / kBandRows;
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(0, bands, 1, [&](std::int64_t first, std::int64_t last) {
    BandScanner scanner(list, rect.x0, width);
    for (std::int64_t k = first; k < last; ++k) {
      const std::int64_t row0 = k * kBandRows, rows = std::min(kBandRows, height - row0);
      const auto y0 = static_cast<std::int32_t>(rect.y0 + row0);
      scanner.scan(y0, static_cast<std::int32_t>(y0 + rows),
                   std::span(out).subspan(static_cast<std::size_t>(row0 * width),
                                          static_cast<std::size_t>(rows * width)));
    }
  });
  return out;
}

std::vector<float> path_coverage(const doc::Path &path, const geom::IntRect &rect) {
  return fill_edges_to_mask(path_edge_list(path, 0.01), rect);
}

} // namespace vector
