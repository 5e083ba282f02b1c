/*
 * Keeps the stack of open dialogs and carries out their decisions. open_dialog adds one with its
 * JSON form; settle_dialog takes the result, commits through commit_pending_dialog and removes the
 * dialog unless it is to stay open or the commit failed. A colour picker is a dialog too: its form
 * names the dialog id and field it serves, and its commit writes the colour there in place of
 * running a command. Form keys that start with two underscores steer the dialogs and are left out
 * by command_params.
 */
#include "app/pending_dialogs.hpp"

#include "app/dialog_commits.hpp"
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

// A Color Picker opened for a Layer Style dialog must be decided before anything else commits.
bool layer_style_picker_pending(PendingDialogs &dialogs, std::uint64_t committing) {
  // The committing dialog is passed over, or a Layer Style picker could never be confirmed. A
  // picker whose owner is gone blocks nothing.
  for (const PendingDialog &picker : dialogs.stack) {
    const json &form = picker.form.json();
    if (picker.id == committing || !form.is_object() || !form.contains(kPickFor) ||
        !form[kPickFor].is_object())
      continue;
    const auto owner = form[kPickFor].find("dialog");
    if (owner == form[kPickFor].end() || !owner->is_number_unsigned())
      continue;
    const PendingDialog *target = find_dialog(dialogs, owner->get<std::uint64_t>());
    if (target && target->kind == ui::DialogKind::LayerStyle)
      return true;
  }
  return false;
}

} // namespace

std::uint64_t open_dialog(PendingDialogs &dialogs, ui::DialogKind kind, std::string title,
                          json form) {
  PendingDialog dialog;
  dialog.id = dialogs.next_id++;
  dialog.kind = kind;
  dialog.title = std::move(title);
  // Later steps look keys up by name, so anything but an object is replaced by an empty one.
  if (!form.is_object())
    form = json::object();
  // This copy has to come before the move below, which gives the contents of form away.
  dialog.opening_form = doc::JsonValue(form);
  dialog.form = doc::JsonValue(std::move(form));
  dialogs.stack.push_back(std::move(dialog));
  return dialogs.stack.back().id;
}

// The pointer leads into the stack, so opening or removing a dialog may invalidate it.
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
  // Copied because erase destroys the original. The key goes even when the request turns out
  // malformed, so a request is handled once.
  const json request = form[kPickColor];
  form.erase(kPickColor);
  if (!request.is_object() || !request.contains("field") || !request["field"].is_string())
    return std::nullopt;
  const std::string field = request["field"].get<std::string>();
  const auto current = form.find(field);
  // With a field that holds "#ff0000" the picker starts at that red; a missing or unreadable
  // colour starts it at black.
  const std::string color = current != form.end() && current->is_string() &&
                                    ui::parse_hex_color(current->get<std::string>())
                                ? current->get<std::string>()
                                : std::string("#000000");
  std::string title = "Color Picker";
  if (const auto t = request.find("title"); t != request.end() && t->is_string())
    title = t->get<std::string>();
  // The id is stored as an unsigned number, the one number type that the owner lookups above
  // accept.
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

std::expected<void, std::string> commit_pending_dialog(EditorApp &app, std::uint64_t id) {
  PendingDialogs &dialogs = app.pending_dialogs;
  const PendingDialog *dialog = find_dialog(dialogs, id);
  if (!dialog)
    return std::unexpected(std::string("the dialog is no longer open"));
  // Comes before the picker branch, so a pending Layer Style picker holds back the commit of other
  // pickers as well.
  if (layer_style_picker_pending(dialogs, id))
    return std::unexpected(std::string("confirm or cancel the Layer Style color picker first"));
  // A copy, so changes made to the stack or its forms from here on do not reach the values being
  // committed.
  const json form = dialog->form.json();
  if (form.contains(kPickFor)) {
    write_back_color(dialogs, form);
    return {};
  }
  const auto command = dialog_command(app.engine, form);
  if (!command)
    return std::unexpected(command.error());
  // A form may yield no command at all, which counts as success.
  if (!*command)
    return {};
  auto ran = engine::run_command(app.engine, (*command)->id, (*command)->params.json());
  if (!ran)
    return std::unexpected(ran.error().display());
  return {};
}

void settle_dialog(EditorApp &app, std::uint64_t id, ui::DialogResult result, bool keep_open) {
  PendingDialog *dialog = find_dialog(app.pending_dialogs, id);
  // keep_open commits without closing, so an undecided result still goes on when it is set.
  if (!dialog || (result == ui::DialogResult::Undecided && !keep_open))
    return;
  if (result == ui::DialogResult::Confirmed || keep_open) {
    // A failed commit returns before the removal, so the dialog stays open for another try.
    if (auto committed = commit_pending_dialog(app, id); !committed) {
      app.status_message = committed.error();
      app.status_is_error = true;
      // A New Guide dialog shows why above its fields.
      if (ui::new_guide_dialog_pending(dialog->form.json()))
        dialog->form.json()["__error"] = committed.error();
      return;
    }
  }
  // A cancelled dialog without keep_open gets here with nothing committed and is just removed.
  if (!keep_open)
    remove_dialog(app.pending_dialogs, id);
}

} // namespace app
