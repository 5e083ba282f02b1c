// The ruler guide commands and the ruler origin through the catalogue: length texts and units,
// colours, the index and orientation rules, colours travelling with guides, exact error texts,
// step names and undo.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"

#include "view_cmds/length_text.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// A 1000 x 600 document at 300 pixels per inch.
struct GuideSession {
  // The engine is built from the real command catalogue, so ids such as "view.newGuide" and
  // "edit.undo" resolve here without registering anything by hand.
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  GuideSession() {
    doc::Document document = engine_test::small_document(1000, 600);
    // The resolution fixes what physical units are worth in the tests: 1 in is 300 px, and 1 pc, a
    // sixth of an inch, is 50 px.
    document.resolution_dpi = 300;
    engine::add_document(engine, std::move(document));
  }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  // The reference points into the current document state, and a command or an undo puts another
  // state in its place. Read it again after a run, or copy the Guides when an older value must be
  // kept.
  const doc::Guides &guides() { return entry().state->guides; }
  engine::EngineResult<json> run(const char *id, json params) {
    return engine::execute_and_wait(engine, id, std::move(params));
  }
  // Adds a guide and reads back the pixel position it was stored at, relying on new guides being
  // appended to the list of their orientation. The success check is an EXPECT because gtest's
  // ASSERT macros return without a value and so can't be used in a function that returns a double.
  double position_of(json position, const char *orientation = "vertical") {
    const auto done = run("view.newGuide", {{"orientation", orientation}, {"position", position}});
    EXPECT_THAT(done, HasValue()) << position;
    const auto &list =
        std::string(orientation) == "vertical" ? guides().vertical : guides().horizontal;
    // The -1 covers an empty list, where back() would be undefined behaviour.
    return list.empty() ? -1 : list.back();
  }
};

// Tests the parser alone, before any conversion to pixels: it returns the number and the unit as
// written, and needs neither a document nor a resolution.
TEST(GuideLengthText, ReadsNumbersAndUnitNames) {
  using engine::view_cmds::LengthUnit;
  using engine::view_cmds::parse_length_text;
  struct Case {
    const char *text;
    // Empty means that the text named no unit, which the parser reports differently from an
    // explicit "px".
    std::optional<LengthUnit> unit;
    double value;
  };
  // The rows cover a decimal comma, missing or extra spaces, mixed case, a leading plus, a number
  // that starts with its decimal point, a negative value and a long unit spelling.
  const Case lengths[] = {
      {"12.5 mm", LengthUnit::Millimeters, 12.5},
      {"1,5cm", LengthUnit::Centimeters, 1.5},
      {"40", std::nullopt, 40},
      {"3\"", LengthUnit::Inches, 3},
      {"50 %", LengthUnit::Percent, 50},
      {" +.5 PX ", LengthUnit::Pixels, 0.5},
      {"-2 Picas", LengthUnit::Picas, -2},
      {"7 centimetres", LengthUnit::Centimeters, 7},
  };
  for (const Case &c : lengths) {
    const auto got = parse_length_text(c.text);
    // Stops the test on a failed parse, since the next lines dereference the optional.
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(got->unit, c.unit) << c.text;
    EXPECT_DOUBLE_EQ(got->value, c.value) << c.text;
  }
  // These fail because of a missing number, a second decimal point, a sign in the middle, an
  // exponent, or a unit that only resembles a known one: "inc" is not accepted as a shortened
  // "inch".
  for (const char *bad : {"", "+", "1.2.3", "1-2", "1e3px", "px", "5 cms", "1 inc"})
    EXPECT_FALSE(parse_length_text(bad)) << bad;
}

