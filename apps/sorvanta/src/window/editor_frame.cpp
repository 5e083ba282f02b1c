/*
 * Runs one frame of the editor window in two halves: frame_logic takes in outside events and moves
 * background work on, and draw_frame builds the ImGui widgets. Both work on the one EditorApp,
 * while FrameState carries what the drawing must remember between frames: the uploaded textures,
 * the tab last shown and the title bar's state. The active document is drawn from the GPU canvas
 * when that has a texture for it, and otherwise from a CPU picture that is uploaded again when the
 * document's state object changes. release_frame_state gives those uploaded textures back.
 */
#include "editor_frame.hpp"

#include "dialog_window.hpp"
#include "monitor_report.hpp"
#include "screen_pick_overlay.hpp"
#include "status_bar_input.hpp"

#include "app/control_requests.hpp"
#include "app/control_screenshot.hpp"
#include "app/preferences_save.hpp"
#include "app/preset_results.hpp"

#include "editor_ui/fonts.hpp"
#include "editor_ui/status_bar.hpp"
#include "editor_ui/text_field_menu.hpp"
#include "editor_ui/translate.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <string_view>

namespace app {

namespace {

// Each entry is one hand-off's list of paths and is opened in turn. The hook is optional; without
// it there is nothing to take.
void take_handoffs(EditorApp &app) {
  if (!app.services.pending_opens)
    return;
  for (auto &paths : app.services.pending_opens())
    open_startup_files(app, std::move(paths));
}

// The refresh figures of the window inspection: the whole picture is composed and uploaded.
void note_refresh(CanvasRefresh &refresh, const DocumentTexture &texture, double ms) {
  refresh.kind = "full";
  refresh.pixels = std::uint64_t(texture.width) * texture.height;
  refresh.composite_ms = ms;
  ++refresh.uploads;
}

// The CPU picture's texture comes from a cache kept by document id, and is uploaded only when the
// entry's state pointer differs from the one last uploaded. A first request finds a null pointer
// in its new entry, so it uploads too. The reference points into a std::map, so later insertions
// leave it valid.
const DocumentTexture &texture_for(EditorApp &app, FrameState &state,
                                   const engine::DocumentEntry &entry) {
  ShownDocument &shown = state.shown[entry.state->id];
  if (shown.state != entry.state.get()) {
    release_texture(shown.texture);
    const auto start = std::chrono::steady_clock::now();
    shown.texture = upload_document(*entry.state);
    note_refresh(app.control_window.refresh, shown.texture,
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    // Noted even when the upload gave no texture, so a document that cannot be shown is not tried
    // again each frame, only once its state object changes.
    shown.state = entry.state.get();
  }
  return shown.texture;
}

// The picture fitted into the room left, never enlarged.
void show_canvas_image(EditorApp &app, std::uint64_t document, std::uint32_t texture,
                       std::uint32_t width, std::uint32_t height) {
  const ImVec2 room = ImGui::GetContentRegionAvail();
  const float scale =
      canvas_scale(find_doc_view(app.views, document), room.x, room.y, width, height);
  // Kept by document id, so the scale in use can be read outside the drawing. At scale 0.25 a 4000
  // x 3000 document is drawn 1000 x 750 large.
  app.control_window.canvas_zoom[document] = scale;
  ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)),
               ImVec2(float(width) * scale, float(height) * scale));
  app.canvas_refreshed = true;
}

// Asks the GPU canvas first and falls back to texture_for only when that gives null, so a document
// drawn by the GPU costs no CPU upload here. The active index is checked against the list before
// it is used.
void draw_canvas(EditorApp &app, FrameState &state) {
  if (!app.engine.active_document || *app.engine.active_document >= app.engine.documents.size()) {
    ImGui::TextDisabled("%s", std::string(ui::tr("No document open")).c_str());
    return;
  }
  const auto &entry = app.engine.documents[*app.engine.active_document];
  if (const CanvasTexture *gpu = gpu_canvas_texture(app, *entry.state)) {
    show_canvas_image(app, entry.state->id, gpu->texture, gpu->width, gpu->height);
    return;
  }
  const DocumentTexture &texture = texture_for(app, state, entry);
  if (texture.texture == 0) {
    ImGui::TextDisabled("%s", std::string(ui::tr("This document cannot be shown")).c_str());
    return;
  }
  show_canvas_image(app, entry.state->id, texture.texture, texture.width, texture.height);
}

