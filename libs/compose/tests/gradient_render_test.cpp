#include "compose/gradient_render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

doc::Color rgb(float r, float g, float b, float a = 1) {
  return doc::Color{color::ColorMode::Rgb, {r, g, b, 0}, a};
}

doc::GradientFill black_to_white() {
  doc::GradientFill g;
  g.stops = {{0, rgb(0, 0, 0)}, {1, rgb(1, 1, 1)}};
  return g;
}

const geom::IntRect kFrame{0, 0, 100, 10};

std::vector<float> render(const doc::GradientFill &g, const geom::IntRect &rect = kFrame,
                          compose::DitherQuantiser q = {}) {
  return compose::render_gradient_rgba(doc::Fill{g}, rect, kFrame, q);
}

TEST(GradientRender, LinearPositionAtThePixelCorner) {
  const auto px = render(black_to_white());
  ASSERT_EQ(px.size(), 100u * 10 * 4);
  EXPECT_NEAR(px[0], 0.0f, 1e-6f);
  EXPECT_NEAR(px[4 * 99], 0.99f, 1e-5f);
  EXPECT_NEAR(px[4 * 50], 0.5f, 1e-5f);
  EXPECT_EQ(px[3], 1.0f); // no opacity stops: opaque
  auto reversed = black_to_white();
  reversed.reverse = true;
  EXPECT_NEAR(render(reversed)[0], 1.0f, 1e-6f);
}

TEST(GradientRender, StopEdgeCases) {
  doc::GradientFill none;
  for (float v : render(none, {0, 0, 4, 4}))
    ASSERT_EQ(v, 0.0f);
  const auto not_gradient = compose::render_gradient_rgba(doc::Fill{doc::SolidFill{rgb(1, 0, 0)}},
                                                          {0, 0, 2, 2}, kFrame, {});
  EXPECT_EQ(not_gradient, std::vector<float>(16, 0.0f));

  doc::GradientFill single;
  single.stops = {{0.3f, rgb(0.2f, 0.4f, 0.6f, 0.5f)}};
  const auto s = render(single, {0, 0, 100, 1});
  for (std::size_t i = 0; i < 100; i += 33) {
    EXPECT_FLOAT_EQ(s[4 * i + 1], 0.4f);
    EXPECT_FLOAT_EQ(s[4 * i + 3], 0.5f);
  }
  // Two stops at one location (stored out of order: sorting is stable by location).
  doc::GradientFill hard;
  hard.stops = {{1, rgb(0, 0, 1)}, {0.5f, rgb(1, 0, 0)}, {0.5f, rgb(0, 1, 0)}, {0, rgb(0, 0, 0)}};
  const auto h = render(hard, {0, 0, 100, 1});
  EXPECT_FLOAT_EQ(h[4 * 50 + 0], 1.0f); // t = 0.5 exactly: the first of the pair (red)
  EXPECT_GT(h[4 * 60 + 1], 0.5f);       // above it: green towards blue
  EXPECT_EQ(h[4 * 60 + 0], 0.0f);
  // Opacity stops multiply the colour alpha.
  auto faded = black_to_white();
  faded.opacity_stops = {{0, 1}, {1, 0}};
  EXPECT_NEAR(render(faded)[4 * 25 + 3], 0.75f, 1e-5f);
}

TEST(GradientRender, Midpoints) {
  struct Case {
    float f, midpoint, out;
  };
  for (const Case c : {Case{0.3f, 0.5f, 0.3f}, Case{0.3f, 0.5000005f, 0.3f},
                       Case{0.25f, 0.25f, 0.5f}, Case{0.04f, 0, 0.4f}, Case{0.975f, 1, 0.75f}}) {
    EXPECT_NEAR(compose::gradient_midpoint(c.f, c.midpoint).first, c.out, 1e-5f)
        << c.f << " " << c.midpoint;
  }
  EXPECT_EQ(compose::gradient_midpoint(0.5f, 0).second, 0.05f);
  auto g = black_to_white();
  g.midpoints = {0.25f};
  EXPECT_NEAR(render(g)[4 * 25], 0.5f, 1e-5f); // t = 0.25 lands on the midpoint
}

TEST(GradientRender, ShapesPlaceTheirCentre) {
  const geom::IntRect square{0, 0, 64, 64};
  doc::GradientFill g = black_to_white();
  for (auto style : {doc::GradientStyle::Radial, doc::GradientStyle::Diamond}) {
    g.style = style;
    const auto px = compose::render_gradient_rgba(doc::Fill{g}, square, square, {});
    EXPECT_LT(px[4 * (32 * 64 + 32)], 0.05f);
    EXPECT_EQ(px[0], 1.0f); // the corner is beyond the radius
  }
  g.style = doc::GradientStyle::Reflected;
  const auto r = compose::render_gradient_rgba(doc::Fill{g}, square, square, {});
  EXPECT_NEAR(r[4 * 2], r[4 * 61], 0.04f); // symmetric about the centre
  // The angle gradient jumps only along the ray at its angle (angle 0: to the right).
  g.style = doc::GradientStyle::Angle;
  const auto a = compose::render_gradient_rgba(doc::Fill{g}, square, square, {});
  const float above = a[4 * (31 * 64 + 60)], below = a[4 * (32 * 64 + 60)];
  EXPECT_GT(std::fabs(above - below), 0.9f);
  const float left_above = a[4 * (31 * 64 + 3)], left_below = a[4 * (32 * 64 + 3)];
  EXPECT_LT(std::fabs(left_above - left_below), 0.05f);
}

TEST(GradientRender, DitherIsStableAndQuantised) {
  auto g = black_to_white();
  g.dither = true;
  const auto a = render(g, kFrame, {true, 255});
  const auto b = render(g, {10, 2, 30, 6}, {true, 255});
  std::set<float> distinct;
  for (std::size_t i = 0; i < a.size(); i += 4) {
    ASSERT_NEAR(a[i] * 255, std::round(a[i] * 255), 1e-3f);
    distinct.insert(a[i]);
  }
  EXPECT_GT(distinct.size(), 90u);
  // The same pixel gets the same noise whatever rectangle it is rendered in.
  EXPECT_EQ(b[0], a[4 * (2 * 100 + 10)]);
}

TEST(GradientRender, FromDragAndLineEnds) {
  const auto drag =
      compose::gradient_from_drag(doc::GradientStyle::Linear, {10, 5}, {90, 5}, kFrame, 33);
  EXPECT_NEAR(drag.angle, 0, 1e-5f);
  EXPECT_NEAR(drag.scale, 0.8f, 1e-5f);
  EXPECT_NEAR(drag.offset_x, 0, 1e-5f);
  const auto ends = compose::gradient_shape_values(doc::GradientStyle::Linear, drag, kFrame);
  EXPECT_NEAR(ends[0], 10, 1e-3f);
  EXPECT_NEAR(ends[2], 90, 1e-3f);
  // Too short to have a direction: the current angle stays; 0.3 pixels count as 0.5.
  const auto tiny =
      compose::gradient_from_drag(doc::GradientStyle::Linear, {10, 5}, {10.00005, 5}, kFrame, 33);
  EXPECT_EQ(tiny.angle, 33);
  const auto short_drag =
      compose::gradient_from_drag(doc::GradientStyle::Linear, {10, 5}, {10.3, 5}, kFrame, 0);
  const auto half_drag =
      compose::gradient_from_drag(doc::GradientStyle::Linear, {10, 5}, {10.5, 5}, kFrame, 0);
  EXPECT_EQ(short_drag.scale, half_drag.scale);
}

} // namespace
