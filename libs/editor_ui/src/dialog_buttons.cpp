/*
 * Plans, draws and answers the row of buttons at the bottom of a dialog. A plan is built from the
 * dialog kind, the form and a few facts, then drawn in the platform's order; a click is turned
 * into an answer through the button's role. Enter is considered only if no click gave an answer.
 * Planning, ordering and answering make no ImGui calls, so only the row function depends on a live
 * frame. Its one lasting state is the window memory's set of dialogs already shown.
 */
#include "editor_ui/dialog_buttons.hpp"

#include "editor_ui/theme.hpp"
#include "editor_ui/widgets.hpp"
#include "editor_ui/window_memory.hpp"
#include "widget_draw.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

namespace ui {

using namespace detail;

namespace {

bool text_is(const nlohmann::json &form, std::string_view key, std::string_view value) {
  const auto it = form.find(key);
  return it != form.end() && it->is_string() && it->get_ref<const std::string &>() == value;
}

bool bool_is_true(const nlohmann::json &form, std::string_view key) {
  const auto it = form.find(key);
  return it != form.end() && it->is_boolean() && it->get<bool>();
}

// The first matching marker decides, so a form with both "__deleteLayer" and "__export" is
// labelled "Delete". A new document ignores the markers altogether.
std::string primary_label(DialogKind kind, const nlohmann::json &form) {
  if (kind == DialogKind::NewDocument)
    return "Create";
  if (form_has(form, "__deleteLayer"))
    return "Delete";
  if (form_has(form, "__diskChanged"))
    return "Replace";
  if (form_has(form, "__export"))
    return "Export";
  if (form_has(form, "__web"))
    return "Save…";
  if (form_has(form, "__print"))
    return "Print";
  return "OK";
}

// A missing "kind" counts as a layer mask; only an explicit "vector" falls back to the ordinary
// pair of buttons.
bool is_layer_mask_prompt(const nlohmann::json &form) {
  return form_has(form, "__maskTrash") && !text_is(form, "kind", "vector");
}

bool is_filter_rasterize_prompt(const nlohmann::json &form) {
  return form_has(form, "__rasterize") && form_has(form, "filter");
}

} // namespace

DialogButtonPlan dialog_button_plan(DialogKind kind, const nlohmann::json &form,
                                    const DialogButtonFacts &facts) {
  DialogButtonPlan plan;
  if (kind == DialogKind::About || kind == DialogKind::Message) {
    // Such a box has nothing to confirm: its OK has the Primary role for its looks, but this flag
    // makes a click or Enter give Dismissed.
    plan.closes_only = true;
    plan.buttons.push_back({"OK", 84, ButtonRole::Primary, true, ""});
    return plan;
  }
  plan.primary_enabled = facts.primary_allowed;
  // Holding Alt turns Cancel into Reset when the filter has something to reset. This is tested
  // before the dialog kind, so Reset also takes precedence over "Close".
  plan.cancel_resets = facts.alt_held && facts.filter_can_reset;
  const std::string cancel = plan.cancel_resets                ? "Reset"
                             : kind == DialogKind::NewDocument ? "Close"
                                                               : "Cancel";
  const DialogButton primary{primary_label(kind, form), 84, ButtonRole::Primary,
                             plan.primary_enabled, ""};
  const DialogButton cancel_button{cancel, 84, ButtonRole::Cancel, true, ""};
  if (kind == DialogKind::Form && text_is(form, "__prefsui", "prefs")) {
    // Apply has its own enabling fact, so it can be greyed out while OK is available, and the
    // reverse.
    plan.buttons = {
        primary, cancel_button, {"Apply", 84, ButtonRole::Apply, facts.prefs_can_apply, ""}};
  } else if (is_layer_mask_prompt(form)) {
    // This "Apply" has the Primary role, so clicking it confirms and closes, unlike the
    // preferences button of the same label. Apply and Delete both confirm on a click; the choice
    // text tells them apart.
    plan.buttons = {{"Apply", 84, ButtonRole::Primary, bool_is_true(form, "canApply"), "apply"},
                    cancel_button,
                    {"Delete", 84, ButtonRole::SecondConfirm, true, "delete"}};
  } else if (is_filter_rasterize_prompt(form)) {
    plan.buttons = {{"Rasterize", 84, ButtonRole::Primary, true, "rasterize"}, cancel_button};
    if (bool_is_true(form, "smartObject"))
      plan.buttons.push_back(
          {"Convert to Smart Object", 160, ButtonRole::SecondConfirm, true, "smartObject"});
  } else {
    plan.buttons = {primary, cancel_button};
  }
  return plan;
}

// Returns indices into the plan, grouped by role and in plan order within a role. For Apply,
// Cancel, Delete in the mask prompt (0, 1, 2) the usual order is 0, 2, 1 and the Mac order 2, 1,
// 0. A role absent from either table would leave its button undrawn.
std::vector<std::size_t> button_draw_order(const std::vector<DialogButton> &buttons,
                                           bool mac_order) {
  static constexpr ButtonRole kUsual[] = {ButtonRole::Primary, ButtonRole::SecondConfirm,
                                          ButtonRole::Cancel, ButtonRole::Apply};
  static constexpr ButtonRole kMac[] = {ButtonRole::SecondConfirm, ButtonRole::Cancel,
                                        ButtonRole::Apply, ButtonRole::Primary};
  std::vector<std::size_t> order;
  for (const ButtonRole role : mac_order ? kMac : kUsual)
    for (std::size_t i = 0; i < buttons.size(); ++i)
      if (buttons[i].role == role)
        order.push_back(i);
  return order;
}

ButtonRowAnswer answer_click(const DialogButtonPlan &plan, const DialogButton &button,
                             nlohmann::json &work_form) {
  ButtonRowAnswer answer;
  if (plan.closes_only) {
    answer.result = DialogResult::Dismissed;
    return answer;
  }
  switch (button.role) {
  case ButtonRole::Primary:
  case ButtonRole::SecondConfirm:
    // An empty choice leaves any "choice" already in the work form as it is.
    if (!button.choice.empty())
      work_form["choice"] = button.choice;
    answer.result = DialogResult::Confirmed;
    break;
  case ButtonRole::Cancel:
    // The result remains Undecided in this case; only the reset flag tells the caller what
    // happened.
    if (plan.cancel_resets)
      answer.reset = true; // the dialog stays open with its defaults
    else
      answer.result = DialogResult::Dismissed;
    break;
  case ButtonRole::Apply:
    answer.apply = true;
    break;
  }
  return answer;
}

DialogResult answer_enter(const DialogButtonPlan &plan, const EnterState &enter) {
  if (!enter.enter_pressed || !enter.enter_allowed)
    return DialogResult::Undecided;
  // The Enter that opened an About or Message box must not close it again at once.
  if (plan.closes_only)
    return enter.shown_before ? DialogResult::Dismissed : DialogResult::Undecided;
  if (!plan.primary_enabled)
    return DialogResult::Undecided;
  // While a field or another widget holds the keyboard, Enter belongs to it. Dialogs without
  // editable fields skip this test.
  if (enter.has_editable_fields && (enter.field_being_edited || enter.widget_has_keyboard))
    return DialogResult::Undecided;
  return DialogResult::Confirmed;
}

// The plan is read from form, while a clicked button's choice goes into work_form.
ButtonRowAnswer dialog_button_row(const DialogButtonRowInput &in, const nlohmann::json &form,
                                  nlohmann::json &work_form) {
  const DialogButtonPlan plan = dialog_button_plan(in.kind, form, in.facts);
#ifdef __APPLE__
  constexpr bool mac_order = true;
#else
  constexpr bool mac_order = false;
#endif
  ButtonRowAnswer answer;
  bool first = true;
  for (const std::size_t i : button_draw_order(plan.buttons, mac_order)) {
    const DialogButton &button = plan.buttons[i];
    if (!first)
      ImGui::SameLine();
    first = false;
    ImGui::BeginDisabled(!button.enabled);
    const Response r = button.role == ButtonRole::Primary
                           ? primary_dialog_button(button.label, button.min_width)
                           : plain_dialog_button(button.label, button.min_width);
    ImGui::EndDisabled();
    if (r.clicked && button.enabled)
      answer = answer_click(plan, button, work_form);
  }
  WindowMemory &memory = window_memory();
  // Insertion succeeds only the first time an ID is seen, so this is false on a dialog's first
  // frame and true afterwards. It runs even when a button was clicked, which keeps the record
  // complete.
  const bool shown_before = !memory.dialogs_shown.insert(in.dialog_id).second;
  // A click that applied or reset leaves the result Undecided too, so both flags are tested to
  // stop Enter from adding a confirmation in the same frame.
  if (answer.result == DialogResult::Undecided && !answer.apply && !answer.reset) {
    EnterState enter;
    enter.enter_pressed = key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter);
    enter.enter_allowed = in.enter_allowed;
    enter.shown_before = shown_before;
    enter.has_editable_fields = in.has_editable_fields;
    enter.field_being_edited = in.field_being_edited;
    enter.widget_has_keyboard = ImGui::GetActiveID() != 0;
    answer.result = answer_enter(plan, enter);
  }
  return answer;
}

} // namespace ui
