#pragma once
// 2-D affine transform of layers, paths and smart objects: m = [a, b, c, d, e, f] maps (x, y) to
// (a x + c y + e, b x + d y + f).

#include "geom/rect.hpp"

#include <array>

namespace geom {

struct Affine {
  std::array<double, 6> m{1, 0, 0, 1, 0, 0};

  static constexpr Affine identity() noexcept { return {}; }
  static constexpr Affine translate(double dx, double dy) noexcept {
    return {{1, 0, 0, 1, dx, dy}};
  }
  static constexpr Affine scale(double sx, double sy) noexcept { return {{sx, 0, 0, sy, 0, 0}}; }

  constexpr Point apply(Point p) const noexcept {
    return {m[0] * p.x + m[2] * p.y + m[4], m[1] * p.x + m[3] * p.y + m[5]};
  }
  friend bool operator==(const Affine &, const Affine &) = default;
};

// The transform that applies `first` and then `second`.
constexpr Affine affine_then(const Affine &first, const Affine &second) noexcept {
  const auto &[a1, b1, c1, d1, e1, f1] = first.m;
  const auto &[a2, b2, c2, d2, e2, f2] = second.m;
  return {{a1 * a2 + b1 * c2, a1 * b2 + b1 * d2, c1 * a2 + d1 * c2, c1 * b2 + d1 * d2,
           e1 * a2 + f1 * c2 + e2, e1 * b2 + f1 * d2 + f2}};
}

} // namespace geom
