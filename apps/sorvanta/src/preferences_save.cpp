/*
 * Keeps preferences.json in step with the engine's preferences while leaving room for other
 * writers of the file. Loading seeds a baseline, the document and revision last taken as stored.
 * Each save step compares the engine with that baseline, reads the file again and applies just the
 * differences to what the file holds now. A successful write makes the new document the baseline;
 * a failed one leaves the baseline alone and schedules a retry. Loading has to come before the
 * first step, because with a null baseline nothing can be merged and the whole document replaces
 * the file's content.
 */
#include "app/preferences_save.hpp"

#include "app/app_logger.hpp"
#include "codecs/bounded_json.hpp"
#include "editor_ui/translate.hpp"
#include "engine/last_brush.hpp"
#include "engine/preferences.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace app {

namespace {

using json = nlohmann::json;

constexpr std::string_view kTarget = "sorvanta::preferences";
constexpr double kChangedRetrySeconds = 2.0;

// The file's current content: its text, and the JSON object it holds (none when there is no
// file or its text does not read as an object).
struct FileContent {
  std::optional<std::string> text;
  std::optional<json> object;
};

// Text without an object marks an unreadable file, which write_preferences sets aside before
// replacing it. No text at all means there is nothing to keep.
FileContent current_file(const AppServices &services) {
  FileContent content;
  if (services.read_preferences)
    content.text = services.read_preferences();
  if (!content.text)
    return content;
  auto parsed = codecs::parse_bounded_json(*content.text);
  if (parsed && parsed->is_object())
    content.object = std::move(*parsed);
  return content;
}

// Keeps an unreadable file's text beside it before it is replaced; the failure text when that
// did not work, so that the file is left as it is and the save retried.
std::optional<std::string> set_aside_unreadable(const AppServices &services,
                                                const std::string &text) {
  if (!services.set_aside_preferences)
    return std::nullopt;
  if (auto failed = services.set_aside_preferences(text))
    return fmt::format("couldn't keep the unreadable preferences.json aside: {}", *failed);
  log(LogLevel::Warn, kTarget,
      "preferences.json could not be read; its text is kept as preferences.json.unreadable and "
      "the current preferences replace it");
  return std::nullopt;
}

void clear_failures(PreferencesSaveState &state) {
  state.failures = 0;
  state.last_attempt_at = 0;
  state.retry_at = 0;
  state.failed_revision = 0;
  state.failure_notice.reset();
}

// Success: the document becomes the baseline; the failure state and its notice go.
void record_saved(EditorApp &app, std::uint64_t revision, json document, bool announce) {
  PreferencesSaveState &state = app.prefs_save;
  const bool was_failing = state.failures != 0;
  // Copied before clear_failures resets it, as the id is still needed to remove the notice.
  const auto notice = state.failure_notice;
  state.saved_revision = revision;
  state.saved_document = doc::JsonValue(std::move(document));
  clear_failures(state);
  if (notice)
    remove_notice(app, *notice);
  if (was_failing && announce) {
    app.status_message = std::string(ui::tr("Preferences saved"));
    app.status_is_error = false;
  }
}

// Leaves saved_revision alone, so the revisions still differ and later steps keep trying. The
// status line speaks at the first failure and a lasting notice follows at the third; other
// failures are just logged, so that a long outage doesn't repeat itself to the user.
void record_failure(EditorApp &app, std::uint64_t revision, double now, const std::string &error) {
  PreferencesSaveState &state = app.prefs_save;
  // Stops at the maximum, since wrapping to 0 would read as "not failing" and drop the wait
  // between attempts.
  if (state.failures != std::numeric_limits<std::uint32_t>::max())
    ++state.failures;
  state.last_attempt_at = now;
  state.failed_revision = revision;
  state.retry_at = now + preferences_retry_delay(state.failures);
  log(LogLevel::Warn, kTarget, fmt::format("couldn't save preferences: {}", error));
  if (state.failures == 1) {
    app.status_message = ui::fill_placeholders(
        ui::tr("Couldn't save preferences: {error}. Retrying…"), {{"error", error}});
    app.status_is_error = true;
  } else if (state.failures == 3) {
    push_app_notice(app, std::string(ui::tr("Preferences can't be saved")),
                    {error, std::string(ui::tr("Sorvanta keeps retrying; until a save succeeds, "
                                               "preference changes are lost when it closes."))},
                    true);
    // Relies on push_app_notice having put the new notice last. The id lets record_saved take the
    // notice down again.
    state.failure_notice = app.notices.back().id;
  }
}

// Whether a retry is due now (always when not failing).
bool attempt_due(const PreferencesSaveState &state, std::uint64_t revision, double now) {
  if (state.failures == 0)
    return true;
  // A change made since the failed attempt shortens the wait. After a fourth failure at 100 s the
  // retry is due at 116 s, but a new revision brings it forward to 102 s.
  double due = state.retry_at;
  if (revision != state.failed_revision)
    due = std::min(due, state.last_attempt_at + kChangedRetrySeconds);
  return due <= now;
}

} // namespace

