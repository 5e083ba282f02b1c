/*
 * Loads a stored preferences text into the engine and builds the document to save. Loading parses
 * the text, fills in appearance settings from an old theme, sets "colorSettings" and "presets"
 * aside, and reads the rest as one record. If a strict read fails, the stored values are merged
 * one by one over the defaults, and refused ones are collected as dropped settings. The engine is
 * touched only after the text has parsed to an object, and changes are applied once everything is
 * installed.
 */
#include "prefs_cmds/preference_load.hpp"

#include "engine/preset_library.hpp"
#include "prefs_cmds/preference_paths.hpp"
#include "prefs_cmds/preference_store.hpp"

#include "codecs/bounded_json.hpp"
#include "settings/color_settings.hpp"
#include "settings/preferences.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace engine::prefs {
namespace {

using json = nlohmann::json;

// Compared with the length of `parent` before a key is added, so the path can grow to 32 keys; an
// object refused at that depth is dropped whole.
constexpr std::size_t kMaxMergeDepth = 31;

// Returns null when a key on the way is missing or the value at the end isn't an object. An empty
// `parent` gives the root itself.
json *object_at(json &root, const std::vector<std::string> &parent) {
  json *at = &root;
  for (const std::string &key : parent) {
    if (!at->is_object() || !at->contains(key))
      return nullptr;
    at = &(*at)[key];
  }
  return at->is_object() ? at : nullptr;
}

// Builds the full path as prefix, parent, then key. A null `key` means that `value` belongs to the
// parent path itself.
DroppedSetting dropped(const std::vector<std::string> &prefix,
                       const std::vector<std::string> &parent, const std::string *key,
                       const json &value) {
  DroppedSetting out;
  out.path = prefix;
  out.path.insert(out.path.end(), parent.begin(), parent.end());
  if (key != nullptr)
    out.path.push_back(*key);
  out.value = doc::JsonValue(value);
  return out;
}

// Documents written before the appearance settings existed take them from their theme.
void migrate_theme(json &document) {
  const auto interface = document.find("interface");
  if (interface == document.end() || !interface->is_object() ||
      interface->contains("appearanceMode"))
    return;
  const auto theme = interface->find("theme");
  if (theme == interface->end() || !theme->is_string() ||
      !parse_theme_id(theme->get_ref<const std::string &>()))
    return;
  // The theme name is known to be valid by now; is_dark_theme would report an unknown name as
  // light.
  const bool dark = is_dark_theme(theme->get_ref<const std::string &>());
  const std::string name = theme->get<std::string>();
  (*interface)["appearanceMode"] = dark ? "dark" : "light";
  // A dark or light theme already stored is kept; the old theme only fills the gap.
  if (!interface->contains(dark ? "darkTheme" : "lightTheme"))
    (*interface)[dark ? "darkTheme" : "lightTheme"] = name;
}

// The stored object read as far as `read` accepts it, over `defaults`.
template <class Read>
json read_tolerantly(const json &stored, json defaults, Read read, const TreeCheck &accept,
                     const std::vector<std::string> &prefix, std::vector<DroppedSetting> &out) {
  // The defaults must pass `accept` themselves, since the merge judges the whole root after each
  // change and would otherwise refuse good entries too. A null result tells the caller to use its
  // plain defaults.
  if (!stored.is_object() || !defaults.is_object() || !accept(defaults)) {
    out.push_back(dropped(prefix, {}, nullptr, stored));
    return json();
  }
  std::vector<std::string> parent;
  merge_json_leniently(defaults, parent, stored, accept, prefix, out);
  auto merged = read(defaults);
  return merged ? *merged : json();
}

} // namespace

