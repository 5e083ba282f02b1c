/*
 * Applies one request to a JSON copy of the preferences in a fixed order: set switch, reset,
 * import, assignment, then the saved-set parameters, so each step sees what the earlier ones left.
 * The reply is built from the edited copy, and exports are written before that copy is installed,
 * so a failed export leaves the engine's preferences as they were. In `shortcuts` and
 * `alternateShortcuts` an absent id means the default applies, while an empty text means no
 * shortcut.
 */
#include "prefs_cmds/keyboard_shortcuts.hpp"

#include "prefs_cmds/export_files.hpp"
#include "prefs_cmds/kys_import.hpp"
#include "prefs_cmds/preference_store.hpp"
#include "prefs_cmds/shortcut_exports.hpp"
#include "shortcut_sets/bindable_entries.hpp"
#include "shortcut_sets/shortcut_sets.hpp"

#include "settings/shortcut_text.hpp"
#include "settings/unicode_text.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <unistd.h>

namespace engine::prefs_cmds {
namespace {

using json = nlohmann::json;
namespace ss = shortcut_sets;

constexpr std::string_view kCommand = "edit.keyboardShortcuts";
// Ids that may be given alternates even when they are not bindable entries, and whose listing also
// shows the built-in alternates.
constexpr std::string_view builtin_alternate_ids[] = {"edit.cut",  "edit.copy",      "edit.paste",
                                                      "edit.fill", "select.inverse", "view.zoomIn"};

EngineError shortcuts_error(std::string message) {
  return EngineError::invalid_params(std::string(kCommand), std::move(message));
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The result refers into `params` or to one shared empty object, so it must not outlive `params`.
// A value of another type reads as empty, which lets callers iterate without checking.
const json &object_or_empty(const json &params, const char *key) {
  static const json empty = json::object();
  const auto found = params.find(key);
  return found != params.end() && found->is_object() ? *found : empty;
}

void apply_reset(json &prefs, const json &reset, bool &changed) {
  // Only a literal true clears everything; other values that are not arrays are ignored, with no
  // error.
  if (reset == true) {
    prefs["shortcuts"] = json::object();
    prefs["alternateShortcuts"] = json::object();
    changed = true;
  } else if (reset.is_array()) {
    for (const json &id : reset)
      if (id.is_string()) {
        // Erasing the override, rather than storing an empty text, is what makes the default apply
        // again. An id without an override is no error.
        prefs["shortcuts"].erase(id.get<std::string>());
        prefs["alternateShortcuts"].erase(id.get<std::string>());
      }
    // Set for any array, even one that erased nothing, so the preferences are then installed
    // again.
    changed = true;
  }
}

// The texts an "alternates" value assigns. The setter takes a string as a list of one (the empty
// string as none), so a string must pass the same checks as a list; a list the setter refuses
// assigns nothing.
std::vector<std::string> alternate_texts(const json &value) {
  if (!settings::parse_alternate_shortcuts(value))
    return {};
  if (value.is_string()) {
    const auto &text = value.get_ref<const std::string &>();
    return text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text};
  }
  return value.get<std::vector<std::string>>();
}

// The shortcut texts of the request: the "set" values, then the "alternates" lists.
std::vector<std::pair<std::string, std::string>> requested_texts(const json &set,
                                                                 const json &alternates) {
  // Pairs are text first, then id. The texts stay as the request wrote them, and values that are
  // not strings are passed over here and left to the setter.
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto &[id, value] : set.items())
    if (value.is_string())
      out.emplace_back(value.get<std::string>(), id);
  for (const auto &[id, value] : alternates.items())
    for (std::string &text : alternate_texts(value))
      out.emplace_back(std::move(text), id);
  return out;
}

bool is_known(std::string_view id) { return ss::find_bindable_entry(id) != nullptr; }

// Takes the shortcut T of each new binding away from the other entries that hold it.
void remove_conflicts(json &prefs, const json &set, const json &alternates) {
  // Pairs here are id first, then the canonical shortcut, the form the effective bindings are
  // compared in. A text that doesn't parse takes nothing away from other entries.
  std::vector<std::pair<std::string, std::string>> bindings;
  for (const auto &[id, value] : set.items())
    if (value.is_string())
      if (auto canonical = settings::parse_shortcut(value.get_ref<const std::string &>()))
        bindings.emplace_back(id, *canonical);
  for (const auto &[id, value] : alternates.items())
    for (const std::string &text : alternate_texts(value))
      if (auto canonical = settings::parse_shortcut(text))
        bindings.emplace_back(id, *canonical);
  for (const auto &[bound, shortcut] : bindings) {
    for (const ss::BindableEntry &entry : ss::bindable_entries()) {
      // Entries named in the request keep what it gave them, even if two of them share a shortcut;
      // those show up in the reply's conflicts. Two tools may share a key as well, so binding one
      // tool never strips another.
      const std::string id(entry.id);
      if (id == bound || (ss::is_tool_id(id) && ss::is_tool_id(bound)) || set.contains(id) ||
          alternates.contains(id))
        continue;
      // Read afresh for each binding, because an earlier one may already have changed this entry.
      const std::optional<std::string> primary = ss::effective_primary(prefs, entry);
      // An empty text is stored instead of erasing the override. If this entry holds Ctrl+K by
      // default and the request gives Ctrl+K to another, erasing would bring the default straight
      // back.
      if (primary == shortcut)
        prefs["shortcuts"][id] = "";
      std::vector<std::string> kept = ss::effective_alternates(prefs, id, primary);
      const auto held = std::find(kept.begin(), kept.end(), shortcut);
      if (held != kept.end()) {
        // The whole remaining list is stored, even when empty, so that it overrides built-in
        // alternates that would otherwise still include the shortcut.
        kept.erase(held);
        prefs["alternateShortcuts"][id] = kept;
      }
    }
  }
}

// Returns whether there was anything to assign. Values are stored one by one, so after an error
// `prefs` may be partly changed and the caller must discard it.
EngineResult<bool> assign(json &prefs, const json &params) {
  const json &set = object_or_empty(params, "set");
  const auto alternates_found = params.find("alternates");
  if (alternates_found != params.end() && !alternates_found->is_null() &&
      !alternates_found->is_object())
    return std::unexpected(shortcuts_error("`alternates` maps command ids to lists of shortcuts"));
  const json &alternates = object_or_empty(params, "alternates");
  if (set.empty() && alternates.empty())
    return false;
  const bool allow_unknown = params.value("allowUnknown", json()) == true;
  // The whole request is checked for reserved shortcuts before the first value is stored, and the
  // message quotes the text as it was typed.
  for (const auto &[text, id] : requested_texts(set, alternates))
    if (settings::is_reserved_shortcut(text))
      return std::unexpected(shortcuts_error(fmt::format(
          "`{}` (for `{}`) is reserved by the system and can't be assigned", text, id)));
  for (const auto &[id, value] : set.items()) {
    if (!allow_unknown && !is_known(id))
      return std::unexpected(shortcuts_error(fmt::format("unknown command `{}`", id)));
    // The value is passed on unconverted, null included, and the setter decides what it accepts;
    // its error becomes the reply.
    if (auto stored = prefs::set_preference_in(prefs, "shortcuts." + id, value); !stored)
      return std::unexpected(shortcuts_error(stored.error()));
  }
  for (const auto &[id, value] : alternates.items()) {
    const bool builtin =
        std::find(std::begin(builtin_alternate_ids), std::end(builtin_alternate_ids), id) !=
        std::end(builtin_alternate_ids);
    if (!allow_unknown && !is_known(id) && !builtin)
      return std::unexpected(shortcuts_error(fmt::format("unknown command `{}`", id)));
    if (auto stored = prefs::set_preference_in(prefs, "alternateShortcuts." + id, value); !stored)
      return std::unexpected(shortcuts_error(stored.error()));
  }
  // An absent parameter reads as null, which differs from false, so conflicts are removed unless
  // the request says false outright. This runs after the stores so that it works on the new
  // bindings.
  if (params.value("removeConflicts", json()) != false)
    remove_conflicts(prefs, set, alternates);
  return true;
}

json listing_entry(const json &prefs, const ss::BindableEntry &entry) {
  // An override wins even when empty: the entry then lists a null shortcut beside its non-null
  // default. Only an absent override falls back to the default.
  const std::optional<std::string> shortcut = [&]() -> std::optional<std::string> {
    const json &overrides = prefs["shortcuts"];
    if (const auto found = overrides.find(entry.id); found != overrides.end()) {
      const auto &text = found->get_ref<const std::string &>();
      return text.empty() ? std::nullopt : std::optional<std::string>(text);
    }
    return entry.default_shortcut ? std::optional<std::string>(*entry.default_shortcut)
                                  : std::nullopt;
  }();
  json out = {{"id", entry.id},
              {"label", entry.label},
              {"menu", entry.menu_path},
              {"default", entry.default_shortcut ? json(*entry.default_shortcut) : json()},
              {"shortcut", shortcut ? json(*shortcut) : json()},
              {"alternates", ss::effective_alternates(prefs, entry.id, shortcut)}};
  if (std::find(std::begin(builtin_alternate_ids), std::end(builtin_alternate_ids), entry.id) !=
      std::end(builtin_alternate_ids))
    out["defaultAlternates"] = ss::builtin_alternates_of(entry.id);
  if (entry.kind == ss::EntryKind::Tool)
    out["tool"] = true;
  if (entry.kind == ss::EntryKind::TemporaryTool)
    out["hold"] = true;
  return out;
}

// A text filter takes precedence over `list`; with neither, only entries that have an override are
// listed. The filter matches any part of the id or label, ignoring ASCII case, and an empty filter
// matches every entry.
json list_entries(const json &prefs, const json &params) {
  const auto filter = params.find("filter");
  const bool by_filter = filter != params.end() && filter->is_string();
  const std::string needle = by_filter ? ascii_lower(filter->get<std::string>()) : "";
  const bool list_all = params.value("list", json()) == true;
  json out = json::array();
  for (const ss::BindableEntry &entry : ss::bindable_entries()) {
    bool listed = false;
    if (by_filter)
      listed = ascii_lower(entry.id).find(needle) != std::string::npos ||
               ascii_lower(entry.label).find(needle) != std::string::npos;
    else if (list_all)
      listed = true;
    else
      listed =
          prefs["shortcuts"].contains(entry.id) || prefs["alternateShortcuts"].contains(entry.id);
    if (listed)
      out.push_back(listing_entry(prefs, entry));
  }
  return out;
}

// An export request of "exportKys" or "summarize": none, inline, or to the given path.
struct ExportTarget {
  bool requested = false;
  std::optional<std::string> path;
};

// Absent, null and false mean no export; true, or an object without a path, means the text goes
// into the reply; an object with a path means a file.
EngineResult<ExportTarget> export_target_param(const json &params, const char *key) {
  const auto found = params.find(key);
  if (found == params.end() || found->is_null() || *found == false)
    return ExportTarget{};
  if (*found == true)
    return ExportTarget{true, std::nullopt};
  if (!found->is_object())
    return std::unexpected(shortcuts_error("expected true or {\"path\": …}"));
  const auto path = found->find("path");
  if (path == found->end() || path->is_null())
    return ExportTarget{true, std::nullopt};
  // Trimming serves only to refuse a blank path; the path is used as given, surrounding spaces
  // included.
  if (!path->is_string() ||
      settings::trim_unicode_space(path->get_ref<const std::string &>()).empty())
    return std::unexpected(shortcuts_error("`path` must be a non-empty string"));
  return ExportTarget{true, path->get<std::string>()};
}

// An empty `shortcutSet` means no named set is active, so the export carries the name of the
// defaults.
std::string export_set_name(const json &prefs) {
  const std::string &active = prefs["shortcutSet"].get_ref<const std::string &>();
  return active.empty() ? std::string(ss::kDefaultsName) : active;
}

std::string kys_text(const json &prefs) {
  std::vector<prefs::KysEntry> entries;
  for (ss::ShortcutEntry &entry : ss::shortcut_entries(prefs))
    entries.push_back({entry.id, entry.label, std::move(entry.shortcuts), entry.tool});
  return prefs::write_kys(export_set_name(prefs), entries);
}

// Groups appear in the order their first entry is met: entries from File, Edit and File give two
// groups, File and Edit, with both File entries in the first.
std::string summary_text(const json &prefs, const json &summarize) {
  const bool mac = summarize.is_object() && summarize.value("mac", json()) == true;
  std::vector<prefs::SummaryGroup> groups;
  for (ss::ShortcutEntry &entry : ss::shortcut_entries(prefs)) {
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const prefs::SummaryGroup &g) { return g.name == entry.group; });
    // Inserting may move the vector's storage, so `group` is taken again from the returned
    // iterator before use.
    if (group == groups.end())
      group = groups.insert(groups.end(), prefs::SummaryGroup{entry.group, {}});
    group->entries.push_back({entry.label, std::move(entry.shortcuts)});
  }
  return prefs::shortcuts_summary_html(export_set_name(prefs), groups, mac);
}

