#pragma once
// Keeping preferences.json in step with the engine's preferences while the window runs.
//
// Every change of what the file holds raises the engine's `preferences_revision`. Once per
// frame the save step compares it with the revision last saved; when it moved, it builds the
// whole preferences document and, when that differs from the document last written, merges this
// process's changes into whatever the file holds now (members only the file changed keep their
// values) and hands the bytes to the `write_preferences` service, which replaces the file
// atomically. A failed write keeps the preferences in memory and is retried after 2, 4, 8, 16
// and then every 30 seconds (2 seconds after the last attempt when the preferences change
// again); the first failure sets the status message, the third posts a notice, and the first
// success withdraws both. A file on disk that cannot be read as a JSON object is replaced, but
// its text is first kept beside it through `set_aside_preferences`, so a hand-edited file with a
// slip is never lost without a trace.
//
// Everything here runs on the main thread; times are the frame clock in seconds.

#include "app/editor_app.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace app {

// The document the engine's preferences are saved as (engine::preferences_dialog_json).
[[nodiscard]] nlohmann::json preferences_file_document(const engine::Engine &engine);

// Records the engine's current preferences as saved: a freshly started editor writes nothing
// until something changes.
void seed_preferences_baseline(EditorApp &app);

// Once, when the window state is built: loads the text of preferences.json into the engine and
// seeds the baseline. A text that is no JSON object leaves the defaults and says so in the
// status message ("Preferences were reset: {error}"); settings that do not read keep their
// defaults, are named in the notice "Some preferences were reset", and the next save step
// rewrites exactly those. The brush the file kept from the last run becomes the current brush.
void load_engine_preferences(EditorApp &app);

// The per-frame save step.
void preferences_save_step(EditorApp &app, double now_seconds);

// Builds and writes the document at once, even when nothing changed; the failure text for the
// caller to report (the status message is left alone).
[[nodiscard]] std::optional<std::string> save_preferences_now(EditorApp &app);

// At the window's close: saves changes not yet written (a retry still waiting, or a change of the
// last frame) and logs a failure; an unchanged state writes nothing.
void save_pending_preferences(EditorApp &app);

// Reads the file through the services, merges, serialises (two-space indentation) and writes;
// does not touch the save state. Without a writer every save counts as done.
[[nodiscard]] std::optional<std::string> write_preferences(EditorApp &app,
                                                           const nlohmann::json &document);

// Three-way merge of this process's document (`ours`, changed from `base`) into the file's
// current content `theirs`, in place.
void merge_preferences_json(const nlohmann::json &base, const nlohmann::json &ours,
                            nlohmann::json &theirs);

// The wait before the next attempt after `failures` consecutive failures, in seconds.
[[nodiscard]] double preferences_retry_delay(std::uint32_t failures) noexcept;

} // namespace app
