#include "compose/layer_bounds.hpp"
#include "test_layers.hpp"

#include <gtest/gtest.h>

namespace compose {
namespace {

doc::Layer box(double x0, double x1) {
  doc::ShapeContent shape;
  shape.path.subpaths.push_back(
      {true, {corner(x0, 10), corner(x1, 10), corner(x1, 60), corner(x0, 60)}, {}});
  shape.fill = doc::SolidFill{};
  doc::Layer layer = doc::new_layer("box", shape);
  layer.id = 7;
  return layer;
}

doc::Document with(doc::Layer layer) {
  doc::Document d =
      doc::new_document("d", 300, 300, color::ColorMode::Rgb, color::SampleFormat::U8);
  d.layers.push_back(std::move(layer));
  return d;
}

doc::Layer overlaid(doc::Layer layer) {
  layer.effects.items.push_back(doc::GradientOverlay{});
  return layer;
}

TEST(MovedLayersRegion, CoversBothPlacesOfAMovedLayerWhoseEffectsFollowIt) {
  const doc::Document before = with(overlaid(box(0, 100)));
  const doc::Document after = with(overlaid(box(50, 150)));
  // Render bounds carry the effects margin of 2 on every side, cut to the canvas.
  EXPECT_EQ(moved_layers_region(before, after), (geom::IntRect{0, 8, 152, 62}));
  EXPECT_EQ(moved_layers_region(before, before), (geom::IntRect{0, 0, 0, 0}));
}

TEST(MovedLayersRegion, IgnoresLayersThatCannotContribute) {
  EXPECT_EQ(moved_layers_region(with(box(0, 100)), with(box(50, 150))), (geom::IntRect{}))
      << "no effects";
  doc::Layer hidden = overlaid(box(50, 150));
  hidden.visible = false;
  EXPECT_EQ(moved_layers_region(with(overlaid(box(0, 100))), with(hidden)), (geom::IntRect{}));
  doc::Layer fresh = overlaid(box(50, 150));
  fresh.id = 8;
  EXPECT_EQ(moved_layers_region(with(overlaid(box(0, 100))), with(fresh)), (geom::IntRect{}))
      << "present in one state only";
}

TEST(MovedLayersRegion, PassThroughGroupOverAnAdjustmentReachesTheCanvas) {
  doc::GroupContent group;
  group.children.push_back(doc::new_layer("adj", doc::AdjustmentContent{}));
  group.children.push_back(overlaid(box(0, 100)));
  doc::Layer g = doc::new_layer("g", group);
  g.blend = doc::BlendMode::PassThrough;
  g.effects.items.push_back(doc::GradientOverlay{});
  g.id = 9;
  doc::Layer moved = g;
  std::get<doc::GroupContent>(moved.content).children[1] = overlaid(box(50, 150));
  EXPECT_EQ(moved_layers_region(with(g), with(moved)), (geom::IntRect{0, 0, 300, 300}));
}

} // namespace
} // namespace compose
