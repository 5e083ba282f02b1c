// Auto-Align Layers with geometric correction: layers photographed through one lens with a known
// radial distortion, whose shared coefficient the feature registration estimates and whose
// warp undoes it; and the registration without the correction, unchanged to the bit.

#include "selected_layers_session.hpp"

#include "layer_cmds/auto_align_features.hpp"

#include "engine/catalogue.hpp"
#include "engine/undo.hpp"

#include "algo/pano_camera.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using nlohmann::json;
using testing_support::HasValue;

constexpr std::int32_t lens_width = 320, lens_height = 240;

float lens_lattice(std::int64_t x, std::int64_t y, std::uint32_t salt) {
  std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^ salt;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) % 1000u) / 1000.0f;
}

// Value noise bilinear between lattice points `cell` apart: continuous in position.
float lens_noise(double x, double y, double cell, std::uint32_t salt) {
  const double fx = x / cell, fy = y / cell;
  const auto ix = std::int64_t(std::floor(fx)), iy = std::int64_t(std::floor(fy));
  const float tx = float(fx - double(ix)), ty = float(fy - double(iy));
  const float top = lens_lattice(ix, iy, salt) * (1 - tx) + lens_lattice(ix + 1, iy, salt) * tx;
  const float bottom =
      lens_lattice(ix, iy + 1, salt) * (1 - tx) + lens_lattice(ix + 1, iy + 1, salt) * tx;
  return top * (1 - ty) + bottom * ty;
}

// The scene's brightness at a continuous position.
float lens_scene(double x, double y) {
  return 0.1f + 0.45f * lens_noise(x, y, 17, 1) + 0.3f * lens_noise(x, y, 6, 2) +
         0.15f * lens_noise(x, y, 2.5, 3);
}

// The layer a camera records: pixel p shows the scene where the camera maps p's centre.
doc::Layer photographed_layer(std::string name, const algo::PanoCamera &camera) {
  doc::Layer layer = engine_test::pixel_layer(std::move(name));
  std::vector<float> samples;
  for (std::int32_t y = 0; y < lens_height; ++y)
    for (std::int32_t x = 0; x < lens_width; ++x) {
      const auto [u, v] = algo::pano_source_to_canvas(camera, x + 0.5, y + 0.5);
      const float value = lens_scene(u, v);
      samples.insert(samples.end(), {value, value, value, 1.0f});
    }
  raster::write_rect_f32(engine_test::surface_of(layer), {0, 0, lens_width, lens_height}, samples);
  return layer;
}

// A camera at the canvas centre, its view moved by (tx, ty), with the lens coefficient.
algo::PanoCamera lens_camera(double k, double tx, double ty,
                             algo::PanoProjection projection = algo::PanoProjection::Plane) {
  algo::PanoCamera camera;
  camera.focal = lens_width;
  camera.center = {lens_width / 2.0, lens_height / 2.0};
  camera.radial_k = k;
  camera.homography = {1, 0, lens_width / 2.0 + tx, 0, 1, lens_height / 2.0 + ty, 0, 0, 1};
  camera.projection = projection;
  return camera;
}

struct LensSession : engine_test::SelectedLayersSession {
  explicit LensSession(std::vector<doc::Layer> layers)
      : SelectedLayersSession(std::move(layers), lens_width, lens_height) {}
  std::vector<const raster::Surface *> surfaces() {
    std::vector<const raster::Surface *> out;
    for (std::size_t i = 0; i < ids.size(); ++i)
      out.push_back(&pixels(i));
    return out;
  }
  engine::EngineResult<json> run(json params = json::object()) {
    return engine::execute_and_wait(engine, "edit.autoAlignLayers", std::move(params));
  }
};

// FNV-1a over the bytes of every tile, in key order, with the keys.
std::uint64_t lens_digest(const raster::Surface &surface) {
  std::uint64_t h = 1469598103934665603ull;
  const auto mix = [&](const void *data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      h = (h ^ static_cast<const std::uint8_t *>(data)[i]) * 1099511628211ull;
  };
  for (const auto &[key, tile] : surface.tiles) {
    mix(&key.tx, sizeof key.tx);
    mix(&key.ty, sizeof key.ty);
    mix(tile->bytes().data(), tile->size());
  }
  return h;
}

