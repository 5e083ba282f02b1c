#include "compose/fx_maps.hpp"
#include "compose/render_effects.hpp"
#include "test_layers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace compose {
namespace {

// Effect sizes at and beyond their limits must give a defined, finite picture.
struct Extreme {
  const char *name;
  float value;
};

void PrintTo(const Extreme &e, std::ostream *os) { *os << e.name; }

class EffectLimits : public ::testing::TestWithParam<Extreme> {};

std::vector<doc::Effect> every_effect(float v) {
  const color::Color ink{color::ColorMode::Rgb, {0.2f, 0.4f, 0.6f, 0}, 1};
  doc::Shadow shadow{fx_on(), ink, v, false, v, v, v, doc::LinearContour{}, false, v, true};
  doc::Glow glow;
  glow.common = fx_on();
  glow.paint = doc::Gradient{};
  glow.spread = v;
  glow.size = v;
  glow.range = v;
  glow.noise = v;
  doc::Glow precise = glow;
  precise.technique = doc::GlowTechnique::Precise;
  precise.paint = ink;
  doc::Satin satin{fx_on(), ink, v, v, v, doc::LinearContour{}, false, true};
  std::vector<doc::Effect> items = {
      doc::DropShadow{shadow},
      doc::InnerShadow{shadow},
      doc::OuterGlow{glow},
      doc::InnerGlow{precise},
      doc::SatinFx{satin},
      doc::Stroke{doc::StrokeFx{fx_on(), v, doc::StrokePosition::Outside, ink}},
      doc::Stroke{doc::StrokeFx{fx_on(), v, doc::StrokePosition::Center, doc::Gradient{}}},
      doc::GradientOverlay{
          fx_on(), doc::Gradient{{}, {}, doc::GradientStyle::Angle, v, v, false, false, {v, v}},
          false},
  };
  for (const auto technique : {doc::BevelTechnique::Smooth, doc::BevelTechnique::ChiselHard,
                               doc::BevelTechnique::ChiselSoft})
    for (const auto style : {doc::BevelStyle::OuterBevel, doc::BevelStyle::InnerBevel,
                             doc::BevelStyle::Emboss, doc::BevelStyle::PillowEmboss}) {
      doc::Bevel bevel;
      bevel.style = style;
      bevel.technique = technique;
      bevel.depth = v;
      bevel.size = v;
      bevel.soften = v;
      bevel.angle = v;
      bevel.altitude = v;
      bevel.contour = doc::BevelContour{};
      items.push_back(doc::BevelEmboss{bevel});
    }
  return items;
}

TEST_P(EffectLimits, BuildAndRenderStayFinite) {
  const float v = GetParam().value;
  doc::Layer layer;
  layer.content = doc::RasterContent{};
  layer.effects.items = every_effect(v);
  const int margin = effects_margin(layer);
  EXPECT_GE(margin, 2);
  EXPECT_LE(margin, 514);

  const geom::IntRect rect{0, 0, 24, 20};
  std::vector<Pixel> pixels(24 * 20, Pixel{0, 0, 0, 0});
  for (int y = 5; y < 15; ++y)
    for (int x = 6; x < 18; ++x)
      pixels[static_cast<std::size_t>(y * 24 + x)] = {0.9f, 0.1f, 0.1f, x == 6 ? 0.5f : 1.0f};
  std::vector<float> coverage(pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i)
    coverage[i] = pixels[i][3];
  RenderContext context(nullptr, kPreviewTileBudget, color::ColorMode::Rgb);
  const FxEnv env{nullptr, rect, {0, 0}};
  const FxMaps maps = effects::build_maps(layer, coverage, rect, v, v, env, context);
  ASSERT_EQ(maps.maps.size(), layer.effects.items.size());

  std::vector<Pixel> backdrop(pixels.size(), Pixel{1, 1, 1, 1});
  render_effects(layer, {pixels, rect}, {backdrop, rect}, maps, rect, context, std::nullopt);
  for (const Pixel &p : backdrop)
    for (float c : p)
      ASSERT_TRUE(std::isfinite(c)) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Sizes, EffectLimits,
                         ::testing::Values(Extreme{"zero", 0.0f}, Extreme{"negative", -7.0f},
                                           Extreme{"tiny", 1e-30f}, Extreme{"limit", 512.0f},
                                           Extreme{"beyond", 1e6f},
                                           Extreme{"largest", std::numeric_limits<float>::max()},
                                           Extreme{"infinite", INFINITY}, Extreme{"nan", NAN}),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

} // namespace
} // namespace compose
