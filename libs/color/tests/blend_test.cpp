#include "color/blend.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

namespace {

using color::BlendMode;
using color::RgbF;
using ::testing::FloatNear;
using ::testing::Pointwise;

constexpr float kBig = color::kUnboundedLimit;

// The W3C Compositing and Blending Level 1 formulas, written out independently of the code
// under test, for the modes whose results should agree with them on 0..1 inputs.
namespace w3c {

float hard_light(float cb, float cs) {
  return cs <= 0.5f ? cb * 2 * cs : cb + (2 * cs - 1) - cb * (2 * cs - 1);
}

float soft_light(float cb, float cs) {
  if (cs <= 0.5f)
    return cb - (1 - 2 * cs) * cb * (1 - cb);
  const float d = cb <= 0.25f ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
  return cb + (2 * cs - 1) * (d - cb);
}

float separable(BlendMode mode, float cb, float cs) {
  switch (mode) {
  case BlendMode::Multiply:
    return cb * cs;
  case BlendMode::Screen:
    return cb + cs - cb * cs;
  case BlendMode::Overlay:
    return hard_light(cs, cb);
  case BlendMode::Darken:
    return std::min(cb, cs);
  case BlendMode::Lighten:
    return std::max(cb, cs);
  case BlendMode::ColorDodge:
    return cb == 0 ? 0 : cs == 1 ? 1 : std::min(1.0f, cb / (1 - cs));
  case BlendMode::ColorBurn:
    return cb == 1 ? 1 : cs == 0 ? 0 : 1 - std::min(1.0f, (1 - cb) / cs);
  case BlendMode::HardLight:
    return hard_light(cb, cs);
  case BlendMode::SoftLight:
    return soft_light(cb, cs);
  case BlendMode::Difference:
    return std::fabs(cb - cs);
  case BlendMode::Exclusion:
    return cb + cs - 2 * cb * cs;
  default:
    return std::numeric_limits<float>::quiet_NaN();
  }
}

float lum(RgbF c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

RgbF clip_color(RgbF c) {
  const float l = lum(c);
  const float n = std::min({c[0], c[1], c[2]});
  const float x = std::max({c[0], c[1], c[2]});
  if (n < 0)
    for (float &v : c)
      v = l + (v - l) * l / (l - n);
  if (x > 1)
    for (float &v : c)
      v = l + (v - l) * (1 - l) / (x - l);
  return c;
}

RgbF set_lum(RgbF c, float l) {
  const float d = l - lum(c);
  return clip_color({c[0] + d, c[1] + d, c[2] + d});
}

float sat(RgbF c) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }

RgbF set_sat(RgbF c, float s) {
  float *p[3] = {&c[0], &c[1], &c[2]};
  std::sort(p, p + 3, [](float *a, float *b) { return *a < *b; });
  float &mn = *p[0], &md = *p[1], &mx = *p[2];
  if (mx > mn) {
    md = (md - mn) * s / (mx - mn);
    mx = s;
  } else {
    md = mx = 0;
  }
  mn = 0;
  return c;
}

RgbF whole(BlendMode mode, RgbF cb, RgbF cs) {
  switch (mode) {
  case BlendMode::Hue:
    return set_lum(set_sat(cs, sat(cb)), lum(cb));
  case BlendMode::Saturation:
    return set_lum(set_sat(cb, sat(cs)), lum(cb));
  case BlendMode::Color:
    return set_lum(cs, lum(cb));
  default:
    return set_lum(cb, lum(cs));
  }
}

} // namespace w3c

float blend(BlendMode mode, float cb, float cs, float limit = 1) {
  return color::blend_channel(mode, cb, cs, limit);
}

// Where the standard and our modes share a formula they must agree on a grid over 0..1. The
// one known difference: for a source above 0.5 over a backdrop at or below 0.25, SoftLight uses
// the square root of the backdrop where the standard uses its polynomial D(Cb).
TEST(BlendChannel, AgreesWithW3cOnSharedModes) {
  const BlendMode modes[] = {BlendMode::Multiply,   BlendMode::Screen,    BlendMode::Overlay,
                             BlendMode::Darken,     BlendMode::Lighten,   BlendMode::ColorDodge,
                             BlendMode::ColorBurn,  BlendMode::HardLight, BlendMode::SoftLight,
                             BlendMode::Difference, BlendMode::Exclusion};
  for (BlendMode mode : modes)
    for (int i = 0; i <= 16; ++i)
      for (int j = 0; j <= 16; ++j) {
        const float cb = i / 16.0f, cs = j / 16.0f;
        if (mode == BlendMode::SoftLight && cs > 0.5f && cb < 0.25f)
          continue;
        EXPECT_NEAR(blend(mode, cb, cs), w3c::separable(mode, cb, cs), 1e-6f)
            << "mode " << int(mode) << " cb " << cb << " cs " << cs;
      }
}

TEST(BlendChannel, SoftLightDiffersFromW3cOnlyInDarkBackdrops) {
  // (0.5 sqrt(0.1) + 2 * 0.1 * 0.25) against the standard's 0.1 + 0.5 (D(0.1) - 0.1).
  EXPECT_NEAR(blend(BlendMode::SoftLight, 0.1f, 0.75f), 0.2081139f, 1e-6f);
  EXPECT_NEAR(w3c::separable(BlendMode::SoftLight, 0.1f, 0.75f), 0.198f, 1e-6f);
}

struct ChannelCase {
  BlendMode mode;
  float cb, cs, limit, want;
};

void PrintTo(const ChannelCase &c, std::ostream *os) {
  *os << "mode " << int(c.mode) << " cb " << c.cb << " cs " << c.cs << " limit " << c.limit;
}

class BlendChannelCases : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(BlendChannelCases, GivesExpectedValue) {
  const ChannelCase &c = GetParam();
  EXPECT_FLOAT_EQ(blend(c.mode, c.cb, c.cs, c.limit), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, BlendChannelCases,
    ::testing::Values(
        // 50% grey over white.
        ChannelCase{BlendMode::Multiply, 1, 0.5f, 1, 0.5f},
        ChannelCase{BlendMode::Screen, 1, 0.5f, 1, 1},
        ChannelCase{BlendMode::Overlay, 1, 0.5f, 1, 1},
        ChannelCase{BlendMode::SoftLight, 1, 0.5f, 1, 1},
        ChannelCase{BlendMode::Difference, 1, 0.5f, 1, 0.5f},
        // The pass-through modes return the source unchanged, even out of range.
        ChannelCase{BlendMode::Normal, 0.2f, 1.7f, 1, 1.7f},
        ChannelCase{BlendMode::PassThrough, 0.2f, -0.3f, 1, -0.3f},
        ChannelCase{BlendMode::Dissolve, 0.2f, 0.4f, 1, 0.4f},
        ChannelCase{BlendMode::Hue, 0.2f, 0.4f, 1, 0.4f},
        // Dodge and burn test the backdrop first.
        ChannelCase{BlendMode::ColorDodge, 0, 1, 1, 0},
        ChannelCase{BlendMode::ColorBurn, 1, 0, 1, 1},
        ChannelCase{BlendMode::ColorDodge, -0.1f, 0.5f, 1, 0},
        ChannelCase{BlendMode::ColorBurn, 1.2f, 0.5f, 1, 1},
        ChannelCase{BlendMode::SoftLight, 0.3f, 0.5f, 1, 0.3f},
        ChannelCase{BlendMode::SoftLight, 0.25f, 1, 1, 0.5f},
        ChannelCase{BlendMode::HardMix, 0.5f, 0.5f, 1, 1},
        ChannelCase{BlendMode::HardMix, 0.4f, 0.5f, 1, 0},
        ChannelCase{BlendMode::HardMix, 0.99995f, 0.2f, 1, 1},
        ChannelCase{BlendMode::HardMix, 0.00005f, 0.8f, 1, 0},
        ChannelCase{BlendMode::VividLight, 0.5f, 0.25f, 1, 0},
        ChannelCase{BlendMode::VividLight, 0.5f, 0.75f, 1, 1},
        ChannelCase{BlendMode::VividLight, 0.25f, 0.625f, 1, 1.0f / 3},
        ChannelCase{BlendMode::Divide, 0.3f, 0, 1, 1}, ChannelCase{BlendMode::Divide, 0, 0, 1, 0},
        ChannelCase{BlendMode::Divide, 0.8f, 0.2f, 1, 1},
        ChannelCase{BlendMode::Divide, 0.8f, 0.2f, kBig, 4},
        ChannelCase{BlendMode::LinearDodge, 0.8f, 0.7f, 1, 1},
        ChannelCase{BlendMode::LinearDodge, 0.8f, 0.7f, kBig, 1.5f},
        ChannelCase{BlendMode::LinearBurn, 0.3f, 0.4f, 1, 0},
        ChannelCase{BlendMode::LinearLight, 0.9f, 0.9f, 1, 1},
        ChannelCase{BlendMode::LinearLight, 0.5f, 0.4f, 1, 0.3f},
        ChannelCase{BlendMode::PinLight, 0.5f, 0.1f, 1, 0.2f},
        ChannelCase{BlendMode::PinLight, 0.5f, 0.9f, 1, 0.8f},
        ChannelCase{BlendMode::Subtract, 0.3f, 0.5f, 1, 0},
        ChannelCase{BlendMode::Reflect, 0.5f, 0.5f, 1, 0.5f},
        ChannelCase{BlendMode::Reflect, 0.2f, 1, 1, 1},
        ChannelCase{BlendMode::Glow, 0.5f, 0.5f, 1, 0.5f},
        ChannelCase{BlendMode::Glow, 1, 0.1f, 1, 1},
        ChannelCase{BlendMode::Negation, 0.8f, 0.7f, 1, 0.5f},
        ChannelCase{BlendMode::Xor, 1, 1, 1, 0}, ChannelCase{BlendMode::Xor, 1, 0, 1, 1},
        ChannelCase{BlendMode::Xor, 2, -1, 1, 1},
        ChannelCase{BlendMode::Xor, 0.5f, 0, 1, 128.0f / 255}, // 127.5 rounds away from zero
        ChannelCase{BlendMode::PaintNetColorBurn, 0.5f, 0, 1, 0},
        ChannelCase{BlendMode::PaintNetColorBurn, 0.2f, 0.5f, 1, 0},
        ChannelCase{BlendMode::PaintNetColorDodge, 0.2f, 1, 1, 1},
        ChannelCase{BlendMode::PaintNetColorDodge, 0.3f, 0.5f, 1, 0.6f}));

TEST(BlendChannel, MinMaxModesPassOverNanSource) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FLOAT_EQ(blend(BlendMode::Darken, 0.4f, nan), 0.4f);
  EXPECT_FLOAT_EQ(blend(BlendMode::Lighten, 0.4f, nan), 0.4f);
  EXPECT_FLOAT_EQ(blend(BlendMode::PinLight, 0.4f, nan), 0.4f);
  EXPECT_FLOAT_EQ(blend(BlendMode::Xor, nan, 1), 1); // NaN codes as 0
}

MATCHER_P(RgbNear, want, "") {
  return ::testing::ExplainMatchResult(Pointwise(FloatNear(1e-5f), want), arg, result_listener);
}

TEST(BlendNonseparable, AgreesWithW3cWholeColourModes) {
  // 50% grey over white is among the pairs.
  const RgbF colours[] = {{1, 0, 0}, {0.2f, 0.7f, 0.4f},   {0.9f, 0.85f, 0.1f}, {0.5f, 0.5f, 0.5f},
                          {0, 0, 1}, {0.05f, 0.3f, 0.95f}, {1, 1, 1},           {0, 0, 0}};
  for (BlendMode mode :
       {BlendMode::Hue, BlendMode::Saturation, BlendMode::Color, BlendMode::Luminosity})
    for (const RgbF &cb : colours)
      for (const RgbF &cs : colours)
        EXPECT_THAT(color::blend_nonseparable(mode, cb, cs, 1), RgbNear(w3c::whole(mode, cb, cs)))
            << "mode " << int(mode);
}

TEST(BlendNonseparable, SeparableModesBlendEachChannel) {
  const RgbF grey{0.5f, 0.5f, 0.5f}, backdrop{1, 0.5f, 0};
  EXPECT_THAT(color::blend_nonseparable(BlendMode::Multiply, backdrop, grey, 1),
              RgbNear(RgbF{0.5f, 0.25f, 0}));
  EXPECT_THAT(color::blend_nonseparable(BlendMode::Screen, backdrop, grey, 1),
              RgbNear(RgbF{1, 0.75f, 0.5f}));
  // The caller's limit does not reach the separable modes.
  EXPECT_THAT(color::blend_nonseparable(BlendMode::LinearDodge, RgbF{0.8f, 0.8f, 0.8f},
                                        RgbF{0.7f, 0.1f, 0}, kBig),
              RgbNear(RgbF{1, 0.9f, 0.8f}));
  EXPECT_EQ(color::blend_nonseparable(BlendMode::Normal, backdrop, RgbF{3, -1, 0.25f}, 1),
            (RgbF{3, -1, 0.25f}));
}

TEST(BlendNonseparable, DarkerAndLighterColourReturnOneInputWhole) {
  const RgbF dark{0.1f, 0.2f, 0.3f}, light{0.9f, 0.1f, 0.8f};
  EXPECT_EQ(color::blend_nonseparable(BlendMode::DarkerColor, light, dark, 1), dark);
  EXPECT_EQ(color::blend_nonseparable(BlendMode::DarkerColor, dark, light, 1), dark);
  EXPECT_EQ(color::blend_nonseparable(BlendMode::LighterColor, dark, light, 1), light);
  // Equal luma keeps the backdrop: 0.3 x 0.59 and 0.59 x 0.3 are the same float.
  const RgbF red{0.59f, 0, 0}, green{0, 0.3f, 0};
  ASSERT_EQ(color::blend_lum(red), color::blend_lum(green));
  EXPECT_EQ(color::blend_nonseparable(BlendMode::DarkerColor, red, green, 1), red);
  EXPECT_EQ(color::blend_nonseparable(BlendMode::LighterColor, red, green, 1), red);
}

TEST(BlendNonseparable, ColorAndLuminosity) {
  const RgbF grey{0.5f, 0.5f, 0.5f}, white{1, 1, 1}, backdrop{0.9f, 0.2f, 0.4f};
  const RgbF coloured = color::blend_nonseparable(BlendMode::Color, backdrop, grey, 1);
  EXPECT_NEAR(color::blend_lum(coloured), color::blend_lum(backdrop), 1e-6f);
  EXPECT_FLOAT_EQ(coloured[0], coloured[1]);
  EXPECT_FLOAT_EQ(coloured[1], coloured[2]);
  EXPECT_THAT(color::blend_nonseparable(BlendMode::Luminosity, RgbF{1, 0, 0}, white, 1),
              RgbNear(white));
  // With the unbounded limit the same blend is not pulled back to white.
  const RgbF bright = color::blend_nonseparable(BlendMode::Luminosity, RgbF{1, 0, 0}, white, kBig);
  EXPECT_GT(bright[0], 1.5f);
  EXPECT_NEAR(color::blend_lum(bright), 1, 1e-6f);
}

TEST(SetLum, ClipsIntoRangeKeepingLuma) {
  const RgbF red = color::set_lum({1, 0, 0}, 0.5f, 1);
  EXPECT_NEAR(color::blend_lum(red), 0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(std::max({red[0], red[1], red[2]}), 1);
  const RgbF blue = color::set_lum({0, 0, 1}, 0.02f, 1); // lower clip
  EXPECT_NEAR(color::blend_lum(blue), 0.02f, 1e-6f);
  EXPECT_GE(std::min({blue[0], blue[1], blue[2]}), -1e-7f);
}

TEST(SetLum, GuardsReplaceDivisionsByZero) {
  // A negative luma leaves no room to scale, so the colour becomes the grey of L.
  const RgbF below = color::set_lum({0.5f, 0, 0}, -0.1f, 1);
  EXPECT_EQ(below[0], below[1]);
  EXPECT_EQ(below[1], below[2]);
  EXPECT_NEAR(below[0], -0.1f, 1e-6f);
  // Luma at the limit with a component above it: the grey of L as well.
  const RgbF top = color::set_lum({0, 0, 1}, 1, 1);
  EXPECT_THAT(top, RgbNear(RgbF{1, 1, 1}));
  for (float v : color::set_lum({0.2f, 0.9f, 0.1f}, 3, 1))
    EXPECT_TRUE(std::isfinite(v));
}

} // namespace