json preferences_file_document(const engine::Engine &engine) {
  return engine::preferences_dialog_json(engine);
}

// The baseline is the engine's own document rather than the file's text, so later comparisons are
// between documents built the same way.
void seed_preferences_baseline(EditorApp &app) {
  app.prefs_save.saved_revision = app.engine.preferences_revision;
  app.prefs_save.saved_document = doc::JsonValue(preferences_file_document(app.engine));
}

namespace {

// Puts the stored value back at its path in the baseline, so that the baseline shows what the
// file holds there and the next save step rewrites it; a path that does not lead through objects
// is left out.
void restore_stored_value(json &baseline, const engine::DroppedSetting &dropped) {
  if (dropped.path.empty())
    return;
  json *parent = &baseline;
  // Walks to the object that holds the last key, creating nothing on the way. For the path a, b it
  // steps into a and then sets b; a path of one key skips the loop and sets it at the root.
  for (std::size_t i = 0; i + 1 < dropped.path.size(); ++i) {
    if (!parent->is_object())
      return;
    const auto found = parent->find(dropped.path[i]);
    if (found == parent->end())
      return;
    parent = &*found;
  }
  if (parent->is_object())
    (*parent)[dropped.path.back()] = dropped.value.json();
}

// Keys are joined by dots and paths by commas: the paths a, b and c, d give "a.b, c.d". Empty
// paths are left out, so the result can be empty although settings were dropped.
std::string joined_paths(const std::vector<engine::DroppedSetting> &dropped) {
  std::string out;
  for (const auto &entry : dropped) {
    if (entry.path.empty())
      continue;
    if (!out.empty())
      out += ", ";
    for (std::size_t i = 0; i < entry.path.size(); ++i)
      out += (i == 0 ? "" : ".") + entry.path[i];
  }
  return out;
}

} // namespace

void load_engine_preferences(EditorApp &app) {
  std::vector<engine::DroppedSetting> dropped;
  if (app.services.read_preferences)
    if (const auto text = app.services.read_preferences()) {
      auto loaded = engine::load_preferences_json(app.engine, *text);
      if (loaded) {
        dropped = std::move(*loaded);
      } else {
        app.status_message = ui::fill_placeholders(ui::tr("Preferences were reset: {error}"),
                                                   {{"error", loaded.error()}});
        log(LogLevel::Warn, kTarget, app.status_message);
      }
    }
  engine::restore_last_brush(app.engine);
  // Seeded after the last brush is restored, so that whatever the restore changes belongs to the
  // baseline and isn't taken for an unsaved edit.
  seed_preferences_baseline(app);
  if (dropped.empty())
    return;
  for (const auto &entry : dropped)
    restore_stored_value(app.prefs_save.saved_document.json(), entry);
  // The altered baseline alone would not cause a write, because the save step returns early while
  // the revisions match.
  ++app.engine.preferences_revision;
  const std::string paths = joined_paths(dropped);
  log(LogLevel::Warn, kTarget, fmt::format("preferences reset to their defaults: {}", paths));
  if (paths.empty())
    return;
  push_app_notice(app, std::string(ui::tr("Some preferences were reset")),
                  {ui::fill_placeholders(
                      ui::tr("The preferences file held values Sorvanta can't read for {paths}. "
                             "Those settings are back to their defaults; the rest of your "
                             "preferences loaded."),
                      {{"paths", paths}})},
                  false);
}

