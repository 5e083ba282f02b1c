// Auto-Align Layers by id: a synthetic pair with a known shift registered by intensity and by
// features, the report, the interpolation and mask resampling, one undo step, and the parameter
// and availability texts.

#include "selected_layers_session.hpp"

#include "engine/catalogue.hpp"
#include "engine/undo.hpp"

#include "algo/panorama_projection.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Builds layers whose displacement is known beforehand, runs the align command on them and
// compares its answer, the resulting pixels and the history with that displacement. The noise
// functions feed the two layer builders, one for flat shifts and one for camera turns, and the
// finished layers go into a session that owns the engine. Running a command waits for it to
// finish, so the entry can be read straight afterwards. Document states are compared as shared
// pointers: an equal pointer means that the very same snapshot is current, not merely one with the
// same content.
constexpr std::int32_t align_width = 160, align_height = 120;

// The casts to unsigned make negative coordinates wrap in a defined way, so the hash also works
// left of and above the origin, where shifted layers sample. The remainder by 1000 gives steps of
// 0.001 from 0 to 0.999, the same on every run.
float lattice(std::int32_t x, std::int32_t y) {
  const std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
  return float((h ^ (h >> 13)) * 1274126177u % 1000u) / 1000.0f;
}

// Value noise at a cell size: smooth, without a period.
float value_noise(std::int32_t x, std::int32_t y, std::int32_t cell) {
  // Plain integer division rounds toward zero and would put -1 into cell 0, which makes the
  // fraction below negative. With a cell of 16 this gives -1 for both -1 and -16, and -2 for -17.
  const auto floor_div = [&](std::int32_t v) {
    return v >= 0 ? v / cell : -((-v + cell - 1) / cell);
  };
  // The cell index is rounded down, so both fractions lie in [0, 1) and the four lattice corners
  // are blended, never extrapolated. For x = -1 and a cell of 16, cx is -1 and fx is 15/16.
  const std::int32_t cx = floor_div(x), cy = floor_div(y);
  const float fx = float(x - cx * cell) / float(cell), fy = float(y - cy * cell) / float(cell);
  const float top = lattice(cx, cy) * (1 - fx) + lattice(cx + 1, cy) * fx;
  const float bottom = lattice(cx, cy + 1) * (1 - fx) + lattice(cx + 1, cy + 1) * fx;
  return top * (1 - fy) + bottom * fy;
}

// The weights add up to at most 1, so values stay between 0.1 and 1 and nothing is clipped when
// stored. The coarse cells give large shapes to register by, the finer ones and the per-pixel term
// give local detail that makes a place distinguishable from its neighbours.
float texture_at(std::int32_t x, std::int32_t y) {
  return 0.1f + 0.5f * value_noise(x, y, 16) + 0.3f * value_noise(x, y, 5) + 0.1f * lattice(x, y);
}

// Opaque grey texture sampled at (x - sx, y - sy): content shifted by (sx, sy).
doc::Layer textured_layer(std::string name, std::int32_t sx, std::int32_t sy, bool flat = false) {
  doc::Layer layer = engine_test::pixel_layer(std::move(name));
  std::vector<float> samples;
  for (std::int32_t y = 0; y < align_height; ++y)
    for (std::int32_t x = 0; x < align_width; ++x) {
      // With a shift of (7, -4) the pixel (20, 20) takes the texture at (13, 24). The same texel
      // sits at (13, 24) in an unshifted layer, so aligning has to move this layer by (-7, 4). A
      // flat layer ignores the shift and has no detail at all.
      const float v = flat ? 0.5f : texture_at(x - sx, y - sy);
      samples.insert(samples.end(), {v, v, v, 1.0f});
    }
  // The rectangle is given by its corners, left, top, right and bottom, and the samples must
  // follow it row by row with four floats to a pixel.
  raster::write_rect_f32(engine_test::surface_of(layer), {0, 0, align_width, align_height},
                         samples);
  return layer;
}

struct AlignPairSession : engine_test::SelectedLayersSession {
  // The canvas has the size of the textures, so an unshifted layer covers it exactly.
  explicit AlignPairSession(std::vector<doc::Layer> layers)
      : SelectedLayersSession(std::move(layers), align_width, align_height) {}
  // An empty object stands for a call without parameters, which leaves the choice of projection
  // and registration to the command.
  engine::EngineResult<json> run(json params = json::object()) {
    return engine::execute_and_wait(engine, "edit.autoAlignLayers", std::move(params));
  }
};

