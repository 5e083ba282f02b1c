/*
 * Renders small layers with effects over a white backdrop and checks single result pixels against
 * values worked out by hand. Most tests fill a Scene, set effects on its layer and call render,
 * which first builds the effect maps from the layer's coverage and then composites layer and
 * effects into the backdrop in place. Tests that need another coverage, frame or pattern list make
 * those two calls themselves, in the same order. The last test covers the predicates that report
 * enabled effects and dependence on the layer bounds.
 */
#include "compose/render_effects.hpp"

#include "raster/region.hpp"
#include "raster/surface.hpp"

#include <gtest/gtest.h>

namespace compose {
namespace {

using color::BlendMode;

constexpr int kN = 40; // the layer rectangle is 40 x 40 at (0, 0); the square covers 10..29

const color::Color kBlack{color::ColorMode::Rgb, {0, 0, 0, 0}, 1};
const color::Color kRed{color::ColorMode::Rgb, {1, 0, 0, 0}, 1};
const color::Color kGreen{color::ColorMode::Rgb, {0, 1, 0, 0}, 1};
const color::Color kBlue{color::ColorMode::Rgb, {0, 0, 1, 0}, 1};

doc::FxCommon common(BlendMode blend = BlendMode::Normal, float opacity = 1) {
  return {true, blend, opacity};
}

// Angle 90 puts the light above, so a positive distance moves the shadow down, towards larger y.
doc::Shadow shadow(color::Color c, float distance, BlendMode blend = BlendMode::Normal) {
  doc::Shadow s;
  s.common = common(blend);
  s.color = c;
  s.angle = 90;
  s.distance = distance;
  return s;
}

// A red opaque square on a clear 40 x 40 layer. The backdrop is five columns wider on either side,
// 50 x 40 in all, so tests can also look at pixels outside the layer rectangle.
struct Scene {
  doc::Layer layer;
  std::vector<Pixel> pixels = std::vector<Pixel>(kN * kN, Pixel{0, 0, 0, 0});
  geom::IntRect rect{0, 0, kN, kN};
  geom::IntRect backdrop_rect{-5, 0, kN + 5, kN};
  std::vector<Pixel> backdrop;
  RenderContext context{nullptr, kPreviewTileBudget, color::ColorMode::Rgb};

