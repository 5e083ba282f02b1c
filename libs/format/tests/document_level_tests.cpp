// The document-wide settings records and the artboard: their forms, defaults, errors and the
// paths their number checks report.

#include "codec/json_text.hpp"
#include "records/document_level_specs.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using format::codec::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Takes JSON text so that cases can be written as literals. The text itself must be well formed,
// since a ReadError describes a valid value of the wrong shape.
template <class T> std::expected<T, format::ReadError> read_level(const char *text) {
  return format::codec::read_value<T>(json::parse(text));
}

template <class T> std::string level_text(const T &value) {
  std::string text;
  format::codec::append_json_text(text, format::codec::encode(value));
  return text;
}

// Writes, reads and writes again, then compares the two texts. Comparing text needs no equality
// operator on the record and looks at the bytes behind a shared pointer, not at the pointer. A
// field the writer leaves out would go unnoticed here, so the written forms are tested separately.
template <class T> void expect_level_round_trip(const T &value) {
  const std::string text = level_text(value);
  auto back = format::codec::read_value<T>(json::parse(text));
  ASSERT_THAT(back, HasValue()) << text;
  EXPECT_EQ(level_text(*back), text);
}

// Gives the path of the first bad number, or an empty string if the record passes, so both
// outcomes fit one comparison.
template <class T> std::string level_failure(const T &value, const char *start) {
  format::CheckPath path(start);
  auto checked = format::codec::check(value, path);
  return checked ? std::string() : checked.error().path;
}

// The samples cover the optional parts both present and absent: a table with and without a
// transparent index, inks with and without curve points, and backgrounds with and without a
// colour.
TEST(FormatDocumentLevel, RecordsRoundTrip) {
  expect_level_round_trip(doc::GlobalLight{90, -12.5f});
  expect_level_round_trip(doc::ColorTable{{{0, 128, 255}, {1, 2, 3}}, 1});
  expect_level_round_trip(doc::ColorTable{{}, std::nullopt});
  doc::Duotone duotone;
  // The second ink has an empty curve, which must come back as an empty list and not as a missing
  // field.
  duotone.inks = {{"Black", {0, 0, 0}, {{0, 0}, {1, 1}}}, {"PANTONE 123", {1, 0.8f, 0.2f}, {}}};
  duotone.psd_raw =
      std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0, 255});
  expect_level_round_trip(duotone);
  expect_level_round_trip(doc::Artboard{{-10, 20, 90, 120}, doc::ArtboardTransparent{}, "iPhone"});
  expect_level_round_trip(
      doc::Artboard{{0, 0, 5, 5}, color::Color{color::ColorMode::Lab, {50, 1, 2, 0}, 1}, {}});
  format::PatternM pattern{"p1", "Dots", 4, 8, {}};
  expect_level_round_trip(pattern);
}

// A missing optional member and its written form are not the same thing: transparent is written as
// null when absent, while an absent preset is written as an empty string.
TEST(FormatDocumentLevel, WriterFormsAndReaderDefaults) {
  EXPECT_EQ(level_text(doc::ColorTable{{{1, 2, 3}}, std::nullopt}),
            "{\n  \"colors\": [\n    [\n      1,\n      2,\n      3\n    ]\n  ],\n  "
            "\"transparent\": null\n}");
  EXPECT_THAT(read_level<doc::ColorTable>(R"({"colors": []})"),
              HasValue(doc::ColorTable{{}, std::nullopt}));
  EXPECT_THAT(read_level<doc::GlobalLight>("[30, 45.5]"), HasValue(doc::GlobalLight{30, 45.5f}));
  auto board = read_level<doc::Artboard>(
      R"({"rect": {"x0": -1, "y0": 2, "x1": 3, "y1": 4}, "background": "white", "extra": 1})");
  ASSERT_THAT(board, HasValue());
  EXPECT_EQ(board->preset, std::nullopt);
  EXPECT_EQ(board->rect, (geom::IntRect{-1, 2, 3, 4}));
  // The closing brace in the searched text also shows that preset is the last member written.
  EXPECT_NE(level_text(*board).find("\"preset\": \"\"\n}"), std::string::npos);
  EXPECT_NE(level_text(doc::Artboard{{}, color::Color{}, {}}).find("\"custom\": {"),
            std::string::npos);
  auto duotone = read_level<doc::Duotone>(R"({"inks": []})");
  ASSERT_THAT(duotone, HasValue());
  // Without the raw bytes in the input the pointer stays null, which is distinct from pointing to
  // an empty buffer.
  EXPECT_EQ(duotone->psd_raw, nullptr);
}

