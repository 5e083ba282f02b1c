#include "doc/document.hpp"
#include "doc/ids.hpp"
#include "doc/layer.hpp"
#include "doc/mask.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Ids, LayersAndDocumentsDrawFromOneCounter) {
  const auto a = doc::new_layer("a", doc::AdjustmentContent{});
  const auto b = doc::new_layer("b", doc::AdjustmentContent{});
  EXPECT_EQ(b.id, a.id + 1);
  const auto d = doc::new_document("x", 1, 1, color::ColorMode::Rgb, color::SampleFormat::U8);
  EXPECT_EQ(d.id, b.id + 1);
  doc::raise_id_counter_past(d.id + 100);
  EXPECT_EQ(doc::next_id(), d.id + 101);
  doc::raise_id_counter_past(5); // never lowers
  EXPECT_GT(doc::next_id(), d.id + 101);
}

// Runs in a freshly started copy of the test program, where no id has been handed out yet.
TEST(IdsDeathTest, TheFirstIdOfAProcessIsOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(doc::new_layer("first", doc::AdjustmentContent{}).id == 1 ? 0 : 1),
              testing::ExitedWithCode(0), "");
}

TEST(NewLayer, HasTheDefaults) {
  const auto layer = doc::new_layer("Layer 1", doc::FillContent{});
  EXPECT_EQ(layer.name, "Layer 1");
  EXPECT_TRUE(layer.visible);
  EXPECT_EQ(layer.locks, doc::Locks{});
  EXPECT_EQ(layer.blend, doc::BlendMode::Normal);
  EXPECT_EQ(layer.opacity, 1.0f);
  EXPECT_EQ(layer.fill_opacity, 1.0f);
  EXPECT_FALSE(layer.clipped);
  EXPECT_EQ(layer.label, doc::LabelColor::None);
  EXPECT_FALSE(layer.mask || layer.vector_mask || layer.psd_id || layer.link_group);
  EXPECT_TRUE(layer.effects.enabled);
  EXPECT_TRUE(layer.effects.items.empty());
  EXPECT_TRUE(layer.advanced.blendClipped);
  EXPECT_TRUE(layer.advanced.transparencyShapes);
  EXPECT_EQ(layer.advanced, doc::AdvancedBlending{});
  EXPECT_TRUE(layer.blend_if.ranges.empty());
  EXPECT_EQ(layer.excluded_channels, 0u);
  EXPECT_EQ(layer.content.index(), 3u);
}

TEST(NewDocument, HoldsOnlyTheDefaults) {
  const auto d =
      doc::new_document("Photo.psd", 640, 480, color::ColorMode::Cmyk, color::SampleFormat::U16);
  EXPECT_EQ(d.name, "Photo.psd");
  EXPECT_EQ(d.size, (doc::DocumentSize{640, 480}));
  EXPECT_EQ(d.resolution_dpi, 72.0f);
  EXPECT_EQ(d.mode, color::ColorMode::Cmyk);
  EXPECT_EQ(d.depth, color::SampleFormat::U16);
  EXPECT_EQ(d.global_light, (doc::GlobalLight{120, 30}));
  EXPECT_EQ(d.ruler_origin, (std::pair<double, double>{0, 0}));
  EXPECT_TRUE(d.layers.empty() && d.channels.empty() && d.paths.empty() && d.patterns.empty());
  EXPECT_TRUE(d.layer_comps.empty() && d.notes.empty() && d.slices.list.empty());
  EXPECT_FALSE(d.selection || d.icc_profile || d.work_path || d.clipping_path);
  EXPECT_FALSE(d.color_table || d.duotone || d.timeline || d.file_encoding);
  EXPECT_TRUE(doc::measurement_scale_is_default(d.measurement.scale));
  EXPECT_EQ(d.text_styles, doc::default_text_styles());
  EXPECT_EQ(doc::canvas_rect(d), (geom::IntRect{0, 0, 640, 480}));
  const auto huge =
      doc::new_document("h", 4000000000u, 3, color::ColorMode::Rgb, color::SampleFormat::U8);
  EXPECT_EQ(doc::canvas_rect(huge), (geom::IntRect{0, 0, 2147483647, 3}));
}

TEST(ParseLabelColor, ExactLowerCaseNamesOnly) {
  EXPECT_EQ(doc::parse_label_color("seafoam"), doc::LabelColor::Seafoam);
  EXPECT_EQ(static_cast<int>(*doc::parse_label_color("seafoam")), 8);
  EXPECT_EQ(doc::parse_label_color("fuchsia"), doc::LabelColor::Fuchsia);
  EXPECT_EQ(doc::parse_label_color("none"), doc::LabelColor::None);
  EXPECT_EQ(doc::parse_label_color("Red"), std::nullopt);
  EXPECT_EQ(doc::parse_label_color(""), std::nullopt);
  EXPECT_EQ(doc::parse_label_color("grey"), std::nullopt);
}

TEST(NewMask, OneByteDefaultPixelAndNoTiles) {
  const auto hide = doc::new_mask();
  const auto reveal = doc::new_mask_reveal_all();
  EXPECT_EQ(hide.surface.default_pixel, std::vector<std::uint8_t>{0});
  EXPECT_EQ(reveal.surface.default_pixel, std::vector<std::uint8_t>{255});
  for (const auto *m : {&hide, &reveal}) {
    EXPECT_TRUE(m->surface.tiles.empty());
    EXPECT_EQ(m->surface.format,
              (color::PixelFormat{color::ColorMode::Grayscale, color::SampleFormat::U8, false}));
    EXPECT_TRUE(m->enabled && m->linked);
    EXPECT_EQ(m->density, 1.0f);
    EXPECT_EQ(m->feather, 0.0f);
  }
}

} // namespace
