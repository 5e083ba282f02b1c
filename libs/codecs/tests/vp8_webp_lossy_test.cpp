// The lossy WebP container: chunk choice and order, padding, alpha, and libwebp decoding it.

#include "codecs/vp8_encoder.hpp"
#include "vp8_support.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <string>

namespace codecs {
namespace {

using namespace vp8_testing;
using testing_support::HasErrorText;

struct Chunk {
  std::string code;
  std::vector<std::uint8_t> payload;
};

std::uint32_t le32(const std::uint8_t *p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Splits a RIFF/WEBP file into its chunks, checking the lengths and pad bytes on the way.
std::vector<Chunk> chunks_of(const ByteBlock &file) {
  std::vector<Chunk> out;
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  EXPECT_EQ(le32(&file[4]), file.size() - 8);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "WEBP");
  std::size_t at = 12;
  while (at + 8 <= file.size()) {
    const std::uint32_t n = le32(&file[at + 4]);
    Chunk c{
        std::string(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 4),
        {}};
    c.payload.assign(file.begin() + static_cast<long>(at + 8),
                     file.begin() + static_cast<long>(at + 8 + n));
    if (n % 2) {
      EXPECT_EQ(file[at + 8 + n], 0) << c.code;
    }
    at += 8 + n + n % 2;
    out.push_back(std::move(c));
  }
  EXPECT_EQ(at, file.size());
  return out;
}

std::vector<std::string> codes(const std::vector<Chunk> &cs) {
  std::vector<std::string> out;
  for (const auto &c : cs)
    out.push_back(c.code);
  return out;
}

FlatImage rgba_image(std::uint32_t w, std::uint32_t h) {
  const Rgb rgb = make_image(Pattern::Gradient, w, h);
  std::vector<std::uint8_t> px;
  for (std::size_t i = 0; i < rgb.pixels.size(); i += 3)
    px.insert(px.end(), {rgb.pixels[i], rgb.pixels[i + 1], rgb.pixels[i + 2], 255});
  FlatImage img;
  img.width = w;
  img.height = h;
  img.layout = ChannelLayout::Rgba;
  img.samples = std::move(px);
  return img;
}

TEST(RiffChunk, OddPayloadGetsAnUncountedPadByte) {
  std::vector<std::uint8_t> out;
  const std::vector<std::uint8_t> payload = {1, 2, 3};
  write_riff_chunk(out, "ABCD", payload);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{'A', 'B', 'C', 'D', 3, 0, 0, 0, 1, 2, 3, 0}));
}

TEST(LossyWebP, OpaqueRgbaGivesTheSimpleForm) {
  const auto file = write_lossy_webp(rgba_image(20, 13), SaveOptions{});
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(codes(chunks_of(*file)), std::vector<std::string>{"VP8 "});
  EXPECT_TRUE(libwebp_rgb(*file, 20, 13).has_value());
}

TEST(LossyWebP, TranslucentPixelKeepsARawAlphaPlane) {
  FlatImage img = rgba_image(5, 3);
  img.samples[4 * 7 + 3] = 254;
  img.samples[4 * 8 + 3] = 0;
  const auto file = write_lossy_webp(img, SaveOptions{});
  ASSERT_TRUE(file.has_value());
  const auto cs = chunks_of(*file);
  ASSERT_EQ(codes(cs), (std::vector<std::string>{"VP8X", "ALPH", "VP8 "}));
  EXPECT_EQ(cs[0].payload, (std::vector<std::uint8_t>{0x10, 0, 0, 0, 4, 0, 0, 2, 0, 0}));
  ASSERT_EQ(cs[1].payload.size(), 1u + 15u);
  EXPECT_EQ(cs[1].payload[0], 0);
  int w = 0, h = 0;
  std::uint8_t *rgba = WebPDecodeRGBA(file->data(), file->size(), &w, &h);
  ASSERT_NE(rgba, nullptr);
  for (std::size_t i = 0; i < 15; ++i)
    EXPECT_EQ(rgba[4 * i + 3], img.samples[4 * i + 3]) << i;
  WebPFree(rgba);
}

TEST(LossyWebP, MetadataChunksFollowTheirOptions) {
  FlatImage img = rgba_image(1, 1);
  img.layout = ChannelLayout::Rgba;
  img.icc = ByteBlock{1, 2, 3};
  img.metadata.xmp = std::string("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
  img.metadata.exif = ByteBlock{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
  const auto all = write_lossy_webp(img, SaveOptions{});
  ASSERT_TRUE(all.has_value());
  const auto cs = chunks_of(*all);
  EXPECT_EQ(codes(cs), (std::vector<std::string>{"VP8X", "ICCP", "VP8 ", "EXIF", "XMP "}));
  EXPECT_EQ(cs[0].payload, (std::vector<std::uint8_t>{0x2c, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(cs[1].payload, (ByteBlock{1, 2, 3}));
  EXPECT_TRUE(libwebp_rgb(*all, 1, 1).has_value());

  SaveOptions bare;
  bare.embed_icc = false;
  bare.keep_metadata = false;
  const auto none = write_lossy_webp(img, bare);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(codes(chunks_of(*none)), std::vector<std::string>{"VP8 "});
}

TEST(LossyWebP, GreyImagesAreWrittenAsColour) {
  FlatImage grey;
  grey.width = 9;
  grey.height = 4;
  grey.layout = ChannelLayout::GrayA;
  for (int i = 0; i < 36; ++i)
    grey.samples.insert(grey.samples.end(), {static_cast<std::uint8_t>(7 * i), 100});
  const auto file = write_lossy_webp(grey, SaveOptions{});
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(codes(chunks_of(*file)), (std::vector<std::string>{"VP8X", "ALPH", "VP8 "}));
}

TEST(LossyWebP, RefusesSidesOutsideTheFrameLimits) {
  FlatImage wide = rgba_image(1, 1);
  wide.width = 16384;
  wide.samples.assign(16384 * 4, 255);
  EXPECT_THAT(write_lossy_webp(wide, SaveOptions{}),
              HasErrorText("WebP: encode failed: lossy WebP holds at most 16383 pixels per side"));
  FlatImage empty;
  empty.layout = ChannelLayout::Rgb;
  EXPECT_THAT(write_lossy_webp(empty, SaveOptions{}),
              HasErrorText("WebP: encode failed: VP8 frames are 1 to 16383 pixels per side"));
}

} // namespace
} // namespace codecs