// Doubles from 2 s after the first failure through 4, 8 and 16 s, then stays at 30 s from the
// fifth on. Limiting the exponent to 16 keeps the conversion to int and the power small for huge
// counts.
double preferences_retry_delay(std::uint32_t failures) noexcept {
  return std::min(std::ldexp(1.0, int(std::min<std::uint32_t>(failures, 16))), 30.0);
}

void preferences_save_step(EditorApp &app, double now) {
  const std::uint64_t revision = app.engine.preferences_revision;
  PreferencesSaveState &state = app.prefs_save;
  if (revision == state.saved_revision || !attempt_due(state, revision, now))
    return;
  json document = preferences_file_document(app.engine);
  // The revision moved but the content is back to the baseline, as when a change is undone.
  // Nothing is written, and recording it as saved also ends any failure state.
  if (!state.saved_document.json().is_null() && state.saved_document.json() == document) {
    record_saved(app, revision, std::move(document), true);
    return;
  }
  if (auto failed = write_preferences(app, document)) {
    record_failure(app, revision, now, *failed);
    return;
  }
  record_saved(app, revision, std::move(document), true);
}

// Ignores the retry schedule and hands the error to the caller without counting it as a failure. A
// success still clears earlier failures, but without the status message.
std::optional<std::string> save_preferences_now(EditorApp &app) {
  const std::uint64_t revision = app.engine.preferences_revision;
  json document = preferences_file_document(app.engine);
  if (auto failed = write_preferences(app, document))
    return failed;
  record_saved(app, revision, std::move(document), false);
  return std::nullopt;
}

void save_pending_preferences(EditorApp &app) {
  if (app.engine.preferences_revision == app.prefs_save.saved_revision)
    return;
  if (auto failed = save_preferences_now(app))
    log(LogLevel::Warn, kTarget,
        fmt::format("Preferences: could not save the changes before closing: {}", *failed));
}

std::optional<std::string> write_preferences(EditorApp &app, const json &document) {
  const AppServices &services = app.services;
  if (!services.write_preferences)
    return std::nullopt;
  FileContent file = current_file(services);
  json value = document;
  const json &base = app.prefs_save.saved_document.json();
  // Merging needs both a baseline to tell our changes from and an object to apply them to;
  // otherwise the document is written whole.
  if (file.object && !base.is_null()) {
    merge_preferences_json(base, document, *file.object);
    value = std::move(*file.object);
  }
  std::string text;
  // dump throws on strings that aren't valid UTF-8; the error becomes an ordinary save failure.
  try {
    text = value.dump(2);
  } catch (const json::exception &failure) {
    return failure.what();
  }
  // Done once the new text is ready but before the write, so a failure to set the old text aside
  // leaves the file untouched.
  if (file.text && !file.object)
    if (auto failed = set_aside_unreadable(services, *file.text))
      return failed;
  const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
  return services.write_preferences({bytes, text.size()});
}

// A three-way merge into theirs: keys we changed since base win, the rest keep the file's value.
// With base {a:1, b:2}, ours {a:5, b:2} and theirs {a:1, b:9, c:3}, the result is {a:5, b:9, c:3}.
void merge_preferences_json(const json &base, const json &ours, json &theirs) {
  if (ours == base)
    return;
  // Arrays and plain values have no keys to merge by, so a changed one replaces theirs whole.
  if (!base.is_object() || !ours.is_object() || !theirs.is_object()) {
    theirs = ours;
    return;
  }
  for (const auto &[key, mine] : ours.items()) {
    const auto before = base.find(key);
    const auto there = theirs.find(key);
    if (before != base.end() && there != theirs.end())
      merge_preferences_json(*before, mine, *there);
    else if (before != base.end()) {
      // The key is gone from the file. It comes back if we changed it, and stays removed if we
      // didn't.
      if (mine != *before)
        theirs[key] = mine;
    } else {
      theirs[key] = mine;
    }
  }
  // A key we dropped since base is erased even if the file's value for it has changed.
  for (const auto &[key, value] : base.items())
    if (!ours.contains(key))
      theirs.erase(key);
}

} // namespace app
