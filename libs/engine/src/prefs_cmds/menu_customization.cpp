/*
 * Applies an "edit.menus" request to the "menus" member of the preferences and answers what a menu
 * item should show. The edit checks colours and ids first, then changes a copy of the preferences,
 * installs it and applies it, so a refused request leaves the engine untouched. The protected ids
 * are consulted both when hiding and when reading, so a stored "hidden" list can't remove those
 * items either.
 */
#include "prefs_cmds/menu_customization.hpp"

#include "prefs_cmds/preference_store.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace engine::prefs_cmds {
namespace {

using json = nlohmann::json;

// "none" is a valid request value, but edit_menus turns it into removal of the entry, so it isn't
// written to "colors".
constexpr std::array<std::string_view, 8> colour_names = {"none",  "red",  "orange", "yellow",
                                                          "green", "blue", "violet", "gray"};
constexpr std::array<std::string_view, 5> protected_items = {
    "file.save", "file.saveAs", "file.exit", "edit.menus", "edit.keyboardShortcuts"};

EngineError menus_error(std::string message) {
  return EngineError::invalid_params("edit.menus", std::move(message));
}

// A missing key or a value that isn't an array gives an empty list, and elements that aren't
// strings are skipped without an error.
std::vector<std::string> string_elements(const json &params, const char *key) {
  std::vector<std::string> out;
  const auto found = params.find(key);
  if (found != params.end() && found->is_array())
    for (const json &element : *found)
      if (element.is_string())
        out.push_back(element.get<std::string>());
  return out;
}

EngineResult<void> check_colours(const json &colours) {
  for (const auto &[id, value] : colours.items()) {
    // A value that isn't a string, such as null, passes here because edit_menus reads it as a
    // request to remove the colour.
    if (!value.is_string())
      continue;
    const auto &name = value.get_ref<const std::string &>();
    if (std::find(colour_names.begin(), colour_names.end(), name) == colour_names.end()) {
      std::string joined;
      for (std::string_view colour : colour_names)
        joined += (joined.empty() ? "" : "|") + std::string(colour);
      return std::unexpected(menus_error(fmt::format("unknown colour `{}` ({})", name, joined)));
    }
  }
  return {};
}

} // namespace

bool menu_item_hideable(std::string_view id) noexcept {
  // The prefix test also covers longer ids that begin with "edit.preferences", so those need no
  // entries of their own in the list.
  return std::find(protected_items.begin(), protected_items.end(), id) == protected_items.end() &&
         !id.starts_with("edit.preferences");
}

bool menu_item_hidden(const json &preferences, std::string_view id) {
  // The const lookup inserts nothing, so "menus" and "hidden" must already exist in `preferences`.
  const json &hidden = preferences["menus"]["hidden"];
  return menu_item_hideable(id) && std::find(hidden.begin(), hidden.end(), id) != hidden.end();
}

// No entry gives `fallback`, an empty string gives no shortcut at all, and other text replaces the
// fallback. The stored entry must be a string, or get_ref throws.
std::optional<std::string> shortcut_override_text(const json &preferences, std::string_view id,
                                                  std::optional<std::string> fallback) {
  const json &overrides = preferences["shortcuts"];
  const auto found = overrides.find(id);
  if (found == overrides.end())
    return fallback;
  const auto &text = found->get_ref<const std::string &>();
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

EngineResult<json> edit_menus(Engine &engine, const json &params_in) {
  const json params = params_in.is_object() ? params_in : json::object();
  const json colours =
      params.contains("color") && params["color"].is_object() ? params["color"] : json::object();
  if (auto checked = check_colours(colours); !checked)
    return std::unexpected(checked.error());
  const std::vector<std::string> hide = string_elements(params, "hide");
  const std::vector<std::string> show = string_elements(params, "show");
  for (const std::string &id : hide)
    if (!menu_item_hideable(id))
      return std::unexpected(menus_error(fmt::format("`{}` can't be hidden", id)));

  json preferences = prefs::current_preferences(engine);
  json &menus = preferences["menus"];
  // Only a JSON true resets; 1 or "true" doesn't. The reset comes before the other edits, so one
  // request can clear everything and then hide or colour items.
  if (params.value("reset", json()) == true)
    menus = json{{"hidden", json::array()}, {"colors", json::object()}};
  json &hidden = menus["hidden"];
  for (const std::string &id : hide)
    if (std::find(hidden.begin(), hidden.end(), id) == hidden.end())
      hidden.push_back(id);
  // Showing runs after hiding, so an id in both lists ends up visible.
  for (const std::string &id : show) {
    json kept = json::array();
    for (const json &item : hidden)
      if (item != id)
        kept.push_back(item);
    hidden = std::move(kept);
  }
  for (const auto &[id, value] : colours.items()) {
    if (!value.is_string() || value == "none")
      menus["colors"].erase(id);
    else
      menus["colors"][id] = value;
  }
  // `menus` refers into `preferences`, which is moved away on the next line, so the reply has to
  // be copied first.
  const json reply = menus;
  prefs::install_preferences(engine, std::move(preferences));
  prefs::apply_changed_preferences(engine);
  return reply;
}

} // namespace engine::prefs_cmds
