// Targa writing: packet boundaries of the run-length coder, header fields, footer and limits.

#include "codecs/decode.hpp"
#include "codecs/tga.hpp"

#include "support/expected_matchers.hpp"

#include <cstring>
#include <gtest/gtest.h>

namespace codecs {
namespace {

using testing_support::HasErrorText;

FlatImage gray_row(const std::vector<std::uint8_t> &pixels, std::uint32_t height = 1) {
  std::vector<std::uint8_t> s;
  for (std::uint32_t y = 0; y < height; ++y)
    s.insert(s.end(), pixels.begin(), pixels.end());
  return *new_flat_image(static_cast<std::uint32_t>(pixels.size()), height, ChannelLayout::Gray,
                         {SampleType::U8, s});
}

// The packet bytes between the header and the footer.
std::vector<std::uint8_t> packets(const ByteBlock &file) {
  return {file.begin() + 18, file.end() - 26};
}

TEST(TgaWrite, RunLengthPackets) {
  using V = std::vector<std::uint8_t>;
  auto rle = [](const V &row) { return packets(*encode_tga(gray_row(row))); };
  EXPECT_EQ(rle(V(300, 9)), (V{0xFF, 9, 0xFF, 9, 0xAB, 9}));
  EXPECT_EQ(rle(V{1, 2, 2, 3}), (V{0x00, 1, 0x81, 2, 0x00, 3}));
  V distinct(130);
  for (std::size_t i = 0; i < distinct.size(); ++i)
    distinct[i] = static_cast<std::uint8_t>(i);
  const V out = rle(distinct);
  ASSERT_EQ(out.size(), 1 + 128 + 1 + 2u);
  EXPECT_EQ(out[0], 0x7F);
  EXPECT_EQ(out[129], 0x01);
  // Raw pixels stop before a pair that opens a run.
  EXPECT_EQ(rle(V{1, 2, 3, 3, 3}), (V{0x01, 1, 2, 0x82, 3}));
  // One pixel per row: one raw packet per row, rows never merged.
  EXPECT_EQ(packets(*encode_tga(gray_row({5}, 3))), (V{0, 5, 0, 5, 0, 5}));
}

TEST(TgaWrite, HeaderFooterAndOrigin) {
  auto ga = encode_tga(*new_flat_image(1, 1, ChannelLayout::GrayA, {SampleType::U8, {1, 2}}));
  ASSERT_TRUE(ga);
  EXPECT_EQ((*ga)[2], 11);
  EXPECT_EQ((*ga)[16], 16);
  EXPECT_EQ((*ga)[17], 8);
  // Two rows of RGB: the bottom row comes first, in B, G, R order.
  auto rgb =
      encode_tga(*new_flat_image(1, 2, ChannelLayout::Rgb, {SampleType::U8, {1, 2, 3, 4, 5, 6}}));
  ASSERT_TRUE(rgb);
  EXPECT_EQ((*rgb)[2], 10);
  EXPECT_EQ((*rgb)[16], 24);
  EXPECT_EQ((*rgb)[17], 0);
  EXPECT_EQ(packets(*rgb), (std::vector<std::uint8_t>{0, 6, 5, 4, 0, 3, 2, 1}));
  const std::string tail(rgb->end() - 18, rgb->end());
  EXPECT_EQ(tail, std::string("TRUEVISION-XFILE.\0", 18));
  auto back = decode_image(*rgb, ImageFormat::Tga, {});
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(back->samples, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(TgaWrite, Refusals) {
  auto wide = [](std::uint32_t w) {
    return new_flat_image(w, 1, ChannelLayout::Rgba,
                          {SampleType::U8, std::vector<std::uint8_t>(std::size_t{w} * 4)});
  };
  EXPECT_TRUE(encode_tga(*wide(65535)));
  EXPECT_THAT(encode_tga(*wide(65536)),
              HasErrorText("Tga: encode failed: dimensions exceed 65535x65535: 65536x1"));
  EXPECT_THAT(encode_tga(*new_flat_image(1, 1, ChannelLayout::Gray, {SampleType::U16, {0, 0}})),
              HasErrorText("Tga: encode failed: U16 samples (Targa stores 8 bits)"));
  EXPECT_THAT(
      encode_tga(*new_flat_image(1, 1, ChannelLayout::Cmyk, {SampleType::U8, {0, 0, 0, 0}})),
      HasErrorText("Tga: encode failed: no Targa layout for Cmyk"));
  FlatImage broken = gray_row({1, 2});
  broken.samples.pop_back();
  EXPECT_THAT(encode_tga(broken), HasErrorText("invalid image: buffer size mismatch"));
}

} // namespace
} // namespace codecs