  Scene() {
    layer.content = doc::RasterContent{};
    for (int y = 10; y < 30; ++y)
      for (int x = 10; x < 30; ++x)
        pixels[static_cast<std::size_t>(y * kN + x)] = {1, 0, 0, 1};
    backdrop.assign(static_cast<std::size_t>((kN + 10) * kN), Pixel{1, 1, 1, 1});
  }
  // The shape handed to build_maps is the alpha of the pixels at the time of the call, so changes
  // to pixels must come before render.
  std::vector<float> coverage() const {
    std::vector<float> c(pixels.size());
    for (std::size_t i = 0; i < c.size(); ++i)
      c[i] = pixels[i][3];
    return c;
  }
  // The maps must exist before compositing, since render_effects reads them. The result overwrites
  // backdrop, so a second call would composite over the first result.
  void render() {
    FxEnv env{nullptr, rect, {0, 0}};
    const FxMaps maps = effects::build_maps(layer, coverage(), rect, 120, 30, env, context);
    render_effects(layer, {pixels, rect}, {backdrop, backdrop_rect}, maps, rect, context,
                   std::nullopt);
  }
  // Takes layer coordinates; the row stride is 50 and the 5 skips the left margin. Thus at(0, 0)
  // is backdrop[5], and backdrop[0] is the pixel at x -5. There is no bounds check, so x must stay
  // within -5..44.
  Pixel at(int x, int y) const { return backdrop[static_cast<std::size_t>(y * (kN + 10) + x + 5)]; }
};

void expect_pixel(const Pixel &p, const Pixel &q, const char *what) {
  for (std::size_t c = 0; c < 4; ++c)
    EXPECT_NEAR(p[c], q[c], 1e-5f) << what << " channel " << c;
}

TEST(RenderEffects, FillOpacityZeroKeepsOnlyTheInnerShadow) {
  Scene s;
  s.layer.fill_opacity = 0;
  // Moved down by 3, the shape leaves rows 10 to 12 of the square uncovered, and the inner shadow
  // falls there. Black multiplied with the white backdrop gives black at row 10, while row 20
  // stays clear of it.
  s.layer.effects.items = {doc::InnerShadow{shadow(kBlack, 3, BlendMode::Multiply)}};
  s.render();
  expect_pixel(s.at(20, 20), {1, 1, 1, 1}, "interior shows the backdrop");
  expect_pixel(s.at(20, 10), {0, 0, 0, 1}, "top rim under the inner shadow");
  expect_pixel(s.at(5, 5), {1, 1, 1, 1}, "outside");
}

TEST(RenderEffects, DropShadowKnockOut) {
  {
    Scene s; // fill 1, Normal: the layer covers its shadow
    // With distance 0 the shadow lies exactly beneath the square, so the centre pixel alone tells
    // whether layer, shadow or backdrop wins.
    s.layer.effects.items = {doc::DropShadow{shadow(kBlue, 0)}};
    std::get<doc::DropShadow>(s.layer.effects.items[0]).fx.knocks_out = true;
    s.render();
    expect_pixel(s.at(20, 20), {1, 0, 0, 1}, "layer on top");
  }
  {
    Scene s; // fill 0, Multiply: k = 1 removes the shadow under the layer
    s.layer.fill_opacity = 0;
    s.layer.blend = BlendMode::Multiply;
    s.layer.effects.items = {doc::DropShadow{shadow(kBlue, 0)}};
    std::get<doc::DropShadow>(s.layer.effects.items[0]).fx.knocks_out = true;
    s.render();
    expect_pixel(s.at(20, 20), {1, 1, 1, 1}, "knocked out");
  }
  {
    Scene s; // the same without knock-out shows the shadow
    s.layer.fill_opacity = 0;
    s.layer.blend = BlendMode::Multiply;
    s.layer.effects.items = {doc::DropShadow{shadow(kBlue, 0)}};
    s.render();
    expect_pixel(s.at(20, 20), {0, 0, 1, 1}, "shadow shows");
  }
}

TEST(RenderEffects, FirstListedShadowEndsOnTop) {
  Scene s;
  s.layer.fill_opacity = 0;
  // Both shadows are opaque and cover the same pixels, so the centre shows just the one painted
  // last, which must be the first in the list.
  s.layer.effects.items = {doc::DropShadow{shadow(kRed, 0)}, doc::DropShadow{shadow(kBlue, 0)}};
  s.render();
  expect_pixel(s.at(20, 20), {1, 0, 0, 1}, "first shadow on top");
}

TEST(RenderEffects, OpacityAndPixelsOutsideTheLayer) {
  Scene s;
  s.layer.opacity = 0;
  s.layer.effects.items = {doc::DropShadow{shadow(kBlue, 4)}};
  // Index 0 lies outside the layer rectangle and index 5 is layer pixel (0, 0), inside the
  // rectangle but clear of the square. Colour stored under zero alpha must come out as zero, while
  // a half-transparent pixel keeps its colour.
  s.backdrop[0] = {0.3f, 0.2f, 0.1f, 0.0f};
  s.backdrop[5] = {0.3f, 0.6f, 0.9f, 0.5f};
  s.render();
  expect_pixel(s.backdrop[0], {0, 0, 0, 0}, "transparent stays all zero");
  expect_pixel(s.backdrop[5], {0.3f, 0.6f, 0.9f, 0.5f}, "kept");
  expect_pixel(s.at(20, 20), {1, 1, 1, 1}, "opacity 0 keeps the backdrop");

  Scene t;
  t.layer.effects.items = {doc::DropShadow{shadow(kBlue, 4)}};
  t.backdrop[0] = {0.3f, 0.2f, 0.1f, 0.7f}; // outside the layer rectangle
  t.render();
  expect_pixel(t.backdrop[0], {0.3f, 0.2f, 0.1f, 0.7f}, "outside R untouched");
  // The square's rows 10..29 move down by 4 to 14..33, so row 32 is shadow without the layer above
  // it.
  expect_pixel(t.at(20, 32), {0, 0, 1, 1}, "shadow below the layer");
}

TEST(RenderEffects, CentreStrokePaintsHalfInsideAndHalfOutside) {
  Scene s;
  s.layer.effects.items = {
      doc::Stroke{doc::StrokeFx{common(), 8, doc::StrokePosition::Center, kGreen}}};
  s.render();
  // A centred stroke of 8 puts 4 pixels on each side of the edge at x 10: columns 10..13 inside
  // and 6..9 outside. Columns 14 and 5 are the first ones beyond the bands.
  for (int k = 0; k < 4; ++k) {
    expect_pixel(s.at(10 + k, 20), {0, 1, 0, 1}, "inner band");
    expect_pixel(s.at(9 - k, 20), {0, 1, 0, 1}, "outer band");
  }
  expect_pixel(s.at(14, 20), {1, 0, 0, 1}, "layer beyond the inner band");
  expect_pixel(s.at(5, 20), {1, 1, 1, 1}, "backdrop beyond the outer band");

  Scene inside;
  inside.layer.effects.items = {
      doc::Stroke{doc::StrokeFx{common(), 4, doc::StrokePosition::Inside, kGreen}}};
  inside.render();
  expect_pixel(inside.at(9, 20), {1, 1, 1, 1}, "inside stroke paints nothing outside");
  expect_pixel(inside.at(10, 20), {0, 1, 0, 1}, "inside stroke rim");
}

TEST(RenderEffects, TwoOutsideStrokesShareThePixel) {
  Scene s;
  s.layer.effects.items = {
      doc::Stroke{
          doc::StrokeFx{common(BlendMode::Normal, 0.5f), 3, doc::StrokePosition::Outside, kRed}},
      doc::Stroke{doc::StrokeFx{common(), 3, doc::StrokePosition::Outside, kBlue}}};
  s.render();
  // The first takes half, the second what is left.
  expect_pixel(s.at(8, 20), {0.5f, 0, 0.5f, 1}, "shared");
}

TEST(RenderEffects, OutsideStrokeShowsUnderASemiTransparentEdge) {
  Scene s;
  for (int y = 10; y < 30; ++y)
    s.pixels[static_cast<std::size_t>(y * kN + 10)][3] = 0.5f;
  s.layer.effects.items = {
      doc::Stroke{doc::StrokeFx{common(), 3, doc::StrokePosition::Outside, kGreen}}};
  s.render();
  expect_pixel(s.at(10, 20), {0.5f, 0.5f, 0, 1}, "half red over the stroke");
  expect_pixel(s.at(15, 20), {1, 0, 0, 1}, "opaque interior");
}

// A pattern of one red and one blue pixel repeats every two columns, so the colour at x 0 shows
// whether the anchor lies on an even or an odd column.
TEST(RenderEffects, PatternOverlayAnchoring) {
  const color::PixelFormat format{color::ColorMode::Rgb, color::SampleFormat::F32, true};
  doc::Pattern pattern;
  pattern.id = "rb";
  pattern.width = 2;
  pattern.height = 1;
  pattern.surface = raster::new_surface(format);
  raster::write_rect_f32(pattern.surface, {0, 0, 2, 1}, std::vector<float>{1, 0, 0, 1, 0, 0, 1, 1});
  const auto patterns = std::make_shared<const std::vector<doc::Pattern>>(std::vector{pattern});
  const auto render = [&](bool link, std::optional<std::pair<double, double>> reference) {
    Scene s;
    // An opaque layer everywhere lets the overlay reach x 0 and 1, which the red square would
    // leave clear.
    for (Pixel &p : s.pixels)
      p = {1, 1, 1, 1};
    doc::PatternOverlay overlay;
    overlay.common = common();
    overlay.id = "rb";
    overlay.link = link;
    s.layer.effects.items = {overlay};
    s.layer.effects.reference = reference;
    // The scene's own context has no pattern list, so one that can look up the pattern is needed
    // here. The same context goes to both the map building and the compositing.
    RenderContext context(patterns, kPreviewTileBudget, color::ColorMode::Rgb);
    FxEnv env{patterns, s.rect, {0, 0}};
    const FxMaps maps = effects::build_maps(s.layer, s.coverage(), s.rect, 120, 30, env, context);
    // The frame starts at x 3, apart from the layer rectangle, so that an anchor at the frame
    // corner differs from one at the document origin.
    const geom::IntRect frame{3, 0, kN, kN};
    render_effects(s.layer, {s.pixels, s.rect}, {s.backdrop, s.backdrop_rect}, maps, frame, context,
                   std::nullopt);
    return std::pair{s.at(0, 0), s.at(1, 0)};
  };
  const auto document_origin = render(false, std::nullopt);
  expect_pixel(document_origin.first, {1, 0, 0, 1}, "unlinked: red at x 0");
  expect_pixel(document_origin.second, {0, 0, 1, 1}, "unlinked: blue at x 1");
  const auto frame_corner = render(true, std::nullopt); // anchored at x 3
  // Measured from x 3, column 0 is at -3, an odd offset, hence blue. This also shows that tiling
  // continues to the left of the anchor.
  expect_pixel(frame_corner.first, {0, 0, 1, 1}, "linked to the frame");
  // With the reference at x 2 the offset is -2, even, hence red. The frame corner would give blue,
  // so the reference point must take precedence.
  const auto reference = render(true, std::pair{2.0, 0.0});
  expect_pixel(reference.first, {1, 0, 0, 1}, "linked to the reference point");
}

TEST(RenderEffects, FarOutsideStrokeUsesTheExactField) {
  Scene s;
  s.layer.effects.items = {
      doc::Stroke{doc::StrokeFx{common(), 25, doc::StrokePosition::Outside, kGreen}}};
  s.render();
  expect_pixel(s.at(0, 20), {0, 1, 0, 1}, "ten pixels out");
  // From (0, 0) to the square's corner at (10, 10) is about 14.1 pixels, well inside the stroke's
  // 25.
  expect_pixel(s.at(0, 0), {0, 1, 0, 1}, "the corner diagonal is within 25 px");
  expect_pixel(s.at(20, 20), {1, 0, 0, 1}, "layer on top");
}

TEST(RenderEffects, FillOpacityAndBlendInterior) {
  // A colour overlay at half fill opacity: fill opacity fades only the layer's own pixels, so
  // the overlay stays opaque; with blendInterior the overlay fades together with the fill.
  for (const bool interior : {false, true}) {
    Scene s;
    s.layer.fill_opacity = 0.5f;
    s.layer.advanced.blendInterior = interior;
    s.layer.effects.items = {doc::ColorOverlay{common(), kBlue}};
    s.render();
    // If the overlay fades with the fill, half blue over white gives 0.5, 0.5, 1; if not, opaque
    // blue hides both the layer and the backdrop.
    expect_pixel(s.at(20, 20), interior ? Pixel{0.5f, 0.5f, 1, 1} : Pixel{0, 0, 1, 1},
                 interior ? "faded with the fill" : "overlay at full strength");
  }
  Scene shadowed;
  shadowed.layer.fill_opacity = 0.5f;
  shadowed.layer.advanced.blendInterior = true;
  // A distance of 40 moves the 20-pixel-high shape right off itself, so the inner shadow covers
  // the whole square, including its centre.
  shadowed.layer.effects.items = {doc::InnerShadow{shadow(kBlack, 40)}};
  shadowed.render();
  // The inner shadow comes after the fill fade, so it is not faded.
  expect_pixel(shadowed.at(20, 20), {0, 0, 0, 1}, "inner shadow at full strength");
}

TEST(RenderEffects, ShapeMapReplacesAlphaWithoutTransparencyShapes) {
  Scene s;
  // Maps are built here from a separate coverage, since Scene::render would take it from the
  // pixels' alpha. The map covers 0..19 and the red square 10..29 on both axes, so (15, 15) is in
  // both while (25, 25) has pixels but no coverage and stays white.
  s.layer.advanced.transparencyShapes = false;
  s.layer.effects.items = {doc::ColorOverlay{common(), kBlue}};
  std::vector<float> coverage(kN * kN, 0.0f);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      coverage[static_cast<std::size_t>(y * kN + x)] = 1.0f; // a shape map unlike the pixels
  FxEnv env{nullptr, s.rect, {0, 0}};
  const FxMaps maps = effects::build_maps(s.layer, coverage, s.rect, 120, 30, env, s.context);
  render_effects(s.layer, {s.pixels, s.rect}, {s.backdrop, s.backdrop_rect}, maps, s.rect,
                 s.context, std::nullopt);
  expect_pixel(s.at(15, 15), {0, 0, 1, 1}, "inside both");
  expect_pixel(s.at(25, 25), {1, 1, 1, 1}, "outside the shape map: the layer is not drawn");
}

TEST(EffectPredicates, EnabledAndBoundsDependence) {
  doc::Layer layer;
  EXPECT_FALSE(has_enabled_effect(layer));
  doc::ColorOverlay overlay{common(), kRed};
  layer.effects.items = {overlay};
  EXPECT_TRUE(has_enabled_effect(layer));
  // Switching off the whole effect list must win over an effect that is itself enabled.
  layer.effects.enabled = false;
  EXPECT_FALSE(has_enabled_effect(layer));
  layer.effects.enabled = true;
  EXPECT_FALSE(effects_depend_on_bounds(layer));
  doc::PatternOverlay linked;
  linked.common = common();
  linked.link = true;
  layer.effects.items = {linked};
  EXPECT_TRUE(effects_depend_on_bounds(layer));
  layer.effects.reference = std::pair{3.0, 4.0};
  // A reference point fixes the anchor of a linked pattern, so moving bounds no longer matter.
  EXPECT_FALSE(effects_depend_on_bounds(layer));
  // The reference set above is still in place, yet the gradient must report dependence on the
  // bounds all the same.
  layer.effects.items = {doc::GradientOverlay{common(), {}, false}};
  EXPECT_TRUE(effects_depend_on_bounds(layer));
}

} // namespace
} // namespace compose
