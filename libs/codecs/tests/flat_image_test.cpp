#include "codecs/flat_image.hpp"

#include "support/expected_matchers.hpp"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace codecs {
namespace {

using testing_support::HasErrorText;
using testing_support::HasValue;

FlatImage u8_image(std::uint32_t w, std::uint32_t h, ChannelLayout l, std::vector<std::uint8_t> s) {
  return *new_flat_image(w, h, l, FlatSamples{SampleType::U8, std::move(s)});
}

std::uint16_t u16_at(const FlatImage &img, std::size_t i) {
  return static_cast<std::uint16_t>(img.samples[2 * i] | (img.samples[2 * i + 1] << 8));
}

TEST(NewFlatImage, BufferLengthMustMatch) {
  EXPECT_THAT(new_flat_image(2, 2, ChannelLayout::Rgb,
                             FlatSamples{SampleType::U8, std::vector<std::uint8_t>(11)}),
              HasErrorText("invalid image: buffer has 11 bytes, expected 12 for 2x2 Rgb U8"));
  EXPECT_THAT(new_flat_image(2, 2, ChannelLayout::Rgb,
                             FlatSamples{SampleType::U8, std::vector<std::uint8_t>(13)}),
              HasErrorText("invalid image: buffer has 13 bytes, expected 12 for 2x2 Rgb U8"));
  EXPECT_THAT(new_flat_image(0, 0, ChannelLayout::Rgb, FlatSamples{}), HasValue());
  EXPECT_THAT(new_flat_image(0xFFFFFFFF, 0xFFFFFFFF, ChannelLayout::CmykA,
                             FlatSamples{SampleType::F32, {}}),
              HasErrorText("invalid image: image size overflows usize"));
}

TEST(SampleConversion, IntegerRounding) {
  const std::vector<std::uint16_t> values = {65535, 32896, 128, 129};
  auto img = *flat_image_from_u16(4, 1, ChannelLayout::Gray, values);
  auto u8 = convert_flat_image(img, ChannelLayout::Gray, SampleType::U8);
  EXPECT_EQ(u8.samples, (std::vector<std::uint8_t>{255, 128, 0, 1}));
  auto back = convert_flat_image(u8_image(2, 1, ChannelLayout::Gray, {255, 1}), ChannelLayout::Gray,
                                 SampleType::U16);
  EXPECT_EQ(u16_at(back, 0), 65535);
  EXPECT_EQ(u16_at(back, 1), 257);
}

TEST(SampleConversion, FloatsToU8ClampAndRoundHalfUp) {
  const std::vector<float> v = {-0.2f, 1.7f, NAN, 0.5f};
  EXPECT_EQ(f32_to_sample_bytes(v, SampleType::U8), (std::vector<std::uint8_t>{0, 255, 0, 128}));
}

TEST(SampleConversion, HalfFloatsRoundTripSpecialValues) {
  struct Case {
    float value;
    std::uint16_t half;
  };
  const Case cases[] = {{0.0f, 0x0000},         {-0.0f, 0x8000},    {1.0f, 0x3C00},
                        {65504.0f, 0x7BFF},     {65520.0f, 0x7C00}, {-1e10f, 0xFC00},
                        {5.960464e-8f, 0x0001}, {2.9e-8f, 0x0000},  {6.097555e-5f, 0x03FF}};
  for (const auto &c : cases) {
    EXPECT_EQ(float_to_half(c.value), c.half) << c.value;
    if (c.half != 0x7C00 && c.half != 0xFC00 && c.value != 2.9e-8f) {
      EXPECT_NEAR(half_to_float(c.half), c.value, 1e-9f);
    }
  }
  EXPECT_TRUE(std::isnan(half_to_float(float_to_half(NAN))));
  EXPECT_EQ(float_to_half(1.0f + 1.0f / 2048), 0x3C00); // tie rounds to even
}

TEST(ConvertFlatImage, AlphaPaths) {
  auto rgba = convert_flat_image(u8_image(1, 1, ChannelLayout::Rgb, {1, 2, 3}), ChannelLayout::Rgba,
                                 SampleType::U8);
  EXPECT_EQ(rgba.samples, (std::vector<std::uint8_t>{1, 2, 3, 255}));
  auto gray = *flat_image_from_f32_samples(1, 1, ChannelLayout::Gray, std::vector<float>{0.25f});
  auto graya = convert_flat_image(gray, ChannelLayout::GrayA, SampleType::F32);
  EXPECT_EQ(sample_as_f32(graya, 1), 1.0f);
  const std::vector<std::uint16_t> px = {65535, 0, 0, 0};
  auto dropped = convert_flat_image(*flat_image_from_u16(1, 1, ChannelLayout::Rgba, px),
                                    ChannelLayout::Rgb, SampleType::U8);
  EXPECT_EQ(dropped.samples, (std::vector<std::uint8_t>{255, 0, 0})); // no compositing
}

// Images large enough to be copied in several bands on the pool: every pixel keeps its colour
// bytes and gets opaque alpha bytes, or loses its alpha bytes.
TEST(ConvertFlatImage, AlphaAddedOrDroppedOverManyBands) {
  for (const ChannelLayout colour : {ChannelLayout::Gray, ChannelLayout::Rgb})
    for (const SampleType type : {SampleType::U8, SampleType::U16, SampleType::F32}) {
      const std::uint32_t w = 301, h = 250;
      const std::size_t sb = bytes_per_sample(type), cb = channel_count(colour) * sb;
      std::vector<std::uint8_t> bytes(std::size_t{w} * h * cb);
      for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 131 >> 3);
      const FlatImage plain = *new_flat_image(w, h, colour, FlatSamples{type, bytes});
      const FlatImage added = convert_flat_image(plain, with_alpha(colour), type);
      const std::vector<std::uint8_t> opaque =
          type == SampleType::U8    ? std::vector<std::uint8_t>{0xFF}
          : type == SampleType::U16 ? std::vector<std::uint8_t>{0xFF, 0xFF}
                                    : std::vector<std::uint8_t>{0, 0, 0x80, 0x3F};
      ASSERT_EQ(added.samples.size(), std::size_t{w} * h * (cb + sb));
      for (std::size_t p = 0; p < std::size_t{w} * h; ++p) {
        ASSERT_EQ(std::memcmp(&added.samples[p * (cb + sb)], &bytes[p * cb], cb), 0) << p;
        ASSERT_EQ(std::memcmp(&added.samples[p * (cb + sb) + cb], opaque.data(), sb), 0) << p;
      }
      if (!is_integer(type))
        continue;
      const FlatImage dropped = convert_flat_image(added, colour, type);
      EXPECT_TRUE(dropped.samples == bytes);
    }
}

