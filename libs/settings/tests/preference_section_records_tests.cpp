// The named preference section readers and writers: a section read alone matches the section
// of the preferences reader, by value and by lent value alike, with its record's refusals; a
// section writer sets its one member as the preferences writer writes it.

#include "settings/color_settings.hpp"
#include "settings/preference_section_records.hpp"
#include "settings/preferences.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using namespace settings;

// One row drives the checks of one section in both ways of passing the JSON. The two function
// pointer types matter: the table names the same function twice, and the pointer type picks the
// overload, const json & for lent and json && for given.
struct SectionReaderCase {
  const char *key;
  SectionResult (*lent)(const json &);
  SectionResult (*given)(json &&);
  // JSON text that must read to something other than the section's defaults. The test checks this,
  // because a text that read back to the defaults would let a reader that ignores its input pass.
  const char *changed;
  // Kept apart from key because the two can differ beyond the first capital: the section under
  // "type" is refused as TypePrefs.
  const char *record; // the name its refusals give
};

// The general row uses the array form, which fills members by position, and the others use the
// object form. The tools row also gives an enum value as a map with a null inside, {"erase":
// null}.
const SectionReaderCase kSectionReaders[] = {
    {"general", deserialize_general_prefs, deserialize_general_prefs,
     R"(["system", "bilinear", true])", "General"},
    {"interface", deserialize_interface_prefs, deserialize_interface_prefs,
     R"({"theme": "studio", "uiScale": "100"})", "Interface"},
    {"workspace", deserialize_workspace_prefs, deserialize_workspace_prefs,
     R"({"largeTabs": true})", "Workspace"},
    {"tools", deserialize_tools_prefs, deserialize_tools_prefs,
     R"({"rightClickWithPaintingTools": {"erase": null}})", "Tools"},
    {"export", deserialize_export_prefs, deserialize_export_prefs,
     R"({"quickExportFormat": "jpg", "metadata": "all"})", "Export"},
    {"cursors", deserialize_cursors_prefs, deserialize_cursors_prefs,
     R"({"painting": "fullSizeTip"})", "Cursors"},
    {"plugIns", deserialize_plugins_prefs, deserialize_plugins_prefs,
     R"({"additionalPluginsFolder": "/nowhere"})", "PlugIns"},
    {"type", deserialize_type_prefs, deserialize_type_prefs,
     R"({"textEngine": "eastAsian", "fontPreview": "extraLarge"})", "TypePrefs"},
};

// Puts the same section value through three routes, the whole preferences reader, the lent reader
// and the given reader, and demands equal results. A string is then passed in to compare the
// refusals.
TEST(PreferenceSectionRecords, ReadersMatchThePreferencesReader) {
  for (const SectionReaderCase &c : kSectionReaders) {
    // The empty object and the empty array both stand for a section with nothing set, so they
    // exercise the defaults in both forms before the changed text is tried.
    for (const json &value : {json::object(), json::array(), json::parse(c.changed)}) {
      // The inner braces hold a string and a value, so nlohmann builds an object with a single
      // member, for example {"cursors": {...}}. The sections left out take their defaults.
      const auto whole = deserialize_preferences_ref(json{{c.key, value}});
      // Both results are dereferenced further down, so a failed read must end the test here.
      ASSERT_TRUE(whole) << c.key << ": " << whole.error().text;
      const auto lent = c.lent(value);
      ASSERT_TRUE(lent) << c.key << ": " << lent.error().text;
      EXPECT_EQ(*lent, (*whole)[c.key]) << c.key << " " << value;
      // The reader takes an rvalue it may consume and value is const, so a copy is handed over.
      // The comparison is between whole results, not just the values inside them.
      EXPECT_EQ(c.given(json(value)), lent) << c.key;
    }
    EXPECT_NE(*c.lent(json::parse(c.changed)), default_preferences()[c.key]) << c.key;
    // A string is neither of the two forms a section can take, so the refusal names the record
    // itself and not one of its members.
    const std::string refusal =
        std::string("invalid type: string \"x\", expected struct ") + c.record;
    EXPECT_THAT(c.lent(json("x")), HasErrorText(refusal)) << c.key;
    EXPECT_THAT(c.given(json("x")), HasErrorText(refusal)) << c.key;
  }
  // Variant names are matched with their case: "jpg" reads in the table above, while "JPG" is
  // refused with the full list of choices.
  EXPECT_THAT(deserialize_export_prefs(json::parse(R"({"quickExportFormat": "JPG"})")),
              HasErrorText("unknown variant `JPG`, expected one of `png`, `jpg`, `gif`, `webp`"));
}

