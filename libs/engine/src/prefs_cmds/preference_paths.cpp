/*
 * Reads and writes values in the preferences JSON by dotted path, and answers questions about a
 * path from constant tables: its choices, its numeric range, whether it holds a colour and whether
 * it is marked. Reading and writing first ask map_prefix whether the path names an entry of a map,
 * whose key may itself contain dots; other paths are split at each dot. Writing doesn't consult
 * the tables, so a caller that wants values checked must look them up itself. The theme tables
 * also serve theme names outside a path.
 */
#include "prefs_cmds/preference_paths.hpp"

#include "base/hex.hpp"
#include "settings/unicode_text.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace engine::prefs {
namespace {

using json = nlohmann::json;

// Everything after one of these prefixes is a single key: "shortcuts.file.save" means the key
// "file.save" in "shortcuts", not "save" inside "file". The final dot is part of the prefix, so
// "shortcuts" alone still names the whole map.
constexpr std::array<std::string_view, 3> map_prefixes = {"shortcuts.", "alternateShortcuts.",
                                                          "menus.colors."};

// With `keep_empty`, "a..b" gives "a", "" and "b"; without it, "a" and "b". An empty path gives
// one empty segment or none. The segments are views into `path`, so its text must outlive them.
std::vector<std::string_view> split(std::string_view path, bool keep_empty) {
  std::vector<std::string_view> segments;
  while (true) {
    const std::size_t dot = path.find('.');
    // When no dot is left, `dot` is npos and substr takes the whole remainder as the last segment.
    const std::string_view segment = path.substr(0, dot);
    if (keep_empty || !segment.empty())
      segments.push_back(segment);
    if (dot == std::string_view::npos)
      break;
    path.remove_prefix(dot + 1);
  }
  return segments;
}

// Descends through objects only, so an array index in a path isn't followed. No segments gives the
// tree itself, and the result points into `tree`.
const json *walk(const json &tree, std::span<const std::string_view> segments) {
  const json *at = &tree;
  for (std::string_view segment : segments) {
    if (!at->is_object())
      return nullptr;
    const auto found = at->find(segment);
    if (found == at->end())
      return nullptr;
    at = &*found;
  }
  return at;
}

// parse_theme_id returns positions in this array, so inserting or reordering names changes the
// numbers its callers get. Each name also stands in either dark_themes or light_themes, and a new
// theme needs the same.
constexpr std::string_view themes[] = {"pro",      "proMedium",   "proLightGray", "proLight",
                                       "studio",   "studioLight", "classic",      "solarizedDark",
                                       "adwaita",  "adwaitaDark", "breezeLight",  "breezeDark",
                                       "softDark", "softLight"};
// is_dark_theme reads this list alone, so a theme left out of it counts as light.
constexpr std::string_view dark_themes[] = {"pro",         "proMedium",  "studio",  "solarizedDark",
                                            "adwaitaDark", "breezeDark", "softDark"};
constexpr std::string_view light_themes[] = {"proLight", "proLightGray", "studioLight", "classic",
                                             "adwaita",  "breezeLight",  "softLight"};
constexpr std::string_view color_pickers[] = {"adobe", "system"};
constexpr std::string_view interpolations[] = {
    "bicubicAutomatic", "nearestNeighbor", "bilinear",       "bicubic",
    "bicubicSmoother",  "bicubicSharper",  "preserveDetails"};
constexpr std::string_view appearance_modes[] = {"auto", "dark", "light"};
// The scales are text, like the other choices, so a number 100 in the JSON isn't the same value as
// "100" here.
constexpr std::string_view ui_scales[] = {"auto", "75",  "80",  "85",  "90",  "95", "100",
                                          "125",  "150", "175", "200", "250", "300"};
constexpr std::string_view ui_font_sizes[] = {"tiny", "small", "medium", "large"};
constexpr std::string_view canvas_colors[] = {"default",    "black",     "darkGray",
                                              "mediumGray", "lightGray", "custom"};
constexpr std::string_view canvas_borders[] = {"dropShadow", "line", "none"};
constexpr std::string_view right_clicks[] = {"brushPicker", "erase"};
constexpr std::string_view log_details[] = {"sessionsOnly", "concise", "detailed"};
constexpr std::string_view log_destinations[] = {"metadata", "textFile", "both"};
// Shared by two settings in choice_rows, so a value added here becomes a choice for both.
constexpr std::string_view save_policies[] = {"always", "never", "ask"};
constexpr std::string_view quick_formats[] = {"png", "jpg", "gif", "webp"};
constexpr std::string_view quick_locations[] = {"ask", "sameFolder"};
constexpr std::string_view export_metadata[] = {"none", "copyright", "all"};
constexpr std::string_view rendering_modes[] = {"auto", "gpu", "cpu"};
constexpr std::string_view gpu_backends[] = {"auto", "vulkan", "dx12", "metal", "gl", "cpu"};
constexpr std::string_view display_servers[] = {"auto", "x11"};
constexpr std::string_view painting_cursors[] = {"standard", "precise", "normalTip", "fullSizeTip"};
constexpr std::string_view other_cursors[] = {"standard", "precise"};
constexpr std::string_view grid_sizes[] = {"none", "small", "medium", "large"};
constexpr std::string_view grid_colors[] = {"light", "medium", "dark",   "red",   "orange",
                                            "green", "blue",   "purple", "custom"};
// Used for both the rulers and the grid unit. The names and their order match the list in
// parse_ruler_unit, which returns positions; keep the two alike.
constexpr std::string_view ruler_units[] = {"pixels", "inches", "cm",     "mm",
                                            "points", "picas",  "percent"};
constexpr std::string_view type_units[] = {"points", "pixels", "mm"};
constexpr std::string_view point_sizes[] = {"postScript", "traditional"};
constexpr std::string_view line_styles[] = {"lines", "dashedLines", "dots"};
constexpr std::string_view text_engines[] = {"modern", "eastAsian", "worldReady"};
constexpr std::string_view font_previews[] = {"off",   "small",      "medium",
                                              "large", "extraLarge", "huge"};
constexpr std::string_view bit_depths[] = {"8", "16"};
constexpr std::string_view raw_color_spaces[] = {"srgb", "adobeRgb", "proPhoto", "displayP3"};
constexpr std::string_view raw_sharpens[] = {"none", "screen", "glossy", "matte"};

// `values` is a view of one of the arrays above, which live for the whole program, so the span can
// be handed out freely.
struct ChoiceRow {
  std::string_view path;
  std::span<const std::string_view> values;
};

// Searched from the top by exact path. A setting without a row is reported as having no fixed
// choices, so a new choice setting needs a row here.
constexpr ChoiceRow choice_rows[] = {
    {"general.colorPicker", color_pickers},
    {"general.imageInterpolation", interpolations},
    {"interface.theme", themes},
    {"interface.darkTheme", dark_themes},
    {"interface.lightTheme", light_themes},
    {"interface.appearanceMode", appearance_modes},
    {"interface.uiScale", ui_scales},
    {"interface.uiFontSize", ui_font_sizes},
    {"interface.canvasColor", canvas_colors},
    {"interface.canvasBorder", canvas_borders},
    {"tools.rightClickWithPaintingTools", right_clicks},
    {"historyLog.detail", log_details},
    {"historyLog.destination", log_destinations},
    {"fileHandling.imagePreviews", save_policies},
    {"fileHandling.maximizePsdCompatibility", save_policies},
    {"export.quickExportFormat", quick_formats},
    {"export.quickExportLocation", quick_locations},
    {"export.metadata", export_metadata},
    {"performance.renderingMode", rendering_modes},
    {"performance.gpuBackend", gpu_backends},
    {"performance.linuxDisplayServer", display_servers},
    {"cursors.painting", painting_cursors},
    {"cursors.other", other_cursors},
    {"transparencyAndGamut.gridSize", grid_sizes},
    {"transparencyAndGamut.gridColors", grid_colors},
    {"unitsAndRulers.rulers", ruler_units},
    {"unitsAndRulers.typeUnits", type_units},
    {"unitsAndRulers.pointSize", point_sizes},
    {"guidesGridAndSlices.gridUnit", ruler_units},
    {"guidesGridAndSlices.gridStyle", line_styles},
    {"guidesGridAndSlices.guideStyle", line_styles},
    {"type.textEngine", text_engines},
    {"type.fontPreview", font_previews},
    {"rawDefaults.bitDepth", bit_depths},
    {"rawDefaults.colorSpace", raw_color_spaces},
    {"rawDefaults.sharpenFor", raw_sharpens},
};

// Matched against the last segment of a path, whatever section it is in. A new setting that ends
// in one of these names is therefore treated as a colour, unless pref_is_color rules it out first.
constexpr std::string_view color_keys[] = {
    "gridColor",   "guideColor",        "sliceColor",        "smartGuideColor",  "customDark",
    "customLight", "canvasCustomColor", "brushPreviewColor", "gamutWarningColor"};

struct RangeRow {
  std::string_view path;
  NumericRange range;
};

// The two numbers are the lower and upper bound. Most are whole, but
// "guidesGridAndSlices.gridlineEvery" starts at 0.001, so bounds must not be cut to integers.
constexpr RangeRow range_rows[] = {
    {"type.recentFonts", {0, 50}},
    {"export.jpegQuality", {1, 100}},
    {"export.webpQuality", {1, 100}},
    {"unitsAndRulers.gutter", {0, 10000}},
    {"unitsAndRulers.columnWidth", {0, 10000}},
    {"unitsAndRulers.printResolution", {1, 10000}},
    {"unitsAndRulers.screenResolution", {1, 10000}},
    {"rawDefaults.resolution", {1, 10000}},
    {"performance.memoryUsageMb", {256, 1048576}},
    {"performance.historyStates", {1, 1000}},
    {"performance.cacheLevels", {1, 8}},
    {"performance.cacheTileSize", {256, 16384}},
    {"performance.gpuMemoryMb", {0, 1048576}},
    {"performance.effectCacheMb", {16, 65536}},
    {"tools.nudgeBundlePauseMs", {100, 10000}},
    {"integrations.controlPort", {0, 65535}},
    {"fileHandling.autosaveMinutes", {1, 240}},
    {"fileHandling.recentFileCount", {0, 100}},
    {"fileHandling.rasterizeSvgGroupsDeeperThan", {0, 100}},
    {"guidesGridAndSlices.subdivisions", {1, 100}},
    {"guidesGridAndSlices.gridlineEvery", {0.001, 10000}},
    {"interface.notificationDurationSeconds", {1, 120}},
    {"transparencyAndGamut.gamutWarningOpacity", {1, 100}},
};

// Full paths compared exactly: a section name listed here wouldn't mark the settings below it, and
// a renamed setting loses its mark until its entry is changed too.
constexpr std::string_view marked_paths[] = {
    "general.colorPicker",
    "general.animatedZoom",
    "general.zoomResizesWindows",
    "workspace.autoShowHiddenPanels",
    "workspace.enableFloatingDocumentWindowDocking",
    "fileHandling.saveInBackground",
    "performance.cacheLevels",
    "performance.effectCacheMb",
    "performance.legacyCompositing",
    "performance.linuxDisplayServer",
    "scratchDisks.disks",
    "unitsAndRulers.columnWidth",
    "unitsAndRulers.gutter",
    "plugIns.generatorEnabled",
    "plugIns.showExtensionPanels",
    "plugIns.allowScriptsToConnect",
    "type.textEngine",
    "type.recentFonts",
    "enhancedControls.scrubbySliderAcceleration",
    "rawDefaults.bitDepth",
    "rawDefaults.colorSpace",
    "rawDefaults.resolution",
    "rawDefaults.sharpenFor",
    "rawDefaults.applyAutoTone",
    "rawDefaults.openAsSmartObject",
    "integrations.controlPort",
    "integrations.allowAgentControl",
};

// Adds or replaces one entry of a map that already exists. For "menus.colors.file.save" it walks
// to "menus", then "colors", and stores the value under "file.save". The checks come before the
// write, so a failure leaves the tree unchanged.
std::expected<void, std::string> set_map_entry(json &tree, std::string_view path,
                                               std::string_view prefix, json value) {
  // Drops the final dot, which would otherwise add an empty last segment when the path is split.
  const std::string_view map_path = prefix.substr(0, prefix.size() - 1);
  json *at = &tree;
  for (std::string_view segment : split(map_path, true)) {
    // The check has to come before the operator[] below, which would create a missing member
    // instead of failing.
    if (!at->is_object() || !at->contains(segment))
      return std::unexpected(fmt::format("unknown preference `{}`", path));
    at = &(*at)[std::string(segment)];
  }
  if (!at->is_object())
    return std::unexpected(fmt::format("`{}` is not a map", map_path));
  (*at)[std::string(path.substr(prefix.size()))] = std::move(value);
  return {};
}

} // namespace

