/*
 * Exports the preset libraries as one JSON document and merges such a document back in, both
 * limited to the requested kinds. Export copies records out and leaves the engine unchanged.
 * Import does its refusable work first, reading the file and merging the tool presets into a copy,
 * and only then writes to the libraries, so a refusal leaves them as they were. The revision
 * counters are raised after the writes they announce.
 */
#include "edit_cmds/presets_exchange.hpp"

#include "engine/preset_store.hpp"
#include "engine/presets_startup.hpp"

#include "preset_store/preset_file.hpp"
#include "presets/tool_presets.hpp"

#include "base/ascii.hpp"
#include "settings/brush_settings.hpp"
#include "settings/unicode_text.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace engine::edit_cmds {
namespace {

using json = nlohmann::json;

constexpr std::string_view kCommand = "edit.presets.exportImportPresets";
constexpr std::size_t kMaxToolPresets = 1000;
constexpr std::size_t kMaxFolderLevels = 32;

struct Kinds {
  bool brushes = true;
  bool shapes = true;
  bool tools = true;
};

EngineError refused(std::string message) {
  return EngineError::invalid_params(std::string(kCommand), std::move(message));
}

// An absent key gives a reference to a shared null, so callers can test the type without a
// separate lookup. Otherwise the reference points into `params`, which must outlive it.
const json &member(const json &params, const char *key) {
  static const json none;
  if (!params.is_object())
    return none;
  const auto found = params.find(key);
  return found == params.end() ? none : *found;
}

Kinds read_kinds(const json &params) {
  const json &kinds = member(params, "kinds");
  if (!kinds.is_array())
    return {};
  // A given list starts from nothing: ["tools"] selects the tool presets alone, an empty list
  // selects no kind, and unknown names are ignored. Without a list, the defaults select all three.
  Kinds chosen{false, false, false};
  for (const json &kind : kinds) {
    chosen.brushes = chosen.brushes || kind == "brushes";
    chosen.shapes = chosen.shapes || kind == "customShapes";
    chosen.tools = chosen.tools || kind == "tools";
  }
  return chosen;
}

json list_of(const json &library) { return library.is_array() ? library : json::array(); }

std::string text_of(const json &record, const char *key) {
  const json &value = member(record, key);
  return value.is_string() ? value.get<std::string>() : std::string();
}

bool is_builtin(const json &preset) { return member(preset, "builtin") == true; }

// A library preset in the exchange form: stored tips loaded and written inline, "group" and
// "folder" only when not empty, "captures" only when not the default.
EngineResult<json> exported_brush(const Engine &engine, const json &preset) {
  const std::string name = text_of(preset, "name");
  // This is a copy, so the tip is resolved in it and the library record keeps its stored form.
  json brush = member(preset, "brush").is_object() ? member(preset, "brush") : json::object();
  if (auto resolved = resolve_brush_tip(engine, brush); !resolved)
    return std::unexpected(refused(fmt::format("brush preset `{}`: {}", name, resolved.error())));
  // Reading the brush and writing it out again means the export holds only what the settings
  // reader accepts. One unreadable brush fails the whole export, with the preset's name in the
  // message.
  auto read = settings::deserialize_brush_settings(brush);
  if (!read)
    return std::unexpected(refused(fmt::format("brush preset `{}`: {}", name, read.error().text)));
  json record = {
      {"name", name}, {"brush", settings::brush_to_json(*read)}, {"builtin", is_builtin(preset)}};
  if (const std::string group = text_of(preset, "group"); !group.empty())
    record["group"] = group;
  if (const json &folder = member(preset, "folder"); folder.is_array() && !folder.empty())
    record["folder"] = folder;
  const json default_captures = {{"size", true}, {"toolSettings", true}, {"color", false}};
  if (const json &captures = member(preset, "captures");
      captures.is_object() && captures != default_captures)
    record["captures"] = captures;
  return record;
}

// Tool presets are recognised by name, tool and options together rather than by a flag, so a
// built-in whose options were changed counts as the user's own and is exported even without
// includeBuiltins.
bool is_builtin_tool_preset(const json &preset) {
  const json &builtins = builtin_tool_presets();
  return std::any_of(builtins.begin(), builtins.end(), [&](const json &builtin) {
    return member(preset, "name") == builtin["name"] && member(preset, "tool") == builtin["tool"] &&
           member(preset, "options") == builtin["options"];
  });
}

EngineResult<json> export_presets(const Engine &engine, const json &params) {
  const Kinds kinds = read_kinds(params);
  const bool include_builtins = member(params, "includeBuiltins") == true;
  json brushes = json::array();
  if (kinds.brushes)
    for (const json &preset : list_of(engine.presets->brushes.presets.json())) {
      if (is_builtin(preset) && !include_builtins)
        continue;
      auto record = exported_brush(engine, preset);
      if (!record)
        return std::unexpected(std::move(record.error()));
      brushes.push_back(std::move(*record));
    }
  json shapes =
      kinds.shapes ? list_of(engine.presets->libraries.custom_shapes.json()) : json::array();
  json tools = json::array();
  if (kinds.tools)
    for (const json &preset : list_of(engine.presets->libraries.tool_presets.json()))
      if (include_builtins || !is_builtin_tool_preset(preset))
        tools.push_back(preset);
  // The counts are taken before the arrays are moved into the data below; in the other order they
  // would be read from moved-from arrays.
  json result = {
      {"brushes", brushes.size()}, {"customShapes", shapes.size()}, {"tools", tools.size()}};
  result["data"] = {{"format", "lumivandre-presets"},
                    {"version", 1},
                    {"brushes", std::move(brushes)},
                    {"customShapes", std::move(shapes)},
                    {"toolPresets", std::move(tools)}};
  return result;
}

// The library's tool presets with the document's merged in, or the first failure.
EngineResult<json> merged_tool_presets(json working, const json &incoming) {
  // `working` is held by value, so a failure midway discards the partial merge and the library
  // stays untouched.
  if (incoming.size() > kMaxToolPresets)
    return std::unexpected(refused("too many tool presets"));
  for (const json &preset : incoming) {
    auto name = validate_preset_name(text_of(preset, "name"), kCommand);
    if (!name)
      return std::unexpected(std::move(name.error()));
    const std::string tool = text_of(preset, "tool");
    if (settings::trim_unicode_space(tool).empty() || !member(preset, "options").is_object())
      return std::unexpected(
          refused("tool presets require a non-empty tool and an options object"));
    json imported = {{"name", *name}, {"tool", tool}, {"options", preset["options"]}};
    // The search also covers entries added earlier in this loop, so a name that occurs twice in
    // the file ends with the later options, or is refused if the two tools differ.
    const auto same = std::find_if(working.begin(), working.end(), [&](const json &held) {
      return text_of(held, "name") == *name;
    });
    // Tools compare without regard to ASCII case, so "Brush" and "brush" are the same tool here,
    // while preset names must match exactly.
    if (same != working.end() && !base::ascii_iequals(text_of(*same, "tool"), tool))
      return std::unexpected(
          refused("a preset of that name belongs to another tool; rename it before importing"));
    // Replacing keeps the count and works even with 1000 presets held; only an append meets the
    // limit.
    if (same != working.end())
      *same = std::move(imported);
    else if (working.size() >= kMaxToolPresets)
      return std::unexpected(refused("too many tool presets"));
    else
      working.push_back(std::move(imported));
  }
  return working;
}

// Folder names blank after trimming are dropped (the others keep their text); 32 levels at most.
json cleaned_folder(const json &folder) {
  json kept = json::array();
  // The type test comes first because get_ref throws on a value that is not a string. ["A", " ",
  // "B"] becomes ["A", "B"], and blank levels do not use up the limit.
  for (const json &level : list_of(folder))
    if (level.is_string() && kept.size() < kMaxFolderLevels &&
        !settings::trim_unicode_space(level.get_ref<const std::string &>()).empty())
      kept.push_back(level);
  return kept;
}

// Records replace the library's record of the same name (exact) or are appended.
void merge_by_name(json &library, const json &records,
                   const std::function<void(json &held, const json &record)> &replace) {
  if (!library.is_array())
    library = json::array();
  for (const json &record : records) {
    const auto same = std::find_if(library.begin(), library.end(), [&](const json &held) {
      return text_of(held, "name") == text_of(record, "name");
    });
    if (same != library.end())
      replace(*same, record);
    else
      library.push_back(record);
  }
}

EngineResult<json> import_presets(Engine &engine, const json &params) {
  const Kinds kinds = read_kinds(params);
  const json &data = member(params, "data");
  if (!params.is_object() || !params.contains("data"))
    return std::unexpected(refused("missing `data` (an exported preset file)"));
  auto file = read_preset_file(data);
  if (!file)
    return std::unexpected(refused(std::move(file.error())));
  PresetLibraries &libraries = engine.presets->libraries;
  json tools;
  if (kinds.tools) {
    // The tool presets are the last thing that can be refused, so they are merged here, before the
    // brushes and shapes are written.
    auto merged =
        merged_tool_presets(list_of(libraries.tool_presets.json()), (*file)["toolPresets"]);
    if (!merged)
      return std::unexpected(std::move(merged.error()));
    tools = std::move(*merged);
  }
  json result = {{"brushes", 0}, {"customShapes", 0}, {"tools", 0}};
  if (kinds.brushes) {
    json brushes = (*file)["brushes"];
    // A record without a folder ends up with an empty array: the non-const lookup creates a null,
    // which cleaned_folder turns into an empty list.
    for (json &preset : brushes)
      preset["folder"] = cleaned_folder(preset["folder"]);
    merge_by_name(engine.presets->brushes.presets.edit(), brushes,
                  [](json &held, const json &record) { held = record; });
    ++engine.presets->brush_presets_revision;
    result["brushes"] = brushes.size();
  }
  if (kinds.shapes) {
    const json &shapes = (*file)["customShapes"];
    // A matching shape takes only the new path and keeps its other fields; an unmatched one is
    // stored whole.
    merge_by_name(libraries.custom_shapes.json(), shapes,
                  [](json &held, const json &record) { held["path"] = record["path"]; });
    result["customShapes"] = shapes.size();
  }
  if (kinds.tools) {
    libraries.tool_presets = doc::JsonValue(std::move(tools));
    // This counts what the file held, replacements included; the merged list also contains the
    // library's own presets.
    result["tools"] = (*file)["toolPresets"].size();
  }
  // Custom shapes and tool presets are saved with the preferences, so either kind marks them
  // changed.
  if (kinds.tools || kinds.shapes) {
    ++engine.presets->presets_revision;
    ++engine.preferences_revision;
  }
  return result;
}

} // namespace

EngineResult<json> export_import_presets(Engine &engine, const json &params) {
  const json &action = member(params, "action");
  // Only a string can be refused as unknown; a request without an action falls through to the
  // export.
  if (action.is_string() && action != "export" && action != "import")
    return std::unexpected(
        refused(fmt::format("unknown action `{}` (export|import)", action.get<std::string>())));
  if (action == "import")
    return import_presets(engine, params);
  return export_presets(engine, params);
}

} // namespace engine::edit_cmds
