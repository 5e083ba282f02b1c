// The header-only size probe: formats it reads, formats it hands back to the decoder, and the
// turn by the EXIF orientation.

#include "codecs/decode_bytes.hpp"
#include "codecs/probe.hpp"
#include "codecs/save.hpp"

#include "exif_builder.hpp"
#include "support/expected_matchers.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace codecs {
namespace {

using testing_support::HasErrorText;

FlatImage probe_rgb(std::uint32_t w, std::uint32_t h) {
  return *new_flat_image(w, h, ChannelLayout::Rgb,
                         {SampleType::U8, std::vector<std::uint8_t>(std::size_t{w} * h * 3, 9)});
}

TEST(ProbeImageSize, ReadsHeadersOfTheSmallFormats) {
  for (ImageFormat f :
       {ImageFormat::Bmp, ImageFormat::Gif, ImageFormat::Tga, ImageFormat::Qoi, ImageFormat::Hdr,
        ImageFormat::Ico, ImageFormat::WebP, ImageFormat::OpenExr}) {
    auto file = save_image(probe_rgb(40, 30), f, {});
    ASSERT_TRUE(file) << file.error().display();
    auto size = probe_image_size(*file);
    ASSERT_TRUE(size) << format_variant_name(f) << ": " << size.error().display();
    EXPECT_EQ(*size, (std::pair<std::uint32_t, std::uint32_t>{40, 30})) << format_variant_name(f);
  }
}

TEST(ProbeImageSize, HandsOtherFormatsBack) {
  for (ImageFormat f : {ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Tiff}) {
    auto file = save_image(probe_rgb(4, 3), f, {});
    ASSERT_TRUE(file);
    EXPECT_THAT(probe_image_size(*file),
                HasErrorText(std::string(format_variant_name(f)) + ": no header-only size probe"));
  }
  EXPECT_THAT(probe_image_size(std::vector<std::uint8_t>{1, 2}),
              HasErrorText("unrecognized image format"));
  std::vector<std::uint8_t> bmp = {'B', 'M', 0, 0,    0,    0,    0, 0, 0, 0, 54, 0, 0, 0,  40,
                                   0,   0,   0, 0xE0, 0x93, 0x04, 0, 1, 0, 0, 0,  1, 0, 24, 0};
  bmp.resize(54, 0);
  EXPECT_THAT(probe_image_size(bmp),
              HasErrorText("limit exceeded: dimensions 300000x1 exceed max 262144x262144"));
}

TEST(ProbeImageSize, TurnsByTheExifOrientation) {
  FlatImage image = probe_rgb(400, 300);
  image.metadata.exif = testing::make_exif_body({{0x0112, 3, 1, {1, 0}}});
  auto webp = save_image(image, ImageFormat::WebP, {});
  ASSERT_TRUE(webp);
  // The writer states orientation 1; set the stored value in place.
  const std::vector<std::uint8_t> entry = {0x12, 0x01, 3, 0, 1, 0, 0, 0, 1, 0};
  auto at = std::search(webp->begin(), webp->end(), entry.begin(), entry.end());
  ASSERT_NE(at, webp->end());
  for (auto [orientation, expected] :
       {std::pair{6, std::pair<std::uint32_t, std::uint32_t>{300, 400}}, {3, {400, 300}}}) {
    at[8] = static_cast<std::uint8_t>(orientation);
    auto size = probe_image_size(*webp);
    ASSERT_TRUE(size) << size.error().display();
    EXPECT_EQ(*size, expected) << orientation;
  }
}

TEST(DecodeBytes, DetectsTheFormatWithDefaultLimits) {
  auto gif = save_image(probe_rgb(5, 4), ImageFormat::Gif, {});
  ASSERT_TRUE(gif);
  auto image = decode_bytes(*gif);
  ASSERT_TRUE(image) << image.error().display();
  EXPECT_EQ(image->width, 5u);
  EXPECT_THAT(decode_bytes(std::vector<std::uint8_t>{1, 2}),
              HasErrorText("unrecognized image format"));
}

} // namespace
} // namespace codecs
