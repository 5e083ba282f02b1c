// The small yes/no prompts of the Layers panel and the file watch: a question and, for the
// delete-layer prompt, the option to stop asking.

#include "editor_ui/common_controls.hpp"
#include "editor_ui/dialog_bodies.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/translate.hpp"
#include "widget_draw.hpp"

#include <imgui.h>
#include <nlohmann/json.hpp>

namespace ui {

namespace {

// A missing key and a value that isn't a string are treated alike, so callers can fall back to a
// default and get never throws on a wrong type.
std::optional<std::string> text_of(const nlohmann::json &form, std::string_view key) {
  const auto it = form.find(key);
  if (it == form.end() || !it->is_string())
    return std::nullopt;
  return it->get<std::string>();
}

void wrapped_label(std::string_view text) {
  const std::string shown(tr(text));
  // The text goes through "%s" so that a percent sign in it isn't read as a format.
  ImGui::TextWrapped("%s", shown.c_str());
}

} // namespace

std::string mask_trash_message(const nlohmann::json &form) {
  if (auto message = text_of(form, "message"))
    return *message;
  // An absent kind compares unequal to "vector", so it gets the question about applying the mask.
  return text_of(form, "kind") == "vector" ? "Delete the vector mask?"
                                           : "Apply mask to layer before removing?";
}

std::string delete_layer_message(const nlohmann::json &form) {
  return text_of(form, "message").value_or("Delete layer?");
}

void mask_trash_prompt(const nlohmann::json &form) { wrapped_label(mask_trash_message(form)); }

// The form's "skip" value is written only when the box is toggled; a prompt left untouched doesn't
// add the key.
void delete_layer_prompt(nlohmann::json &form) {
  wrapped_label(delete_layer_message(form));
  ImGui::Dummy(ImVec2(0, 6));
  bool skip = form_bool(form, "skip", false);
  if (checkbox("Don't show again", skip))
    form["skip"] = skip;
}

// The message is optional and brings its own spacing, while the advice below it is shown in either
// case.
void disk_changed_prompt(const nlohmann::json &form) {
  if (const auto message = text_of(form, "message")) {
    wrapped_label(*message);
    ImGui::Dummy(ImVec2(0, 4));
  }
  wrapped_label("Replace it with this document, or cancel and use File › Save As to keep both.");
}

} // namespace ui