// Why a pending export cannot be written to `path`, or nothing.
std::optional<std::string> path_problem(const std::string &path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (fs::is_directory(status))
    return "is a folder";
  // The export replaces the file by renaming, which needs write permission on the folder and not
  // on the file. Without this test a read-only file would be replaced.
  if (fs::exists(status) && ::access(path.c_str(), W_OK) != 0)
    return "is read-only";
  // A bare file name has no parent and lands in the current folder, so there is nothing to check.
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty() && !fs::is_directory(parent, error))
    return "its folder doesn't exist";
  return std::nullopt;
}

// An export bound for a file, with the reply key that will carry its path once it is written.
struct PendingExport {
  prefs::ExportFile file;
  const char *reply_key;
};

// Produces the requested exports into the reply or into files, all files or none.
EngineResult<void> export_shortcuts(const json &prefs, const json &params, json &reply) {
  // Both parameters are read before any text is produced, so a bad `summarize` is refused before
  // work on the .kys text starts.
  auto kys = export_target_param(params, "exportKys");
  if (!kys)
    return std::unexpected(kys.error());
  auto summary = export_target_param(params, "summarize");
  if (!summary)
    return std::unexpected(summary.error());
  std::vector<PendingExport> pending;
  if (kys->requested) {
    std::string text = kys_text(prefs);
    if (kys->path)
      pending.push_back({{*kys->path, std::move(text)}, "kysPath"});
    else
      reply["kys"] = std::move(text);
  }
  if (summary->requested) {
    // Indexing the const object needs the key to exist; `requested` is true only when it was
    // found.
    std::string text = summary_text(prefs, params["summarize"]);
    if (summary->path)
      pending.push_back({{*summary->path, std::move(text)}, "htmlPath"});
    else
      reply["html"] = std::move(text);
  }
  std::vector<prefs::ExportFile> files;
  for (const PendingExport &export_file : pending) {
    // Every path is checked before the first file is written, so a simple mistake in the second
    // path doesn't cost a write and restore of the first.
    if (auto problem = path_problem(export_file.file.path))
      return std::unexpected(
          shortcuts_error(fmt::format("{}: {}", export_file.file.path, *problem)));
    files.push_back(export_file.file);
  }
  // With nothing pending the list is empty and the call succeeds without touching the disk.
  if (auto written = prefs::write_files_atomically(files); !written)
    return std::unexpected(shortcuts_error(written.error()));
  for (const PendingExport &export_file : pending)
    reply[export_file.reply_key] = export_file.file.path;
  return {};
}

} // namespace

