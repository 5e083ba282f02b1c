#include "cms/pipeline.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

namespace cms {
namespace {

std::array<float, 16> eval(const std::vector<Stage> &stages, std::array<float, 3> in) {
  std::array<float, 16> out{};
  pipeline_eval(pipeline_new(stages, 3), in, out);
  return out;
}

std::size_t optimized_size(std::vector<Stage> stages) {
  Pipeline p = pipeline_new(std::move(stages), 3);
  pipeline_optimize(p);
  return p.stages.size();
}

TEST(Pipeline, LabAndXyzConversions) {
  auto xyz = eval({stage::LabToXyz{}}, {100, 0, 0});
  EXPECT_FLOAT_EQ(xyz[0], 0.9642f);
  EXPECT_FLOAT_EQ(xyz[1], 1.0f);
  EXPECT_FLOAT_EQ(xyz[2], 0.8249f);
  auto lab = eval({stage::XyzToLab{}}, {0.9642f, 1.0f, 0.8249f});
  EXPECT_NEAR(lab[0], 100.0f, 1e-4);
  EXPECT_NEAR(lab[1], 0.0f, 1e-4);
  EXPECT_NEAR(lab[2], 0.0f, 1e-4);
  EXPECT_FLOAT_EQ(eval({stage::XyzToLab{}}, {-0.3f, 0, 0})[1],
                  eval({stage::XyzToLab{}}, {0, 0, 0})[1]);

  auto dec = eval({stage::LabDecode{}}, {1, 0.5f, 0.5f});
  EXPECT_THAT(std::vector<float>(dec.begin(), dec.begin() + 3),
              testing::ElementsAre(100.0f, -0.5f, -0.5f));
  auto enc = eval({stage::LabEncode{}}, {100, 0, 0});
  EXPECT_FLOAT_EQ(enc[1], 128.0f / 255.0f);
  auto enc2 = eval({stage::LabEncodeV2{}}, {100, 0, 0});
  EXPECT_NEAR(enc2[0], 0.996109, 1e-6);
  EXPECT_NEAR(enc2[1], 0.500008, 1e-6);
  EXPECT_FLOAT_EQ(eval({stage::XyzEncode{}}, {2.5f, 0.5f, -1})[0], 1.0f);
  EXPECT_FLOAT_EQ(eval({stage::XyzDecode{}}, {0.5f, 0, 0})[0], 0.5f * 1.999969482421875f);
}

TEST(Pipeline, MatrixChangesChannelCountAndClutReadsCurrentChannels) {
  stage::Matrix to_one{{0.5, 0.25, 0.25}, {0.1}, 1, 3};
  const Pipeline p = pipeline_new({to_one}, 3);
  EXPECT_EQ(p.outputs, 1u);
  std::array<float, 1> out{};
  pipeline_eval(p, std::array<float, 3>{1, 0, 0}, out);
  EXPECT_FLOAT_EQ(out[0], 0.6f);

  stage::Lut lut{clut_new({2}, 2, {0, 1, 1, 0})};
  const Pipeline q = pipeline_new({to_one, lut}, 3);
  EXPECT_EQ(q.outputs, 2u);
  std::array<float, 2> two{};
  pipeline_eval(q, std::array<float, 3>{1, 0, 0}, two);
  EXPECT_FLOAT_EQ(two[0], 0.6f);
  EXPECT_FLOAT_EQ(two[1], 0.4f);

  stage::Matrix offsets_only{{}, {0.3, 0.7}, 2, 0};
  std::array<float, 2> off{};
  pipeline_eval(pipeline_new({offsets_only}, 3), std::array<float, 3>{9, 9, 9}, off);
  EXPECT_FLOAT_EQ(off[1], 0.7f);
}

TEST(Pipeline, OptimizeCancelsAndDropsIdentities) {
  const stage::Curves identity{{curve::Identity{}, curve::Gamma{1.0000000001}}};
  struct Case {
    const char *name;
    std::vector<Stage> stages;
    std::size_t left;
  } cases[] = {
      {"xyz-lab pair", {stage::XyzToLab{}, stage::LabToXyz{}}, 0},
      {"encode then decode", {stage::LabEncode{}, stage::LabDecode{}}, 0},
      {"v2 pair reversed", {stage::LabDecodeV2{}, stage::LabEncodeV2{}}, 0},
      {"pair around identity", {stage::XyzToLab{}, identity, stage::LabToXyz{}}, 0},
      {"mixed encodings stay", {stage::LabEncode{}, stage::LabDecodeV2{}}, 2},
      {"gamma 1.01 stays", {stage::Curves{{curve::Gamma{1.01}, curve::Identity{}}}}, 1},
      {"near-ramp table", {stage::Curves{{curve::Table{{0.0f, 0.500001f, 1.0f}}}}}, 0},
      {"off-ramp table", {stage::Curves{{curve::Table{{0.0f, 0.51f, 1.0f}}}}}, 1},
      {"identity matrix", {matrix3x3({1, 0, 0, 0, 1, 0, 0, 0, 1})}, 0},
      {"3x1 never dropped", {stage::Matrix{{1, 0, 0}, {0, 0, 0}, 3, 1}}, 1},
      {"non-square not fused",
       {stage::Matrix{{1, 0, 0}, {0, 0, 0}, 3, 1}, stage::Matrix{{1, 0, 0}, {0}, 1, 3}},
       2},
  };
  for (auto &c : cases)
    EXPECT_EQ(optimized_size(c.stages), c.left) << c.name;
}

TEST(Pipeline, OptimizeFusesMatrixRuns) {
  stage::Matrix m1 = matrix3x3({1, 2, 0, 0, 1, 0, 0, 0, 1});
  m1.offsets = {0.1, 0, 0};
  stage::Matrix m2 = matrix3x3({2, 0, 0, 0, 3, 0, 1, 0, 1});
  m2.offsets = {0, 0.2, 0};
  stage::Matrix m3 = matrix3x3({0, 1, 0, 1, 0, 0, 0, 0, 1});
  m3.offsets = {0, 0, 0.3};
  Pipeline p = pipeline_new({m1, m2, m3}, 3);
  const std::array<float, 3> x{0.3f, 0.2f, 0.1f};
  std::array<float, 3> before{}, after{};
  pipeline_eval(p, x, before);
  pipeline_optimize(p);
  ASSERT_EQ(p.stages.size(), 1u);
  const auto &fused = std::get<stage::Matrix>(p.stages[0]);
  // M3 x M2 x M1, offsets M3 (M2 o1 + o2) + o3.
  EXPECT_THAT(fused.coefficients, testing::ElementsAre(0, 3, 0, 2, 4, 0, 1, 2, 1));
  EXPECT_THAT(fused.offsets,
              testing::ElementsAre(testing::DoubleNear(0.2, 1e-15), testing::DoubleNear(0.2, 1e-15),
                                   testing::DoubleNear(0.4, 1e-15)));
  pipeline_eval(p, x, after);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_NEAR(after[i], before[i], 1e-6);
}

TEST(PipelineDeathTest, SpansShorterThanCountsStop) {
  const Pipeline p = pipeline_new({}, 3);
  std::array<float, 2> small{};
  EXPECT_DEATH(pipeline_eval(p, small, small), "pipeline evaluation spans");
}

} // namespace
} // namespace cms