// The engine's active document decides the selected tab; a click on another tab activates its
// document.
void draw_tabs(EditorApp &app, FrameState &state) {
  if (!ImGui::BeginTabBar("documents"))
    return;
  const auto active = app.engine.active_document;
  const std::optional<std::uint64_t> active_id =
      active && *active < app.engine.documents.size()
          ? std::optional(app.engine.documents[*active].state->id)
          : std::nullopt;
  // Tells a change made by the engine from a click. If the engine moves from document 7 to 9,
  // selected_tab is still 7, so tab 9 is asked to select itself; the bar may still report tab 7 as
  // open in this frame, and that must not count as a click that would activate 7 again. Storing 9
  // in selected_tab ends the following, and from the next frame on an open tab other than the
  // active one is a click.
  const bool follow_engine = active_id != state.selected_tab;
  for (std::size_t i = 0; i < app.engine.documents.size(); ++i) {
    const auto &document = *app.engine.documents[i].state;
    ui::note_shown_text(document.name);
    // The id after "##" is not displayed but is part of ImGui's identifier, so two documents with
    // the same name stay separate tabs.
    const std::string label = fmt::format("{}##{}", document.name, document.id);
    const ImGuiTabItemFlags flags =
        follow_engine && active_id == document.id ? ImGuiTabItemFlags_SetSelected : 0;
    if (ImGui::BeginTabItem(label.c_str(), nullptr, flags)) {
      // The result can be ignored: if the engine keeps its old document, the next frame finds
      // active_id different from selected_tab and selects the engine's tab again.
      if (!follow_engine && active != i)
        (void)engine::set_active_document(app.engine, i);
      state.selected_tab = follow_engine ? active_id : std::optional(document.id);
      ImGui::EndTabItem();
    }
  }
  ImGui::EndTabBar();
}

// One translated template of the status row, filled with its value.
std::string status_text(std::string_view text, std::string_view key, const std::string &value) {
  return ui::fill_placeholders(ui::tr(text), {{key, value}});
}

void draw_status(const EditorApp &app) {
  const GpuStatus &status = app.gpu_status;
  const std::string row[] = {
      status_text("GPU backend preference: {backend}", "backend", status.preference),
      status_text("Selected at launch: {backend}", "backend", status.selected),
      status_text("Image compositor: {processor}", "processor",
                  status.compositor == "gpu" ? "GPU" : "CPU"),
      status_text("Window renderer: {renderer}", "renderer", status.renderer)};
  for (std::size_t i = 0; i < std::size(row); ++i) {
    if (i > 0)
      ImGui::SameLine();
    // The text goes in as an argument, not as the format, so a percent sign in a value or
    // translation is printed as it is.
    ImGui::Text(i > 0 ? "| %s" : "%s", row[i].c_str());
  }
  if (app.run_fallback) {
    const std::string fallback =
        ui::fill_placeholders(ui::tr("Fallback: {reason}"), {{"reason", *app.run_fallback}});
    ImGui::TextUnformatted(fallback.c_str());
  }
  if (status.lost) {
    const std::string lost =
        ui::fill_placeholders(ui::tr("This session: {reason}"), {{"reason", *status.lost}});
    ImGui::TextUnformatted(lost.c_str());
  }
  if (!app.status_message.empty()) {
    ui::note_shown_text(app.status_message);
    const ImVec4 colour = app.status_is_error ? ImVec4(1, 0.45f, 0.4f, 1) : ImVec4(1, 1, 1, 1);
    ImGui::TextColored(colour, "%s", app.status_message.c_str());
  }
}

