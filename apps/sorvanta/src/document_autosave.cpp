/*
 * Writes recovery copies of modified documents at a set interval and drops them once they are no
 * longer needed. Each step takes in finished writes, prunes closed or saved documents, then sweeps
 * if autosave is on and the time has come. The shared state holds the revision being written and
 * the revision last written for each document; a write moves from the first to the second when its
 * report arrives.
 */
#include "app/document_autosave.hpp"

#include "app/editor_app.hpp"
#include "app/engine_preferences.hpp"
#include "editor_ui/translate.hpp"

#include <nlohmann/json.hpp>

#include <set>

namespace app {

namespace {

void report_failure(EditorApp &app, const std::string &error) {
  app.status_message =
      ui::fill_placeholders(ui::tr("Autosave failed: {error}"), {{"error", error}});
  app.status_is_error = true;
}

void collect_reports(EditorApp &app, DocumentAutosaveState &state) {
  if (!app.services.autosave_reports)
    return;
  for (const AutosaveReport &report : app.services.autosave_reports()) {
    const auto flight = state.in_flight.find(report.document_id);
    // A report counts only for the revision still awaited; one for a pruned document is dropped.
    if (flight == state.in_flight.end() || flight->second != report.revision)
      continue;
    // Cleared on failure too, so a later sweep can offer the document again.
    state.in_flight.erase(flight);
    if (report.error)
      report_failure(app, *report.error);
    else
      state.autosaved_revisions[report.document_id] = report.revision;
  }
}

// Documents that were closed or saved lose their recovery copy.
void prune(EditorApp &app, DocumentAutosaveState &state) {
  std::map<std::uint64_t, bool> modified;
  for (const auto &entry : app.engine.documents)
    modified[entry.state->id] = entry.revision != entry.clean_revision;
  const auto stale = [&](std::uint64_t id) {
    const auto found = modified.find(id);
    return found == modified.end() || !found->second;
  };
  // Ids are gathered first, because erasing inside the loops below would invalidate their
  // iterators.
  std::vector<std::uint64_t> gone;
  for (const auto &[id, revision] : state.autosaved_revisions)
    if (stale(id))
      gone.push_back(id);
  for (const auto &[id, revision] : state.in_flight)
    if (stale(id) && !state.autosaved_revisions.contains(id))
      gone.push_back(id);
  for (const std::uint64_t id : gone) {
    state.autosaved_revisions.erase(id);
    state.in_flight.erase(id);
    if (app.services.forget_autosave)
      app.services.forget_autosave(id);
  }
}

// Whether a sweep is due now; schedules the next one.
bool sweep_due(DocumentAutosaveState &state, double now_ms, std::uint64_t minutes) {
  const double next = now_ms + double(minutes == 0 ? 1 : minutes) * 60000.0;
  // Zero means nothing is scheduled yet. The second test catches a shortened interval: with a
  // sweep due at 601000 and 2 minutes chosen at 61000, the due time moves up to 181000.
  if (state.due_ms == 0 || state.due_ms > next) {
    state.due_ms = next;
    return false;
  }
  if (state.due_ms > now_ms)
    return false;
  // Counted from now, not from the missed due time, so a long pause leads to one sweep and not
  // several.
  state.due_ms = next;
  return true;
}

void sweep(EditorApp &app, DocumentAutosaveState &state) {
  for (auto &candidate : documents_needing_autosave(app.engine, state)) {
    if (candidate.path && app.services.set_autosave_path)
      app.services.set_autosave_path(candidate.document_id, *candidate.path);
    if (auto failed = app.services.autosave_document(candidate.state, candidate.revision)) {
      report_failure(app, *failed);
      continue;
    }
    // Without a report service no confirmation can follow, so a call that returned no error counts
    // as written at once.
    auto &record = app.services.autosave_reports ? state.in_flight : state.autosaved_revisions;
    record[candidate.document_id] = candidate.revision;
  }
}

} // namespace

std::vector<AutosaveCandidate> documents_needing_autosave(const engine::Engine &engine,
                                                          const DocumentAutosaveState &state) {
  std::vector<AutosaveCandidate> out;
  for (const auto &entry : engine.documents) {
    const std::uint64_t id = entry.state->id;
    const auto saved = state.autosaved_revisions.find(id);
    // A document with a write under way waits for its report, even if it was edited since.
    if (entry.revision == entry.clean_revision || state.in_flight.contains(id) ||
        (saved != state.autosaved_revisions.end() && saved->second == entry.revision))
      continue;
    out.push_back({entry.state, id, entry.revision, entry.path});
  }
  return out;
}

void document_autosave_step(EditorApp &app, double now_ms) {
  if (!app.services.autosave_document)
    return;
  DocumentAutosaveState &state = app.autosave;
  collect_reports(app, state);
  // Runs before the preference is read, so stale recovery copies go even while autosave is off.
  prune(app, state);
  if (preference_value(app.engine, "fileHandling", "autosave") != true)
    return;
  // A setting that isn't an unsigned number counts as 10 minutes, and sweep_due raises 0 to 1.
  const auto &minutes = preference_value(app.engine, "fileHandling", "autosaveMinutes");
  if (sweep_due(state, now_ms, minutes.is_number_unsigned() ? minutes.get<std::uint64_t>() : 10))
    sweep(app, state);
}

} // namespace app
