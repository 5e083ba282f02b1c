// Files we write, decoded by ImageMagick and compared with the image we saved.

#include "codecs/decode.hpp"
#include "codecs/save.hpp"

#include "magick_support.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace codecs {
namespace {

using namespace codecs::testing;

FlatImage pattern(std::uint32_t w, std::uint32_t h, ChannelLayout layout, SampleType type) {
  const int ch = channel_count(layout);
  std::vector<float> v(std::size_t{w} * h * ch);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < ch; ++c)
        v[(std::size_t{y} * w + x) * ch + c] =
            0.5f + 0.5f * std::sin(0.11f * x * (c + 1) + 0.07f * y * (2 - c % 2) + c);
  return *flat_image_from_f32(w, h, layout, type, v);
}

struct EncodeCase {
  std::string name;
  ImageFormat format;
  ChannelLayout layout;
  SampleType type;
  SaveOptions options;
  std::string extension;
  int tolerance;
};

void PrintTo(const EncodeCase &c, std::ostream *os) { *os << c.name; }

SaveOptions with(auto change) {
  SaveOptions o;
  change(o);
  return o;
}

class MagickEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(MagickEncode, ReferenceDecodeMatchesTheSavedImage) {
  if (!have_magick())
    GTEST_SKIP() << "ImageMagick is not installed";
  const EncodeCase &c = GetParam();
  const FlatImage image = pattern(61, 43, c.layout, c.type);
  auto bytes = save_image(image, c.format, c.options);
  ASSERT_TRUE(bytes) << bytes.error().display();
  TempDir dir;
  const std::string path = dir.file("out." + c.extension);
  write_bytes(path, *bytes);
  // Radiance files are linear; ImageMagick would turn them to sRGB on output.
  const std::string reading = c.format == ImageFormat::Hdr ? "-set colorspace sRGB" : "";
  EXPECT_LE(max_difference(as_rgba16(image), magick_rgba16(dir, path, reading)), c.tolerance);
  if (!format_capabilities(c.format).can_decode || c.format == ImageFormat::Pnm ||
      c.format == ImageFormat::Bmp || c.format == ImageFormat::Gif ||
      c.format == ImageFormat::Ico || c.format == ImageFormat::Hdr)
    return; // these readers come with the other flat formats
  auto ours = decode_image(*bytes, c.format, DecodeLimits{});
  ASSERT_TRUE(ours) << ours.error().display();
  EXPECT_LE(max_difference(as_rgba16(image), as_rgba16(*ours)), c.tolerance);
}