TEST(AutoAlignLayers, RegistersAKnownShiftByIntensity) {
  AlignPairSession s({textured_layer("A", 0, 0), textured_layer("B", 7, -4)});
  // Holding the shared pointer keeps the old document alive after the command has replaced it, for
  // the tile comparison and the undo check below.
  const auto before = s.entry().state;
  // The shift is a whole number of pixels, so nearest sampling copies values without blending them
  // and the pixel comparison can be as tight as one 8-bit step.
  const auto result = s.run({{"interpolation", "nearest"}, {"registration", "intensity"}});
  ASSERT_THAT(result, HasValue());
  EXPECT_EQ((*result)["reference"], s.ids[0]);
  EXPECT_EQ((*result)["layout"], "collage") << "auto is reported as collage";
  EXPECT_EQ((*result)["registration"], "intensity");
  // This registration reports a focal length of zero, while the panorama and Exif tests expect a
  // length in pixels.
  EXPECT_EQ((*result)["focal"], 0.0);
  EXPECT_EQ((*result)["failed"], json::array());
  ASSERT_EQ((*result)["aligned"].size(), 1u) << "the reference stays where it is";
  const json &entry = (*result)["aligned"][0];
  EXPECT_EQ(entry["layer"], s.ids[1]);
  EXPECT_EQ(entry["model"], "collage");
  EXPECT_GT(entry["matches"].get<std::uint64_t>(), 0u);
  // The nine entries run row by row and map the layer's old positions to new ones: x becomes x - 7
  // and y becomes y + 4. The comparison is exact, so the intensity registration must arrive at
  // whole pixels here.
  EXPECT_EQ(entry["matrix"], json({1, 0, -7, 0, 1, 4, 0, 0, 1}));
  EXPECT_EQ(s.entry().history.current_name, "Auto-Align Layers");
  // Moved by (-7, 4), B's content lies on A's.
  std::vector<float> a(4), b(4);
  // The moved layer covers x up to 152 and y from 4 on, so these three points lie where both
  // layers have content.
  for (const auto &[x, y] : {std::pair{20, 20}, {100, 60}, {140, 100}}) {
    raster::read_pixel_f32(s.pixels(0), x, y, a);
    raster::read_pixel_f32(s.pixels(1), x, y, b);
    EXPECT_NEAR(a[0], b[0], 1.0f / 255) << x << "," << y;
  }
  EXPECT_TRUE(s.pixels(0).tiles ==
              engine_test::surface_of(*doc::find_layer_by_id(before->layers, s.ids[0])).tiles)
      << "the reference keeps its very tiles";
  // A single undo must bring back the earlier snapshot, which proves that the whole alignment was
  // recorded as one step.
  ASSERT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.entry().state, before);
}

TEST(AutoAlignLayers, FeaturesFindTheShiftAndEveryModelAgrees) {
  struct Case {
    json params;
    const char *layout;
  };
  // Without parameters the command registers by features and reports perspective, unlike the
  // intensity run above, where the automatic choice ends up as collage. The other two cases name
  // the registration and a simpler model, and must find the same shift.
  const Case cases[] = {
      {json::object(), "perspective"},
      {{{"registration", "features"}, {"projection", "collage"}}, "collage"},
      {{{"registration", "features"}, {"projection", "reposition"}, {"interpolation", "bilinear"}},
       "reposition"},
  };
  for (const Case &c : cases) {
    // The layer and its mask are built anew for each case because the session takes ownership of
    // them.
    doc::Layer moving = textured_layer("B", 7, -4);
    doc::Mask mask;
    mask.surface = raster::new_surface(engine_test::rgba8_grey());
    // The mask shows x from 40 to 159 and hides the rest. Its edge at 40 is what the check after
    // the warp looks for, at 40 - 7 = 33.
    raster::fill_rect(mask.surface, {40, 0, 160, 120}, std::vector<float>{1});
    moving.mask = std::move(mask);
    AlignPairSession s({textured_layer("A", 0, 0), std::move(moving)});
    const auto before = s.entry().state;
    const auto result = s.run(c.params);
    ASSERT_THAT(result, HasValue()) << c.params;
    EXPECT_EQ((*result)["registration"], "features") << c.params;
    EXPECT_EQ((*result)["layout"], c.layout) << c.params;
    ASSERT_EQ((*result)["aligned"].size(), 1u) << c.params;
    const json &matrix = (*result)["aligned"][0]["matrix"];
    // Features give a fractional estimate, so the translations at entries 2 and 5 may be off by
    // 0.05 pixel. The other entries are multiplied by coordinates and need a tighter bound: an
    // error of 0.002 already moves a point at x = 160 by 0.32 pixel.
    const std::array<double, 9> shift{1, 0, -7, 0, 1, 4, 0, 0, 1};
    for (std::size_t i = 0; i < 9; ++i)
      EXPECT_NEAR(matrix[i].get<double>(), shift[i], i == 2 || i == 5 ? 0.05 : 0.002)
          << c.params << " entry " << i;
    std::vector<float> a(4), b(4);
    for (const auto &[x, y] : {std::pair{20, 20}, {100, 60}, {140, 100}}) {
      raster::read_pixel_f32(s.pixels(0), x, y, a);
      raster::read_pixel_f32(s.pixels(1), x, y, b);
      // Wider than in the intensity test, because a small fractional error in the matrix makes the
      // resampling blend neighbouring pixels of a noisy texture.
      EXPECT_NEAR(a[0], b[0], 0.03f) << c.params << " at " << x << "," << y;
    }
    // The mask moved with the pixels, resampled bilinearly: its left edge is now at 33.
    const doc::Layer *warped = doc::find_layer_by_id(s.entry().state->layers, s.ids[1]);
    std::vector<float> m(1);
    // The reads at 31 and 35 stand two pixels to either side of the edge, which leaves room for
    // the soft step that bilinear sampling makes there.
    raster::read_pixel_f32(warped->mask->surface, 31, 50, m);
    EXPECT_LT(m[0], 0.05f) << c.params;
    raster::read_pixel_f32(warped->mask->surface, 35, 50, m);
    EXPECT_GT(m[0], 0.95f) << c.params;
    EXPECT_TRUE(s.pixels(0).tiles ==
                engine_test::surface_of(*doc::find_layer_by_id(before->layers, s.ids[0])).tiles);
  }
}

