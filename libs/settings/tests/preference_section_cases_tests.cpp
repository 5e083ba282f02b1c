// The preference sections read through the preferences reader (the pages' sections, the
// scratch disks, integrations, menus, toolbar and script events): the values a section takes
// from each form, absent sections as empty ones, and each refusal's text.

#include "settings/preferences.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <span>
#include <string>

namespace {

using nlohmann::json;
using settings::deserialize_preferences_ref;
using testing_support::HasErrorText;

// Table-driven checks of single preference sections. Each accepted case is wrapped as the only
// section of a preferences object, read through deserialize_preferences_ref, and compared with the
// fields it is expected to hold; each refused case is read the same way and its error text is
// checked. Between them the tables show the shared rules: fields left out take defaults, unknown
// keys are ignored, arrays fill fields in order, and numbers and text are checked for type but not
// for sense. A separate test ties an absent section to an empty one.
struct SectionValueCase {
  // The name serves twice, as the key written into the input and as the key looked up in the
  // result.
  const char *section;
  const char *value; // the section's JSON text
  const char *kept;  // the fields the read section holds (a subset of its keys)
};

// Splices the two texts together without escaping, so value must be complete JSON by itself. For
// tools and [false, false] the result is {"tools": [false, false]}.
std::string preferences_with(const char *section, const char *value) {
  return std::string(R"({")") + section + R"(": )" + value + "}";
}

// Each section, read alone in a preferences object, holds the case's kept fields.
void expect_sections_keep(std::span<const SectionValueCase> cases) {
  for (const auto &c : cases) {
    // The section stands alone in the object, so a refusal comes from its own value; the other
    // sections are absent, which the reader accepts.
    const auto read =
        deserialize_preferences_ref(json::parse(preferences_with(c.section, c.value)));
    // ASSERT_TRUE returns from this helper only, so a refused case ends the table here and leaves
    // the later cases unchecked, while the calling test goes on. It also guards the dereference
    // below, and it is why the function has to return void.
    ASSERT_TRUE(read) << c.section << " " << c.value << ": " << read.error().text;
    // A view into the result of this turn of the loop, and const, so looking up a key inserts
    // nothing. The kept fields must be ones the reader writes out, since a const json object may
    // not be indexed with a key it lacks.
    const json &section = (*read)[c.section];
    // Held in a variable because items() only refers to the object: called on the temporary from
    // json::parse, it could leave the loop walking a destroyed value.
    const json kept = json::parse(c.kept);
    // Only the listed keys are compared, so a case can name just the fields it is about, and extra
    // keys in the section go unnoticed. Numbers compare by value, so 200 and 200.0 are equal.
    for (const auto &[key, value] : kept.items())
      EXPECT_EQ(section[key], value) << c.section << " " << c.value << " at " << key;
  }
}

TEST(PreferenceSectionCases, SectionsKeepWhatTheyAreGiven) {
  // Cases with an empty object show a section's defaults; others change a few fields. Numbers are
  // not held to a sensible range: 0 history states and 4294967295, the largest u32, both stay, and
  // recentFileCount 3 does not shorten a list of five files. For scratch disks [] and [[]] differ:
  // the first has no disks field and gets the default disk, the second gives an empty list, which
  // is kept. One raw string there uses the delimiter ~ because its text contains a closing bracket
  // followed by a quote, which would end the plain form.
  const SectionValueCase cases[] = {
      {"historyLog", "{}",
       R"({"enabled": false, "destination": "metadata", "filePath": "", "detail": "concise"})"},
      {"historyLog", R"({"detail": "detailed", "destination": "textFile"})",
       R"({"enabled": false, "destination": "textFile", "filePath": "", "detail": "detailed"})"},
      {"performance", "{}",
       R"({"memoryUsageMb": 8192, "historyStates": 50, "cacheLevels": 4, "cacheTileSize": 8192,
           "useGpu": true, "renderingMode": null, "gpuBackend": "auto",
           "lowResolutionPreviews": true, "lowLatencyDrawing": false,
           "linuxDisplayServer": "auto", "gpuMemoryMb": 0, "effectCacheMb": 768,
           "legacyCompositing": false})"},
      {"performance", R"({"historyStates": 0, "memoryUsageMb": 4294967295})",
       R"({"historyStates": 0, "memoryUsageMb": 4294967295})"},
      {"performance", R"({"renderingMode": {"cpu": null}, "gpuBackend": "dx12"})",
       R"({"renderingMode": "cpu", "gpuBackend": "dx12"})"},
      {"performance", R"({"renderingMode": null})", R"({"renderingMode": null})"},
      {"fileHandling", "{}",
       R"({"imagePreviews": "always", "lowercaseExtension": true, "saveInBackground": true,
           "autosave": true, "autosaveMinutes": 10, "recoverOnLaunch": true,
           "ignoreExifProfileTag": false, "exrAcesCg": false, "askBeforeSavingLayeredTiff": true,
           "maximizePsdCompatibility": "always", "rasterizeSvgGroupsDeeperThan": 100,
           "recentFileCount": 20, "recentFiles": []})"},
      {"fileHandling", R"({"recentFileCount": 3, "recentFiles": ["a", "b", "c", "d", "e"]})",
       R"({"recentFileCount": 3, "recentFiles": ["a", "b", "c", "d", "e"]})"},
      {"fileHandling", R"({"imagePreviews": {"never": null}, "maximizePsdCompatibility": "ask",
           "autosaveMinutes": 0, "rasterizeSvgGroupsDeeperThan": 500})",
       R"({"imagePreviews": "never", "maximizePsdCompatibility": "ask", "autosaveMinutes": 0,
           "rasterizeSvgGroupsDeeperThan": 500})"},
      {"fileHandling", R"(["never", false])",
       R"({"imagePreviews": "never", "lowercaseExtension": false, "saveInBackground": true})"},
      {"scratchDisks", "[]", R"~({"disks": [{"path": "(system temp)", "enabled": true}]})~"},
      {"scratchDisks", "[[]]", R"({"disks": []})"},
      {"scratchDisks", R"({"disks": [{"path": "/scratch"}, ["/fast", true], {}, {"Path": "x"}]})",
       R"({"disks": [{"path": "/scratch", "enabled": false}, {"path": "/fast", "enabled": true},
           {"path": "", "enabled": false}, {"path": "", "enabled": false}]})"},
      {"integrations", "{}", R"({"allowAgentControl": true, "controlPort": 0})"},
      {"integrations", R"({"controlPort": 4294967295})",
       R"({"allowAgentControl": true, "controlPort": 4294967295})"},
      {"integrations", "[false]", R"({"allowAgentControl": false, "controlPort": 0})"},
      {"unitsAndRulers", "{}",
       R"({"rulers": "pixels", "typeUnits": "points", "columnWidth": 180.0, "gutter": 12.0,
           "printResolution": 300.0, "screenResolution": 72.0, "pointSize": "postScript",
           "showRulers": false})"},
      {"unitsAndRulers", R"({"columnWidth": 200, "gutter": 0.5, "printResolution": -1,
           "rulers": "percent", "pointSize": {"traditional": null}})",
       R"({"columnWidth": 200.0, "gutter": 0.5, "printResolution": -1.0, "rulers": "percent",
           "pointSize": "traditional", "typeUnits": "points"})"},
      {"unitsAndRulers", R"(["inches"])", R"({"rulers": "inches", "columnWidth": 180.0})"},
      {"enhancedControls", "[false]",
       R"({"scrubbySliderAcceleration": false, "touchGestures": true,
           "zoomWithTrackpadPinch": true, "rotateViewWithTrackpad": false})"},
      {"guidesGridAndSlices", "{}",
       R"({"guideColor": "#4affff", "guideStyle": "lines", "smartGuideColor": "#ff00ff",
           "gridColor": "#8c8c8c", "gridStyle": "lines", "gridlineEvery": 1.0,
           "gridUnit": "inches", "subdivisions": 4, "sliceColor": "#38b5ff",
           "showSliceNumbers": true})"},
      {"guidesGridAndSlices", R"({"gridUnit": "cm", "gridlineEvery": 2.5, "subdivisions": 0,
           "guideColor": "red", "gridStyle": {"dashedLines": null}})",
       R"({"gridUnit": "cm", "gridlineEvery": 2.5, "subdivisions": 0, "guideColor": "red",
           "gridStyle": "dashedLines"})"},
      {"guidesGridAndSlices", R"(["#ff00ff"])",
       R"({"guideColor": "#ff00ff", "smartGuideColor": "#ff00ff", "sliceColor": "#38b5ff"})"},
      {"transparencyAndGamut", R"({"gridColors": "custom", "customDark": "#000", "GridSize": 1})",
       R"({"gridSize": "medium", "gridColors": "custom", "customLight": "#ffffff",
           "customDark": "#000", "gamutWarningColor": "#808080", "gamutWarningOpacity": 100})"},
      {"transparencyAndGamut", R"(["none", "dark", "#fff", "#000", "#ff0000", 40])",
       R"({"gridSize": "none", "gridColors": "dark", "customLight": "#fff", "customDark": "#000",
           "gamutWarningColor": "#ff0000", "gamutWarningOpacity": 40})"},
      {"transparencyAndGamut", R"({"gridSize": {"large": null}, "gamutWarningOpacity": 1000})",
       R"({"gridSize": "large", "gamutWarningOpacity": 1000})"},
      {"menus", R"({"hidden": ["layer.new.layer", "layer.new.layer"], "order": [1],
           "colors": {"layer.new.layer": "red", "edit.fill": "blue"}})",
       R"({"hidden": ["layer.new.layer", "layer.new.layer"],
           "colors": {"edit.fill": "blue", "layer.new.layer": "red"}})"},
      {"toolbar", R"({"colors": 5, "order": ["move"]})", R"({"hidden": [], "order": ["move"]})"},
      {"scriptEvents", "[true]", R"({"enabled": true, "bindings": []})"},
      {"scriptEvents", R"({"bindings": [{"event": "saveDocument", "script": null}, {},
           ["export", null, [], "x"], {"steps": {"command": "edit.fill"}, "script": "a.js"}]})",
       R"({"enabled": false, "bindings": [
           {"event": "saveDocument", "script": null, "steps": null, "name": ""},
           {"event": "", "script": null, "steps": null, "name": ""},
           {"event": "export", "script": null, "steps": [], "name": "x"},
           {"event": "", "script": "a.js", "steps": {"command": "edit.fill"}, "name": ""}]})"},
  };
  // The last entries above cover the lists. Hidden menu ids keep their duplicates, and each
  // section ignores keys it does not have: order is unknown to menus, so [1] passes, while colors
  // is unknown to toolbar, so 5 passes. A script binding written as an array is event, script,
  // steps and name, so ["export", null, [], "x"] has the event export, no script, an empty list of
  // steps and the name x. An empty binding is accepted and gets empty texts and nulls, and steps
  // may be a list or an object and is stored as given.
  expect_sections_keep(cases);
}