// The settings live in a JSON object, and the writer picks the members it knows from it, so
// unrelated is left out. Having no members and having no encoding at all give the same answer.
TEST(FormatDocumentLevel, FileEncodingWritesOnlyItsPresentMembers) {
  doc::FileEncoding encoding;
  encoding.options.json()["webpQuality"] = 80;
  encoding.options.json()["unrelated"] = 1;
  EXPECT_EQ(level_text(encoding), "{\n  \"webpQuality\": 80\n}");
  EXPECT_TRUE(format::codec::file_encoding_has_members(encoding));
  EXPECT_FALSE(format::codec::file_encoding_has_members(doc::FileEncoding{}));
  EXPECT_FALSE(format::codec::file_encoding_has_members(std::nullopt));
  // In array form the position stands for the key, and a null leaves its member out, so the third
  // item does not appear in the resulting object.
  auto read = read_level<doc::FileEncoding>("[90, true, null]");
  ASSERT_THAT(read, HasValue());
  EXPECT_EQ(read->options.json(), json::parse(R"({"jpegQuality": 90, "webpLossless": true})"));
  expect_level_round_trip(*read);
}

// Hiding the record type behind a function lets one table hold cases for different records.
struct LevelErrorCase {
  std::function<std::expected<void, format::ReadError>()> read;
  const char *error;
};

// Wraps a read so that it runs when the table is walked, and passes on just the error, as the
// value is of no interest. The pointer is captured, not the text, so the argument must outlive the
// function; string literals do.
template <class T> std::function<std::expected<void, format::ReadError>()> reading(const char *t) {
  return [t]() -> std::expected<void, format::ReadError> {
    auto read = read_level<T>(t);
    if (!read)
      return std::unexpected(read.error());
    return {};
  };
}

// Missing fields are reported in record order, so an empty light names angle and not altitude. A
// bad value wins over a missing field: the pattern with width -1 also lacks its height, yet the
// error is about the integer. A colour needs exactly three parts, and two give an array length
// error, not a struct one. Fixed names are matched by case, so White is unknown although white is
// accepted.
TEST(FormatDocumentLevel, ReaderErrors) {
  const LevelErrorCase cases[] = {
      {reading<doc::GlobalLight>("{}"), "missing field `angle`"},
      {reading<doc::GlobalLight>(R"({"angle": 1})"), "missing field `altitude`"},
      {reading<doc::GlobalLight>("[1]"),
       "invalid length 1, expected struct GlobalLight with 2 elements"},
      {reading<doc::GlobalLight>("[1, 2, 3]"),
       "invalid length 3, expected fewer elements in array"},
      {reading<doc::GlobalLight>("true"),
       "invalid type: boolean `true`, expected struct GlobalLight"},
      {reading<doc::ColorTable>("{}"), "missing field `colors`"},
      {reading<doc::ColorTable>("[]"),
       "invalid length 0, expected struct ColorTable with 2 elements"},
      {reading<doc::ColorTable>(R"({"colors": [[256, 0, 0]]})"),
       "invalid value: integer `256`, expected u8"},
      {reading<doc::ColorTable>(R"({"colors": [], "transparent": 300})"),
       "invalid value: integer `300`, expected u8"},
      {reading<doc::ColorTable>(R"({"colors": [[1, 2]]})"),
       "invalid length 2, expected an array of length 3"},
      {reading<doc::Duotone>("{}"), "missing field `inks`"},
      {reading<doc::Duotone>("[]"), "invalid length 0, expected struct Duotone with 2 elements"},
      {reading<doc::Duotone>(R"({"inks": [{"color": [0, 0, 0], "curve": []}]})"),
       "missing field `name`"},
      {reading<doc::Duotone>(R"({"inks": [{"name": "a", "curve": []}]})"), "missing field `color`"},
      {reading<doc::Duotone>(R"({"inks": [{"name": "a", "color": [0, 0, 0]}]})"),
       "missing field `curve`"},
      {reading<doc::Duotone>(R"({"inks": [["a", [0, 0, 0]]]})"),
       "invalid length 2, expected struct DuotoneInk with 3 elements"},
      {reading<format::PatternM>(R"({"id": "a", "name": "b", "height": 1})"),
       "missing field `width`"},
      {reading<format::PatternM>(R"({"id": "a", "name": "b", "width": -1})"),
       "invalid value: integer `-1`, expected u32"},
      {reading<format::PatternM>(R"(["a", "b", 1, 1])"),
       "invalid length 4, expected struct PatternM with 5 elements"},
      {reading<doc::FileEncoding>(R"({"jpegQuality": 1.5})"),
       "invalid type: floating point `1.5`, expected u8"},
      {reading<doc::FileEncoding>(R"({"webpLossless": 1})"),
       "invalid type: integer `1`, expected a boolean"},
      {reading<doc::FileEncoding>("[1, true, 2, 3, 4]"),
       "invalid length 5, expected fewer elements in array"},
      {reading<doc::Artboard>(R"({"background": "white"})"), "missing field `rect`"},
      {reading<doc::Artboard>(R"({"rect": [0, 0, 1, 1]})"), "missing field `background`"},
      {reading<doc::Artboard>(R"([[0, 0, 1, 1]])"),
       "invalid length 1, expected struct Artboard with 3 elements"},
      {reading<doc::Artboard>(R"({"rect": [0, 0, 1], "background": "white"})"),
       "invalid length 3, expected struct Rect with 4 elements"},
      {reading<doc::Artboard>(R"({"rect": {"x0": 0, "y0": 0, "x1": 1}, "background": "white"})"),
       "missing field `y1`"},
      {reading<doc::Artboard>(R"({"rect": [0, 0, 1, 1], "background": "White"})"),
       "unknown variant `White`, expected one of `white`, `black`, `transparent`, `custom`"},
      {reading<doc::Artboard>(R"({"rect": [0, 0, 1, 1], "background": 3})"),
       "invalid type: integer `3`, expected string or map"},
  };
  for (const LevelErrorCase &c : cases)
    EXPECT_THAT(c.read(), HasErrorText(c.error));
}

