/*
 * Decides whether the dialogs that create or delete crop presets may be confirmed, and works out
 * what they act on. Confirmation and result come from the same code: a refusal is issued exactly
 * when the name lookup or the selection lookup yields nothing. JSON members that are missing or of
 * the wrong type count as absent, so a malformed preset is skipped.
 */
#include "editor_ui/crop_preset_confirm.hpp"

#include "base/ascii.hpp"
#include "editor_ui/dialog_forms.hpp"
#include "settings/unicode_text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ui {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kMaxNameCharacters = 255;

// The returned pointer refers into the object itself, so it is valid only while that JSON value
// lives unchanged.
const std::string *text_member(const Json &object, std::string_view key) {
  if (!object.is_object())
    return nullptr;
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string &>() : nullptr;
}

std::vector<std::string> selected_texts(const Json &form) {
  std::vector<std::string> out;
  const auto it = form.is_object() ? form.find("selected") : form.end();
  if (it != form.end() && it->is_array())
    for (const Json &item : *it)
      if (item.is_string())
        out.push_back(item.get<std::string>());
  return out;
}

} // namespace

// Case, spaces, hyphens and underscores are dropped before comparing, so "Crop_Tool" becomes
// "croptool" and matches, while "Perspective Crop" becomes "perspectivecrop" and does not.
bool names_crop_tool(std::string_view tool) {
  std::string key;
  for (const char c : tool)
    if (c != ' ' && c != '-' && c != '_')
      key.push_back(base::ascii_lower(c));
  // The Crop tool's own name and its display name "Crop Tool"; no tool before it shares them.
  return key == "crop" || key == "croptool";
}

std::vector<std::string> crop_tool_preset_names(const Json &tool_presets) {
  std::vector<std::string> names;
  if (!tool_presets.is_array())
    return names;
  for (const Json &preset : tool_presets) {
    const std::string *tool = text_member(preset, "tool");
    const std::string *name = text_member(preset, "name");
    if (tool && name && names_crop_tool(*tool))
      names.push_back(*name);
  }
  return names;
}

std::optional<std::string> crop_preset_name(const Json &form) {
  const std::string *name = text_member(form, "name");
  if (!name)
    return std::nullopt;
  // Trimming comes before counting, so surrounding spaces do not use up the 255 allowed code
  // points.
  const std::string_view trimmed = settings::trim_unicode_space(*name);
  if (trimmed.empty() || settings::code_point_count(trimmed) > kMaxNameCharacters)
    return std::nullopt;
  return std::string(trimmed);
}

// Keeps the order of the preset list, not of the ticks. Ticked names without a crop preset drop
// out, and presets sharing a ticked name are all returned.
std::vector<std::string> selected_crop_presets(const Json &tool_presets, const Json &form) {
  const std::vector<std::string> ticked = selected_texts(form);
  std::vector<std::string> out;
  for (std::string &name : crop_tool_preset_names(tool_presets))
    if (std::find(ticked.begin(), ticked.end(), name) != ticked.end())
      out.push_back(std::move(name));
  return out;
}

// The new-preset marker is tested first, so a form with both markers is judged by its name alone.
// A form with neither is not refused.
std::optional<std::string> crop_preset_confirm_refusal(const Json &tool_presets, const Json &form) {
  if (form_has(form, "__cropPresetNew")) {
    if (!crop_preset_name(form))
      return "Enter a name for the crop preset";
  } else if (form_has(form, "__cropPresetDelete")) {
    if (selected_crop_presets(tool_presets, form).empty())
      return "Select the crop presets to delete";
  }
  return std::nullopt;
}

bool crop_preset_dialog_can_confirm(const Json &tool_presets, const Json &form) {
  return !crop_preset_confirm_refusal(tool_presets, form);
}

} // namespace ui