EngineResult<json> edit_keyboard_shortcuts(Engine &engine, const json &params_in) {
  // Anything but an object counts as an empty request, which changes nothing and still returns the
  // listing.
  const json params = params_in.is_object() ? params_in : json::object();
  json copy = prefs::current_preferences(engine);
  bool changed = false;
  auto used = ss::use_shortcut_set(copy, params);
  if (!used)
    return std::unexpected(shortcuts_error(used.error()));
  changed = *used;
  if (const auto reset = params.find("reset"); reset != params.end())
    apply_reset(copy, *reset, changed);
  // Import replaces `set` and `alternates` in this copy only; the later steps keep reading the
  // original `params`.
  json request = params;
  json import_report;
  if (params.contains("importKys")) {
    // The request's own assignments go into the import, which lays them over those of the file.
    // They are therefore still in effect when its result replaces both keys below.
    auto imported = prefs::import_kys(params["importKys"], params.value("set", json()),
                                      params.value("alternates", json()));
    if (!imported)
      return std::unexpected(shortcuts_error(imported.error()));
    request["set"] = imported->set.json();
    request["alternates"] = imported->alternates.json();
    import_report = imported->report.json();
  }
  auto assigned = assign(copy, request);
  if (!assigned)
    return std::unexpected(assigned.error());
  // The step has already run by now, so the short-circuit only merges flags and skips no work.
  changed = changed || *assigned;
  auto sets = ss::apply_shortcut_set_params(copy, params);
  if (!sets)
    return std::unexpected(shortcuts_error(sets.error()));
  changed = changed || *sets;

  json reply = ss::shortcut_sets_info(copy);
  reply["overrides"] = copy["shortcuts"];
  reply["alternateOverrides"] = copy["alternateShortcuts"];
  reply["commands"] = list_entries(copy, params);
  reply["conflicts"] =
      ss::conflicts_to_json(ss::find_shortcut_conflicts(ss::effective_bindings(copy)));
  if (auto exported = export_shortcuts(copy, params, reply); !exported)
    return std::unexpected(exported.error());
  // Last of all, since installing moves `copy` away: the reply and the exports must have been made
  // from it by then.
  if (changed) {
    prefs::install_preferences(engine, std::move(copy));
    prefs::apply_changed_preferences(engine);
  }
  if (!import_report.is_null())
    reply["import"] = std::move(import_report);
  return reply;
}

} // namespace engine::prefs_cmds