// Returns a view of the constant table, not of `path`, so it stays valid after the path is gone.
// An empty result means an ordinary path.
std::string_view map_prefix(std::string_view path) noexcept {
  for (std::string_view prefix : map_prefixes)
    if (path.starts_with(prefix))
      return prefix;
  return {};
}

// Returns a pointer into `tree`, or null if something on the way is missing; an empty path gives
// the whole tree. Replacing or erasing that part of the tree makes the pointer unusable.
const json *json_at_path(const json &tree, std::string_view path) {
  if (path.empty())
    return &tree;
  if (const std::string_view prefix = map_prefix(path); !prefix.empty()) {
    // The prefix without its dot matches no map prefix, so this call goes straight to the plain
    // walk and the recursion ends after one step.
    const json *map = json_at_path(tree, prefix.substr(0, prefix.size() - 1));
    if (map == nullptr || !map->is_object())
      return nullptr;
    const auto found = map->find(path.substr(prefix.size()));
    return found == map->end() ? nullptr : &*found;
  }
  // Empty segments are kept, so "a..b" looks for a member with an empty name instead of being read
  // as "a.b".
  return walk(tree, split(path, true));
}

// Replaces an existing value, or adds an entry to one of the maps. The kind of the new value isn't
// compared with the old one. Each error returns before anything is written, so the tree is then
// unchanged.
std::expected<void, std::string> set_json_at_path(json &tree, std::string_view path, json value) {
  if (const std::string_view prefix = map_prefix(path); !prefix.empty())
    return set_map_entry(tree, path, prefix, std::move(value));
  // Empty segments are dropped here, so "general..colorPicker" writes to "general.colorPicker",
  // and a path of dots alone is refused as empty.
  const std::vector<std::string_view> segments = split(path, false);
  if (segments.empty())
    return std::unexpected(std::string("empty path"));
  json *parent = &tree;
  // Stops one segment early, because the last one is the member to write and needs its parent
  // object.
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    if (!parent->is_object() || !parent->contains(segments[i]))
      return std::unexpected(fmt::format("unknown preference `{}`", path));
    parent = &(*parent)[std::string(segments[i])];
  }
  if (!parent->is_object())
    return std::unexpected(fmt::format("`{}` is not inside a section", path));
  const std::string last(segments.back());
  const bool may_add = segments.front() == "shortcuts" ||
                       (segments.size() == 3 && segments[0] == "menus" && segments[1] == "colors");
  // An ordinary setting must already be in the tree, so a misspelt name gives an error instead of
  // adding a member.
  if (!parent->contains(last) && !may_add)
    return std::unexpected(fmt::format("unknown preference `{}`", path));
  (*parent)[last] = std::move(value);
  return {};
}