// Physical units go through inches to pixels, so 72pt is 72 / 72 * 300 = 300. The session is
// shared, and guides pile up in it, which does no harm because position_of looks at the newest
// one.
TEST(GuideCommands, PositionsConvertFromTheirUnits) {
  GuideSession s;
  EXPECT_DOUBLE_EQ(s.position_of("50%"), 500);
  // A horizontal guide is placed along the height, so 50% is half of 600; the vertical guide above
  // takes half of the width, 1000.
  EXPECT_DOUBLE_EQ(s.position_of("50%", "horizontal"), 300);
  EXPECT_DOUBLE_EQ(s.position_of("1in"), 300);
  EXPECT_DOUBLE_EQ(s.position_of("72pt"), 300);
  EXPECT_DOUBLE_EQ(s.position_of("1pc"), 50);
  EXPECT_DOUBLE_EQ(s.position_of("2,54 cm"), 300);
  EXPECT_DOUBLE_EQ(s.position_of("25.4mm"), 300);
  EXPECT_DOUBLE_EQ(s.position_of(12.25), 12.25);
  // The limit itself is accepted, although it lies far outside the 1000 px canvas; the refusal
  // test below shows 1000000.5 failing.
  EXPECT_DOUBLE_EQ(s.position_of(1000000), 1000000);
  // The preference is read when the command runs, so changing it here affects the next guide.
  // Traditional points are 72.27 to the inch, which puts 72pt at about 298.88 px instead of 300.
  s.engine.preference_record =
      doc::JsonValue(json{{"unitsAndRulers", {{"pointSize", "traditional"}}}});
  EXPECT_NEAR(s.position_of("72pt"), 72 / 72.27 * 300, 1e-9);
}

// Sets up one guide, runs a list of calls that must fail, and then checks once at the end that
// neither the guides nor the undo list changed.
TEST(GuideCommands, RefusesBadParametersWithTheirTextsAndChangesNothing) {
  GuideSession s;
  // With no orientation given the guide is horizontal. It is the only one, so index 0 is valid in
  // the cases below and index 1 is the first that is not.
  ASSERT_THAT(s.run("view.newGuide", {{"position", 5}}), HasValue());
  // Taken after the setup guide, which is itself a step, so that the last check counts only steps
  // made by refused calls.
  const std::size_t steps = s.entry().history.undo.size();
  // The text with a quote in it checks that the message shows the value in its escaped JSON form,
  // a\"b. The range cases lie just beyond the limit on both sides of the origin.
  const std::pair<json, const char *> new_cases[] = {
      {json::object(), "missing `position`"},
      {{{"position", true}}, "`position` must be a number of pixels or text with a unit"},
      {{{"position", "a\"b"}},
       "`position` \"a\\\"b\" is not a length: give a number of pixels, or a number with px, "
       "in, cm, mm, pt, pc or %"},
      {{{"position", 1000000.5}},
       "`position` is out of range (at most 1000000 px from the canvas origin)"},
      {{{"position", "-1000001px"}},
       "`position` is out of range (at most 1000000 px from the canvas origin)"},
      {{{"position", 1}, {"color", 3}}, "`color` must be a colour name or \"#rrggbb\""},
      {{{"position", 1}, {"color", "orange"}},
       "`color` \"orange\" is not a guide colour: use \"#rrggbb\" or one of lightBlue, lightRed, "
       "green, mediumBlue, yellow, magenta, cyan, lightGray, black"},
  };
  for (const auto &[params, text] : new_cases)
    EXPECT_THAT(s.run("view.newGuide", params), HasErrorText(text)) << params;
  // An index that is a number but fits no guide gives "no such guide", while the string "0" counts
  // as no index at all. A missing `x` gets the same text as one of the wrong type.
  const std::tuple<const char *, json, const char *> other_cases[] = {
      {"view.moveGuide", {{"index", 1}, {"position", 3}}, "no such guide"},
      {"view.moveGuide", {{"index", 0}}, "missing `position`"},
      {"view.deleteGuide", {{"index", 1.0}}, "no such guide"},
      {"view.deleteGuide", {{"index", -1}}, "no such guide"},
      {"view.clearGuides",
       {{"position", "x"}},
       "`position` \"x\" is not a length: give a number of pixels, or a number with px, in, cm, "
       "mm, pt, pc or %"},
      {"view.editGuide",
       {{"orientation", "Vertical"}, {"index", 0}},
       "`orientation` must be \"horizontal\" or \"vertical\""},
      {"view.editGuide",
       {{"newOrientation", 1}, {"index", 0}},
       "`newOrientation` must be \"horizontal\" or \"vertical\""},
      {"view.editGuide", {{"index", "0"}}, "missing `index`"},
      {"view.editGuide", {{"index", 1}}, "no such guide"},
      {"view.setRulerOrigin", json::object(), "`x` must be a number of pixels within ±10000000"},
      {"view.setRulerOrigin",
       {{"x", 1}, {"y", 10000001}},
       "`y` must be a number of pixels within ±10000000"},
  };
  // The id and the parameters are printed on failure because several rows share the same error
  // text.
  for (const auto &[id, params, text] : other_cases)
    EXPECT_THAT(s.run(id, params), HasErrorText(text)) << id << " " << params;
  // Still the single guide from the setup, so no refused call applied part of its change.
  EXPECT_EQ(s.guides().horizontal, std::vector<double>{5});
  EXPECT_EQ(s.entry().history.undo.size(), steps);
}

