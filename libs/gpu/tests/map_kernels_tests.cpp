// The effect-map kernels on the device, each run once over a small region with the values of
// their documented corner cases.
#include "gpu/compositor.hpp"
#include "gpu/uniform_records.hpp"
#include "gpu_device.hpp"

#include <gtest/gtest.h>

namespace {

// The inputs of one kernel run. A map left empty is bound as texture 0; a filled one must hold
// width * height values, because it is uploaded over the whole region.
struct MapRun {
  gpu::PassKind kind = gpu::PassKind::MShift;
  std::int32_t width = 8, height = 1;
  std::vector<float> a, b, shape, lut;
  gpu::Vec4 p0{}, p1{};
};

MapRun map_run(gpu::PassKind kind) {
  MapRun r;
  r.kind = kind;
  return r;
}

// Builds by hand what a compose would plan: one chunk, one pass, one draw over the whole region.
// The result is read back before the textures and the uniform buffer are destroyed, so runs share
// nothing but the back end and the compositor's pipelines.
std::vector<float> run_map(gpu::Backend &backend, gpu::GpuCompositor &compositor,
                           const MapRun &run) {
  const geom::IntRect region{0, 0, run.width, run.height};
  auto texture = [&](const std::vector<float> &values, std::int32_t w, std::int32_t h) {
    if (values.empty())
      return gpu::TextureId{0};
    const gpu::TextureId t = *backend.create_texture("vm_fx_map", w, h, gpu::TextureFormat::R32F);
    backend.write_texture(t, {0, 0, w, h}, values);
    return t;
  };
  const gpu::TextureId a = texture(run.a, run.width, run.height);
  const gpu::TextureId b = texture(run.b, run.width, run.height);
  const gpu::TextureId shape = texture(run.shape, run.width, run.height);
  std::vector<float> lut_row = run.lut;
  // Pads the row with zeros to the full width, so {0.25, 0.5, 0.25} becomes three weights and then
  // zeros. The lut is therefore never empty and gets a texture even in runs that set none.
  lut_row.resize(gpu::kLutWidth, 0.0f);
  const gpu::TextureId lut = texture(lut_row, gpu::kLutWidth, 1);
  const gpu::TextureId target =
      *backend.create_texture("vm_fx_temp", run.width, run.height, gpu::TextureFormat::R32F);
  gpu::PlannedPass pass;
  pass.kind = run.kind;
  pass.p[0] = run.p0;
  pass.p[1] = run.p1;
  const std::vector<geom::IntRect> chunks{region};
  const std::vector<gpu::StepTextures> rects(1);
  const auto buffer = *backend.create_uniform_buffer(
      "vm_fx_uniforms", gpu::tile_uniforms(chunks, std::span(&pass, 1), rects));
  gpu::Dispatch d;
  d.pipeline = *compositor.map_pipeline(run.kind, gpu::TextureFormat::R32F);
  d.target = target;
  // The position is the binding: a, b and shape come first and the lut is fifth. A 0 leaves that
  // input without a texture.
  d.inputs = {a, b, shape, 0, lut, 0, 0, 0};
  d.uniforms = buffer;
  // Both offsets must match the buffer made above from one chunk and one pass; a second chunk or
  // pass would change the arguments here too.
  d.chunk_offset = gpu::chunk_offset(0);
  d.op_offset = gpu::op_offset(1, 0);
  d.draw = region;
  backend.dispatch(d);
  std::vector<float> out(static_cast<std::size_t>(run.width * run.height));
  backend.read_texture(target, region, out);
  for (gpu::TextureId t : {a, b, shape, lut, target})
    if (t != 0)
      backend.destroy_texture(t);
  backend.destroy_buffer(buffer);
  return out;
}

// The back end is the process-wide one and is only borrowed; the compositor is made anew for each
// test and goes with the fixture.
class MapKernels : public testing::Test {
protected:
  std::vector<float> run(const MapRun &r) { return run_map(*backend_, *compositor_, r); }
  void SetUp() override {
    // GPU_TEST_DEVICE would declare a local reference, while the tests need the pointer in
    // backend_. A skip or fatal failure here keeps the test body from running, so run() never sees
    // a null pointer.
    if (!gpu_test::device_state().backend) {
      if (!gpu_test::mesa_present() && std::getenv("CI") == nullptr)
        GTEST_SKIP() << "no Mesa drivers here: " << gpu_test::device_state().error;
      FAIL() << "no EGL device could be made: " << gpu_test::device_state().error;
    }
    backend_ = gpu_test::device_state().backend.get();
    auto made = gpu::GpuCompositor::create(*backend_);
    ASSERT_TRUE(made);
    compositor_ = std::move(*made);
    ASSERT_TRUE(compositor_->effect_maps_available());
  }
  gpu::Backend *backend_ = nullptr;
  std::unique_ptr<gpu::GpuCompositor> compositor_;
};

using testing::ElementsAre;
using testing::FloatNear;

TEST_F(MapKernels, ShiftFillsTheUncoveredColumnsWithTheOutsideValue) {
  MapRun r = map_run(gpu::PassKind::MShift);
  r.a = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
  // Shift by 3 with outside value 0.9: columns 0 to 2 have no source, and column 3 reads a[0] =
  // 0.1.
  r.p0 = {3, 0, 0.9f, 0};
  EXPECT_THAT(run(r), ElementsAre(0.9f, 0.9f, 0.9f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f));
  // The outside value is now 0 and nothing is shifted, so 0.9 can only be 1 - a[0] = 1 - 0.1.
  r.p0 = {0, 0, 0, 1}; // inverted before shifting
  EXPECT_THAT(run(r)[0], FloatNear(0.9f, 1e-6));
}

TEST_F(MapKernels, DilateKeepsInsideAndHalfCoversTheEdge) {
  MapRun r = map_run(gpu::PassKind::MDilate);
  r.a = {0.3f, 0.3f, 0, 0, 0, 0, 0, 0};
  // Signed distances to the edge, negative inside. Inside, a's 0.3 is kept; from the edge outwards
  // the expected values fit 0.5 - b, not below 0: 0 gives 0.5, 0.25 gives 0.25 and 0.5 gives 0.
  r.b = {-1, -0.5f, 0, 0.25f, 0.5f, 1, 2, 3};
  r.p0 = {0, 0, 0, 0};
  const auto out = run(r);
  EXPECT_FLOAT_EQ(out[0], 0.3f);
  EXPECT_FLOAT_EQ(out[2], 0.5f);
  EXPECT_FLOAT_EQ(out[3], 0.25f);
  EXPECT_FLOAT_EQ(out[4], 0.0f);
}

TEST_F(MapKernels, BlurWithRadiusZeroCopiesAndDarkensAtTheEdge) {
  MapRun r = map_run(gpu::PassKind::MBlur);
  r.a = {1, 1, 1, 1, 1, 1, 1, 1};
  r.lut = {1};
  r.p0 = {0, 0, 0, 0};
  EXPECT_THAT(run(r), ElementsAre(1, 1, 1, 1, 1, 1, 1, 1));
  r.lut = {0.25f, 0.5f, 0.25f};
  // Radius 1 uses three taps. Column 0 sums 0.25 * 0 + 0.5 * 1 + 0.25 * 1 = 0.75, while column 3
  // has all its taps inside and keeps 1.
  r.p0 = {0, 1, 0, 0};
  const auto out = run(r);
  EXPECT_FLOAT_EQ(out[0], 0.75f); // the tap beyond the edge reads 0
  EXPECT_FLOAT_EQ(out[3], 1.0f);
}

TEST_F(MapKernels, GlowStrokeAndBevelHeights) {
  MapRun glow = map_run(gpu::PassKind::MGlow);
  // The expected values fit (0.5 - a) squared: 1 at -0.5, 0.25 at 0 and 0 at 0.5. A linear
  // fall-off would give 0.5 in the middle.
  glow.a = {-0.5f, 0, 0.5f, 2, 0, 0, 0, 0};
  glow.p0 = {0, 1, 0, 0};
  const auto g = run(glow);
  EXPECT_FLOAT_EQ(g[0], 1);
  EXPECT_FLOAT_EQ(g[1], 0.25f);
  EXPECT_FLOAT_EQ(g[2], 0);

  MapRun stroke = map_run(gpu::PassKind::MStroke);
  // For width 3 the edge is one pixel wide and centred on distance 3: 3.5 - a gives 1, 0.5 and 0.
  stroke.a = {2.5f, 3, 3.5f, 0, 0, 0, 0, 0};
  stroke.p0 = {3, 0, 0, 0};
  const auto s = run(stroke);
  EXPECT_FLOAT_EQ(s[0], 1);
  EXPECT_FLOAT_EQ(s[1], 0.5f);
  EXPECT_FLOAT_EQ(s[2], 0);

  MapRun bevel = map_run(gpu::PassKind::MBevelH);
  // With size 4, distances 0.5 and 4.5 fit (a + 0.5) / 5, giving 0.2 and 1; distance 0 gives 0,
  // not 0.1.
  bevel.a = {0, 0.5f, 4.5f, 6, 0, 0, 0, 0};
  bevel.b = std::vector<float>(8, 0);
  bevel.p0 = {2, 4, 0, 0}; // inner, size 4, hard
  const auto h = run(bevel);
  EXPECT_FLOAT_EQ(h[0], 0);
  EXPECT_FLOAT_EQ(h[1], 0.2f);
  EXPECT_FLOAT_EQ(h[2], 1);
}

TEST_F(MapKernels, FinishAppliesSatinInversionAndShape) {
  MapRun r = map_run(gpu::PassKind::MFinish);
  r.a = {0.2f, 0.8f, 0, 0, 0, 0, 0, 0};
  r.b = {0.5f, 0.5f, 0, 0, 0, 0, 0, 0};
  r.shape = {1, 0.5f, 0, 0, 0, 0, 0, 0};
  // Both columns differ from b by 0.3, one below and one above it, so the satin must take the
  // absolute difference. Inverted that is 0.7, and the shape's 1 and 0.5 make it 0.7 and 0.35.
  r.p0 = {1, 1, 0, 1}; // satin, inverted before the contour, times the shape
  const auto out = run(r);
  EXPECT_NEAR(out[0], 0.7f, 1e-6);
  EXPECT_NEAR(out[1], 0.35f, 1e-6);
}

} // namespace
