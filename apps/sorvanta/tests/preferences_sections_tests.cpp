// The sections of preferences.json: each section's defaults as the preferences texts list them,
// and the values and refusals of their fields.

#include "app/preferences.hpp"

#include "preferences_test_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using prefs_testing::error_of;
using prefs_testing::record_of;
using prefs_testing::value_at;

// One row describes a whole section: the key under which it stands in the record, and an object
// with each of its fields at its default.
struct SectionDefaults {
  const char *key;
  // The text is parsed and compared as a whole object, so a field that is missing here or present
  // here in excess fails the test just as a wrong default does. A field added to a section has to
  // be added to its row.
  const char *fields; // every field with its default, as a JSON object
};

// The scratchDisks row uses a raw string with a tilde in its delimiters because its text contains
// a closing parenthesis followed by a quote, which would end a plain raw string early. The
// defaults are those of the section, not of the items in its lists: the default disk is enabled,
// whereas a disk written as an empty object reads as disabled with an empty path. Numbers compare
// by value in nlohmann::json, so 180 and 180.0 would count as equal.
constexpr SectionDefaults section_defaults[] = {
    {"general", R"({"colorPicker": "adobe", "imageInterpolation": "bicubicAutomatic",
      "beepWhenDone": false, "exportClipboard": true, "resizeImageDuringPlace": true,
      "alwaysCreateSmartObjectsWhenPlacing": true, "zoomWithScrollWheel": false,
      "animatedZoom": true, "zoomResizesWindows": false, "useLegacyFreeTransform": false,
      "autoShowHomeScreen": true})"},
    {"interface", R"({"theme": "proMedium", "appearanceMode": "dark", "darkTheme": "proMedium",
      "lightTheme": "proLight", "favoriteThemes": [], "canvasColor": "default",
      "canvasCustomColor": "#282828", "showCanvasDots": true, "showHomeRecentFiles": true,
      "canvasBorder": "dropShadow", "uiScale": "auto", "language": "zh-hans",
      "uiFontSize": "small", "showChannelsInColor": false, "dynamicColorSliders": true,
      "showMenuColors": true, "clipThumbnailsToLayerBounds": false, "showTooltips": true,
      "enableAnimations": true, "showBoundingBoxWhenDraggingLayer": false,
      "systemTitleBar": false, "showFileNameInTitle": true, "notificationAutoHide": true,
      "notificationDurationSeconds": 6})"},
    {"workspace", R"({"autoCollapseIconPanels": false, "autoShowHiddenPanels": true,
      "openDocumentsAsTabs": true, "enableFloatingDocumentWindowDocking": true,
      "largeTabs": false, "enableNarrowOptionsBar": false, "rememberWorkspaceChanges": true})"},
    {"tools", R"({"showTooltips": true, "useShiftKeyForToolSwitch": true,
      "zoomClickedPointToCenter": false, "enableFlickPanning": true,
      "varyRoundBrushHardnessOnHud": true, "snapVectorToolsAndTransformsToPixelGrid": true,
      "showTransformationValues": true, "showHighlightOnRollover": true, "overscroll": true,
      "doubleClickLayerMaskLaunchesSelectAndMask": true,
      "rightClickWithPaintingTools": "brushPicker", "useTabletPressure": true,
      "pressureCurve": [[0.0, 0.0], [1.0, 1.0]], "bundleNudges": true,
      "nudgeBundlePauseMs": 1000})"},
    {"enhancedControls", R"({"scrubbySliderAcceleration": true, "touchGestures": true,
      "zoomWithTrackpadPinch": true, "rotateViewWithTrackpad": false})"},
    {"fileHandling", R"({"imagePreviews": "always", "lowercaseExtension": true,
      "saveInBackground": true, "autosave": true, "autosaveMinutes": 10, "recoverOnLaunch": true,
      "ignoreExifProfileTag": false, "exrAcesCg": false, "askBeforeSavingLayeredTiff": true,
      "maximizePsdCompatibility": "always", "rasterizeSvgGroupsDeeperThan": 100,
      "recentFileCount": 20, "recentFiles": []})"},
    {"export", R"({"quickExportFormat": "png", "quickExportLocation": "ask", "jpegQuality": 85,
      "webpLossless": true, "webpQuality": 85, "metadata": "copyright",
      "convertToSrgb": true})"},
    {"performance", R"({"memoryUsageMb": 8192, "historyStates": 50, "cacheLevels": 4,
      "cacheTileSize": 8192, "useGpu": true, "renderingMode": null, "gpuBackend": "auto",
      "lowResolutionPreviews": true, "lowLatencyDrawing": false, "linuxDisplayServer": "auto",
      "gpuMemoryMb": 0, "effectCacheMb": 768, "legacyCompositing": false})"},
    {"scratchDisks", R"~({"disks": [{"path": "(system temp)", "enabled": true}]})~"},
    {"transparencyAndGamut", R"({"gridSize": "medium", "gridColors": "light",
      "customLight": "#ffffff", "customDark": "#cccccc", "gamutWarningColor": "#808080",
      "gamutWarningOpacity": 100})"},
    {"unitsAndRulers", R"({"rulers": "pixels", "typeUnits": "points", "columnWidth": 180.0,
      "gutter": 12.0, "printResolution": 300.0, "screenResolution": 72.0,
      "pointSize": "postScript", "showRulers": false})"},
    {"guidesGridAndSlices", R"({"guideColor": "#4affff", "guideStyle": "lines",
      "smartGuideColor": "#ff00ff", "gridColor": "#8c8c8c", "gridStyle": "lines",
      "gridlineEvery": 1.0, "gridUnit": "inches", "subdivisions": 4, "sliceColor": "#38b5ff",
      "showSliceNumbers": true})"},
    {"cursors", R"({"painting": "normalTip", "showCrosshairInBrushTip": false,
      "showOnlyCrosshairWhilePainting": false, "other": "standard",
      "brushPreviewColor": "#ff0000"})"},
    {"type", R"({"smartQuotes": true, "missingGlyphProtection": true,
      "showFontNamesInEnglish": true, "useEscToCommit": true, "textEngine": "worldReady",
      "fontPreview": "medium", "fillNewTypeLayersWithPlaceholder": true, "recentFonts": 10})"},
    {"plugIns", R"({"useAdditionalPluginsFolder": false, "additionalPluginsFolder": "",
      "showExtensionPanels": true, "allowScriptsToConnect": false,
      "generatorEnabled": false})"},
    {"rawDefaults", R"({"colorSpace": "adobeRgb", "bitDepth": "16", "resolution": 300.0,
      "sharpenFor": "none", "openAsSmartObject": false, "applyAutoTone": false,
      "openInCameraRaw": true})"},
    {"integrations", R"({"allowAgentControl": true, "controlPort": 0})"},
    {"historyLog", R"({"enabled": false, "destination": "metadata", "filePath": "",
      "detail": "concise"})"},
    {"menus", R"({"hidden": [], "colors": {}})"},
    {"toolbar", R"({"hidden": [], "order": []})"},
    {"scriptEvents", R"({"enabled": false, "bindings": []})"},
};

