/*
 * Decides from a command's id and JSON parameters whether it may run, turning away those that name
 * files by path or belong to families that work on files. check_guarded_command puts the question
 * to refused, which tries its rules in order and returns at the first that settles the matter;
 * guarded_command_hook passes the same verdict on in the engine's error type. No state is kept, so
 * a verdict depends on the arguments alone.
 */
#include "automation/command_guard.hpp"

#include "base/ascii.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace automation {
namespace {

using Ids = std::initializer_list<std::string_view>;

// The "file." family is closed by default: an id under that prefix passes only if it is listed
// here, so a new one is refused until it is added.
constexpr std::array<std::string_view, 13> kAllowedFileIds = {
    "file.new",
    "file.close",
    "file.closeAll",
    "file.closeOthers",
    "file.fileInfo",
    "file.newFromClipboard",
    "file.automate.fitImage",
    "file.automate.conditionalModeChange",
    "file.automate.cropAndStraightenPhotos",
    "file.scripts.flattenAllMasks",
    "file.scripts.flattenAllLayerEffects",
    "file.scripts.deleteAllEmptyLayers",
    "file.export.exportPreferences",
};

// Refused whatever their parameters say. Ids outside this list and the rules in refused are let
// through, so a new command that takes a path needs an entry or a rule of its own.
constexpr std::array<std::string_view, 12> kRefusedIds = {
    "plugin.reload",
    "pattern.import",
    "pattern.export",
    "edit.colorSettings",
    "edit.installedProfiles",
    "edit.presets.migratePresets",
    "color.profileMismatch",
    "view.proofSetup",
    "measurementLog.export",
    "layer.videoLayers.newVideoLayerFromFile",
    "layer.videoLayers.replaceFootage",
    "layer.videoLayers.reloadFrame",
};

constexpr std::array<std::string_view, 8> kWorkingProfiles = {
    "working",     "default",     "workingRgb",   "workingCmyk",
    "workingGray", "working-rgb", "working-cmyk", "working-gray"};

constexpr std::array<std::string_view, 5> kFilesystemSections = {
    "plugIns", "historyLog", "scriptEvents", "scratchDisks", "colorSettings"};

template <class List> bool listed(const List &list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

bool in(Ids ids, std::string_view id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

bool present(const nlohmann::json &params, const char *key) {
  return params.is_object() && params.contains(key);
}

// Gives null for a missing key, a value that is not a string, or params that are not an object, so
// callers need a single test. The pointer refers into params and lives no longer than it.
const nlohmann::json *string_at(const nlohmann::json &params, const char *key) {
  if (!params.is_object())
    return nullptr;
  const auto it = params.find(key);
  return it != params.end() && it->is_string() ? &*it : nullptr;
}

bool path_value(const nlohmann::json &params, const char *key) {
  const auto *value = string_at(params, key);
  return value && !value->get_ref<const std::string &>().empty();
}

// Tells a profile file from a profile name by its look: a slash, backslash or colon anywhere, or
// an .icc or .icm ending in either letter case. "sRGB" passes as a name, while "Custom.ICC" counts
// as a file.
bool profile_file_value(const nlohmann::json &params, const char *key) {
  const auto *value = string_at(params, key);
  if (!value)
    return false;
  const auto &text = value->get_ref<const std::string &>();
  if (text.empty())
    return false;
  const std::string lower = base::ascii_lowered(text);
  return text.find_first_of("/\\:") != std::string::npos || lower.ends_with(".icc") ||
         lower.ends_with(".icm");
}

bool refuses_shortcut_paths(const nlohmann::json &params) {
  if (present(params, "path"))
    return true;
  for (const char *key : {"importKys", "exportKys", "summarize"})
    if (params.is_object())
      if (const auto it = params.find(key);
          it != params.end() && it->is_object() && it->contains("path"))
        return true;
  return false;
}

// Checks both ways of naming a setting, the keys of a values object and a single path string. One
// filesystem key among many refuses the whole command.
bool refuses_prefs(const nlohmann::json &params) {
  if (!params.is_object())
    return false;
  if (const auto it = params.find("values"); it != params.end() && it->is_object())
    for (const auto &[key, value] : it->items())
      if (is_filesystem_pref_path(key))
        return true;
  const auto *path = string_at(params, "path");
  return path && is_filesystem_pref_path(path->get_ref<const std::string &>());
}

// Rule 8: commands refused only for a path-carrying value of one parameter.
bool refuses_value(std::string_view id, const nlohmann::json &params) {
  if (in({"image.mode.rgb", "image.mode.lab", "image.mode.cmyk", "image.mode.grayscale",
          "view.gamutWarning", "edit.profileInfo", "edit.assignProfile", "edit.convertToProfile"},
         id))
    return profile_file_value(params, "profile");
  if (in({"layer.exportAs", "layer.quickExportAsPng", "image.applyDataSet",
          "layer.smartObjects.editContents", "layer.smartObjects.convertToLayers"},
         id))
    return path_value(params, "path");
  if (in({"layer.setAdjustment", "image.adjustments.colorLookup",
          "layer.newAdjustmentLayer.colorLookup"},
         id))
    return path_value(params, "file");
  if (id == "filter.distort.displace")
    return path_value(params, "mapPath");
  return false;
}

bool refused(std::string_view id, const nlohmann::json &params) {
  if (id.starts_with("file."))
    return !listed(kAllowedFileIds, id);
  // saveContents and convertToSmartObject pass outright, while editContents and convertToLayers go
  // on to refuses_value, which refuses them only for a non-empty path string. Other ids in this
  // family are refused.
  if (id.starts_with("layer.smartObjects.")) {
    if (id == "layer.smartObjects.saveContents" || id == "layer.smartObjects.convertToSmartObject")
      return false;
    if (id != "layer.smartObjects.editContents" && id != "layer.smartObjects.convertToLayers")
      return true;
  }
  if (listed(kRefusedIds, id))
    return true;
  // Inline data takes precedence: with data present these pass even if a path is given too, and
  // with neither key they pass as well.
  if (in({"actions.load", "plugin.install", "swatches.import", "brush.presets.importAbr",
          "brush.presets.importImage", "gradient.presets.importGrd"},
         id))
    return !present(params, "data") && present(params, "path");
  if (id == "actions.save" || id == "swatches.export")
    return present(params, "path");
  if (id == "edit.keyboardShortcuts")
    return refuses_shortcut_paths(params);
  if (id == "prefs.set")
    return refuses_prefs(params);
  // These also refuse the working-space names, which do not look like files; a profile outside
  // that list goes on to refuses_value for the file test.
  if (in({"edit.profileInfo", "edit.assignProfile", "edit.convertToProfile"}, id))
    if (const auto *profile = string_at(params, "profile");
        profile && listed(kWorkingProfiles, profile->get_ref<const std::string &>()))
      return true;
  return refuses_value(id, params);
}

} // namespace

// Judges a dotted setting path by its first non-empty part: "plugIns.folder" and ".plugIns" both
// give "plugIns" and return true, while "general.units" gives "general" and returns false. A path
// with no such part, such as "" or "..", returns true and so is treated like the filesystem
// sections.
bool is_filesystem_pref_path(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto dot = path.find('.', start);
    const auto part = path.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (!part.empty())
      return listed(kFilesystemSections, part);
    if (dot == std::string_view::npos)
      break;
    start = dot + 1;
  }
  return true;
}

AutomationResult<void> check_guarded_command(std::string_view id, const nlohmann::json &params) {
  if (!refused(id, params))
    return {};
  return std::unexpected(AutomationError::message(
      fmt::format("automation command `{}` uses ambient filesystem paths and is disabled; use "
                  "capability-scoped document methods",
                  id)));
}

std::expected<void, engine::EngineError> guarded_command_hook(std::string_view id,
                                                              const nlohmann::json &params) {
  if (auto checked = check_guarded_command(id, params); !checked)
    return std::unexpected(engine::EngineError::message(checked.error().display()));
  return {};
}

} // namespace automation