// The texture, bilinear between its lattice points, at a panorama position.
float panorama_texture(double u, double v) {
  // Rounding down instead of truncating keeps both fractions in [0, 1) at negative positions too,
  // so the texture stays continuous across zero.
  const auto x = std::int32_t(std::floor(u)), y = std::int32_t(std::floor(v));
  const float tx = float(u - x), ty = float(v - y);
  return (texture_at(x, y) * (1 - tx) + texture_at(x + 1, y) * tx) * (1 - ty) +
         (texture_at(x, y + 1) * (1 - tx) + texture_at(x + 1, y + 1) * tx) * ty;
}

// A camera turned so that the panorama slides by `shift`: pixel p shows the panorama at p's
// cylindrical position plus the shift.
doc::Layer turned_layer(std::string name, const algo::PanoramaPlacement &view, double shift) {
  doc::Layer layer = engine_test::pixel_layer(std::move(name));
  std::vector<float> samples;
  for (std::int32_t y = 0; y < align_height; ++y)
    for (std::int32_t x = 0; x < align_width; ++x) {
      // The half pixel addresses the pixel's centre. Both layers use the same view, so the added
      // shift is the only difference between them.
      const auto [u, v] = algo::to_panorama(view, x + 0.5, y + 0.5);
      // With a shift of 24 a pixel shows what an unturned camera sees 24 panorama pixels further
      // on, so the two pictures share a large overlap but differ by more than a flat translation.
      const float value = panorama_texture(u + shift, v);
      samples.insert(samples.end(), {value, value, value, 1.0f});
    }
  raster::write_rect_f32(engine_test::surface_of(layer), {0, 0, align_width, align_height},
                         samples);
  return layer;
}

TEST(AutoAlignLayers, PanoramasShiftOnTheCylinderOrSphere) {
  for (const auto &[kind, name] : {std::pair{algo::PanoramaKind::Cylindrical, "cylindrical"},
                                   {algo::PanoramaKind::Spherical, "spherical"}}) {
    // No focal hint: the focal length is the longest side.
    const algo::PanoramaPlacement view{
        kind, double(align_width), align_width / 2.0, align_height / 2.0, 0, 0};
    // Both cameras share the view that the command is expected to assume, with a focal length of
    // 160 and the centre at (80, 60). A different assumed focal length would bend the layers
    // differently and they would not match.
    AlignPairSession s({turned_layer("A", view, 0), turned_layer("B", view, 24)});
    const auto before = s.entry().state;
    const auto result = s.run({{"projection", name}, {"interpolation", "bilinear"}});
    ASSERT_THAT(result, HasValue()) << name;
    EXPECT_EQ((*result)["registration"], "features") << name;
    EXPECT_EQ((*result)["layout"], name);
    EXPECT_EQ((*result)["focal"], double(align_width)) << name;
    // Unlike in the flat models, the reference is resampled onto the curved surface as well, so it
    // appears in the list and the second layer is entry 1.
    ASSERT_EQ((*result)["aligned"].size(), 2u) << name << ": the reference is laid on it too";
    EXPECT_EQ((*result)["aligned"][1]["model"], name);
    // The projection onto a cylinder or sphere is not a 3 by 3 matrix, so the answer holds null in
    // its place.
    EXPECT_EQ((*result)["aligned"][1]["matrix"], json(nullptr)) << name;
    // Both now show the panorama at the same places.
    std::vector<float> a(4), b(4);
    for (const auto &[x, y] : {std::pair{60, 40}, {100, 60}, {120, 90}}) {
      raster::read_pixel_f32(s.pixels(0), x, y, a);
      raster::read_pixel_f32(s.pixels(1), x, y, b);
      EXPECT_NEAR(a[0], b[0], 0.04f) << name << " at " << x << "," << y;
      // The product is near 1 only if both alphas are, so the greys above cannot agree merely
      // because both layers are empty at that point.
      EXPECT_GT(a[3] * b[3], 0.99f) << name << " at " << x << "," << y;
    }
    ASSERT_TRUE(engine::undo(s.engine));
    EXPECT_EQ(s.entry().state, before) << name;
  }
}

