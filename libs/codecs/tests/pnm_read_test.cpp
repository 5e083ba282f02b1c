// Netpbm reading: every subtype, maxval scaling, the header lexis and the refusals.

#include "codecs/decode.hpp"
#include "codecs/pnm.hpp"

#include "support/expected_matchers.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace codecs {
namespace {

using testing_support::HasErrorText;

Bytes as_bytes(const std::string &s) {
  return {reinterpret_cast<const std::uint8_t *>(s.data()), s.size()};
}

CodecResult<FlatImage> read(const std::string &s) { return decode_pnm(as_bytes(s), {}); }

std::vector<std::uint8_t> samples(const std::string &s) {
  auto image = read(s);
  EXPECT_TRUE(image) << image.error().display();
  return image ? image->samples : std::vector<std::uint8_t>{};
}

using V = std::vector<std::uint8_t>;

TEST(PnmRead, BitmapsAndGraymaps) {
  EXPECT_EQ(samples("P1\n2 2\n0 1\n1 0\n"), (V{255, 0, 0, 255}));
  EXPECT_EQ(samples("P1\n2 2\n0110"), (V{255, 0, 0, 255}));
  // 10 pixels wide: two bytes per row, the padding bits are ignored.
  EXPECT_EQ(samples(std::string("P4\n10 1\n") + "\x80\x7f"),
            (V{0, 255, 255, 255, 255, 255, 255, 255, 255, 0}));
  EXPECT_EQ(samples("P2 1 1 100 50"), (V{128}));
  EXPECT_EQ(samples("P2 1 1 15 7"), (V{119}));
  EXPECT_EQ(samples("P2 1 1 255 77"), (V{77}));
  // maxval 1000 gives U16 (v x 65535 + 500) / 1000, low byte first.
  const std::uint32_t u16 = (500u * 65535 + 500) / 1000;
  EXPECT_EQ(samples("P2 1 1 1000 500"), (V{std::uint8_t(u16), std::uint8_t(u16 >> 8)}));
  EXPECT_EQ(samples(std::string("P5 1 1 300 ") + "\x01\x2c"), (V{0xff, 0xff}));
  EXPECT_EQ(samples(std::string("P5 1 1 65535 ") + "\x12\x34"), (V{0x34, 0x12}));
  EXPECT_EQ(samples("P3 1 1 255 1 2 3"), (V{1, 2, 3}));
  EXPECT_EQ(samples("P6\n1 1\n255\nabcTRAILING"), (V{'a', 'b', 'c'}));
  // Comments right after the magic, between fields and ending a number.
  EXPECT_EQ(samples("P2#c\n1# width\n1\n255\n9"), (V{9}));
}

TEST(PnmRead, PamLayouts) {
  auto pam = [](const std::string &fields, const std::string &raster) {
    return read("P7\nWIDTH 1\nHEIGHT 1\n" + fields + "MAXVAL 255\nENDHDR\n" + raster);
  };
  auto rgba = pam("DEPTH 4\n", "abcd");
  ASSERT_TRUE(rgba);
  EXPECT_EQ(rgba->layout, ChannelLayout::Rgba);
  auto cmyk = pam("DEPTH 4\nTUPLTYPE CMYK\n", "abcd");
  ASSERT_TRUE(cmyk);
  EXPECT_EQ(cmyk->layout, ChannelLayout::Cmyk);
  auto ga = pam("DEPTH 2\nTUPLTYPE GRAYSCALE_ALPHA\n", "ab");
  ASSERT_TRUE(ga);
  EXPECT_EQ(ga->layout, ChannelLayout::GrayA);
  EXPECT_THAT(pam("DEPTH 5\n", "abcde"), HasErrorText("Pnm: PAM tuple type \"\" with depth 5"));
  EXPECT_THAT(pam("DEPTH 4\nTUPLTYPE RGB\n", "abcd"),
              HasErrorText("Pnm: PAM tuple type \"RGB\" with depth 4"));
  EXPECT_TRUE(read("P7 WIDTH 1 HEIGHT 1 DEPTH 1 MAXVAL 255 ENDHDR  \r\nx"));
  EXPECT_THAT(read("P7 WIDTH 1 HEIGHT 1 DEPTH 1 MAXVAL 255 ENDHDR x\nx"),
              HasErrorText("Pnm: malformed data: unexpected data after PAM ENDHDR"));
  EXPECT_THAT(read("P7 WIDTH 1 HEIGHT 1 DEPTH 1 MAXVAL 255 ENDHDR "),
              HasErrorText("Pnm: malformed data: unterminated PAM ENDHDR line"));
  EXPECT_THAT(read("P7 WIDTH 1 HEIGHT 1 MAXVAL 255 ENDHDR\nx"),
              HasErrorText("Pnm: malformed data: incomplete PAM header"));
  EXPECT_THAT(read("P7 WIDTH 1 SIZE 1"),
              HasErrorText("Pnm: malformed data: unknown PAM header field"));
}

TEST(PnmRead, PfmRowsAndByteOrder) {
  auto pfm = [](const std::string &scale, float top, float bottom, bool big) {
    std::string s = "Pf\n1 2\n" + scale + "\n";
    for (float v : {bottom, top}) {
      std::uint32_t bits;
      std::memcpy(&bits, &v, 4);
      for (int k = 0; k < 4; ++k)
        s += char(bits >> (big ? 24 - 8 * k : 8 * k));
    }
    return read(s);
  };
  for (bool big : {false, true}) {
    auto image = pfm(big ? "1.0" : "-1.0", 0.75f, 0.25f, big);
    ASSERT_TRUE(image) << image.error().display();
    EXPECT_EQ(image->sample_type, SampleType::F32);
    EXPECT_EQ(sample_as_f32(*image, 0), 0.75f);
    EXPECT_EQ(sample_as_f32(*image, 1), 0.25f);
  }
  for (const char *scale : {"0", "inf", "nan", "x"})
    EXPECT_THAT(pfm(scale, 0, 0, false), HasErrorText("Pnm: malformed data: invalid PFM scale"))
        << scale;
}

struct BadPnm {
  const char *name;
  std::string file;
  const char *error;
};

void PrintTo(const BadPnm &b, std::ostream *os) { *os << b.name; }

class PnmRefusal : public ::testing::TestWithParam<BadPnm> {};

TEST_P(PnmRefusal, GivesItsText) {
  EXPECT_THAT(read(GetParam().file), HasErrorText(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PnmRefusal,
    ::testing::Values(
        BadPnm{"not_p", "Q1 1 1", "Pnm: malformed data: not a Netpbm file"},
        BadPnm{"short", "P", "Pnm: malformed data: not a Netpbm file"},
        BadPnm{"subtype", "P8 1 1", "Pnm: malformed data: unknown Netpbm subtype"},
        BadPnm{"one_sample_short", "P2 2 1 255 1", "Pnm: malformed data: unexpected end of header"},
        BadPnm{"over_maxval", "P2 1 1 255 300", "Pnm: malformed data: sample exceeds maxval"},
        BadPnm{"over_maxval15", "P2 1 1 15 16", "Pnm: malformed data: sample exceeds maxval"},
        BadPnm{"maxval0", "P5 1 1 0 x", "Pnm: malformed data: invalid maxval 0"},
        BadPnm{"maxval65536", "P5 1 1 65536 xx", "Pnm: malformed data: invalid maxval 65536"},
        BadPnm{"negative", "P5 -1 1 255 x", "Pnm: malformed data: invalid integer in header"},
        BadPnm{"overflow", "P5 4294967296 1 255 x",
               "Pnm: malformed data: invalid integer in header"},
        BadPnm{"no_space_end", "P6 1 1 255",
               "Pnm: malformed data: missing whitespace after header"},
        BadPnm{"comment_after_maxval", "P6 1 1 255#c\nabc",
               "Pnm: malformed data: missing whitespace after header"},
        BadPnm{"short_raw", "P6 2 1 255 abcde", "Pnm: malformed data: truncated raster"},
        BadPnm{"short_bits", "P4 9 2 \x01\x02\x03", "Pnm: malformed data: truncated raster"},
        BadPnm{"pbm_digit", "P1 1 1 2", "Pnm: malformed data: invalid PBM digit"},
        BadPnm{"pbm_short", "P1 2 1 0", "Pnm: malformed data: truncated raster"},
        BadPnm{"zero", "P5 0 1 255 ", "invalid image: zero-sized image 0x1"},
        BadPnm{"huge", "P6 300000 1 255 ",
               "limit exceeded: dimensions 300000x1 exceed max 262144x262144"}));

TEST(PnmRead, RoundTripsThroughTheWriter) {
  for (auto [layout, type] : {std::pair{ChannelLayout::Gray, SampleType::U16},
                              {ChannelLayout::Rgba, SampleType::U16},
                              {ChannelLayout::CmykA, SampleType::U8},
                              {ChannelLayout::Rgb, SampleType::F32}}) {
    const std::size_t n = 5 * 3 * channel_count(layout) * bytes_per_sample(type);
    FlatSamples s{type, std::vector<std::uint8_t>(n)};
    for (std::size_t i = 0; i < n; ++i)
      s.bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    if (type == SampleType::F32)
      for (std::size_t i = 0; i < n; i += 4) {
        const float v = static_cast<float>(i) / 64.0f;
        std::memcpy(s.bytes.data() + i, &v, 4);
      }
    auto image = new_flat_image(5, 3, layout, std::move(s));
    ASSERT_TRUE(image);
    auto file = write_pnm(*image, type, layout);
    ASSERT_TRUE(file);
    auto back = decode_pnm(*file, {});
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(back->layout, layout);
    EXPECT_EQ(back->samples, image->samples) << layout_name(layout);
  }
}

} // namespace
} // namespace codecs
