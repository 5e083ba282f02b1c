#include "codecs/decode.hpp"
#include "codecs/exif.hpp"

#include "exif_builder.hpp"
#include "support/expected_matchers.hpp"

#include <cstring>
#include <gtest/gtest.h>

namespace codecs {
namespace {

using testing_support::HasErrorText;

FlatImage letters() { // a b c / d e f
  return *new_flat_image(3, 2, ChannelLayout::Gray,
                         FlatSamples{SampleType::U8, {'a', 'b', 'c', 'd', 'e', 'f'}});
}

std::string rows(const FlatImage &img) {
  std::string out;
  for (std::uint32_t y = 0; y < img.height; ++y) {
    if (y)
      out += '/';
    for (std::uint32_t x = 0; x < img.width; ++x)
      out += static_cast<char>(img.samples[y * img.width + x]);
  }
  return out;
}

TEST(ApplyOrientation, EveryOrientationOfASmallImage) {
  const std::pair<std::uint16_t, std::string> cases[] = {
      {1, "abc/def"},  {2, "cba/fed"},  {3, "fed/cba"},  {4, "def/abc"}, {5, "ad/be/cf"},
      {6, "da/eb/fc"}, {7, "fc/eb/da"}, {8, "cf/be/ad"}, {0, "abc/def"}, {9, "abc/def"}};
  for (const auto &[o, expected] : cases) {
    auto out = apply_orientation(letters(), o);
    ASSERT_TRUE(out) << o;
    EXPECT_EQ(rows(*out), expected) << "orientation " << o;
  }
}

TEST(ApplyOrientation, EveryPixelSizeOnALargerImage) {
  // 70 x 130 crosses the 64-row bands and 64-column blocks.
  for (int l = 0; l < 8; ++l)
    for (int t = 0; t < 4; ++t) {
      const auto layout = static_cast<ChannelLayout>(l);
      const auto type = static_cast<SampleType>(t);
      const std::size_t px =
          static_cast<std::size_t>(channel_count(layout)) * bytes_per_sample(type);
      std::vector<std::uint8_t> s(70 * 130 * px);
      for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::uint8_t>(i * 7 + i / px);
      auto img = *new_flat_image(70, 130, layout, FlatSamples{type, s});
      auto turned = apply_orientation(img, 6);
      ASSERT_TRUE(turned);
      ASSERT_EQ(turned->width, 130u);
      // Output (x, y) comes from input (y, H-1-x).
      for (std::uint32_t y : {0u, 33u, 69u})
        for (std::uint32_t x : {0u, 64u, 129u})
          EXPECT_EQ(0, std::memcmp(turned->samples.data() + (y * 130 + x) * px,
                                   s.data() + ((129 - x) * 70 + y) * px, px));
      auto back = apply_orientation(*turned, 8);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->samples, s);
    }
}

TEST(FinishDecodedImage, LimitsIncludeTheTurnedSize) {
  DecodeLimits limits;
  limits.max_width = 1000;
  limits.max_height = 500;
  auto img = *new_flat_image(800, 400, ChannelLayout::Gray,
                             FlatSamples{SampleType::U8, std::vector<std::uint8_t>(800 * 400)});
  EXPECT_THAT(finish_decoded_image(img, 6, limits),
              HasErrorText("limit exceeded: dimensions 400x800 exceed max 1000x500"));
  EXPECT_TRUE(finish_decoded_image(img, 3, limits));
  limits.keep_orientation = true;
  auto kept = finish_decoded_image(img, 6, limits);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->width, 800u);
}

TEST(ApplyOrientation, MetadataFollowsThePixels) {
  using namespace codecs::testing;
  auto img = letters();
  img.metadata.exif = make_exif_body({{274, 3, 1, num(6, 2, false)}});
  img.metadata.xmp = R"(<x tiff:Orientation="6"/>)";
  img.metadata.resolution = Resolution{300, 150};
  auto out = apply_orientation(img, 6);
  ASSERT_TRUE(out);
  EXPECT_EQ(exif_orientation(*out->metadata.exif), 1);
  EXPECT_EQ(*out->metadata.xmp, R"(<x tiff:Orientation="1"/>)");
  EXPECT_EQ(out->metadata.resolution, (Resolution{150, 300}));
  auto half = apply_orientation(letters(), 3);
  EXPECT_FALSE(half->metadata.resolution);
}

TEST(CheckDecodeLimits, OrderOfChecks) {
  DecodeLimits limits;
  limits.max_pixels = 100;
  limits.max_alloc = 50;
  EXPECT_THAT(check_decode_limits(limits, 0, 5, 1),
              HasErrorText("invalid image: zero-sized image 0x5"));
  EXPECT_THAT(check_decode_limits(limits, 300000, 1, 1),
              HasErrorText("limit exceeded: dimensions 300000x1 exceed max 262144x262144"));
  EXPECT_THAT(check_decode_limits(limits, 11, 10, 1),
              HasErrorText("limit exceeded: 110 pixels exceed max 100"));
  EXPECT_THAT(check_decode_limits(limits, 10, 10, 1),
              HasErrorText("limit exceeded: 100 bytes exceed max_alloc 50"));
  EXPECT_THAT(check_decode_limits(limits, 5, 5, ~0ull),
              HasErrorText("limit exceeded: 18446744073709551615 bytes exceed max_alloc 50"));
}

} // namespace
} // namespace codecs
