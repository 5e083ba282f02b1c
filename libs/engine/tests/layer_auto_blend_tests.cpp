// Auto-Blend Layers by id: a focus stack whose sharp halves swap between two layers, panorama
// seams of two overlapping layers, the new "Depth" (depth from focus as greys) and "Blended"
// layers, one undo step and the parameter texts.

#include "engine_fixture.hpp"
#include "selected_layers_session.hpp"

#include "engine/catalogue.hpp"
#include "engine/undo.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Paints small layers whose best source is known at each probed point, runs edit.autoBlendLayers
// on them and reads the resulting masks and added layers back. The stack tests use layers that are
// sharp in different places, the panorama test uses plain rectangles that overlap. The session
// reads layers by id from the current state, because the command replaces the document and adds
// layers that were not there when the session was built. Masks are addressed by the position of a
// source layer, greys by id, so that the added layers can be read too.
constexpr std::int32_t blend_side = 64;

// Opaque grey: a fine checkerboard where `sharp_left` says (left or right half), flat elsewhere.
doc::Layer focus_layer(std::string name, bool sharp_left) {
  doc::Layer layer = engine_test::pixel_layer(std::move(name));
  std::vector<float> samples;
  for (std::int32_t y = 0; y < blend_side; ++y)
    for (std::int32_t x = 0; x < blend_side; ++x) {
      // Comparing the two truths covers both halves: at x = 40 the left test is false, so the
      // pixel is sharp exactly when the right half was asked for.
      const bool sharp = (x < blend_side / 2) == sharp_left;
      // The checkerboard alternates between 0.1 and 0.9 and averages 0.5, the tone of the flat
      // part. The halves therefore differ in detail and not in mean brightness, and sharpness has
      // to decide.
      const float v = sharp ? ((x + y) % 2 ? 0.9f : 0.1f) : 0.5f;
      samples.insert(samples.end(), {v, v, v, 1.0f});
    }
  raster::write_rect_f32(engine_test::surface_of(layer), {0, 0, blend_side, blend_side}, samples);
  return layer;
}

// Opaque grey, sharp (a fine checkerboard) only in the band `band` of `bands` vertical bands.
doc::Layer focus_band_layer(std::string name, std::int32_t band, std::int32_t bands) {
  doc::Layer layer = engine_test::pixel_layer(std::move(name));
  std::vector<float> samples;
  for (std::int32_t y = 0; y < blend_side; ++y)
    for (std::int32_t x = 0; x < blend_side; ++x) {
      // Integer division assigns the columns: with three bands over 64 pixels, x from 0 to 21 is
      // band 0, 22 to 42 is band 1 and 43 to 63 is band 2.
      const bool sharp = std::min(x * bands / blend_side, bands - 1) == band;
      const float v = sharp ? ((x + y) % 2 ? 0.9f : 0.1f) : 0.5f;
      samples.insert(samples.end(), {v, v, v, 1.0f});
    }
  raster::write_rect_f32(engine_test::surface_of(layer), {0, 0, blend_side, blend_side}, samples);
  return layer;
}

// Pixels outside the rectangle are left unpainted, which is how the panorama test gets areas that
// one layer or neither covers. The rectangle may also lie off the canvas.
doc::Layer painted_layer(std::string name, geom::IntRect rect, float grey) {
  doc::Layer layer = engine_test::pixel_layer(std::move(name));
  const float pixel[] = {grey, grey, grey, 1.0f};
  raster::fill_rect(engine_test::surface_of(layer), rect, pixel);
  return layer;
}

struct BlendSession : engine_test::SelectedLayersSession {
  explicit BlendSession(std::vector<doc::Layer> layers)
      : SelectedLayersSession(std::move(layers), blend_side, blend_side) {}
  // The id must exist, since the result of the lookup is used unchecked. The reference belongs to
  // the current state and should not be kept across a command.
  const doc::Layer &layer(std::uint64_t id) {
    return *doc::find_layer_by_id(entry().state->layers, id);
  }
  // Takes the position in the list of source layers. The layer must already have a mask, so this
  // is for use after a successful blend.
  float mask_at(std::size_t i, std::int32_t x, std::int32_t y) {
    std::vector<float> out(1);
    raster::read_pixel_f32(layer(ids[i]).mask->surface, x, y, out);
    return out[0];
  }
  // Reads the first channel alone, which is enough because these layers are painted with equal
  // colour channels.
  float grey_at(std::uint64_t id, std::int32_t x, std::int32_t y) {
    std::vector<float> out(4);
    raster::read_pixel_f32(engine_test::surface_of(layer(id)), x, y, out);
    return out[0];
  }
  engine::EngineResult<json> run(json params = json::object()) {
    return engine::execute_and_wait(engine, "edit.autoBlendLayers", std::move(params));
  }
};

