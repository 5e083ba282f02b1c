#include "codecs/encode_estimate.hpp"

#include "magick_support.hpp"

#include <gtest/gtest.h>

namespace codecs {
namespace {

using namespace codecs::testing;

TEST(JpegQuality, MatchesTheQualityImageMagickEncodedWith) {
  if (!have_magick())
    GTEST_SKIP() << "ImageMagick is not installed";
  TempDir dir;
  for (int quality : {10, 50, 75, 92, 100}) {
    const std::string path = dir.file("q.jpg");
    ASSERT_TRUE(
        run("convert -size 16x16 plasma: -quality " + std::to_string(quality) + " '" + path + "'"));
    EXPECT_EQ(estimate_jpeg_quality(read_bytes(path)), quality);
  }
  const std::string gray = dir.file("gray.jpg");
  ASSERT_TRUE(run("convert -size 16x16 gradient: -colorspace Gray -quality 60 '" + gray + "'"));
  EXPECT_EQ(estimate_jpeg_quality(read_bytes(gray)), 60); // luminance table alone
}

std::vector<std::uint8_t> jpeg_with_dqt(std::uint8_t pq_tq, std::uint8_t value) {
  std::vector<std::uint8_t> b = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 67, pq_tq};
  b.insert(b.end(), 64, value);
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

TEST(JpegQuality, GivesNothingWithoutALuminanceTable) {
  EXPECT_EQ(estimate_jpeg_quality(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xDA, 0, 2}),
            std::nullopt);
  EXPECT_EQ(estimate_jpeg_quality(jpeg_with_dqt(5, 1)), std::nullopt);
  EXPECT_EQ(estimate_jpeg_quality(std::vector<std::uint8_t>{0x89, 0x50, 0x4E}), std::nullopt);
  // All-ones tables are what quality 100 gives.
  EXPECT_EQ(estimate_jpeg_quality(jpeg_with_dqt(0, 1)), 100);
  auto cut = jpeg_with_dqt(0, 1);
  cut.resize(40);
  EXPECT_EQ(estimate_jpeg_quality(cut), std::nullopt);
}

} // namespace
} // namespace codecs
