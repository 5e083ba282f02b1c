// Fills, gradients and their stops as the manifest holds them.

#include "record_test_support.hpp"
#include "records/fill_specs.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using format_test::check_at;
using format_test::fails_at;
using format_test::read_json_text;
using format_test::written_text;
using format_test::written_tree;
using testing_support::HasErrorText;
using testing_support::HasValue;

// A valid colour that the gradient text below uses for both of its stops.
constexpr const char *kRed = R"({"mode": "Rgb", "c": [1, 0, 0, 0], "alpha": 1})";

// Builds a gradient fill with just the keys that have no default. The extra text lands before the
// closing braces, so it must begin with a comma. It may also repeat a key: ReaderErrors adds a
// second style, and that later value is the one the error names.
std::string gradient_fill(const std::string &extra) {
  return std::string(R"({"Gradient": {"stops": [[0, )") + kRed + R"(], [1, )" + kRed +
         R"(]], "angle": 90, "scale": 1, "style": "Linear", "reverse": false)" + extra + "}}";
}

// The text gives five known keys and one unknown key. Writing adds the five defaults,
// opacity_stops, midpoints, offset, dither and align, which makes ten, and drops the unknown key.
TEST(FormatFillRecords, GradientFillDefaultsAndFullWriting) {
  auto fill = read_json_text<doc::Fill>(gradient_fill(R"(, "unknown": 3)"));
  ASSERT_THAT(fill, HasValue());
  const auto &g = std::get<doc::GradientFill>(*fill);
  EXPECT_TRUE(g.opacity_stops.empty());
  EXPECT_TRUE(g.midpoints.empty());
  EXPECT_EQ(g.offset, (std::pair<float, float>{0, 0}));
  EXPECT_FALSE(g.dither);
  EXPECT_TRUE(g.align) << "a missing align reads as true";
  const nlohmann::json tree = written_tree(*fill);
  EXPECT_EQ(tree["Gradient"].size(), 10u);
  EXPECT_FALSE(tree["Gradient"].contains("unknown"));
  // A stop is written as a pair of location and colour, so the last index 0 picks the location of
  // the second stop.
  EXPECT_EQ(tree["Gradient"]["stops"][1][0], 1.0);
}

// Only name and scale are required. The others default to an empty id, angle 0, true for the flag
// and a zero phase.
TEST(FormatFillRecords, PatternFillDefaults) {
  auto fill = read_json_text<doc::Fill>(R"({"Pattern": {"name": "Bricks", "scale": 2}})");
  ASSERT_THAT(fill, HasValue());
  EXPECT_EQ(std::get<doc::PatternFill>(*fill),
            (doc::PatternFill{"Bricks", 2, "", 0, true, {0, 0}}));
  EXPECT_THAT(read_json_text<doc::Fill>(R"({"Pattern": {"name": "Bricks"}})"),
              HasErrorText("missing field `scale`"));
}

// Reads back one fill of each kind and then writes it again, so both the value and its written
// tree must stay the same.
TEST(FormatFillRecords, RecordsRoundTrip) {
  doc::GradientFill g;
  g.stops = {{0.25f, {color::ColorMode::Cmyk, {0.1f, 0.2f, 0.3f, 0.4f}, 0.5f}}};
  g.opacity_stops = {{0, 1}, {1, 0}};
  g.midpoints = {0.3f};
  g.offset = {0.1f, -0.2f};
  g.style = doc::GradientStyle::Diamond;
  g.dither = true;
  const doc::Fill fills[] = {doc::SolidFill{{color::ColorMode::Lab, {0.5f, 0.5f, 0.5f, 0}, 1}}, g,
                             doc::PatternFill{"P", 0.5f, "id-1", 45, false, {3, 4}}};
  for (const doc::Fill &fill : fills) {
    const nlohmann::json tree = written_tree(fill);
    EXPECT_THAT(format::codec::read_value<doc::Fill>(tree), HasValue(fill)) << tree;
    EXPECT_EQ(written_tree(*format::codec::read_value<doc::Fill>(tree)), tree);
  }
  // A Gradient is a record of its own beside GradientFill. It shares the stops but has no
  // midpoints or dither, so it needs its own round trip.
  doc::Gradient gradient{g.stops, g.opacity_stops, doc::GradientStyle::Angle, 30, 1.5f, true,
                         true,    {0, 1}};
  EXPECT_THAT(format::codec::read_value<doc::Gradient>(written_tree(gradient)), HasValue(gradient));
  // The default solid fill is zero in all four components but has an alpha of 1.
  EXPECT_EQ(written_text(doc::Fill{doc::SolidFill{}}),
            R"({"Solid":{"mode":"Rgb","c":[0.0,0.0,0.0,0.0],"alpha":1.0}})");
}