// An empty span means that the path has no fixed list, not that every value is refused.
std::span<const std::string_view> pref_allowed_values(std::string_view path) noexcept {
  for (const ChoiceRow &row : choice_rows)
    if (row.path == path)
      return row.values;
  return {};
}

bool pref_is_color(std::string_view path) noexcept {
  // A setting with a fixed list of choices holds one of those names, so it isn't a colour value
  // whatever its last segment is.
  if (!pref_allowed_values(path).empty())
    return false;
  // What follows these prefixes can be a command id, and an id could end in a name such as
  // "gridColor" without its value being a colour.
  if (path.starts_with("shortcuts.") || path.starts_with("alternateShortcuts.") ||
      path.starts_with("menus."))
    return false;
  const std::size_t dot = path.rfind('.');
  // A path without a dot is compared whole, so "gridColor" on its own also counts as a colour.
  const std::string_view last = dot == std::string_view::npos ? path : path.substr(dot + 1);
  return std::find(std::begin(color_keys), std::end(color_keys), last) != std::end(color_keys);
}

// No value means that the table sets no bounds for the path; the caller has to handle that apart
// from a range that starts at 0.
std::optional<NumericRange> pref_numeric_range(std::string_view path) noexcept {
  for (const RangeRow &row : range_rows)
    if (row.path == path)
      return row.range;
  return std::nullopt;
}

