#include "codecs/exif.hpp"

#include "exif_builder.hpp"

#include <gtest/gtest.h>

namespace codecs {
namespace {

using namespace codecs::testing;
constexpr std::uint16_t kShort = 3, kLong = 4, kRational = 5, kAscii = 2;

std::uint16_t le16(const std::vector<std::uint8_t> &b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

TEST(ExifOrientation, FirstEntryDecidesResetTouchesValidOnes) {
  auto body = make_exif_body({{274, kShort, 2, {6, 0, 6, 0}}, {274, kShort, 1, num(6, 2, false)}});
  EXPECT_EQ(exif_orientation(body), 1);
  auto reset = exif_reset_orientation(body);
  ASSERT_TRUE(reset);
  EXPECT_EQ(le16(*reset, 10 + 8), 6); // count-2 entry left alone
  EXPECT_EQ(le16(*reset, 22 + 8), 1);
}

TEST(ExifOrientation, LongOutOfRangeAndBigEndian) {
  auto body = make_exif_body({{274, kLong, 1, num(9, 4, false)}});
  EXPECT_EQ(exif_orientation(body), 1);
  auto reset = exif_reset_orientation(body);
  ASSERT_TRUE(reset);
  EXPECT_EQ((*reset)[18], 1);
  auto be = make_exif_body({{274, kShort, 1, num(6, 2, true)}}, true);
  EXPECT_EQ(exif_orientation(be), 6);
  auto be_reset = exif_reset_orientation(be);
  ASSERT_TRUE(be_reset);
  EXPECT_EQ((*be_reset)[18], 0);
  EXPECT_EQ((*be_reset)[19], 1);
  EXPECT_FALSE(exif_reset_orientation(*be_reset)); // already upright: unchanged
}

TEST(ExifOrientation, PrefixIsKept) {
  auto body = make_exif_body({{274, kShort, 1, num(8, 2, false)}});
  std::vector<std::uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
  block.insert(block.end(), body.begin(), body.end());
  EXPECT_EQ(exif_orientation(block), 8);
  auto reset = exif_reset_orientation(block);
  ASSERT_TRUE(reset);
  EXPECT_EQ(std::vector<std::uint8_t>(reset->begin(), reset->begin() + 6),
            std::vector<std::uint8_t>(block.begin(), block.begin() + 6));
  EXPECT_EQ(exif_orientation(*reset), 1);
}

TEST(ExifResolution, UnitsAndRejections) {
  struct Case {
    std::vector<TestEntry> entries;
    std::optional<float> expected;
  };
  const std::vector<Case> cases = {
      {{{282, kRational, 1, rational(118, 1, false)},
        {283, kRational, 1, rational(118, 1, false)},
        {296, kShort, 1, num(3, 2, false)}},
       299.72f},
      {{{282, kRational, 1, rational(72, 1, false)},
        {283, kRational, 1, rational(72, 1, false)},
        {296, kShort, 1, num(1, 2, false)}},
       std::nullopt},
      {{{282, kRational, 1, rational(0, 1, false)}, {283, kRational, 1, rational(72, 1, false)}},
       std::nullopt},
      {{{282, kRational, 1, rational(72, 0, false)}, {283, kRational, 1, rational(72, 1, false)}},
       std::nullopt},
      {{{282, kRational, 1, rational(72, 1, false)}}, std::nullopt},
      {{{282, kRational, 1, rational(144, 2, false)}, {283, kRational, 1, rational(72, 1, false)}},
       72.0f},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto r = exif_resolution(make_exif_body(cases[i].entries));
    ASSERT_EQ(r.has_value(), cases[i].expected.has_value()) << "case " << i;
    if (r) {
      EXPECT_NEAR(r->x, *cases[i].expected, 1e-3) << "case " << i;
      EXPECT_NEAR(r->y, *cases[i].expected, 1e-3) << "case " << i;
    }
  }
}

TEST(ExifSetResolution, RewritesRemovesOrLeavesAlone) {
  auto body = make_exif_body({{282, kRational, 1, rational(72, 1, false)},
                              {283, kRational, 1, rational(72, 1, false)},
                              {296, kShort, 1, num(2, 2, false)}});
  auto set = exif_set_resolution(body, 300, 300);
  ASSERT_TRUE(set);
  auto r = exif_resolution(*set);
  ASSERT_TRUE(r);
  EXPECT_FLOAT_EQ(r->x, 300);
  EXPECT_FALSE(exif_set_resolution(*set, 299.9995f, 300)); // within 0.001

  auto bad = make_exif_body(
      {{282, kShort, 1, num(72, 2, false)}, {283, kRational, 1, rational(72, 1, false)}});
  auto fixed = exif_set_resolution(bad, 300, 300);
  ASSERT_TRUE(fixed);
  EXPECT_EQ(le16(*fixed, 8), 1); // one entry left
  EXPECT_EQ(le16(*fixed, 10), 283);
  // The rebuilt span ends with zero bytes where the removed entry was.
  for (std::size_t i = 10 + 12 + 4; i < 10 + 24 + 4; ++i)
    EXPECT_EQ((*fixed)[i], 0) << i;
  EXPECT_FALSE(exif_set_resolution(make_exif_body({{274, kShort, 1, num(1, 2, false)}}), 300, 300));
}

TEST(ReadTiffIfd, BudgetSkipsOversizedTagsAndSelfPointers) {
  std::vector<std::uint8_t> huge(5'000'000, 'a');
  auto body = make_exif_body({{270, kAscii, static_cast<std::uint32_t>(huge.size()), huge},
                              {271, kAscii, 4, {'A', 'c', 'm', 0}},
                              {34665, kLong, 1, num(8, 4, false)}});
  auto set = read_tiff_ifd(body);
  ASSERT_TRUE(set);
  ASSERT_EQ(set->main.size(), 1u);
  EXPECT_EQ(set->main[0].tag, 271);
  EXPECT_TRUE(set->exif.empty());
  std::vector<std::uint8_t> big = {'I', 'I', 43, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(read_tiff_ifd(big));
}

TEST(ExifForExport, CutsTheThumbnailLinkAndResetsOrientation) {
  auto body = make_exif_body({{274, kShort, 1, num(6, 2, false)}}, false, 26);
  body.resize(body.size() + 18, 0);
  auto out = exif_for_export(body, std::nullopt);
  ASSERT_TRUE(out);
  EXPECT_EQ(exif_orientation(*out), 1);
  EXPECT_EQ((*out)[22], 0); // next-IFD field zeroed
  EXPECT_FALSE(exif_for_export(make_exif_body({{274, kShort, 1, num(1, 2, false)}}), std::nullopt));
}

TEST(JpegExifSegment, SizeLimitAndPrefixOnce) {
  auto body = make_exif_body({});
  body.resize(65527, 0);
  auto seg = jpeg_exif_segment(body, std::nullopt);
  ASSERT_TRUE(seg);
  EXPECT_EQ(seg->size(), 65533u);
  body.resize(65528, 0);
  EXPECT_FALSE(jpeg_exif_segment(body, std::nullopt));
  std::vector<std::uint8_t> prefixed = {'E', 'x', 'i', 'f', 0, 0};
  auto small = make_exif_body({});
  prefixed.insert(prefixed.end(), small.begin(), small.end());
  auto once = jpeg_exif_segment(prefixed, std::nullopt);
  ASSERT_TRUE(once);
  EXPECT_EQ(once->size(), prefixed.size());
}

} // namespace
} // namespace codecs
