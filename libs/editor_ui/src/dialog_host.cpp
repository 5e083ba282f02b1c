/*
 * Draws one dialog per frame from a DialogBodyContext: a title row with a drag area and a close
 * button, a body picked by the dialog kind and the form's content, then in most cases a row of
 * buttons. dialog_body runs this sequence and returns the screen rectangle the dialog takes up.
 * Answers travel back through the context, where the helpers set the result, close, drag, apply
 * and reset fields. Tab stops are gathered in the shared window memory while the body is drawn, so
 * dialog_tab_cycle has to run after the body and before the buttons.
 */
#include "editor_ui/dialog_host.hpp"

#include "editor_ui/about_box.hpp"
#include "editor_ui/access_tree.hpp"
#include "editor_ui/common_controls.hpp"
#include "editor_ui/dialog_bodies.hpp"
#include "editor_ui/dialog_buttons.hpp"
#include "editor_ui/fonts.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/translate.hpp"
#include "editor_ui/window_memory.hpp"
#include "widget_draw.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

namespace ui {

using namespace detail;

namespace {

// Lays out the title first, then places the drag area and the close button around its rectangle by
// moving the cursor by hand. At the end the cursor returns to the left edge, below whichever of
// title and button reaches lower.
void title_row(DialogBodyContext &ctx) {
  const std::string title(tr(ctx.title));
  ctx.sizing_pass_out = ImGui::GetCurrentWindow()->Appearing;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float right =
      ImGui::GetWindowPos().x + ImGui::GetWindowWidth() - ImGui::GetStyle().WindowPadding.x;
  ImGui::PushFont(ui_font(FontFamily::Semibold, 15.0f));
  // The colour picker gets an empty strip 22 high across the full width instead of a text item.
  // Its title is painted over the strip through the draw list, so the length of the title has no
  // effect on the layout.
  if (is_color_picker_dialog(*ctx.work_form))
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 22));
  else
    ImGui::TextUnformatted(title.c_str());
  ImGui::PopFont();
  // Has to be read before the drag button is submitted, because ImGui keeps the rectangle of the
  // last item alone.
  const ImVec2 label_min = ImGui::GetItemRectMin();
  const ImVec2 label_max = ImGui::GetItemRectMax();
  if (is_color_picker_dialog(*ctx.work_form)) {
    const ImVec2 at(label_min.x, label_min.y + 11 - ImGui::GetFontSize() / 2);
    ImGui::GetWindowDrawList()->AddText(ui_font(FontFamily::Semibold, 15.0f),
                                        ui_font_draw_size(ui_font(FontFamily::Semibold, 15.0f)), at,
                                        im_color(theme_palette().text), title.c_str());
  }
  const float centre_y = (label_min.y + label_max.y) / 2;
  // The drag area ends 20 points short of the right edge, so it never covers the close button.
  const ImVec2 drag_min(label_min.x - 7, label_min.y - 7);
  // ImGui does not accept an invisible button of zero width, so the area stays at least 1 wide
  // even when the window is very narrow.
  const ImVec2 drag_max(std::max(drag_min.x + 1, right - 20), label_max.y + 4);
  ImGui::SetCursorScreenPos(drag_min);
  ImGui::PushID(static_cast<int>(ctx.drag_id_source));
  ImGui::InvisibleButton("##dialog-title-drag",
                         ImVec2(drag_max.x - drag_min.x, drag_max.y - drag_min.y));
  ImGui::PopID();
  // A threshold of 0 lets the drag start at once instead of after ImGui's usual few pixels. The
  // delta is this frame's movement, not the distance since the press, so the caller has to add it
  // up.
  if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f)) {
    ctx.drag_delta_out[0] = ImGui::GetIO().MouseDelta.x;
    ctx.drag_delta_out[1] = ImGui::GetIO().MouseDelta.y;
  }
  // The button is 20 by 20, so 20 left of the edge and 10 above the centre puts it flush right and
  // level with the title.
  ImGui::SetCursorScreenPos(ImVec2(right - 20, centre_y - 10));
  const Response close = take_access_click(icon_button("##dialog-close", "x", 20, 10, "Close"));
  report_last_item(AccessRole::Button, "Close", close);
  if (close.clicked)
    ctx.close_out = true;
  ImGui::SetCursorScreenPos(ImVec2(start.x, std::max(label_max.y, centre_y + 10)));
  ImGui::Dummy(ImVec2(0, 4));
  themed_separator();
  ImGui::Dummy(ImVec2(0, 8));
}

