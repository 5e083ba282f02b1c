// Truncated, corrupted and implausible files: every decode ends in an image or an error text,
// never a crash, a hang or a huge allocation.

#include "codecs/decode.hpp"
#include "codecs/jpeg.hpp"
#include "codecs/save.hpp"

#include "support/expected_matchers.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <zlib.h>

namespace codecs {
namespace {

using testing_support::HasErrorText;

FlatImage gradient(std::uint32_t w, std::uint32_t h, ChannelLayout layout, SampleType type) {
  FlatSamples s{type, std::vector<std::uint8_t>(std::size_t{w} * h * channel_count(layout) *
                                                bytes_per_sample(type))};
  for (std::size_t i = 0; i < s.bytes.size(); ++i)
    s.bytes[i] = static_cast<std::uint8_t>((i * 37) ^ (i >> 5));
  if (type == SampleType::F32)
    for (std::size_t i = 0; i + 4 <= s.bytes.size(); i += 4) {
      const float v = static_cast<float>(i % 97) / 97.0f;
      std::memcpy(s.bytes.data() + i, &v, 4);
    }
  return *new_flat_image(w, h, layout, std::move(s));
}

struct Encoded {
  std::string name;
  ImageFormat format;
  SaveOptions options;
  ChannelLayout layout;
  SampleType type;
};

void PrintTo(const Encoded &e, std::ostream *os) { *os << e.name; }

SaveOptions with(auto change) {
  SaveOptions o;
  change(o);
  return o;
}

class DamagedInput : public ::testing::TestWithParam<Encoded> {};

TEST_P(DamagedInput, CutAndFlippedFilesNeverCrash) {
  const Encoded &e = GetParam();
  auto file = save_image(gradient(37, 29, e.layout, e.type), e.format, e.options);
  ASSERT_TRUE(file) << file.error().display();
  DecodeLimits limits;
  limits.max_alloc = 64 << 20;
  ASSERT_TRUE(decode_image(*file, e.format, limits));
  const std::size_t n = file->size();
  for (std::size_t cut :
       {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{16},
        std::size_t{33}, n / 8, n / 4, n / 2, 3 * n / 4, n - 13, n - 1}) {
    std::vector<std::uint8_t> part(file->begin(), file->begin() + std::min(cut, n));
    auto out = decode_image(part, e.format, limits);
    if (!out) {
      EXPECT_FALSE(out.error().display().empty()) << "cut at " << cut;
    }
  }
  std::uint32_t seed = 12345;
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint8_t> bad = *file;
    for (int k = 0; k < 3; ++k) {
      seed = seed * 1103515245u + 12345u;
      bad[(seed >> 8) % n] ^= static_cast<std::uint8_t>(1u << ((seed >> 4) % 8));
    }
    auto out = decode_image(bad, e.format, limits);
    if (out) {
      EXPECT_EQ(out->samples.size(),
                std::size_t{out->width} * out->height * out->bytes_per_pixel());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, DamagedInput,
    ::testing::Values(
        Encoded{"png", ImageFormat::Png, {}, ChannelLayout::Rgba, SampleType::U8},
        Encoded{"png16_interlaced", ImageFormat::Png,
                with([](SaveOptions &o) { o.png_interlace = true; }), ChannelLayout::Rgb,
                SampleType::U16},
        Encoded{"jpeg", ImageFormat::Jpeg, {}, ChannelLayout::Rgb, SampleType::U8},
        Encoded{"jpeg_cmyk", ImageFormat::Jpeg, {}, ChannelLayout::Cmyk, SampleType::U8},
        Encoded{"tiff_lzw", ImageFormat::Tiff, with([](SaveOptions &o) { o.tiff_compression = 1; }),
                ChannelLayout::Rgb, SampleType::U16},
        Encoded{"tiff_deflate_float", ImageFormat::Tiff,
                with([](SaveOptions &o) { o.tiff_compression = 2; }), ChannelLayout::GrayA,
                SampleType::F32},
        Encoded{"tiff_packbits_lab", ImageFormat::Tiff,
                with([](SaveOptions &o) { o.tiff_compression = 3; }), ChannelLayout::Lab,
                SampleType::U8},
        Encoded{"bigtiff", ImageFormat::Tiff, with([](SaveOptions &o) { o.tiff_bigtiff = true; }),
                ChannelLayout::Cmyk, SampleType::U8},
        Encoded{"webp_lossless", ImageFormat::WebP, {}, ChannelLayout::Rgba, SampleType::U8}),
    [](const auto &test) { return test.param.name; });

std::vector<std::uint8_t> png_chunk(const char *type, const std::vector<std::uint8_t> &data) {
  std::vector<std::uint8_t> out;
  const auto len = static_cast<std::uint32_t>(data.size());
  for (int s = 24; s >= 0; s -= 8)
    out.push_back(static_cast<std::uint8_t>(len >> s));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(crc32(0, reinterpret_cast<const Bytef *>(type), 4), data.data(),
                          static_cast<uInt>(data.size()));
  for (int s = 24; s >= 0; s -= 8)
    out.push_back(static_cast<std::uint8_t>(crc >> s));
  return out;
}

std::vector<std::uint8_t> be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

TEST(ImplausibleSizes, SmallPngDeclaringAHugeImage) {
  std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> ihdr = be32(20000);
  auto h = be32(20000);
  ihdr.insert(ihdr.end(), h.begin(), h.end());
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  auto chunk = png_chunk("IHDR", ihdr);
  file.insert(file.end(), chunk.begin(), chunk.end());
  file.resize(100, 0);
  EXPECT_THAT(
      decode_image(file, ImageFormat::Png, DecodeLimits{}),
      HasErrorText("limit exceeded: a 100 byte file cannot hold 1600000000 bytes of image data"));
}

TEST(ImplausibleSizes, TiffDeclaringAHugeUncompressedPage) {
  // Classic little-endian TIFF, one strip, 50000 x 50000 RGB 8-bit, padded to 100000 bytes.
  std::vector<std::uint8_t> f(100000, 0);
  auto put16 = [&](std::size_t at, std::uint16_t v) { f[at] = v & 0xFF, f[at + 1] = v >> 8; };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  f[0] = f[1] = 'I';
  put16(2, 42);
  put32(4, 8);
  const std::uint16_t tags[][3] = {{256, 4, 0}, {257, 4, 0},     {258, 3, 8},
                                   {259, 3, 1}, {262, 3, 2},     {273, 4, 200},
                                   {277, 3, 3}, {278, 4, 50000}, {279, 4, 1000}};
  put16(8, std::size(tags));
  for (std::size_t i = 0; i < std::size(tags); ++i) {
    const std::size_t at = 10 + 12 * i;
    put16(at, tags[i][0]);
    put16(at + 2, tags[i][1]);
    put32(at + 4, 1);
    put32(at + 8, tags[i][0] <= 257 ? 50000 : tags[i][2]);
  }
  DecodeLimits roomy;
  roomy.max_pixels = 1ull << 33;
  roomy.max_alloc = 1ull << 40;
  EXPECT_THAT(
      decode_image(f, ImageFormat::Tiff, roomy),
      HasErrorText("Tiff: malformed data: a 100000 byte file cannot hold a 50000x50000 image"));
}

TEST(RefusedFormats, AvifHeifAndUnknownBytes) {
  EXPECT_THAT(decode_image({}, ImageFormat::Avif, DecodeLimits{}),
              HasErrorText("Avif: decoding is not available for this format"));
  EXPECT_THAT(decode_image({}, ImageFormat::Heif, DecodeLimits{}),
              HasErrorText("Heif: HEIC/HEIF support isn't included in this build of Sorvanta"));
  EXPECT_THAT(decode_detected(std::vector<std::uint8_t>(10, 0), DecodeLimits{}),
              HasErrorText("unrecognized image format"));
}

TEST(JpegStructure, EndsBeforeImageData) {
  EXPECT_THAT(scan_jpeg_structure(std::vector<std::uint8_t>{0xFF, 0xD8}),
              HasErrorText("Jpeg: malformed data: the file ends before any image data"));
  auto jpeg =
      save_image(gradient(16, 16, ChannelLayout::Rgb, SampleType::U8), ImageFormat::Jpeg, {});
  ASSERT_TRUE(jpeg);
  // Cut right after the scan header: no entropy-coded byte yet.
  std::size_t sos = 2;
  while (!((*jpeg)[sos] == 0xFF && (*jpeg)[sos + 1] == 0xDA))
    ++sos;
  const std::size_t header_end = sos + 2 + (((*jpeg)[sos + 2] << 8) | (*jpeg)[sos + 3]);
  std::vector<std::uint8_t> cut(jpeg->begin(), jpeg->begin() + header_end);
  EXPECT_THAT(decode_image(cut, ImageFormat::Jpeg, DecodeLimits{}),
              HasErrorText("Jpeg: malformed data: the file ends before any image data"));
  std::vector<std::uint8_t> some_data(jpeg->begin(), jpeg->begin() + header_end + 20);
  auto partial = decode_image(some_data, ImageFormat::Jpeg, DecodeLimits{});
  ASSERT_TRUE(partial) << partial.error().display();
  ASSERT_EQ(partial->warnings.size(), 1u);
  EXPECT_EQ(
      partial->warnings[0].display(),
      "JPEG data ends early (the file is truncated or damaged); part of the image is missing");
  auto whole = decode_image(*jpeg, ImageFormat::Jpeg, DecodeLimits{});
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->warnings.empty());
}

} // namespace
} // namespace codecs
