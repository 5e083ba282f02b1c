// Layer styles with arbitrary effect values over arbitrary small coverage: building the maps and
// compositing them must neither crash nor allocate without bound.
#include "compose/distance_field_request.hpp"
#include "compose/fx_maps.hpp"
#include "compose/render_effects.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Reader {
  const std::uint8_t *data;
  std::size_t size;
  std::uint8_t byte() {
    if (size == 0)
      return 0;
    --size;
    return *data++;
  }
  float number() {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
      bits = bits << 8 | byte();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
};

doc::Effect effect(Reader &in) {
  const doc::FxCommon common{true, static_cast<color::BlendMode>(in.byte() % 34), in.number()};
  const color::Color ink{color::ColorMode::Rgb, {in.number(), in.number(), in.number(), 0}, 1};
  switch (in.byte() % 7) {
  case 0:
    return doc::DropShadow{{common, ink, in.number(), false, in.number(), in.number(), in.number(),
                            doc::LinearContour{}, false, in.number(), true}};
  case 1:
    return doc::InnerShadow{{common, ink, in.number(), false, in.number(), in.number(), in.number(),
                             doc::LinearContour{}, false, in.number(), false}};
  case 2: {
    doc::Glow g;
    g.common = common;
    g.paint = ink;
    g.technique = in.byte() % 2 ? doc::GlowTechnique::Precise : doc::GlowTechnique::Softer;
    g.spread = in.number();
    g.size = in.number();
    g.range = in.number();
    return in.byte() % 2 ? doc::Effect{doc::OuterGlow{g}} : doc::Effect{doc::InnerGlow{g}};
  }
  case 3:
    return doc::SatinFx{{common, ink, in.number(), in.number(), in.number(), doc::LinearContour{},
                         false, in.byte() % 2 == 1}};
  case 4:
    return doc::Stroke{{common, in.number(), static_cast<doc::StrokePosition>(in.byte() % 3), ink}};
  case 5: {
    doc::Bevel b;
    b.style = static_cast<doc::BevelStyle>(in.byte() % 5);
    b.technique = static_cast<doc::BevelTechnique>(in.byte() % 3);
    b.depth = in.number();
    b.size = in.number();
    b.soften = in.number();
    b.angle = in.number();
    b.altitude = in.number();
    b.highlight = common;
    b.shadow = common;
    return doc::BevelEmboss{b};
  }
  default:
    return doc::ColorOverlay{common, ink};
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Reader in{data, size};
  const std::int32_t w = 1 + in.byte() % 48, h = 1 + in.byte() % 48;
  const geom::IntRect rect{-3, 5, -3 + w, 5 + h};
  std::vector<float> coverage(static_cast<std::size_t>(w * h));
  for (float &c : coverage)
    c = static_cast<float>(in.byte()) / 255.0f;
  doc::Layer layer;
  layer.content = doc::RasterContent{};
  layer.fill_opacity = in.number();
  layer.opacity = in.number();
  layer.advanced.blendInterior = in.byte() % 2;
  layer.advanced.transparencyShapes = in.byte() % 2;
  for (int n = in.byte() % 4; n >= 0; --n)
    layer.effects.items.push_back(effect(in));

  compose::RenderContext context(nullptr, compose::kPreviewTileBudget, color::ColorMode::Rgb);
  const compose::FxEnv env{nullptr, rect, {0, 0}};
  const compose::FxMaps maps =
      compose::effects::build_maps(layer, coverage, rect, in.number(), in.number(), env, context);
  std::vector<compose::Pixel> pixels(coverage.size());
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = {0.5f, 0.5f, 0.5f, coverage[i]};
  std::vector<compose::Pixel> backdrop(pixels.size(), compose::Pixel{1, 1, 1, 1});
  compose::render_effects(layer, {pixels, rect}, {backdrop, rect}, maps, rect, context,
                          std::nullopt);
  const auto kind = static_cast<compose::DistanceFieldKind>(in.byte() % 10);
  (void)compose::effects::distance_field(kind, coverage, static_cast<std::uint64_t>(w),
                                         static_cast<std::uint64_t>(h), in.number());
  (void)compose::effects_margin(layer);
  return 0;
}
