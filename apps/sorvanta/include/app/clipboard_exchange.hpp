#pragma once
// Keeps the engine's own clipboard and the system clipboard in step for the window. The engine's
// copy and paste commands know only the engine's clipboard; the command entry calls these steps
// around them: after "edit.copy", "edit.copyMerged" and "edit.cut" the copied pixels also go to
// the system clipboard (when the General preference "exportClipboard" is on), and before
// "edit.paste", "edit.pasteSpecial.pasteInPlace" and "file.newFromClipboard" an image another
// program put there replaces the engine's clipboard, unless the system clipboard still holds
// the very image exchanged with it last (recognised by its fingerprint), so that a paste of our
// own copy keeps the position it was copied from. Everything runs on the main thread.

#include "app/command_entry.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace app {

struct EditorApp;

// The last image this program put on, or took from, the system clipboard.
struct ClipboardExchange {
  bool recorded = false;
  std::uint64_t fingerprint = 0;
};

// (width << 32 | height), then rotate left by 5 and xor with every 997th byte.
[[nodiscard]] std::uint64_t clipboard_fingerprint(std::uint32_t width, std::uint32_t height,
                                                  std::span<const std::uint8_t> bytes) noexcept;

void copy_to_system_clipboard(EditorApp &app);
void paste_clipboard_image(EditorApp &app);
// The status message and the one notice of a clipboard that cannot be read in this session.
void notify_clipboard_unavailable(EditorApp &app);

[[nodiscard]] bool is_clipboard_copy(std::string_view id) noexcept;
[[nodiscard]] bool is_clipboard_paste(std::string_view id) noexcept;

// Before a paste command: imports the system clipboard (unless already done for this command)
// and answers {"pasted": false} when there is still nothing to paste, in which case the
// command does not run and the reason is in the status bar.
[[nodiscard]] std::optional<CommandResult> prepare_paste(EditorApp &app, bool import_done);

} // namespace app