// The frame clock the persistence steps schedule by, in seconds.
double frame_seconds() {
  // The steady clock does not jump when the system time is set. Its starting point is arbitrary,
  // so only differences between two readings mean something.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void draw_notices(EditorApp &app) {
  for (const auto &notice : app.notices) {
    ImGui::Separator();
    const ImVec4 colour = notice.error ? ImVec4(1, 0.45f, 0.4f, 1) : ImVec4(0.6f, 0.8f, 1, 1);
    ui::note_shown_text(notice.title);
    ImGui::TextColored(colour, "%s", notice.title.c_str());
    for (const auto &line : notice.lines) {
      ui::note_shown_text(line);
      ImGui::TextWrapped("%s", line.c_str());
    }
  }
}

// The toolkit's physical pixels per point for the window, when it has a window to measure.
std::optional<float> display_scale() {
  // GetIO needs a current context, so this test lets frame_logic run where no ImGui context
  // exists.
  if (ImGui::GetCurrentContext() == nullptr)
    return std::nullopt;
  return ImGui::GetIO().DisplayFramebufferScale.x;
}

// One read of each hook a frame; the pointer hook is a round trip to the display server.
void read_pointer_hooks(EditorApp &app) {
  // Without its hook the Caps Lock state keeps its last value, while the pointer position below
  // becomes empty, so no old position lingers.
  if (app.services.caps_lock_on)
    app.caps_lock = app.services.caps_lock_on();
  app.pointer = app.services.pointer_position ? app.services.pointer_position() : std::nullopt;
}

void update_screen_pick(EditorApp &app) {
  if (auto failed = screen_picker_update(app.screen_picker, app.services.screen_color_picker))
    show_screen_pick_failure(app, std::move(*failed));
}

} // namespace

// The pointer hooks are read first, so the steps after them work with this frame's values. The
// monitor status goes last, after the steps that may have changed the colour settings it depends
// on.
void frame_logic(EditorApp &app) {
  read_pointer_hooks(app);
  update_screen_pick(app);
  take_handoffs(app);
  drain_control_requests(app);
  poll_recovery_jobs(app);
  pump_command_jobs(app);
  service_screenshot_requests(app, control_clock_ms());
  (void)poll_gpu_canvas(app);
  poll_startup_completion(app);
  autosave_preferences(app, frame_seconds(), display_scale());
  hand_over_monitor_status(app);
}

void draw_frame(EditorApp &app, FrameState &state) {
  (void)poll_gpu_canvas(app);
  if (state.chrome.window)
    poll_monitor(app, *state.chrome.window);
  app.control_window.theme = state.chrome.settings.theme;
  // Has to come before the canvas, which looks up the document's view in app.views to find its
  // scale.
  sync_doc_views(app.views, app.engine);
  const float top = draw_title_bar(app, state.chrome);
  const ImGuiViewport *viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x, viewport->WorkPos.y + top));
  // The window fills the work area below the title bar. The height stops at 0 when the bar is
  // taller than the area, since ImGui reads a negative size differently.
  ImGui::SetNextWindowSize(
      ImVec2(viewport->WorkSize.x, std::max(0.0f, viewport->WorkSize.y - top)));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::Begin("Sorvanta", nullptr, flags);
  ui::StatusInput status = status_bar_input(app, state.chrome.settings);
  ui::status_bar(status, [&app] { draw_status(app); });
  draw_notices(app);
  ImGui::Separator();
  // Tabs come before the canvas, so a click that changes the active document already shows the new
  // picture in this frame.
  draw_tabs(app, state);
  draw_canvas(app, state);
  ImGui::End();
  // While the screen pick draws, the pending dialog is left out and stays pending.
  if (!draw_screen_pick(app))
    draw_pending_dialog(app);
  draw_in_window_dialog(*app.dialogs);
  ui::show_text_field_menu();
  // Comes after the drawing, when the zoom and refresh figures in control_window are those of this
  // frame.
  answer_parked_replies(app.control_window);
}

// Clearing the map after the release leaves no entry with a dead texture name; a later draw would
// upload afresh.
void release_frame_state(FrameState &state) {
  for (auto &[id, shown] : state.shown)
    release_texture(shown.texture);
  state.shown.clear();
}

} // namespace app
