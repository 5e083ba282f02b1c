#pragma once
// A synthetic scene for registration tests: overlapping soft-edged rectangles of random grey
// levels (fixed seed), a function of continuous position, so that an image of the scene seen
// through any known transform can be rendered exactly.

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace algo_test {

struct SyntheticScene {
  struct Box {
    double x0, y0, x1, y1, value;
  };
  std::vector<Box> boxes;

  explicit SyntheticScene(double width, double height, int count = 90) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < count; ++i) {
      const double w = 8 + unit(random) * width / 5, h = 8 + unit(random) * height / 5;
      const double x = unit(random) * (width - w), y = unit(random) * (height - h);
      boxes.push_back({x, y, x + w, y + h, unit(random) - 0.5});
    }
  }

  // The scene's brightness at (x, y), 0..1.
  double at(double x, double y) const {
    const auto soft = [](double t) { return std::clamp(t + 0.5, 0.0, 1.0); };
    double v = 0.5;
    for (const Box &b : boxes)
      v += b.value * 0.6 * soft(x - b.x0) * soft(b.x1 - x) * soft(y - b.y0) * soft(b.y1 - y);
    return std::clamp(v, 0.0, 1.0);
  }
};

// (u, v) = M (x, y) for a row-major 3 x 3 matrix.
inline std::array<double, 2> map_point(const std::array<double, 9> &m, double x, double y) {
  const double w = m[6] * x + m[7] * y + m[8];
  return {(m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w};
}

} // namespace algo_test
