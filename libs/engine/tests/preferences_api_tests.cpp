// The preferences as the editor reaches them: loading the stored document, the document saved
// back, a batch of dotted paths set whole or not at all, the text blending gamma rule and the
// section view.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"
#include "engine/preferences.hpp"

#include "prefs_cmds/prefs_handlers.hpp"

#include "compose/text_gamma.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {

using nlohmann::json;

engine::Engine api_engine() { return engine::engine_new(engine::command_catalogue()); }

// Two engines are needed to prove the round trip: the first loads a small document and saves a
// full one, and the second must reach the same preferences from that text alone.
TEST(PreferencesApi, TheSavedDocumentLoadsBackUnchanged) {
  engine::Engine first = api_engine();
  auto loaded = engine::load_preferences_json(
      first, R"({"performance": {"historyStates": 12}, "colorSettings": {"intent": "perceptual"},
                 "version": 9})");
  ASSERT_TRUE(loaded) << loaded.error();
  // The loaded value lists the settings that were dropped; an empty list means that each one was
  // accepted.
  EXPECT_TRUE(loaded->empty());
  const json saved = engine::preferences_dialog_json(first);
  // The version is written by the saving side, so the 9 that was loaded comes back as 1. It
  // belongs to the saved document, which is why the plain preferences checked below do not contain
  // it.
  EXPECT_EQ(saved["version"], 1);
  EXPECT_TRUE(saved.contains("presets"));
  EXPECT_EQ(saved["colorSettings"]["intent"], "perceptual");
  EXPECT_EQ(engine::preferences_json(first)["performance"]["historyStates"], 12);
  EXPECT_FALSE(engine::preferences_json(first).contains("version"));

  engine::Engine second = api_engine();
  ASSERT_TRUE(engine::load_preferences_json(second, saved.dump()));
  EXPECT_EQ(engine::preferences_json(second), engine::preferences_json(first));
  // The typed record must follow the JSON, since a load that updated only the tree would pass the
  // comparison above.
  EXPECT_EQ(second.preferences.history_states, 12u);
}

TEST(PreferencesApi, ARefusedDocumentChangesNothing) {
  engine::Engine engine = api_engine();
  // A value other than the default is set first. Without it, a refused load that reset the
  // preferences would look the same as one that left them alone.
  ASSERT_TRUE(engine::set_preference_values(engine, json{{"performance.historyStates", 9}}));
  const json before = engine::preferences_json(engine);
  // Two texts are valid JSON but not objects, one is cut off and one is empty. They are refused as
  // a whole, unlike a single bad setting in a valid document.
  for (const char *text : {"[1]", "\"text\"", "{\"general\": ", ""}) {
    const auto loaded = engine::load_preferences_json(engine, text);
    ASSERT_FALSE(loaded) << text;
    EXPECT_TRUE(loaded.error().starts_with("preferences: ")) << loaded.error();
    EXPECT_EQ(engine::preferences_json(engine), before) << text;
  }
}

struct BatchCase {
  const char *label;
  json values;
  const char *error; // null: the batch is applied
};

