/*
 * Maps the `ui.` method names of the control channel to handlers that act on the editor window.
 * handle_window_method looks a name up in a table and returns nothing for an unknown one, which
 * the caller can tell apart from a refusal. The handlers here read loosely typed parameters
 * through shared helpers and wrap their results as ok or error replies. The dialog handlers work
 * on app.pending_dialogs: opening returns an id, and set, apply, confirm and cancel must pass that
 * id back.
 */
#include "app/control_window_methods.hpp"

#include "app/command_entry.hpp"
#include "app/control_input.hpp"
#include "app/control_inspect.hpp"
#include "app/control_menu.hpp"
#include "app/control_params.hpp"
#include "app/control_pointer.hpp"
#include "app/control_screenshot.hpp"
#include "app/editor_app.hpp"
#include "window/dialog_window.hpp"

#include "editor_ui/gpu_status.hpp"
#include "engine/engine.hpp"
#include "engine/script_events.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace app {

using Json = nlohmann::json;

namespace {

ControlOutcome ok(Json result) {
  return ControlReply{doc::JsonValue(control_ok(std::move(result)))};
}
ControlOutcome refuse(const std::string &text) {
  return ControlReply{doc::JsonValue(control_error(text))};
}
ControlOutcome reply(const CommandResult &result) {
  return result ? ok(*result) : refuse(result.error());
}

// The result points into `params` and is valid only as long as that object is unchanged. It is
// null for a missing key or a non-object, but a key holding JSON null gives a real pointer, so
// callers also test the type.
const Json *member(const Json &params, std::string_view key) {
  if (!params.is_object())
    return nullptr;
  const auto it = params.find(key);
  return it == params.end() ? nullptr : &*it;
}

// get_ref throws on a type mismatch, so the is_string test has to come before it.
bool is_text(const Json &params, std::string_view key, std::string_view text) {
  const Json *value = member(params, key);
  return value && value->is_string() && value->get_ref<const std::string &>() == text;
}

void repaint(EditorApp &app) {
  if (app.control_window.commands.repaint)
    app.control_window.commands.repaint();
}

// A missing or non-numeric value falls back without an error: a width of "900" in quotes resizes
// to 1280.
float size_param(const Json &params, std::string_view key, float fallback) {
  const Json *value = member(params, key);
  return value && value->is_number() ? value->get<float>() : fallback;
}

ControlOutcome focus(EditorApp &app) {
  if (app.control_window.commands.focus)
    app.control_window.commands.focus();
  repaint(app);
  return ok(nullptr);
}

ControlOutcome resize(EditorApp &app, const Json &params) {
  const float width = size_param(params, "width", 1280);
  const float height = size_param(params, "height", 800);
  if (app.control_window.commands.resize)
    app.control_window.commands.resize(width, height);
  repaint(app);
  return ok(nullptr);
}

// The canvas is composed on the CPU and shown as a texture, so there is no GPU device whose loss
// could be recorded; the reply still reports the GPU status as the inspection does.
ControlOutcome simulate_gpu_loss(EditorApp &app, const Json &params) {
  const Json *error = member(params, "error");
  // The is_boolean test guards the conversion of `*error`, which would throw for any other JSON
  // type.
  const bool was_active = simulate_gpu_canvas_loss(app, error && error->is_boolean() && *error);
  repaint(app);
  return ok(
      Json{{"gpuInfo", ui::gpu_info_json(gpu_info_of(app.gpu_status))}, {"wasActive", was_active}});
}

ControlOutcome open_window(EditorApp &app, const Json &params) {
  // Without a usable `document` the command applies to the document that is already active. With
  // one, the index is checked before the switch, and the switch stays in place even if the command
  // is then refused.
  if (const auto index = param_u64(params, "document")) {
    if (*index >= app.engine.documents.size())
      return refuse(fmt::format("no document {}", *index));
    (void)engine::set_active_document(app.engine, static_cast<std::size_t>(*index));
  }
  return reply(run_command(app, "window.newWindowForDocument", Json::object()));
}

// The window keeps no secondary document windows, so no id names one.
ControlOutcome close_window(const Json &params) {
  const auto id = param_u64(params, "window");
  if (!id)
    return refuse("missing `window`");
  return refuse(fmt::format("no window {}", *id));
}

ControlOutcome choose_context_item(const Json &params) {
  const Json *id = member(params, "id");
  if (!id || !id->is_string())
    return refuse("missing `id`");
  return refuse("no canvas context menu is open");
}

// Only the About box can be opened here. A missing or non-text `kind` becomes an empty name and is
// refused like any unknown one.
ControlOutcome open_dialog_kind(EditorApp &app, const Json &params) {
  const Json *kind = member(params, "kind");
  const std::string name = kind && kind->is_string() ? kind->get<std::string>() : "";
  if (name != "about" && name != "About")
    return refuse(fmt::format("unknown dialog kind `{}`", name));
  // `fields` supplies the initial form contents; anything but an object is ignored and the form
  // starts empty.
  Json form = Json::object();
  if (const Json *fields = member(params, "fields"); fields && fields->is_object())
    form = *fields;
  const auto id =
      open_dialog(app.pending_dialogs, ui::DialogKind::About, "About Sorvanta", std::move(form));
  repaint(app);
  return ok(Json{{"dialog", id}});
}

// Stores one value in a dialog's form without running anything; the form takes effect only when
// apply or confirm commits it.
ControlOutcome set_dialog_field(EditorApp &app, const Json &params) {
  if (is_text(params, "dialog", "discard"))
    return refuse("the unsaved-changes prompt has no fields; use `ui.dialog.confirm` with a "
                  "`choice`");
  const Json *field = member(params, "field");
  const auto id = param_u64(params, "dialog");
  const bool shell = is_text(params, "dialog", "shell");
  // A request that gets past this test and the shell refusal has an id, which is what allows `*id`
  // below.
  if (!field || !field->is_string() || (!shell && !id))
    return refuse("need `dialog` and `field`");
  if (shell)
    return refuse("no shell dialog is open");
  PendingDialog *dialog = find_dialog(app.pending_dialogs, *id);
  if (!dialog)
    return refuse(fmt::format("no dialog {}", *id));
  const Json *value = member(params, "value");
  // Assigning through the key adds a field that the form lacks, and a request without `value`
  // stores null.
  dialog->form.json()[field->get<std::string>()] = value ? *value : Json();
  repaint(app);
  return ok(nullptr);
}

// The command a confirmed form runs, for the command gate.
std::optional<std::pair<std::string, Json>> dialog_command_of(const PendingDialog &dialog) {
  const Json &form = dialog.form.json();
  const Json *command = member(form, "__command");
  if (!command || !command->is_string())
    return std::nullopt;
  // The whole form travels as the parameters, with `__command` still in it.
  return std::pair{command->get<std::string>(), form};
}

// Asks the automation check about the command this form would run, and returns its reason for
// refusing, if it gives one.
std::optional<std::string> gate_refusal(const EditorApp &app, const PendingDialog &dialog) {
  const auto command = dialog_command_of(dialog);
  if (!command || !app.services.automation_check)
    return std::nullopt;
  return app.services.automation_check(command->first, command->second);
}

// Apply commits the form and keeps the dialog open; confirm commits it as OK does and closes it
// (a refused commit leaves it open, as in the window).
ControlOutcome commit_dialog(EditorApp &app, const Json &params, bool apply) {
  const auto id = param_u64(params, "dialog");
  if (!id)
    return refuse("missing `dialog`");
  const PendingDialog *dialog = find_dialog(app.pending_dialogs, *id);
  if (!dialog)
    return refuse(fmt::format("no dialog {}", *id));
  // Asked before the commit, so a refused command has had no effect and the dialog is untouched.
  if (auto refused = gate_refusal(app, *dialog))
    return refuse(*refused);
  // An About box or an error message runs nothing.
  const bool runs_nothing =
      dialog->kind == ui::DialogKind::About || dialog->kind == ui::DialogKind::Message;
  // Stays in scope until the function returns, so it covers the commit and the closing of the
  // dialog.
  const engine::ScriptEventsOff no_script_events(app.engine);
  if (auto committed =
          runs_nothing ? std::expected<void, std::string>() : commit_pending_dialog(app, *id);
      !committed) {
    // The error is shown in the window's status as well as returned, and leaving here skips
    // settle_dialog.
    app.status_message = committed.error();
    app.status_is_error = true;
    return refuse(committed.error());
  }
  // Dismissed is right for a confirm too: the form was committed above, and only the closing is
  // left to do.
  if (!apply)
    settle_dialog(app, *id, ui::DialogResult::Dismissed);
  repaint(app);
  return ok(nullptr);
}

// The two word-valued targets are answered first, since param_u64 would otherwise report them
// merely as a missing `dialog`.
ControlOutcome apply_dialog(EditorApp &app, const Json &params) {
  if (is_text(params, "dialog", "shell"))
    return refuse("`ui.dialog.apply` is for Preferences; use `ui.dialog.confirm`");
  if (is_text(params, "dialog", "discard"))
    return refuse("the unsaved-changes prompt has no fields; use `ui.dialog.confirm` with a "
                  "`choice`");
  return commit_dialog(app, params, true);
}

ControlOutcome confirm_dialog(EditorApp &app, const Json &params) {
  if (is_text(params, "dialog", "shell"))
    return refuse("no shell dialog is open");
  if (is_text(params, "dialog", "discard"))
    return refuse("no unsaved-changes prompt is open");
  return commit_dialog(app, params, false);
}

ControlOutcome cancel_dialog(EditorApp &app, const Json &params) {
  if (is_text(params, "dialog", "discard"))
    return refuse("no unsaved-changes prompt is open");
  if (is_text(params, "dialog", "shell"))
    return refuse("no such dialog");
  const auto id = param_u64(params, "dialog");
  if (!id)
    return refuse("missing `dialog`");
  // Checked before settling, so an unknown id is refused instead of being answered with ok.
  if (!find_dialog(app.pending_dialogs, *id))
    return refuse(fmt::format("no dialog {}", *id));
  settle_dialog(app, *id, ui::DialogResult::Dismissed);
  repaint(app);
  return ok(nullptr);
}

using Method = ControlOutcome (*)(EditorApp &, const Json &);

// The size is written out and must follow the entries. One entry too many fails to compile, but a
// size that is too large leaves an empty name with a null function, and the server passes an empty
// name for a request without a text `method`, so that null would be called.
constexpr std::array<std::pair<std::string_view, Method>, 19> kMethods = {{
    {"ui.inspect", [](EditorApp &a, const Json &) { return ok(inspect_window_state(a)); }},
    {"ui.screenshot", request_screenshot},
    {"ui.key", control_key},
    {"ui.type", control_type},
    {"ui.move", control_move},
    {"ui.click", control_click},
    {"ui.pointer", control_pointer},
    {"ui.focus", [](EditorApp &a, const Json &) { return focus(a); }},
    {"ui.resize", resize},
    {"ui.window.open", open_window},
    {"ui.window.close", [](EditorApp &, const Json &p) { return close_window(p); }},
    {"ui.gpu.simulateLoss", simulate_gpu_loss},
    {"ui.menu.list", control_menu_list},
    {"ui.dialog.open", open_dialog_kind},
    {"ui.dialog.set", set_dialog_field},
    {"ui.dialog.apply", apply_dialog},
    {"ui.dialog.confirm", confirm_dialog},
    {"ui.dialog.cancel", cancel_dialog},
    {"ui.context.choose", [](EditorApp &, const Json &p) { return choose_context_item(p); }},
}};

} // namespace

// Names are compared whole and with case, and the first match runs.
std::optional<ControlOutcome> handle_window_method(EditorApp &app, const std::string &method,
                                                   const Json &params) {
  for (const auto &[name, run] : kMethods)
    if (name == method)
      return run(app, params);
  return std::nullopt;
}

} // namespace app
