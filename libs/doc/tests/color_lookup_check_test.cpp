#include "doc/color_lookup_check.hpp"

#include "layer_tree_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

doc::Layer lookup_layer(std::string name, std::uint32_t size, std::optional<std::size_t> values) {
  doc::ColorLookup lookup;
  lookup.size = size;
  if (values)
    lookup.lut = std::make_shared<const std::vector<float>>(*values, 0.5f);
  return doc::new_layer(std::move(name), doc::AdjustmentContent{lookup});
}

std::string no_table(std::string_view name, std::uint32_t n) {
  return fmt::format("layer \"{}\": its Color Lookup has no usable table for a {}³ lookup; the "
                     "layer renders without the lookup",
                     name, n);
}

TEST(ColorLookupCheck, UsableAndUnusableTables) {
  struct Case {
    std::uint32_t size;
    std::optional<std::size_t> values;
    std::string expected; // empty: no warning
  };
  const Case cases[] = {
      {33, 107811, ""},
      {2, 40, ""}, // more values than needed are fine
      {33, 100,
       "layer \"L\": its Color Lookup table has 100 values, but a 33³ lookup needs 107811; the "
       "layer renders without the lookup"},
      {1, 3, no_table("L", 1)},
      {0, std::nullopt, no_table("L", 0)},
      {17, std::nullopt, no_table("L", 17)},
      // n^3 x 3 does not fit 64 bits.
      {4194304, 0, no_table("L", 4194304)},
  };
  for (const Case &c : cases) {
    const auto warnings = doc::check_color_lookup_layers(
        doc_test::document({doc_test::pixel("below"), lookup_layer("L", c.size, c.values)}));
    if (c.expected.empty())
      EXPECT_TRUE(warnings.empty()) << c.size;
    else
      EXPECT_EQ(warnings, std::vector<std::string>{c.expected}) << c.size;
  }
}

TEST(ColorLookupCheck, WalksGroupsDepthFirstInLayerOrder) {
  const doc::Document d =
      doc_test::document({lookup_layer("first", 1, std::nullopt),
                          doc_test::group("g", {lookup_layer("inner", 0, std::nullopt)}),
                          lookup_layer("last", 2, 23)});
  const auto warnings = doc::check_color_lookup_layers(d);
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0], no_table("first", 1));
  EXPECT_EQ(warnings[1], no_table("inner", 0));
  EXPECT_TRUE(warnings[2].starts_with("layer \"last\": its Color Lookup table has 23 values"));
}

} // namespace