// Infinity of either sign and NaN are refused alike, and the path names the first in record order,
// so with both light values bad the answer is angle.
TEST(FormatDocumentLevel, ChecksNameTheFirstNonFiniteValue) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(level_failure(doc::GlobalLight{nan, inf}, ".document.global_light"),
            "document.global_light.angle");
  EXPECT_EQ(level_failure(doc::GlobalLight{0, -inf}, ".document.global_light"),
            "document.global_light.altitude");
  doc::Duotone duotone;
  // The bad number sits in the third point of the second ink, which gives inks[1] and curve[2] as
  // indices count from zero.
  duotone.inks = {{"a", {0, 0, 0}, {}}, {"b", {0, 0, 0}, {{0, 0}, {0, 0}, {0.5f, inf}}}};
  EXPECT_EQ(level_failure(duotone, ".document.duotone"),
            "document.duotone.inks[1].curve[2].output");
  // The infinity in the second ink is still there, but the first ink is visited earlier, so its
  // colour is now the one reported.
  duotone.inks[0].color[2] = nan;
  EXPECT_EQ(level_failure(duotone, ".document.duotone"), "document.duotone.inks[0].color[2]");
  EXPECT_EQ(
      level_failure(doc::Artboard{{}, color::Color{color::ColorMode::Rgb, {0, nan, 0, 0}, 1}, {}},
                    ".document.layers[0].content.artboard"),
      "document.layers[0].content.artboard.background.custom.c[1]");
  // A background without data and a table of integers hold no number that could be infinite or
  // NaN, so they pass with an empty path.
  EXPECT_EQ(level_failure(doc::Artboard{{}, doc::ArtboardBlack{}, {}}, ".a"), "");
  EXPECT_EQ(level_failure(doc::ColorTable{{{1, 2, 3}}, 0}, ".document.color_table"), "");
  // Negative zero and the smallest subnormal float are unusual but finite, so the check must let
  // them through.
  EXPECT_EQ(level_failure(doc::GlobalLight{-0.0f, std::numeric_limits<float>::denorm_min()}, ""),
            "");
}

} // namespace