TEST(PreferenceSectionCases, AbsentSectionsTakeTheEmptyObjectsValue) {
  // An empty preferences object is the reference: each section in it was filled in without any
  // input of its own.
  const auto absent = deserialize_preferences_ref(json::object());
  ASSERT_TRUE(absent);
  for (const char *section :
       {"historyLog", "performance", "fileHandling", "scratchDisks", "integrations",
        "unitsAndRulers", "enhancedControls", "guidesGridAndSlices", "transparencyAndGamut",
        "menus", "toolbar", "scriptEvents"}) {
    const auto empty = deserialize_preferences_ref(json::parse(preferences_with(section, "{}")));
    // For these sections [] must mean the same as {}: no element is given, so each field falls
    // back to its default. Their arrays are refused for being too long, not for being short.
    const auto no_elements =
        deserialize_preferences_ref(json::parse(preferences_with(section, "[]")));
    // Both reads have to succeed before either is dereferenced in the comparisons. A failure ends
    // the test, so sections later in the list are not tried.
    ASSERT_TRUE(empty && no_elements) << section;
    EXPECT_EQ((*empty)[section], (*absent)[section]) << section;
    EXPECT_EQ((*no_elements)[section], (*absent)[section]) << section;
  }
}

TEST(PreferenceSectionCases, RefuseWithTheReadersText) {
  // performance and fileHandling have thirteen fields each, so fourteen elements are one too many.
  // The value 8 would not suit every field, for instance the boolean useGpu, yet the refusal names
  // the length: the count is judged ahead of the element types.
  json fourteen_values = json::array();
  for (int i = 0; i < 14; ++i)
    fourteen_values.push_back(8);
  // The first member is a std::string because two of the inputs are joined from the dumped array.
  // Refusals separate type from range: -1 and 4294967296 are integers outside u32 and give an
  // invalid value, while 20.0 and "5" are an invalid type, even though 20.0 is whole. Names of
  // choices match by exact case, so Detailed is not detailed. null is refused for sections such as
  // menus and texts such as filePath, although leaving them out is fine; renderingMode and a
  // binding's script do take it.
  const std::pair<std::string, const char *> cases[] = {
      {R"({"historyLog": {"detail": "Detailed"}})",
       "unknown variant `Detailed`, expected one of `sessionsOnly`, `concise`, `detailed`"},
      {R"({"historyLog": {"filePath": null}})", "invalid type: null, expected a string"},
      {R"({"historyLog": null})", "invalid type: null, expected struct HistoryLog"},
      {R"({"performance": {"historyStates": -1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"performance": {"historyStates": 20.0}})",
       "invalid type: floating point `20.0`, expected u32"},
      {R"({"performance": {"memoryUsageMb": 4294967296}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"performance": {"renderingMode": {}}})",
       "invalid value: map, expected map with a single key"},
      {R"({"performance": {"gpuBackend": "d3d12"}})",
       "unknown variant `d3d12`, expected one of `auto`, `vulkan`, `dx12`, `metal`, `gl`, `cpu`"},
      {R"({"performance": {"linuxDisplayServer": "wayland"}})",
       "unknown variant `wayland`, expected `auto` or `x11`"},
      {R"({"performance": )" + fourteen_values.dump() + "}",
       "invalid length 14, expected fewer elements in array"},
      {R"({"fileHandling": {"autosaveMinutes": 5.5}})",
       "invalid type: floating point `5.5`, expected u32"},
      {R"({"fileHandling": {"autosaveMinutes": "5"}})", "invalid type: string \"5\", expected u32"},
      {R"({"fileHandling": {"autosaveMinutes": -5}})", "invalid value: integer `-5`, expected u32"},
      {R"({"fileHandling": {"recentFiles": ["a", 1]}})",
       "invalid type: integer `1`, expected a string"},
      {R"({"fileHandling": {"recentFiles": "a"}})",
       "invalid type: string \"a\", expected a sequence"},
      {R"({"fileHandling": {"imagePreviews": "Always"}})",
       "unknown variant `Always`, expected one of `always`, `never`, `ask`"},
      {R"({"fileHandling": {"imagePreviews": true}})",
       "invalid type: boolean `true`, expected string or map"},
      {R"({"fileHandling": )" + fourteen_values.dump() + "}",
       "invalid length 14, expected fewer elements in array"},
      {R"({"scratchDisks": {"disks": ["/tmp"]}})",
       "invalid type: string \"/tmp\", expected struct ScratchDisk"},
      {R"({"scratchDisks": {"disks": [{"enabled": 1}]}})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"scratchDisks": {"disks": [["/a", true], ["/b", true, 0]]}})",
       "invalid length 3, expected fewer elements in array"},
      {R"({"integrations": {"controlPort": 4294967296}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"integrations": {"controlPort": -1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"integrations": {"controlPort": 8080.0}})",
       "invalid type: floating point `8080.0`, expected u32"},
      {R"({"integrations": {"controlPort": "8080"}})",
       "invalid type: string \"8080\", expected u32"},
      {R"({"integrations": [true, 9000, 1]})",
       "invalid length 3, expected fewer elements in array"},
      {R"({"unitsAndRulers": {"rulers": "Pixels"}})",
       "unknown variant `Pixels`, expected one of `pixels`, `inches`, `cm`, `mm`, `points`, "
       "`picas`, `percent`"},
      {R"({"unitsAndRulers": {"typeUnits": "inches"}})",
       "unknown variant `inches`, expected one of `points`, `pixels`, `mm`"},
      {R"({"unitsAndRulers": {"pointSize": {"traditional": true}}})",
       "invalid type: boolean `true`, expected unit"},
      {R"({"unitsAndRulers": {"pointSize": {}}})",
       "invalid value: map, expected map with a single key"},
      {R"({"unitsAndRulers": {"showRulers": 1}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"unitsAndRulers": [1, 2, 3, 4, 5, 6, 7, 8, 9]})",
       "invalid length 9, expected fewer elements in array"},
      {R"({"guidesGridAndSlices": {"subdivisions": 4.0}})",
       "invalid type: floating point `4.0`, expected u32"},
      {R"({"guidesGridAndSlices": {"subdivisions": -1}})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"guidesGridAndSlices": {"guideColor": null}})", "invalid type: null, expected a string"},
      {R"({"guidesGridAndSlices": {"gridStyle": "dashed"}})",
       "unknown variant `dashed`, expected one of `lines`, `dashedLines`, `dots`"},
      {R"({"guidesGridAndSlices": {"guideStyle": {"dots": 1}}})",
       "invalid type: integer `1`, expected unit"},
      {R"({"guidesGridAndSlices": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]})",
       "invalid length 11, expected fewer elements in array"},
      {R"({"transparencyAndGamut": null})",
       "invalid type: null, expected struct TransparencyAndGamut"},
      {R"({"transparencyAndGamut": {"gamutWarningOpacity": 50.0}})",
       "invalid type: floating point `50.0`, expected u32"},
      {R"({"transparencyAndGamut": {"gamutWarningOpacity": -1}})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"transparencyAndGamut": {"gridSize": "Medium"}})",
       "unknown variant `Medium`, expected one of `none`, `small`, `medium`, `large`"},
      {R"({"transparencyAndGamut": {"gridSize": {"large": true}}})",
       "invalid type: boolean `true`, expected unit"},
      {R"({"menus": null})", "invalid type: null, expected struct MenuCustomization"},
      {R"({"toolbar": null})", "invalid type: null, expected struct ToolbarCustomization"},
      {R"({"menus": {"colors": {"edit.fill": null}}})", "invalid type: null, expected a string"},
      {R"({"menus": {"colors": []}})", "invalid type: sequence, expected a map"},
      {R"({"toolbar": ["x"]})", "invalid type: string \"x\", expected a sequence"},
      {R"({"toolbar": [[], [], []]})", "invalid length 3, expected fewer elements in array"},
      {R"({"scriptEvents": {"enabled": 1}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"scriptEvents": {"bindings": [{"name": 5}]}})",
       "invalid type: integer `5`, expected a string"},
      {R"({"scriptEvents": {"bindings": [{"script": 5}]}})",
       "invalid type: integer `5`, expected a string"},
      {R"({"scriptEvents": {"bindings": {}}})", "invalid type: map, expected a sequence"},
      {R"({"scriptEvents": {"bindings": [5]}})",
       "invalid type: integer `5`, expected struct ScriptBinding"},
      {R"({"scriptEvents": [true, [], 1]})", "invalid length 3, expected fewer elements in array"},
  };
  // json::parse throws on malformed text, so each input must be valid JSON for the refusal to come
  // from the reader. The texts name neither section nor field path; several cases expect the same
  // one, such as "invalid type: null, expected a string", and the streamed input tells which
  // failed. An object standing for a choice must hold a single key with null, so {} and
  // {"traditional": true} are both refused, with different texts.
  for (const auto &[input, error] : cases)
    EXPECT_THAT(deserialize_preferences_ref(json::parse(input)), HasErrorText(error)) << input;
}

