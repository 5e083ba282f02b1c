#pragma once
// The window's dialog stack: each pending dialog is a JSON form with a kind and a title; the
// topmost one is drawn (dialog_window.hpp) and edits its form frame by frame. The rules that
// need no window live here: opening a dialog, the Color Picker a form asks for with
// "__pickColor" = {"title", "field"} and the write-back of the picked colour into that field,
// the command parameters a confirmed form gives (its "__" keys dropped), and settling a
// dialog once its result is known.

#include "doc/json_value.hpp"
#include "editor_ui/dialog_forms.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct EditorApp;

struct PendingDialog {
  std::uint64_t id = 0;
  ui::DialogKind kind = ui::DialogKind::Form;
  std::string title;
  doc::JsonValue form;                          // as it stands on the stack
  doc::JsonValue opening_form;                  // what Reset goes back to
  std::optional<std::array<float, 2>> position; // top-left, once placed
  bool had_text_fields = false;                 // the previous frame's body had some
  bool drawn = false;                           // the window has shown it
};

struct PendingDialogs {
  std::vector<PendingDialog> stack; // bottom first
  std::uint64_t next_id = 1;
  doc::JsonValue color_picker_state; // the last Color Picker's form, "__addSwatch" taken out
  bool only_web_colors = false;
};

// Pushes a dialog; answers its id.
std::uint64_t open_dialog(PendingDialogs &dialogs, ui::DialogKind kind, std::string title,
                          nlohmann::json form);
[[nodiscard]] PendingDialog *find_dialog(PendingDialogs &dialogs, std::uint64_t id);

// Takes a "__pickColor" request out of the dialog's form and opens a Color Picker on the
// field's colour above it; answers the picker's id, none when the form asks for nothing (a
// malformed request is dropped).
std::optional<std::uint64_t> open_requested_color_picker(PendingDialogs &dialogs, std::uint64_t id);

// The form without the keys that belong to the dialog alone.
[[nodiscard]] nlohmann::json command_params(const nlohmann::json &form);

// Commits a confirmed dialog: a Color Picker writes its colour into the field it was opened
// for; another form runs the command its dialog stands for (dialog_commits.hpp). Nothing or
// the error text; refused while a Color Picker opened for a Layer Style dialog is pending
// (unless that picker is the one committed).
[[nodiscard]] std::expected<void, std::string> commit_pending_dialog(EditorApp &app,
                                                                     std::uint64_t id);

// Acts on a decided dialog: a confirmed one is committed (commit_pending_dialog). The dialog
// leaves the stack unless its commit failed (the error is then the status message, a New
// Guide form also holds it under "__error", and the dialog stays open to be corrected or
// cancelled). `keep_open` applies without closing
// (Preferences' Apply).
void settle_dialog(EditorApp &app, std::uint64_t id, ui::DialogResult result,
                   bool keep_open = false);

} // namespace app
