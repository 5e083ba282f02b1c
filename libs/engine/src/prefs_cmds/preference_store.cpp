/*
 * Checks, stores and resets preference values addressed by dotted paths. The engine keeps a JSON
 * record plus typed copies of some members, and holds the colour settings apart from both. An
 * update runs from the batch through set_preference, which edits a copy of the record, lets the
 * theme adjust the appearance and installs the copy. Paths under "colorSettings" skip the copy and
 * replace the engine's colour settings directly, which is why the batch snapshots both. Storing
 * does not touch the running engine: apply_changed_preferences has to follow a successful change.
 */
#include "prefs_cmds/preference_store.hpp"

#include "prefs_cmds/preference_paths.hpp"

#include "engine/color_policy.hpp"
#include "engine/preferences.hpp"

#include "compose/text_gamma.hpp"
#include "settings/color_settings.hpp"
#include "settings/preferences.hpp"
#include "settings/shortcut_text.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>

namespace engine::prefs {
namespace {

using json = nlohmann::json;

// Equal to the number of themes; as duplicates are refused too, no longer list could pass.
constexpr std::size_t kMaxFavoriteThemes = 14;
// The upper bound only; the lower bound of two points stands in check_pressure_curve.
constexpr std::size_t kMaxPressurePoints = 16;

// Numbers in their shortest decimal form without a trailing ".0".
std::string number_text(double value) { return fmt::format("{}", value); }

// Joins the names for a message: "a" and "b" give "a|b", and an empty list gives an empty text.
std::string joined(std::span<const std::string_view> names) {
  std::string out;
  for (std::string_view name : names)
    out += (out.empty() ? "" : "|") + std::string(name);
  return out;
}

// An empty list passes. The size is checked before the elements, so an overlong list gets its own
// message rather than one about a duplicate.
std::expected<void, std::string> check_favorite_themes(const json &value) {
  if (!value.is_array())
    return std::unexpected(std::string("`interface.favoriteThemes` must be a list of theme ids"));
  if (value.size() > kMaxFavoriteThemes)
    return std::unexpected(std::string("`interface.favoriteThemes` contains too many themes"));
  std::set<std::string> seen;
  for (const json &element : value) {
    // The kind is tested first because get_ref throws on anything but a string. The message uses
    // dump, which can print an element of any kind.
    if (!element.is_string() || !parse_theme_id(element.get_ref<const std::string &>()))
      return std::unexpected(fmt::format("unknown favorite theme `{}`", element.dump()));
    // insert reports false when the same text is already in the set, so the second of two equal
    // ids is the one refused.
    if (!seen.insert(element.get<std::string>()).second)
      return std::unexpected(
          fmt::format("duplicate favorite theme `{}`", element.get<std::string>()));
  }
  return {};
}

// Checks the form only, not whether the language exists: "auto", "en" and "pt-BR" pass, while
// "en_US" fails on the underscore and an empty text on its length.
bool is_language_code(const json &value) {
  if (!value.is_string())
    return false;
  const auto &text = value.get_ref<const std::string &>();
  return !text.empty() && text.size() <= 16 && std::all_of(text.begin(), text.end(), [](char c) {
    // isalnum is undefined for negative values, which a plain char can hold for bytes above 127,
    // hence the cast.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
  });
}

// Both bounds are inclusive, so [0, 1] is a valid point. The array test is needed because an
// object with two members also has size 2.
bool is_curve_point(const json &point) {
  return point.is_array() && point.size() == 2 &&
         std::all_of(point.begin(), point.end(), [](const json &x) {
           return x.is_number() && x.get<double>() >= 0.0 && x.get<double>() <= 1.0;
         });
}

// The count is checked before the points: a single point is refused with "needs 2..=16 points (got
// 1)", whatever it contains.
std::expected<void, std::string> check_pressure_curve(const json &value) {
  if (!value.is_array())
    return std::unexpected(
        std::string("`tools.pressureCurve` must be a list of [input, output] points"));
  if (value.size() < 2 || value.size() > kMaxPressurePoints)
    return std::unexpected(fmt::format("`tools.pressureCurve` needs 2..={} points (got {})",
                                       kMaxPressurePoints, value.size()));
  for (const json &point : value)
    if (!is_curve_point(point))
      return std::unexpected(
          fmt::format("`tools.pressureCurve` points are [input, output] pairs within 0..1 (got {})",
                      point.dump()));
  return {};
}

// Applies the rules that the path tables and the named paths define. A path without a rule passes
// here, and its value is then judged only when the whole record is read back.
std::expected<void, std::string> check_value_rules(std::string_view path, const json &value) {
  if (path == "interface.favoriteThemes")
    return check_favorite_themes(value);
  // An empty list means that the path is not choice-valued, not that no value is allowed.
  if (const auto allowed = pref_allowed_values(path); !allowed.empty()) {
    if (!value.is_string())
      return std::unexpected(fmt::format("`{}` must be one of {}", path, joined(allowed)));
    const auto &text = value.get_ref<const std::string &>();
    if (std::find(allowed.begin(), allowed.end(), text) == allowed.end())
      return std::unexpected(
          fmt::format("`{}` must be one of {} (got `{}`)", path, joined(allowed), text));
  }
  if (path == "interface.language" && !is_language_code(value))
    return std::unexpected(
        std::string("`interface.language` must be `auto` or a language code such as `en` or `ja`"));
  // Integers and fractions both count as numbers and are compared as doubles. A path without a
  // range skips this block.
  if (const auto range = pref_numeric_range(path)) {
    if (!value.is_number())
      return std::unexpected(fmt::format("`{}` must be a number", path));
    const double x = value.get<double>();
    // Written as a negated "inside" test so that NaN, for which each comparison is false, is
    // refused as well.
    if (!(range->min <= x && x <= range->max))
      return std::unexpected(fmt::format("`{}` must be within {}..{} (got {})", path,
                                         number_text(range->min), number_text(range->max),
                                         number_text(x)));
  }
  // The kind test comes first because get_ref throws on a value that is not a string.
  if (pref_is_color(path) &&
      !(value.is_string() && parse_hex_rgb(value.get_ref<const std::string &>())))
    return std::unexpected(fmt::format("`{}` must be a #rrggbb colour", path));
  if (path == "tools.pressureCurve")
    return check_pressure_curve(value);
  return {};
}

// Stores `value` at `path` of a copy of the record's JSON and reads the copy back.
std::expected<void, std::string> write_and_read_back(json &record, std::string_view path,
                                                     json value) {
  // All edits go to this separate tree. `record` is assigned only after the store and the read
  // have both succeeded, so either refusal leaves it as it was.
  json tree = settings::serialize_preferences(record);
  if (auto stored = set_json_at_path(tree, path, std::move(value)); !stored)
    return stored;
  // The reader's result, not the edited tree, becomes the new record, so the record keeps the form
  // the reader produces.
  auto read = settings::deserialize_preferences(std::move(tree));
  if (!read)
    return std::unexpected(fmt::format("invalid value for `{}`: {}", path, read.error().text));
  record = std::move(*read);
  return {};
}

// Replaces the whole map: ids missing from `value` are dropped. The new map is built aside, so one
// bad entry leaves the record's map untouched.
std::expected<void, std::string> set_alternate_map(json &record, const json &value) {
  if (!value.is_object())
    return std::unexpected(
        std::string("`alternateShortcuts` maps command ids to lists of shortcuts"));
  json map = json::object();
  for (const auto &[id, entry] : value.items()) {
    auto list = settings::parse_alternate_shortcuts(entry);
    if (!list)
      return std::unexpected(fmt::format("`alternateShortcuts.{}`: {}", id, list.error()));
    map[id] = *list;
  }
  record["alternateShortcuts"] = std::move(map);
  return {};
}

// The rest of the path after the prefix is one id, dots included: "alternateShortcuts.file.open"
// addresses "file.open". Null removes the entry, and removing an absent id succeeds without
// effect.
std::expected<void, std::string> set_alternate_entry(json &record, std::string_view path,
                                                     const json &value) {
  const std::string id(path.substr(std::string_view("alternateShortcuts.").size()));
  if (value.is_null()) {
    record["alternateShortcuts"].erase(id);
    return {};
  }
  auto list = settings::parse_alternate_shortcuts(value);
  if (!list)
    return std::unexpected(fmt::format("`{}`: {}", path, list.error()));
  record["alternateShortcuts"][id] = *list;
  return {};
}

// Paths whose object value is merged member by member through set_members. Setting "shortcuts"
// therefore adds to the map or changes the ids given and keeps the others.
bool is_whole_object_target(std::string_view path) {
  return path.empty() || settings::section_type(path) != nullptr || path == "menus" ||
         path == "toolbar" || path == "shortcuts" || path == "alternateShortcuts";
}

// The appearance follows a theme of the dark or the light family.
void follow_theme(json &record) {
  // Bound by reference, so the assignments below change the record itself.
  json &interface = record["interface"];
  const std::string theme = interface["theme"].get<std::string>();
  const bool dark = is_dark_theme(theme);
  interface["appearanceMode"] = dark ? "dark" : "light";
  // Only the slot of the theme's own family is written. A dark theme sets darkTheme and leaves
  // lightTheme, so the choice for the other family survives.
  interface[dark ? "darkTheme" : "lightTheme"] = theme;
}

// Members that `value` does not name keep their current values. A refusal can leave `copy` partly
// changed, so the caller must discard it then; set_preference does so by returning before it
// installs.
std::expected<void, std::string> set_members(json &copy, std::string_view path, const json &value,
                                             Engine &engine, bool check_colour,
                                             bool &colour_changed) {
  if (!value.is_object())
    return std::unexpected(fmt::format("`{}` needs an object", path));
  for (const auto &[key, member] : value.items()) {
    // At the root the key is the full path, as in "tools"; below it the two are joined, so
    // "interface" and "theme" give "interface.theme".
    const std::string full = path.empty() ? key : fmt::format("{}.{}", path, key);
    // The colour settings are not part of `copy`, so this member goes straight to the engine. The
    // flag stays true once one replacement has happened.
    if (full == "colorSettings") {
      auto set = set_preference(engine, full, member, check_colour);
      if (!set)
        return std::unexpected(set.error());
      colour_changed = colour_changed || *set;
      continue;
    }
    // Opens one further level so that a section inside a larger object is merged, not replaced:
    // {"tools": {"pressureCurve": …}} at the root leaves the other tools alone. The shortcut maps
    // and menu colours are excluded, so given as members they replace the stored map as a whole.
    const bool expand = member.is_object() && !full.starts_with("shortcuts") &&
                        !full.starts_with("alternateShortcuts") && !full.ends_with(".colors");
    const auto current = expand ? preference_at_path(copy, full) : std::nullopt;
    // Merging needs an object on both sides. Otherwise the member is set as one value below and
    // the rules of its path decide.
    if (current && current->is_object()) {
      for (const auto &[inner_key, inner] : member.items())
        if (auto set = set_preference_in(copy, fmt::format("{}.{}", full, inner_key), inner); !set)
          return set;
      continue;
    }
    if (auto set = set_preference_in(copy, full, member); !set)
      return set;
  }
  return {};
}

// Edits a JSON copy of the current colour settings and reads it back whole. The engine's settings
// are replaced only after the read and, if asked for, the check have passed.
std::expected<bool, std::string> set_colour_path(Engine &engine, std::string_view path, json value,
                                                 bool check_colour) {
  std::string_view rest = path.substr(std::string_view("colorSettings").size());
  // Drops the separating dot: "colorSettings.intent" leaves "intent", and plain "colorSettings"
  // leaves nothing, which selects the whole object.
  while (!rest.empty() && rest.front() == '.')
    rest.remove_prefix(1);
  json tree = color_settings_json(engine.color_settings);
  if (rest.empty()) {
    tree = std::move(value);
  } else if (auto stored = set_json_at_path(tree, rest, std::move(value)); !stored) {
    return std::unexpected(stored.error());
  }
  auto read = color_settings_from_json(tree);
  if (!read)
    return std::unexpected(fmt::format("invalid value for `{}`: {}", path, read.error()));
  // The batch passes false because its updates may be valid only together; it checks the final
  // settings itself.
  if (check_colour)
    if (auto valid = validate_color_settings(*read); !valid)
      return std::unexpected(valid.error());
  engine.color_settings = std::move(*read);
  // This route does not pass through install_preferences, so the revision is counted here.
  ++engine.preferences_revision;
  // True means replaced, even when the new settings equal the old ones.
  return true;
}

// The section and key must exist and hold a number: a const JSON object does not create missing
// members, and get throws on another kind.
std::uint64_t member_u64(const json &record, const char *section, const char *key) {
  return record[section][key].get<std::uint64_t>();
}

// Every name except "convert" and "off" gives Preserve, so the function needs no error result.
ColorPolicy policy_from_name(const std::string &name) {
  if (name == "convert")
    return ColorPolicy::Convert;
  if (name == "off")
    return ColorPolicy::Off;
  return ColorPolicy::Preserve;
}

} // namespace

// A null record means that none has been installed. The result is a copy, which callers may edit
// without touching the engine.
json current_preferences(const Engine &engine) {
  const json &record = engine.preference_record.json();
  return record.is_null() ? settings::default_preferences() : record;
}

// `record` must be complete, since the members below are read without checking for their presence.
// The typed copies and the record are replaced together so that they agree.
void install_preferences(Engine &engine, json record) {
  engine.preferences.history_states = member_u64(record, "performance", "historyStates");
  engine.preferences.memory_usage_mb = member_u64(record, "performance", "memoryUsageMb");
  engine.preferences.effect_cache_mb = member_u64(record, "performance", "effectCacheMb");
  engine.preferences.missing_glyph_protection =
      record["type"]["missingGlyphProtection"].get<bool>();
  engine.preferences.use_additional_plugins_folder =
      record["plugIns"]["useAdditionalPluginsFolder"].get<bool>();
  engine.preferences.additional_plugins_folder =
      record["plugIns"]["additionalPluginsFolder"].get<std::string>();
  engine.preferences.ignore_exif_profile_tag =
      record["fileHandling"]["ignoreExifProfileTag"].get<bool>();
  engine.preferences.exr_aces_cg = record["fileHandling"]["exrAcesCg"].get<bool>();
  engine.preferences.rasterize_svg_groups_deeper_than = static_cast<std::uint32_t>(
      member_u64(record, "fileHandling", "rasterizeSvgGroupsDeeperThan"));
  // Comes after the typed reads because the move empties `record`.
  engine.preference_record = doc::JsonValue(std::move(record));
  ++engine.preferences_revision;
}

// The counterpart of color_settings_from_json; both use the same member names, so a new setting
// has to be added to both.
json color_settings_json(const ColorSettings &s) {
  json out = {{"workingRgb", s.working_rgb},
              {"workingCmyk", s.working_cmyk},
              {"workingGray", s.working_gray},
              {"policyRgb", color_policy_name(s.policy_rgb)},
              {"policyCmyk", color_policy_name(s.policy_cmyk)},
              {"policyGray", color_policy_name(s.policy_gray)},
              {"askOnMismatch", s.ask_on_mismatch},
              {"askOnPaste", s.ask_on_paste},
              {"askOnMissing", s.ask_on_missing},
              {"intent", s.intent},
              {"bpc", s.bpc},
              {"dither", s.dither},
              {"blendTextGamma", static_cast<double>(s.blend_text_gamma)},
              {"monitorProfile", s.monitor_profile}};
  return settings::serialize_color_settings(out);
}

// The settings reader runs first, and the members are then taken from its result rather than from
// `value`, without further checks.
std::expected<ColorSettings, std::string> color_settings_from_json(const json &value) {
  auto read = settings::deserialize_color_settings(value);
  if (!read)
    return std::unexpected(read.error().text);
  const json &r = *read;
  ColorSettings s;
  s.working_rgb = r["workingRgb"].get<std::string>();
  s.working_cmyk = r["workingCmyk"].get<std::string>();
  s.working_gray = r["workingGray"].get<std::string>();
  s.policy_rgb = policy_from_name(r["policyRgb"].get<std::string>());
  s.policy_cmyk = policy_from_name(r["policyCmyk"].get<std::string>());
  s.policy_gray = policy_from_name(r["policyGray"].get<std::string>());
  s.ask_on_mismatch = r["askOnMismatch"].get<bool>();
  s.ask_on_paste = r["askOnPaste"].get<bool>();
  s.ask_on_missing = r["askOnMissing"].get<bool>();
  s.intent = r["intent"].get<std::string>();
  s.bpc = r["bpc"].get<bool>();
  s.dither = r["dither"].get<bool>();
  s.blend_text_gamma = static_cast<float>(r["blendTextGamma"].get<double>());
  s.monitor_profile = r["monitorProfile"].get<std::string>();
  return s;
}

// The colour settings are joined in for reading only; the record itself does not hold them.
json preference_tree(const Engine &engine) {
  json tree = settings::serialize_preferences(current_preferences(engine));
  if (tree.is_object())
    tree["colorSettings"] = color_settings_json(engine.color_settings);
  return tree;
}

// Colour paths give nothing because the record does not contain them. The empty path gives the
// whole record.
std::optional<json> preference_at_path(const json &record, std::string_view path) {
  if (path.starts_with("colorSettings"))
    return std::nullopt;
  const json tree = settings::serialize_preferences(record);
  const json *found = json_at_path(tree, path);
  if (found == nullptr)
    return std::nullopt;
  // Returns a copy, since `found` points into the local tree.
  return *found;
}

// The shortcut maps are handled first because their values are parsed rather than checked by the
// path rules. Everything else passes check_value_rules and is then read back.
std::expected<void, std::string> set_preference_in(json &record, std::string_view path,
                                                   json value) {
  if (path == "alternateShortcuts")
    return set_alternate_map(record, value);
  if (path.starts_with("alternateShortcuts."))
    return set_alternate_entry(record, path, value);
  if (path.starts_with("shortcuts.")) {
    const std::string id(path.substr(std::string_view("shortcuts.").size()));
    if (value.is_null()) {
      record["shortcuts"].erase(id);
      return {};
    }
    // An empty text skips the parser and is stored as it is, unlike null, which removes the entry.
    if (value.is_string() && !value.get_ref<const std::string &>().empty()) {
      const auto canonical = settings::parse_shortcut(value.get_ref<const std::string &>());
      if (!canonical)
        return std::unexpected(
            fmt::format("`{}` is not a valid shortcut", value.get<std::string>()));
      // The parser's form replaces the given spelling, so what is read later can differ from what
      // was sent.
      value = *canonical;
    }
    if (!value.is_string())
      return std::unexpected(fmt::format("shortcut for `{}` must be a string", id));
    return write_and_read_back(record, path, std::move(value));
  }
  // Null for the rendering mode bypasses the value rules and is left to the record's reader.
  if (!(path == "performance.renderingMode" && value.is_null()))
    if (auto checked = check_value_rules(path, value); !checked)
      return checked;
  return write_and_read_back(record, path, std::move(value));
}

std::expected<bool, std::string> set_preference(Engine &engine, std::string_view path, json value,
                                                bool check_colour) {
  if (path.starts_with("colorSettings"))
    return set_colour_path(engine, path, std::move(value), check_colour);
  // Kept beside the edited copy so that a theme change made through an object can be noticed
  // below.
  const json before = current_preferences(engine);
  json copy = before;
  bool colour_changed = false;
  if (is_whole_object_target(path)) {
    if (auto set = set_members(copy, path, value, engine, check_colour, colour_changed); !set)
      return std::unexpected(set.error());
  } else if (auto set = set_preference_in(copy, path, std::move(value)); !set) {
    return std::unexpected(set.error());
  }
  // Runs when the theme path itself is set, even to the same theme, or when an object changed it.
  // It comes after the other members, so the theme wins over an appearanceMode given in the same
  // object.
  if (path == "interface.theme" || copy["interface"]["theme"] != before["interface"]["theme"])
    follow_theme(copy);
  install_preferences(engine, std::move(copy));
  return colour_changed;
}

// Changes only `record`; the caller installs the result. Colour paths are refused here as unknown.
std::expected<void, std::string> reset_preferences(json &record, std::string_view path) {
  if (path.empty()) {
    record = settings::default_preferences();
    return {};
  }
  // Single map entries are removed rather than given a default, and removing an absent one
  // succeeds.
  if (const std::string_view prefix = map_prefix(path); !prefix.empty()) {
    // The prefix without its final dot is the member name, "shortcuts." giving "shortcuts".
    // "menus.colors." spans two levels and needs its own case.
    json &map = prefix == "menus.colors."
                    ? record["menus"]["colors"]
                    : record[std::string(prefix.substr(0, prefix.size() - 1))];
    map.erase(std::string(path.substr(prefix.size())));
    return {};
  }
  const auto fallback = preference_at_path(settings::default_preferences(), path);
  if (!fallback)
    return std::unexpected(fmt::format("unknown preference `{}`", path));
  if (path == "shortcuts") {
    record["shortcuts"] = json::object();
    return {};
  }
  // The default is put into the serialized form and the whole is read back, as for any other
  // stored value.
  json tree = settings::serialize_preferences(record);
  if (auto stored = set_json_at_path(tree, path, *fallback); !stored)
    return stored;
  auto read = settings::deserialize_preferences(std::move(tree));
  if (!read)
    return std::unexpected(read.error().text);
  record = std::move(*read);
  return {};
}

// All updates take effect or none does. Later updates see the results of earlier ones, so for a
// repeated path the last value stays.
std::expected<void, std::string> set_preference_batch(Engine &engine,
                                                      const PreferenceUpdates &updates) {
  struct Snapshot {
    doc::JsonValue record;
    EnginePreferences typed;
    ColorSettings colour;
  };
  Snapshot before{engine.preference_record, engine.preferences, engine.color_settings};
  // Moves the snapshot out, so it may run only once; each call is returned at once. The revision
  // goes up again because earlier updates may already have been counted.
  const auto restore = [&](std::string message) -> std::expected<void, std::string> {
    engine.preference_record = std::move(before.record);
    engine.preferences = before.typed;
    engine.color_settings = std::move(before.colour);
    ++engine.preferences_revision;
    return std::unexpected(std::move(message));
  };
  bool colour_changed = false;
  for (const auto &[path, value] : updates) {
    auto set = set_preference(engine, path, value, false);
    if (!set)
      return restore(std::move(set.error()));
    colour_changed = colour_changed || *set;
  }
  // Runs once on the final state, so the order of the colour updates does not matter to this
  // check.
  if (colour_changed)
    if (auto valid = validate_color_settings(engine.color_settings); !valid)
      return restore(std::move(valid.error()));
  return {};
}

void apply_changed_preferences(Engine &engine) {
  compose::set_text_blending_gamma(text_blend_gamma(engine.color_settings.blend_text_gamma));
  apply_preferences(engine);
}

} // namespace engine::prefs

namespace engine {

// The members are visited in key order, not in the order they were written, because the JSON
// object is sorted.
std::expected<void, std::string> set_preference_values(Engine &engine,
                                                       const nlohmann::json &values) {
  if (!values.is_object())
    return std::unexpected(std::string("preference values must be an object of paths"));
  prefs::PreferenceUpdates updates;
  for (const auto &[path, value] : values.items())
    updates.emplace_back(path, value);
  if (auto set = prefs::set_preference_batch(engine, updates); !set)
    return set;
  prefs::apply_changed_preferences(engine);
  return {};
}

// Limits the gamma to 1.0 to 2.2: 3.0 gives 2.2 and 0.5 gives 1.0. NaN and infinities take the
// default, as clamp would let NaN through.
float text_blend_gamma(float blend_text_gamma) noexcept {
  return std::isfinite(blend_text_gamma) ? std::clamp(blend_text_gamma, 1.0f, 2.2f)
                                         : compose::kDefaultTextBlendingGamma;
}

} // namespace engine
