/*
 * Answers the commands that read, set, reset and describe preferences. Parameters become paths and
 * values, the preference store does the checking and storing, and its plain messages are wrapped
 * as invalid-parameters errors. After a set or reset the changes are applied to the running
 * engine, and the reply is read from the stored state rather than echoed from the request. The
 * section handlers are one template that turns a fixed index into a section id and returns that
 * section's title and values.
 */
#include "prefs_cmds/prefs_handlers.hpp"

#include "prefs_cmds/preference_paths.hpp"
#include "prefs_cmds/preference_store.hpp"

#include "settings/color_settings.hpp"
#include "settings/preferences.hpp"

#include "catalogue_row.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <vector>

namespace engine::prefs_cmds {
namespace {

using json = nlohmann::json;

// Sent both for parameters that are no object and for an object that yields no update.
constexpr std::string_view kSetUsage = "give `path` and `value`, or `values: {path: value, …}`";

// Searched by id, so the order of the rows has no effect on the lookup.
constexpr std::pair<std::string_view, std::string_view> section_titles[] = {
    {"general", "General"},
    {"interface", "Interface"},
    {"workspace", "Workspace"},
    {"tools", "Tools"},
    {"historyLog", "History Log"},
    {"fileHandling", "File Handling"},
    {"export", "Export"},
    {"performance", "Performance"},
    {"scratchDisks", "Scratch Disks"},
    {"cursors", "Cursors"},
    {"transparencyAndGamut", "Transparency & Gamut"},
    {"unitsAndRulers", "Units & Rulers"},
    {"guidesGridAndSlices", "Guides, Grid & Slices"},
    {"plugIns", "Plug-ins"},
    {"type", "Type"},
    {"enhancedControls", "Enhanced Controls"},
    {"rawDefaults", "Camera Raw Defaults"},
    {"integrations", "Integrations"},
};

// An id without a row gets the title "General".
std::string_view section_title(std::string_view section) {
  for (const auto &[id, title] : section_titles)
    if (id == section)
      return title;
  return "General";
}

// A string member of the parameters, or nothing (absent, another kind, or no object).
std::optional<std::string> string_param(const json &params, const char *key) {
  if (!params.is_object())
    return std::nullopt;
  const auto found = params.find(key);
  if (found == params.end() || !found->is_string())
    return std::nullopt;
  return found->get<std::string>();
}

// Both forms may be given together: the single path comes first and the `values` follow in key
// order, so `values` wins for a path named in both. A `values` that is no object is ignored.
EngineResult<std::vector<std::pair<std::string, json>>> collect_updates(const json &params) {
  if (!params.is_object())
    return std::unexpected(EngineError::invalid_params("prefs.set", std::string(kSetUsage)));
  std::vector<std::pair<std::string, json>> updates;
  if (const auto path = string_param(params, "path")) {
    // Tests for presence, not for null, because a null value is meaningful: it removes a shortcut.
    if (!params.contains("value"))
      return std::unexpected(EngineError::invalid_params("prefs.set", "missing `value`"));
    updates.emplace_back(*path, params["value"]);
  }
  if (const auto values = params.find("values"); values != params.end() && values->is_object())
    for (const auto &[path, value] : values->items())
      updates.emplace_back(path, value);
  if (updates.empty())
    return std::unexpected(EngineError::invalid_params("prefs.set", std::string(kSetUsage)));
  return updates;
}

// Gives null for a path that no longer exists, such as a shortcut the same command has just
// removed.
json value_or_null(const json &tree, std::string_view path) {
  const json *found = prefs::json_at_path(tree, path);
  return found == nullptr ? json() : *found;
}

} // namespace

// Without a text `path` the empty path is used, which returns the whole tree, colour settings
// included.
EngineResult<json> prefs_get(Engine &engine, const json &params) {
  const std::string path = string_param(params, "path").value_or("");
  const json tree = prefs::preference_tree(engine);
  const json *found = prefs::json_at_path(tree, path);
  if (found == nullptr)
    return std::unexpected(
        EngineError::invalid_params("prefs.get", fmt::format("unknown preference `{}`", path)));
  return *found;
}

EngineResult<json> prefs_set(Engine &engine, const json &params) {
  auto updates = collect_updates(params);
  if (!updates)
    return std::unexpected(updates.error());
  // A refusal of one update undoes the whole set, so nothing is applied to the running engine.
  if (auto set = prefs::set_preference_batch(engine, *updates); !set)
    return std::unexpected(EngineError::invalid_params("prefs.set", set.error()));
  prefs::apply_changed_preferences(engine);
  // Read after the change, so the reply shows stored forms, for example the parser's spelling of a
  // shortcut. A path given twice appears once.
  const json tree = prefs::preference_tree(engine);
  json reply = json::object();
  for (const auto &[path, value] : *updates)
    reply[path] = value_or_null(tree, path);
  return reply;
}

EngineResult<json> prefs_reset(Engine &engine, const json &params) {
  std::optional<std::string> target = string_param(params, "path");
  // `section` counts only when `path` is absent. A `path` that is present but no text leaves the
  // target empty, which resets everything.
  if (!target && !(params.is_object() && params.contains("path")))
    target = string_param(params, "section");
  const auto fail = [](std::string message) {
    return std::unexpected(EngineError::invalid_params("prefs.reset", std::move(message)));
  };
  // No target resets the colour settings and the record. An empty text is a target and takes the
  // last branch, which resets the record alone.
  if (!target) {
    engine.color_settings = ColorSettings{};
    ++engine.preferences_revision;
    prefs::install_preferences(engine, settings::default_preferences());
  } else if (*target == "colorSettings") {
    engine.color_settings = ColorSettings{};
  } else if (target->starts_with("colorSettings.")) {
    // A single colour setting takes its default from freshly built settings:
    // "colorSettings.intent" looks up "intent" there.
    const json defaults = prefs::color_settings_json(ColorSettings{});
    const json *fallback = prefs::json_at_path(
        defaults, std::string_view(*target).substr(std::string_view("colorSettings.").size()));
    if (fallback == nullptr)
      return fail(fmt::format("unknown preference `{}`", *target));
    // Asks for the colour check because no batch follows that would make it.
    if (auto set = prefs::set_preference(engine, *target, *fallback, true); !set)
      return fail(set.error());
  } else {
    // Works on a copy, so a refused path leaves the engine's record unchanged.
    json copy = prefs::current_preferences(engine);
    if (auto reset = prefs::reset_preferences(copy, *target); !reset)
      return fail(reset.error());
    prefs::install_preferences(engine, std::move(copy));
  }
  ++engine.preferences_revision;
  prefs::apply_changed_preferences(engine);
  // A reset map entry has been removed, so reading it back would fail as unknown; null is returned
  // instead.
  if (target && !prefs::map_prefix(*target).empty())
    return json();
  return prefs_get(engine, json{{"path", target.value_or("")}});
}

// An unknown section gives null `values` rather than an error. Defaults appear when no record has
// been installed.
json describe_preference_section(const Engine &engine, std::string_view section) {
  auto values = prefs::preference_at_path(prefs::current_preferences(engine), section);
  return json{{"section", section},
              {"title", section_title(section)},
              {"values", values ? std::move(*values) : json()}};
}

json preferences_section(const Engine &engine, const json &params) {
  return describe_preference_section(engine, string_param(params, "__section").value_or("general"));
}

// The index is a template argument so that each section gets a plain function with the common
// handler signature. The caller's parameters are ignored.
template <std::size_t Index>
EngineResult<json> preference_section_handler(Engine &engine, const json &) {
  return preferences_section(engine, json{{"__section", preference_section_ids[Index]}});
}

// One instance per section, for the section commands' rows.
template EngineResult<json> preference_section_handler<0>(Engine &, const json &);
// The template is defined in this source file, so other files can link only to the instances
// listed here. A new section id needs its own line, with the index matching its position in
// preference_section_ids.
template EngineResult<json> preference_section_handler<1>(Engine &, const json &);
template EngineResult<json> preference_section_handler<2>(Engine &, const json &);
template EngineResult<json> preference_section_handler<3>(Engine &, const json &);
template EngineResult<json> preference_section_handler<4>(Engine &, const json &);
template EngineResult<json> preference_section_handler<5>(Engine &, const json &);
template EngineResult<json> preference_section_handler<6>(Engine &, const json &);
template EngineResult<json> preference_section_handler<7>(Engine &, const json &);
template EngineResult<json> preference_section_handler<8>(Engine &, const json &);
template EngineResult<json> preference_section_handler<9>(Engine &, const json &);
template EngineResult<json> preference_section_handler<10>(Engine &, const json &);
template EngineResult<json> preference_section_handler<11>(Engine &, const json &);
template EngineResult<json> preference_section_handler<12>(Engine &, const json &);
template EngineResult<json> preference_section_handler<13>(Engine &, const json &);
template EngineResult<json> preference_section_handler<14>(Engine &, const json &);
template EngineResult<json> preference_section_handler<15>(Engine &, const json &);
template EngineResult<json> preference_section_handler<16>(Engine &, const json &);
template EngineResult<json> preference_section_handler<17>(Engine &, const json &);

} // namespace engine::prefs_cmds
