#include "app/pending_dialogs.hpp"

#include "app/editor_app.hpp"

#include "editor_ui/color_picker_model.hpp"
#include "engine/run_command.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace app {

namespace {

using nlohmann::json;

constexpr const char *kPickColor = "__pickColor";
constexpr const char *kPickFor = "__pickFor";

void remove_dialog(PendingDialogs &dialogs, std::uint64_t id) {
  std::erase_if(dialogs.stack, [id](const PendingDialog &d) { return d.id == id; });
}

// The picked colour goes into the field of the dialog the picker was opened for, when that
// dialog is still open.
void write_back_color(PendingDialogs &dialogs, const json &picker) {
  const auto target = picker.find(kPickFor);
  const auto color = picker.find("color");
  if (target == picker.end() || !target->is_object() || color == picker.end() ||
      !color->is_string() || !ui::parse_hex_color(color->get<std::string>()))
    return;
  const auto owner = target->find("dialog");
  const auto field = target->find("field");
  if (owner == target->end() || !owner->is_number_unsigned() || field == target->end() ||
      !field->is_string())
    return;
  if (PendingDialog *dialog = find_dialog(dialogs, owner->get<std::uint64_t>());
      dialog && dialog->form.json().is_object())
    dialog->form.json()[field->get<std::string>()] = *color;
}

} // namespace

std::uint64_t open_dialog(PendingDialogs &dialogs, ui::DialogKind kind, std::string title,
                          json form) {
  PendingDialog dialog;
  dialog.id = dialogs.next_id++;
  dialog.kind = kind;
  dialog.title = std::move(title);
  if (!form.is_object())
    form = json::object();
  dialog.opening_form = doc::JsonValue(form);
  dialog.form = doc::JsonValue(std::move(form));
  dialogs.stack.push_back(std::move(dialog));
  return dialogs.stack.back().id;
}

PendingDialog *find_dialog(PendingDialogs &dialogs, std::uint64_t id) {
  const auto found = std::find_if(dialogs.stack.begin(), dialogs.stack.end(),
                                  [id](const PendingDialog &d) { return d.id == id; });
  return found == dialogs.stack.end() ? nullptr : &*found;
}

std::optional<std::uint64_t> open_requested_color_picker(PendingDialogs &dialogs,
                                                         std::uint64_t id) {
  PendingDialog *dialog = find_dialog(dialogs, id);
  if (!dialog || !dialog->form.json().is_object() || !dialog->form.json().contains(kPickColor))
    return std::nullopt;
  json &form = dialog->form.json();
  const json request = form[kPickColor];
  form.erase(kPickColor);
  if (!request.is_object() || !request.contains("field") || !request["field"].is_string())
    return std::nullopt;
  const std::string field = request["field"].get<std::string>();
  const auto current = form.find(field);
  const std::string color = current != form.end() && current->is_string() &&
                                    ui::parse_hex_color(current->get<std::string>())
                                ? current->get<std::string>()
                                : std::string("#000000");
  std::string title = "Color Picker";
  if (const auto t = request.find("title"); t != request.end() && t->is_string())
    title = t->get<std::string>();
  json picker = {{"__colorPicker", true},
                 {"color", color},
                 {"__orig", color},
                 {"__webOnly", dialogs.only_web_colors},
                 {kPickFor, {{"dialog", id}, {"field", field}}}};
  return open_dialog(dialogs, ui::DialogKind::Form, std::move(title), std::move(picker));
}

json command_params(const json &form) {
  json params = json::object();
  if (!form.is_object())
    return params;
  for (const auto &[key, value] : form.items())
    if (!key.starts_with("__"))
      params[key] = value;
  return params;
}

void settle_dialog(EditorApp &app, std::uint64_t id, ui::DialogResult result, bool keep_open) {
  PendingDialogs &dialogs = app.pending_dialogs;
  PendingDialog *dialog = find_dialog(dialogs, id);
  if (!dialog || (result == ui::DialogResult::Undecided && !keep_open))
    return;
  const json form = dialog->form.json();
  const bool apply = result == ui::DialogResult::Confirmed || keep_open;
  if (apply && form.contains(kPickFor)) {
    write_back_color(dialogs, form);
  } else if (apply) {
    const auto command = form.find("__command");
    if (command != form.end() && command->is_string()) {
      auto ran = engine::run_command(app.engine, command->get<std::string>(), command_params(form));
      if (!ran) {
        app.status_message = ran.error().display();
        app.status_is_error = true;
        return;
      }
    }
  }
  if (!keep_open)
    remove_dialog(dialogs, id);
}

} // namespace app