// The JSON library keeps object keys sorted, which fixes the order within a batch. "tools.zzz"
// therefore comes after two good paths, and "colorSettings.intent" comes before the refused
// "performance.historyStates". In both rows valid values precede the bad one, so the comparison
// with the earlier state tests that they are undone or held back.
TEST(PreferencesApi, ABatchIsSetWholeOrNotAtAll) {
  const BatchCase cases[] = {
      {"two sections", json{{"performance.historyStates", 20}, {"tools.overscroll", false}},
       nullptr},
      {"a colour key and a section key",
       json{{"colorSettings.intent", "saturation"}, {"general.beepWhenDone", true}}, nullptr},
      {"a bad last path",
       json{{"performance.historyStates", 20}, {"tools.overscroll", false}, {"tools.zzz", 1}},
       "unknown preference `tools.zzz`"},
      {"colour settings changed before a refusal",
       json{{"colorSettings.intent", "saturation"}, {"performance.historyStates", 0}},
       "`performance.historyStates` must be within 1..1000 (got 0)"},
      {"a colour space of the wrong model", json{{"colorSettings.workingCmyk", "srgb"}},
       "working space `srgb` is RGB, not CMYK"},
      {"a value the reader refuses", json{{"general.beepWhenDone", 3}},
       "invalid value for `general.beepWhenDone`: invalid type: integer `3`, expected a "
       "boolean"},
      {"not an object", json::array({1}), "preference values must be an object of paths"},
  };
  for (const BatchCase &c : cases) {
    engine::Engine engine = api_engine();
    const json before = engine::preferences_json(engine);
    const auto set = engine::set_preference_values(engine, c.values);
    if (c.error == nullptr) {
      ASSERT_TRUE(set) << c.label << ": " << set.error();
      for (const auto &[path, value] : c.values.items()) {
        // Splitting at the first dot is enough here, because the accepted rows use plain section
        // and key paths. A path into a deeper map would need the real path lookup.
        const std::string section = path.substr(0, path.find('.'));
        const std::string key = path.substr(path.find('.') + 1);
        EXPECT_EQ(engine::preferences_json(engine)[section][key], value) << c.label;
      }
    } else {
      ASSERT_FALSE(set) << c.label;
      EXPECT_EQ(set.error(), c.error) << c.label;
      EXPECT_EQ(engine::preferences_json(engine), before) << c.label << " left a change";
    }
  }
}

// A stored gamma is clamped to 1.0..2.2, so 0.5 gives 1.0 and 3.0 gives 2.2. NaN and both
// infinities give 1.45 instead: infinity is not treated as a very large number and clamped to 2.2.
TEST(PreferencesApi, TextBlendGammaStaysInItsRange) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  const std::pair<float, float> cases[] = {{0.5f, 1.0f}, {3.0f, 2.2f},  {1.8f, 1.8f},
                                           {1.0f, 1.0f}, {2.2f, 2.2f},  {std::nanf(""), 1.45f},
                                           {inf, 1.45f}, {-inf, 1.45f}, {-3.0f, 1.0f}};
  for (const auto &[stored, used] : cases)
    EXPECT_FLOAT_EQ(engine::text_blend_gamma(stored), used) << stored;

  // The same rule has to hold on both ways in, setting a value and loading a document, and each
  // must pass the result on to the text compositor.
  engine::Engine engine = api_engine();
  ASSERT_TRUE(engine::set_preference_values(engine, json{{"colorSettings.blendTextGamma", 9}}));
  EXPECT_FLOAT_EQ(compose::text_blending_gamma(), 2.2f);
  ASSERT_TRUE(
      engine::load_preferences_json(engine, R"({"colorSettings": {"blendTextGamma": 0.25}})"));
  EXPECT_FLOAT_EQ(compose::text_blending_gamma(), 1.0f);
  // The compositor's gamma lives outside the engine object, so it would outlast this test and
  // affect later ones in the same process.
  compose::set_text_blending_gamma(compose::kDefaultTextBlendingGamma);
}

// The section name comes from the "__section" parameter. A name without a section is echoed back
// with the title "General" and null values, so a caller can tell it from a real section by the
// null. Parameters that hold no text there give the general section.
TEST(PreferencesApi, TheSectionViewNamesItsSection) {
  const engine::Engine engine = api_engine();
  const json integrations =
      engine::prefs_cmds::preferences_section(engine, json{{"__section", "integrations"}});
  EXPECT_EQ(integrations["title"], "Integrations");
  EXPECT_TRUE(integrations["values"].is_object());
  const json unknown =
      engine::prefs_cmds::preferences_section(engine, json{{"__section", "nowhere"}});
  EXPECT_EQ(unknown, json({{"section", "nowhere"}, {"title", "General"}, {"values", nullptr}}));
  for (const json &params : {json(5), json{{"__section", 3}}, json::object()})
    EXPECT_EQ(engine::prefs_cmds::preferences_section(engine, params)["section"], "general");
}

} // namespace
