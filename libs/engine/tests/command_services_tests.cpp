#include "engine_fixture.hpp"

#include "engine/command_services.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

TEST(CommandServices, PatternIdsFollowContentAndFormat) {
  raster::Surface rgb =
      raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, false});
  raster::fill_rect(rgb, {0, 0, 4, 4}, std::vector<float>{1, 0.5f, 0});
  raster::Surface with_alpha =
      raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true});
  raster::fill_rect(with_alpha, {0, 0, 4, 4}, std::vector<float>{1, 0.5f, 0, 0});
  const auto a = engine::new_pattern("Dots", rgb, 4, 4);
  const auto b = engine::new_pattern("Dots", rgb, 4, 4);
  const auto c = engine::new_pattern("Dots", with_alpha, 4, 4);
  EXPECT_EQ(a.id, b.id);
  EXPECT_NE(a.id, c.id);
  EXPECT_NE(a.id, engine::new_pattern("Dots", rgb, 4, 3).id);
  // Five groups of 8, 4, 4, 4 and 12 lower-case hexadecimal digits.
  std::string shape;
  for (const char ch : a.id)
    shape += ch == '-' ? '-'
             : (std::isxdigit(static_cast<unsigned char>(ch)) &&
                !std::isupper(static_cast<unsigned char>(ch)))
                 ? 'h'
                 : '?';
  EXPECT_EQ(shape, "hhhhhhhh-hhhh-hhhh-hhhh-hhhhhhhhhhhh") << a.id;
}

TEST(CommandServices, MovingListItems) {
  std::vector<int> list{1, 2, 3, 4};
  engine::move_list_item(list, 3, 0);
  EXPECT_EQ(list, (std::vector<int>{4, 1, 2, 3}));
  engine::move_list_item(list, 0, 99);
  EXPECT_EQ(list, (std::vector<int>{1, 2, 3, 4}));
  engine::move_list_item(list, 4, 0);
  EXPECT_EQ(list, (std::vector<int>{1, 2, 3, 4}));
}

TEST(CommandServices, NoLayerNamedListsTheLayers) {
  doc::Document document = engine_test::small_document(8, 8, 1);
  EXPECT_EQ(engine::no_layer_named_error(document, "Sky").display(),
            fmt::format("no layer named \"Sky\"; the document's layers are {} \"Layer 1\" (a "
                        "`layer` param takes an id or a name)",
                        document.layers[0].id));
}

} // namespace
