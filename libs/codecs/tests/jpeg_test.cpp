#include "codecs/decode.hpp"
#include "codecs/jpeg.hpp"
#include "codecs/save.hpp"

#include "exif_builder.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace codecs {
namespace {

using namespace codecs::testing;

std::vector<std::uint8_t> segment(std::uint8_t marker, const std::vector<std::uint8_t> &payload) {
  const std::size_t n = payload.size() + 2;
  std::vector<std::uint8_t> s = {0xFF, marker, static_cast<std::uint8_t>(n >> 8),
                                 static_cast<std::uint8_t>(n)};
  s.insert(s.end(), payload.begin(), payload.end());
  return s;
}

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<std::uint8_t> jfif(std::uint8_t units, std::uint16_t x, std::uint16_t y) {
  auto p = bytes(std::string_view("JFIF\0\1\2", 7));
  p.insert(p.end(), {units, static_cast<std::uint8_t>(x >> 8), static_cast<std::uint8_t>(x),
                     static_cast<std::uint8_t>(y >> 8), static_cast<std::uint8_t>(y), 0, 0});
  return p;
}

std::vector<std::uint8_t> icc(std::uint8_t seq, std::uint8_t count, std::string_view data) {
  auto p = bytes(std::string_view("ICC_PROFILE\0", 12));
  p.push_back(seq);
  p.push_back(count);
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

std::vector<std::uint8_t> stream(const std::vector<std::vector<std::uint8_t>> &segments) {
  std::vector<std::uint8_t> s = {0xFF, 0xD8};
  for (const auto &seg : segments)
    s.insert(s.end(), seg.begin(), seg.end());
  s.insert(s.end(), {0xFF, 0xD9});
  return s;
}

TEST(JpegMetadata, JfifDensityUnits) {
  auto cm = collect_jpeg_metadata(stream({segment(0xE0, jfif(2, 72, 72))}));
  ASSERT_TRUE(cm.jfif_density);
  EXPECT_NEAR(cm.jfif_density->x, 182.88, 1e-3);
  EXPECT_FALSE(collect_jpeg_metadata(stream({segment(0xE0, jfif(0, 72, 72))})).jfif_density);
  auto zero = collect_jpeg_metadata(
      stream({segment(0xE0, jfif(1, 300, 300)), segment(0xE0, jfif(1, 0, 72))}));
  EXPECT_EQ(zero.jfif_density, (Resolution{300, 300})); // the zero-density segment is ignored
}

TEST(JpegMetadata, FirstExifAndFirstValidXmp) {
  auto exif1 = bytes(std::string_view("Exif\0\0AAAA", 10));
  auto exif2 = bytes(std::string_view("Exif\0\0BBBB", 10));
  auto xmp_bad = bytes(std::string_view("http://ns.adobe.com/xap/1.0/\0\xff\xfe", 31));
  auto xmp_good = bytes(std::string_view("http://ns.adobe.com/xap/1.0/\0<x/>\0\0", 35));
  const auto file = stream({segment(0xE1, exif1), segment(0xE1, exif2), segment(0xE1, xmp_bad),
                            segment(0xE1, xmp_good)});
  auto info = collect_jpeg_metadata(file); // the EXIF block refers to the file's bytes
  ASSERT_TRUE(info.exif);
  EXPECT_EQ(std::vector<std::uint8_t>(info.exif->begin(), info.exif->end()), bytes("AAAA"));
  EXPECT_EQ(info.xmp, "<x/>");
}

TEST(JpegMetadata, IccChunkAssembly) {
  // The chunks refer to the file's bytes, so each file outlives its chunk list.
  const auto assemble = [](const std::vector<std::uint8_t> &file) {
    return assemble_icc_profile(collect_jpeg_metadata(file).icc_chunks);
  };
  const auto ordered =
      stream({segment(0xE2, icc(2, 2, "world")), segment(0xE2, icc(1, 2, "hello "))});
  EXPECT_EQ(assemble(ordered), bytes("hello world"));
  const auto gap = stream({segment(0xE2, icc(1, 3, "a")), segment(0xE2, icc(3, 3, "c"))});
  EXPECT_FALSE(assemble(gap));
  const auto disagree = stream({segment(0xE2, icc(1, 2, "a")), segment(0xE2, icc(2, 3, "b"))});
  EXPECT_FALSE(assemble(disagree));
  const auto single = stream({segment(0xE2, icc(2, 5, "only"))});
  EXPECT_EQ(assemble(single), bytes("only"));
}

std::vector<std::uint8_t> resolution_info(std::uint32_t x_fixed, std::uint32_t y_fixed) {
  std::vector<std::uint8_t> r = {'8', 'B', 'I', 'M', 0x03, 0xED, 0, 0, 0, 0, 0, 16};
  auto put = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
      r.push_back(static_cast<std::uint8_t>(v >> s));
  };
  put(x_fixed);
  put(0x00010001);
  put(y_fixed);
  put(0x00010001);
  return r;
}

TEST(JpegDecode, ResolutionSourcesInOrder) {
  FlatSamples s{SampleType::U8, std::vector<std::uint8_t>(8 * 8 * 3, 100)};
  const auto img = *new_flat_image(8, 8, ChannelLayout::Rgb, std::move(s));
  SaveOptions o;
  o.keep_metadata = false;
  auto plain = *save_image(img, ImageFormat::Jpeg, o);
  auto with = [&](std::vector<std::vector<std::uint8_t>> segs) {
    std::vector<std::uint8_t> f(plain.begin(), plain.begin() + 2);
    for (auto &seg : segs)
      f.insert(f.end(), seg.begin(), seg.end());
    f.insert(f.end(), plain.begin() + 2, plain.end());
    return decode_image(f, ImageFormat::Jpeg, {});
  };
  auto exif = bytes(std::string_view("Exif\0\0", 6));
  auto body =
      make_exif_body({{282, 5, 1, rational(300, 1, false)}, {283, 5, 1, rational(300, 1, false)}});
  exif.insert(exif.end(), body.begin(), body.end());
  auto exif_wins = with({segment(0xE0, jfif(1, 72, 72)), segment(0xE1, exif)});
  ASSERT_TRUE(exif_wins);
  EXPECT_EQ(exif_wins->metadata.resolution, (Resolution{300, 300}));
  auto ps = bytes(std::string_view("Photoshop 3.0\0", 14));
  auto irb = resolution_info(200u << 16, 200u << 16);
  ps.insert(ps.end(), irb.begin(), irb.end());
  auto irb_wins = with({segment(0xE0, jfif(1, 72, 72)), segment(0xE1, exif), segment(0xED, ps)});
  ASSERT_TRUE(irb_wins);
  EXPECT_EQ(irb_wins->metadata.resolution, (Resolution{200, 200}));
  EXPECT_TRUE(irb_wins->metadata.photoshop_resources);
}

TEST(JpegDecode, LimitsOnTheFrameHeader) {
  FlatSamples s{SampleType::U8, std::vector<std::uint8_t>(64 * 64, 9)};
  auto jpeg = *save_image(*new_flat_image(64, 64, ChannelLayout::Gray, std::move(s)),
                          ImageFormat::Jpeg, {});
  DecodeLimits tight;
  tight.max_pixels = 1000;
  EXPECT_THAT(decode_image(jpeg, ImageFormat::Jpeg, tight),
              testing_support::HasErrorText("limit exceeded: 4096 pixels exceed max 1000"));
}

TEST(JpegConvert, YcckToCmyk) {
  std::vector<std::uint8_t> px = {128, 128, 128, 0, 100, 150, 90, 200};
  convert_ycck_to_cmyk(px);
  EXPECT_EQ(px, (std::vector<std::uint8_t>{128, 128, 128, 255, 47, 120, 139, 55}));
}

TEST(JpegWrite, QualityDensityAndSegments) {
  FlatSamples s{SampleType::U8, std::vector<std::uint8_t>(16 * 16 * 3, 77)};
  auto img = *new_flat_image(16, 16, ChannelLayout::Rgb, std::move(s));
  img.metadata.resolution = Resolution{300.4f, 299.5f};
  img.metadata.exif = make_exif_body({{274, 3, 1, num(1, 2, false)}});
  img.metadata.xmp = "<x/>";
  auto jpeg = save_image(img, ImageFormat::Jpeg, {});
  ASSERT_TRUE(jpeg);
  auto info = collect_jpeg_metadata(*jpeg);
  EXPECT_EQ(info.jfif_density, (Resolution{300, 300}));
  ASSERT_TRUE(info.exif);
  EXPECT_EQ(info.xmp, "<x/>");
  // EXIF comes first among the APP1 segments.
  const std::string text(jpeg->begin(), jpeg->end());
  EXPECT_LT(text.find("Exif"), text.find("http://ns.adobe.com/xap/1.0/"));
  img.metadata.resolution = Resolution{0.5f, 300};
  auto fallback = collect_jpeg_metadata(*save_image(img, ImageFormat::Jpeg, {}));
  EXPECT_NE(fallback.jfif_density, (Resolution{1, 300}));
  SaveOptions q0;
  q0.jpeg_quality = 0;
  EXPECT_TRUE(save_image(img, ImageFormat::Jpeg, q0));
}

} // namespace
} // namespace codecs
