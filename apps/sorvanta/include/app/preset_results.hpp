#pragma once
// The per-frame pick-up of the brush presets the loader thread read at start-up, and of the
// messages the attached preset store leaves for the window. Both only poll, never wait, and
// report through the status message (never as an error). Main thread only.

namespace app {

struct EditorApp;

// Installs the loader's result once it arrived: no warning shows nothing, one shows itself,
// more show the first with "(+{n} more brush preset warning[s])". A loader that ended without a
// result is dropped silently.
void take_loaded_presets(EditorApp &app);
// The first of the preset store's pending messages, when there are any; all are taken.
void take_preset_store_messages(EditorApp &app);

} // namespace app
