// Colours, pixel formats, surfaces and channels as the manifest holds them.

#include "record_test_support.hpp"
#include "records/surface_specs.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using format::ChannelM;
using format::SurfaceM;
using format_test::check_at;
using format_test::fails_at;
using format_test::read_json_text;
using format_test::written_text;
using testing_support::HasErrorText;
using testing_support::HasValue;

// A small valid surface: one byte per pixel, so the default is two hex digits, and no tiles. It is
// embedded as raw text, so it must stay a complete JSON object.
constexpr const char *kSurfaceText =
    R"({"format": {"mode": "Grayscale", "sample": "U8", "alpha": false}, "default": "00", "tiles": []})";

// The extra text goes in after the surface and before the closing brace, so it must be empty or
// start with a comma. A key given here a second time replaces the first, because the parser keeps
// the last value.
std::string channel_with(const std::string &extra) {
  return std::string(R"({"name": "Alpha 1", "surface": )") + kSurfaceText + extra + "}";
}

TEST(FormatSurfaceRecords, ChannelWithOnlyNameAndSurfaceTakesDefaults) {
  auto channel = read_json_text<ChannelM>(channel_with(""));
  ASSERT_THAT(channel, HasValue());
  EXPECT_EQ(channel->spot, std::nullopt);
  // A channel without a colour is red at half opacity, marking the masked areas.
  EXPECT_EQ(channel->color, (doc::Color{color::ColorMode::Rgb, {1, 0, 0, 0}, 1}));
  EXPECT_EQ(channel->opacity, 0.5f);
  EXPECT_EQ(channel->indicates, doc::ChannelIndicates::MaskedAreas);
  // The exact text fixes the order of the keys, the null for a missing spot and the form of the
  // floats, 1.0 and not 1. A change to any of them alters the written manifest.
  EXPECT_EQ(written_text(*channel),
            R"({"name":"Alpha 1","surface":{"format":{"mode":"Grayscale","sample":"U8",)"
            R"("alpha":false},"default":"00","tiles":[]},"spot":null,"color":{"mode":"Rgb",)"
            R"("c":[1.0,0.0,0.0,0.0],"alpha":1.0},"opacity":0.5,"indicates":"maskedAreas"})");
  // An explicit null and a missing key mean the same for the spot.
  EXPECT_THAT(read_json_text<ChannelM>(channel_with(R"(, "spot": null)")), HasValue(*channel));
}

TEST(FormatSurfaceRecords, RecordsRoundTrip) {
  ChannelM spot;
  spot.name = "PANTONE";
  spot.surface.format = {color::ColorMode::Grayscale, color::SampleFormat::U16, true};
  // Grey with alpha at 16 bits takes 4 bytes, so 8 digits. The record keeps them as text; they
  // become pixel bytes only when the surface is opened.
  spot.surface.default_pixel = "0080ffff";
  spot.surface.tiles = {{0, -1, std::string(64, 'a')}, {1, 0, std::string(64, 'b')}};
  // The spot is an optional pair of ink colour and solidity. A solidity of 0 must not be mistaken
  // for an absent spot, which the size check on the tree below guards.
  spot.spot = std::pair{doc::Color{color::ColorMode::Cmyk, {0.1f, 0.2f, 0.3f, 0.4f}, 1}, 0.0f};
  spot.opacity = 0.25f;
  spot.indicates = doc::ChannelIndicates::SelectedAreas;
  const nlohmann::json tree = format_test::written_tree(spot);
  // Whole records are compared, so a field that is lost or altered on the way out or back in
  // breaks the equality.
  EXPECT_THAT(format::codec::read_value<ChannelM>(tree), HasValue(spot));
  EXPECT_EQ(tree["spot"].size(), 2u) << "a solidity of 0 is still a spot";
  // JSON -> value -> JSON gives the same tree.
  EXPECT_EQ(format_test::written_tree(*format::codec::read_value<ChannelM>(tree)), tree);
  // The array form with the first three elements.
  EXPECT_THAT(read_json_text<ChannelM>(std::string(R"(["A", )") + kSurfaceText + ", null]"),
              HasValue());
}