// A section's defaults must be the same whether it is left out, given as an empty object, given as
// an empty array, or given with nothing but an unknown member. The first form is checked through
// the default record and the others through the reader.
TEST(PreferencesSections, DefaultsOfEverySectionInEveryAbsentForm) {
  // The canonical record spells out each default, so a section can be looked up by key and
  // compared with its row.
  const json defaults = app::canonical_record(app::default_preferences());
  for (const SectionDefaults &section : section_defaults) {
    const json expected = json::parse(section.fields);
    // A std::string is needed for the concatenations below, since two character literals or
    // pointers can't be joined with a plus sign.
    const std::string key = section.key;
    // This checks the built-in defaults without reading any text. If it fails together with the
    // three checks below, the row or the default has changed; if only those fail, the reader is at
    // fault.
    EXPECT_EQ(defaults[key], expected) << key;
    // For the key general this reads {"general": {}} and looks at /general. The section is present
    // but each field is missing, so the defaults are filled in field by field.
    EXPECT_EQ(value_at(R"({")" + key + R"(": {}})", "/" + key), expected) << key;
    // Sections can also be written as arrays whose elements fill the fields in order. An empty
    // array supplies none of them, so all fields take their defaults.
    EXPECT_EQ(value_at(R"({")" + key + R"(": []})", "/" + key), expected) << key;
    // An unknown member is skipped, not refused. Its value nests arrays and objects so that the
    // skipping must find the right closing bracket; stopping too early would leave stray text
    // behind and fail the read.
    EXPECT_EQ(value_at(R"({")" + key + R"(": {"unknown": {"a": [1, {"b": []}]}}})", "/" + key),
              expected)
        << key;
  }
}

// One document, one place in the resulting record and the value expected there. Several documents
// set a second field besides the one looked at, which shows that neighbours read in the same
// section don't get in the way.
struct ValueCase {
  // This is kept as text because some cases can't be expressed as a parsed value: a json object
  // holds each key once, so repeated keys and the spelling of a number or an escape would be lost.
  const char *text;    // the document
  // A JSON pointer, whose steps are separated by slashes. A dot has no special meaning in it, so
  // /shortcuts/file.print names the single key file.print inside shortcuts.
  const char *pointer; // where the value is
  // The expected value is parsed as JSON, so a string needs its own quotes within the literal,
  // while true, null or 200.0 is written bare. For a whole section the text lists the defaulted
  // fields too.
  const char *value;   // what it reads as, in JSON
};

