// Our decode of the small flat formats as ImageMagick writes them, compared with ImageMagick's
// own decode (exact, except where the two round a narrow channel differently).

#include "codecs/decode.hpp"
#include "codecs/gif.hpp"

#include "magick_support.hpp"

#include <gtest/gtest.h>

namespace codecs {
namespace {

using namespace codecs::testing;

struct FlatCase {
  std::string name;
  std::string options; // ImageMagick options before the output file
  std::string output;  // output file with its format prefix
  ChannelLayout layout;
  SampleType type;
  std::string reference = ""; // ImageMagick options when it decodes the file
  int tolerance = 0;          // in 16-bit steps
};

void PrintTo(const FlatCase &c, std::ostream *os) { *os << c.name; }

const std::string kFlatSource = "-size 45x31 -seed 7 plasma: -blur 0x1";
const std::string kAlpha = "\\( -size 45x31 gradient: -rotate 90 -resize 45x31! \\) -alpha off "
                           "-compose CopyOpacity -composite";

class MagickFlat : public ::testing::TestWithParam<FlatCase> {};

TEST_P(MagickFlat, MatchesTheReferenceDecode) {
  if (!have_magick())
    GTEST_SKIP() << "ImageMagick is not installed";
  const FlatCase &c = GetParam();
  TempDir dir;
  const std::size_t colon = c.output.find(':');
  const std::string path = dir.file(c.output.substr(colon + 1));
  ASSERT_TRUE(run("convert " + kFlatSource + " " + c.options + " " + c.output.substr(0, colon + 1) +
                  "'" + path + "'"));
  const auto bytes = read_bytes(path);
  auto image = decode_detected(bytes, DecodeLimits{});
  ASSERT_TRUE(image) << image.error().display();
  EXPECT_EQ(image->layout, c.layout);
  EXPECT_EQ(image->sample_type, c.type);
  EXPECT_EQ(image->width, 45u);
  EXPECT_EQ(image->height, 31u);
  EXPECT_LE(max_difference(as_rgba16(*image), magick_rgba16(dir, path, c.reference)), c.tolerance);
}

// ImageMagick records a Targa origin as an orientation and keeps the rows as stored.
const std::string kAutoOrient = "-auto-orient";

// ImageMagick rounds the interpolated block colours one 8-bit step differently at times.
const int kBlockSteps = 257;

// ImageMagick writes 16-bit XPM colours and decodes them at 16 bits; ours are 8-bit.
const int kXpmSteps = 128;

using CL = ChannelLayout;
using ST = SampleType;
INSTANTIATE_TEST_SUITE_P(
    Formats, MagickFlat,
    ::testing::Values(
        FlatCase{"pbm_plain", "-monochrome -compress none", "pbm:a.pbm", CL::Gray, ST::U8},
        FlatCase{"pbm_raw", "-monochrome", "pbm:a.pbm", CL::Gray, ST::U8},
        FlatCase{"pgm_plain", "-colorspace Gray -depth 8 -compress none", "pgm:a.pgm", CL::Gray,
                 ST::U8},
        FlatCase{"pgm16", "-colorspace Gray -depth 16", "pgm:a.pgm", CL::Gray, ST::U16},
        FlatCase{"ppm_plain16", "-depth 16 -compress none", "ppm:a.ppm", CL::Rgb, ST::U16},
        FlatCase{"ppm", "-depth 8", "ppm:a.ppm", CL::Rgb, ST::U8},
        FlatCase{"pam_rgba", kAlpha + " -depth 8", "pam:a.pam", CL::Rgba, ST::U8},
        FlatCase{"pam_gray_alpha16", kAlpha + " -colorspace Gray -depth 16", "pam:a.pam", CL::GrayA,
                 ST::U16},
        FlatCase{"gif", "-colors 64", "gif:a.gif", CL::Rgba, ST::U8},
        FlatCase{"gif_interlaced", "-colors 32 -interlace GIF", "gif:a.gif", CL::Rgba, ST::U8},
        FlatCase{"bmp24", "-depth 8", "bmp:a.bmp", CL::Rgb, ST::U8},
        FlatCase{"bmp32", kAlpha + " -depth 8", "bmp:a.bmp", CL::Rgba, ST::U8},
        FlatCase{"bmp3_palette", "-colors 16 -type Palette", "bmp3:a.bmp", CL::Rgb, ST::U8},
        FlatCase{"bmp_rle8", "-colors 40 -type Palette -compress RLE", "bmp3:a.bmp", CL::Rgb,
                 ST::U8},
        FlatCase{"bmp565", "-define bmp:subtype=RGB565", "bmp:a.bmp", CL::Rgb, ST::U8, "", 257},
        FlatCase{"ico", kAlpha, "ico:a.ico", CL::Rgba, ST::U8},
        FlatCase{"tga", "-depth 8", "tga:a.tga", CL::Rgb, ST::U8, kAutoOrient},
        FlatCase{"tga_rle_alpha", kAlpha + " -compress RLE", "tga:a.tga", CL::Rgba, ST::U8,
                 kAutoOrient},
        FlatCase{"tga_gray_rle", "-colorspace Gray -compress RLE", "tga:a.tga", CL::Gray, ST::U8,
                 kAutoOrient},
        FlatCase{"tga_top_left", "-orient TopLeft", "tga:a.tga", CL::Rgb, ST::U8, kAutoOrient},
        FlatCase{"tga_colormap", "-colors 20 -type Palette", "tga:a.tga", CL::Rgb, ST::U8,
                 kAutoOrient},
        FlatCase{"hdr", "", "hdr:a.hdr", CL::Rgb, ST::F32, "-set colorspace sRGB"},
        FlatCase{"pcx24", "-depth 8", "pcx:a.pcx", CL::Rgb, ST::U8},
        FlatCase{"pcx_palette", "-colors 60 -type Palette", "pcx:a.pcx", CL::Rgb, ST::U8},
        FlatCase{"pcx_mono", "-monochrome", "pcx:a.pcx", CL::Rgb, ST::U8},
        FlatCase{"dds_rgba", kAlpha + " -define dds:compression=none", "dds:a.dds", CL::Rgba,
                 ST::U8},
        FlatCase{"dds_dxt1", "-define dds:compression=dxt1 -define dds:mipmaps=0", "dds:a.dds",
                 CL::Rgba, ST::U8, "", kBlockSteps},
        FlatCase{"dds_dxt3", kAlpha + " -define dds:compression=dxt3", "dds:a.dds", CL::Rgba,
                 ST::U8, "", kBlockSteps},
        FlatCase{"dds_dxt5", kAlpha + " -define dds:compression=dxt5", "dds:a.dds", CL::Rgba,
                 ST::U8, "", kBlockSteps},
        FlatCase{"xpm", "-colors 30", "xpm:a.xpm", CL::Rgba, ST::U8, "", kXpmSteps},
        FlatCase{"xpm_alpha", kAlpha + " -channel A -threshold 50% +channel -colors 20",
                 "xpm:a.xpm", CL::Rgba, ST::U8, "", kXpmSteps},
        FlatCase{"pfm", "-depth 32 -define quantum:format=floating-point", "pfm:a.pfm", CL::Rgb,
                 ST::F32}),
    [](const auto &test) { return test.param.name; });

TEST(MagickGifFrames, ComposedFramesMatchTheCoalescedReference) {
  if (!have_magick())
    GTEST_SKIP() << "ImageMagick is not installed";
  TempDir dir;
  const std::string path = dir.file("anim.gif");
  // A full first frame, then smaller frames at offsets with transparency and each disposal.
  ASSERT_TRUE(run("convert -delay 7 -size 30x20 -seed 2 plasma: -colors 32 "
                  "-dispose none \\( -size 12x8 xc:red -alpha set -channel A -fx 'i%2' "
                  "+channel -repage +5+4 \\) -dispose background \\( -size 9x9 xc:blue "
                  "-repage +15+8 \\) -dispose previous \\( -size 6x6 xc:lime -repage +2+11 "
                  "\\) -dispose none \\( -size 4x4 xc:yellow -repage +3+12 \\) '" +
                  path + "'"));
  const auto bytes = read_bytes(path);
  auto frames = decode_gif_frames(bytes, DecodeLimits{});
  ASSERT_TRUE(frames) << frames.error().display();
  ASSERT_EQ(frames->size(), 5u);
  EXPECT_EQ((*frames)[0].delay_ms, 70u);
  ASSERT_TRUE(run("convert '" + path + "' -coalesce -depth 16 -endian LSB rgba:'" +
                  dir.file("frame-%d.rgba") + "'"));
  for (std::size_t i = 0; i < frames->size(); ++i) {
    const std::string raw = dir.file("frame-" + std::to_string(i) + ".rgba");
    const auto ref = read_bytes(raw);
    std::vector<std::uint16_t> expected(ref.size() / 2);
    for (std::size_t k = 0; k < expected.size(); ++k)
      expected[k] = static_cast<std::uint16_t>(ref[2 * k] | (ref[2 * k + 1] << 8));
    // Fully transparent pixels carry no colour; compare alpha there only.
    auto ours = as_rgba16((*frames)[i].image);
    for (std::size_t k = 0; k + 3 < expected.size(); k += 4)
      if (expected[k + 3] == 0 && ours[k + 3] == 0)
        for (int c = 0; c < 3; ++c)
          expected[k + c] = ours[k + c];
    EXPECT_EQ(max_difference(ours, expected), 0) << "frame " << i;
  }
}

} // namespace
} // namespace codecs
