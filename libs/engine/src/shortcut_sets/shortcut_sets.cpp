#include "shortcut_sets/shortcut_sets.hpp"

#include "settings/preferences.hpp"
#include "settings/record_reader.hpp"
#include "settings/shortcut_text.hpp"
#include "settings/unicode_text.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

namespace engine::shortcut_sets {
namespace {

using json = nlohmann::json;

constexpr std::pair<std::string_view, std::string_view> builtin_alternates[] = {
    {"edit.cut", "F2"},
    {"edit.copy", "F3"},
    {"edit.paste", "F4"},
    {"edit.fill", "Shift+Backspace"},
    {"select.inverse", "Shift+F7"},
    {"view.zoomIn", "Cmd++"},
};

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool is_builtin_name(std::string_view name) { return equals_ascii_nocase(name, kDefaultsName); }

bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f)
      return true;
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f)
      return true;
  }
  return false;
}

std::expected<std::string, std::string> set_name_param(const json &value, const char *member) {
  if (!value.is_string())
    return std::unexpected(fmt::format("`{}` is a set name", member));
  return std::string(settings::trim_unicode_space(value.get_ref<const std::string &>()));
}

std::string no_set(const std::string &name) {
  return fmt::format("no shortcut set named `{}`", name);
}

std::expected<json, std::string> read_set(const std::string &name, const json &value) {
  static const settings::Type &type = *[] {
    for (const settings::Field &field : settings::preferences_type().fields)
      if (field.key == "shortcutSets")
        return field.type->element;
    return static_cast<const settings::Type *>(nullptr);
  }();
  auto set = settings::read_value(type, value);
  if (!set)
    return std::unexpected(fmt::format("set `{}`: {}", name, set.error().text));
  for (const auto &[id, text] : (*set)["shortcuts"].items()) {
    const auto &shortcut = text.get_ref<const std::string &>();
    if (!shortcut.empty() && !settings::parse_shortcut(shortcut))
      return std::unexpected(
          fmt::format("set `{}`: `{}` for `{}` is not a valid shortcut (e.g. Cmd+Shift+N, F7)",
                      name, shortcut, id));
  }
  for (const auto &[id, list] : (*set)["alternateShortcuts"].items())
    if (auto read = settings::parse_alternate_shortcuts(list); !read)
      return std::unexpected(fmt::format("set `{}`: `{}`: {}", name, id, read.error()));
  return std::move(*set);
}

std::expected<void, std::string> replace_sets(json &prefs, const json &value) {
  if (!value.is_object())
    return std::unexpected(std::string("`sets` maps set names to {shortcuts, alternateShortcuts}"));
  if (value.size() > kMaxSets)
    return std::unexpected(fmt::format("at most {} shortcut sets", kMaxSets));
  json sets = json::object();
  for (const auto &[key, set_value] : value.items()) {
    auto name = validate_set_name(key);
    if (!name)
      return std::unexpected(name.error());
    auto set = read_set(*name, set_value);
    if (!set)
      return std::unexpected(set.error());
    sets[*name] = std::move(*set);
  }
  prefs["shortcutSets"] = std::move(sets);
  return {};
}

std::expected<void, std::string> delete_set(json &prefs, const json &value) {
  auto name = set_name_param(value, "deleteSet");
  if (!name)
    return std::unexpected(name.error());
  if (!prefs["shortcutSets"].contains(*name))
    return std::unexpected(no_set(*name));
  prefs["shortcutSets"].erase(*name);
  if (prefs["shortcutSet"] == *name)
    prefs["shortcutSet"] = "";
  return {};
}

std::expected<void, std::string> save_set(json &prefs, const json &value) {
  if (!value.is_string())
    return std::unexpected(std::string("`saveSet` is a set name"));
  auto name = validate_set_name(value.get_ref<const std::string &>());
  if (!name)
    return std::unexpected(name.error());
  json &sets = prefs["shortcutSets"];
  if (!sets.contains(*name) && sets.size() >= kMaxSets)
    return std::unexpected(fmt::format("at most {} shortcut sets", kMaxSets));
  sets[*name] =
      json{{"shortcuts", prefs["shortcuts"]}, {"alternateShortcuts", prefs["alternateShortcuts"]}};
  prefs["shortcutSet"] = *name;
  return {};
}