TEST(PreferencesSections, FieldsReadAsWritten) {
  // Array forms fill fields from the front: ["studio", "light"] sets theme and appearanceMode, and
  // the remaining fields keep their defaults. Numbers are checked for their type but not for a
  // sensible range, so a jpegQuality of 100000, a controlPort of 70000 and a resolution of -5 are
  // kept as written. Pressure curve points are held in single precision, which is why 0.4 comes
  // back as 0.4000000059604645 while 0.25 stays exact. A float too small to represent, such as
  // 1e-400, becomes zero.
  const ValueCase cases[] = {
      // Choices: by name or as a one-member object whose value is null.
      {R"({"general": {"colorPicker": "system"}})", "/general/colorPicker", R"("system")"},
      {R"({"general": {"colorPicker": {"system": null}}})", "/general/colorPicker", R"("system")"},
      {R"({"general": {"colorPicker": { "adobe" : null }}})", "/general/colorPicker", R"("adobe")"},
      {R"({"general": {"imageInterpolation": "preserveDetails"}})", "/general/imageInterpolation",
       R"("preserveDetails")"},
      {R"({"interface": {"theme": "proLight"}})", "/interface/theme", R"("proLight")"},
      {R"({"interface": {"appearanceMode": {"light": null}}})", "/interface/appearanceMode",
       R"("light")"},
      {R"({"interface": {"uiScale": "125"}})", "/interface/uiScale", R"("125")"},
      {R"({"interface": {"canvasBorder": "none", "uiFontSize": "large"}})", "/interface/uiFontSize",
       R"("large")"},
      {R"({"interface": ["studio", "light"]})", "/interface",
       R"({"theme": "studio", "appearanceMode": "light", "darkTheme": "proMedium",
         "lightTheme": "proLight", "favoriteThemes": [], "canvasColor": "default",
         "canvasCustomColor": "#282828", "showCanvasDots": true, "showHomeRecentFiles": true,
         "canvasBorder": "dropShadow", "uiScale": "auto", "language": "zh-hans",
         "uiFontSize": "small", "showChannelsInColor": false, "dynamicColorSliders": true,
         "showMenuColors": true, "clipThumbnailsToLayerBounds": false, "showTooltips": true,
         "enableAnimations": true, "showBoundingBoxWhenDraggingLayer": false,
         "systemTitleBar": false, "showFileNameInTitle": true, "notificationAutoHide": true,
         "notificationDurationSeconds": 6})"},
      {R"({"interface": {"favoriteThemes": ["softDark", "classic", "softDark"]}})",
       "/interface/favoriteThemes", R"(["softDark", "classic", "softDark"])"},
      {R"({"interface": {"canvasCustomColor": ""}})", "/interface/canvasCustomColor", R"("")"},
      {R"({"interface": {"canvasCustomColor": "red", "language": "ja"}})", "/interface/language",
       R"("ja")"},
      {R"({"interface": {"notificationDurationSeconds": 0}})",
       "/interface/notificationDurationSeconds", "0"},
      {R"({"interface": {"notificationDurationSeconds": 4294967295}})",
       "/interface/notificationDurationSeconds", "4294967295"},
      {R"({"interface": {"Theme": "pro"}})", "/interface/theme", R"("proMedium")"},
      {R"({"interface": {"sys\u0074emTitleBar": true}})", "/interface/systemTitleBar", "true"},
      {R"({"workspace": [true]})", "/workspace",
       R"({"autoCollapseIconPanels": true, "autoShowHiddenPanels": true,
         "openDocumentsAsTabs": true, "enableFloatingDocumentWindowDocking": true,
         "largeTabs": false, "enableNarrowOptionsBar": false, "rememberWorkspaceChanges": true})"},
      {R"({"tools": {"rightClickWithPaintingTools": "erase"}})",
       "/tools/rightClickWithPaintingTools", R"("erase")"},
      {R"({"tools": {"pressureCurve": [[0, 0], [0.25, 0.4], [1, 1]]}})", "/tools/pressureCurve",
       "[[0.0, 0.0], [0.25, 0.4000000059604645], [1.0, 1.0]]"},
      {R"({"tools": {"pressureCurve": []}})", "/tools/pressureCurve", "[]"},
      {R"({"tools": {"pressureCurve": [[1.5, -2]]}})", "/tools/pressureCurve", "[[1.5, -2.0]]"},
      {R"({"tools": {"nudgeBundlePauseMs": 4294967295}})", "/tools/nudgeBundlePauseMs",
       "4294967295"},
      {R"({"tools": {"showTooltips": false}})", "/interface/showTooltips", "true"},
      {R"({"interface": {"showTooltips": false}})", "/tools/showTooltips", "true"},
      {R"({"enhancedControls": {"scrubbySliderAcceleration": false}})", "/enhancedControls",
       R"({"scrubbySliderAcceleration": false, "touchGestures": true,
         "zoomWithTrackpadPinch": true, "rotateViewWithTrackpad": false})"},
      // File handling, export, performance, scratch disks.
      {R"({"scratchDisks": {"disks": []}})", "/scratchDisks/disks", "[]"},
      {R"({"scratchDisks": {"disks": [{"path": "/scratch"}, ["/fast", true], {}]}})",
       "/scratchDisks/disks",
       R"([{"path": "/scratch", "enabled": false}, {"path": "/fast", "enabled": true},
         {"path": "", "enabled": false}])"},
      {R"({"performance": {"historyStates": 0}, "fileHandling": {"autosaveMinutes": 0}})",
       "/fileHandling/autosaveMinutes", "0"},
      {R"({"export": {"jpegQuality": 100000}})", "/export/jpegQuality", "100000"},
      {R"({"performance": {"renderingMode": null}})", "/performance/renderingMode", "null"},
      {R"({"performance": {"renderingMode": "gpu"}})", "/performance/renderingMode", R"("gpu")"},
      {R"({"export": {"quickExportFormat": {"webp": null}}})", "/export/quickExportFormat",
       R"("webp")"},
      {R"({"export": ["jpg"]})", "/export",
       R"({"quickExportFormat": "jpg", "quickExportLocation": "ask", "jpegQuality": 85,
         "webpLossless": true, "webpQuality": 85, "metadata": "copyright",
         "convertToSrgb": true})"},
      {R"({"fileHandling": {"Autosave": false}})", "/fileHandling/autosave", "true"},
      {R"({"fileHandling": {"recentFileCount": 1, "recentFiles": ["a", "b", "a"]}})",
       "/fileHandling/recentFiles", R"(["a", "b", "a"])"},
      // Transparency, units, guides, cursors.
      {R"({"unitsAndRulers": ["inches", "mm"]})", "/unitsAndRulers",
       R"({"rulers": "inches", "typeUnits": "mm", "columnWidth": 180.0, "gutter": 12.0,
         "printResolution": 300.0, "screenResolution": 72.0, "pointSize": "postScript",
         "showRulers": false})"},
      {R"({"guidesGridAndSlices": {"gridUnit": "percent"}})", "/guidesGridAndSlices/gridUnit",
       R"("percent")"},
      {R"({"transparencyAndGamut": {"gridSize": {"large": null}}})",
       "/transparencyAndGamut/gridSize", R"("large")"},
      {R"({"transparencyAndGamut": {"gamutWarningOpacity": 250}})",
       "/transparencyAndGamut/gamutWarningOpacity", "250"},
      {R"({"transparencyAndGamut": {"customLight": "not a colour", "customDark": ""}})",
       "/transparencyAndGamut/customLight", R"("not a colour")"},
      {R"({"unitsAndRulers": {"columnWidth": 200}})", "/unitsAndRulers/columnWidth", "200.0"},
      {R"({"unitsAndRulers": {"gutter": 1e-400}})", "/unitsAndRulers/gutter", "0.0"},
      {R"({"cursors": {"gridSize": "small"}})", "/cursors/painting", R"("normalTip")"},
      // Type, plug-ins, camera raw, integrations, history log.
      {R"({"type": {"recentFonts": 4294967295, "fontPreview": {"huge": null}}})",
       "/type/fontPreview", R"("huge")"},
      {R"({"plugIns": [true, "plug-ins"]})", "/plugIns",
       R"({"useAdditionalPluginsFolder": true, "additionalPluginsFolder": "plug-ins",
         "showExtensionPanels": true, "allowScriptsToConnect": false,
         "generatorEnabled": false})"},
      {R"({"rawDefaults": {"bitDepth": "8", "colorSpace": "displayP3"}})", "/rawDefaults/bitDepth",
       R"("8")"},
      {R"({"rawDefaults": {"resolution": 240}})", "/rawDefaults/resolution", "240.0"},
      {R"({"rawDefaults": {"resolution": -5}})", "/rawDefaults/resolution", "-5.0"},
      {R"({"integrations": [false, 8080]})", "/integrations",
       R"({"allowAgentControl": false, "controlPort": 8080})"},
      {R"({"integrations": {"controlPort": 70000}})", "/integrations/controlPort", "70000"},
      {R"({"historyLog": [true, "both"]})", "/historyLog",
       R"({"enabled": true, "destination": "both", "filePath": "", "detail": "concise"})"},
      // Maps, menus, toolbar and script events.
      {R"({"shortcuts": {"view.proofColors": "Cmd+Y", "file.print": "Cmd+P"}})", "/shortcuts",
       R"({"file.print": "Cmd+P", "view.proofColors": "Cmd+Y"})"},
      {R"({"shortcuts": {"file.print": "Cmd+P", "file.print": "Cmd+Y"}})", "/shortcuts",
       R"({"file.print": "Cmd+Y"})"},
      {R"({"shortcuts": {"file.print": ""}})", "/shortcuts/file.print", R"("")"},
      {R"({"shortcuts": {"b": "1", "a": "2", "ab": "3", "B": "4"}})", "/shortcuts",
       R"({"B": "4", "a": "2", "ab": "3", "b": "1"})"},
      {R"({"alternateShortcuts": {"file.print": ["F3", "F3"], "file.new": []}})",
       "/alternateShortcuts", R"({"file.new": [], "file.print": ["F3", "F3"]})"},
      {R"({"shortcutSets": {"a": {}, "b": [], "c": [{"file.print": "F1"}]}})", "/shortcutSets",
       R"({"a": {"shortcuts": {}, "alternateShortcuts": {}},
         "b": {"shortcuts": {}, "alternateShortcuts": {}},
         "c": {"shortcuts": {"file.print": "F1"}, "alternateShortcuts": {}}})"},
      {R"({"shortcutSets": {"a": {"name": "x", "shortcuts": {"k": "F2"}}}})", "/shortcutSets/a",
       R"({"shortcuts": {"k": "F2"}, "alternateShortcuts": {}})"},
      {R"({"shortcutSets": {"a": {"shortcuts": {"k": "F2"}},
                            "a": {"alternateShortcuts": {"j": ["F4"]}}}})",
       "/shortcutSets", R"({"a": {"shortcuts": {}, "alternateShortcuts": {"j": ["F4"]}}})"},
      {R"({"menus": [["file.print"]]})", "/menus", R"({"hidden": ["file.print"], "colors": {}})"},
      {R"({"menus": {"colors": {"file.print": "red"}}})", "/menus",
       R"({"hidden": [], "colors": {"file.print": "red"}})"},
      {R"({"toolbar": [["marquee"]]})", "/toolbar", R"({"hidden": ["marquee"], "order": []})"},
      {R"({"scriptEvents": {"enabled": true}})", "/scriptEvents",
       R"({"enabled": true, "bindings": []})"},
      {R"({"scriptEvents": {"bindings": [{}]}})", "/scriptEvents/bindings",
       R"([{"event": "", "script": null, "steps": null, "name": ""}])"},
      {R"({"scriptEvents": {"bindings": [{"event": "openDocument", "script": null,
                                          "steps": null}, {"steps": 5}]}})",
       "/scriptEvents/bindings",
       R"([{"event": "openDocument", "script": null, "steps": null, "name": ""},
         {"event": "", "script": null, "steps": 5, "name": ""}])"},
      {R"({"scriptEvents": [false, [["saveDocument", null, [], "Log"], ["print"]]]})",
       "/scriptEvents/bindings",
       R"([{"event": "saveDocument", "script": null, "steps": [], "name": "Log"},
         {"event": "print", "script": null, "steps": null, "name": ""}])"},
      {R"({"dialogs": {"a": 1, "a": [true]}})", "/dialogs", R"({"a": [true]})"},
  };
  // The document goes to the reader as raw text, and only the expected value passes through
  // json::parse. This matters for repeated map keys, where the last one wins: file.print given as
  // Cmd+P and then Cmd+Y reads as Cmd+Y. The later value replaces the earlier one whole, so the
  // second shortcut set named a keeps none of the first one's shortcuts. The document is printed
  // on failure because all cases share this line.
  for (const ValueCase &c : cases)
    EXPECT_EQ(value_at(c.text, c.pointer), json::parse(c.value)) << c.text;
}

