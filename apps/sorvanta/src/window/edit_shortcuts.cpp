/*
 * Runs the clipboard commands from the keyboard. Each frame, a fresh press of C, X or V with Ctrl
 * is written as a chord, matched against the shortcuts in the command registry and run as the
 * command found. The keys are left alone while a text field or a dialog has them.
 */
#include "edit_shortcuts.hpp"

#include "app/command_entry.hpp"
#include "app/editor_app.hpp"

#include "engine/command_spec.hpp"
#include "settings/shortcut_text.hpp"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <array>
#include <mutex>
#include <string>

namespace app {

namespace {

constexpr std::array<std::string_view, 5> kClipboardCommands = {
    "edit.copy", "edit.copyMerged", "edit.cut", "edit.paste", "edit.pasteSpecial.pasteInPlace"};

// The chord of a press of `letter` with the modifiers held now.
std::string pressed_chord(const ImGuiIO &io, char letter) {
  // Ctrl is written as `Cmd`, so Ctrl+Shift+C gives "Cmd+Shift+C".
  std::string chord;
  if (io.KeyCtrl)
    chord += "Cmd+";
  if (io.KeyAlt)
    chord += "Alt+";
  if (io.KeyShift)
    chord += "Shift+";
  return chord + letter;
}

// A dialog over the window takes the keys: the document behind it is not the one being edited.
bool dialog_shown(EditorApp &app) {
  if (!app.pending_dialogs.stack.empty())
    return true;
  // The queue is read under its lock.
  const std::lock_guard lock(app.dialogs->lock);
  return !app.dialogs->queue.empty();
}

} // namespace

std::optional<std::string_view> clipboard_command_for(const EditorApp &app,
                                                      std::string_view chord) {
  const auto wanted = settings::parse_shortcut(chord);
  if (!wanted || !app.engine.commands)
    return std::nullopt;
  // If two commands share a chord, the earlier one in the list wins.
  for (const std::string_view id : kClipboardCommands) {
    const engine::CommandSpec *spec = app.engine.commands->find(id);
    // Comparing parsed shortcuts, not their text, lets different spellings of the same chord
    // match.
    if (spec && spec->shortcut && settings::parse_shortcut(*spec->shortcut) == wanted)
      return id;
  }
  return std::nullopt;
}

void run_clipboard_shortcuts(EditorApp &app) {
  const ImGuiIO &io = ImGui::GetIO();
  if (io.WantTextInput || !io.KeyCtrl || dialog_shown(app))
    return;
  constexpr std::pair<ImGuiKey_, char> kLetters[] = {
      {ImGuiKey_C, 'C'}, {ImGuiKey_X, 'X'}, {ImGuiKey_V, 'V'}};
  for (const auto &[key, letter] : kLetters) {
    // Passing false turns off key repeat, so holding Ctrl+V pastes once.
    if (!ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false))
      continue;
    if (const auto id = clipboard_command_for(app, pressed_chord(io, letter)))
      (void)run_command(app, *id, nlohmann::json::object());
  }
}

} // namespace app