std::expected<void, std::string> mark_active(json &prefs, const json &value) {
  auto name = set_name_param(value, "activeSet");
  if (!name)
    return std::unexpected(name.error());
  if (name->empty() || is_builtin_name(*name)) {
    prefs["shortcutSet"] = "";
    return {};
  }
  if (!prefs["shortcutSets"].contains(*name))
    return std::unexpected(no_set(*name));
  prefs["shortcutSet"] = *name;
  return {};
}

} // namespace

std::expected<std::string, std::string> validate_set_name(std::string_view text) {
  const std::string name(settings::trim_unicode_space(text));
  if (name.empty())
    return std::unexpected(std::string("a set needs a name"));
  if (settings::code_point_count(name) > kMaxSetNameChars)
    return std::unexpected(fmt::format("a set name is at most {} characters", kMaxSetNameChars));
  if (has_control_character(name))
    return std::unexpected(std::string("a set name can't contain control characters"));
  if (is_builtin_name(name))
    return std::unexpected(fmt::format("`{}` is the built-in set", kDefaultsName));
  return name;
}

std::expected<bool, std::string> use_shortcut_set(json &prefs, const json &params) {
  if (!params.is_object() || !params.contains("useSet"))
    return false;
  auto name = set_name_param(params["useSet"], "useSet");
  if (!name)
    return std::unexpected(name.error());
  if (name->empty() || is_builtin_name(*name)) {
    prefs["shortcuts"] = json::object();
    prefs["alternateShortcuts"] = json::object();
    prefs["shortcutSet"] = "";
    return true;
  }
  const json &sets = prefs["shortcutSets"];
  if (!sets.contains(*name))
    return std::unexpected(no_set(*name));
  const json set = sets[*name];
  prefs["shortcuts"] = set["shortcuts"];
  prefs["alternateShortcuts"] = set["alternateShortcuts"];
  prefs["shortcutSet"] = *name;
  return true;
}

std::expected<bool, std::string> apply_shortcut_set_params(json &prefs, const json &params) {
  if (!params.is_object())
    return false;
  using Step = std::expected<void, std::string> (*)(json &, const json &);
  constexpr std::pair<const char *, Step> steps[] = {{"sets", replace_sets},
                                                     {"deleteSet", delete_set},
                                                     {"saveSet", save_set},
                                                     {"activeSet", mark_active}};
  bool changed = false;
  for (const auto &[member, step] : steps) {
    const auto found = params.find(member);
    if (found == params.end())
      continue;
    if (auto done = step(prefs, *found); !done)
      return std::unexpected(done.error());
    changed = true;
  }
  return changed;
}

bool shortcuts_modified(const json &prefs) {
  const json &sets = prefs["shortcutSets"];
  const std::string &active = prefs["shortcutSet"].get_ref<const std::string &>();
  if (sets.contains(active)) {
    const json &set = sets[active];
    return prefs["shortcuts"] != set["shortcuts"] ||
           prefs["alternateShortcuts"] != set["alternateShortcuts"];
  }
  return !prefs["shortcuts"].empty() || !prefs["alternateShortcuts"].empty();
}

json shortcut_sets_info(const json &prefs) {
  json names = json::array();
  for (const auto &[name, set] : prefs["shortcutSets"].items())
    names.push_back(name);
  const std::string &active = prefs["shortcutSet"].get_ref<const std::string &>();
  return json{{"sets", std::move(names)},
              {"activeSet", prefs["shortcutSets"].contains(active) ? active : ""},
              {"defaultsName", kDefaultsName},
              {"modified", shortcuts_modified(prefs)}};
}