// A document that must be refused, paired with the message that the refusal gives.
struct RefusalCase {
  // Many of these documents are well-formed JSON and fail only because of a field's type; others,
  // such as the one with True or with the bare key 5, already fail as JSON.
  const char *text;
  // The message is compared in full, so its wording, backquotes and the order of listed names are
  // all fixed by the table. It is a std::string because some rows are put together at run time
  // from a prefix and the list of themes.
  std::string error;
};

// The tail shared by the refusals of theme and favoriteThemes, which accept all fourteen names.
// The fields darkTheme and lightTheme accept seven each, with no name in common, and their rows
// spell out their own lists. A new theme therefore has to be added here and in one of those two
// rows, at the place where the message lists it.
constexpr const char *fourteen_themes =
    "one of `pro`, `proMedium`, `proLightGray`, `proLight`, `studio`, `studioLight`, `classic`, "
    "`solarizedDark`, `adwaita`, `adwaitaDark`, `breezeLight`, `breezeDark`, `softDark`, "
    "`softLight`";

// The message depends on how far a value gets. For a choice, a number or null gives "expected
// value", a string that isn't among the names gives "unknown variant" with the list, and an object
// with a known name but a value other than null gives "expected unit". An object with no member or
// with two is refused with "expected value" again. Lists of two names are joined with "or", longer
// ones start with "one of".
TEST(PreferencesSections, FieldRefusalsWithTheirTexts) {
  // A std::string copy lets the rows below join a literal and the list with a plus sign.
  const std::string themes = fourteen_themes;
  // Records refuse a repeated field even when both values are equal, unlike maps, where the last
  // one wins. An array with more elements than the record has fields gives "trailing characters":
  // historyLog has four fields, and its row supplies five elements. For u32 fields, -1 and
  // 4294967296 are integers out of range, but 85.0, 1e1 and -0 count as floating point and are
  // refused for their type. So is 18446744073709551616, which is 2 to the power 64 and no longer
  // fits a 64-bit integer.
  const RefusalCase cases[] = {
      // Records of the wrong kind.
      {R"({"interface": null})", "invalid type: null, expected struct Interface"},
      {R"({"interface": "dark"})", "invalid type: string \"dark\", expected struct Interface"},
      {R"({"tools": 5})", "invalid type: integer `5`, expected struct Tools"},
      {R"({"enhancedControls": "x"})",
       "invalid type: string \"x\", expected struct EnhancedControls"},
      {R"({"cursors": null})", "invalid type: null, expected struct Cursors"},
      {R"({"type": null})", "invalid type: null, expected struct TypePrefs"},
      {R"({"plugIns": 5})", "invalid type: integer `5`, expected struct PlugIns"},
      {R"({"rawDefaults": "x"})", "invalid type: string \"x\", expected struct RawDefaults"},
      {R"({"integrations": true})", "invalid type: boolean `true`, expected struct Integrations"},
      {R"({"historyLog": null})", "invalid type: null, expected struct HistoryLog"},
      {R"({"scratchDisks": {"disks": [5]}})",
       "invalid type: integer `5`, expected struct ScratchDisk"},
      {R"({"shortcutSets": {"a": 5}})", "invalid type: integer `5`, expected struct ShortcutSet"},
      {R"({"scriptEvents": {"bindings": [null]}})",
       "invalid type: null, expected struct ScriptBinding"},
      // Too-long array forms.
      {R"({"interface": ["pro", "dark", "pro", "proLight", [], "default", "", true, true, "line",
         "auto", "", "small", false, true, true, false, true, true, false, false, true, true, 6,
         true]})",
       "trailing characters"},
      {R"({"historyLog": [true, "both", "", "concise", 1]})", "trailing characters"},
      // Duplicate fields.
      {R"({"interface": {"uiScale": "100", "uiScale": "100"}})", "duplicate field `uiScale`"},
      {R"({"tools": {"overscroll": false, "overscroll": true}})", "duplicate field `overscroll`"},
      {R"({"cursors": {"painting": "precise", "painting": "standard"}})",
       "duplicate field `painting`"},
      {R"({"fileHandling": {"autosave": true, "autosave": true}})", "duplicate field `autosave`"},
      {R"({"historyLog": {"enabled": true, "enabled": false}})", "duplicate field `enabled`"},
      {R"({"shortcutSets": {"a": {"shortcuts": {}, "shortcuts": {}}}})",
       "duplicate field `shortcuts`"},
      // Choices.
      {R"({"interface": {"theme": "dark"}})", "unknown variant `dark`, expected " + themes},
      {R"({"interface": {"favoriteThemes": ["auto"]}})",
       "unknown variant `auto`, expected " + themes},
      {R"({"interface": {"darkTheme": "proLight"}})",
       "unknown variant `proLight`, expected one of `pro`, `proMedium`, `studio`, "
       "`solarizedDark`, `adwaitaDark`, `breezeDark`, `softDark`"},
      {R"({"interface": {"lightTheme": "pro"}})",
       "unknown variant `pro`, expected one of `proLight`, `proLightGray`, `studioLight`, "
       "`classic`, `adwaita`, `breezeLight`, `softLight`"},
      {R"({"interface": {"theme": "Studio"}})", "unknown variant `Studio`, expected " + themes},
      {R"({"interface": {"appearanceMode": {"light": 1}}})",
       "invalid type: integer `1`, expected unit"},
      {R"({"interface": {"appearanceMode": "system"}})",
       "unknown variant `system`, expected one of `auto`, `dark`, `light`"},
      {R"({"interface": {"uiScale": 125}})", "expected value"},
      {R"({"interface": {"uiScale": "100%"}})",
       "unknown variant `100%`, expected one of `auto`, `75`, `80`, `85`, `90`, `95`, `100`, "
       "`125`, `150`, `175`, `200`, `250`, `300`"},
      {R"({"interface": {"canvasColor": "gray"}})",
       "unknown variant `gray`, expected one of `default`, `black`, `darkGray`, `mediumGray`, "
       "`lightGray`, `custom`"},
      {R"({"general": {"colorPicker": "System"}})",
       "unknown variant `System`, expected `adobe` or `system`"},
      {R"({"general": {"colorPicker": {"adobe": 1}}})", "invalid type: integer `1`, expected unit"},
      {R"({"general": {"colorPicker": {}}})", "expected value"},
      {R"({"general": {"colorPicker": {"adobe": null, "system": null}}})", "expected value"},
      {R"({"general": {"colorPicker": {"Adobe": null}}})",
       "unknown variant `Adobe`, expected `adobe` or `system`"},
      {R"({"general": {"colorPicker": null}})", "expected value"},
      {R"({"general": {"imageInterpolation": 3}})", "expected value"},
      {R"({"fileHandling": {"imagePreviews": "Always"}})",
       "unknown variant `Always`, expected one of `always`, `never`, `ask`"},
      {R"({"export": {"quickExportFormat": {"webp": 1}}})",
       "invalid type: integer `1`, expected unit"},
      {R"({"performance": {"gpuBackend": null}})", "expected value"},
      {R"({"transparencyAndGamut": {"gridSize": "Medium"}})",
       "unknown variant `Medium`, expected one of `none`, `small`, `medium`, `large`"},
      {R"({"type": {"textEngine": "WorldReady"}})",
       "unknown variant `WorldReady`, expected one of `modern`, `eastAsian`, `worldReady`"},
      {R"({"type": {"fontPreview": {"huge": 1}}})", "invalid type: integer `1`, expected unit"},
      {R"({"rawDefaults": {"bitDepth": 8}})", "expected value"},
      {R"({"rawDefaults": {"bitDepth": "32"}})", "unknown variant `32`, expected `8` or `16`"},
      {R"({"rawDefaults": {"colorSpace": "sRGB"}})",
       "unknown variant `sRGB`, expected one of `srgb`, `adobeRgb`, `proPhoto`, `displayP3`"},
      {R"({"historyLog": {"detail": "verbose"}})",
       "unknown variant `verbose`, expected one of `sessionsOnly`, `concise`, `detailed`"},
      // Flags, texts, lists.
      {R"({"tools": {"overscroll": 1}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"interface": {"showTooltips": "true"}})",
       "invalid type: string \"true\", expected a boolean"},
      {R"({"interface": {"showTooltips": True}})", "expected value"},
      {R"({"interface": {"favoriteThemes": null}})", "invalid type: null, expected a sequence"},
      {R"({"interface": {"canvasCustomColor": null}})", "invalid type: null, expected a string"},
      {R"({"transparencyAndGamut": {"customLight": null}})",
       "invalid type: null, expected a string"},
      {R"({"plugIns": {"additionalPluginsFolder": null}})",
       "invalid type: null, expected a string"},
      {R"({"historyLog": {"filePath": null}})", "invalid type: null, expected a string"},
      {R"({"fileHandling": {"recentFiles": ["a", null]}})",
       "invalid type: null, expected a string"},
      // Whole numbers and floats.
      {R"({"interface": {"notificationDurationSeconds": -1}})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"interface": {"notificationDurationSeconds": 4294967296}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"interface": {"notificationDurationSeconds": 6.5}})",
       "invalid type: floating point `6.5`, expected u32"},
      {R"({"interface": {"notificationDurationSeconds": "6"}})",
       "invalid type: string \"6\", expected u32"},
      {R"({"export": {"jpegQuality": 85.0}})", "invalid type: floating point `85.0`, expected u32"},
      {R"({"type": {"recentFonts": 1e1}})", "invalid type: floating point `10.0`, expected u32"},
      {R"({"type": {"recentFonts": -0}})", "invalid type: floating point `-0.0`, expected u32"},
      {R"({"type": {"recentFonts": ["Arial"]}})", "invalid type: sequence, expected u32"},
      {R"({"type": {"recentFonts": 18446744073709551616}})",
       "invalid type: floating point `1.8446744073709552e+19`, expected u32"},
      {R"({"integrations": {"controlPort": null}})", "invalid type: null, expected u32"},
      {R"({"transparencyAndGamut": {"gamutWarningOpacity": 55.5}})",
       "invalid type: floating point `55.5`, expected u32"},
      {R"({"rawDefaults": {"resolution": "300"}})", "invalid type: string \"300\", expected f64"},
      {R"({"unitsAndRulers": {"gutter": null}})", "invalid type: null, expected f64"},
      {R"({"unitsAndRulers": {"gutter": 2e308}})", "number out of range"},
      // The pressure curve.
      {R"({"tools": {"pressureCurve": [[0.5]]}})",
       "invalid length 1, expected an array of length 2"},
      {R"({"tools": {"pressureCurve": [[]]}})", "invalid length 0, expected an array of length 2"},
      {R"({"tools": {"pressureCurve": [[0.2, 0.3, 0.4]]}})", "trailing characters"},
      {R"({"tools": {"pressureCurve": [0.2, 0.3]}})",
       "invalid type: floating point `0.2`, expected an array of length 2"},
      {R"({"tools": {"pressureCurve": [["0", 1]]}})", "invalid type: string \"0\", expected f32"},
      {R"({"tools": {"pressureCurve": [[1e39, 1]]}})", "number out of range"},
      {R"({"tools": {"pressureCurve": null}})", "invalid type: null, expected a sequence"},
      // Maps and the records of the last Part.
      {R"({"shortcuts": {"file.print": null}})", "invalid type: null, expected a string"},
      {R"({"shortcuts": []})", "invalid type: sequence, expected a map"},
      {R"({"shortcuts": null})", "invalid type: null, expected a map"},
      {R"({"shortcuts": {5: "F1"}})", "key must be a string"},
      {R"({"alternateShortcuts": {"file.print": "F3"}})",
       "invalid type: string \"F3\", expected a sequence"},
      {R"({"alternateShortcuts": {"file.print": [3]}})",
       "invalid type: integer `3`, expected a string"},
      {R"({"menus": {"colors": {"file.print": 1}}})",
       "invalid type: integer `1`, expected a string"},
      {R"({"toolbar": ["marquee"]})", "invalid type: string \"marquee\", expected a sequence"},
      {R"({"scriptEvents": {"bindings": {}}})", "invalid type: map, expected a sequence"},
      {R"({"scriptEvents": {"bindings": [{"script": 5}]}})",
       "invalid type: integer `5`, expected a string"},
      {R"({"workspaces": []})", "invalid type: sequence, expected a map"},
  };
  // Equality with the full text also catches a document refused for the wrong reason, for instance
  // a bad value reported as a syntax error. The document is printed because the message alone
  // appears in several rows.
  for (const RefusalCase &c : cases)
    EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