TEST(ConvertFlatImage, ColourFamilies) {
  auto red = u8_image(1, 1, ChannelLayout::Rgb, {255, 0, 0});
  EXPECT_EQ(convert_flat_image(red, ChannelLayout::Gray, SampleType::U8).samples[0], 54);
  auto cmyk = u8_image(2, 1, ChannelLayout::Cmyk, {0, 0, 0, 255, 255, 0, 0, 0});
  EXPECT_EQ(convert_flat_image(cmyk, ChannelLayout::Rgb, SampleType::U8).samples,
            (std::vector<std::uint8_t>{0, 0, 0, 0, 255, 255}));
  auto bw = u8_image(2, 1, ChannelLayout::Rgb, {255, 255, 255, 0, 0, 0});
  EXPECT_EQ(convert_flat_image(bw, ChannelLayout::Cmyk, SampleType::U8).samples,
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 255}));
  auto lab = *flat_image_from_f32_samples(1, 1, ChannelLayout::Lab,
                                          std::vector<float>{1.0f, 128 / 255.0f, 128 / 255.0f});
  auto white = convert_flat_image(lab, ChannelLayout::Rgb, SampleType::U8);
  for (auto v : white.samples)
    EXPECT_GE(v, 254);
}

TEST(ConvertFlatImage, IccFollowsTheColourFamily) {
  auto rgb = u8_image(1, 1, ChannelLayout::Rgb, {1, 2, 3});
  rgb.icc = ByteBlock{1, 2, 3};
  rgb.metadata.xmp = "packet";
  EXPECT_FALSE(convert_flat_image(rgb, ChannelLayout::Gray, SampleType::U8).icc);
  auto wide = convert_flat_image(rgb, ChannelLayout::Rgba, SampleType::U16);
  EXPECT_EQ(wide.icc, rgb.icc);
  EXPECT_EQ(wide.metadata.xmp, rgb.metadata.xmp);
  EXPECT_EQ(u16_at(wide, 3), 65535);
}

} // namespace
} // namespace codecs