TEST(AutoAlignLayers, TheExifFocalLengthBecomesPixels) {
  // Little-endian TIFF: IFD0 points at an Exif IFD whose FocalLengthIn35mmFilm is 50.
  const std::vector<std::uint8_t> exif{'I', 'I', 42, 0,  8, 0, 0,  0, 1, 0, 0x69, 0x87, 4, 0, 1,
                                       0,   0,   0,  26, 0, 0, 0,  0, 0, 0, 0,    1,    0, 5, 0xA4,
                                       3,   0,   1,  0,  0, 0, 50, 0, 0, 0, 0,    0,    0, 0};
  AlignPairSession s({textured_layer("A", 0, 0), textured_layer("B", 7, -4)});
  // The state is a shared constant document, so the metadata is set on a copy, which then replaces
  // the state directly without a history step.
  doc::Document document = *s.entry().state;
  document.metadata.exif = std::make_shared<const std::vector<std::uint8_t>>(exif);
  s.entry().state = std::make_shared<const doc::Document>(std::move(document));
  const auto result = s.run();
  ASSERT_THAT(result, HasValue());
  // A 35 mm frame is 36 mm wide, so a 50 mm lens on a picture 160 pixels wide gives 160 * 50 / 36,
  // about 222.2 pixels.
  EXPECT_NEAR((*result)["focal"].get<double>(), 160.0 * 50 / 36, 1e-9);
}

TEST(AutoAlignLayers, ParameterAndDetailRefusals) {
  struct Case {
    json params;
    const char *error;
  };
  // The names are matched with their case, so a capital letter is enough for a refusal. The third
  // case combines two values that are each valid alone, and the last names an id that no selected
  // layer has.
  const Case cases[] = {
      {{{"projection", "Auto"}},
       "invalid parameters for `edit.autoAlignLayers`: unknown projection `Auto` "
       "(auto|perspective|cylindrical|spherical|collage|reposition)"},
      {{{"registration", "fast"}},
       "invalid parameters for `edit.autoAlignLayers`: `registration` must be "
       "auto|features|intensity"},
      {{{"registration", "intensity"}, {"projection", "cylindrical"}},
       "invalid parameters for `edit.autoAlignLayers`: the intensity registration supports the "
       "auto, perspective, collage and reposition projections"},
      {{{"reference", 987654321}},
       "invalid parameters for `edit.autoAlignLayers`: reference 987654321 is not a selected "
       "pixel layer"},
  };
  for (const Case &c : cases) {
    AlignPairSession s({textured_layer("A", 0, 0), textured_layer("B", 3, 2)});
    const auto before = s.entry().state;
    EXPECT_THAT(s.run(c.params), HasErrorText(c.error)) << c.params;
    // The same snapshot must still be current, so a refused call leaves the document untouched.
    EXPECT_EQ(s.entry().state, before) << c.params;
  }
  // Non-string projections and malformed references fall back to their defaults.
  for (const json &params : {json{{"projection", 5}}, json{{"reference", 7.0}},
                             json{{"reference", -1}, {"interpolation", 5}}}) {
    AlignPairSession s({textured_layer("A", 0, 0), textured_layer("B", 3, 2)});
    const auto result = s.run(params);
    ASSERT_THAT(result, HasValue()) << params;
    // The float 7.0 and the negative -1 do not count as layer ids, so the first layer becomes the
    // reference, whereas a well-formed but unknown id is refused above.
    EXPECT_EQ((*result)["reference"], s.ids[0]) << params;
  }
  // Two even greys pass the parameter checks and fail only in the registration, which finds
  // nothing to match.
  AlignPairSession flat({textured_layer("A", 0, 0, true), textured_layer("B", 0, 0, true)});
  EXPECT_THAT(flat.run(),
              HasErrorText("Auto-Align couldn't find enough matching detail between the layers"));
  // With a single layer the command is refused as unavailable, with a text that differs from the
  // parameter errors.
  AlignPairSession one({textured_layer("A", 0, 0)});
  EXPECT_THAT(one.run(), HasErrorText("command `edit.autoAlignLayers` is not available right now: "
                                      "select two or more pixel layers in the Layers panel"));
}

} // namespace
