// Our decode of the small flat formats as ImageMagick writes them, compared with ImageMagick's
// own decode (exact: every case here is lossless).

#include "codecs/decode.hpp"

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
};

void PrintTo(const FlatCase &c, std::ostream *os) { *os << c.name; }

const std::string kSource = "-size 45x31 -seed 7 plasma: -blur 0x1";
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
  ASSERT_TRUE(run("convert " + kSource + " " + c.options + " " + c.output.substr(0, colon + 1) +
                  "'" + path + "'"));
  const auto bytes = read_bytes(path);
  auto image = decode_detected(bytes, DecodeLimits{});
  ASSERT_TRUE(image) << image.error().display();
  EXPECT_EQ(image->layout, c.layout);
  EXPECT_EQ(image->sample_type, c.type);
  EXPECT_EQ(image->width, 45u);
  EXPECT_EQ(image->height, 31u);
  EXPECT_EQ(max_difference(as_rgba16(*image), magick_rgba16(dir, path)), 0);
}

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
        FlatCase{"pfm", "-depth 32 -define quantum:format=floating-point", "pfm:a.pfm", CL::Rgb,
                 ST::F32}),
    [](const auto &test) { return test.param.name; });

} // namespace
} // namespace codecs
