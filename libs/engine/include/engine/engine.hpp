#pragma once
// The engine session: the open documents with the active one, the per-session state commands
// and jobs share, and the operations that add, activate, move and close documents and select
// layers.
//
// One engine belongs to one thread (the editor's main thread, a headless session's thread, or
// the thread of a private engine); nothing here locks. Documents are swapped in as shared
// immutable states, never edited in place. Layer and document ids come from the process-wide
// counter (doc::next_id), so an id is never given twice while the process runs.

#include "engine/action_play_state.hpp"
#include "engine/brush_state.hpp"
#include "engine/color_policy.hpp"
#include "engine/command_spec.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine_error.hpp"
#include "engine/job.hpp"
#include "engine/measurement_log.hpp"
#include "engine/quick_mask_options.hpp"
#include "engine/script_events.hpp"

#include "doc/json_value.hpp"
#include "geom/affine.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace doc {
struct Layer;
}

namespace engine {

// Records owned by command families that are built elsewhere; the engine only carries them.
struct ClipboardContent;
struct PresetState;
struct ActionRecording;
struct Action;

using Rgba = std::array<float, 4>;

struct EnginePreferences {
  std::uint64_t history_states = 50;          // "performance.historyStates"
  std::uint64_t memory_usage_mb = 8192;       // "memoryUsageMb" of the Performance section
  std::uint64_t effect_cache_mb = 768;        // "performance.effectCacheMb"
  bool missing_glyph_protection = true;       // "type.missingGlyphProtection"
  bool use_additional_plugins_folder = false; // "plugIns.useAdditionalPluginsFolder"
  std::string additional_plugins_folder;      // "plugIns.additionalPluginsFolder"
  // File handling.
  bool ignore_exif_profile_tag = false;                 // "ignoreExifProfileTag"
  bool exr_aces_cg = false;                             // "exrAcesCg"
  std::uint32_t rasterize_svg_groups_deeper_than = 100; // "rasterizeSvgGroupsDeeperThan"
};

struct CommandLogRecord {
  std::string id;
  doc::JsonValue params;
};

struct LastLayerEdit {
  std::string step_name;
  std::uint64_t document = 0;
  std::uint64_t revision = 0;
  std::uint64_t layer = 0;
  bool mask_only = false;
};

// Consulted before every command: an error refuses it.
using CommandHook =
    std::function<std::expected<void, EngineError>(std::string_view id, const nlohmann::json &)>;

// Ties a document opened to edit a smart object's contents to the smart object it came from;
// kept until either document closes.
struct SmartContentsLink {
  std::uint64_t contents_document = 0; // the document holding the opened contents
  std::uint64_t parent_document = 0;   // the document holding the smart object
  std::uint64_t layer = 0;             // the smart-object layer whose contents were opened
  std::string contents_id;             // shared by every layer showing the same contents
  friend bool operator==(const SmartContentsLink &, const SmartContentsLink &) = default;
};

struct HeldDocument {
  DocState document;
  std::uint64_t id = 0;
  bool marker = false;
};

struct Engine {
  Engine() = default;
  Engine(Engine &&) noexcept = default;
  Engine &operator=(Engine &&) noexcept = default;
  Engine(const Engine &) = delete;
  Engine &operator=(const Engine &) = delete;
  // Cancels every running job and waits for the job threads to end.
  ~Engine();

  std::shared_ptr<const CommandTable> commands;

  std::vector<DocumentEntry> documents; // tab order
  std::optional<std::size_t> active_document;

  Rgba foreground{0, 0, 0, 1};
  Rgba background{1, 1, 1, 1};
  std::array<Rgba, 2> other_colours{Rgba{1, 1, 1, 1}, Rgba{0, 0, 0, 1}};
  bool mask_colours_active = false;

  EnginePreferences preferences;
  ColorSettings color_settings;
  // The display-profile status the window last reported ("requested", "source", "display",
  // "profile", "profileName", "fingerprint", "detection", "reason"); null where no window
  // reports displays, and "edit.colorSettings" then describes the settings' own choice.
  doc::JsonValue monitor_status;
  // The whole preferences record as its canonical JSON (settings/preferences.hpp), null until
  // one is installed (the defaults); `preferences` holds the typed copies the engine reads.
  doc::JsonValue preference_record;
  std::uint64_t preferences_revision = 0; // raised whenever either record is replaced