TEST(AutoAlignLens, WithoutCorrectionTheRegistrationIsUnchangedToTheBit) {
  // Digests of the report and of both layers' pixels, taken before the correction existed.
  struct Case {
    json params;
    std::uint64_t result, moved, reference;
  };
  const Case cases[] = {
      {json::object(), 0xdb142ed76453ff33ull, 0x13597cdbc29dbd1eull, 0x59cb00160c0b2014ull},
      {{{"geometricCorrection", false}, {"projection", "collage"}},
       0xa5f56ea8923e0a52ull,
       0x1cd0a165710cf0d9ull,
       0x59cb00160c0b2014ull},
      {{{"geometricCorrection", "yes"}, {"projection", "reposition"}},
       0xd017ef827bc14de8ull,
       0xaded7ebe543a9643ull,
       0x59cb00160c0b2014ull},
      {{{"projection", "cylindrical"}, {"interpolation", "bilinear"}},
       0x27a89ed6af453133ull,
       0x96c73f262f7419a4ull,
       0xf1c5b018bd66f387ull},
  };
  for (const Case &c : cases) {
    LensSession s({photographed_layer("A", lens_camera(-0.05, 0, 0)),
                   photographed_layer("B", lens_camera(-0.05, 40, -16))});
    const auto result = s.run(c.params);
    ASSERT_THAT(result, HasValue()) << c.params;
    // Layer ids come from the process-wide counter: the report is compared by layer position.
    json report = *result;
    report["reference"] = 0;
    for (json &entry : report["aligned"])
      entry["layer"] = entry["layer"] == s.ids[0] ? 0 : 1;
    const std::string text = report.dump();
    std::uint64_t h = 1469598103934665603ull;
    for (const char ch : text)
      h = (h ^ std::uint8_t(ch)) * 1099511628211ull;
    EXPECT_EQ(h, c.result) << c.params << " " << text;
    EXPECT_EQ(lens_digest(s.pixels(1)), c.moved) << c.params;
    EXPECT_EQ(lens_digest(s.pixels(0)), c.reference) << c.params;
  }
}

// Mean absolute difference from the scene where the layer is opaque, away from the centre
// (where a lens moves pixels least), within what both layers show.
double scene_error(const raster::Surface &surface) {
  double sum = 0;
  int count = 0;
  std::vector<float> pixel(4);
  for (std::int32_t y = 8; y < lens_height - 24; y += 2)
    for (std::int32_t x = 48; x < lens_width - 8; x += 2) {
      if (std::hypot(x - lens_width / 2.0, y - lens_height / 2.0) < 100)
        continue;
      raster::read_pixel_f32(surface, x, y, pixel);
      if (pixel[3] < 0.999f)
        continue;
      sum += std::fabs(pixel[0] - lens_scene(x + 0.5, y + 0.5));
      ++count;
    }
  return count ? sum / count : INFINITY;
}

TEST(AutoAlignLens, TheFeatureRegistrationEstimatesTheSharedLens) {
  // The prior that holds the lens near none pulls the estimate towards 0; a homography between
  // two layers also takes up part of a lens's effect, so perspective only finds its direction.
  const struct {
    std::uint8_t projection;
    double tolerance; // relative to k
  } cases[] = {{1, 1.0}, {4, 0.3}, {5, 0.3}};
  for (const auto &c : cases)
    for (const double k : {-0.06, 0.04}) {
      LensSession s({photographed_layer("A", lens_camera(k, 0, 0)),
                     photographed_layer("B", lens_camera(k, 40, -16))});
      const auto found = engine::align_by_features(s.surfaces(), lens_width, lens_height,
                                                   c.projection, 0, true, {});
      ASSERT_TRUE(found.has_value()) << int(c.projection) << " " << k;
      EXPECT_NEAR(found->radial_k, k, c.tolerance * std::fabs(k)) << int(c.projection);
      EXPECT_GT(found->radial_k * k, 0) << int(c.projection) << " " << k;
      EXPECT_EQ(found->focal, double(lens_width)) << "the lens is relative to the longest side";
      EXPECT_LT(found->rms, 0.7) << int(c.projection) << " " << k;
      for (const auto &placement : found->placements) {
        ASSERT_TRUE(placement.has_value());
        EXPECT_EQ(placement->kind, engine::placement_planar);
        EXPECT_EQ(placement->lens, found->radial_k) << "one lens for every layer";
        EXPECT_EQ(placement->focal, double(lens_width));
      }
      const auto plain = engine::align_by_features(s.surfaces(), lens_width, lens_height,
                                                   c.projection, 0, false, {});
      ASSERT_TRUE(plain.has_value());
      EXPECT_EQ(plain->radial_k, 0.0);
      EXPECT_EQ(plain->placements[0]->lens, 0.0);
    }
}

