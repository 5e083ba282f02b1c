/*
 * Connects the engine's preferences and the editor state to the widgets around the editor's
 * contents. A preferences tree becomes InterfaceSettings, cached in ChromeState under the revision
 * it was read at, and sync_chrome_settings applies it to the fonts, theme and language; it runs
 * ahead of draw_title_bar so that the bar shows current values. In the other direction the
 * widgets' callbacks change the workspace, write preferences or run commands through a pointer to
 * the EditorApp. A refused preference or command ends up as the status message.
 */
#include "window_chrome.hpp"

#include "app/command_from_ui.hpp"
#include "codecs/bounded_json.hpp"
#include "editor_ui/font_plugins.hpp"
#include "editor_ui/fonts.hpp"
#include "editor_ui/language.hpp"
#include "editor_ui/language_choice.hpp"
#include "editor_ui/palette.hpp"
#include "editor_ui/text_field_menu.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/window_controls.hpp"
#include "editor_ui/workspace_switcher.hpp"
#include "engine/preferences.hpp"
#include "engine/run_command.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include <array>

namespace app {

namespace {

using nlohmann::json;

// The order is the meaning: a name's position is the font size step.
constexpr std::array<std::string_view, 4> kFontSizeNames = {"tiny", "small", "medium", "large"};

// Theme ids are the enum's values from 0 up to kThemeCount, so the id is found by comparing the
// key of each theme in turn; an unknown key gives nothing and the caller picks the fallback.
std::optional<int> theme_id(std::string_view key) {
  for (std::size_t id = 0; id < ui::kThemeCount; ++id)
    if (ui::theme_key(static_cast<ui::Theme>(id)) == key)
      return static_cast<int>(id);
  return std::nullopt;
}

// With kFontSizeNames, "large" gives 3 and an unlisted name gives nothing.
std::optional<int> index_of(std::string_view value, auto names) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == value)
      return static_cast<int>(i);
  return std::nullopt;
}

// Leaves `out` alone when the key is missing or holds another type, which is how the default
// survives.
void read_bool(const json &section, const char *key, bool &out) {
  if (const auto found = section.find(key); found != section.end() && found->is_boolean())
    out = found->get<bool>();
}

// The pointer leads into the tree itself, so it must not outlive the tree or a change to it.
const std::string *text_at(const json &section, const char *key) {
  const auto found = section.find(key);
  return found != section.end() && found->is_string() ? found->get_ptr<const std::string *>()
                                                      : nullptr;
}

// The flag compares revisions for equality, not order: a document whose revision returns to the
// clean one counts as unmodified again.
std::optional<ui::ActiveDocument> active_document(const EditorApp &app) {
  const auto &engine = app.engine;
  if (!engine.active_document || *engine.active_document >= engine.documents.size())
    return std::nullopt;
  const auto &entry = engine.documents[*engine.active_document];
  return ui::ActiveDocument{entry.state->name, entry.revision != entry.clean_revision};
}

// A refusal is shown as an error; success leaves the current status message as it was.
void set_preference(EditorApp &app, const char *path, json value) {
  if (auto set = engine::set_preference_values(app.engine, {{path, std::move(value)}}); !set) {
    app.status_message = set.error();
    app.status_is_error = true;
  }
}

// The callbacks keep a pointer to `app` beyond this call, so the EditorApp must outlive the input.
// They change the app and its preferences, not `chrome`; a new theme or mode reaches ChromeState
// when sync_chrome_settings sees the changed revision.
ui::WorkspaceSwitcherInput switcher_input(EditorApp &app, const ChromeState &chrome) {
  ui::WorkspaceSwitcherInput in;
  in.brand_texture = chrome.brand_texture;
  in.current_workspace = app.workspace.current;
  in.palette_open = app.workspace.palette_open;
  in.appearance_mode = chrome.settings.appearance_mode;
  in.favourite_themes = chrome.settings.favourite_themes;
  in.current_theme = chrome.settings.theme;
  EditorApp *target = &app;
  in.apply_workspace = [target](const std::string &name) { target->workspace.current = name; };
  in.toggle_palette = [target] {
    target->workspace.palette_open = !target->workspace.palette_open;
  };
  in.set_appearance_mode = [target](int mode) {
    set_preference(*target, "interface.appearanceMode",
                   std::string(ui::appearance_mode_value(mode)));
  };
  // The id is checked before the cast, so a number outside the theme list writes nothing.
  in.set_theme = [target](int theme) {
    if (theme >= 0 && static_cast<std::size_t>(theme) < ui::kThemeCount)
      set_preference(*target, "interface.theme",
                     std::string(ui::theme_key(static_cast<ui::Theme>(theme))));
  };
  return in;
}

void read_ruler_settings(const json &tree, InterfaceSettings &out) {
  const auto section = tree.find("unitsAndRulers");
  if (section == tree.end() || !section->is_object())
    return;
  if (const std::string *unit = text_at(*section, "rulers"))
    out.ruler_unit = *unit;
  // Any text other than "traditional" turns the setting off; a missing or non-text value keeps the
  // default.
  if (const std::string *points = text_at(*section, "pointSize"))
    out.traditional_points = *points == "traditional";
}

} // namespace

