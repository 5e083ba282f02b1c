// The header read against the full decode: for every file it answers, it must report exactly
// what the decode reports but the pixels; files whose headers cannot tell are handed back.

#include "codecs/decode.hpp"
#include "codecs/header_probe.hpp"

#include "magick_support.hpp"

#include <gtest/gtest.h>

namespace codecs {
namespace {

namespace mt = codecs::testing;

struct HeaderCase {
  const char *name;
  const char *make; // ImageMagick arguments writing the file named by {}
};

std::string header_case_command(const HeaderCase &c, const std::string &path) {
  std::string command = std::string("convert ") + c.make;
  command.replace(command.find("{}"), 2, "'" + path + "'");
  return command;
}

void expect_header_matches_decode(const std::vector<std::uint8_t> &file, const char *name) {
  auto decoded = decode_detected(file, DecodeLimits{});
  ASSERT_TRUE(decoded) << name << ": " << decoded.error().display();
  auto header = probe_image_header(file);
  ASSERT_TRUE(header) << name << ": " << header.error().display();
  EXPECT_EQ(header->width, decoded->width) << name;
  EXPECT_EQ(header->height, decoded->height) << name;
  EXPECT_EQ(header->layout, decoded->layout) << name;
  EXPECT_EQ(header->sample_type, decoded->sample_type) << name;
  EXPECT_EQ(header->warnings, decoded->warnings) << name;
  EXPECT_EQ(header->icc, decoded->icc) << name;
  EXPECT_EQ(header->metadata.resolution, decoded->metadata.resolution) << name;
  EXPECT_EQ(header->metadata.xmp.has_value(), decoded->metadata.xmp.has_value()) << name;
}

TEST(ProbeImageHeader, AgreesWithTheDecode) {
  if (!mt::have_magick())
    GTEST_SKIP() << "ImageMagick is not installed";
  const HeaderCase cases[] = {
      {"rgb tiff", "-size 40x30 gradient:red-blue -density 300 -units PixelsPerInch {}"},
      {"16-bit gray tiff", "-size 33x17 gradient: -depth 16 -colorspace Gray {}"},
      {"rgba tiff", "-size 20x10 xc:none -fill red -draw 'point 3,3' {}"},
      {"cmyk tiff", "-size 12x9 xc:red -colorspace CMYK {}"},
      {"16-bit rgb tiff", "-size 20x10 gradient:red-blue -depth 16 {}"},
      {"planar tiff", "-size 30x20 gradient:red-green -interlace plane {}"},
      {"lzw tiled tiff", "-size 300x200 plasma: -compress lzw -define tiff:tile-geometry=64x64 {}"},
      {"two-page tiff", "-size 10x10 xc:red xc:blue {}"},
      {"turned tiff", "-size 40x20 xc:green -orient RightTop {}"},
      {"rgb png", "-size 41x23 gradient:red-blue -density 72 -units PixelsPerInch {}"},
      {"gray16 png", "-size 20x20 gradient: -depth 16 -colorspace Gray {}"},
      {"palette png", "-size 20x20 xc:red -fill blue -draw 'point 1,1' -type Palette PNG8:{}"},
      {"rgba png", "-size 16x16 xc:none -fill red -draw 'point 2,2' {}"},
      {"rgb jpeg", "-size 64x48 plasma: -density 150 -units PixelsPerInch {}"},
      {"gray jpeg", "-size 32x32 gradient: -colorspace Gray {}"},
      {"cmyk jpeg", "-size 24x24 xc:red -colorspace CMYK {}"},
      {"progressive jpeg", "-size 64x48 plasma: -interlace JPEG {}"},
      {"turned jpeg", "-size 40x20 xc:green -orient RightTop {}"},
  };
  const char *extensions[] = {"tif", "tif", "tif", "tif", "tif", "tif", "tif", "tif", "tif",
                              "png", "png", "png", "png", "jpg", "jpg", "jpg", "jpg", "jpg"};
  mt::TempDir dir;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string path = dir.file(std::to_string(i) + "." + extensions[i]);
    ASSERT_TRUE(mt::run(header_case_command(cases[i], path))) << cases[i].name;
    expect_header_matches_decode(mt::read_bytes(path), cases[i].name);
  }
}

std::uint32_t le32_at(const std::vector<std::uint8_t> &b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// Points the last strip of a little-endian TIFF's first page past the end of the file.
bool move_last_strip_out(std::vector<std::uint8_t> &file) {
  if (file.size() < 8 || file[0] != 'I')
    return false;
  const std::size_t ifd = le32_at(file, 4);
  const std::size_t entries = file[ifd] | (file[ifd + 1] << 8);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t at = ifd + 2 + 12 * i;
    if ((file[at] | (file[at + 1] << 8)) != 273 || (file[at + 2] | (file[at + 3] << 8)) != 4)
      continue;
    const std::uint32_t count = le32_at(file, at + 4);
    const std::size_t last = count == 1 ? at + 8 : le32_at(file, at + 8) + 4 * (count - 1);
    for (int k = 0; k < 4; ++k)
      file[last + k] = 0xF0;
    return true;
  }
  return false;
}

TEST(ProbeImageHeader, TellsDataThatEndsEarlyAsTheDecodeDoes) {
  if (!mt::have_magick())
    GTEST_SKIP() << "ImageMagick is not installed";
  mt::TempDir dir;
  const std::string tif = dir.file("strips.tif");
  ASSERT_TRUE(mt::run("convert -size 64x64 plasma: -define tiff:rows-per-strip=8 -compress none '" +
                      tif + "'"));
  auto tiff = mt::read_bytes(tif);
  ASSERT_TRUE(move_last_strip_out(tiff));
  expect_header_matches_decode(tiff, "tiff with a strip past the end");
  EXPECT_EQ(probe_image_header(tiff)->warnings.size(), 1u);

  const std::string jpg = dir.file("cut.jpg");
  ASSERT_TRUE(mt::run("convert -size 64x64 plasma: '" + jpg + "'"));
  auto jpeg = mt::read_bytes(jpg);
  jpeg.resize(jpeg.size() * 2 / 3);
  expect_header_matches_decode(jpeg, "cut jpeg");
  EXPECT_EQ(probe_image_header(jpeg)->warnings.size(), 1u);
}

TEST(ProbeImageHeader, HandsBackWhatOnlyTheDecodeTells) {
  if (!mt::have_magick())
    GTEST_SKIP() << "ImageMagick is not installed";
  mt::TempDir dir;
  // A PNG cut inside its image data: the chunk list never reaches IEND.
  const std::string png = dir.file("cut.png");
  ASSERT_TRUE(mt::run("convert -size 64x64 plasma: '" + png + "'"));
  auto bytes = mt::read_bytes(png);
  bytes.resize(bytes.size() / 2);
  EXPECT_FALSE(probe_image_header(bytes));
  // EXIF behind the image data (it may turn the image) is the decode's to read.
  auto whole = mt::read_bytes(png);
  ASSERT_TRUE(probe_image_header(whole));
  const std::vector<std::uint8_t> exif = {0, 0, 0, 0, 'e', 'X', 'I', 'f', 0, 0, 0, 0};
  whole.insert(whole.end() - 12, exif.begin(), exif.end());
  EXPECT_FALSE(probe_image_header(whole));
  // Formats without a header read.
  const std::string bmp = dir.file("a.bmp");
  ASSERT_TRUE(mt::run("convert -size 4x4 xc:red '" + bmp + "'"));
  EXPECT_FALSE(probe_image_header(mt::read_bytes(bmp)));
  EXPECT_FALSE(probe_image_header(std::vector<std::uint8_t>{1, 2, 3}));
}

} // namespace
} // namespace codecs