// The order of the keys needs a test of its own. The table above compares objects for equality,
// and that comparison says nothing about the order in which the members were written, so here the
// keys are read out one after another.
TEST(PreferencesSections, MapsHoldTheirKeysInByteOrder) {
  const json map =
      value_at("{\"shortcuts\": {\"z\": \"1\", \"\u00e9\": \"2\", \"file.print\": \"3\", "
               "\"file\": \"4\", \"Z\": \"5\", \"\": \"6\"}}",
               "/shortcuts");
  // A list keeps the sequence in which the keys are met, which a comparison of two json objects
  // would not show.
  std::vector<std::string> keys;
  // An nlohmann::json object keeps its members in a sorted map, and items() walks them in that
  // order. Keys compare as std::string does, byte by byte with each byte taken as unsigned.
  for (const auto &item : map.items())
    keys.push_back(item.key());
  // The empty key sorts before everything. Z is byte 5A and comes before the lower-case letters, f
  // being 66 and z being 7A. The key file precedes file.print because a prefix sorts before its
  // longer form. The accented letter begins with byte C3 and ends up last; if bytes were compared
  // as signed it would come before Z. An order by alphabet or without regard to case would also
  // give a different list.
  EXPECT_EQ(keys, (std::vector<std::string>{"", "Z", "file", "file.print", "z", "\xc3\xa9"}));
}

