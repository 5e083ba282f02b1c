#include "cms/clut.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace cms {
namespace {

// A 2-point table per input whose node values are the node coordinates.
Clut identity_cube(std::size_t inputs) {
  std::vector<float> data;
  const std::size_t nodes = std::size_t{1} << inputs;
  for (std::size_t j = 0; j < nodes; ++j)
    for (std::size_t i = 0; i < inputs; ++i)
      data.push_back(static_cast<float>((j >> (inputs - 1 - i)) & 1));
  return clut_new(std::vector<std::size_t>(inputs, 2), inputs, std::move(data));
}

TEST(ClutDeathTest, BrokenDimensionsStop) {
  EXPECT_DEATH(clut_new(std::vector<std::size_t>(16, 2), 1, std::vector<float>(65536)),
               "bad CLUT dimensions");
  EXPECT_DEATH(clut_new({2}, 0, {}), "bad CLUT dimensions");
  EXPECT_DEATH(clut_new({17, 17, 17}, 3, std::vector<float>(14738)), "CLUT data length");
}

TEST(Clut, StridesAndZeroGrid) {
  const Clut c = clut_new({17, 17, 17}, 3, std::vector<float>(14739));
  EXPECT_EQ(c.strides, (std::vector<std::size_t>{867, 51, 3}));
  const Clut z = clut_new({0, 2}, 1, {0.25f, 0.75f});
  std::array<float, 1> out{};
  clut_eval(z, std::array<float, 2>{0.9f, 0.5f}, out);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
}

TEST(Clut, OneInputClampsToFaces) {
  const Clut c = clut_new({2}, 1, {0.0f, 1.0f});
  std::array<float, 1> out{};
  for (auto [x, want] : {std::pair{0.25f, 0.25f}, {-1.0f, 0.0f}, {2.0f, 1.0f}}) {
    clut_eval(c, std::array<float, 1>{x}, out);
    EXPECT_FLOAT_EQ(out[0], want) << x;
  }
}

TEST(Clut, IdentityCubesReproduceInsideAndClampOutside) {
  for (std::size_t inputs : {2u, 3u, 4u, 5u}) {
    const Clut c = identity_cube(inputs);
    std::array<float, 15> in{}, out{};
    for (std::size_t i = 0; i < inputs; ++i)
      in[i] = 0.1f + 0.17f * static_cast<float>(i);
    clut_eval(c, in, out);
    for (std::size_t i = 0; i < inputs; ++i)
      EXPECT_NEAR(out[i], in[i], 1e-6) << inputs << " inputs, channel " << i;
    in[0] = -0.5f;
    in[1] = 1.5f;
    clut_eval(c, in, out);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 1.0f);
  }
}

TEST(Clut, TetrahedronFollowsFractionOrder) {
  // Node value = 1 only at (0,1,0), (0,1,1), (1,1,1) in turn shows which corners are used.
  std::vector<float> data(8, 0.0f);
  data[0b010] = 1.0f; // N1 (0,1,0)
  data[0b011] = 2.0f; // N2 (0,1,1)
  data[0b111] = 4.0f; // N3 (1,1,1)
  const Clut c = clut_new({2, 2, 2}, 1, data);
  std::array<float, 1> out{};
  clut_eval(c, std::array<float, 3>{0.2f, 0.7f, 0.5f}, out);
  // N0 + (N1-N0)*0.7 + (N2-N1)*0.5 + (N3-N2)*0.2
  EXPECT_FLOAT_EQ(out[0], 0.7f + 0.5f + 0.4f);
}

TEST(Clut, OnNodeEvaluationReadsOneNode) {
  // A NaN node next to the evaluated one would poison any interpolation that read it.
  std::vector<float> data{1.0f, std::nanf(""), std::nanf(""), std::nanf("")};
  const Clut two = clut_new({2, 2}, 1, data);
  std::array<float, 1> out{};
  clut_eval(two, std::array<float, 2>{0.0f, 0.0f}, out);
  EXPECT_FLOAT_EQ(out[0], 1.0f);

  // Four inputs with input 0 on a node: the far plane (here NaN) is never read.
  std::vector<float> four(16, 0.5f);
  for (std::size_t j = 8; j < 16; ++j)
    four[j] = std::nanf("");
  const Clut c4 = clut_new({2, 2, 2, 2}, 1, four);
  clut_eval(c4, std::array<float, 4>{0.0f, 0.3f, 0.6f, 0.9f}, out);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
}

} // namespace
} // namespace cms