bool pref_key_marked(std::string_view path) noexcept {
  return std::find(std::begin(marked_paths), std::end(marked_paths), path) !=
         std::end(marked_paths);
}

// Accepts six hex digits with space around them and any number of leading "#". "#ff8000" gives
// 255, 128, 0, since "ff" is 15 * 16 + 15 and "80" is 8 * 16 + 0. The three-digit short form is
// refused.
std::optional<std::array<std::uint8_t, 3>> parse_hex_rgb(std::string_view text) {
  text = settings::trim_unicode_space(text);
  while (!text.empty() && text.front() == '#')
    text.remove_prefix(1);
  // The exact length also keeps the indexes below, which run up to 5, inside the text.
  if (text.size() != 6)
    return std::nullopt;
  std::array<std::uint8_t, 3> rgb{};
  for (std::size_t i = 0; i < 3; ++i) {
    const int high = base::hex_digit_value(text[2 * i]);
    const int low = base::hex_digit_value(text[2 * i + 1]);
    // A negative digit value marks a character that isn't a hex digit, and one such character
    // refuses the whole text.
    if (high < 0 || low < 0)
      return std::nullopt;
    rgb[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return rgb;
}

// The position in `themes`, so "pro" gives 0 and "proLight" 3. Names must match exactly, including
// case. migrate_theme uses it just to test whether a name is known.
std::optional<std::size_t> parse_theme_id(std::string_view text) noexcept {
  const auto found = std::find(std::begin(themes), std::end(themes), text);
  if (found == std::end(themes))
    return std::nullopt;
  return static_cast<std::size_t>(found - std::begin(themes));
}

// False covers light themes and unknown names alike, so check the name with parse_theme_id first
// where the difference matters.
bool is_dark_theme(std::string_view name) noexcept {
  return std::find(std::begin(dark_themes), std::end(dark_themes), name) != std::end(dark_themes);
}

} // namespace engine::prefs
