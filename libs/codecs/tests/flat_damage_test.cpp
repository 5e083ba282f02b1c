// Truncated and corrupted files of the small formats: each decode ends in an image or an error
// text, never a crash, a hang or a huge allocation.

#include "codecs/decode.hpp"
#include "codecs/save.hpp"

#include "magick_support.hpp"

#include <cstring>
#include <gtest/gtest.h>

namespace codecs {
namespace {

using namespace codecs::testing;

struct DamageCase {
  std::string name;
  ImageFormat format;
  ChannelLayout layout; // for files from our writer
  SampleType type;
  std::string magick = ""; // else: ImageMagick options and output ("-colors 9 gif:a.gif")
};

void PrintTo(const DamageCase &c, std::ostream *os) { *os << c.name; }

std::vector<std::uint8_t> source_file(const DamageCase &c) {
  if (c.magick.empty()) {
    const std::uint32_t w = 37, h = 29;
    std::vector<std::uint8_t> s(std::size_t{w} * h * channel_count(c.layout) *
                                bytes_per_sample(c.type));
    for (std::size_t i = 0; i < s.size(); ++i)
      s[i] = static_cast<std::uint8_t>((i * 37) ^ (i >> 5));
    if (c.type == SampleType::F32)
      for (std::size_t i = 0; i + 4 <= s.size(); i += 4) {
        const float v = static_cast<float>(i % 97) / 97.0f;
        std::memcpy(s.data() + i, &v, 4);
      }
    auto image = new_flat_image(w, h, c.layout, {c.type, std::move(s)});
    auto file = save_image(*image, c.format, {});
    return file ? *file : std::vector<std::uint8_t>{};
  }
  if (!have_magick())
    return {};
  TempDir dir;
  const std::string out = c.magick.substr(c.magick.rfind(' ') + 1);
  const std::string path = dir.file(out.substr(out.find(':') + 1));
  const std::string options = c.magick.substr(0, c.magick.rfind(' '));
  if (!run("convert -size 37x29 -seed 5 plasma: " + options + " " +
           out.substr(0, out.find(':') + 1) + "'" + path + "'"))
    return {};
  return read_bytes(path);
}

class FlatDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(FlatDamage, CutAndFlippedFilesNeverCrash) {
  const DamageCase &c = GetParam();
  const std::vector<std::uint8_t> file = source_file(c);
  if (file.empty())
    GTEST_SKIP() << "no source file (ImageMagick missing?)";
  DecodeLimits limits;
  limits.max_alloc = 64 << 20;
  auto whole = decode_image(file, c.format, limits);
  ASSERT_TRUE(whole) << whole.error().display();
  const std::size_t n = file.size();
  for (std::size_t cut = 0; cut < n; cut += std::max<std::size_t>(1, n / 97)) {
    std::vector<std::uint8_t> part(file.begin(), file.begin() + cut);
    auto out = decode_image(part, c.format, limits);
    if (!out) {
      EXPECT_FALSE(out.error().display().empty()) << "cut at " << cut;
    }
  }
  std::uint32_t seed = 777;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> bad = file;
    for (int k = 0; k < 1 + round % 4; ++k) {
      seed = seed * 1103515245u + 12345u;
      // Bias the flips towards the header, where sizes and counts live.
      const std::size_t span = round % 2 ? std::min<std::size_t>(n, 160) : n;
      bad[(seed >> 8) % span] ^= static_cast<std::uint8_t>(1u << ((seed >> 4) % 8));
    }
    auto out = decode_image(bad, c.format, limits);
    if (out) {
      EXPECT_EQ(out->samples.size(),
                std::size_t{out->width} * out->height * out->bytes_per_pixel());
    }
  }
}

using F = ImageFormat;
using CL = ChannelLayout;
using ST = SampleType;
INSTANTIATE_TEST_SUITE_P(
    Formats, FlatDamage,
    ::testing::Values(
        DamageCase{"bmp", F::Bmp, CL::Rgba, ST::U8},
        DamageCase{"bmp_rle8", F::Bmp, CL::Rgb, ST::U8,
                   "-colors 30 -type Palette -compress RLE bmp3:a.bmp"},
        DamageCase{"gif", F::Gif, CL::Rgba, ST::U8},
        DamageCase{"gif_interlaced", F::Gif, CL::Rgb, ST::U8,
                   "-colors 20 -interlace GIF gif:a.gif"},
        DamageCase{"ico", F::Ico, CL::Rgba, ST::U8},
        DamageCase{"ico_bitmap", F::Ico, CL::Rgb, ST::U8, "-colors 16 -resize 16x16 ico:a.ico"},
        DamageCase{"tga", F::Tga, CL::Rgba, ST::U8},
        DamageCase{"tga_colormap", F::Tga, CL::Rgb, ST::U8, "-colors 12 -type Palette tga:a.tga"},
        DamageCase{"qoi", F::Qoi, CL::Rgba, ST::U8}, DamageCase{"hdr", F::Hdr, CL::Rgb, ST::F32},
        DamageCase{"hdr_rle", F::Hdr, CL::Rgb, ST::F32, "-blur 0x1 hdr:a.hdr"},
        DamageCase{"pam16", F::Pnm, CL::CmykA, ST::U16},
        DamageCase{"pfm", F::Pnm, CL::Rgb, ST::F32},
        DamageCase{"ppm_plain", F::Pnm, CL::Rgb, ST::U8, "-compress none ppm:a.ppm"},
        DamageCase{"pbm", F::Pnm, CL::Gray, ST::U8, "-monochrome pbm:a.pbm"},
        DamageCase{"pcx", F::Pcx, CL::Rgb, ST::U8, "-depth 8 pcx:a.pcx"},
        DamageCase{"pcx_palette", F::Pcx, CL::Rgb, ST::U8, "-colors 50 -type Palette pcx:a.pcx"},
        DamageCase{"dds_dxt5", F::Dds, CL::Rgba, ST::U8,
                   "-alpha set -define dds:compression=dxt5 dds:a.dds"},
        DamageCase{"dds_masked", F::Dds, CL::Rgb, ST::U8,
                   "-define dds:compression=none dds:a.dds"}),
    [](const auto &test) { return test.param.name; });

} // namespace
} // namespace codecs