// Tries each entry whole, and takes an object apart only if it is refused. With {"a": {"x": 1,
// "y": 2}} as root and {"a": {"x": 5, "y": "bad"}} stored, where `accept` wants numbers, "a" is
// refused and put back. Then "x" becomes 5, "y" returns to 2, and the path a, y is reported.
// `accept` should hold for the root on entry, and `parent` is restored before each next entry.
void merge_json_leniently(json &root, std::vector<std::string> &parent, const json &entries,
                          const TreeCheck &accept, const std::vector<std::string> &prefix,
                          std::vector<DroppedSetting> &rejected) {
  for (const auto &[key, value] : entries.items()) {
    json *target = object_at(root, parent);
    if (target == nullptr)
      return;
    const auto found = target->find(key);
    // The old value is copied because the trial assignment below overwrites it; an empty optional
    // records that the key was absent.
    const std::optional<json> previous =
        found == target->end() ? std::nullopt : std::optional<json>(*found);
    (*target)[key] = value;
    if (accept(root))
      continue;
    if (!value.is_object() || parent.size() > kMaxMergeDepth) {
      if (previous)
        (*target)[key] = *previous;
      else
        target->erase(key);
      rejected.push_back(dropped(prefix, parent, &key, value));
      continue;
    }
    (*target)[key] = previous.value_or(json::object());
    parent.push_back(key);
    // A key the root didn't have starts as an empty object, which `accept` may refuse before
    // anything is put in it.
    if ((*target)[key].is_object() && accept(root)) {
      merge_json_leniently(root, parent, value, accept, prefix, rejected);
    } else {
      // An object still here is taken out again, while an old value of another kind stays.
      // `parent` already ends with the key, so the report passes no separate one.
      if ((*target)[key].is_object())
        target->erase(key);
      rejected.push_back(dropped(prefix, parent, nullptr, value));
    }
    parent.pop_back();
  }
}

std::expected<std::vector<DroppedSetting>, std::string>
load_preferences_document(Engine &engine, std::string_view text) {
  // Copying and reading a JSON value recurse, so a deeper document is refused as it is parsed.
  auto parsed = codecs::parse_bounded_json(text);
  if (!parsed)
    return std::unexpected(fmt::format("preferences: {}", parsed.error().what));
  json &document = *parsed;
  if (!document.is_object())
    return std::unexpected(std::string("preferences: expected a JSON object"));
  // Runs before the strict read, so that both ways of reading see the filled-in appearance
  // settings.
  migrate_theme(document);
  // Both members are copied out and erased because they have readers of their own and aren't part
  // of the record read below.
  const std::optional<json> colour = document.contains("colorSettings")
                                         ? std::optional<json>(document["colorSettings"])
                                         : std::nullopt;
  const std::optional<json> presets =
      document.contains("presets") ? std::optional<json>(document["presets"]) : std::nullopt;
  document.erase("colorSettings");
  document.erase("presets");

  std::vector<DroppedSetting> out;
  const auto read_record = [](const json &v) { return settings::deserialize_preferences_ref(v); };
  auto record = settings::deserialize_preferences_ref(document);
  json preferences =
      record ? std::move(*record)
             : read_tolerantly(document,
                               settings::serialize_preferences(settings::default_preferences()),
                               read_record, settings::is_valid_preferences, {}, out);
  if (preferences.is_null())
    preferences = settings::default_preferences();

  // A document without "colorSettings" leaves the engine's current colour settings as they are.
  if (colour) {
    auto settings_read = color_settings_from_json(*colour);
    if (!settings_read) {
      const auto read_colour = [](const json &v) -> std::optional<json> {
        if (!settings::is_valid_color_settings(v))
          return std::nullopt;
        return v;
      };
      const json merged =
          read_tolerantly(*colour, color_settings_json(ColorSettings{}), read_colour,
                          settings::is_valid_color_settings, {"colorSettings"}, out);
      // Dereferencing relies on color_settings_from_json reading every tree that
      // is_valid_color_settings passes.
      settings_read = merged.is_null() ? ColorSettings{} : *color_settings_from_json(merged);
    }
    engine.color_settings = std::move(*settings_read);
  }
  install_preferences(engine, std::move(preferences));
  // Each key returned is looked up in the stored presets and reported with the path "presets",
  // key.
  if (presets)
    for (const std::string &key : deserialize_preset_library(engine, *presets))
      out.push_back(dropped({"presets"}, {}, &key, (*presets)[key]));
  apply_changed_preferences(engine);
  return out;
}

json preferences_document(const Engine &engine) {
  // A tree that isn't an object is returned as it is, without "version" or "presets".
  json document = preference_tree(engine);
  if (document.is_object()) {
    document["version"] = 1;
    document["presets"] = preset_library_snapshot(engine);
  }
  return document;
}

} // namespace engine::prefs

namespace engine {

std::expected<std::vector<DroppedSetting>, std::string>
load_preferences_json(Engine &engine, std::string_view text) {
  return prefs::load_preferences_document(engine, text);
}

nlohmann::json preferences_json(const Engine &engine) { return prefs::preference_tree(engine); }

nlohmann::json preferences_dialog_json(const Engine &engine) {
  return prefs::preferences_document(engine);
}

} // namespace engine