TEST(PreferenceSectionCases, PageSectionsKeepWhatTheyAreGiven) {
  // Pressure curve points are kept in the order given, so [[1, 1], [0, 0]] is not sorted. Their
  // coordinates pass through single precision: 0.5 is exact, while 0.8 comes back as
  // 0.800000011920929. Keys are case-sensitive, so Overscroll is ignored beside overscroll and
  // BeepWhenDone leaves beepWhenDone at false. An array sets leading fields and leaves the rest at
  // their defaults: ["webp", "sameFolder", 90] gives the export format, the location and
  // jpegQuality 90, and webpQuality stays 85. A key from another section is ignored too, as with
  // largeTabs in type, which belongs to workspace.
  const SectionValueCase cases[] = {
      {"tools", R"({"overscroll": false, "extra": [1, 2], "Overscroll": true})",
       R"({"overscroll": false, "showTooltips": true, "nudgeBundlePauseMs": 1000})"},
      {"tools", "[false, false]",
       R"({"showTooltips": false, "useShiftKeyForToolSwitch": false, "overscroll": true})"},
      {"tools", R"({"nudgeBundlePauseMs": 4294967295, "pressureCurve": [[1, 1], [0, 0]]})",
       R"({"nudgeBundlePauseMs": 4294967295, "pressureCurve": [[1.0, 1.0], [0.0, 0.0]]})"},
      {"tools", R"({"pressureCurve": [[0, 0], [0.5, 0.8], [1, 1]]})",
       R"({"pressureCurve": [[0.0, 0.0], [0.5, 0.800000011920929], [1.0, 1.0]]})"},
      {"general", "{}",
       R"({"colorPicker": "adobe", "imageInterpolation": "bicubicAutomatic",
           "exportClipboard": true, "resizeImageDuringPlace": true,
           "alwaysCreateSmartObjectsWhenPlacing": true, "animatedZoom": true,
           "autoShowHomeScreen": true, "beepWhenDone": false, "zoomWithScrollWheel": false,
           "zoomResizesWindows": false, "useLegacyFreeTransform": false})"},
      {"general", R"({"colorPicker": {"system": null}, "imageInterpolation": "preserveDetails",
           "BeepWhenDone": true})",
       R"({"colorPicker": "system", "imageInterpolation": "preserveDetails",
           "beepWhenDone": false})"},
      {"export", "{}",
       R"({"quickExportFormat": "png", "quickExportLocation": "ask", "jpegQuality": 85,
           "webpLossless": true, "webpQuality": 85, "metadata": "copyright",
           "convertToSrgb": true})"},
      {"export", R"(["webp", "sameFolder", 90])",
       R"({"quickExportFormat": "webp", "quickExportLocation": "sameFolder", "jpegQuality": 90,
           "webpQuality": 85})"},
      {"export", R"({"jpegQuality": 1000})", R"({"jpegQuality": 1000})"},
      {"cursors", "{}",
       R"({"painting": "normalTip", "other": "standard", "showCrosshairInBrushTip": false,
           "showOnlyCrosshairWhilePainting": false, "brushPreviewColor": "#ff0000"})"},
      {"cursors", R"({"painting": "fullSizeTip", "brushPreviewColor": ""})",
       R"({"painting": "fullSizeTip", "brushPreviewColor": ""})"},
      {"plugIns", R"({"additionalPluginsFolder": "/no/such/folder"})",
       R"({"additionalPluginsFolder": "/no/such/folder", "showExtensionPanels": true,
           "useAdditionalPluginsFolder": false, "allowScriptsToConnect": false,
           "generatorEnabled": false})"},
      {"interface", R"({"uiScale": "100", "notificationDurationSeconds": 0,
           "theme": {"studio": null}, "lightTheme": "proLight", "Theme": "pro",
           "favoriteThemes": ["pro", "pro", "classic"], "language": "",
           "canvasCustomColor": "red"})",
       R"({"uiScale": "100", "notificationDurationSeconds": 0, "theme": "studio",
           "lightTheme": "proLight", "favoriteThemes": ["pro", "pro", "classic"], "language": "",
           "canvasCustomColor": "red"})"},
      {"interface", R"(["studio", "light", "pro"])",
       R"({"theme": "studio", "appearanceMode": "light", "darkTheme": "pro",
           "lightTheme": "proLight", "uiScale": "auto"})"},
      {"type", "{}",
       R"({"smartQuotes": true, "missingGlyphProtection": true, "showFontNamesInEnglish": true,
           "useEscToCommit": true, "textEngine": "worldReady", "fontPreview": "medium",
           "fillNewTypeLayersWithPlaceholder": true, "recentFonts": 10})"},
      {"type", R"({"textEngine": "eastAsian", "fontPreview": "extraLarge", "recentFonts": 0,
           "largeTabs": true})",
       R"({"textEngine": "eastAsian", "fontPreview": "extraLarge", "recentFonts": 0})"},
      {"type", R"([false, false, false, false, "modern", "off", false, 3])",
       R"({"smartQuotes": false, "missingGlyphProtection": false, "showFontNamesInEnglish": false,
           "useEscToCommit": false, "textEngine": "modern", "fontPreview": "off",
           "fillNewTypeLayersWithPlaceholder": false, "recentFonts": 3})"},
      {"workspace", "{}",
       R"({"autoCollapseIconPanels": false, "autoShowHiddenPanels": true,
           "openDocumentsAsTabs": true, "enableFloatingDocumentWindowDocking": true,
           "largeTabs": false, "enableNarrowOptionsBar": false,
           "rememberWorkspaceChanges": true})"},
      {"workspace", R"([true])",
       R"({"autoCollapseIconPanels": true, "autoShowHiddenPanels": true, "largeTabs": false})"},
  };
  // The reader checks types here and not meaning. A jpegQuality of 1000, an empty
  // brushPreviewColor, the color red, a folder that need not exist and a favorite theme listed
  // twice all come back unchanged, so code that uses these settings cannot count on the reader to
  // have limited them.
  expect_sections_keep(cases);
}

