/*
 * Builds a JSON snapshot of the window, the session and the active document for inspection.
 * inspect_window_state puts it together from small helpers that read the app and the ImGui state
 * without changing them. What is absent or can't be told appears as null, so a reader finds the
 * member either way. Dialog kinds and titles have functions of their own, which the list of open
 * dialogs uses.
 */
#include "app/control_inspect.hpp"

#include "app/editor_app.hpp"
#include "engine/inspect.hpp"
#include "engine/job_commands.hpp"
#include "engine/jobs.hpp"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>

namespace app {

using Json = nlohmann::json;

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// The position is the theme number, so the order must match the numbers in use. The first name is
// also the fallback.
constexpr std::array<std::string_view, 14> kThemeNames = {
    "Pro",         "ProMedium",  "ProLightGray", "ProLight",    "Studio",
    "StudioLight", "Classic",    "Adwaita",      "AdwaitaDark", "SolarizedDark",
    "BreezeLight", "BreezeDark", "SoftDark",     "SoftLight"};

// The members naming window pieces this editor has none of.
constexpr std::array<std::string_view, 23> kAbsentPieces = {
    "tool",        "toolOptions",    "perspectiveCrop",  "strokeEditor", "magnetic",
    "textEdit",    "typeTransform",  "camTransform",     "layerMenu",    "layerPicker",
    "brushPicker", "canvasToolMenu", "panels",           "dockTabs",     "dock",
    "docking",     "dockingHidden",  "dockingCollapsed", "view",         "kysOffer",
    "brush",       "distort",        "cameraRaw"};

// JSON has no way to write NaN or infinity, so these become null.
Json finite(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// Cuts whole ellipses, each several bytes long in UTF-8, so no character is split. Two at the end
// are both removed, and a text of nothing else becomes empty.
std::string without_trailing_ellipses(std::string text) {
  while (text.size() >= kEllipsis.size() && text.ends_with(kEllipsis))
    text.resize(text.size() - kEllipsis.size());
  return text;
}

// The pointer as this frame read it, in the window's points; null when it cannot be told.
Json pointer_value(const EditorApp &app) {
  if (!app.pointer)
    return nullptr;
  return {{"x", finite(app.pointer->first)}, {"y", finite(app.pointer->second)}};
}

// The screen pick under way: asked for, capturing, or its captures waiting for the user's pick.
Json screen_pick_value(const EditorApp &app) {
  // While `active` is 0 the pick has only been asked for, so the requester comes from `requested`.
  // After that the state is "capturing" until the captures are shown.
  const ScreenPicker &picker = app.screen_picker;
  if (!screen_pick_running(picker))
    return nullptr;
  const char *state = picker.active == 0          ? "requested"
                      : screen_pick_shown(picker) ? "shown"
                                                  : "capturing";
  return {{"requester", picker.active != 0 ? picker.active : picker.requested}, {"state", state}};
}

Json dialog_entries(const EditorApp &app) {
  Json out = Json::array();
  // Keeps the order of the stack, so the position in the array tells how the dialogs lie on each
  // other.
  for (const PendingDialog &dialog : app.pending_dialogs.stack)
    out.push_back({{"fields", dialog.form.json()},
                   {"id", dialog.id},
                   {"kind", dialog_kind_name(dialog.kind)},
                   {"title", dialog_title(dialog)}});
  return out;
}

// The toolkit's screen rectangle in points; null members before there is one (ImGui keeps a
// negative size until its first frame).
Json window_value() {
  // The context is tested first because GetIO may not be called without one.
  if (ImGui::GetCurrentContext() == nullptr || ImGui::GetIO().DisplaySize.x < 0)
    return {{"height", nullptr}, {"pixelsPerPoint", nullptr}, {"width", nullptr}};
  const ImGuiIO &io = ImGui::GetIO();
  return {{"height", finite(io.DisplaySize.y)},
          {"pixelsPerPoint", finite(io.DisplayFramebufferScale.x)},
          {"width", finite(io.DisplaySize.x)}};
}

// The canvas shows each document whole, scaled down to fit and never rotated.
Json views_value(const EditorApp &app) {
  Json out = Json::array();
  for (const auto &entry : app.engine.documents) {
    const auto &document = *entry.state;
    // A document without a recorded zoom is reported at 1. The centre is half the size, so a 300
    // by 200 document gives 150 and 100.
    const auto zoom = app.control_window.canvas_zoom.find(document.id);
    out.push_back({{"center", {document.size.width / 2.0f, document.size.height / 2.0f}},
                   {"doc_size", {document.size.width, document.size.height}},
                   {"fill_pending", false},
                   {"fit_pending", false},
                   {"rotation", 0.0f},
                   {"zoom", zoom != app.control_window.canvas_zoom.end() ? zoom->second : 1.0f}});
  }
  return out;
}

Json notices_value(const EditorApp &app) {
  Json out = Json::array();
  for (const Notice &notice : app.notices)
    out.push_back({{"dismiss_pref", notice.dismiss_key ? Json(*notice.dismiss_key) : Json()},
                   {"error", notice.error},
                   {"id", notice.id},
                   {"lines", notice.lines},
                   {"title", notice.title}});
  return out;
}

Json jobs_value(const EditorApp &app) {
  Json jobs = Json::array();
  for (const auto &status : engine::all_job_statuses(app.engine))
    jobs.push_back(engine::job_status_value(status));
  return {{"jobs", std::move(jobs)}};
}

Json document_value(const EditorApp &app) {
  const auto &engine = app.engine;
  // The range test guards the access below against an index that is no longer within the list;
  // such an index gives null, like having no active document.
  if (!engine.active_document || *engine.active_document >= engine.documents.size())
    return nullptr;
  return engine::inspect_document(engine.documents[*engine.active_document]);
}

std::string_view theme_name(int theme) {
  // Numbers outside the table fall back to the first name: -1, 0 and 14 all give "Pro", while 13
  // still gives "SoftLight".
  return theme >= 1 && theme < int(kThemeNames.size()) ? kThemeNames[std::size_t(theme)]
                                                       : kThemeNames[0];
}

} // namespace

std::string_view dialog_kind_name(ui::DialogKind kind) {
  // There is no default case, so compilers that check enum switches can point out a newly added
  // kind. The return after the switch serves values outside the enum.
  switch (kind) {
  case ui::DialogKind::About:
    return "About";
  case ui::DialogKind::Form:
    return "Command";
  case ui::DialogKind::Message:
    return "Error";
  case ui::DialogKind::LayerStyle:
    return "LayerStyle";
  case ui::DialogKind::NewDocument:
    return "NewDocument";
  }
  return "Command";
}

std::string dialog_title(const PendingDialog &dialog) {
  const Json &form = dialog.form.json();
  switch (dialog.kind) {
  case ui::DialogKind::About: {
    // value() throws on anything but an object, so the type is tested first. Only a boolean true
    // selects the system page; a string "true" doesn't.
    const bool system = form.is_object() && form.value("systemInfo", Json()) == Json(true);
    return system ? "System Info" : "About Sorvanta";
  }
  case ui::DialogKind::Form: {
    // The label may end in an ellipsis, as menu entries that open a dialog often do, and the title
    // drops it. A label that is missing or not a string gives "Command".
    const auto label = form.is_object() ? form.find("__label") : form.end();
    if (form.is_object() && label != form.end() && label->is_string())
      return without_trailing_ellipses(label->get<std::string>());
    return "Command";
  }
  case ui::DialogKind::Message:
    return "Error";
  case ui::DialogKind::LayerStyle:
    return "Layer Style";
  case ui::DialogKind::NewDocument:
    return "New Document";
  }
  return "Command";
}

Json inspect_window_state(const EditorApp &app) {
  Json out = Json::object();
  // Filled in first, so that each of these members is present as null and a reader needn't tell a
  // missing key from an absent piece.
  for (const auto key : kAbsentPieces)
    out[std::string(key)] = nullptr;
  out["dialogs"] = dialog_entries(app);
  out["window"] = window_value();
  out["views"] = views_value(app);
  out["windows"] = Json::array();
  out["theme"] = theme_name(app.control_window.theme);
  out["status"] = app.status_message;
  out["statusError"] = app.status_is_error;
  out["notices"] = notices_value(app);
  // An empty Json() is null, so the member is there even when no fallback took place.
  out["gpuFallbackNotice"] = app.run_fallback ? Json(*app.run_fallback) : Json();
  out["frame"] = app.frame_counter;
  out["session"] = engine::inspect_session(app.engine);
  out["document"] = document_value(app);
  out["perf"] = perf_value(app);
  out["jobs"] = jobs_value(app);
  out["pointer"] = pointer_value(app);
  out["capsLock"] = app.caps_lock;
  out["screenPick"] = screen_pick_value(app);
  return out;
}

} // namespace app
