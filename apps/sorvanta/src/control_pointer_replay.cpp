// Playing a parsed "ui.pointer" gesture through the routes this window has.

#include "app/control_pointer.hpp"
#include "app/editor_app.hpp"
#include "app/pen_state.hpp"

#include "editor_ui/color_picker_model.hpp"
#include "engine/probe.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace app {

using Json = nlohmann::json;

namespace {

constexpr int kSampleTile = 64;

ControlOutcome answer(Json reply) { return ControlReply{doc::JsonValue(std::move(reply))}; }

// Just the top of the stack counts: a colour picker beneath another dialog is not found. The
// pointer is into the stack, so it must not be kept once dialogs may open or close.
PendingDialog *topmost_color_picker(EditorApp &app) {
  auto &stack = app.pending_dialogs.stack;
  if (stack.empty())
    return nullptr;
  const Json &form = stack.back().form.json();
  return form.is_object() && form.contains("__colorPicker") ? &stack.back() : nullptr;
}

// The composite colour of the active RGB document under the point; none off the canvas.
std::optional<ui::PickerRgb> composite_color_at(const EditorApp &app, double x, double y) {
  const auto &engine = app.engine;
  // The index is checked against the list as well, so a stale one gives no colour instead of a
  // read past the end.
  if (!engine.active_document || *engine.active_document >= engine.documents.size())
    return std::nullopt;
  const doc::Document &document = *engine.documents[*engine.active_document].state;
  // Rounding down comes before the bounds test, so -0.2 becomes -1 and is off the canvas, while
  // 9.9 on a canvas 10 wide is pixel 9.
  const double px = std::floor(x), py = std::floor(y);
  // Written as a negated test so that NaN fails too. It must come before the casts below, since
  // converting a double that does not fit an integer is undefined.
  if (document.mode != color::ColorMode::Rgb || !(px >= 0 && py >= 0) ||
      px >= double(document.size.width) || py >= double(document.size.height))
    return std::nullopt;
  const auto ix = static_cast<std::int32_t>(px), iy = static_cast<std::int32_t>(py);
  // The region is a single pixel, and its first three samples are taken as red, green and blue.
  const auto samples =
      engine::composite_document_region(document, {ix, iy, ix + 1, iy + 1}, kSampleTile);
  if (samples.size() < 3)
    return std::nullopt;
  return ui::PickerRgb{samples[0], samples[1], samples[2]};
}

void sample_into_picker(EditorApp &app, PendingDialog &picker, const PointerEvent &event) {
  // A release picks nothing, so the colour from the last press or move stays.
  if (event.phase == PointerPhase::Up)
    return;
  if (const auto rgb = composite_color_at(app, event.sample_x, event.sample_y))
    ui::color_picker_form_state(picker.form.json(), *rgb, std::monostate{});
}

// The canvas has no tools to press yet; what reaches it of the gesture is the pen's state.
void play_tool_event(EditorApp &app, const PointerEvent &event) {
  // The optionals are tested for being set, so a tilt of 0 counts. An event with pressure alone
  // records nothing.
  if (event.tilt_x || event.tilt_y || event.rotation)
    pen_state_record(*app.control_window.pen,
                     {event.pressure, event.tilt_x.value_or(0), event.tilt_y.value_or(0),
                      event.rotation.value_or(0), PenSource::Pen});
}

} // namespace

// Parsing fails before any event is played. The picker is looked up again for each event, and
// while one is on top it takes the events whatever the button; the secondary button is ignored
// just on the tool route.
ControlOutcome control_pointer(EditorApp &app, const Json &params) {
  auto request = parse_pointer_request(params);
  if (!request)
    return answer(control_error(request.error()));
  const bool secondary = request->button == "right" || request->button == "secondary";
  for (const PointerEvent &event : request->events) {
    if (PendingDialog *picker = topmost_color_picker(app))
      sample_into_picker(app, *picker, event);
    else if (!secondary)
      play_tool_event(app, event);
  }
  // Recorded after the last event, even if the gesture had none, so that the pen source is None
  // once it is over.
  pen_state_record(*app.control_window.pen, {.source = PenSource::None});
  if (app.control_window.commands.repaint)
    app.control_window.commands.repaint();
  return answer(control_ok(Json{{"status", app.status_message}}));
}

} // namespace app
