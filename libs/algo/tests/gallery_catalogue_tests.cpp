/*
 * Looks up gallery effects by number and checks their names, parameter declarations and defaults,
 * then the margins of whole effect stacks. An effect carries only the parameters that were set;
 * the lookups fill in the rest from the declared defaults. The same effects feed filter_margin and
 * filter_kind_name, which tie the catalogue to the general filter rules.
 */
#include "algo/filter_halo.hpp"
#include "algo/gallery_catalogue.hpp"

#include <gtest/gtest.h>

namespace {

algo::kinds::GalleryEffect effect(std::uint8_t kind, std::map<std::string, float> params = {}) {
  return {kind, std::move(params)};
}

TEST(GalleryCatalogue, NamesSpecsAndDefaults) {
  EXPECT_EQ(algo::gallery_effect_name(0), "Colored Pencil");
  EXPECT_EQ(algo::gallery_effect_name(46), "Texturizer");
  EXPECT_EQ(algo::gallery_effect_key(22), "sumiE");
  EXPECT_TRUE(algo::gallery_effect_name(47).empty());
  const auto specs = algo::gallery_param_specs(10); // Rough Pastels
  ASSERT_EQ(specs.size(), 7u);
  EXPECT_EQ(specs[2].name, "texture");
  EXPECT_EQ(std::get<algo::GalleryChoice>(specs[2].kind).options.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<algo::GalleryBoolean>(specs[6].kind));
  // "glowColor":json declares nothing.
  EXPECT_EQ(algo::gallery_param_specs(5).size(), 2u);
  const auto glow = std::get<algo::GalleryNumber>(algo::gallery_param_specs(5)[0].kind);
  EXPECT_EQ(glow.min, -24.0f);
  EXPECT_EQ(glow.max, 24.0f);
  EXPECT_EQ(glow.fallback, 5.0f);

  EXPECT_EQ(algo::gallery_param_get(effect(2), "texture"), 1.0f);
  EXPECT_EQ(algo::gallery_param_get(effect(24), "brushSize"), 0.0f);
  EXPECT_EQ(algo::gallery_param_get(effect(2, {{"brushSize", 7}}), "brushSize"), 7.0f);
  EXPECT_EQ(algo::gallery_param_choice(effect(46), "light"), "top");
  EXPECT_EQ(algo::gallery_param_choice(effect(10), "light"), "bottom");
  // Choices are stored as numbers that index the options. An index past the end falls back to the
  // effect's default, and a name with no choice behind it gives an empty string.
  EXPECT_EQ(algo::gallery_param_choice(effect(10, {{"light", 9}}), "light"), "bottom");
  EXPECT_EQ(algo::gallery_param_choice(effect(10), "scaling"), "");
}

TEST(GalleryCatalogue, PaintDaubsRadiusAndStackHalos) {
  EXPECT_EQ(algo::paint_daubs_brush_radius(effect(6)), 4u);
  // The wide brush type widens the radius by half, from the default 4 to 6.
  EXPECT_EQ(algo::paint_daubs_brush_radius(effect(6, {{"brushType", 3}})), 6u); // wideSharp
  EXPECT_EQ(algo::paint_daubs_brush_radius(effect(6, {{"brushSize", 1}})), 1u);
  namespace k = algo::kinds;
  // Layers run one on the output of another, so their halos add up: 9 + 10 = 19 for the stack. The
  // paint daubs rows fit the brush radius plus 6, giving 10 and 12.
  const struct {
    const char *what;
    std::vector<k::GalleryEffect> stack;
    std::int32_t halo;
  } cases[] = {
      {"empty", {}, 0},
      {"dark strokes", {effect(18)}, 9},
      {"dry brush", {effect(2)}, 9},
      {"paint daubs", {effect(6)}, 10},
      {"wide paint daubs", {effect(6, {{"brushType", 3}})}, 12},
      {"neon glow", {effect(5)}, 10},
      {"texturizer", {effect(46)}, 0},
      {"stack", {effect(18), effect(5)}, 19},
  };
  for (const auto &c : cases)
    EXPECT_EQ(algo::filter_margin(k::FilterGallery{c.stack}), algo::FilterMargin::of(c.halo))
        << c.what;
  // A gallery with exactly one effect shows that effect's name; none or several fall back to the
  // general name.
  EXPECT_EQ(algo::filter_kind_name(k::FilterGallery{{effect(5)}}), "Neon Glow");
  EXPECT_EQ(algo::filter_kind_name(k::FilterGallery{{effect(5), effect(6)}}), "Filter Gallery");
  EXPECT_EQ(algo::filter_kind_name(k::FilterGallery{}), "Filter Gallery");
}

} // namespace