using CL = ChannelLayout;
using ST = SampleType;
INSTANTIATE_TEST_SUITE_P(
    Writers, MagickEncode,
    ::testing::Values(
        EncodeCase{"png_rgb8", ImageFormat::Png, CL::Rgb, ST::U8, {}, "png", 0},
        EncodeCase{"png_rgba16", ImageFormat::Png, CL::Rgba, ST::U16, {}, "png", 0},
        EncodeCase{"png_gray_stored", ImageFormat::Png, CL::Gray, ST::U8,
                   with([](SaveOptions &o) { o.png_compression = 0; }), "png", 0},
        EncodeCase{"png_graya16_interlaced", ImageFormat::Png, CL::GrayA, ST::U16,
                   with([](SaveOptions &o) { o.png_interlace = true; }), "png", 0},
        EncodeCase{"jpeg_420", ImageFormat::Jpeg, CL::Rgb, ST::U8, {}, "jpg", 40 * 257},
        EncodeCase{"jpeg_444_gray", ImageFormat::Jpeg, CL::Gray, ST::U8,
                   with([](SaveOptions &o) { o.jpeg_subsampling = false; }), "jpg", 6 * 257},
        EncodeCase{"tiff_rgb8", ImageFormat::Tiff, CL::Rgb, ST::U8, {}, "tif", 0},
        EncodeCase{"tiff_rgba16_lzw", ImageFormat::Tiff, CL::Rgba, ST::U16,
                   with([](SaveOptions &o) { o.tiff_compression = 1; }), "tif", 0},
        EncodeCase{"tiff_gray_deflate", ImageFormat::Tiff, CL::Gray, ST::U8,
                   with([](SaveOptions &o) { o.tiff_compression = 2; }), "tif", 0},
        EncodeCase{"tiff_packbits", ImageFormat::Tiff, CL::GrayA, ST::U8,
                   with([](SaveOptions &o) { o.tiff_compression = 3; }), "tif", 0},
        EncodeCase{"tiff_float", ImageFormat::Tiff, CL::Rgb, ST::F32, {}, "tif", 1},
        EncodeCase{"bigtiff", ImageFormat::Tiff, CL::Rgb, ST::U16,
                   with([](SaveOptions &o) { o.tiff_bigtiff = true; }), "tif", 0},
        EncodeCase{"webp_lossless", ImageFormat::WebP, CL::Rgba, ST::U8, {}, "webp", 0},
        EncodeCase{"pgm16", ImageFormat::Pnm, CL::Gray, ST::U16, {}, "pgm", 0},
        EncodeCase{"ppm8", ImageFormat::Pnm, CL::Rgb, ST::U8, {}, "ppm", 0},
        EncodeCase{"pam_rgba", ImageFormat::Pnm, CL::Rgba, ST::U8, {}, "pam", 0},
        EncodeCase{"pfm_rgb", ImageFormat::Pnm, CL::Rgb, ST::F32, {}, "pfm", 1},
        EncodeCase{"bmp_rgb", ImageFormat::Bmp, CL::Rgb, ST::U8, {}, "bmp", 0},
        EncodeCase{"bmp_rgba", ImageFormat::Bmp, CL::Rgba, ST::U8, {}, "bmp", 0},
        EncodeCase{"gif", ImageFormat::Gif, CL::Rgb, ST::U8, {}, "gif", 64 * 257}, // palette of 256
        EncodeCase{"ico", ImageFormat::Ico, CL::Rgba, ST::U8, {}, "ico", 0},
        EncodeCase{"hdr", ImageFormat::Hdr, CL::Rgb, ST::F32, {}, "hdr", 2 * 257}),
    [](const auto &test) { return test.param.name; });

TEST(MagickEncodeGif, TransparencyIsOnOrOff) {
  if (!have_magick())
    GTEST_SKIP() << "ImageMagick is not installed";
  FlatImage image = pattern(20, 10, ChannelLayout::Rgba, SampleType::U8);
  for (std::size_t p = 0; p < 200; ++p)
    image.samples[4 * p + 3] = p % 20 < 10 ? 0 : 255;
  auto bytes = save_image(image, ImageFormat::Gif, {});
  ASSERT_TRUE(bytes) << bytes.error().display();
  TempDir dir;
  write_bytes(dir.file("t.gif"), *bytes);
  const auto ref = magick_rgba16(dir, dir.file("t.gif"));
  ASSERT_EQ(ref.size(), 800u);
  for (std::size_t p = 0; p < 200; ++p)
    EXPECT_EQ(ref[4 * p + 3], p % 20 < 10 ? 0 : 65535) << "pixel " << p;
}

TEST(MagickEncodeParallelPng, LargeImageUsesOneValidStream) {
  if (!have_magick())
    GTEST_SKIP() << "ImageMagick is not installed";
  // 4 MiB of samples or more take the banded path.
  const FlatImage image = pattern(1024, 1100, ChannelLayout::Rgba, SampleType::U8);
  ASSERT_GE(image.samples.size(), 4'194'304u);
  for (std::uint8_t level : {1, 2, 3}) {
    SaveOptions o;
    o.png_compression = level;
    auto bytes = save_image(image, ImageFormat::Png, o);
    ASSERT_TRUE(bytes) << bytes.error().display();
    TempDir dir;
    write_bytes(dir.file("big.png"), *bytes);
    EXPECT_EQ(max_difference(as_rgba16(image), magick_rgba16(dir, dir.file("big.png"))), 0)
        << "level " << int(level);
  }
}

} // namespace
} // namespace codecs
