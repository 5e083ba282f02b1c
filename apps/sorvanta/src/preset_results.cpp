/*
 * Brings brush preset warnings to the status line, from a receiver that delivers loaded presets
 * once and from the preset store's own list. Both functions return at once when there is nothing
 * new, so they can be called repeatedly.
 */
#include "app/preset_results.hpp"

#include "app/editor_app.hpp"
#include "editor_ui/translate.hpp"
#include "engine/presets_startup.hpp"

namespace app {

void take_loaded_presets(EditorApp &app) {
  auto &receiver = app.services.preset_results;
  if (!receiver)
    return;
  std::optional<engine::LoadedPresets> loaded;
  const auto status = receiver->try_receive(loaded);
  if (status == engine::ReceiveStatus::Empty)
    return;
  // Anything but Empty ends the wait, so the receiver is dropped and later calls return at the
  // top.
  receiver.reset();
  if (status != engine::ReceiveStatus::Message || !loaded)
    return;
  const auto warnings = engine::apply_loaded_brush_presets(app.engine, std::move(*loaded));
  if (warnings.empty())
    return;
  if (warnings.size() == 1) {
    app.status_message = warnings.front();
  } else {
    // Three warnings show the first one followed by "(+2 more brush preset warnings)".
    const std::uint64_t more = warnings.size() - 1;
    app.status_message =
        ui::fill_placeholders(ui::tr_plural(more, "{warning} (+{n} more brush preset warning)",
                                            "{warning} (+{n} more brush preset warnings)"),
                              {{"warning", warnings.front()}, {"n", std::to_string(more)}});
  }
  app.status_is_error = false;
}

void take_preset_store_messages(EditorApp &app) {
  if (!app.engine.presets || !app.engine.presets->brushes.store)
    return;
  // A reference, so clearing it empties the store's list and the same warning isn't shown again.
  auto &messages = app.engine.presets->brushes.store->warnings;
  if (messages.empty())
    return;
  app.status_message = messages.front();
  app.status_is_error = false;
  messages.clear();
}

} // namespace app
