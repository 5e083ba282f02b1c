// The tables of the preference sections and of the members beside them.

#include "settings/preferences.hpp"

#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"

#include <nlohmann/json.hpp>

namespace settings {
namespace {

using namespace types;

// Enumerations of the sections, names in declaration order.
constexpr Variant color_picker_names[] = {{"adobe"}, {"system"}};
// The strings are the values stored in JSON, so renaming one changes which stored files are
// accepted.
constexpr Variant interpolation_names[] = {
    {"bicubicAutomatic"}, {"nearestNeighbor"}, {"bilinear"},       {"bicubic"},
    {"bicubicSmoother"},  {"bicubicSharper"},  {"preserveDetails"}};
// The order matters because theme_name turns a position into a name: 0 is "pro", 1 is "proMedium"
// and 13 is "softLight". Inserting a name in the middle shifts the ones after it; adding at the
// end keeps the existing positions.
constexpr Variant theme_names[] = {
    {"pro"},         {"proMedium"},  {"proLightGray"},  {"proLight"}, {"studio"},
    {"studioLight"}, {"classic"},    {"solarizedDark"}, {"adwaita"},  {"adwaitaDark"},
    {"breezeLight"}, {"breezeDark"}, {"softDark"},      {"softLight"}};
// This list and light_theme_names split the fourteen theme names into seven and seven with no
// overlap. A new theme goes into theme_names and into one of the two, or it can be chosen as theme
// but not as darkTheme or lightTheme.
constexpr Variant dark_theme_names[] = {{"pro"},           {"proMedium"},   {"studio"},
                                        {"solarizedDark"}, {"adwaitaDark"}, {"breezeDark"},
                                        {"softDark"}};
// Positions here do not match those in theme_names: "proLight" is 0 here but 3 there. Only the
// names carry over between the lists.
constexpr Variant light_theme_names[] = {{"proLight"}, {"proLightGray"}, {"studioLight"},
                                         {"classic"},  {"adwaita"},      {"breezeLight"},
                                         {"softLight"}};
constexpr Variant appearance_names[] = {{"auto"}, {"dark"}, {"light"}};
constexpr Variant canvas_color_names[] = {{"default"},    {"black"},     {"darkGray"},
                                          {"mediumGray"}, {"lightGray"}, {"custom"}};
constexpr Variant canvas_border_names[] = {{"dropShadow"}, {"line"}, {"none"}};
// The scales are names rather than numbers, so the stored value is the string "125". This lets
// "auto" sit in the same enumeration.
constexpr Variant ui_scale_names[] = {{"auto"}, {"75"},  {"80"},  {"85"},  {"90"},  {"95"}, {"100"},
                                      {"125"},  {"150"}, {"175"}, {"200"}, {"250"}, {"300"}};
constexpr Variant ui_font_size_names[] = {{"tiny"}, {"small"}, {"medium"}, {"large"}};
constexpr Variant right_click_names[] = {{"brushPicker"}, {"erase"}};
constexpr Variant log_destination_names[] = {{"metadata"}, {"textFile"}, {"both"}};
constexpr Variant log_detail_names[] = {{"sessionsOnly"}, {"concise"}, {"detailed"}};
// Shared by imagePreviews and maximizePsdCompatibility, so a name added here becomes valid for
// both.
constexpr Variant save_policy_names[] = {{"always"}, {"never"}, {"ask"}};
// export_format_name indexes this array with the numeric value of QuickExportFormat, so the order
// has to match that enumeration: value 1 must mean "jpg".
constexpr Variant quick_format_names[] = {{"png"}, {"jpg"}, {"gif"}, {"webp"}};
constexpr Variant quick_location_names[] = {{"ask"}, {"sameFolder"}};
// Indexed by QuickExportMetadata in export_metadata_name, so these names must also keep the order
// of their enumeration.
constexpr Variant export_metadata_names[] = {{"none"}, {"copyright"}, {"all"}};
constexpr Variant rendering_mode_names[] = {{"auto"}, {"gpu"}, {"cpu"}};
constexpr Variant gpu_backend_names[] = {{"auto"},  {"vulkan"}, {"dx12"},
                                         {"metal"}, {"gl"},     {"cpu"}};
constexpr Variant display_server_names[] = {{"auto"}, {"x11"}};
constexpr Variant painting_cursor_names[] = {
    {"standard"}, {"precise"}, {"normalTip"}, {"fullSizeTip"}};
constexpr Variant other_cursor_names[] = {{"standard"}, {"precise"}};
constexpr Variant grid_size_names[] = {{"none"}, {"small"}, {"medium"}, {"large"}};
constexpr Variant grid_colors_names[] = {{"light"}, {"medium"}, {"dark"},   {"red"},   {"orange"},
                                         {"green"}, {"blue"},   {"purple"}, {"custom"}};
// Used for both the rulers and the grid unit, so a change here affects two sections.
constexpr Variant ruler_unit_names[] = {{"pixels"}, {"inches"}, {"cm"},     {"mm"},
                                        {"points"}, {"picas"},  {"percent"}};
// A separate, shorter list than the ruler units: "cm" is a valid ruler unit but not a type unit.
// parse_type_units reads against these three names.
constexpr Variant type_unit_names[] = {{"points"}, {"pixels"}, {"mm"}};
constexpr Variant point_size_names[] = {{"postScript"}, {"traditional"}};
constexpr Variant line_style_names[] = {{"lines"}, {"dashedLines"}, {"dots"}};
constexpr Variant text_engine_names[] = {{"modern"}, {"eastAsian"}, {"worldReady"}};
constexpr Variant font_preview_names[] = {{"off"},   {"small"},      {"medium"},
                                          {"large"}, {"extraLarge"}, {"huge"}};
constexpr Variant raw_color_space_names[] = {{"srgb"}, {"adobeRgb"}, {"proPhoto"}, {"displayP3"}};
// Bit depths are strings too, which is why the default in raw_fields is "16" with quotes.
constexpr Variant raw_bit_depth_names[] = {{"8"}, {"16"}};
constexpr Variant raw_sharpen_names[] = {{"none"}, {"screen"}, {"glossy"}, {"matte"}};

// The definitions build on one another by address: name arrays first, then these types, then field
// tables, then records. A new enumeration needs its array above its type and its type above the
// table that uses it.
constexpr Type color_picker = enumeration(color_picker_names);
constexpr Type interpolation = enumeration(interpolation_names);
constexpr Type theme = enumeration(theme_names);
// Built on the full theme enumeration, so favorites may mix dark and light themes.
constexpr Type theme_list = list_of(theme);
constexpr Type dark_theme = enumeration(dark_theme_names);
constexpr Type light_theme = enumeration(light_theme_names);
constexpr Type appearance = enumeration(appearance_names);
constexpr Type canvas_color = enumeration(canvas_color_names);
constexpr Type canvas_border = enumeration(canvas_border_names);
constexpr Type ui_scale = enumeration(ui_scale_names);
constexpr Type ui_font_size = enumeration(ui_font_size_names);
constexpr Type right_click = enumeration(right_click_names);
// A list of number pairs with no fixed count, so a curve can have more points than the two in its
// default.
constexpr Type pressure_curve = list_of(f32_pair);
constexpr Type log_destination = enumeration(log_destination_names);
constexpr Type log_detail = enumeration(log_detail_names);
constexpr Type save_policy = enumeration(save_policy_names);
constexpr Type quick_format = enumeration(quick_format_names);
constexpr Type quick_location = enumeration(quick_location_names);
constexpr Type export_metadata = enumeration(export_metadata_names);
constexpr Type rendering_mode = enumeration(rendering_mode_names);
// The wrapper adds null as a value beside "auto", "gpu" and "cpu".
constexpr Type optional_rendering_mode = optional(rendering_mode);
constexpr Type gpu_backend = enumeration(gpu_backend_names);
constexpr Type display_server = enumeration(display_server_names);
constexpr Type painting_cursor = enumeration(painting_cursor_names);
constexpr Type other_cursor = enumeration(other_cursor_names);
constexpr Type grid_size = enumeration(grid_size_names);
constexpr Type grid_colors = enumeration(grid_colors_names);
constexpr Type ruler_unit = enumeration(ruler_unit_names);
constexpr Type type_unit = enumeration(type_unit_names);
constexpr Type point_size = enumeration(point_size_names);
constexpr Type line_style = enumeration(line_style_names);
constexpr Type text_engine = enumeration(text_engine_names);
constexpr Type font_preview = enumeration(font_preview_names);
constexpr Type raw_color_space = enumeration(raw_color_space_names);
constexpr Type raw_bit_depth = enumeration(raw_bit_depth_names);
constexpr Type raw_sharpen = enumeration(raw_sharpen_names);

// The third column is JSON text. A string default needs quotes inside the raw string, so the adobe
// row holds seven characters including its quotes, while booleans are written bare. An enumeration
// default has to be one of the names of the row's type.
constexpr Field general_fields[] = {
    {"colorPicker", &color_picker, R"("adobe")"},
    {"imageInterpolation", &interpolation, R"("bicubicAutomatic")"},
    {"beepWhenDone", &boolean, "false"},
    {"exportClipboard", &boolean, "true"},
    {"resizeImageDuringPlace", &boolean, "true"},
    {"alwaysCreateSmartObjectsWhenPlacing", &boolean, "true"},
    {"zoomWithScrollWheel", &boolean, "false"},
    {"animatedZoom", &boolean, "true"},
    {"zoomResizesWindows", &boolean, "false"},
    {"useLegacyFreeTransform", &boolean, "false"},
    {"autoShowHomeScreen", &boolean, "true"},
};

// The theme default also serves theme_name as its fallback for a position out of range, so
// changing it changes that result too. theme accepts any of the fourteen names, while darkTheme
// and lightTheme accept only their own seven. canvasCustomColor is plain text here; the table does
// not describe the form of a color string.
constexpr Field interface_fields[] = {
    {"theme", &theme, R"("proMedium")"},
    {"appearanceMode", &appearance, R"("dark")"},
    {"darkTheme", &dark_theme, R"("proMedium")"},
    {"lightTheme", &light_theme, R"("proLight")"},
    {"favoriteThemes", &theme_list, "[]"},
    {"canvasColor", &canvas_color, R"("default")"},
    {"canvasCustomColor", &text, R"("#282828")"},
    {"showCanvasDots", &boolean, "true"},
    {"showHomeRecentFiles", &boolean, "true"},
    {"canvasBorder", &canvas_border, R"("dropShadow")"},
    {"uiScale", &ui_scale, R"("auto")"},
    {"language", &text, R"("zh-hans")"},
    {"uiFontSize", &ui_font_size, R"("small")"},
    {"showChannelsInColor", &boolean, "false"},
    {"dynamicColorSliders", &boolean, "true"},
    {"showMenuColors", &boolean, "true"},
    {"clipThumbnailsToLayerBounds", &boolean, "false"},
    {"showTooltips", &boolean, "true"},
    {"enableAnimations", &boolean, "true"},
    {"showBoundingBoxWhenDraggingLayer", &boolean, "false"},
    {"systemTitleBar", &boolean, "false"},
    {"showFileNameInTitle", &boolean, "true"},
    {"notificationAutoHide", &boolean, "true"},
    {"notificationDurationSeconds", &u32, "6"},
};

constexpr Field workspace_fields[] = {
    {"autoCollapseIconPanels", &boolean, "false"},
    {"autoShowHiddenPanels", &boolean, "true"},
    {"openDocumentsAsTabs", &boolean, "true"},
    {"enableFloatingDocumentWindowDocking", &boolean, "true"},
    {"largeTabs", &boolean, "false"},
    {"enableNarrowOptionsBar", &boolean, "false"},
    {"rememberWorkspaceChanges", &boolean, "true"},
};

// showTooltips is also a key of the interface section. The two belong to different JSON objects
// and are separate values, so setting one leaves the other as it was.
constexpr Field tools_fields[] = {
    {"showTooltips", &boolean, "true"},
    {"useShiftKeyForToolSwitch", &boolean, "true"},
    {"zoomClickedPointToCenter", &boolean, "false"},
    {"enableFlickPanning", &boolean, "true"},
    {"varyRoundBrushHardnessOnHud", &boolean, "true"},
    {"snapVectorToolsAndTransformsToPixelGrid", &boolean, "true"},
    {"showTransformationValues", &boolean, "true"},
    {"showHighlightOnRollover", &boolean, "true"},
    {"overscroll", &boolean, "true"},
    {"doubleClickLayerMaskLaunchesSelectAndMask", &boolean, "true"},
    {"rightClickWithPaintingTools", &right_click, R"("brushPicker")"},
    {"useTabletPressure", &boolean, "true"},
    {"pressureCurve", &pressure_curve, "[[0.0, 0.0], [1.0, 1.0]]"},
    {"bundleNudges", &boolean, "true"},
    {"nudgeBundlePauseMs", &u32, "1000"},
};

// This record is a section of its own under historyLog, not part of fileHandling, and the log is
// off by default.
constexpr Field history_log_fields[] = {
    {"enabled", &boolean, "false"},
    {"destination", &log_destination, R"("metadata")"},
    {"filePath", &text, R"("")"},
    {"detail", &log_detail, R"("concise")"},
};

// recentFileCount and recentFiles are described separately, and the table states no link between
// them, so the count does not limit the length of the list at this level.
constexpr Field file_handling_fields[] = {
    {"imagePreviews", &save_policy, R"("always")"},
    {"lowercaseExtension", &boolean, "true"},
    {"saveInBackground", &boolean, "true"},
    {"autosave", &boolean, "true"},
    {"autosaveMinutes", &u32, "10"},
    {"recoverOnLaunch", &boolean, "true"},
    {"ignoreExifProfileTag", &boolean, "false"},
    {"exrAcesCg", &boolean, "false"},
    {"askBeforeSavingLayeredTiff", &boolean, "true"},
    {"maximizePsdCompatibility", &save_policy, R"("always")"},
    {"rasterizeSvgGroupsDeeperThan", &u32, "100"},
    {"recentFileCount", &u32, "20"},
    {"recentFiles", &text_list, "[]"},
};

// The quality values are plain u32 fields, and no upper bound is written in their rows.
// parse_quick_export_location finds its type through the key quickExportLocation, so that key has
// to be renamed in both places.
constexpr Field export_fields[] = {
    {"quickExportFormat", &quick_format, R"("png")"},
    {"quickExportLocation", &quick_location, R"("ask")"},
    {"jpegQuality", &u32, "85"},
    {"webpLossless", &boolean, "true"},
    {"webpQuality", &u32, "85"},
    {"metadata", &export_metadata, R"("copyright")"},
    {"convertToSrgb", &boolean, "true"},
};

// renderingMode defaults to null, which keeps "nothing chosen" apart from an explicit "auto".
// gpuBackend has no such wrapper and uses "auto" as its default.
constexpr Field performance_fields[] = {
    {"memoryUsageMb", &u32, "8192"},
    {"historyStates", &u32, "50"},
    {"cacheLevels", &u32, "4"},
    {"cacheTileSize", &u32, "8192"},
    {"useGpu", &boolean, "true"},
    {"renderingMode", &optional_rendering_mode, "null"},
    {"gpuBackend", &gpu_backend, R"("auto")"},
    {"lowResolutionPreviews", &boolean, "true"},
    {"lowLatencyDrawing", &boolean, "false"},
    {"linuxDisplayServer", &display_server, R"("auto")"},
    {"gpuMemoryMb", &u32, "0"},
    {"effectCacheMb", &u32, "768"},
    {"legacyCompositing", &boolean, "false"},
};

// A disk's enabled field defaults to false on its own; the entry in the default disk list below
// spells out true.
constexpr Field scratch_disk_fields[] = {
    {"path", &text, R"("")"},
    {"enabled", &boolean, "false"},
};
constexpr Type scratch_disk = record("ScratchDisk", scratch_disk_fields);
constexpr Type scratch_disk_list = list_of(scratch_disk);
// The default is a whole list with one disk. The raw string needs the ~ delimiter because the path
// text ends in a closing parenthesis followed by a quote, which would end a plain raw string in
// the middle of the JSON.
constexpr Field scratch_disks_fields[] = {
    {"disks", &scratch_disk_list, R"~([{"enabled": true, "path": "(system temp)"}])~"},
};

// painting and other use different enumerations: "normalTip" is valid for the first but not for
// the second.
constexpr Field cursors_fields[] = {
    {"painting", &painting_cursor, R"("normalTip")"},
    {"showCrosshairInBrushTip", &boolean, "false"},
    {"showOnlyCrosshairWhilePainting", &boolean, "false"},
    {"other", &other_cursor, R"("standard")"},
    {"brushPreviewColor", &text, R"("#ff0000")"},
};

constexpr Field transparency_fields[] = {
    {"gridSize", &grid_size, R"("medium")"},      {"gridColors", &grid_colors, R"("light")"},
    {"customLight", &text, R"("#ffffff")"},       {"customDark", &text, R"("#cccccc")"},
    {"gamutWarningColor", &text, R"("#808080")"}, {"gamutWarningOpacity", &u32, "100"},
};

// The keys typeUnits and pointSize are looked up by name in parse_type_units and parse_point_size,
// which dereference the match directly, so renaming either key here without those readers breaks
// them.
constexpr Field units_fields[] = {
    {"rulers", &ruler_unit, R"("pixels")"},
    {"typeUnits", &type_unit, R"("points")"},
    {"columnWidth", &f64, "180.0"},
    {"gutter", &f64, "12.0"},
    {"printResolution", &f64, "300.0"},
    {"screenResolution", &f64, "72.0"},
    {"pointSize", &point_size, R"("postScript")"},
    {"showRulers", &boolean, "false"},
};

// Both styles share line_style, and gridUnit shares ruler_unit with the rulers field, so the grid
// also accepts "percent".
constexpr Field guides_fields[] = {
    {"guideColor", &text, R"("#4affff")"},      {"guideStyle", &line_style, R"("lines")"},
    {"smartGuideColor", &text, R"("#ff00ff")"}, {"gridColor", &text, R"("#8c8c8c")"},
    {"gridStyle", &line_style, R"("lines")"},   {"gridlineEvery", &f64, "1.0"},
    {"gridUnit", &ruler_unit, R"("inches")"},   {"subdivisions", &u32, "4"},
    {"sliceColor", &text, R"("#38b5ff")"},      {"showSliceNumbers", &boolean, "true"},
};

constexpr Field plugins_fields[] = {
    {"useAdditionalPluginsFolder", &boolean, "false"}, {"additionalPluginsFolder", &text, R"("")"},
    {"showExtensionPanels", &boolean, "true"},         {"allowScriptsToConnect", &boolean, "false"},
    {"generatorEnabled", &boolean, "false"},
};

constexpr Field type_fields[] = {
    {"smartQuotes", &boolean, "true"},
    {"missingGlyphProtection", &boolean, "true"},
    {"showFontNamesInEnglish", &boolean, "true"},
    {"useEscToCommit", &boolean, "true"},
    {"textEngine", &text_engine, R"("worldReady")"},
    {"fontPreview", &font_preview, R"("medium")"},
    {"fillNewTypeLayersWithPlaceholder", &boolean, "true"},
    {"recentFonts", &u32, "10"},
};

constexpr Field enhanced_fields[] = {
    {"scrubbySliderAcceleration", &boolean, "true"},
    {"touchGestures", &boolean, "true"},
    {"zoomWithTrackpadPinch", &boolean, "true"},
    {"rotateViewWithTrackpad", &boolean, "false"},
};

constexpr Field raw_fields[] = {
    {"colorSpace", &raw_color_space, R"("adobeRgb")"},
    {"bitDepth", &raw_bit_depth, R"("16")"},
    {"resolution", &f64, "300.0"},
    {"sharpenFor", &raw_sharpen, R"("none")"},
    {"openAsSmartObject", &boolean, "false"},
    {"applyAutoTone", &boolean, "false"},
    {"openInCameraRaw", &boolean, "true"},
};

constexpr Field integrations_fields[] = {
    {"allowAgentControl", &boolean, "true"},
    {"controlPort", &u32, "0"},
};

// The first argument is the record's own name, not its JSON key. The keys come from
// preferences_fields and sections, so the record "TypePrefs" is stored under "type".
constexpr Type general = record("General", general_fields);
constexpr Type interface_section = record("Interface", interface_fields);
constexpr Type workspace = record("Workspace", workspace_fields);
constexpr Type tools = record("Tools", tools_fields);
constexpr Type history_log = record("HistoryLog", history_log_fields);
constexpr Type file_handling = record("FileHandling", file_handling_fields);
// export is a reserved word in C++, so the variable needs a longer name than its key.
constexpr Type export_section = record("Export", export_fields);
constexpr Type performance = record("Performance", performance_fields);
constexpr Type scratch_disks = record("ScratchDisks", scratch_disks_fields);
constexpr Type cursors = record("Cursors", cursors_fields);
constexpr Type transparency = record("TransparencyAndGamut", transparency_fields);
constexpr Type units = record("UnitsAndRulers", units_fields);
constexpr Type guides = record("GuidesGridAndSlices", guides_fields);
constexpr Type plugins = record("PlugIns", plugins_fields);
constexpr Type type_prefs = record("TypePrefs", type_fields);
constexpr Type enhanced = record("EnhancedControls", enhanced_fields);
constexpr Type raw_defaults = record("RawDefaults", raw_fields);
constexpr Type integrations = record("Integrations", integrations_fields);

constexpr Type alternate_list = list_of(text);
// Each key maps to a list of strings, as in {"a": ["x", "y"]}, so one entry can hold several
// alternates.
constexpr Type alternate_map = map_of(alternate_list);
// The two fields use the same types as the top-level shortcuts and alternateShortcuts, so a named
// set has the same shape as those two members together.
constexpr Field shortcut_set_fields[] = {
    {"shortcuts", &text_map},
    {"alternateShortcuts", &alternate_map},
};
constexpr Type shortcut_set = record("ShortcutSet", shortcut_set_fields);
// deserialize_shortcut_set takes the element type of this map to read a single set, so
// shortcutSets has to stay a container whose element is the set record.
constexpr Type shortcut_set_map = map_of(shortcut_set);

constexpr Field menus_fields[] = {
    {"hidden", &text_list},
    {"colors", &text_map},
};
constexpr Type menus = record("MenuCustomization", menus_fields);
constexpr Field toolbar_fields[] = {
    {"hidden", &text_list},
    {"order", &text_list},
};
constexpr Type toolbar = record("ToolbarCustomization", toolbar_fields);

// script and steps are both optional, so a binding may carry either one, both or neither as far as
// the table goes. steps takes any JSON, which leaves its structure to the code that uses it.
constexpr Field binding_fields[] = {
    {"event", &text},
    {"script", &optional_text},
    {"steps", &optional_any},
    {"name", &text},
};
constexpr Type binding = record("ScriptBinding", binding_fields);
constexpr Type binding_list = list_of(binding);
constexpr Field script_events_fields[] = {
    {"enabled", &boolean, "false"},
    {"bindings", &binding_list},
};
constexpr Type script_events = record("ScriptEvents", script_events_fields);

// The first eighteen rows repeat the keys and types of the sections table, and the two have to be
// kept in step: a section missing there can still be read as part of the whole, but section_type
// will not find it. The later rows are members without a section entry. Rows typed any or any_map,
// such as panelLayout and dialogs, put no structure on their contents. Of these rows,
// workspaceLocked alone has a default text.
constexpr Field preferences_fields[] = {
    {"general", &general},
    {"interface", &interface_section},
    {"workspace", &workspace},
    {"tools", &tools},
    {"historyLog", &history_log},
    {"fileHandling", &file_handling},
    {"export", &export_section},
    {"performance", &performance},
    {"scratchDisks", &scratch_disks},
    {"cursors", &cursors},
    {"transparencyAndGamut", &transparency},
    {"unitsAndRulers", &units},
    {"guidesGridAndSlices", &guides},
    {"plugIns", &plugins},
    {"type", &type_prefs},
    {"enhancedControls", &enhanced},
    {"rawDefaults", &raw_defaults},
    {"integrations", &integrations},
    {"shortcuts", &text_map},
    {"alternateShortcuts", &alternate_map},
    {"shortcutSets", &shortcut_set_map},
    {"shortcutSet", &text},
    {"menus", &menus},
    {"toolbar", &toolbar},
    {"userDictionary", &text_list},
    {"workspaces", &any_map},
    {"workspaceLocked", &boolean, "false"},
    {"panelLayout", &any},
    {"dialogs", &any_map},
    {"brushPicker", &any},
    {"lastBrush", &any},
    {"toolOptions", &any},
    {"selectedTool", &any},
    {"viewExtras", &any},
    {"scriptEvents", &script_events},
};
constexpr Type preferences = record("Preferences", preferences_fields);

// Holds only the eighteen sections, so section_type("menus") returns null even though menus is a
// record in the preferences. The entries point at the same type objects as preferences_fields, so
// a section read alone and one read inside the whole follow the same table.
constexpr SectionEntry sections[] = {
    {"general", &general},
    {"interface", &interface_section},
    {"workspace", &workspace},
    {"tools", &tools},
    {"historyLog", &history_log},
    {"fileHandling", &file_handling},
    {"export", &export_section},
    {"performance", &performance},
    {"scratchDisks", &scratch_disks},
    {"cursors", &cursors},
    {"transparencyAndGamut", &transparency},
    {"unitsAndRulers", &units},
    {"guidesGridAndSlices", &guides},
    {"plugIns", &plugins},
    {"type", &type_prefs},
    {"enhancedControls", &enhanced},
    {"rawDefaults", &raw_defaults},
    {"integrations", &integrations},
};

} // namespace

const Type &preferences_type() noexcept { return preferences; }

// The span refers to a static array, so it stays valid for the whole run and callers need not copy
// it. Iteration follows the order of the table above.
std::span<const SectionEntry> preference_sections() noexcept { return sections; }

// Finds a section's record type by exact, case-sensitive key. Callers that cannot be sure of the
// key have to test for null; the section readers skip the test because they pass fixed keys.
const Type *section_type(std::string_view key) noexcept {
  for (const SectionEntry &entry : sections)
    if (entry.key == key)
      return entry.type;
  return nullptr;
}

// Builds the value from the type table rather than from a stored document, so changing a default
// text above changes the result.
nlohmann::json default_preferences() { return default_value(preferences); }

std::expected<nlohmann::json, JsonError> deserialize_preferences(nlohmann::json &&value) {
  // The parameter has a name and is therefore an lvalue here: it is passed by reference, not
  // moved, and this function reads it just as the const version does.
  return read_value(preferences, value);
}

std::expected<nlohmann::json, JsonError> deserialize_preferences_ref(const nlohmann::json &value) {
  return read_value(preferences, value);
}

// Performs a full read and keeps only whether it succeeded. A caller that also needs the value or
// the error should call deserialize_preferences_ref once instead of reading twice.
bool is_valid_preferences(const nlohmann::json &value) {
  return deserialize_preferences_ref(value).has_value();
}

nlohmann::json export_format_name(QuickExportFormat format) {
  // The enumeration value is used directly as an index, so it has to lie in 0 to 3: 0 gives "png"
  // and 3 gives "webp". A new format needs its name at the matching position.
  return quick_format_names[static_cast<std::size_t>(format)].name;
}

nlohmann::json export_metadata_name(QuickExportMetadata metadata) {
  // The same indexing with three names, so the valid range is 0 to 2: 0 gives "none" and 2 gives
  // "all".
  return export_metadata_names[static_cast<std::size_t>(metadata)].name;
}

nlohmann::json serialize_preferences(const nlohmann::json &value) {
  // Writing uses the same record as reading, so a new row in preferences_fields or in a section
  // table serves both.
  return write_value(preferences, value);
}

} // namespace settings
