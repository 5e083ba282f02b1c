// Every member of preferences.json, given a value other than its default, written by the
// engine's preferences writer and read back from the text to the same record; the engine's
// reader of parsed JSON agrees with the text reader on the same texts.

#include "app/preferences.hpp"

#include "preferences_test_support.hpp"
#include "settings/preferences.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using prefs_testing::record_of;

// Both members are pasted unescaped into a one-member document, so key must be plain text and
// value must be a complete JSON value.
struct MemberValue {
  const char *key;
  // JSON text rather than the bare value: a string carries its own quotes, as in "Mine" with the
  // quotes included, while true or -0.0 stands alone.
  const char *value;
};

// One value per member, none of them the member's default.
constexpr MemberValue member_values[] = {
    {"general", R"({"colorPicker": "system", "imageInterpolation": "bicubicSharper",
      "beepWhenDone": true, "exportClipboard": false, "zoomResizesWindows": true})"},
    {"interface", R"({"theme": "softLight", "appearanceMode": "auto", "darkTheme": "softDark",
      "lightTheme": "classic", "favoriteThemes": ["pro", "pro", "adwaita"],
      "canvasColor": "custom", "canvasCustomColor": "not a colour \u00e9\t\"q\"",
      "uiScale": "300", "language": "", "uiFontSize": "tiny", "systemTitleBar": true,
      "notificationDurationSeconds": 4294967295})"},
    {"workspace", R"([true, false, false, false, true, true, false])"},
    {"tools", R"({"rightClickWithPaintingTools": "erase", "useTabletPressure": false,
      "pressureCurve": [[0.1, 0.7], [0.1, 0.7], [3.4028234663852886e38, -1e-45]],
      "nudgeBundlePauseMs": 0})"},
    {"historyLog", R"({"enabled": true, "destination": "textFile", "filePath": "C:\\logs\\h.txt",
      "detail": "detailed"})"},
    {"fileHandling", R"({"imagePreviews": "ask", "maximizePsdCompatibility": "never",
      "autosaveMinutes": 0, "recentFiles": ["/a.png", "/b.psd", "/a.png"]})"},
    {"export", R"({"quickExportFormat": "webp", "quickExportLocation": "sameFolder",
      "jpegQuality": 100000, "metadata": "all", "convertToSrgb": false})"},
    {"performance", R"({"renderingMode": "cpu", "gpuBackend": "gl", "linuxDisplayServer": "x11",
      "memoryUsageMb": 1, "legacyCompositing": true})"},
    {"scratchDisks", R"({"disks": [{"path": "/fast"}, ["/slow", true]]})"},
    {"cursors", R"({"painting": "fullSizeTip", "other": "precise", "brushPreviewColor": ""})"},
    {"transparencyAndGamut", R"({"gridSize": "none", "gridColors": "custom",
      "gamutWarningOpacity": 250})"},
    {"unitsAndRulers", R"({"rulers": "percent", "typeUnits": "mm", "columnWidth": 0.1,
      "gutter": -3, "screenResolution": 1e-310, "pointSize": "traditional"})"},
    {"guidesGridAndSlices", R"({"guideStyle": "dots", "gridStyle": "dashedLines",
      "gridlineEvery": 2.5e10, "gridUnit": "picas", "subdivisions": 0})"},
    {"plugIns", R"([true, "plug-ins", false, true, true])"},
    {"type", R"({"textEngine": "modern", "fontPreview": "off", "recentFonts": 0})"},
    {"enhancedControls", R"({"rotateViewWithTrackpad": true, "touchGestures": false})"},
    {"rawDefaults", R"({"colorSpace": "srgb", "bitDepth": "8", "resolution": -5,
      "sharpenFor": "matte"})"},
    {"integrations", R"({"allowAgentControl": false, "controlPort": 70000})"},
    {"shortcuts", R"({"file.print": "", "b": "Cmd+B", "a": "\ud83d\ude00"})"},
    {"alternateShortcuts", R"({"file.print": ["F3", "F3"], "file.new": []})"},
    {"shortcutSets", R"({"Mine": {"shortcuts": {"k": "F2"}}, "": [{}, {"j": ["F4"]}]})"},
    {"shortcutSet", R"("Mine")"},
    {"menus", R"({"hidden": ["file.print", "file.print"], "colors": {"file.new": "violet"}})"},
    {"toolbar", R"({"hidden": ["marquee"], "order": ["lasso", "marquee"]})"},
    {"userDictionary", R"(["colour", "", "colour"])"},
    {"workspaces", R"({"Paint": {"panels": [1, -2, 3.5, null, true]}, "Empty": null})"},
    {"workspaceLocked", "true"},
    {"panelLayout", R"([[], {}, "", 0])"},
    {"dialogs", R"({"export": {"last": "png"}})"},
    {"brushPicker", "false"},
    {"lastBrush", "-0.0"},
    {"toolOptions", R"({"brush": {"size": 18446744073709551615}})"},
    {"selectedTool", R"("brush")"},
    {"viewExtras", "-9223372036854775808"},
    {"scriptEvents", R"({"enabled": true, "bindings": [["print", "/s.js", null, "P"],
      {"event": "everything", "steps": [{"command": "x"}], "name": "All"}]})"},
};

// Each table entry goes alone through text, record, written text and record again, and then all of
// them go together. The single passes show which member fails, and the joint pass shows that
// members don't disturb each other.
TEST(PreferencesRoundTrip, EveryMemberWrittenAndReadBackUnchanged) {
  // An entry added or dropped stops the build here until the count is changed with it.
  static_assert(std::size(member_values) == 35);
  // The defaults are put into the same canonical form that record_of gives, so the two can be
  // compared member by member.
  const json defaults = app::canonical_record(app::default_preferences());
  json all = json::object();
  for (const MemberValue &member : member_values) {
    // For the entry workspaceLocked this builds {"workspaceLocked": true}; the other 34 members
    // are absent from the text and take their defaults.
    const std::string document = std::string(R"({")") + member.key + "\": " + member.value + "}";
    const json record = record_of(document);
    // The test must stop on a null record, because indexing a const null json by key throws and
    // would hide which document was refused.
    ASSERT_FALSE(record.is_null()) << document;
    // A value equal to the default would let the round trip pass even if the writer dropped the
    // member, since reading would put the default back.
    EXPECT_NE(record[member.key], defaults[member.key]) << member.key;
    // An indent of -1 gives compact text on one line and 2 gives indented text; both layouts must
    // read back to the same record.
    for (const int indent : {-1, 2}) {
      const std::string written = settings::serialize_preferences(record).dump(indent);
      EXPECT_EQ(record_of(written), record) << member.key;
    }
    // The engine's reader of parsed JSON reads the same text to the same record.
    EXPECT_EQ(settings::deserialize_preferences_ref(json::parse(document)), record) << member.key;
    // The value is taken from the record, not from the table's text, so it's already in canonical
    // form with omitted fields filled in.
    all[member.key] = record[member.key];
  }
  const std::string written = settings::serialize_preferences(all).dump();
  // The comparison covers the whole record. A record member without a table entry would appear on
  // the left side only and fail here, so a new member needs an entry above.
  EXPECT_EQ(record_of(written), all);
  // The interface entry sets systemTitleBar to true against a default of false, so the typed
  // loader must have taken it from the written text.
  EXPECT_TRUE(app::load_preferences(written)->interface.system_title_bar);
  // The defaults have to survive writing too, including values such as null that no entry above
  // covers for renderingMode.
  EXPECT_EQ(record_of(settings::serialize_preferences(defaults).dump()), defaults);
}

} // namespace