void message_body(const nlohmann::json &form) {
  const auto it = form.find("message");
  // A form without a "message", or with one that is not a string, still shows a text: the
  // translated "Error".
  const std::string text(tr(it != form.end() && it->is_string()
                                ? std::string_view(it->get_ref<const std::string &>())
                                : std::string_view("Error")));
  // The text goes through "%s" so that a percent sign in a message is shown and not read as a
  // format.
  ImGui::TextWrapped("%s", text.c_str());
}

// Bodies edit the working form in place. The colour picker and the new brush preset return their
// own result; the other cases leave ctx.result alone, to be decided by the button row.
void form_body(DialogBodyContext &ctx) {
  nlohmann::json &form = *ctx.work_form;
  // Stands in when the context has no environment, so the cases below can read env without a null
  // check.
  const DialogEnvironment empty_env;
  const DialogEnvironment &env = ctx.env ? *ctx.env : empty_env;
  switch (select_form_body(form)) {
  case FormBody::Fill:
    fill_dialog(form, env.patterns);
    break;
  case FormBody::PatternFill:
    pattern_fill_dialog(form, env.patterns);
    break;
  case FormBody::Stroke:
    stroke_dialog(form);
    break;
  case FormBody::InsertStop:
    insert_stop_dialog(form);
    break;
  case FormBody::NewLayer:
    new_layer_dialog(form, ctx.sizing_pass_out);
    break;
  case FormBody::Rasterize:
    rasterize_prompt(form);
    break;
  case FormBody::MaskTrash:
    mask_trash_prompt(form);
    break;
  case FormBody::DeleteLayer:
    delete_layer_prompt(form);
    break;
  case FormBody::DiskChanged:
    disk_changed_prompt(form);
    break;
  case FormBody::DuplicateLayer:
    duplicate_layer_dialog(form, env.document_names);
    break;
  case FormBody::ResetAllTools:
    reset_all_tools_prompt();
    break;
  // Hosted bodies are optional callbacks. Without one the dialog keeps its title and buttons
  // around an empty body.
  case FormBody::LoadStack:
    if (env.hosted_bodies.load_stack)
      env.hosted_bodies.load_stack(form, ctx.host_token);
    break;
  case FormBody::CropPreset:
    if (env.hosted_bodies.crop_preset)
      env.hosted_bodies.crop_preset(form);
    break;
  case FormBody::WebOrPrint:
    pending_dialog_windows(form, ctx.host_token, env.hosted_bodies.web_or_print);
    break;
  case FormBody::NewBrushPreset:
    ctx.result = new_brush_preset_dialog(form, env, ctx.enter_allowed, ctx.dialog_id);
    break;
  case FormBody::ColorPicker:
    // The picker's state is handed back in every frame it is drawn, whatever the result, so the
    // store also follows edits that are cancelled later.
    ctx.result = color_picker_dialog_frame(form, env, ctx.dialog_id);
    if (env.store_color_picker_state)
      env.store_color_picker_state(form);
    if (const auto web = form.find("__webOnly");
        web != form.end() && web->is_boolean() && env.only_web_colors)
      *env.only_web_colors = web->get<bool>();
    break;
  case FormBody::Filter:
    // The filter bodies are the filter dialogs'; Color Settings gets its monitor note first.
    if (is_color_settings_command(form))
      form["__note"] = env.monitor_status_line;
    break;
  case FormBody::Export:
    export_dialog_frame(form, env);
    break;
  case FormBody::NewGuide:
    new_guide_dialog(form);
    break;
  default:
    // Bodies of the other panels' dialogs are drawn by their own subsystems.
    break;
  }
}

