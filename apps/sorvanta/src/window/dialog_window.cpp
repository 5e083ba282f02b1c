/*
 * Draws the topmost pending dialog once per frame and carries its state over to the next. Each
 * frame copies the stored form, builds an environment of data and callbacks from the editor, lets
 * the dialog body edit the copy, stores it back and only then opens a colour picker or settles the
 * result. Dialogs lower in the stack are not drawn. The environment holds pointers to locals of
 * the draw function and to the app, so it must not be kept beyond the frame.
 */
#include "dialog_window.hpp"
#include "monitor_report.hpp"

#include "app/dialog_commits.hpp"
#include "app/web_address.hpp"

#include "editor_ui/window_memory.hpp"
#include "engine/presets_startup.hpp"
#include "engine/run_command.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include <utility>

namespace app {

namespace {

using nlohmann::json;

std::vector<ui::PatternChoice> active_patterns(const EditorApp &app) {
  std::vector<ui::PatternChoice> out;
  const auto &engine = app.engine;
  // The active index is checked against the list before use, so a stale one gives no patterns
  // instead of reading past the end.
  if (!engine.active_document || *engine.active_document >= engine.documents.size())
    return out;
  for (const auto &pattern : engine.documents[*engine.active_document].state->patterns)
    out.push_back({pattern.id, pattern.name});
  return out;
}

std::vector<std::string> brush_preset_names(const EditorApp &app) {
  std::vector<std::string> out;
  if (!app.engine.presets)
    return out;
  const json &presets = app.engine.presets->brushes.presets.json();
  // Presets without a string name are skipped, so a position in the result may differ from the
  // position in the preset list.
  if (presets.is_array())
    for (const json &preset : presets)
      if (const auto name = preset.find("name");
          preset.is_object() && name != preset.end() && name->is_string())
        out.push_back(name->get<std::string>());
  return out;
}

// A form's own state without its view keys, for telling an edited form from its opening one.
json without_view_keys(const json &form) {
  json out = form;
  if (out.is_object())
    for (const char *key : {"__pickColor", "__mode", "__hsv", "__lab"})
      out.erase(key);
  return out;
}

// The current tool's brush settings, asked of the engine only for the dialog that previews them
// (New Brush Preset); null when the engine gives none.
json current_brush_for(EditorApp &app, const json &form) {
  if (ui::select_form_body(form) != ui::FormBody::NewBrushPreset)
    return nullptr;
  auto brush = engine::run_command(app.engine, "brush.get", json::object());
  if (!brush || !brush->value.json().is_object())
    return nullptr;
  return brush->value.json();
}

int tab_step() {
  // IsKeyPressed repeats by default, so holding Tab keeps stepping through the fields.
  if (!ImGui::IsKeyPressed(ImGui::GetIO().KeyMap[ImGuiKey_Tab]))
    return 0;
  return ImGui::GetIO().KeyShift ? -1 : 1;
}

void place_window(const PendingDialog &dialog) {
  if (dialog.position) {
    ImGui::SetNextWindowPos(ImVec2((*dialog.position)[0], (*dialog.position)[1]));
    return;
  }
  const ImGuiViewport *viewport = ImGui::GetMainViewport();
  // The pivot of one half puts the window's middle on the viewport's centre. Applied every frame,
  // it keeps the dialog centred while auto-resize changes its size.
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
}

} // namespace

ui::GpuInfo gpu_info_of(const GpuStatus &status) {
  ui::GpuInfo info;
  info.adapter = status.adapter_name;
  info.backend = status.adapter_backend;
  info.device_type = status.device_type;
  info.driver = status.driver;
  info.preference = status.preference;
  info.selected = status.selected;
  info.fallback = status.fallback;
  info.canvas = status.compositor;
  info.lost = status.lost;
  info.present = status.renderer;
  return info;
}

ui::DialogEnvironment dialog_environment(EditorApp &app, const PendingDialog &dialog,
                                         const json &shown_form, const ui::GpuInfo &gpu) {
  ui::DialogEnvironment env;
  // Only the address is stored, which is why the caller owns `gpu` until the body is drawn.
  env.system_info.gpu_info = &gpu;
  describe_monitors(app, env.system_info);
  for (const auto &entry : app.engine.documents)
    env.document_names.push_back(entry.state->name);
  if (app.engine.active_document && *app.engine.active_document < app.engine.documents.size())
    env.active_document = app.engine.documents[*app.engine.active_document].state;
  env.patterns = active_patterns(app);
  env.brush_preset_names = brush_preset_names(app);
  env.open_url = [](const std::string &address) { (void)open_web_address(address); };
  env.only_web_colors = &app.pending_dialogs.only_web_colors;
  env.monitor_status_line = monitor_status_line(app);
  env.set_clipboard = [](const std::string &text) { ImGui::SetClipboardText(text.c_str()); };
  env.screen_color_pick =
      screen_pick_hooks(app.screen_picker, static_cast<bool>(app.services.screen_color_picker));
  EditorApp *target = &app;
  // The form comes by reference, so `__addSwatch` is removed from the caller's form as well as
  // from the remembered state.
  env.store_color_picker_state = [target](json &form) {
    if (form.is_object())
      form.erase("__addSwatch");
    target->pending_dialogs.color_picker_state = doc::JsonValue(form);
  };
  const engine::Engine *engine = &app.engine;
  // confirm_refusal yields something when the form is refused, so the answer is inverted here.
  env.confirm_allowed = [engine](const json &form) { return !confirm_refusal(*engine, form); };
  // Both sides of the comparisons lose their view keys: switching only `__mode` in a form does not
  // count as an edit. The callbacks hold copies, so storing a new form in the dialog does not
  // affect them.
  const json opening = without_view_keys(dialog.opening_form.json());
  env.filter_can_reset = [opening](const json &form) { return without_view_keys(form) != opening; };
  // This is the form as the frame began, so an edit made by the body during this frame enables
  // Apply on the next one.
  const json shown = without_view_keys(shown_form);
  env.prefs_can_apply = [shown, opening] { return shown != opening; };
  return env;
}

void draw_pending_dialog(EditorApp &app) {
  PendingDialogs &dialogs = app.pending_dialogs;
  if (dialogs.stack.empty())
    return;
  // This reference is last used before the colour picker and settling calls below, which may
  // change the stack. From there on the dialog is addressed by its id.
  PendingDialog &dialog = dialogs.stack.back();
  const std::uint64_t id = dialog.id;
  const json form = dialog.form.json();
  // Opening Color Settings re-reads the display profiles at once, so its note is current.
  if (!std::exchange(dialog.drawn, true) && ui::is_color_settings_command(form))
    app.monitor.reread_forced = true;
  // The body reads `form`, which stays as the frame began, and writes its edits to `work`.
  json work = form;
  const ui::GpuInfo gpu = gpu_info_of(app.gpu_status);
  ui::DialogEnvironment env = dialog_environment(app, dialog, form, gpu);
  // The environment points at this local, so it is declared at function level to outlive the body.
  // A null result leaves the pointer unset.
  const json brush = current_brush_for(app, form);
  if (!brush.is_null())
    env.current_brush = &brush;

  ui::DialogBodyContext ctx;
  ctx.kind = dialog.kind;
  ctx.form = &form;
  ctx.work_form = &work;
  ctx.title = dialog.title;
  ctx.enter_allowed = true;
  ctx.tab_step = tab_step();
  ctx.dialog_id = id;
  // Hashing the id gives the drag area the same ImGui ID on every frame, so a drag is not lost
  // midway, and a different one for another dialog.
  ctx.drag_id_source = ImHashData(&id, sizeof id);
  ctx.host_token = &dialog; // the hosted bodies are told which pending dialog they draw
  // The tab stops are known only after a body has run, so this is the answer of the previous
  // frame, stored further down.
  ctx.has_editable_fields = dialog.had_text_fields;
  // Not read before the body: a single-line field lets go of the keyboard on the Enter that
  // confirms, and a field still holding it after the body (multi-line text) is seen by the
  // button row itself.
  ctx.field_being_edited = false;
  ctx.env = &env;

  place_window(dialog);
  // ImGui keeps window state by name; the id in it stops one dialog from taking over the state of
  // another.
  const std::string name = fmt::format("##pending-dialog-{}", id);
  ImGui::Begin(name.c_str(), nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoMove);
  (void)ui::dialog_body(ctx);
  // ImGui answers for the current window, so this must come before End. A window at (400, 300)
  // dragged by (12, -5) is stored as (412, 295) and placed there on the next frame.
  const ImVec2 at = ImGui::GetWindowPos();
  ImGui::End();

  // Centred until its title is first dragged.
  if (ctx.drag_delta_out[0] != 0 || ctx.drag_delta_out[1] != 0)
    dialog.position = {at.x + ctx.drag_delta_out[0], at.y + ctx.drag_delta_out[1]};
  dialog.had_text_fields = !ui::window_memory().tab_stops.empty();
  // Settling receives only the id, so the edited form has to be in the stack before it. Reset wins
  // over edits made in the same frame.
  dialog.form = doc::JsonValue(ctx.reset_clicked ? dialog.opening_form.json() : std::move(work));
  // Closing overrides any result the buttons gave in this frame.
  if (ctx.close_out)
    ctx.result = ui::DialogResult::Dismissed;
  // A dialog that has just opened a colour picker is not settled in this frame; neither Apply nor
  // a result is acted on.
  if (open_requested_color_picker(dialogs, id))
    return;
  // Apply goes first, so a result given in the same frame is handled after it.
  if (ctx.apply_clicked)
    settle_dialog(app, id, ui::DialogResult::Undecided, true);
  settle_dialog(app, id, ctx.result);
}

} // namespace app
