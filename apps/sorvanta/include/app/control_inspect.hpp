#pragma once
// "ui.inspect": one JSON object describing the window as the previous frame drew it, for
// automation clients that wait for a state or check a request's outcome without a screenshot.
// It only reads. Every member is present; one that describes something not under way, or a
// window piece this editor does not have (tools, panels, docking, view settings, on-canvas
// sessions, pickers and menus), is null. Floating-point values that are not finite are null.

#include "app/pending_dialogs.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace app {

struct EditorApp;

[[nodiscard]] nlohmann::json inspect_window_state(const EditorApp &app);

// About: "System Info" for a System Info form, else "About Sorvanta"; a command form's
// "__label" without its trailing ellipses, else "Command"; "Error", "Layer Style",
// "New Document".
[[nodiscard]] std::string dialog_title(const PendingDialog &dialog);
// "About", "Command", "Error", "LayerStyle", "NewDocument".
[[nodiscard]] std::string_view dialog_kind_name(ui::DialogKind kind);

// The "perf" member: frame rate, UI pass, command and GPU figures.
[[nodiscard]] nlohmann::json perf_value(const EditorApp &app);

} // namespace app