// "view.newGuide" takes only the exact word "vertical" as vertical and lets other spellings fall
// back to horizontal, whereas "view.editGuide" refuses "Vertical" in the test above.
TEST(GuideCommands, OrientationIsLooseForNewGuideAndColoursAreNamedOrHex) {
  GuideSession s;
  ASSERT_THAT(
      s.run("view.newGuide", {{"orientation", "Vertical"}, {"position", 10}, {"color", "CYAN"}}),
      HasValue());
  // Hex colours may start with more than one "#" or with none, and their digits may mix upper and
  // lower case.
  ASSERT_THAT(s.run("view.newGuide",
                    {{"orientation", "vertical"}, {"position", 20}, {"color", "##a0B1c2"}}),
              HasValue());
  ASSERT_THAT(
      s.run("view.newGuide", {{"orientation", "vertical"}, {"position", 30}, {"color", "123456"}}),
      HasValue());
  // The guide asked for as "Vertical" ended up here, in the horizontal list.
  EXPECT_EQ(s.guides().horizontal, std::vector<double>{10});
  EXPECT_EQ(s.guides().vertical, (std::vector<double>{20, 30}));
  // The flag in the middle is true for vertical guides. The lookup goes by orientation and
  // position, not by index.
  EXPECT_EQ(doc::guide_color_at(s.guides(), false, 10), (doc::Rgb8{74, 255, 255}));
  EXPECT_EQ(doc::guide_color_at(s.guides(), true, 20), (doc::Rgb8{0xa0, 0xb1, 0xc2}));
  EXPECT_EQ(doc::guide_color_at(s.guides(), true, 30), (doc::Rgb8{0x12, 0x34, 0x56}));
  EXPECT_EQ(s.entry().history.current_name, "New Guide");
}

// A colour record belongs to an orientation and a position, not to one guide, so guides lying on
// top of each other share it. The steps below build on one another: each index refers to the lists
// left by the step before.
TEST(GuideCommands, ColoursFollowMovedEditedAndDeletedGuides) {
  GuideSession s;
  for (const json &params : {json{{"position", 10}, {"color", "green"}}, json{{"position", 10}},
                             json{{"position", 40}, {"color", "black"}}})
    ASSERT_THAT(s.run("view.newGuide", params), HasValue());
  // Deleting one of two guides at 10 keeps the colour the other still uses.
  ASSERT_THAT(s.run("view.deleteGuide", {{"index", 0}}), HasValue());
  EXPECT_EQ(s.guides().horizontal, (std::vector<double>{10, 40}));
  EXPECT_EQ(doc::guide_color_at(s.guides(), false, 10), (doc::Rgb8{51, 255, 51}));
  EXPECT_EQ(s.entry().history.current_name, "Delete Guide");
  // Moving onto another coloured guide gives both the moved guide's colour.
  ASSERT_THAT(s.run("view.moveGuide", {{"index", 0}, {"position", 40}}), HasValue());
  EXPECT_EQ(s.guides().horizontal, (std::vector<double>{40, 40}));
  // One record is left: the moved guide's green replaced the black at 40, and the record for 10
  // went away with the last guide there.
  EXPECT_EQ(s.guides().colors, (std::vector<doc::GuideColor>{{false, 40, {51, 255, 51}}}));
  EXPECT_EQ(s.entry().history.current_name, "Move Guide");
  // Only a new orientation: to the end of the other list, same position, same colour; the "%"
  // of a new orientation is of its extent.
  ASSERT_THAT(s.run("view.newGuide", {{"orientation", "vertical"}, {"position", 1}}), HasValue());
  // Index 1 is the second of the two horizontal guides at 40. The other stays behind, so the green
  // is now recorded for both orientations.
  ASSERT_THAT(s.run("view.editGuide", {{"index", 1}, {"newOrientation", "vertical"}}), HasValue());
  EXPECT_EQ(s.guides().horizontal, std::vector<double>{40});
  EXPECT_EQ(s.guides().vertical, (std::vector<double>{1, 40}));
  EXPECT_EQ(doc::guide_color_at(s.guides(), true, 40), (doc::Rgb8{51, 255, 51}));
  EXPECT_EQ(s.entry().history.current_name, "Edit Guide");
  // Here `orientation` and `index` pick the guide and the rest says what it becomes. 50% is taken
  // of the height, 600, because the guide ends up horizontal, which gives 300.
  ASSERT_THAT(s.run("view.editGuide", {{"orientation", "vertical"},
                                       {"index", 1},
                                       {"newOrientation", "horizontal"},
                                       {"position", "50%"},
                                       {"color", "yellow"}}),
              HasValue());
  EXPECT_EQ(s.guides().horizontal, (std::vector<double>{40, 300}));
  EXPECT_EQ(s.guides().vertical, std::vector<double>{1});
  // The vertical record for 40 is gone because no vertical guide is left there; the horizontal one
  // stays for the guide still at 40.
  EXPECT_EQ(s.guides().colors, (std::vector<doc::GuideColor>{{false, 40, {51, 255, 51}},
                                                             {false, 300, {255, 204, 0}}}));
  ASSERT_THAT(s.run("view.clearGuides", json::object()), HasValue());
  // Comparing with an empty Guides also proves that no colour record outlives its guide.
  EXPECT_EQ(s.guides(), doc::Guides{});
  EXPECT_EQ(s.entry().history.current_name, "Clear Guides");
}