void button_row(DialogBodyContext &ctx, const nlohmann::json &form) {
  const nlohmann::json &work = *ctx.work_form;
  DialogButtonRowInput in;
  in.kind = ctx.kind;
  in.dialog_id = ctx.dialog_id;
  in.enter_allowed = ctx.enter_allowed;
  in.has_editable_fields = ctx.has_editable_fields;
  in.field_being_edited = ctx.field_being_edited;
  in.facts.alt_held = ImGui::GetIO().KeyAlt;
  if (ctx.env) {
    const DialogEnvironment &env = *ctx.env;
    // The defaults differ when a callback is not set: the primary button is allowed, while reset
    // and apply are not.
    in.facts.primary_allowed = !env.confirm_allowed || env.confirm_allowed(work);
    in.facts.filter_can_reset = env.filter_can_reset && env.filter_can_reset(work);
    in.facts.prefs_can_apply = env.prefs_can_apply && env.prefs_can_apply();
  }
  const ButtonRowAnswer answer = dialog_button_row(in, form, *ctx.work_form);
  // A result already in the context survives a frame in which no button was used. The apply and
  // reset flags are overwritten each time.
  if (answer.result != DialogResult::Undecided)
    ctx.result = answer.result;
  ctx.apply_clicked = answer.apply;
  ctx.reset_clicked = answer.reset;
}

} // namespace

Rect dialog_body(DialogBodyContext &ctx) {
  const nlohmann::json empty = nlohmann::json::object();
  const nlohmann::json &form = ctx.form ? *ctx.form : empty;
  nlohmann::json scratch = form;
  if (!ctx.work_form)
    ctx.work_form = &scratch;
  const ImVec2 viewport = ImGui::GetMainViewport()->Size;
  const DialogWidth width = dialog_width(
      {ctx.kind, ctx.use_ui_width, ImGui::GetContentRegionAvail().x,
       ImGui::GetContentRegionAvail().y, viewport.x, ctx.fill_available, ctx.fixed_488},
      form, *ctx.work_form);
  // The group makes the whole dialog count as one item, which is how its final rectangle can be
  // read after EndGroup.
  ImGui::BeginGroup();
  // An item without height keeps the group at min_width even if the contents are narrower.
  ImGui::Dummy(ImVec2(width.min_width, 0));
  ImGui::PushItemWidth(width.max_width);
  title_row(ctx);
  WindowMemory &memory = window_memory();
  // Cleared after the title row, so anything registered there stays out of the tab order.
  memory.tab_stops.clear();
  memory.collect_tab_stops = true;
  const DialogEnvironment empty_env;
  switch (ctx.kind) {
  case DialogKind::About:
    about_box(*ctx.work_form, ctx.env ? *ctx.env : empty_env);
    break;
  case DialogKind::Message:
    message_body(*ctx.work_form);
    break;
  case DialogKind::Form:
    form_body(ctx);
    break;
  case DialogKind::NewDocument:
  case DialogKind::LayerStyle:
    break; // drawn by the New Document and Layer Style subsystems
  }
  dialog_tab_cycle(ctx.tab_step);
  // Chosen again from the working form, since the body has just had the chance to change it.
  const FormBody body = select_form_body(*ctx.work_form);
  if (body == FormBody::ColorPicker) {
    // The picker gets no button row here, so Enter is handled directly. Testing for Undecided
    // keeps Enter from overriding an answer the body gave in the same frame.
    if (ctx.enter_allowed && ctx.result == DialogResult::Undecided && key_pressed(ImGuiKey_Enter))
      ctx.result = DialogResult::Confirmed;
  } else if (body != FormBody::GuideLayout && body != FormBody::NewBrushPreset) {
    ImGui::Dummy(ImVec2(0, 8));
    button_row(ctx, form);
  }
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  const ImGuiStyle &style = ImGui::GetStyle();
  // The margin is twice the larger window padding plus 2, applied on all four sides. With a
  // padding of 12 by 10 the rectangle grows by 26 each way.
  const float grow = std::max(style.WindowPadding.x * 2, style.WindowPadding.y * 2) + 2;
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return {a.x - grow, a.y - grow, b.x + grow, b.y + grow};
}

// Turns a tab step into a focus request for the widget that should take the keyboard next. Without
// a target an earlier request is left as it is, and the return value is empty.
std::optional<unsigned> dialog_tab_cycle(int tab_step) {
  WindowMemory &memory = window_memory();
  // Switched off first, so that widgets drawn afterwards, such as the button row, do not join the
  // list.
  memory.collect_tab_stops = false;
  std::optional<unsigned> focused;
  // A text field has the keyboard while it is being edited, that is while it is active.
  if (const ImGuiID active = ImGui::GetActiveID(); active != 0)
    focused = active;
  const auto target = tab_cycle_target(memory.tab_stops, focused, tab_step);
  if (target)
    memory.focus_request = *target;
  return target;
}

} // namespace ui
