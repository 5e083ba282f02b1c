#include "codecs/decode.hpp"
#include "codecs/save.hpp"
#include "codecs/webp.hpp"

#include "magick_support.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace codecs {
namespace {

using namespace codecs::testing;
using testing_support::HasErrorText;

// A lossless WebP whose VP8L header declares the given size (the bitstream itself is not valid).
std::vector<std::uint8_t> declared_vp8l(std::uint32_t w, std::uint32_t h, bool alpha) {
  std::vector<std::uint8_t> f = {'R', 'I', 'F', 'F', 0,   0,   0,   0,
                                 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'};
  const std::uint32_t bits = (w - 1) | ((h - 1) << 14) | (std::uint32_t{alpha} << 28);
  std::vector<std::uint8_t> payload = {
      0x2F, static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
      static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
  payload.resize(100 - 20, 0);
  const auto n = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i)
    f.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  f.insert(f.end(), payload.begin(), payload.end());
  const auto riff = static_cast<std::uint32_t>(f.size() - 8);
  for (int i = 0; i < 4; ++i)
    f[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
  return f;
}

TEST(WebPDecode, SizeRatioGuard) {
  const auto huge = declared_vp8l(16383, 16383, true);
  ASSERT_EQ(huge.size(), 100u);
  DecodeLimits roomy;
  roomy.max_pixels = 1ull << 32;
  EXPECT_THAT(
      decode_image(huge, ImageFormat::WebP, roomy),
      HasErrorText("limit exceeded: a 100 byte file cannot hold 1073610756 bytes of image data"));
  auto small = decode_image(declared_vp8l(600, 600, false), ImageFormat::WebP, roomy);
  ASSERT_FALSE(small); // passes the ratio test, then the bitstream is rejected
  EXPECT_EQ(small.error().kind, CodecError::Kind::Malformed);
}

TEST(WebPRoundTrip, MetadataChunks) {
  std::vector<std::uint8_t> px(5 * 3 * 4);
  for (std::size_t i = 0; i < px.size(); ++i)
    px[i] = static_cast<std::uint8_t>(i * 13);
  auto img = *new_flat_image(5, 3, ChannelLayout::Rgba, FlatSamples{SampleType::U8, px});
  img.icc = ByteBlock{'i', 'c', 'c'};
  img.metadata.xmp = R"(<x tiff:Orientation="3"/>)";
  auto file = save_image(img, ImageFormat::WebP, {});
  ASSERT_TRUE(file) << file.error().display();
  auto back = decode_image(*file, ImageFormat::WebP, {});
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(back->samples, px); // exact, RGB kept under zero alpha
  EXPECT_EQ(back->icc, img.icc);
  EXPECT_EQ(back->metadata.xmp, R"(<x tiff:Orientation="1"/>)");
  SaveOptions lossy;
  lossy.webp_lossless = false;
  auto lossy_file = save_image(img, ImageFormat::WebP, lossy);
  ASSERT_TRUE(lossy_file) << lossy_file.error().display();
  auto lossy_back = decode_image(*lossy_file, ImageFormat::WebP, {});
  ASSERT_TRUE(lossy_back) << lossy_back.error().display();
  EXPECT_EQ(lossy_back->width, img.width);
  EXPECT_EQ(lossy_back->height, img.height);
  EXPECT_EQ(lossy_back->icc, img.icc);
  for (std::size_t i = 3; i < px.size(); i += 4) // alpha is stored losslessly beside the VP8 frame
    EXPECT_EQ(lossy_back->samples[i], px[i]) << "alpha at " << i;
}

TEST(WebPDecode, AnimationKeepsTheFirstFrame) {
  if (!have_magick())
    GTEST_SKIP() << "ImageMagick is not installed";
  TempDir dir;
  const std::string path = dir.file("anim.webp");
  ASSERT_TRUE(
      run("convert -size 8x6 xc:red xc:lime xc:blue -define webp:lossless=true '" + path + "'"));
  auto img = decode_image(read_bytes(path), ImageFormat::WebP, {});
  ASSERT_TRUE(img) << img.error().display();
  ASSERT_EQ(img->warnings.size(), 1u);
  EXPECT_EQ(img->warnings[0].display(), "only the first of 3 frames was imported");
  EXPECT_EQ(img->samples[0], 255);
  EXPECT_EQ(img->samples[1], 0);
}

} // namespace
} // namespace codecs
