#pragma once
// The floating window of the topmost pending dialog: placed centred when it appears and moved
// by its title's drag area, its body drawn by the chrome's dialog host with what the editor
// knows (documents, patterns, the remembered Color Picker state, the buttons' checks), its
// form stored back after each frame, a colour request turned into a Color Picker above it,
// and the dialog settled once its result is known (Apply keeps it open, Reset puts the
// opening form back).

#include "app/editor_app.hpp"

#include "editor_ui/dialog_host.hpp"
#include "editor_ui/gpu_status.hpp"

namespace app {

// The GPU lines the About box's system information shows, from the start-up's GPU status.
[[nodiscard]] ui::GpuInfo gpu_info_of(const GpuStatus &status);

// `gpu` is what the system information points at; it outlives the frame's body.
[[nodiscard]] ui::DialogEnvironment dialog_environment(EditorApp &app, const PendingDialog &dialog,
                                                       const nlohmann::json &shown_form,
                                                       const ui::GpuInfo &gpu);

// Main thread, inside an ImGui frame.
void draw_pending_dialog(EditorApp &app);

} // namespace app
