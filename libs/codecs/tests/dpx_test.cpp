#include "codecs/decode.hpp"
#include "codecs/dpx.hpp"
#include "codecs/save.hpp"

#include "magick_support.hpp"
#include "support/expected_matchers.hpp"

#include <bit>
#include <cstring>
#include <gtest/gtest.h>

namespace codecs {
namespace {

using testing_support::HasErrorText;
using testing_support::HasValue;

struct DpxSpec {
  bool little_endian = false;
  std::uint32_t width = 2;
  std::uint32_t height = 1;
  std::uint16_t elements = 1;
  std::uint8_t descriptor = 50;
  std::uint8_t transfer = 255;
  std::uint8_t colorimetric = 255;
  std::uint8_t bits = 10;
  std::uint16_t packing = 1;
  std::uint32_t element_offset = 2048;
  std::uint32_t padding = 0;
};

class DpxFile {
public:
  explicit DpxFile(const DpxSpec &s) : little_(s.little_endian), bytes_(2048, 0) {
    std::memcpy(bytes_.data(), little_ ? "XPDS" : "SDPX", 4);
    u32(4, 2048);
    u32(28, 0);
    u16(770, s.elements);
    u32(772, s.width);
    u32(776, s.height);
    u32(808, s.element_offset);
    u32(812, s.padding);
    bytes_[800] = s.descriptor;
    bytes_[801] = s.transfer;
    bytes_[802] = s.colorimetric;
    bytes_[803] = s.bits;
    u16(804, s.packing);
  }
  void u32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes_[at + (little_ ? i : 3 - i)] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  void u16(std::size_t at, std::uint16_t v) {
    for (int i = 0; i < 2; ++i)
      bytes_[at + (little_ ? i : 1 - i)] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  void text(std::size_t at, const std::string &t) {
    std::memcpy(bytes_.data() + at, t.data(), t.size());
  }
  void word(std::uint32_t v) {
    bytes_.resize(bytes_.size() + 4);
    u32(bytes_.size() - 4, v);
  }
  void raw(std::vector<std::uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  std::vector<std::uint8_t> &bytes() { return bytes_; }

private:
  bool little_;
  std::vector<std::uint8_t> bytes_;
};

std::uint32_t method_a(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  return a << 22 | b << 12 | c << 2;
}

std::vector<std::uint16_t> u16_samples(const FlatImage &image) {
  std::vector<std::uint16_t> out(image.samples.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::uint16_t>(image.samples[2 * i] | (image.samples[2 * i + 1] << 8));
  return out;
}

CodecResult<FlatImage> decode(const std::vector<std::uint8_t> &bytes,
                              ImageFormat format = ImageFormat::Dpx) {
  return decode_image(bytes, format, {});
}

TEST(DpxDecode, TenBitFilledWordsInBothByteOrders) {
  for (bool little : {false, true}) {
    DpxFile f({.little_endian = little});
    f.word(method_a(1023, 512, 0));
    f.word(method_a(1, 2, 3));
    auto image = decode(f.bytes());
    ASSERT_THAT(image, HasValue());
    EXPECT_EQ(image->layout, ChannelLayout::Rgb);
    EXPECT_EQ(image->sample_type, SampleType::U16);
    EXPECT_EQ(u16_samples(*image), (std::vector<std::uint16_t>{65535, 32800, 0, 64, 128, 192}))
        << little;
    EXPECT_TRUE(image->warnings.empty());
  }
}

TEST(DpxDecode, RowGeometry) {
  EXPECT_EQ(dpx_row_bytes(1920 * 3, 10, 1).value(), 7680u);
  EXPECT_EQ(dpx_row_bytes(5, 12, 1).value(), 12u);
  EXPECT_EQ(dpx_row_bytes(5, 10, 0).value(), 8u);
  EXPECT_EQ(dpx_row_bytes(9, 8, 0).value(), 12u);
  EXPECT_THAT(dpx_row_bytes(~0ull, 16, 0), HasErrorText("limit exceeded: image too large"));

  // Method B puts the three samples in the low 30 bits.
  const std::vector<std::uint8_t> word = {0x3F, 0xF0, 0x04, 0x03};
  std::vector<std::uint16_t> out(3);
  ASSERT_TRUE(dpx_unpack_row(word, false, 10, 2, out).has_value());
  EXPECT_EQ(out, (std::vector<std::uint16_t>{1023, 1, 3}));
  // Packed 10-bit fields run across word boundaries.
  const std::vector<std::uint8_t> packed = {0xFF, 0xC0, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
  out.assign(4, 0);
  ASSERT_TRUE(dpx_unpack_row(packed, false, 10, 0, out).has_value());
  EXPECT_EQ(out, (std::vector<std::uint16_t>{1023, 0, 0, 1}));
  EXPECT_THAT(dpx_unpack_row(std::span(packed).first(5), false, 10, 0, out),
              HasErrorText("Dpx: malformed data: truncated image data"));
}

TEST(DpxDecode, FallsBackToTheFileHeaderDataOffset) {
  for (std::uint32_t offset : {0u, 0xFFFFFFFFu}) {
    DpxFile f({.width = 1, .element_offset = offset});
    f.word(method_a(4, 5, 6));
    auto image = decode(f.bytes());
    ASSERT_THAT(image, HasValue());
    EXPECT_EQ(u16_samples(*image), (std::vector<std::uint16_t>{256, 320, 384}));
  }
}

TEST(DpxDecode, EightBitRowsAreWordPaddedOnlyWhenTheFileHoldsThem) {
  DpxFile tight({.width = 3, .height = 2, .bits = 8, .packing = 0});
  tight.raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
  auto a = decode(tight.bytes());
  ASSERT_THAT(a, HasValue());
  EXPECT_EQ(a->samples[9], 10);

  DpxFile padded({.width = 3, .height = 2, .bits = 8, .packing = 0});
  padded.raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0});
  auto b = decode(padded.bytes());
  ASSERT_THAT(b, HasValue());
  EXPECT_EQ(b->sample_type, SampleType::U8);
  EXPECT_EQ(b->samples[9], 10);
  EXPECT_EQ(b->samples[17], 18);
}

TEST(DpxDecode, WarningsAndHeaderText) {
  DpxFile f({.width = 1, .elements = 2, .transfer = 2});
  f.text(160, "  my creator\x01  ");
  f.text(260, "proj");
  f.u32(28, 384);
  f.u32(1712, 7);
  f.u32(1724, std::bit_cast<std::uint32_t>(23.976f));
  f.u32(1920, 0x01020304);
  f.word(method_a(1, 2, 3));
  auto image = decode(f.bytes());
  ASSERT_THAT(image, HasValue());
  ASSERT_EQ(image->warnings.size(), 2u);
  EXPECT_EQ(image->warnings[0].display(), "only the first of 2 image elements was imported");
  EXPECT_EQ(image->warnings[1].display(),
            "DPX transfer characteristic: linear (2), colorimetric: undefined (255); the code "
            "values were imported as stored, without a colour transform");
  EXPECT_EQ(image->metadata.text, (std::vector<TextEntry>{{"DPX:Creator", "my creator"},
                                                          {"DPX:Project", "proj"},
                                                          {"DPX:Transfer", "2"},
                                                          {"DPX:FramePosition", "7"},
                                                          {"DPX:FrameRate", "23.976"},
                                                          {"DPX:TimeCode", "01:02:03:04"}}));
}

TEST(DpxDecode, RefusesWhatItCannotRead) {
  struct Case {
    std::string name;
    DpxSpec spec;
    std::size_t cut; // 0 keeps the whole file
    std::string error;
  };
  const Case cases[] = {
      {"descriptor",
       {.descriptor = 100},
       0,
       "Dpx: descriptor 100 is not supported (only 6 luma, 50 RGB and 51 RGBA)"},
      {"bits", {.bits = 32}, 0, "Dpx: bit size 32 is not supported (only 8, 10, 12 and 16)"},
      {"packing", {.bits = 12, .packing = 2}, 0, "Dpx: packing 2 is not supported at 12 bits"},
      {"elements", {.elements = 9}, 0, "Dpx: malformed data: invalid number of image elements 9"},
      {"offset",
       {.element_offset = 99999},
       0,
       "Dpx: malformed data: the image data offset is past the end of the file"},
      {"short_data", {.width = 3}, 0, "Dpx: malformed data: truncated image data"},
      {"short_header", {}, 800, "Dpx: malformed data: the header ends before image element 1"},
      {"no_count", {}, 771, "Dpx: malformed data: the header ends before the element count"},
      {"zero", {.width = 0}, 0, "invalid image: zero-sized image 0x1"},
  };
  for (const Case &c : cases) {
    DpxFile f(c.spec);
    f.word(method_a(1, 2, 3));
    if (c.cut)
      f.bytes().resize(c.cut);
    EXPECT_THAT(decode(f.bytes()), HasErrorText(c.error)) << c.name;
  }
  EXPECT_THAT(decode({'S', 'D', 'P'}),
              HasErrorText("Dpx: malformed data: missing SDPX/XPDS magic number"));
}

std::vector<std::uint8_t> cineon(std::uint8_t channels, std::uint8_t bits, std::uint32_t width,
                                 std::vector<std::uint32_t> words) {
  std::vector<std::uint8_t> b(1024, 0);
  const auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  put(0, 0x802A5FD7);
  put(4, 1024);
  b[193] = channels;
  b[198] = bits;
  put(200, width);
  put(204, 1);
  for (std::uint32_t w : words) {
    b.resize(b.size() + 4);
    put(b.size() - 4, w);
  }
  return b;
}

TEST(CineonDecode, TenBitLumaAndRgb) {
  auto gray =
      decode(cineon(1, 10, 4, {method_a(1023, 0, 512), method_a(1, 0, 0)}), ImageFormat::Cineon);
  ASSERT_THAT(gray, HasValue());
  EXPECT_EQ(gray->layout, ChannelLayout::Gray);
  EXPECT_EQ(u16_samples(*gray), (std::vector<std::uint16_t>{65535, 0, 32800, 64}));

  struct Case {
    std::vector<std::uint8_t> file;
    std::string error;
  };
  std::vector<std::uint8_t> swapped = cineon(1, 10, 1, {0});
  std::reverse(swapped.begin(), swapped.begin() + 4);
  for (const Case &c : {
           Case{swapped, "Dpx: malformed data: missing the Cineon magic number (802A5FD7)"},
           Case{cineon(1, 8, 1, {0}), "Dpx: 8-bit samples (Cineon frames are 10-bit)"},
           Case{cineon(4, 10, 1, {0}), "Dpx: 4 channels (Cineon frames have 1 or 3)"},
           Case{cineon(3, 10, 2, {0}), "Dpx: malformed data: truncated image data"},
       })
    EXPECT_THAT(decode(c.file, ImageFormat::Cineon), HasErrorText(c.error));
  auto short_header = cineon(1, 10, 1, {0});
  short_header.resize(200);
  EXPECT_THAT(decode(short_header, ImageFormat::Cineon),
              HasErrorText("Dpx: malformed data: the header ends before the pixels per line"));
}

TEST(DpxDecode, DamagedFilesGiveErrorsNotCrashes) {
  DpxFile f({.width = 5, .height = 3, .bits = 12, .packing = 0, .padding = 4});
  for (int i = 0; i < 20; ++i)
    f.word(0x12345678u * static_cast<std::uint32_t>(i + 1));
  const std::vector<std::uint8_t> good = f.bytes();
  ASSERT_THAT(decode(good), HasValue());
  for (std::size_t cut : {0ul, 4ul, 769ul, 815ul, 2048ul, 2060ul})
    EXPECT_FALSE(decode({good.begin(), good.begin() + static_cast<long>(cut)}).has_value()) << cut;
  for (std::size_t at : {4ul, 770ul, 772ul, 776ul, 803ul, 804ul, 808ul, 812ul, 2050ul}) {
    for (std::uint8_t flip : {0x01, 0x80, 0xFF}) {
      std::vector<std::uint8_t> damaged = good;
      damaged[at] ^= flip;
      (void)decode(damaged);
    }
  }
}

FlatImage gradient_u16(std::uint32_t w, std::uint32_t h, ChannelLayout layout) {
  std::vector<std::uint16_t> v(std::size_t{w} * h * channel_count(layout));
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<std::uint16_t>(i * 2741 % 65536);
  return flat_image_from_u16(w, h, layout, v).value();
}

TEST(DpxWrite, RoundTripsAtEveryBitSize) {
  struct Case {
    std::uint8_t dpx_bits;
    int tolerance; // in 16-bit steps
  };
  for (const ChannelLayout layout : {ChannelLayout::Gray, ChannelLayout::Rgb, ChannelLayout::Rgba})
    for (const Case c : {Case{1, 33}, Case{2, 9}, Case{3, 0}}) {
      const FlatImage image = gradient_u16(7, 3, layout);
      SaveOptions options;
      options.dpx_bits = c.dpx_bits;
      auto file = save_image(image, ImageFormat::Dpx, options);
      ASSERT_THAT(file, HasValue());
      EXPECT_EQ(file->size() % 4, 0u);
      auto back = decode(*file);
      ASSERT_THAT(back, HasValue());
      ASSERT_EQ(back->layout, layout);
      const auto a = u16_samples(image), b = u16_samples(*back);
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], c.tolerance) << int(c.dpx_bits) << " sample " << i;
    }
  auto eight = gradient_u16(3, 1, ChannelLayout::Rgb);
  auto u8 = convert_flat_image(eight, ChannelLayout::Rgb, SampleType::U8);
  auto file = save_image(u8, ImageFormat::Dpx, {});
  ASSERT_THAT(file, HasValue());
  EXPECT_EQ(file->size(), 2048u + 12u);
  auto back = decode(*file);
  ASSERT_THAT(back, HasValue());
  EXPECT_EQ(back->samples, u8.samples);
}

TEST(DpxWrite, HeaderMetadataTravels) {
  FlatImage image = gradient_u16(2, 2, ChannelLayout::Rgb);
  image.metadata.text = {{"DPX:Creator", " someone "},  {"DPX:Transfer", "2"},
                         {"DPX:Colorimetric", "+6"},    {"DPX:FramePosition", "12"},
                         {"DPX:FrameRate", "24"},       {"DPX:TimeCode", "10:20:30:04"},
                         {"DPX:Project", "caf\xc3\xa9"}};
  auto file = save_image(image, ImageFormat::Dpx, {});
  ASSERT_THAT(file, HasValue());
  auto back = decode(*file);
  ASSERT_THAT(back, HasValue());
  EXPECT_EQ(back->metadata.text, (std::vector<TextEntry>{{"DPX:Creator", "someone"},
                                                         {"DPX:Project", "caf??"},
                                                         {"DPX:Transfer", "2"},
                                                         {"DPX:Colorimetric", "6"},
                                                         {"DPX:FramePosition", "12"},
                                                         {"DPX:FrameRate", "24"},
                                                         {"DPX:TimeCode", "10:20:30:04"}}));
  SaveOptions bare;
  bare.keep_metadata = false;
  auto plain = decode(save_image(image, ImageFormat::Dpx, bare).value());
  ASSERT_THAT(plain, HasValue());
  EXPECT_EQ(plain->metadata.text, (std::vector<TextEntry>{{"DPX:Creator", "Sorvanta"}}));
  EXPECT_TRUE(plain->warnings.empty());
}

TEST(DpxWrite, ImageMagickReadsOurTenBitFiles) {
  using namespace codecs::testing;
  if (!have_magick())
    GTEST_SKIP() << "ImageMagick is not installed";
  TempDir dir;
  const FlatImage image = gradient_u16(9, 4, ChannelLayout::Rgb);
  SaveOptions options;
  options.dpx_bits = 1;
  const std::string path = dir.file("ours.dpx");
  write_bytes(path, save_image(image, ImageFormat::Dpx, options).value());
  const auto reference = magick_rgba16(dir, path, "-set colorspace sRGB");
  ASSERT_EQ(reference.size(), std::size_t{9 * 4 * 4});
  const auto ours = u16_samples(image);
  for (std::size_t p = 0; p < 36; ++p)
    for (std::size_t c = 0; c < 3; ++c)
      ASSERT_NEAR(reference[4 * p + c], ours[3 * p + c], 70) << p;
}

struct MagickCase {
  std::string name;
  std::string options;
  std::string output;
  ImageFormat format;
};
void PrintTo(const MagickCase &c, std::ostream *os) { *os << c.name; }

class DpxMagick : public ::testing::TestWithParam<MagickCase> {};

TEST_P(DpxMagick, MatchesTheReferenceDecode) {
  using namespace codecs::testing;
  if (!have_magick())
    GTEST_SKIP() << "ImageMagick is not installed";
  const MagickCase &c = GetParam();
  TempDir dir;
  const std::string path = dir.file("image." + c.output);
  ASSERT_TRUE(run("convert -size 23x7 -seed 3 plasma: " + c.options + " '" + path + "'"));
  auto image = decode_image(read_bytes(path), c.format, {});
  ASSERT_THAT(image, HasValue());
  const auto reference = magick_rgba16(dir, path, "-set colorspace sRGB");
  const auto ours = convert_flat_image(*image, ChannelLayout::Rgba, SampleType::U16);
  ASSERT_EQ(reference.size(), ours.samples.size() / 2);
  const auto values = u16_samples(ours);
  for (std::size_t i = 0; i < values.size(); ++i)
    ASSERT_NEAR(values[i], reference[i], 70) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DpxMagick,
    ::testing::Values(MagickCase{"dpx10", "-depth 10", "dpx", ImageFormat::Dpx},
                      MagickCase{"dpx16", "-depth 16", "dpx", ImageFormat::Dpx},
                      MagickCase{"dpx8_lsb", "-depth 8 -endian LSB", "dpx", ImageFormat::Dpx},
                      MagickCase{"cineon", "-depth 10", "cin", ImageFormat::Cineon}),
    [](const auto &param_info) { return param_info.param.name; });

} // namespace
} // namespace codecs