// Runs each command from the same starting guides, with undo bringing them back between rounds.
TEST(GuideCommands, EveryCommandIsOneUndoableStep) {
  GuideSession s;
  ASSERT_THAT(s.run("view.newGuide", {{"position", 7}, {"color", "magenta"}}), HasValue());
  // A copy, not a reference, because the commands below replace the state it is read from.
  const doc::Guides before = s.guides();
  const std::pair<const char *, json> steps[] = {
      {"view.newGuide", {{"position", 9}}},
      {"view.moveGuide", {{"index", 0}, {"position", 8}}},
      {"view.editGuide", {{"index", 0}, {"newOrientation", "vertical"}}},
      {"view.deleteGuide", {{"index", 0}}},
      {"view.clearGuides", json::object()},
  };
  for (const auto &[id, params] : steps) {
    ASSERT_THAT(s.run(id, params), HasValue()) << id;
    // Without this check a command that did nothing would pass the undo comparison below.
    ASSERT_NE(s.guides(), before) << id;
    ASSERT_THAT(s.run("edit.undo", json::object()), HasValue()) << id;
    EXPECT_EQ(s.guides(), before) << id;
    // Redo must work after the undo, and the second undo then puts the starting guides back for
    // the next row.
    ASSERT_THAT(s.run("edit.redo", json::object()), HasValue()) << id;
    ASSERT_THAT(s.run("edit.undo", json::object()), HasValue()) << id;
  }
}

TEST(GuideCommands, RulerOriginIsSetAndReset) {
  GuideSession s;
  // nlohmann::json compares integers and floating-point numbers by value, so -3 matches an answer
  // of -3.0.
  EXPECT_THAT(s.run("view.setRulerOrigin", {{"x", 12.5}, {"y", -3}}),
              HasValue(json{{"x", 12.5}, {"y", -3}}));
  EXPECT_EQ(s.entry().state->ruler_origin, (std::pair<double, double>{12.5, -3}));
  EXPECT_EQ(s.entry().history.current_name, "Set Ruler Origin");
  // The `x` given here has no effect: a reset goes to 0, 0 whatever its parameters say.
  EXPECT_THAT(s.run("view.resetRulerOrigin", {{"x", 5}}), HasValue(json{{"x", 0}, {"y", 0}}));
  EXPECT_EQ(s.entry().state->ruler_origin, (std::pair<double, double>{0, 0}));
  EXPECT_EQ(s.entry().history.current_name, "Reset Ruler Origin");
  // Takes back only the reset, so the origin set before it returns.
  ASSERT_THAT(s.run("edit.undo", json::object()), HasValue());
  EXPECT_EQ(s.entry().state->ruler_origin, (std::pair<double, double>{12.5, -3}));
}

} // namespace
