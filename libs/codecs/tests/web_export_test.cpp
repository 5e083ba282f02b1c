// Web export writers: GIF structure and LZW codes, animation blocks, WBMP integers and bits;
// the files read back through our GIF reader.

#include "codecs/decode.hpp"
#include "codecs/gif.hpp"
#include "codecs/web_export.hpp"

#include "support/expected_matchers.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace codecs {
namespace {

using testing_support::HasErrorText;
using V = std::vector<std::uint8_t>;

TEST(WebGif, SpacerImage) {
  auto gif = write_gif(1, 1, V{0}, V{9, 9, 9}, true, 0, false);
  ASSERT_TRUE(gif);
  const V expected = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 9, 9, 9, 0, 0, 0, 0x21,
                      0xF9, 4, 1, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,
                      // min code size 2; codes 4, 0, 5 in 3 bits: 100 000 101 -> 0x04 0x01
                      2, 2, 0x44, 0x01, 0, 0x3B};
  EXPECT_EQ(*gif, expected);
  auto back = decode_image(*gif, ImageFormat::Gif, {});
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(back->samples, (V{0, 0, 0, 0}));
}

TEST(WebGif, TableSizesAndRefusals) {
  for (auto [entries, bits] : {std::pair{128, 7}, {129, 8}, {2, 1}, {3, 2}}) {
    V palette(3 * entries, 1);
    auto gif = write_gif(1, 1, V{0}, palette, false, 0, false);
    ASSERT_TRUE(gif);
    EXPECT_EQ((*gif)[10], 0x80 | (bits - 1) << 4 | (bits - 1)) << entries;
  }
  EXPECT_THAT(
      write_gif(1, 1, V{5}, V(15, 0), false, 0, false),
      HasErrorText("invalid image: palette must have 1..=256 entries covering every index"));
  EXPECT_THAT(write_gif(2, 1, V{0}, V(3, 0), false, 0, false),
              HasErrorText("invalid image: GIF size must be 1..=65535 and match the index data"));
}

TEST(WebGif, InterlacedRowsAndLongStreamsReadBack) {
  // 10 rows of 40 pixels, each row its own index; 200 colours so the table fills and clears.
  const std::uint32_t w = 300, h = 10;
  V indices(w * h);
  for (std::size_t i = 0; i < indices.size(); ++i)
    indices[i] = static_cast<std::uint8_t>((i * 7 + i / 13) % 200);
  V palette(600);
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = static_cast<std::uint8_t>(i);
  for (bool interlace : {false, true}) {
    auto gif = write_gif(w, h, indices, palette, false, 0, interlace);
    ASSERT_TRUE(gif);
    auto back = decode_image(*gif, ImageFormat::Gif, {});
    ASSERT_TRUE(back) << back.error().display();
    for (std::size_t i = 0; i < indices.size(); ++i)
      ASSERT_EQ(back->samples[4 * i], palette[3 * indices[i]]) << i << " interlace " << interlace;
  }
}

TEST(WebGif, LzwClearsWhenTheTableIsFull) {
  // Distinct pairs fill codes 258..4095 with m = 8, then a clear code restarts at 9 bits.
  V input;
  for (int a = 0; a < 256 && input.size() < 20000; ++a)
    for (int b = 0; b < 256 && input.size() < 20000; ++b)
      input.insert(input.end(), {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)});
  auto gif =
      write_gif(static_cast<std::uint32_t>(input.size()), 1, input, V(768, 3), false, 0, false);
  ASSERT_TRUE(gif);
  auto back = decode_image(*gif, ImageFormat::Gif, {});
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(back->width, input.size());
  EXPECT_EQ(lzw_encode_gif({}, 2), (V{0x2C})); // clear 4, end 5 at 3 bits: 100 101
}

