#include "codecs/save.hpp"

#include "support/expected_matchers.hpp"

#include <cstring>
#include <gtest/gtest.h>

namespace codecs {
namespace {

using testing_support::HasErrorText;
using K = SaveWarning::Kind;

FlatImage blank(std::uint32_t w, std::uint32_t h, ChannelLayout l, SampleType t,
                float value = 1.0f) {
  std::vector<float> v(std::size_t{w} * h * channel_count(l), value);
  return *flat_image_from_f32(w, h, l, t, v);
}

std::vector<K> kinds(const std::vector<SaveWarning> &ws) {
  std::vector<K> out;
  for (const auto &w : ws)
    out.push_back(w.kind);
  return out;
}

void set_f32(FlatImage &img, std::size_t index, float v) {
  std::memcpy(img.samples.data() + 4 * index, &v, 4);
}

TEST(SaveWarnings, EmptyImageAndRefusedFormats) {
  const auto empty = *new_flat_image(0, 0, ChannelLayout::Rgb, FlatSamples{});
  EXPECT_TRUE(save_warnings(empty, ImageFormat::Png, {}).empty());
  EXPECT_THAT(save_image(empty, ImageFormat::Png, {}),
              HasErrorText("invalid image: cannot encode an empty image"));
  const auto img = blank(2, 2, ChannelLayout::Rgb, SampleType::U8);
  const auto avif = save_warnings(img, ImageFormat::Avif, {});
  ASSERT_EQ(avif.size(), 1u);
  EXPECT_EQ(avif[0].display(), "AVIF cannot be written in this build");
  EXPECT_THAT(save_image(img, ImageFormat::Avif, {}),
              HasErrorText("Avif: encoding is not available in this build"));
}

TEST(SaveWarnings, DepthClippingAndAlpha) {
  auto f32 = blank(3, 1, ChannelLayout::Rgb, SampleType::F32, 0.5f);
  EXPECT_EQ(kinds(save_warnings(f32, ImageFormat::Png, {})), std::vector<K>{K::SampleReduced});
  EXPECT_EQ(save_warnings(f32, ImageFormat::Png, {})[0].display(),
            "32-bit float will be reduced to 16-bit");
  set_f32(f32, 4, 1.5f);
  EXPECT_EQ(kinds(save_warnings(f32, ImageFormat::Png, {})),
            (std::vector<K>{K::SampleReduced, K::ValuesClipped}));
  EXPECT_TRUE(save_warnings(f32, ImageFormat::Tiff, {}).empty()); // float kept as float

  auto u16 = blank(2, 2, ChannelLayout::Rgb, SampleType::U16);
  EXPECT_EQ(kinds(save_warnings(u16, ImageFormat::Jpeg, {})),
            (std::vector<K>{K::SampleReduced, K::Lossy}));

  auto rgba = blank(2, 2, ChannelLayout::Rgba, SampleType::U8);
  EXPECT_EQ(kinds(save_warnings(rgba, ImageFormat::Jpeg, {})), std::vector<K>{K::Lossy});
  rgba.samples[7] = 252; // alpha 0.99
  EXPECT_EQ(kinds(save_warnings(rgba, ImageFormat::Jpeg, {})),
            (std::vector<K>{K::AlphaDiscarded, K::Lossy}));
}

TEST(SaveWarnings, ColourFamiliesAndIcc) {
  auto cmyk = blank(2, 2, ChannelLayout::Cmyk, SampleType::U8, 0.2f);
  cmyk.icc = ByteBlock{1, 2, 3};
  const auto png = save_warnings(cmyk, ImageFormat::Png, {});
  EXPECT_EQ(kinds(png), (std::vector<K>{K::CmykConverted, K::IccDropped}));
  EXPECT_EQ(png[0].display(), "CMYK will be converted to Rgb (not colour-managed)");
  EXPECT_TRUE(save_warnings(cmyk, ImageFormat::Tiff, {}).empty());
  auto laba = blank(2, 2, ChannelLayout::LabA, SampleType::U8, 0.5f);
  EXPECT_EQ(kinds(save_warnings(laba, ImageFormat::Jpeg, {})),
            (std::vector<K>{K::AlphaDiscarded, K::LabConverted, K::Lossy}));
  SaveOptions lossy;
  lossy.webp_lossless = false;
  auto rgb = blank(2, 2, ChannelLayout::Rgb, SampleType::U8);
  EXPECT_EQ(kinds(save_warnings(rgb, ImageFormat::WebP, lossy)), std::vector<K>{K::Lossy});
  EXPECT_TRUE(save_warnings(rgb, ImageFormat::WebP, {}).empty());
}

TEST(SaveWarnings, MetadataOnlyWithKeepMetadata) {
  auto img = blank(2, 2, ChannelLayout::Rgb, SampleType::U8);
  img.metadata.exif = ByteBlock(70000, 0);
  img.metadata.resolution = Resolution{72, 72};
  img.metadata.text.push_back({"Title", "x"});
  const auto jpeg = save_warnings(img, ImageFormat::Jpeg, {});
  EXPECT_EQ(kinds(jpeg), (std::vector<K>{K::Lossy, K::BlockTooLarge, K::TextDropped}));
  EXPECT_EQ(jpeg[1].display(),
            "EXIF (70000 bytes) is too large for the format; it will be dropped");
  EXPECT_EQ(kinds(save_warnings(img, ImageFormat::WebP, {})),
            (std::vector<K>{K::ResolutionDropped, K::TextDropped}));
  SaveOptions bare;
  bare.keep_metadata = false;
  EXPECT_EQ(kinds(save_warnings(img, ImageFormat::Jpeg, bare)), std::vector<K>{K::Lossy});
  // The JPEG is still written, without the oversized block.
  EXPECT_TRUE(save_image(img, ImageFormat::Jpeg, {}));
}

TEST(SaveImage, SizeLimitsOfTheFormats) {
  auto wide = blank(16385, 1, ChannelLayout::Rgb, SampleType::U8);
  const auto w = save_warnings(wide, ImageFormat::WebP, {});
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w[0].display(), "image exceeds the format maximum of 16384x16384");
  EXPECT_THAT(save_image(wide, ImageFormat::WebP, {}),
              HasErrorText("WebP: encode failed: dimensions exceed 16384x16384"));
  auto icon = blank(257, 10, ChannelLayout::Rgba, SampleType::U8);
  EXPECT_EQ(save_warnings(icon, ImageFormat::Ico, {}).at(0).display(),
            "image exceeds the format maximum of 256x256");
  EXPECT_THAT(save_image(icon, ImageFormat::Ico, {}),
              HasErrorText("Ico: encode failed: dimensions exceed 256x256"));
  EXPECT_TRUE(
      save_image(blank(256, 256, ChannelLayout::Rgba, SampleType::U8), ImageFormat::Ico, {}));
}

TEST(EncodeTarget, FallbackRules) {
  using ST = SampleType;
  using CL = ChannelLayout;
  EXPECT_EQ(encode_target(ST::F16, CL::LabA, ImageFormat::Tiff, 255),
            std::make_pair(ST::U16, CL::LabA));
  EXPECT_EQ(encode_target(ST::F32, CL::GrayA, ImageFormat::Pnm, 255),
            std::make_pair(ST::F32, CL::Gray));
  EXPECT_EQ(encode_target(ST::U8, CL::CmykA, ImageFormat::Dpx, 255),
            std::make_pair(ST::U8, CL::Rgba));
  EXPECT_EQ(encode_target(ST::U8, CL::Gray, ImageFormat::Dpx, 1),
            std::make_pair(ST::U16, CL::Gray));
  EXPECT_EQ(encode_target(ST::U16, CL::GrayA, ImageFormat::Jpeg, 255),
            std::make_pair(ST::U8, CL::Gray));
  EXPECT_EQ(encode_target(ST::U8, CL::GrayA, ImageFormat::WebP, 255),
            std::make_pair(ST::U8, CL::Rgba));
  EXPECT_EQ(encode_target(ST::U8, CL::Rgb, ImageFormat::OpenExr, 255),
            std::make_pair(ST::F32, CL::Rgb));
  EXPECT_EQ(encode_target(ST::F32, CL::Rgba, ImageFormat::Png, 255),
            std::make_pair(ST::U16, CL::Rgba));
  EXPECT_EQ(encode_target(ST::U8, CL::LabA, ImageFormat::Gif, 255),
            std::make_pair(ST::U8, CL::Rgba));
}

} // namespace
} // namespace codecs
