// "edit.menus" and the number texts: hiding, showing and colouring menu items, the items that
// always stay, the colour names, and trimmed numbers.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"

#include "prefs_cmds/menu_customization.hpp"
#include "prefs_cmds/number_text.hpp"
#include "prefs_cmds/preference_store.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;

// Runs the `edit.menus` command end to end and checks the small text helpers beside it. Each
// command test builds its own session, whose engine carries the real catalogue, and hands JSON
// text to `run`, which waits for the answer. Hidden items and colours are kept in that engine's
// preferences, so successive calls on one session build on each other and their order matters. The
// last two tests call helpers directly: shortcut texts on an edited copy of the preferences,
// number texts and ruler units without an engine.
struct MenusSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  engine::EngineResult<json> run(const char *params) {
    return engine::execute_and_wait(engine, "edit.menus", json::parse(params));
  }
};

TEST(EditMenus, HidesShowsAndColoursItems) {
  MenusSession session;
  EXPECT_EQ(*session.run("{}"), json::parse(R"({"hidden": [], "colors": {}})"));
  // The repeated `a` is stored once and the number 5 is skipped without an error. `file.saveACopy`
  // can be hidden although `file.save` can't, so the protection must not match by prefix.
  EXPECT_EQ((*session.run(R"({"hide": ["a", "a", "b", 5, "file.saveACopy"]})"))["hidden"],
            json::parse(R"(["a", "b", "file.saveACopy"])"));
  // The stored list is updated, not replaced: `a` stays single, `b` leaves, and `file.saveACopy`
  // carries over from the call before.
  EXPECT_EQ((*session.run(R"({"hide": ["a"], "show": ["b"]})"))["hidden"],
            json::parse(R"(["a", "file.saveACopy"])"));
  // An item named in both lists ends up visible, because `show` wins over `hide`.
  EXPECT_EQ((*session.run(R"({"hide": ["c"], "show": ["c"]})"))["hidden"],
            json::parse(R"(["a", "file.saveACopy"])"));
  EXPECT_EQ((*session.run(R"({"color": {"x": "red", "y": "blue"}})"))["colors"],
            json::parse(R"({"x": "red", "y": "blue"})"));
  // Both `none` and a value that is not a string remove the stored colour, so neither `x` nor `y`
  // is left.
  EXPECT_EQ((*session.run(R"({"color": {"x": 5, "y": "none"}})"))["colors"], json::object());
  // The reset takes effect before the other keys of the same call, so `a` survives it while
  // `file.saveACopy` does not.
  EXPECT_EQ(*session.run(R"({"reset": true, "hide": ["a"]})"),
            json::parse(R"({"hidden": ["a"], "colors": {}})"));
  const json prefs = engine::prefs::current_preferences(session.engine);
  EXPECT_TRUE(engine::prefs_cmds::menu_item_hidden(prefs, "a"));
  EXPECT_FALSE(engine::prefs_cmds::menu_item_hidden(prefs, "b"));
}

TEST(EditMenus, RefusesProtectedItemsAndUnknownColours) {
  MenusSession session;
  const std::pair<const char *, const char *> cases[] = {
      {R"({"hide": ["x", "file.save"]})", "`file.save` can't be hidden"},
      {R"({"hide": ["edit.preferences.general"]})", "`edit.preferences.general` can't be hidden"},
      {R"({"color": {"x": "purple"}, "hide": ["y"]})",
       "unknown colour `purple` (none|red|orange|yellow|green|blue|violet|gray)"},
      {R"({"color": {"x": "Red"}})",
       "unknown colour `Red` (none|red|orange|yellow|green|blue|violet|gray)"},
  };
  for (const auto &[params, message] : cases) {
    EXPECT_THAT(session.run(params),
                HasErrorText(fmt::format("invalid parameters for `edit.menus`: {}", message)))
        << params;
    // A refused call must change nothing, not even through its valid parts, such as `x` ahead of
    // `file.save` or `y` beside the bad colour. The cases share one session, so a leftover would
    // show here.
    EXPECT_EQ(*session.run("{}"), json::parse(R"({"hidden": [], "colors": {}})")) << params;
  }
}

TEST(EditMenus, ShortcutTextsFollowTheOverrides) {
  // This is a separate JSON value: it outlives the temporary session, and the edits below touch no
  // engine.
  json prefs = engine::prefs::current_preferences(MenusSession{}.engine);
  prefs["shortcuts"]["file.new"] = "";
  prefs["shortcuts"]["file.open"] = "F2";
  using engine::prefs_cmds::shortcut_override_text;
  EXPECT_EQ(shortcut_override_text(prefs, "file.new", "Cmd+N"), std::nullopt);
  EXPECT_EQ(shortcut_override_text(prefs, "file.open", "Cmd+O"), std::string("F2"));
  // With no entry of its own, an item falls back to the default text passed in.
  EXPECT_EQ(shortcut_override_text(prefs, "file.close", "Cmd+W"), std::string("Cmd+W"));
}

TEST(NumberTexts, TrimAndRound) {
  // Ties go away from zero: 0.125 is exact in binary and gives 0.13, and -2.5 gives -3. A value
  // that rounds to zero loses its sign, and trimming must leave the zeros of 100 alone.
  const std::tuple<double, unsigned, const char *> cases[] = {
      {2.5, 2, "2.5"},   {3.0, 2, "3"},
      {100.0, 0, "100"}, {0.125, 2, "0.13"},
      {-0.001, 2, "0"},  {1234.5678, 1, "1234.6"},
      {-2.5, 0, "-3"},   {std::numeric_limits<double>::infinity(), 2, "inf"},
  };
  for (const auto &[x, decimals, text] : cases)
    EXPECT_EQ(engine::prefs::format_number_trimmed(x, decimals), text) << x;
  EXPECT_EQ(engine::prefs::parse_ruler_unit("percent"), 6u);
  // Names must match exactly; a capitalised or shortened one gives no unit instead of a default.
  EXPECT_EQ(engine::prefs::parse_ruler_unit("Pixels"), std::nullopt);
  EXPECT_EQ(engine::prefs::parse_ruler_unit("px"), std::nullopt);
}

} // namespace
