/*
 * Covers how the save options are read from a command's JSON parameters and how a DPX bit depth is
 * turned into the number the encoder takes.
 */
#include "engine/save_options_params.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using testing_support::HasErrorText;

TEST(ParseSaveOptions, ReadsEachOptionOrLeavesItAbsent) {
  using nlohmann::json;
  const auto all = engine::parse_save_options(
      json{{"quality", 6.5}, {"tiffLayers", true}, {"tgaBits", 24}, {"dpxBits", 10}}, "x.save");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->quality, 6.5);
  EXPECT_EQ(all->tiff_layers, true);
  EXPECT_EQ(all->tga_bits, 24);
  EXPECT_EQ(all->dpx_bits, 10);
  // Another type counts as absent for the quality and the TIFF switch; null bits are automatic.
  for (const json &params : {json::object(), json::array(), json("text"), json(),
                             json{{"quality", "6"}, {"tiffLayers", 1}, {"tgaBits", nullptr}}}) {
    // Parameters that are not an object at all, null included, give a result with nothing set and
    // no error.
    const auto none = engine::parse_save_options(params, "x.save");
    ASSERT_TRUE(none) << params;
    EXPECT_FALSE(none->quality || none->tiff_layers || none->tga_bits || none->dpx_bits) << params;
  }
  // The valid quality does not rescue the call: one bad depth refuses the whole set. The command
  // id passed in ends up in the text, so the two calls use different ids.
  EXPECT_THAT(engine::parse_save_options(json{{"quality", 3}, {"tgaBits", 16}}, "x.save"),
              HasErrorText("invalid parameters for `x.save`: `tgaBits` must be 24 or 32, got 16"));
  EXPECT_THAT(engine::parse_save_options(json{{"dpxBits", 9}}, "y.export"),
              HasErrorText("invalid parameters for `y.export`: `dpxBits` must be 8, 10, 12 or 16, "
                           "got 9"));
}

TEST(ParseSaveOptions, DpxBitsBecomeTheEncodersCode) {
  // The four depths map to 0 to 3 and other values pass through unchanged. So 12 and 2 both give
  // 2, and 255 stays 255.
  const std::pair<int, int> cases[] = {{8, 0}, {10, 1}, {12, 2}, {16, 3}, {255, 255}, {2, 2}};
  for (const auto &[bits, code] : cases)
    EXPECT_EQ(engine::dpx_codec_bits(static_cast<std::uint8_t>(bits)), code) << bits;
}

} // namespace