// Here the typed result of app::load_preferences is checked instead of the JSON record, because
// the flag is used as a plain bool member. The first three checks follow the result's arrow
// without testing it, so their documents must load; the last one tests the result itself.
TEST(PreferencesSections, SystemTitleBarIsTheStartUpFlag) {
  // The ordinary form, with the section and the field both given by name. The default is false, so
  // a true here can only come from the text.
  EXPECT_TRUE(app::load_preferences(R"({"interface": {"systemTitleBar": true}})")
                  ->interface.system_title_bar);
  // The whole document may be an array as well, with the sections in order. The first element is
  // general, left empty here, and the second is interface. The flag is named inside its section,
  // so the two forms can be mixed in one document.
  EXPECT_TRUE(
      app::load_preferences(R"([{}, {"systemTitleBar": true}])")->interface.system_title_bar);
  // With the section present but the field left out, the flag falls back to its default of false.
  // The load itself still has to succeed for the arrow to be valid.
  EXPECT_FALSE(app::load_preferences(R"({"interface": {}})")->interface.system_title_bar);
  // A complete document followed by the byte FF, which can't occur in UTF-8, is refused as a
  // whole. The check is on the result and not on the flag: even though systemTitleBar was read as
  // true before the bad byte, no partly filled preferences are returned. The literal can't be a
  // raw one, since \xff has to become a single byte.
  EXPECT_FALSE(app::load_preferences("{\"interface\": {\"systemTitleBar\": true}}\xff"));
}

} // namespace