TEST(AutoBlendLayers, StackKeepsTheSharpestLayerAndAddsDepthAndBlend) {
  BlendSession s({focus_layer("A", true), focus_layer("B", false)});
  const auto before = s.entry().state;
  const auto result = s.run({{"method", "stack"}, {"depthMap", true}});
  ASSERT_THAT(result, HasValue());
  EXPECT_EQ((*result)["method"], "stack");
  EXPECT_EQ((*result)["layers"], json(s.ids));
  // Both ids are converted to numbers below, so the test stops here if either is null.
  ASSERT_TRUE((*result)["depth"].is_number() && (*result)["blended"].is_number());
  // The probes at x = 8 and x = 56 lie 24 pixels from the border at 32, far enough for the masks
  // to be fully on or off.
  EXPECT_EQ(s.mask_at(0, 8, 32), 1.0f);
  EXPECT_EQ(s.mask_at(1, 8, 32), 0.0f);
  EXPECT_EQ(s.mask_at(0, 56, 32), 0.0f);
  EXPECT_EQ(s.mask_at(1, 56, 32), 1.0f);
  const std::uint64_t depth = (*result)["depth"], blended = (*result)["blended"];
  EXPECT_NEAR(s.grey_at(depth, 8, 32), 0.0f, 1.0f / 255) << "the bottom layer's depth is black";
  EXPECT_NEAR(s.grey_at(depth, 56, 32), 1.0f, 1.0f / 255) << "the top layer's depth is white";
  // At (56, 32) the sharp layer holds 0.1 and the blurred one 0.5, so a blend that took the wrong
  // layer would miss by 0.4, well outside the tolerance.
  EXPECT_NEAR(s.grey_at(blended, 56, 32), s.grey_at(s.ids[1], 56, 32), 0.1f);
  // Above the top participating layer: Depth, then Blended, which is active.
  const auto &layers = s.entry().state->layers;
  // Two sources and two added layers. The order is from bottom to top, so the last one is the
  // topmost.
  ASSERT_EQ(layers.size(), 4u);
  EXPECT_EQ(layers[2].name, "Depth 1");
  EXPECT_EQ(layers[3].name, "Blended 1");
  EXPECT_EQ(s.entry().active_layer, blended);
  EXPECT_EQ(s.entry().history.current_name, "Auto-Blend Layers");
  // One undo takes away the masks and both added layers together.
  ASSERT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.entry().state, before);
}

TEST(AutoBlendLayers, DepthGreysFollowTheSharpLayerOfEachBand) {
  // The guide is the blended picture with seamless tones, the mask-chosen luminance without.
  for (const bool seamless : {true, false}) {
    BlendSession s({focus_band_layer("Near", 0, 3), focus_band_layer("Middle", 1, 3),
                    focus_band_layer("Far", 2, 3)});
    const auto result =
        s.run({{"method", "stack"}, {"depthMap", true}, {"seamlessTones", seamless}});
    ASSERT_THAT(result, HasValue());
    // The blended layer exists only with seamless tones, while the depth layer is made in both
    // runs.
    EXPECT_EQ((*result)["blended"].is_number(), seamless);
    const std::uint64_t depth = (*result)["depth"];
    // The depth is the layer's place in the stack spread over 0 to 1: with three layers 0/2, 1/2
    // and 2/2, the bottom one being black.
    const float expected[] = {0.0f, 0.5f, 1.0f};
    for (std::int32_t band = 0; band < 3; ++band)
      for (std::int32_t y : {16, 32, 48}) {
        // Gives x = 10, 31 and 52, each near the middle of its band and so away from the
        // transitions.
        const std::int32_t x = band * blend_side / 3 + blend_side / 6;
        EXPECT_NEAR(s.grey_at(depth, x, y), expected[band], 0.1f)
            << "seamless " << seamless << " at " << x << "," << y;
      }
    if (!seamless) {
      // Without a blended layer on top, the depth layer is the one that ends up active.
      EXPECT_EQ(s.entry().active_layer, depth);
    }
  }
}

