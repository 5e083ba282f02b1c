/*
 * Decides whether the load-stack form can be confirmed and, if not, which message tells the user
 * what is still needed.
 */
#include "editor_ui/load_stack_confirm.hpp"

#include "editor_ui/dialog_forms.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ui {
namespace {

using Json = nlohmann::json;

// A missing "use", or one that is not a string, counts as file mode.
bool folder_mode(const Json &form) {
  const auto use = form.find("use");
  return use != form.end() && use->is_string() && use->get_ref<const std::string &>() == "folder";
}

bool has_folder(const Json &form) {
  const auto folder = form.find("folder");
  return folder != form.end() && folder->is_string() &&
         !folder->get_ref<const std::string &>().empty();
}

// One string among the entries is enough; an empty array fails.
bool has_a_file(const Json &form) {
  const auto files = form.find("files");
  return files != form.end() && files->is_array() &&
         std::any_of(files->begin(), files->end(), [](const Json &f) { return f.is_string(); });
}

} // namespace

// An empty result means the form may be confirmed, which also holds for forms of other dialogs.
std::optional<std::string> load_stack_confirm_refusal(const Json &form) {
  if (!is_load_stack_dialog(form))
    return std::nullopt;
  if (folder_mode(form))
    return has_folder(form) ? std::nullopt : std::optional<std::string>("Choose a folder to load");
  return has_a_file(form) ? std::nullopt : std::optional<std::string>("Add the files to load");
}

bool can_confirm_load_stack(const Json &form) { return !load_stack_confirm_refusal(form); }

} // namespace ui
