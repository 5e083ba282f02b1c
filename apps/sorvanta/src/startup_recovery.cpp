/*
 * Reopens autosaved documents one after another: a single scan fills a queue, and entries from it
 * are loaded in a job, installed in the engine and reported in the status line. app.recovery holds
 * the queue and the one active job, so at most one recovery runs at a time. The scan has to come
 * before start_recovery_job for there to be work, and poll_recovery_jobs has to be called
 * repeatedly, since it notices the end of the active job and starts the next. A failed recovery
 * lets the queue go on, while a cancelled one empties it.
 */
#include "app/startup_recovery.hpp"

#include "app/editor_app.hpp"
#include "app/engine_preferences.hpp"
#include "editor_ui/translate.hpp"
#include "engine/jobs.hpp"

#include <nlohmann/json.hpp>

#include <variant>

namespace app {

namespace {

using json = nlohmann::json;

void report_error(EditorApp &app, std::string text) {
  // Copied here because the notice below takes the text by move; the two uses cannot change
  // places.
  app.status_message = text;
  app.status_is_error = true;
  push_app_notice(app, std::move(text), {}, true);
}

// Cancellation is tested on both sides of entry.open(), which is not given the control and so
// cannot be stopped through it. A cancel that arrives during the open drops the opened document.
// Either callback may be unset, hence the tests before the calls.
engine::EngineResult<doc::Document> load_recovery(const RecoverableAutosave &entry,
                                                  const engine::JobControl &control) {
  if (control.progress)
    control.progress(0, "Loading recovery data");
  if (control.cancelled && control.cancelled())
    return std::unexpected(engine::EngineError::cancelled());
  auto document = entry.open();
  if (!document)
    return std::unexpected(engine::EngineError::message(document.error()));
  if (control.cancelled && control.cancelled())
    return std::unexpected(engine::EngineError::cancelled());
  return std::move(*document);
}

// Starts one recovery; true when it runs as a job (the others ended here).
bool start_one(EditorApp &app, RecoverableAutosave entry) {
  const std::string label = "Recovering " + entry.document_name;
  app.engine.job_scope = app.background_jobs;
  // Both callbacks hold their own copies of what they need from entry, since the job can still be
  // running after this function returns. The first loads the document; the second installs it and
  // produces the JSON that report_recovery_result reads.
  auto started = engine::start_typed_job<doc::Document>(
      app.engine, {"Recover", label, false},
      [entry](const engine::JobControl &control) { return load_recovery(entry, control); },
      [path = entry.original_path](engine::Engine &engine,
                                   doc::Document document) -> engine::EngineResult<json> {
        return install_recovered_document(engine, std::move(document), path);
      });
  std::optional<engine::EngineError> failure;
  if (!started)
    failure = started.error();
  // There are three outcomes: an error, a job that is now running, or success without a job, in
  // which case the result is already in *started and is reported at once.
  auto job = engine::take_over_job(app.engine, failure, "file.recover", json::object(), false);
  if (!job) {
    report_error(app, label + ": " + job.error().display());
    return false;
  }
  if (*job) {
    app.recovery.active = ActiveRecovery{**job, entry.key, label};
    return true;
  }
  report_recovery_result(app, entry.key, *started);
  return false;
}

} // namespace

json install_recovered_document(engine::Engine &engine, doc::Document document,
                                std::optional<std::string> path) {
  // Both values are read before add_document, after which the list can no longer be empty and the
  // active document may be another.
  const bool first = engine.documents.empty();
  const auto previous = engine.active_document;
  const std::size_t index = engine::add_document(engine, std::move(document), std::move(path));
  engine::DocumentEntry &entry = engine.documents[index];
  // A new entry starts clean; the recovered state differs from its file on disk.
  entry.clean_revision = 0;
  // The revision is taken at install time, so the later report marks this one as autosaved even if
  // edits have raised the entry's revision since.
  const json result = {
      {"documentId", entry.state->id}, {"firstDocument", first}, {"revision", entry.revision}};
  // Puts the document that was active back in front, so a recovery does not take its place. With
  // none active before, there is nothing to restore.
  if (previous)
    (void)engine::set_active_document(engine, *previous);
  return result;
}

void scan_recoverable_autosaves(EditorApp &app) {
  if (app.recovery.scan_done)
    return;
  // Set before the preference is looked at, so turning recoverOnLaunch on later in the same run
  // does not bring about a scan.
  app.recovery.scan_done = true;
  if (preference_value(app.engine, "fileHandling", "recoverOnLaunch") != true ||
      !app.services.list_recoverable)
    return;
  for (auto &entry : app.services.list_recoverable())
    app.recovery.queue.push_back(std::move(entry));
}

// Goes on through the queue until one entry runs as a job. With A, B and C queued, if A fails to
// start and B becomes a job, C waits until poll_recovery_jobs sees B end. While a recovery is
// active the call does nothing.
void start_recovery_job(EditorApp &app) {
  while (!app.recovery.active && !app.recovery.queue.empty()) {
    // Taken off the queue before the start, so an entry that fails is not tried again.
    RecoverableAutosave entry = std::move(app.recovery.queue.front());
    app.recovery.queue.pop_front();
    if (start_one(app, std::move(entry)))
      return;
  }
}

void poll_recovery_jobs(EditorApp &app) {
  if (!app.recovery.active)
    return;
  for (auto &notice : engine::wait_for_jobs(app.engine)) {
    // Tested again for each notice because the handling below resets active, and later notices in
    // the same batch would otherwise read an empty optional.
    if (!app.recovery.active || notice.id != app.recovery.active->job)
      continue;
    const ActiveRecovery ended = std::move(*app.recovery.active);
    app.recovery.active.reset();
    if (const auto *done = std::get_if<engine::JobDone>(&notice.result)) {
      report_recovery_result(app, ended.key, done->value.json());
    } else if (const auto *failed = std::get_if<engine::JobFailed>(&notice.result)) {
      report_error(app, ended.label + ": " + failed->message);
    } else {
      // With the queue emptied, the start_recovery_job call at the end finds nothing to start, so
      // one cancel ends the whole series.
      app.recovery.queue.clear();
      app.status_message =
          ui::fill_placeholders(ui::tr("Cancelled {label}"), {{"label", ended.label}});
      app.status_is_error = false;
    }
  }
  start_recovery_job(app);
}

void report_recovery_result(EditorApp &app, const std::string &key, const json &result) {
  const auto id = result.find("documentId");
  const auto revision = result.find("revision");
  const engine::DocumentEntry *entry = nullptr;
  // The document is found by id, not by position in the list, since it may have been closed
  // between its install and this report. A result lacking either number ends in the same error as
  // a closed document.
  if (id != result.end() && id->is_number_unsigned() && revision != result.end() &&
      revision->is_number_unsigned())
    for (const auto &open : app.engine.documents)
      if (open.state->id == id->get<std::uint64_t>())
        entry = &open;
  if (!entry) {
    report_error(app, "The recovered document is no longer open");
    return;
  }
  app.autosave.autosaved_revisions[entry->state->id] = revision->get<std::uint64_t>();
  if (app.services.adopt_recovered_autosave)
    app.services.adopt_recovered_autosave(entry->state->id, key);
  app.status_message =
      ui::fill_placeholders(ui::tr("Recovered {name}"), {{"name", entry->state->name}});
  app.status_is_error = false;
}

} // namespace app