TEST(PreferenceSectionCases, PageSectionRefusals) {
  // Builds the text of a preferences object whose one section is an array of count true values. To
  // get the length refusal, count has to exceed the section's number of fields: general has
  // eleven, so 12 is passed, and export has seven, so 8.
  const auto too_long = [](const char *section, int count) {
    json values = json::array();
    for (int i = 0; i < count; ++i)
      values.push_back(true);
    // The inner pair starts with a string, so json builds an object and not an array. It is dumped
    // to text so that these cases fit the same table as the handwritten ones.
    return json{{section, values}}.dump();
  };
  // true is the wrong type for the first field of general, colorPicker, but the expected text is
  // about the length, so too many elements are reported first. [null] for tools is short enough,
  // and there the element's type is reported. Some fields carry more structure: a pressure curve
  // point needs two numbers, so [[0]] is refused with the inner length 1. Allowed names are
  // literal, so jpg is a format and jpeg is not. The refusal for Studio lists the fourteen theme
  // names in the reader's order, so a new theme changes that text.
  const std::pair<std::string, const char *> cases[] = {
      {too_long("tools", 16), "invalid length 16, expected fewer elements in array"},
      {R"({"tools": {"overscroll": null}})", "invalid type: null, expected a boolean"},
      {R"({"tools": [null]})", "invalid type: null, expected a boolean"},
      {R"({"tools": null})", "invalid type: null, expected struct Tools"},
      {R"({"tools": {"pressureCurve": [[0]]}})", "invalid length 1, expected a tuple of size 2"},
      {too_long("general", 12), "invalid length 12, expected fewer elements in array"},
      {R"({"general": {"colorPicker": 1}})", "invalid type: integer `1`, expected string or map"},
      {R"({"general": {"zoomWithScrollWheel": "true"}})",
       "invalid type: string \"true\", expected a boolean"},
      {R"({"export": {"jpegQuality": 85.5}})", "invalid type: floating point `85.5`, expected u32"},
      {R"({"export": {"jpegQuality": -1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"export": {"jpegQuality": "85"}})", "invalid type: string \"85\", expected u32"},
      {R"({"export": {"quickExportFormat": "jpeg"}})",
       "unknown variant `jpeg`, expected one of `png`, `jpg`, `gif`, `webp`"},
      {R"({"export": {"quickExportFormat": "PNG"}})",
       "unknown variant `PNG`, expected one of `png`, `jpg`, `gif`, `webp`"},
      {too_long("export", 8), "invalid length 8, expected fewer elements in array"},
      {R"({"cursors": {"brushPreviewColor": 5}})", "invalid type: integer `5`, expected a string"},
      {R"({"plugIns": {"additionalPluginsFolder": null}})",
       "invalid type: null, expected a string"},
      {too_long("interface", 25), "invalid length 25, expected fewer elements in array"},
      {R"({"interface": {"notificationDurationSeconds": 4294967296}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"interface": {"notificationDurationSeconds": -1}})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"interface": {"notificationDurationSeconds": 6.0}})",
       "invalid type: floating point `6.0`, expected u32"},
      {R"({"interface": {"theme": {"studio": 1}}})", "invalid type: integer `1`, expected unit"},
      {R"({"interface": {"theme": {}}})", "invalid value: map, expected map with a single key"},
      {R"({"interface": {"theme": "Studio"}})",
       "unknown variant `Studio`, expected one of `pro`, `proMedium`, `proLightGray`, "
       "`proLight`, `studio`, `studioLight`, `classic`, `solarizedDark`, `adwaita`, "
       "`adwaitaDark`, `breezeLight`, `breezeDark`, `softDark`, `softLight`"},
      {R"({"interface": {"showTooltips": null}})", "invalid type: null, expected a boolean"},
      {R"({"interface": {"favoriteThemes": "pro"}})",
       "invalid type: string \"pro\", expected a sequence"},
      {R"({"interface": "dark"})", "invalid type: string \"dark\", expected struct Interface"},
      {R"({"type": {"textEngine": "EastAsian"}})",
       "unknown variant `EastAsian`, expected one of `modern`, `eastAsian`, `worldReady`"},
      {R"({"type": {"recentFonts": 10.5}})", "invalid type: floating point `10.5`, expected u32"},
      {R"({"type": {"recentFonts": -1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"type": [true, true, true, true, "modern", "off", true, 3, true]})",
       "invalid length 9, expected fewer elements in array"},
      {R"({"workspace": {"largeTabs": 1}})", "invalid type: integer `1`, expected a boolean"},
  };
  // These inputs go through the whole preferences reader, as in the other refusal test: one
  // refused field fails the entire read, and the caller gets an error instead of partly filled
  // preferences.
  for (const auto &[input, error] : cases)
    EXPECT_THAT(deserialize_preferences_ref(json::parse(input)), HasErrorText(error)) << input;
}

} // namespace