std::vector<std::string> builtin_alternates_of(std::string_view id) {
  std::vector<std::string> out;
  for (const auto &[row_id, text] : builtin_alternates)
    if (row_id == id)
      out.emplace_back(text);
  return out;
}

std::optional<std::string> effective_primary(const json &prefs, const BindableEntry &entry) {
  const json &overrides = prefs["shortcuts"];
  std::string text;
  if (const auto found = overrides.find(entry.id); found != overrides.end())
    text = found->get<std::string>();
  else if (entry.default_shortcut)
    text = std::string(*entry.default_shortcut);
  if (text.empty())
    return std::nullopt;
  return settings::parse_shortcut(text);
}

std::vector<std::string> effective_alternates(const json &prefs, std::string_view id,
                                              const std::optional<std::string> &primary) {
  std::vector<std::string> candidates;
  const json &overrides = prefs["alternateShortcuts"];
  if (const auto found = overrides.find(id); found != overrides.end()) {
    for (const json &text : *found)
      candidates.push_back(text.get<std::string>());
  } else {
    for (const auto &[row_id, text] : builtin_alternates)
      if (row_id == id)
        candidates.emplace_back(text);
  }
  const std::optional<std::string> canonical_primary =
      primary ? settings::parse_shortcut(*primary) : std::nullopt;
  std::vector<std::string> kept;
  for (const std::string &candidate : candidates) {
    const auto canonical = settings::parse_shortcut(candidate);
    if (!canonical || canonical == canonical_primary ||
        std::find(kept.begin(), kept.end(), *canonical) != kept.end())
      continue;
    kept.push_back(*canonical);
  }
  return kept;
}

std::optional<ShortcutEntry> shortcut_entry(const json &prefs, const BindableEntry &entry) {
  const std::optional<std::string> primary = effective_primary(prefs, entry);
  ShortcutEntry out{std::string(entry.id),
                    std::string(entry.label),
                    entry.menu_path.empty() ? "Other" : std::string(entry.menu_path.front()),
                    {},
                    entry.kind == EntryKind::Tool};
  if (primary)
    out.shortcuts.push_back(*primary);
  for (std::string &alternate : effective_alternates(prefs, entry.id, primary))
    out.shortcuts.push_back(std::move(alternate));
  if (out.shortcuts.empty())
    return std::nullopt;
  return out;
}

std::vector<ShortcutEntry> shortcut_entries(const json &prefs) {
  std::vector<ShortcutEntry> out;
  for (const BindableEntry &entry : bindable_entries())
    if (auto listed = shortcut_entry(prefs, entry))
      out.push_back(std::move(*listed));
  return out;
}

std::vector<std::pair<std::string, std::string>> effective_bindings(const json &prefs) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const ShortcutEntry &entry : shortcut_entries(prefs))
    for (const std::string &shortcut : entry.shortcuts)
      out.emplace_back(entry.id, shortcut);
  return out;
}

std::vector<ShortcutConflict>
find_shortcut_conflicts(const std::vector<std::pair<std::string, std::string>> &bindings) {
  std::map<std::string, std::vector<std::string>> groups;
  for (const auto &[id, text] : bindings)
    if (const auto canonical = settings::parse_shortcut(text))
      groups[*canonical].push_back(id);
  std::vector<ShortcutConflict> out;
  for (auto &[shortcut, ids] : groups)
    if (ids.size() >= 2)
      out.push_back({shortcut, std::move(ids)});
  return out;
}

json conflicts_to_json(const std::vector<ShortcutConflict> &conflicts) {
  json out = json::array();
  for (const ShortcutConflict &conflict : conflicts) {
    if (std::all_of(conflict.ids.begin(), conflict.ids.end(),
                    [](const std::string &id) { return is_tool_id(id); }))
      continue;
    out.push_back(json{{"commands", conflict.ids}, {"shortcut", conflict.shortcut}});
  }
  return out;
}

} // namespace engine::shortcut_sets
