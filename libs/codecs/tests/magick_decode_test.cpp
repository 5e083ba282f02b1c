// Our decode of files ImageMagick writes, compared with ImageMagick's own decode of them.

#include "codecs/decode.hpp"
#include "codecs/exif.hpp"
#include "codecs/save.hpp"

#include "exif_builder.hpp"

#include "magick_support.hpp"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <jpeglib.h>

namespace codecs {
namespace {

using namespace codecs::testing;

struct DecodeCase {
  std::string name;
  std::string options; // ImageMagick options before the output file
  std::string output;  // output file with its format prefix
  ChannelLayout layout;
  SampleType type;
  int tolerance; // in 16-bit steps
};

void PrintTo(const DecodeCase &c, std::ostream *os) { *os << c.name; }

const std::string kSource = "-size 45x31 -seed 7 plasma: -blur 0x1";
const std::string kAlpha = "\\( -size 45x31 gradient: -rotate 90 -resize 45x31! \\) -alpha off "
                           "-compose CopyOpacity -composite";

class MagickDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(MagickDecode, MatchesTheReferenceDecode) {
  if (!have_magick())
    GTEST_SKIP() << "ImageMagick is not installed";
  const DecodeCase &c = GetParam();
  TempDir dir;
  const std::string path = dir.file(c.output.substr(c.output.find(':') + 1));
  ASSERT_TRUE(run("convert " + kSource + " " + c.options + " " +
                  c.output.substr(0, c.output.find(':') + 1) + "'" + path + "'"));
  const auto bytes = read_bytes(path);
  auto image = decode_detected(bytes, DecodeLimits{});
  ASSERT_TRUE(image) << image.error().display();
  EXPECT_EQ(image->layout, c.layout);
  EXPECT_EQ(image->sample_type, c.type);
  EXPECT_EQ(image->width, 45u);
  EXPECT_EQ(image->height, 31u);
  EXPECT_LE(max_difference(as_rgba16(*image), magick_rgba16(dir, path)), c.tolerance);
}

using CL = ChannelLayout;
using ST = SampleType;
const int kJpegSteps = 3 * 257;
INSTANTIATE_TEST_SUITE_P(
    Formats, MagickDecode,
    ::testing::Values(
        DecodeCase{"png_rgb8", "-depth 8", "png24:a.png", CL::Rgb, ST::U8, 0},
        DecodeCase{"png_rgba8", kAlpha + " -depth 8", "png32:a.png", CL::Rgba, ST::U8, 0},
        DecodeCase{"png_rgb16", "-depth 16", "png48:a.png", CL::Rgb, ST::U16, 0},
        DecodeCase{"png_rgba16", kAlpha + " -depth 16", "png64:a.png", CL::Rgba, ST::U16, 0},
        DecodeCase{"png_palette", "-colors 50", "png8:a.png", CL::Rgb, ST::U8, 0},
        DecodeCase{"png_gray8", "-colorspace Gray -depth 8", "png:a.png", CL::Gray, ST::U8, 0},
        DecodeCase{"png_gray16", "-colorspace Gray -depth 16", "png:a.png", CL::Gray, ST::U16, 0},
        DecodeCase{"png_interlaced", "-interlace PNG -depth 8", "png24:a.png", CL::Rgb, ST::U8, 0},
        DecodeCase{"jpeg_rgb", "-quality 90", "jpg:a.jpg", CL::Rgb, ST::U8, kJpegSteps},
        DecodeCase{"jpeg_gray", "-colorspace Gray -quality 90", "jpg:a.jpg", CL::Gray, ST::U8,
                   kJpegSteps},
        DecodeCase{"jpeg_progressive", "-interlace JPEG -quality 85", "jpg:a.jpg", CL::Rgb, ST::U8,
                   kJpegSteps},
        DecodeCase{"tiff_strips", "-depth 8 -compress none -define tiff:rows-per-strip=4",
                   "tif:a.tif", CL::Rgb, ST::U8, 0},
        DecodeCase{"tiff_tiles_lzw", "-depth 8 -compress lzw -define tiff:tile-geometry=16x16",
                   "tif:a.tif", CL::Rgb, ST::U8, 0},
        DecodeCase{"tiff_16_deflate", "-depth 16 -compress zip", "tif:a.tif", CL::Rgb, ST::U16, 0},
        DecodeCase{"tiff_alpha_packbits", kAlpha + " -depth 8 -compress rle", "tif:a.tif", CL::Rgba,
                   ST::U8, 0},
        DecodeCase{"tiff_gray", "-colorspace Gray -depth 8", "tif:a.tif", CL::Gray, ST::U8, 0},
        DecodeCase{"tiff_float", "-depth 32 -define quantum:format=floating-point -compress zip",
                   "tif:a.tif", CL::Rgb, ST::F32, 1},
        DecodeCase{"tiff_planar", "-depth 8 -interlace plane", "tif:a.tif", CL::Rgb, ST::U8, 0},
        DecodeCase{"tiff_fax_white_is_zero", "-monochrome -depth 1 -compress group4", "tif:a.tif",
                   CL::Gray, ST::U8, 0},
        DecodeCase{"webp_lossless", "-define webp:lossless=true", "webp:a.webp", CL::Rgb, ST::U8,
                   0},
        DecodeCase{"webp_lossless_alpha", kAlpha + " -define webp:lossless=true", "webp:a.webp",
                   CL::Rgba, ST::U8, 0}),
    [](const auto &test) { return test.param.name; });

TEST(MagickDecodeCmyk, JpegInkValuesMatch) {
  if (!have_magick())
    GTEST_SKIP() << "ImageMagick is not installed";
  TempDir dir;
  const std::string path = dir.file("cmyk.jpg");
  ASSERT_TRUE(run("convert " + kSource + " -colorspace CMYK -quality 95 '" + path + "'"));
  auto image = decode_detected(read_bytes(path), DecodeLimits{});
  ASSERT_TRUE(image) << image.error().display();
  ASSERT_EQ(image->layout, ChannelLayout::Cmyk);
  const std::string raw = dir.file("ref.cmyk");
  ASSERT_TRUE(run("convert '" + path + "' -depth 8 cmyk:'" + raw + "'"));
  const auto ref = read_bytes(raw);
  ASSERT_EQ(ref.size(), image->samples.size());
  int worst = 0;
  for (std::size_t i = 0; i < ref.size(); ++i)
    worst = std::max(worst, std::abs(int(ref[i]) - int(image->samples[i])));
  EXPECT_LE(worst, 3);
}

// A CMYK image stored as YCCK (Adobe transform 2), written with libjpeg directly.
std::vector<std::uint8_t> ycck_jpeg(const std::vector<std::uint8_t> &cmyk, int w, int h) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char *out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, JCS_YCCK);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(cmyk.data() + std::size_t{c.next_scanline} * w * 4);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<std::uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

TEST(MagickDecodeCmyk, YcckMatchesTheReference) {
  if (!have_magick())
    GTEST_SKIP() << "ImageMagick is not installed";
  std::vector<std::uint8_t> cmyk(32 * 16 * 4);
  for (std::size_t i = 0; i < cmyk.size(); ++i)
    cmyk[i] = static_cast<std::uint8_t>(128 + 100 * std::sin(0.05 * i + (i % 4)));
  TempDir dir;
  const std::string path = dir.file("ycck.jpg");
  const auto file = ycck_jpeg(cmyk, 32, 16);
  write_bytes(path, file);
  auto image = decode_detected(file, DecodeLimits{});
  ASSERT_TRUE(image) << image.error().display();
  ASSERT_EQ(image->layout, ChannelLayout::Cmyk);
  const std::string raw = dir.file("ref.cmyk");
  ASSERT_TRUE(run("convert '" + path + "' -depth 8 cmyk:'" + raw + "'"));
  const auto ref = read_bytes(raw);
  ASSERT_EQ(ref.size(), image->samples.size());
  int worst = 0;
  for (std::size_t i = 0; i < ref.size(); ++i)
    worst = std::max(worst, std::abs(int(ref[i]) - int(image->samples[i])));
  EXPECT_LE(worst, 3);
}

TEST(MagickDecodeOrientation, ExifOrientationSixTurnsTheImage) {
  if (!have_magick())
    GTEST_SKIP() << "ImageMagick is not installed";
  TempDir dir;
  const std::string plain = dir.file("plain.png");
  ASSERT_TRUE(run("convert " + kSource + " -depth 8 png24:'" + plain + "'"));
  auto source = decode_detected(read_bytes(plain), DecodeLimits{});
  ASSERT_TRUE(source);
  auto plain_jpeg = save_image(*source, ImageFormat::Jpeg, SaveOptions{});
  ASSERT_TRUE(plain_jpeg) << plain_jpeg.error().display();
  // Our writer states orientation 1, so the orientation-6 segment is spliced in after SOI.
  const auto body = make_exif_body({{274, 3, 1, num(6, 2, false)}});
  std::vector<std::uint8_t> jpeg(plain_jpeg->begin(), plain_jpeg->begin() + 2);
  const std::size_t length = body.size() + 8;
  const std::uint8_t head[] = {0xFF,
                               0xE1,
                               static_cast<std::uint8_t>(length >> 8),
                               static_cast<std::uint8_t>(length),
                               'E',
                               'x',
                               'i',
                               'f',
                               0,
                               0};
  jpeg.insert(jpeg.end(), std::begin(head), std::end(head));
  jpeg.insert(jpeg.end(), body.begin(), body.end());
  jpeg.insert(jpeg.end(), plain_jpeg->begin() + 2, plain_jpeg->end());
  const std::string path = dir.file("o.jpg");
  write_bytes(path, jpeg);
  auto image = decode_detected(jpeg, DecodeLimits{});
  ASSERT_TRUE(image) << image.error().display();
  EXPECT_EQ(image->width, 31u);
  EXPECT_EQ(image->height, 45u);
  EXPECT_EQ(exif_orientation(*image->metadata.exif), 1);
  ASSERT_TRUE(
      run("convert '" + path + "' -auto-orient -depth 8 png24:'" + dir.file("upright.png") + "'"));
  EXPECT_LE(max_difference(as_rgba16(*image), magick_rgba16(dir, dir.file("upright.png"))),
            3 * 257);
}

} // namespace
} // namespace codecs
