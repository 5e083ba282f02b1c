// The window's control methods on arbitrary request parameters: every method answers a reply or
// a deferred outcome, and a refused request queues no input and no screenshot. The pointer
// gesture reader either refuses or gives one event per element of "events".

#include "app/control_pointer.hpp"
#include "app/control_window_methods.hpp"
#include "app/editor_app.hpp"

#include "engine/catalogue.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace {

constexpr std::array<const char *, 15> kMethods = {
    "ui.key",         "ui.type",           "ui.move",          "ui.click",
    "ui.screenshot",  "ui.resize",         "ui.window.open",   "ui.window.close",
    "ui.dialog.set",  "ui.dialog.confirm", "ui.dialog.cancel", "ui.context.choose",
    "ui.dialog.open", "ui.inspect",        "ui.pointer"};

app::EditorApp &fuzz_editor() {
  static const auto editor = [] {
    auto made = std::make_unique<app::EditorApp>();
    made->engine = engine::engine_new(engine::command_catalogue());
    return made;
  }();
  return *editor;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const auto params = nlohmann::json::parse(data, data + size, nullptr, false);
  if (params.is_discarded())
    return 0;
  if (const auto gesture = app::parse_pointer_request(params);
      gesture && gesture->events.size() != params["events"].size())
    __builtin_trap();
  app::EditorApp &editor = fuzz_editor();
  for (const char *method : kMethods) {
    auto outcome = app::handle_window_method(editor, method, params);
    if (!outcome)
      __builtin_trap();
    auto &window = editor.control_window;
    if (const auto *reply = std::get_if<app::ControlReply>(&*outcome);
        reply && reply->reply.json().value("ok", true) == false &&
        (!window.injected_input.empty() || !window.screenshot_replies.empty()))
      __builtin_trap();
    window.injected_input.clear();
    window.screenshot_timers.clear();
    editor.pending_dialogs.stack.clear();
  }
  return 0;
}