TEST(AutoAlignLens, TheCommandUndoesTheLensOnEveryLayer) {
  const double k = -0.06;
  LensSession s({photographed_layer("A", lens_camera(k, 0, 0)),
                 photographed_layer("B", lens_camera(k, 40, -16))});
  const auto before = s.entry().state;
  const double distorted = scene_error(s.pixels(0));
  const auto result = s.run({{"geometricCorrection", true}, {"projection", "collage"}});
  ASSERT_THAT(result, HasValue());
  EXPECT_EQ((*result)["layout"], "collage");
  EXPECT_EQ((*result)["registration"], "features");
  EXPECT_EQ((*result)["focal"], double(lens_width));
  ASSERT_EQ((*result)["aligned"].size(), 2u) << "the reference is corrected too";
  EXPECT_EQ((*result)["aligned"][0]["layer"], s.ids[0]);
  EXPECT_EQ((*result)["aligned"][0]["matrix"], json(nullptr)) << "a lens has no matrix";
  EXPECT_EQ((*result)["aligned"][1]["matrix"], json(nullptr));
  EXPECT_EQ(s.entry().history.current_name, "Auto-Align Layers");
  // Both layers now show the scene where it lies, much nearer than the lens left it.
  const double a = scene_error(s.pixels(0)), b = scene_error(s.pixels(1));
  EXPECT_LT(a, distorted / 3);
  EXPECT_LT(b, distorted / 3);
  ASSERT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.entry().state, before) << "one step restores both layers";

  // Without the correction the reference stays and the lens stays in both.
  LensSession plain({photographed_layer("A", lens_camera(k, 0, 0)),
                     photographed_layer("B", lens_camera(k, 40, -16))});
  const auto uncorrected = plain.run({{"projection", "collage"}});
  ASSERT_THAT(uncorrected, HasValue());
  ASSERT_EQ((*uncorrected)["aligned"].size(), 1u);
  EXPECT_GT(scene_error(plain.pixels(1)), 3 * b);
}

TEST(AutoAlignLens, OnTheCylinderTheLensAndTheFocalLengthAreAdjusted) {
  const double k = -0.06;
  const auto cylinder = algo::PanoProjection::Cylindrical;
  LensSession s({photographed_layer("A", lens_camera(k, 0, 0, cylinder)),
                 photographed_layer("B", lens_camera(k, 40, -16, cylinder))});
  const auto found = engine::align_by_features(s.surfaces(), lens_width, lens_height,
                                               engine::placement_cylindrical, 0, true, {});
  ASSERT_TRUE(found.has_value());
  // Between two layers a shorter focal length bends the cylinder much as the lens does, so the
  // two share the correction; together they must line the layers up.
  EXPECT_LT(found->radial_k, 0);
  EXPECT_NEAR(found->focal, double(lens_width), 0.1 * lens_width);
  EXPECT_EQ(found->placements[1]->kind, engine::placement_cylindrical);
  const auto result = s.run({{"geometricCorrection", true}, {"projection", "cylindrical"}});
  ASSERT_THAT(result, HasValue());
  EXPECT_EQ((*result)["layout"], "cylindrical");
  ASSERT_EQ((*result)["aligned"].size(), 2u);
  EXPECT_LT(scene_error(s.pixels(0)), 0.01);
  EXPECT_LT(scene_error(s.pixels(1)), 0.01);
}

} // namespace
