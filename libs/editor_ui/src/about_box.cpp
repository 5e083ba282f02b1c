/*
 * Draws the body of the about dialog from a JSON form: either the system information page, or a
 * row of tabs with one page below it. The chosen tab lives in the form, so about_box reads it,
 * lets the tab row pick another and stores the change before it draws a page. A click therefore
 * brings up its page in the same frame.
 */
#include "editor_ui/about_box.hpp"

#include "editor_ui/credits_tables.hpp"
#include "editor_ui/fonts.hpp"
#include "editor_ui/translate.hpp"

#include <imgui.h>
#include <nlohmann/json.hpp>

namespace ui {
namespace {

constexpr std::pair<std::string_view, std::string_view> kTabs[] = {
    {"about", "About"}, {"contributors", "Contributors"}, {"models", "Models"}};

void system_info_page(const DialogEnvironment &env) {
  ImGui::PushFont(ui_font(FontFamily::Monospace, 12.0f));
  for (const std::string &line : system_info_lines(env.system_info))
    ImGui::TextUnformatted(line.c_str());
  ImGui::PopFont();
  ImGui::Dummy(ImVec2(0, 8));
  // The lines on screen are built in the language in force, while the copied text is built anew
  // under the English scope.
  if (plain_dialog_button("Copy", 84).clicked && env.set_clipboard)
    env.set_clipboard(system_info_copy_text(env.system_info));
}

void about_page() {
  const std::string description(tr("Sorvanta, an editor for layered raster and vector images."));
  ImGui::TextUnformatted(description.c_str());
  const std::string version =
      fill_placeholders(tr("Version {version}"), {{"version", std::string(kVersionText)}});
  ImGui::TextUnformatted(version.c_str());
  ImGui::Dummy(ImVec2(0, 12));
  ImGui::PushFont(ui_font(FontFamily::Proportional, 12.0f));
  const std::string toolkit = fill_placeholders(
      tr("Built on Dear ImGui {version}, SDL2 and OpenGL."), {{"version", IMGUI_VERSION}});
  ImGui::TextUnformatted(toolkit.c_str());
  ImGui::PopFont();
}

} // namespace

// The view returned points into kTabs and not into the form, so it stays valid when about_box
// overwrites "tab". A form that is no object, or a tab that is missing, not a string or unknown,
// gives "about".
std::string_view about_tab(const nlohmann::json &form) {
  if (form.is_object())
    if (const auto it = form.find("tab"); it != form.end() && it->is_string())
      for (const auto &[key, label] : kTabs)
        if (it->get_ref<const std::string &>() == key)
          return key;
  return "about";
}

bool about_shows_system_info(const nlohmann::json &form) {
  // The object test comes first because value() throws on other JSON types. A missing key becomes
  // null, and 1 or "true" do not equal the boolean, so just a literal true counts.
  return form.is_object() && form.value("systemInfo", nlohmann::json()) == nlohmann::json(true);
}

std::string system_info_copy_text(const SystemInfoSource &source) {
  std::vector<std::string> lines;
  {
    const LanguageScope english_only(english());
    lines = system_info_lines(source);
  }
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i)
    text += (i ? "\n" : "") + lines[i];
  return text;
}

// Highlighting follows `current` for the whole row, so a clicked tab looks selected from the next
// frame on.
std::string_view about_tab_row(std::string_view current) {
  std::string_view selected = current;
  for (const auto &[key, label] : kTabs) {
    if (tab_button(label, key == current).clicked)
      selected = key;
    ImGui::SameLine();
  }
  ImGui::NewLine();
  return selected;
}

void about_box(nlohmann::json &work_form, const DialogEnvironment &env) {
  if (about_shows_system_info(work_form)) {
    system_info_page(env);
    return;
  }
  const std::string_view current = about_tab(work_form);
  const std::string_view selected = about_tab_row(current);
  // Writing only on a change leaves a form with a missing or unknown tab untouched while the about
  // page shows.
  if (selected != current)
    work_form["tab"] = std::string(selected);
  ImGui::Dummy(ImVec2(0, 8));
  if (selected == "models")
    models_tab(MODEL_CREDITS, TOTAL_COMMITS);
  else if (selected == "contributors")
    contributors_tab(CONTRIBUTORS, env.open_url);
  else
    about_page();
}

} // namespace ui