TEST(WebGif, AnimationBlocks) {
  std::vector<IndexedGifFrame> frames = {{V{0, 1}, V{1, 2, 3, 4, 5, 6}, 1, 7},
                                         {V{1, 1}, V{7, 8, 9, 10, 11, 12}, std::nullopt, 9}};
  auto gif = write_animated_gif(2, 1, frames, true);
  ASSERT_TRUE(gif);
  const std::string text(gif->begin(), gif->end());
  EXPECT_EQ(text.find("NETSCAPE2.0"), text.rfind("NETSCAPE2.0"));
  EXPECT_LT(text.find("NETSCAPE2.0"), text.find('\x2C'));
  EXPECT_NE(text.find(std::string("\x21\xF9\x04\x09\x07\x00\x01\x00", 8)), std::string::npos);
  EXPECT_NE(text.find(std::string("\x21\xF9\x04\x04\x09\x00\x00\x00", 8)), std::string::npos);
  auto decoded = decode_gif_frames(*gif, {});
  ASSERT_TRUE(decoded) << decoded.error().display();
  ASSERT_EQ(decoded->size(), 2u);
  EXPECT_EQ((*decoded)[0].image.samples, (V{1, 2, 3, 255, 0, 0, 0, 0}));
  EXPECT_EQ((*decoded)[1].image.samples, (V{10, 11, 12, 255, 10, 11, 12, 255}));
  EXPECT_EQ((*decoded)[1].delay_ms, 90u);
  frames[1].indices = {2, 0};
  EXPECT_THAT(write_animated_gif(2, 1, frames, false),
              HasErrorText("invalid image: every frame's palette must have 1..=256 entries "
                           "covering its indices"));
  EXPECT_THAT(write_animated_gif(2, 1, {}, false),
              HasErrorText("invalid image: an animated GIF needs at least one frame"));
  EXPECT_THAT(write_animated_gif(0, 1, frames, false),
              HasErrorText("invalid image: GIF size must be 1..=65535"));
}

TEST(Wbmp, IntegersAndRows) {
  for (auto [value, bytes] :
       {std::pair{127u, V{0x7F}}, {128u, V{0x81, 0x00}}, {300u, V{0x82, 0x2C}}}) {
    V out;
    push_wbmp_uint(out, value);
    EXPECT_EQ(out, bytes) << value;
  }
  V pixels(9 * 2, 0);
  pixels[0] = pixels[8] = pixels[9 + 1] = 255;
  auto wbmp = write_wbmp(9, 2, pixels);
  ASSERT_TRUE(wbmp);
  EXPECT_EQ(*wbmp, (V{0, 0, 9, 2, 0x80, 0x80, 0x40, 0x00}));
  EXPECT_THAT(write_wbmp(9, 2, V(17)),
              HasErrorText("invalid image: WBMP size must match the pixel data"));
}

} // namespace
} // namespace codecs

namespace codecs {
namespace {

// The component sampling factors of the first SOF segment.
std::vector<int> sampling(const ByteBlock &jpeg) {
  for (std::size_t i = 2; i + 4 < jpeg.size();) {
    const std::uint8_t marker = jpeg[i + 1];
    const std::size_t len = (jpeg[i + 2] << 8) | jpeg[i + 3];
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      std::vector<int> f;
      for (int c = 0; c < jpeg[i + 9]; ++c)
        f.push_back(jpeg[i + 11 + 3 * c]);
      return f;
    }
    i += 2 + len;
  }
  return {};
}

TEST(WebJpeg, QualityChromaAndDensity) {
  const V rgb(16 * 16 * 3, 128);
  WebJpegOptions o;
  o.quality = 50;
  EXPECT_EQ(sampling(*write_web_jpeg(16, 16, rgb, o)), (std::vector<int>{0x22, 0x11, 0x11}));
  o.quality = 51;
  EXPECT_EQ(sampling(*write_web_jpeg(16, 16, rgb, o)), (std::vector<int>{0x11, 0x11, 0x11}));
  o.quality = 0;
  o.density_dpi = 0.5f;
  auto low = write_web_jpeg(16, 16, rgb, o);
  ASSERT_TRUE(low);
  EXPECT_EQ((*low)[13], 0); // JFIF density unit: none
  o.density_dpi = 299.6f;
  o.progressive = true;
  auto dense = write_web_jpeg(16, 16, rgb, o);
  ASSERT_TRUE(dense);
  EXPECT_EQ((*dense)[13], 1);
  EXPECT_EQ(((*dense)[14] << 8) | (*dense)[15], 300);
  EXPECT_THAT(write_web_jpeg(65536, 1, V(65536 * 3), {}),
              HasErrorText("Jpeg: encode failed: JPEG dimensions are limited to 65535"));
  EXPECT_THAT(write_web_jpeg(2, 2, V(11), {}),
              HasErrorText("invalid image: RGB data does not match the size"));
  auto back = decode_image(*dense, ImageFormat::Jpeg, {});
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(back->width, 16u);
}

} // namespace
} // namespace codecs
