#include "codecs/decode.hpp"
#include "codecs/fits.hpp"
#include "codecs/save.hpp"

#include "magick_support.hpp"
#include "support/expected_matchers.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <gtest/gtest.h>

namespace codecs {
namespace {

using testing_support::HasErrorText;
using testing_support::HasValue;

std::string card(const std::string &text) {
  std::string padded(80, ' ');
  padded.replace(0, std::min<std::size_t>(text.size(), 80), text, 0, 80);
  return padded;
}

std::string value_card(const std::string &key, const std::string &value) {
  std::string k = key;
  k.resize(8, ' ');
  return card(k + "= " + value);
}

// A header unit: the cards, END, and padding to 2880 bytes.
std::string header(const std::vector<std::string> &cards) {
  std::string out;
  for (const auto &c : cards)
    out += c;
  out += card("END");
  out.resize((out.size() + 2879) / 2880 * 2880, ' ');
  return out;
}

template <class T> void put_be(std::string &out, T value) {
  using U = std::conditional_t<
      sizeof(T) == 1, std::uint8_t,
      std::conditional_t<sizeof(T) == 2, std::uint16_t,
                         std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
  const U raw = std::bit_cast<U>(value);
  for (int s = static_cast<int>(sizeof(T)) - 1; s >= 0; --s)
    out.push_back(static_cast<char>((raw >> (8 * s)) & 0xFF));
}

template <class T> std::string data(const std::vector<T> &values) {
  std::string out;
  for (T v : values)
    put_be(out, v);
  out.resize((out.size() + 2879) / 2880 * 2880, '\0');
  return out;
}

std::vector<std::string> image_cards(int bitpix, std::vector<int> axes) {
  std::vector<std::string> cards = {value_card("SIMPLE", "T"),
                                    value_card("BITPIX", std::to_string(bitpix)),
                                    value_card("NAXIS", std::to_string(axes.size()))};
  for (std::size_t i = 0; i < axes.size(); ++i)
    cards.push_back(value_card("NAXIS" + std::to_string(i + 1), std::to_string(axes[i])));
  return cards;
}

Bytes as_bytes(const std::string &s) {
  return {reinterpret_cast<const std::uint8_t *>(s.data()), s.size()};
}

CodecResult<FlatImage> decode(const std::string &file) {
  return decode_image(as_bytes(file), ImageFormat::Fits, {});
}

std::vector<std::uint16_t> u16_samples(const FlatImage &image) {
  std::vector<std::uint16_t> out(image.samples.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::uint16_t>(image.samples[2 * i] | (image.samples[2 * i + 1] << 8));
  return out;
}

std::vector<float> f32_samples(const FlatImage &image) { return samples_to_f32(image); }

std::string trim_end_copy(std::string s) {
  while (!s.empty() && s.back() == ' ')
    s.pop_back();
  return s;
}

struct CardCase {
  std::string name;
  std::string card;
  std::string keyword;
  FitsValue value;
  std::string comment;
  bool hierarch;
};
void PrintTo(const CardCase &c, std::ostream *os) { *os << c.name; }

class FitsCardParse : public ::testing::TestWithParam<CardCase> {};

TEST_P(FitsCardParse, SplitsKeywordValueAndComment) {
  const CardCase &c = GetParam();
  const FitsCard parsed = parse_fits_card(card(c.card));
  EXPECT_EQ(parsed.keyword, c.keyword);
  EXPECT_EQ(parsed.value, c.value);
  EXPECT_EQ(parsed.comment, c.comment);
  EXPECT_EQ(parsed.hierarch, c.hierarch);
}

using K = FitsValue::Kind;
INSTANTIATE_TEST_SUITE_P(
    Cards, FitsCardParse,
    ::testing::Values(
        CardCase{"logical", "SIMPLE  =                    T", "SIMPLE", {K::Other, "T"}, "", false},
        CardCase{"slash_comment",
                 "NAXIS1  =                 1024 / length of axis",
                 "NAXIS1",
                 {K::Other, "1024"},
                 "",
                 false},
        CardCase{"doubled_apostrophe",
                 "OBJECT  = 'M31 ''core''   '",
                 "OBJECT",
                 {K::Quoted, "M31 'core'"},
                 "",
                 false},
        CardCase{
            "commentary", "COMMENT   some text", "COMMENT", {K::None, ""}, "  some text", false},
        CardCase{"hierarch",
                 "HIERARCH DETECTOR CHIP NAME = 'CCD1'",
                 "DETECTOR CHIP NAME",
                 {K::Quoted, "CCD1"},
                 "",
                 true},
        CardCase{"hierarch_without_equals",
                 "HIERARCH no value here",
                 "HIERARCH",
                 {K::None, ""},
                 " no value here",
                 false},
        CardCase{"equals_without_space", "KEY     =12", "KEY", {K::None, ""}, "=12", false},
        CardCase{
            "unprintable_bytes", "NOTE    = 'a\xC8\tb'", "NOTE", {K::Quoted, "a??b"}, "", false},
        CardCase{"end", "END", "END", {K::None, ""}, "", false}));

TEST(FitsHeader, JoinsContinueCardsAndRefusesAMissingEnd) {
  const std::string file = header(
      {value_card("LONG", "'first &'"), card("CONTINUE  'second'"), value_card("NEXT", "1")});
  auto h = fits_read_header(as_bytes(file), 0);
  ASSERT_THAT(h, HasValue());
  ASSERT_EQ(h->cards.size(), 2u);
  EXPECT_EQ(h->cards[0].value.text, "first second");
  EXPECT_EQ(h->data_offset, 2880u);

  const std::string no_end = card("SIMPLE  =                    T");
  EXPECT_THAT(fits_read_header(as_bytes(no_end), 0),
              HasErrorText("Fits: malformed data: header ends before END"));
}

TEST(FitsDecode, ReadsAnImageExtensionAndListsPrimaryCardsFirst) {
  std::string file =
      header({value_card("SIMPLE", "T"), value_card("BITPIX", "8"), value_card("NAXIS", "0"),
              value_card("EXTEND", "T"), value_card("ORIGIN", "'test'")});
  file += header({value_card("XTENSION", "'IMAGE   '"), value_card("BITPIX", "16"),
                  value_card("NAXIS", "2"), value_card("NAXIS1", "2"), value_card("NAXIS2", "2"),
                  value_card("PCOUNT", "0"), value_card("GCOUNT", "1"), card("HISTORY made here"),
                  card("        free text")});
  file += data<std::int16_t>({1, 2, 3, 4});
  auto image = decode(file);
  ASSERT_THAT(image, HasValue());
  EXPECT_EQ(image->sample_type, SampleType::U16);
  EXPECT_EQ(image->layout, ChannelLayout::Gray);
  // The first stored row is the bottom row.
  EXPECT_EQ(u16_samples(*image), (std::vector<std::uint16_t>{3, 4, 1, 2}));
  EXPECT_EQ(image->metadata.text,
            (std::vector<TextEntry>{
                {"ORIGIN", "test"}, {"HISTORY", "made here"}, {"COMMENT", "free text"}}));
}

TEST(FitsDecode, ChoosesTheSampleTypeFromScaling) {
  {
    std::vector<std::string> cards = image_cards(16, {2, 1});
    cards.push_back(value_card("BZERO", "32768"));
    auto image = decode(header(cards) + data<std::int16_t>({-32768, 100}));
    ASSERT_THAT(image, HasValue());
    EXPECT_EQ(image->sample_type, SampleType::U16);
    EXPECT_EQ(u16_samples(*image), (std::vector<std::uint16_t>{0, 32868}));
  }
  {
    auto image = decode(header(image_cards(16, {2, 1})) + data<std::int16_t>({-655, 6553}));
    ASSERT_THAT(image, HasValue());
    EXPECT_EQ(image->sample_type, SampleType::F32);
    const auto v = f32_samples(*image);
    EXPECT_FLOAT_EQ(v[0], -655.0f / 65535.0f);
    EXPECT_FLOAT_EQ(v[1], 6553.0f / 65535.0f);
  }
  {
    auto image = decode(header(image_cards(8, {2, 1})) + data<std::uint8_t>({7, 255}));
    ASSERT_THAT(image, HasValue());
    EXPECT_EQ(image->sample_type, SampleType::U8);
    EXPECT_EQ(image->samples, (std::vector<std::uint8_t>{7, 255}));
  }
}

TEST(FitsDecode, DividesFloatsByTheirRange) {
  struct Case {
    float max;
    float divisor;
  };
  for (const Case c : {Case{1.0f, 1.0f}, Case{1000.0f, 65535.0f}, Case{100000.0f, 100000.0f}}) {
    auto image = decode(header(image_cards(-32, {2, 1})) + data<float>({c.max / 4, c.max}));
    ASSERT_THAT(image, HasValue());
    const auto v = f32_samples(*image);
    EXPECT_FLOAT_EQ(v[0], c.max / 4 / c.divisor) << c.max;
    EXPECT_FLOAT_EQ(v[1], c.max / c.divisor) << c.max;
  }
}

TEST(FitsDecode, MissingValuesBecomeZero) {
  auto floats = decode(header(image_cards(-32, {2, 1})) + data<float>({NAN, 0.5f}));
  ASSERT_THAT(floats, HasValue());
  EXPECT_EQ(f32_samples(*floats), (std::vector<float>{0.0f, 0.5f}));

  std::vector<std::string> cards = image_cards(16, {2, 1});
  cards.push_back(value_card("BLANK", "-1"));
  auto ints = decode(header(cards) + data<std::int16_t>({-1, 9}));
  ASSERT_THAT(ints, HasValue());
  EXPECT_EQ(ints->sample_type, SampleType::U16);
  EXPECT_EQ(u16_samples(*ints), (std::vector<std::uint16_t>{0, 9}));
}

TEST(FitsDecode, PlanesGiveRgbOrTheFirstPlaneWithAWarning) {
  auto rgb = decode(header(image_cards(8, {1, 1, 3})) + data<std::uint8_t>({1, 2, 3}));
  ASSERT_THAT(rgb, HasValue());
  EXPECT_EQ(rgb->layout, ChannelLayout::Rgb);
  EXPECT_EQ(rgb->samples, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(rgb->warnings.empty());

  struct Case {
    std::vector<int> axes;
    std::string warning;
  };
  for (const Case &c : {Case{{1, 1, 4}, "only the first of 4 pages was imported"},
                        Case{{1, 1, 3, 2}, "only the first of 6 pages was imported"}}) {
    auto gray = decode(header(image_cards(8, c.axes)) + data<std::uint8_t>({9, 2, 3, 4, 5, 6}));
    ASSERT_THAT(gray, HasValue());
    EXPECT_EQ(gray->layout, ChannelLayout::Gray);
    EXPECT_EQ(gray->samples, (std::vector<std::uint8_t>{9}));
    ASSERT_EQ(gray->warnings.size(), 1u);
    EXPECT_EQ(gray->warnings[0].display(), c.warning);
  }
}

TEST(FitsDecode, RowOrderOnlyFromAQuotedTopDown) {
  struct Case {
    std::string card;
    std::vector<std::uint8_t> expected;
  };
  for (const Case &c :
       {Case{"", {3, 4, 1, 2}}, Case{value_card("ROWORDER", "'TOP-DOWN'"), {1, 2, 3, 4}},
        Case{value_card("ROWORDER", "'top-down   '"), {1, 2, 3, 4}},
        Case{value_card("ROWORDER", "TOP-DOWN"), {3, 4, 1, 2}}}) {
    std::vector<std::string> cards = image_cards(8, {2, 2});
    if (!c.card.empty())
      cards.push_back(c.card);
    auto image = decode(header(cards) + data<std::uint8_t>({1, 2, 3, 4}));
    ASSERT_THAT(image, HasValue());
    EXPECT_EQ(image->samples, c.expected) << c.card;
    EXPECT_TRUE(image->metadata.text.empty());
  }
}

TEST(FitsDecode, RefusesWhatItCannotRead) {
  const std::string primary_empty =
      header({value_card("SIMPLE", "T"), value_card("BITPIX", "8"), value_card("NAXIS", "0")});
  const std::string fpack = primary_empty +
                            header({value_card("XTENSION", "'BINTABLE'"), value_card("BITPIX", "8"),
                                    value_card("NAXIS", "2"), value_card("NAXIS1", "8"),
                                    value_card("NAXIS2", "1"), value_card("ZIMAGE", "T")}) +
                            data<std::uint8_t>({0, 0, 0, 0, 0, 0, 0, 0});
  const std::string image = header(image_cards(16, {2, 2})) + data<std::int16_t>({1, 2, 3, 4});
  struct Case {
    std::string name;
    std::string file;
    std::string error;
  };
  for (const Case &c : {
           Case{"fpack", fpack,
                "Fits: tile-compressed FITS (fpack) is not supported; decompress it with "
                "funpack first"},
           Case{"no_image", primary_empty, "Fits: malformed data: the file holds no image"},
           Case{"truncated", image.substr(0, 2880 + 7), "Fits: malformed data: truncated data"},
           Case{"no_simple", header({value_card("NAXIS", "0")}),
                "Fits: malformed data: missing SIMPLE"},
           Case{"bad_bitpix", header(image_cards(12, {2, 2})) + data<std::uint8_t>({0}),
                "Fits: malformed data: invalid BITPIX 12"},
           Case{"one_axis", header(image_cards(8, {2})) + data<std::uint8_t>({0}),
                "Fits: malformed data: the file holds no image"},
           Case{"bad_axis",
                header({value_card("SIMPLE", "T"), value_card("NAXIS", "2"),
                        value_card("NAXIS1", "-2")}),
                "Fits: malformed data: missing or negative NAXIS1"},
       })
    EXPECT_THAT(decode(c.file), HasErrorText(c.error)) << c.name;
}

TEST(FitsDecode, DamagedFilesGiveErrorsNotCrashes) {
  std::vector<std::string> cards = image_cards(-32, {3, 2, 3});
  cards.push_back(value_card("BSCALE", "2.0D0"));
  const std::string file =
      header(cards) + data<float>({1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  for (std::size_t cut : {0ul, 79ul, 80ul, 2879ul, 2880ul, 2900ul})
    EXPECT_FALSE(decode(file.substr(0, cut)).has_value()) << cut;
  for (std::size_t at = 0; at < 480; at += 7) {
    std::string damaged = file;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
    (void)decode(damaged);
  }
}

TEST(FitsDecode, MatchesImageMagick) {
  using namespace codecs::testing;
  if (!have_magick())
    GTEST_SKIP() << "ImageMagick is not installed";
  TempDir dir;
  // ImageMagick's float FITS files carry an offset it alone undoes, so only integers compare.
  for (const std::string depth : {"-depth 16", "-depth 8"}) {
    const std::string path = dir.file("gray.fits");
    ASSERT_TRUE(run("convert -size 17x9 gradient:black-white -colorspace Gray " + depth + " '" +
                    path + "'"));
    auto image = decode_image(read_bytes(path), ImageFormat::Fits, {});
    ASSERT_THAT(image, HasValue()) << depth;
    const auto reference = magick_rgba16(dir, path);
    ASSERT_EQ(reference.size(), std::size_t{17 * 9 * 4}) << depth;
    const auto ours = samples_to_f32(*image);
    ASSERT_EQ(ours.size(), std::size_t{17 * 9}) << depth;
    for (std::size_t i = 0; i < ours.size(); ++i)
      EXPECT_NEAR(ours[i] * 65535.0f, reference[4 * i], 2.0f) << depth << " sample " << i;
  }
}

std::string file_text(const ByteBlock &bytes) { return {bytes.begin(), bytes.end()}; }

TEST(FitsWrite, RoundTripsEverySampleTypeUpright) {
  std::vector<std::uint16_t> values(5 * 3 * 3);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<std::uint16_t>(i * 1499 % 65536);
  const FlatImage rgb16 = flat_image_from_u16(5, 3, ChannelLayout::Rgb, values).value();
  for (const SampleType type : {SampleType::U8, SampleType::U16, SampleType::F32})
    for (const ChannelLayout layout : {ChannelLayout::Gray, ChannelLayout::Rgb}) {
      const FlatImage image = convert_flat_image(rgb16, layout, type);
      auto file = save_image(image, ImageFormat::Fits, {});
      ASSERT_THAT(file, HasValue());
      EXPECT_EQ(file->size() % 2880, 0u);
      auto back = decode_image(*file, ImageFormat::Fits, {});
      ASSERT_THAT(back, HasValue());
      EXPECT_EQ(back->layout, layout);
      EXPECT_EQ(back->sample_type, type);
      EXPECT_EQ(back->samples, image.samples) << sample_type_name(type);
    }
  const FlatImage u16 = convert_flat_image(rgb16, ChannelLayout::Gray, SampleType::U16);
  const std::string text = file_text(save_image(u16, ImageFormat::Fits, {}).value());
  EXPECT_NE(text.find("BZERO   =                32768"), std::string::npos);
  EXPECT_NE(text.find("ROWORDER= 'BOTTOM-UP'"), std::string::npos);
}

TEST(FitsWrite, FloatsAreClampedToTheUnitRange) {
  const std::vector<float> v = {1.7f, -0.5f, NAN, 0.25f};
  const FlatImage image = flat_image_from_f32_samples(4, 1, ChannelLayout::Gray, v).value();
  auto back = decode_image(save_image(image, ImageFormat::Fits, {}).value(), ImageFormat::Fits, {});
  ASSERT_THAT(back, HasValue());
  EXPECT_EQ(f32_samples(*back), (std::vector<float>{1.0f, 0.0f, 0.0f, 0.25f}));
}

TEST(FitsWrite, MetadataBecomesCards) {
  FlatImage image = new_flat_image(1, 1, ChannelLayout::Gray, {SampleType::U8, {7}}).value();
  const std::string long_value(150, 'x');
  image.metadata.text = {{"OBJECT", "M31"},   {"EXPTIME", "30.0"}, {"object", "lower"},
                         {"A=B", "odd"},      {"NAXIS1", "9"},     {"BITPIX", "16"},
                         {"HISTORY", "made"}, {"NOTE", long_value}};
  const std::string text = file_text(save_image(image, ImageFormat::Fits, {}).value());
  const auto card_at = [&](std::string_view start) {
    const auto at = text.find(start);
    return at == std::string::npos ? std::string() : text.substr(at, 80);
  };
  EXPECT_EQ(trim_end_copy(card_at("OBJECT  =")), "OBJECT  = 'M31     '");
  EXPECT_EQ(card_at("EXPTIME =").find("30.0") + 4, 30u);
  EXPECT_EQ(trim_end_copy(card_at("HIERARCH object")), "HIERARCH object = 'lower   '");
  EXPECT_EQ(trim_end_copy(card_at("COMMENT A=B")), "COMMENT A=B = odd");
  EXPECT_EQ(text.find("NAXIS1  =                    9"), std::string::npos);
  EXPECT_EQ(card_at("NOTE    =").substr(0, 80), "NOTE    = '" + std::string(67, 'x') + "&'");

  auto back =
      decode_image(std::vector<std::uint8_t>(text.begin(), text.end()), ImageFormat::Fits, {});
  ASSERT_THAT(back, HasValue());
  EXPECT_EQ(back->metadata.text, (std::vector<TextEntry>{{"OBJECT", "M31"},
                                                         {"EXPTIME", "30.0"},
                                                         {"object", "lower"},
                                                         {"COMMENT", "A=B = odd"},
                                                         {"HISTORY", "made"},
                                                         {"NOTE", long_value}}));
}

TEST(FitsWrite, ImageMagickReadsOurFiles) {
  using namespace codecs::testing;
  if (!have_magick())
    GTEST_SKIP() << "ImageMagick is not installed";
  TempDir dir;
  std::vector<std::uint16_t> values(6 * 4);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<std::uint16_t>(i * 2711);
  const FlatImage image = flat_image_from_u16(6, 4, ChannelLayout::Gray, values).value();
  const std::string path = dir.file("ours.fits");
  write_bytes(path, save_image(image, ImageFormat::Fits, {}).value());
  const auto reference = magick_rgba16(dir, path);
  ASSERT_EQ(reference.size(), values.size() * 4);
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_NEAR(reference[4 * i], values[i], 2) << i;
}

} // namespace
} // namespace codecs