TEST(FormatSurfaceRecords, ReaderErrors) {
  // Most cases start from a valid channel and spoil one value, so the error can come from that
  // value alone. The bad name works because it repeats the key and the later 3 wins. Too few
  // elements and too many give different messages, as the short and long colour arrays show. The
  // empty default in the tile cases does not stop the read; the tile's own error is the one
  // reported.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"name": "A"})", "missing field `surface`"},
      {R"({"surface": null})", "invalid type: null, expected struct SurfaceM"},
      {channel_with(R"(, "spot": [)"
                    R"({"mode": "Rgb", "c": [0,0,0,0], "alpha": 1}])"),
       "invalid length 1, expected a tuple of size 2"},
      {channel_with(R"(, "spot": [{"mode": "Rgb", "c": [0,0,0,0], "alpha": 1}, 1, 2])"),
       "invalid length 3, expected fewer elements in array"},
      {channel_with(R"(, "color": null)"), "invalid type: null, expected struct Color"},
      {channel_with(R"(, "color": {"mode": "Rgb", "c": [0,0,0,0]})"), "missing field `alpha`"},
      {channel_with(R"(, "color": {"mode": "Rgb", "c": [0,0,0], "alpha": 1})"),
       "invalid length 3, expected an array of length 4"},
      {channel_with(R"(, "color": {"mode": "Rgb", "c": [0,0,0,0,0], "alpha": 1})"),
       "invalid length 5, expected fewer elements in array"},
      {channel_with(R"(, "color": {"mode": "rgb", "c": [0,0,0,0], "alpha": 1})"),
       "unknown variant `rgb`, expected one of `Bitmap`, `Grayscale`, `Indexed`, `Rgb`, "
       "`Cmyk`, `Lab`, `Multichannel`, `Duotone`"},
      {channel_with(R"(, "indicates": "MaskedAreas")"),
       "unknown variant `MaskedAreas`, expected `maskedAreas` or `selectedAreas`"},
      {channel_with(R"(, "name": 3)"), "invalid type: integer `3`, expected a string"},
      {R"({"name": "A", "surface": {"format": {"mode": "Rgb", "sample": "u16", "alpha": true},
           "default": "", "tiles": []}})",
       "unknown variant `u16`, expected one of `U8`, `U16`, `F32`"},
      {R"({"name": "A", "surface": {"format": {"mode": "Rgb", "sample": "U8", "alpha": 1},
           "default": "", "tiles": []}})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"name": "A", "surface": {"format": {"mode": "Rgb", "sample": "U8", "alpha": true},
           "default": 0, "tiles": []}})",
       "invalid type: integer `0`, expected a string"},
      {R"({"name": "A", "surface": {"format": {"mode": "Rgb", "sample": "U8", "alpha": true},
           "default": "", "tiles": [{"tx": 2147483648, "ty": 0, "hash": ""}]}})",
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"name": "A", "surface": {"format": {"mode": "Rgb", "sample": "U8", "alpha": true},
           "default": "", "tiles": [{"tx": 0, "hash": ""}]}})",
       "missing field `ty`"},
      {R"(["A"])", "invalid length 1, expected struct ChannelM with 6 elements"},
  };
  // The texts are built strings here, so the input is shown with a failure to tell which case
  // broke.
  for (const auto &[text, error] : cases)
    EXPECT_THAT(read_json_text<ChannelM>(text), HasErrorText(error)) << text;
}

TEST(FormatSurfaceRecords, ColourComponentsGivenAsIntegersReadAsFloats) {
  // JSON written by hand or by another tool may drop the decimal point, so whole numbers have to
  // be taken where floats are expected.
  auto color = read_json_text<doc::Color>(R"({"mode": "Lab", "c": [1, 0, 0, 0], "alpha": 1})");
  EXPECT_THAT(color, HasValue(doc::Color{color::ColorMode::Lab, {1, 0, 0, 0}, 1}));
}

TEST(FormatSurfaceRecords, NumberCheckPaths) {
  ChannelM channel;
  // The pair is written as an array, so its parts are named by index: 0 for the colour and 1 for
  // the solidity.
  channel.spot = std::pair{doc::Color{}, std::nanf("")};
  EXPECT_EQ(check_at(channel, ".document.channels[0]"), fails_at("document.channels[0].spot[1]"));
  // The solidity is still not a number, yet the colour is reported, because the check goes through
  // the fields in order and stops at the first bad one.
  channel.spot->first.c[1] = INFINITY;
  EXPECT_EQ(check_at(channel, ".document.channels[2]"),
            fails_at("document.channels[2].spot[0].c[1]"));
  // The spot has to go first, or its error would hide the ones set next. Of those two the colour
  // is reported, since it comes before the opacity.
  channel.spot.reset();
  channel.color.alpha = NAN;
  channel.opacity = NAN;
  EXPECT_EQ(check_at(channel, ".document.quick_mask"), fails_at("document.quick_mask.color.alpha"));
  // The number is valid JSON but lies beyond the largest float, about 3.4e38. The reader lets it
  // through, and the number check is what catches it.
  auto huge = read_json_text<doc::Color>(R"({"mode": "Rgb", "c": [0, 1e39, 0, 0], "alpha": 1})");
  ASSERT_THAT(huge, HasValue());
  EXPECT_EQ(check_at(*huge, ".color"), fails_at("color.c[1]"));
  // A blank surface has no floating-point value to refuse, so the check must succeed.
  EXPECT_EQ(check_at(SurfaceM{}, ".s"), format::CheckResult{});
}

} // namespace
