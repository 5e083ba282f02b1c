#pragma once
// The button row at the foot of a pending dialog. Which buttons a dialog gets, their roles and
// whether they are enabled are worked out from the kind and the form by `dialog_button_plan`
// (pure, no window); `dialog_button_row` draws the plan, answers clicks and the Enter key, and
// writes a mask or rasterize prompt's "choice" into the working form before it confirms.
//
// Roles: 0 the primary button (confirms, drawn in the primary colours), 1 a second confirming
// choice ("Delete", "Convert to Smart Object"), 2 cancel ("Cancel", "Close" or "Reset"), 3 apply
// without closing (Preferences). Buttons stand in role order 0, 1, 2, 3, on macOS 1, 2, 3, 0.

#include "editor_ui/dialog_forms.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui {

enum class ButtonRole : std::uint8_t { Primary = 0, SecondConfirm = 1, Cancel = 2, Apply = 3 };

struct DialogButton {
  std::string label; // English; translated when drawn
  float min_width = 84;
  ButtonRole role = ButtonRole::Primary;
  bool enabled = true;
  // The "choice" written into the form before this button confirms, when not empty.
  std::string choice;
  friend bool operator==(const DialogButton &, const DialogButton &) = default;
};

// What the row needs to know beyond the form; the other dialogs' checks are theirs.
struct DialogButtonFacts {
  bool alt_held = false;
  bool filter_can_reset = false; // the form is a filter dialog that can be reset
  bool primary_allowed = true;   // a crop-preset or Load Files into Stack confirm check
  bool prefs_can_apply = false;
};

struct DialogButtonPlan {
  std::vector<DialogButton> buttons;
  bool closes_only = false;    // About and Message: the single OK closes the box
  bool primary_enabled = true; // the value the Enter rule uses
  bool cancel_resets = false;  // the cancel button resets a filter dialog instead
};

[[nodiscard]] DialogButtonPlan dialog_button_plan(DialogKind kind, const nlohmann::json &form,
                                                  const DialogButtonFacts &facts);

// Positions into `buttons` in the order they are drawn.
[[nodiscard]] std::vector<std::size_t> button_draw_order(const std::vector<DialogButton> &buttons,
                                                         bool mac_order);

struct ButtonRowAnswer {
  DialogResult result = DialogResult::Undecided;
  bool apply = false; // Apply (role 3) was clicked
  bool reset = false; // the filter dialog's form should go back to its defaults
};

// The answer to a click on `button`; writes its "choice" into `work_form` first.
[[nodiscard]] ButtonRowAnswer answer_click(const DialogButtonPlan &plan, const DialogButton &button,
                                           nlohmann::json &work_form);

struct EnterState {
  bool enter_pressed = false;
  bool enter_allowed = false; // the dialog is the topmost one
  bool shown_before = false;  // About and Message: the dialog was drawn in an earlier frame
  bool has_editable_fields = false;
  bool field_being_edited = false;
  bool widget_has_keyboard = false;
};

// The result Enter gives when no button was clicked (Undecided when it gives none).
[[nodiscard]] DialogResult answer_enter(const DialogButtonPlan &plan, const EnterState &enter);

struct DialogButtonRowInput {
  DialogKind kind = DialogKind::Form;
  std::uint64_t dialog_id = 0;
  bool enter_allowed = false;
  bool has_editable_fields = false; // host flags
  bool field_being_edited = false;
  DialogButtonFacts facts;
};

// Draws the row in the current ImGui window and answers this frame's clicks and Enter.
ButtonRowAnswer dialog_button_row(const DialogButtonRowInput &in, const nlohmann::json &form,
                                  nlohmann::json &work_form);

} // namespace ui