TEST(AutoBlendLayers, PanoramaSeamsOverTheUnionOfThePaintedAreas) {
  // The first layer covers x from 0 to 39 and the second 24 to 63, both in the upper half, so they
  // overlap from 24 to 39.
  BlendSession s(
      {painted_layer("A", {0, 0, 40, 32}, 0.2f), painted_layer("B", {24, 0, 64, 32}, 0.8f)});
  // A method that is not text falls back to panorama, unlike misspelt text, which is refused in
  // the test below.
  const auto result = s.run({{"seamlessTones", false}, {"method", 3}});
  ASSERT_THAT(result, HasValue());
  EXPECT_EQ((*result)["method"], "panorama");
  EXPECT_EQ((*result)["blended"], nullptr);
  EXPECT_EQ((*result)["depth"], nullptr);
  // The probes at x = 5 and x = 60 are each covered by one layer alone, so the masks do not depend
  // on where the seam runs in the overlap.
  EXPECT_EQ(s.mask_at(0, 5, 10), 1.0f);
  EXPECT_EQ(s.mask_at(1, 5, 10), 0.0f);
  EXPECT_EQ(s.mask_at(0, 60, 10), 0.0f);
  EXPECT_EQ(s.mask_at(1, 60, 10), 1.0f);
  // Row 50 lies below both rectangles. Mask values are not negative, so a sum of zero means that
  // both are zero.
  EXPECT_EQ(s.mask_at(0, 10, 50) + s.mask_at(1, 10, 50), 0.0f) << "outside the region: hidden";
  EXPECT_EQ(s.entry().state->layers.size(), 2u);
}

TEST(AutoBlendLayers, ParameterAndContentRefusals) {
  struct Case {
    json params;
    const char *error;
  };
  // The halo value must be a number in range, and text holding a number is refused too. The depth
  // map is refused in the last case because the method left out there defaults to panorama.
  const Case cases[] = {
      {{{"method", "Stack"}},
       "invalid parameters for `edit.autoBlendLayers`: `method` must be panorama|stack"},
      {{{"haloControl", 8.5}},
       "invalid parameters for `edit.autoBlendLayers`: `haloControl` must be a number from 0 to 8"},
      {{{"haloControl", -1}},
       "invalid parameters for `edit.autoBlendLayers`: `haloControl` must be a number from 0 to 8"},
      {{{"haloControl", "2"}},
       "invalid parameters for `edit.autoBlendLayers`: `haloControl` must be a number from 0 to 8"},
      {{{"depthMap", true}},
       "invalid parameters for `edit.autoBlendLayers`: `depthMap` needs `method`: stack"},
  };
  for (const Case &c : cases) {
    BlendSession s({focus_layer("A", true), focus_layer("B", false)});
    const auto before = s.entry().state;
    EXPECT_THAT(s.run(c.params), HasErrorText(c.error)) << c.params;
    EXPECT_EQ(s.entry().state, before) << c.params;
  }
  // Both ends of the range are allowed, and null is accepted where text is not.
  for (const json &params :
       {json{{"haloControl", 0}}, json{{"haloControl", 8}}, json{{"haloControl", nullptr}}}) {
    BlendSession s({focus_layer("A", true), focus_layer("B", false)});
    EXPECT_THAT(s.run(params), HasValue()) << params;
  }
  // Both rectangles lie beyond the 64 pixel canvas, so the layers do hold paint but none of it
  // where the blend works.
  BlendSession outside(
      {painted_layer("A", {100, 100, 120, 120}, 0.5f), painted_layer("B", {70, 80, 90, 90}, 0.5f)});
  EXPECT_THAT(outside.run(), HasErrorText("the selected layers are empty"));
  doc::Layer grey =
      doc::new_layer("G", doc::RasterContent{raster::new_surface(
                              {color::ColorMode::Grayscale, color::SampleFormat::U8, true})});
  // The surface has one grey channel and alpha, so a pixel takes two floats here instead of four.
  const float half[] = {0.5f, 1.0f};
  raster::fill_rect(engine_test::surface_of(grey), {0, 0, 10, 10}, half);
  // Both layers cover the same rectangle, so the pixel format is what sets them apart.
  BlendSession mixed({painted_layer("A", {0, 0, 10, 10}, 0.5f), std::move(grey)});
  EXPECT_THAT(mixed.run(), HasErrorText("the layers have different pixel formats"));
}

} // namespace