// The first cases are about picking the variant, the later ones about values inside a gradient.
TEST(FormatFillRecords, ReaderErrors) {
  // A kind that carries data cannot be given as a bare string, and an empty map names no kind at
  // all. An opacity stop must be an array of exactly two numbers: three, one and the object form
  // are each refused with their own message.
  const std::pair<std::string, std::string> fills[] = {
      {R"("Solid")", "invalid type: unit variant, expected newtype variant"},
      {R"({"Paint": {}})",
       "unknown variant `Paint`, expected one of `Solid`, `Gradient`, `Pattern`"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {gradient_fill(R"(, "style": "linear")"),
       "unknown variant `linear`, expected one of `Linear`, `Radial`, `Angle`, `Reflected`, "
       "`Diamond`"},
      {gradient_fill(R"(, "opacity_stops": [[0, 1, 2]])"),
       "invalid length 3, expected fewer elements in array"},
      {gradient_fill(R"(, "opacity_stops": [[0]])"),
       "invalid length 1, expected a tuple of size 2"},
      {gradient_fill(R"(, "opacity_stops": [{"location": 0, "opacity": 1}])"),
       "invalid type: map, expected a tuple of size 2"},
  };
  for (const auto &[text, error] : fills)
    EXPECT_THAT(read_json_text<doc::Fill>(text), HasErrorText(error)) << text;
  // The object is left open so that each case can add one key and close it. Both offset and align
  // are required in a Gradient, while a gradient fill supplies defaults for them.
  const std::string gradient = std::string(R"({"stops": [], "opacity_stops": [], "style": "Linear",
      "angle": 0, "scale": 1, "reverse": false)");
  EXPECT_THAT(read_json_text<doc::Gradient>(gradient + R"(, "align": true})"),
              HasErrorText("missing field `offset`"));
  EXPECT_THAT(read_json_text<doc::Gradient>(gradient + R"(, "offset": [0, 0]})"),
              HasErrorText("missing field `align`"));
}

// Shows the order in which the numbers are checked by planting two bad ones and seeing which is
// reported.
TEST(FormatFillRecords, NumberCheckPaths) {
  doc::GradientFill g;
  // The angle is bad as well, but stops are checked before it. The path [1][0] means the second
  // stop's location, as stops are addressed like the pairs they are written as.
  g.stops = {{0, {}}, {NAN, {}}};
  g.angle = NAN;
  EXPECT_EQ(check_at(doc::Fill{g}, ".document.layers[0].content.fill"),
            fails_at("document.layers[0].content.fill.Gradient.stops[1][0]"));
  // The NaN location in stop 1 is still there. Stop 0 is finished first, colour included, so its
  // alpha is now the one reported.
  g.stops[0].color.alpha = NAN;
  EXPECT_EQ(check_at(doc::Fill{g}, ".P"), fails_at("P.Gradient.stops[0][1].alpha"));
  doc::SolidFill solid;
  solid.color.c[2] = INFINITY;
  EXPECT_EQ(check_at(doc::Fill{solid}, ".P"), fails_at("P.Solid.c[2]"));
  doc::PatternFill pattern;
  pattern.phase.second = INFINITY;
  EXPECT_EQ(check_at(doc::Fill{pattern}, ".P"), fails_at("P.Pattern.phase[1]"));
  doc::Gradient gradient;
  gradient.angle = NAN;
  // The bad opacity stop wins over the bad angle, so in this record too the stops come before the
  // angle.
  gradient.opacity_stops = {{NAN, 1}};
  EXPECT_EQ(check_at(gradient, ".fx.gradient"), fails_at("fx.gradient.opacity_stops[0][0]"));
  // A fill without stops passes, because the check looks at numbers and does not ask for a minimum
  // count of stops.
  EXPECT_EQ(check_at(doc::Fill{doc::GradientFill{}}, ".P"), format::CheckResult{});
}

} // namespace