  // Per-command context, set by the command runner while one command runs.
  std::optional<std::string> coalesce_key;
  std::optional<std::uint32_t> channel_target; // the colour channel the command is confined to
  bool job_scope = false;

  std::optional<geom::Affine> pending_canvas_transform;
  std::uint64_t dropped_points = 0;

  std::vector<CommandLogRecord> command_log;
  std::vector<SmartContentsLink> smart_edits; // open smart-object edit sessions, oldest first
  std::optional<LastLayerEdit> last_layer_edit;
  std::optional<CommandHook> command_hook;
  std::shared_ptr<ActionRecording> recording;
  // The Actions library that "actions.list" lists and "actions.play" plays from, shared
  // read-only (a batch run hands one loaded set to every session); null when empty.
  std::shared_ptr<const std::vector<Action>> actions;
  ActionPlayState action_play;         // the playbacks in progress and the library's change counter
  QuickMaskOptions quick_mask_options; // what the next Quick Mask mode starts with
  BrushState brush;

  MeasurementLog measurement_log;
  ScriptEventRuns script_event_runs;

  std::shared_ptr<const ClipboardContent> clipboard;
  std::shared_ptr<PresetState> presets;

  // Raised whenever a commit drops the derived per-document caches (composites, products).
  std::uint64_t cache_generation = 0;

  // Background jobs.
  std::optional<Job> pending_job;
  std::vector<Job> jobs; // running, oldest first
  std::vector<JobNotice> job_notices;
  std::deque<JobStatus> recent_jobs; // at most recent_jobs_kept, oldest first
  std::vector<EndingThread> cancelled_threads;
  std::uint64_t next_job_id = 0;
  std::shared_ptr<JobProgress> inline_progress;

  // Opened documents waiting for the answer to a colour-profile question; the last held id
  // given (the first is 1).
  std::vector<HeldDocument> held_documents;
  std::uint64_t next_held_id = 0;
};

// A new engine looking commands up in `commands`.
Engine engine_new(std::shared_ptr<const CommandTable> commands);

// Adds the document as a new active entry (a fresh document id when an open one has its id),
// with the history limits from the preferences; returns its index.
std::size_t add_document(Engine &engine, doc::Document document,
                         std::optional<std::string> path = std::nullopt);
std::size_t add_document_state(Engine &engine, DocState document,
                               std::optional<std::string> path = std::nullopt);
[[nodiscard]] bool set_active_document(Engine &engine, std::size_t index);
[[nodiscard]] std::optional<std::size_t> move_document(Engine &engine, std::size_t index,
                                                       std::size_t target);
// Cancels the document's jobs and removes its entry; the caller decided about unsaved changes.
// A smart object's contents document closing with changes is first written back into its
// smart object (a failure of that does not stop the close), and every edit session of the
// document, as contents or as parent, ends.
[[nodiscard]] std::optional<DocumentEntry> close_document(Engine &engine, std::size_t index);

DocumentEntry *active_entry(Engine &engine) noexcept;
const DocumentEntry *active_entry(const Engine &engine) noexcept;
// The active layer, or "no document open" / "no active layer".
[[nodiscard]] std::expected<const doc::Layer *, std::string> active_layer(const Engine &engine);
// Makes the layer the active and only selected one; never marks the document changed.
[[nodiscard]] EngineResult<void> select_layer(Engine &engine, std::uint64_t layer);

// Availability: an active document exists, else "no document open".
[[nodiscard]] CheckResult check_document_open(const Engine &engine);

// Pushes the preferences that live outside the record into the running engine: every open
// history's limit and budget (trimmed to it at once), the compositor's effect cache budget (at
// least 1 MiB), the font library's missing-glyph protection, and the additional plug-ins folder
// (loaded when in use and not the folder last loaded). Runs on the engine's thread.
void apply_preferences(Engine &engine);

// True while a running job works on the document with this id.
bool document_busy(const Engine &engine, std::uint64_t document_id);

} // namespace engine
