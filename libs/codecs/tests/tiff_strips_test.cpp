// TIFF files of several strips (the last one short) for every compression and integer and
// float samples: our reader and ImageMagick both read back what was written.

#include "codecs/decode.hpp"
#include "codecs/save.hpp"

#include "magick_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace codecs {
namespace {

using namespace codecs::testing;

std::string magick_field(const std::string &path, const std::string &field) {
  const std::string command = "identify -format '" + field + "' '" + path + "' 2>/dev/null";
  std::FILE *pipe = popen(command.c_str(), "r");
  if (!pipe)
    return {};
  char buffer[128] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
  pclose(pipe);
  return std::string(buffer, n);
}

TEST(TiffStrips, SeveralStripsForEveryCompression) {
  // 1100 x 311 RGB: 6600 bytes a row at 16 bits, so strips of 151 rows, the last of 9.
  constexpr std::uint32_t w = 1100, h = 311;
  std::vector<float> v(std::size_t{w} * h * 3);
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = 0.5f + 0.45f * std::sin(0.01f * static_cast<float>(i % 3301) + 0.3f * (i / 3300));
  TempDir dir;
  for (SampleType type : {SampleType::U8, SampleType::U16, SampleType::F32}) {
    const FlatImage image = *flat_image_from_f32(w, h, ChannelLayout::Rgb, type, v);
    const std::size_t row_bytes = std::size_t{w} * image.bytes_per_pixel();
    for (std::uint8_t compression : {0, 1, 2, 3}) {
      SCOPED_TRACE(::testing::Message()
                   << sample_type_name(type) << ", compression " << int{compression});
      SaveOptions o;
      o.tiff_compression = compression;
      const auto file = save_image(image, ImageFormat::Tiff, o);
      ASSERT_TRUE(file) << file.error().display();
      const auto back = decode_image(*file, ImageFormat::Tiff, DecodeLimits{});
      ASSERT_TRUE(back) << back.error().display();
      EXPECT_EQ(back->samples, image.samples);
      if (compression == 0) { // the strips as stored, after the header
        EXPECT_GE(file->size(), image.samples.size() + 8);
      }
      if (!have_magick())
        continue;
      const std::string path = dir.file("strips.tif");
      write_bytes(path, *file);
      const std::string rows = compression == 3 ? "1" : std::to_string(1'000'000 / row_bytes);
      EXPECT_EQ(magick_field(path, "%[tiff:rows-per-strip]"), rows);
      if (type != SampleType::F32) { // ImageMagick scales float TIFF samples its own way
        EXPECT_LE(max_difference(magick_rgba16(dir, path), as_rgba16(image)), 0);
      }
    }
  }
}

} // namespace
} // namespace codecs