// Starts from the struct's defaults and overwrites a field only when its value has the right type.
// The rulers are read first because they sit in their own section and must survive the early
// return for a missing "interface" section.
InterfaceSettings interface_settings(const json &tree) {
  InterfaceSettings out;
  if (tree.is_object())
    read_ruler_settings(tree, out);
  const auto section = tree.is_object() ? tree.find("interface") : tree.end();
  if (!tree.is_object() || section == tree.end() || !section->is_object())
    return out;
  read_bool(*section, "systemTitleBar", out.system_title_bar);
  read_bool(*section, "showFileNameInTitle", out.show_file_name);
  // An unknown size name falls back to step 1, "small".
  if (const std::string *size = text_at(*section, "uiFontSize"))
    out.font_size_step = static_cast<std::uint8_t>(index_of(*size, kFontSizeNames).value_or(1));
  // The stored text is compared with the name of each mode from 0 to 2; without a match the
  // default mode stays.
  if (const std::string *mode = text_at(*section, "appearanceMode"))
    for (int m = 0; m < 3; ++m)
      if (ui::appearance_mode_value(m) == *mode)
        out.appearance_mode = m;
  if (const std::string *theme = text_at(*section, "theme"))
    out.theme = theme_id(*theme).value_or(out.theme);
  // Favourites are kept as keys in their stored order, without a check against the known themes;
  // entries that are not text are skipped.
  if (const auto favourites = section->find("favoriteThemes");
      favourites != section->end() && favourites->is_array())
    for (const json &key : *favourites)
      if (key.is_string())
        out.favourite_themes.push_back(key.get<std::string>());
  if (const std::string *language = text_at(*section, "language"))
    out.language = *language;
  return out;
}

void install_window_chrome(ImGuiContext *context, ui::WindowControls &window) {
  ui::register_text_field_menu(context);
  // The fonts are built for the thread's language in force and remembered as applied, so the
  // first frame rebuilds them only when the preference names another language.
  (void)ui::apply_language(ui::current_language().code, window);
  ui::install_font_plugins(context, window);
}

// Rereads the preferences only when the revision has moved. The cached revision starts at the
// largest 64-bit value, so the first call normally reads them.
bool sync_chrome_settings(EditorApp &app, ChromeState &chrome) {
  if (chrome.settings_revision != app.engine.preferences_revision) {
    chrome.settings = interface_settings(engine::preferences_json(app.engine));
    chrome.settings_revision = app.engine.preferences_revision;
  }
  ui::sync_ui_font_size_step(chrome.settings.font_size_step);
  // applied_theme is empty at first, so the first call applies a theme even when the setting
  // equals the default.
  if (chrome.applied_theme != chrome.settings.theme) {
    ui::apply_theme(static_cast<ui::Theme>(chrome.settings.theme));
    chrome.applied_theme = chrome.settings.theme;
  }
  // Without window controls there are no fonts to rebuild, so only the language is switched and
  // the answer is false.
  if (chrome.window == nullptr) {
    ui::set_current_language(ui::resolve_language(chrome.settings.language));
    return false;
  }
  return ui::apply_language(chrome.settings.language, *chrome.window);
}

ui::TitleBarInput title_bar_input(EditorApp &app, const ChromeState &chrome) {
  ui::TitleBarInput in;
  in.custom_title_bar = app.own_title_bar;
  in.system_title_bar_pref = chrome.settings.system_title_bar;
  in.show_file_name = chrome.settings.show_file_name;
  // The name and flag are taken anew for each input, and stay empty without a valid active
  // document.
  in.active_document = active_document(app);
  EditorApp *target = &app;
  in.run_command = [target](std::string_view command, std::string_view params) {
    run_chrome_command(*target, command, params);
  };
  in.switcher = switcher_input(app, chrome);
  return in;
}

float draw_title_bar(EditorApp &app, ChromeState &chrome) {
  // The window test also guards the dereference below; a height of 0 tells the caller that no room
  // was taken.
  if (chrome.window == nullptr || !app.title_bar_shown || app.screen_mode == "fullScreen")
    return 0;
  ui::title_bar(title_bar_input(app, chrome), *chrome.window);
  return ui::title_bar_height(ui::theme_palette().pill);
}

// file.exit only raises the close flag, before its parameters are looked at. For other commands,
// parameters that cannot be parsed, such as an empty text, become an empty object and the command
// still runs.
void run_chrome_command(EditorApp &app, std::string_view command, std::string_view params) {
  if (command == "file.exit") {
    app.close_requested = true;
    return;
  }
  json parsed = codecs::parse_bounded_json(params).value_or(json::object());
  if (auto ran = run_command_from_ui(app, command, std::move(parsed)); !ran) {
    app.status_message = ran.error();
    app.status_is_error = true;
  }
}

} // namespace app