// Compares a section writer with the whole preferences writer on the same record, then reads the
// written section back.
TEST(PreferenceSectionRecords, WritersSetTheirMemberAsThePreferencesWriter) {
  struct Case {
    const char *key;
    void (*write)(json &, const json &);
    const char *changed;
  };
  const Case cases[] = {
      {"export", serialize_export_prefs, R"({"quickExportFormat": "webp", "jpegQuality": 7})"},
      {"cursors", serialize_cursors_prefs, R"({"painting": "fullSizeTip"})"},
      {"plugIns", serialize_plugins_prefs, R"({"additionalPluginsFolder": "/p"})"},
      {"type", serialize_type_prefs, R"({"textEngine": "eastAsian"})"},
  };
  for (const Case &c : cases) {
    // Starting from a full record read from one section leaves the other sections at their
    // defaults, which the last check of the loop relies on.
    json preferences = *deserialize_preferences_ref(json{{c.key, json::parse(c.changed)}});
    const json expected = serialize_preferences(preferences);
    // The key is already taken by a stale value and has an unrelated neighbour. The writer must
    // therefore replace a member, not merely insert a missing one, and must leave "version" alone.
    json object = {{c.key, "stale"}, {"version", 1}};
    c.write(object, preferences[c.key]);
    EXPECT_EQ(object.size(), 2u) << c.key;
    EXPECT_EQ(object[c.key], expected[c.key]) << c.key;
    EXPECT_EQ(object["version"], 1) << c.key;
    // The section alone is enough to get the whole record back, since the other members were
    // defaults to begin with.
    EXPECT_EQ(deserialize_preferences_ref(json{{c.key, object[c.key]}}), preferences) << c.key;
  }
}

// The list mixes inputs that read with null, which is refused. Comparing the results whole makes
// the two readers agree on the error as well as on the value.
TEST(PreferenceSectionRecords, ColourSettingsReadInPlaceAsByValue) {
  for (const char *text : {"{}", R"({"blendTextGamma": 1.8})", "null", R"({"workingRgb": 3})"}) {
    const json value = json::parse(text);
    EXPECT_EQ(deserialize_color_settings_ref(value), deserialize_color_settings(value)) << text;
  }
}

// The written sections list every key, sorted, whatever the values.
TEST(PreferenceSectionRecords, WrittenSectionsListEveryKeySorted) {
  using Keys = std::vector<std::string>;
  // The expected names stand in the order of the written object, so a new preference has to be
  // added here at its sorted place, not at the end.
  const std::pair<const char *, Keys> sections[] = {
      {"tools",
       {"bundleNudges", "doubleClickLayerMaskLaunchesSelectAndMask", "enableFlickPanning",
        "nudgeBundlePauseMs", "overscroll", "pressureCurve", "rightClickWithPaintingTools",
        "showHighlightOnRollover", "showTooltips", "showTransformationValues",
        "snapVectorToolsAndTransformsToPixelGrid", "useShiftKeyForToolSwitch", "useTabletPressure",
        "varyRoundBrushHardnessOnHud", "zoomClickedPointToCenter"}},
      {"general",
       {"alwaysCreateSmartObjectsWhenPlacing", "animatedZoom", "autoShowHomeScreen", "beepWhenDone",
        "colorPicker", "exportClipboard", "imageInterpolation", "resizeImageDuringPlace",
        "useLegacyFreeTransform", "zoomResizesWindows", "zoomWithScrollWheel"}},
      {"export",
       {"convertToSrgb", "jpegQuality", "metadata", "quickExportFormat", "quickExportLocation",
        "webpLossless", "webpQuality"}},
      {"cursors",
       {"brushPreviewColor", "other", "painting", "showCrosshairInBrushTip",
        "showOnlyCrosshairWhilePainting"}},
      {"plugIns",
       {"additionalPluginsFolder", "allowScriptsToConnect", "generatorEnabled",
        "showExtensionPanels", "useAdditionalPluginsFolder"}},
      {"interface",
       {"appearanceMode",
        "canvasBorder",
        "canvasColor",
        "canvasCustomColor",
        "clipThumbnailsToLayerBounds",
        "darkTheme",
        "dynamicColorSliders",
        "enableAnimations",
        "favoriteThemes",
        "language",
        "lightTheme",
        "notificationAutoHide",
        "notificationDurationSeconds",
        "showBoundingBoxWhenDraggingLayer",
        "showCanvasDots",
        "showChannelsInColor",
        "showFileNameInTitle",
        "showHomeRecentFiles",
        "showMenuColors",
        "showTooltips",
        "systemTitleBar",
        "theme",
        "uiFontSize",
        "uiScale"}},
      {"type",
       {"fillNewTypeLayersWithPlaceholder", "fontPreview", "missingGlyphProtection", "recentFonts",
        "showFontNamesInEnglish", "smartQuotes", "textEngine", "useEscToCommit"}},
      {"workspace",
       {"autoCollapseIconPanels", "autoShowHiddenPanels", "enableFloatingDocumentWindowDocking",
        "enableNarrowOptionsBar", "largeTabs", "openDocumentsAsTabs", "rememberWorkspaceChanges"}},
  };
  // The record is const, and nlohmann does not allow a const lookup of an absent key, so the keys
  // in the table must be sections that the writer puts out.
  const json written = serialize_preferences(default_preferences());
  for (const auto &[key, keys] : sections) {
    Keys found;
    // An nlohmann object iterates in key order. Comparing the collected names as a vector thus
    // catches a missing key, an extra one and a misplaced one together.
    for (const auto &[member, value] : written[key].items())
      found.push_back(member);
    EXPECT_EQ(found, keys) << key;
  }
}

} // namespace
