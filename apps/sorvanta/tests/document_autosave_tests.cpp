// Crash-recovery autosave from the window: the sweep schedule over the open documents, the
// reports and pruning, and the recovery of a previous run's autosaves at the next start, once
// through the real autosave worker and recovery folder.

#include "app/app_services.hpp"
#include "app/document_autosave.hpp"
#include "app/editor_app.hpp"
#include "app/startup_recovery.hpp"
#include "startup_test_support.hpp"

#include "engine/catalogue.hpp"
#include "engine/run_command.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

namespace {

// Checks when modified documents are autosaved and how they return after a crash. The schedule is
// driven by calling app::document_autosave_step with chosen times in milliseconds, hence this
// constant, so no test waits for a real interval. FakeAutosave takes the place of the service: it
// notes the starts, hands reports back on request and notes what is discarded. The recovery tests
// scan for autosaves, start a job and, where jobs run in the background, poll for its end. The
// last test joins both halves through a real folder shared by two editors.
constexpr double kMinute = 60000.0;

doc::Document small_document(const std::string &name) {
  return doc::new_document(name, 8, 6, color::ColorMode::Rgb, color::SampleFormat::U8);
}

// The editor is put together without any service hooks, so each test installs just the ones it is
// about.
std::unique_ptr<app::EditorApp> autosave_editor() {
  auto editor = std::make_unique<app::EditorApp>();
  editor->engine = engine::engine_new(engine::command_catalogue());
  return editor;
}

// Opens a document and gives it unsaved changes; answers its id.
std::uint64_t open_modified(app::EditorApp &editor, const std::string &name,
                            std::optional<std::string> path = std::nullopt) {
  const auto index = engine::add_document(editor.engine, small_document(name), std::move(path));
  // Moving the revision away from clean_revision is what makes a document count as modified. It
  // goes from 1 to 2, the number the sweep test expects later.
  editor.engine.documents[index].revision += 1;
  // The id is returned instead of the index, because it still names the document after others are
  // closed.
  return editor.engine.documents[index].state->id;
}

// Finds an entry by document id; an unknown id throws, since that would be a mistake in the test
// itself.
engine::DocumentEntry &entry_of(app::EditorApp &editor, std::uint64_t id) {
  for (auto &entry : editor.engine.documents)
    if (entry.state->id == id)
      return entry;
  throw std::logic_error("no such document");
}

// A failed ASSERT leaves only this helper, not the test that called it.
void set_preference(app::EditorApp &editor, const char *path, nlohmann::json value) {
  ASSERT_TRUE(engine::run_command(editor.engine, "prefs.set", {{"path", path}, {"value", value}}));
}

// Hooks that record what the schedule asks of the autosave service.
struct FakeAutosave {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> started; // id, revision
  std::vector<app::AutosaveReport> pending;
  // Ids whose autosaves the schedule asked to discard, in the order of the calls.
  std::vector<std::uint64_t> forgotten;
  // When set, the start hook returns this text and notes nothing, as a service that cannot begin
  // would.
  std::optional<std::string> failure;

  void install(app::EditorApp &editor) {
    editor.services.autosave_document = [this](std::shared_ptr<const doc::Document> document,
                                               std::uint64_t revision) {
      if (!failure)
        started.emplace_back(document->id, revision);
      return failure;
    };
    // The exchange empties the list as it hands it over, so a report is delivered once.
    editor.services.autosave_reports = [this] { return std::exchange(pending, {}); };
    editor.services.forget_autosave = [this](std::uint64_t id) { forgotten.push_back(id); };
  }
  // The started list is never cleared, so a second call repeats the earlier reports too: in the
  // sweep test it sends revision 2 again along with 3.
  void report_all() {
    for (const auto &[id, revision] : started)
      pending.push_back({id, revision, std::nullopt});
  }
};

TEST(DocumentAutosave, SweepsEveryIntervalOnlyWhatChanged) {
  auto editor = autosave_editor();
  FakeAutosave fake;
  fake.install(*editor);
  set_preference(*editor, "fileHandling.autosaveMinutes", 1);
  const auto changed = open_modified(*editor, "a.png");
  engine::add_document(editor->engine, small_document("clean.png"));

  // The first step only sets the due time: 1000 plus one minute is 61000. The next two steps land
  // on 60999 and 61000, one on each side of it.
  app::document_autosave_step(*editor, 1000);
  EXPECT_TRUE(fake.started.empty()) << "the first sweep comes one interval later";
  app::document_autosave_step(*editor, 1000 + kMinute - 1);
  EXPECT_TRUE(fake.started.empty());
  app::document_autosave_step(*editor, 1000 + kMinute);
  ASSERT_EQ(fake.started.size(), 1u) << "documents without unsaved changes are never autosaved";
  EXPECT_EQ(fake.started[0].first, changed);

  app::document_autosave_step(*editor, 1000 + 2 * kMinute);
  EXPECT_EQ(fake.started.size(), 1u) << "in flight: not started twice";
  fake.report_all();
  // The report is taken in by an ordinary step, one millisecond after a sweep and so long before
  // the next one is due.
  app::document_autosave_step(*editor, 1000 + 2 * kMinute + 1);
  EXPECT_EQ(editor->autosave.autosaved_revisions.at(changed), 2u);
  // A sweep is due at this time, yet revision 2 is already recorded as autosaved, so nothing
  // starts.
  app::document_autosave_step(*editor, 1000 + 4 * kMinute);
  EXPECT_EQ(fake.started.size(), 1u) << "an unchanged revision is skipped";

  entry_of(*editor, changed).revision = 3;
  app::document_autosave_step(*editor, 1000 + 5 * kMinute);
  ASSERT_EQ(fake.started.size(), 2u);
  EXPECT_EQ(fake.started[1].second, 3u);

  // Saved while its autosave is in flight: dropped, discarded, and the late report ignored.
  entry_of(*editor, changed).clean_revision = 3;
  // No sweep is due at this step. The document is dropped because its revision now equals the
  // clean one, which is checked apart from the schedule.
  app::document_autosave_step(*editor, 1000 + 5 * kMinute + 1);
  EXPECT_EQ(fake.forgotten, (std::vector<std::uint64_t>{changed}));
  fake.report_all();
  app::document_autosave_step(*editor, 1000 + 5 * kMinute + 2);
  EXPECT_FALSE(editor->autosave.autosaved_revisions.contains(changed));
}

TEST(DocumentAutosave, IntervalRulesAndSwitchingOff) {
  auto editor = autosave_editor();
  FakeAutosave fake;
  fake.install(*editor);
  open_modified(*editor, "a.png");
  app::document_autosave_step(*editor, 0);
  EXPECT_EQ(editor->autosave.due_ms, 10 * kMinute) << "the default interval is ten minutes";
  set_preference(*editor, "fileHandling.autosaveMinutes", 1);
  // The due time moves from 600000 to 60005, counted from the step that notices the shorter
  // interval.
  app::document_autosave_step(*editor, 5);
  EXPECT_EQ(editor->autosave.due_ms, 5 + kMinute) << "a shortened interval applies at once";

  set_preference(*editor, "fileHandling.autosave", false);
  app::document_autosave_step(*editor, 3 * kMinute);
  EXPECT_TRUE(fake.started.empty());
  const auto closed = open_modified(*editor, "b.png");
  // The record is written by hand, because no sweep runs while autosave is off and there would be
  // nothing to prune.
  editor->autosave.autosaved_revisions[closed] = 2;
  (void)engine::close_document(editor->engine, editor->engine.documents.size() - 1);
  app::document_autosave_step(*editor, 3 * kMinute + 1);
  EXPECT_EQ(fake.forgotten, (std::vector<std::uint64_t>{closed})) << "pruning goes on while off";

  set_preference(*editor, "fileHandling.autosave", true);
  // The due time of 60005 passed while autosave was off, so this step sweeps at once. Only a.png
  // is left to save, since b.png was closed.
  app::document_autosave_step(*editor, 3 * kMinute + 2);
  EXPECT_EQ(fake.started.size(), 1u) << "switched on after the due time: a sweep at once";

  fake.failure = "no config directory";
  // Resetting the state forgets the due time and the save in flight, so the two steps below are a
  // first step and a sweep again.
  editor->autosave = {};
  app::document_autosave_step(*editor, 0);
  app::document_autosave_step(*editor, kMinute);
  EXPECT_EQ(editor->status_message, "Autosave failed: no config directory");
  EXPECT_TRUE(editor->status_is_error);
  EXPECT_TRUE(editor->autosave.in_flight.empty()) << "a failure is tried again next sweep";
}

TEST(StartupRecovery, QueueRunsOneAtATimeAndReportsEachOutcome) {
  // The same expectations hold whether the jobs run inline or on a worker.
  for (const bool background : {false, true}) {
    auto editor = autosave_editor();
    editor->background_jobs = background;
    int listed = 0;
    std::vector<std::pair<std::uint64_t, std::string>> adopted;
    // The broken entry comes first, so the second one is recovered only if the queue carries on
    // after a failure.
    editor->services.list_recoverable = [&] {
      ++listed;
      std::vector<app::RecoverableAutosave> entries;
      entries.push_back(
          {"k1", "broken.png", std::nullopt, []() -> std::expected<doc::Document, std::string> {
             return std::unexpected("corrupt .velmar bundle: no manifest");
           }});
      entries.push_back(
          {"k2", "kept.png", "/photos/kept.png",
           [] { return std::expected<doc::Document, std::string>(small_document("kept.png")); }});
      return entries;
    };
    editor->services.adopt_recovered_autosave = [&](std::uint64_t id, std::string key) {
      adopted.emplace_back(id, key);
    };
    const auto before = engine::add_document(editor->engine, small_document("open.png"));
    // Runs until the scan is done, the queue is empty and no job is active. The limit of 400
    // frames of 5 ms stops a stuck job after about two seconds.
    for (int frame = 0; frame < 400 && (editor->recovery.active || !editor->recovery.scan_done ||
                                        !editor->recovery.queue.empty());
         ++frame) {
      // A finished job is collected before the next is started, so one pass can do both. The scan
      // is called in each pass, and the count below shows that it lists only once.
      app::poll_recovery_jobs(*editor);
      app::scan_recoverable_autosaves(*editor);
      app::start_recovery_job(*editor);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    app::scan_recoverable_autosaves(*editor);
    EXPECT_EQ(listed, 1) << "scanned once per process";
    ASSERT_EQ(editor->engine.documents.size(), 2u) << background;
    // Index 1, because open.png holds 0 and the broken entry added no document.
    const auto &recovered = editor->engine.documents[1];
    EXPECT_EQ(recovered.path, "/photos/kept.png");
    EXPECT_NE(recovered.revision, recovered.clean_revision) << "a recovered document is modified";
    EXPECT_EQ(editor->engine.active_document, before) << "the open document stays active";
    // Adoption ties the reopened document's new id to the old key k2; the entry that failed is not
    // adopted.
    EXPECT_EQ(adopted,
              (std::vector<std::pair<std::uint64_t, std::string>>{{recovered.state->id, "k2"}}));
    // The recovered revision is recorded as already autosaved, although the document still counts
    // as modified.
    EXPECT_EQ(editor->autosave.autosaved_revisions.at(recovered.state->id), recovered.revision);
    EXPECT_EQ(editor->status_message, "Recovered kept.png");
    // The status line ends up with the later success, so the failure has to be found among the
    // notices.
    ASSERT_EQ(editor->notices.size(), 1u);
    EXPECT_EQ(editor->notices[0].title,
              "Recovering broken.png: corrupt .velmar bundle: no manifest");
  }
}

TEST(StartupRecovery, NothingQueuedWhenTheUserTurnedItOff) {
  auto editor = autosave_editor();
  set_preference(*editor, "fileHandling.recoverOnLaunch", false);
  bool listed = false;
  editor->services.list_recoverable = [&] {
    listed = true;
    return std::vector<app::RecoverableAutosave>{};
  };
  // A scan that the preference forbids still uses up this run's one chance, as the second call
  // shows.
  app::scan_recoverable_autosaves(*editor);
  EXPECT_FALSE(listed);
  set_preference(*editor, "fileHandling.recoverOnLaunch", true);
  app::scan_recoverable_autosaves(*editor);
  EXPECT_FALSE(listed) << "turning it on later in the same run does not scan";
  // No document has the id 999, as if the recovered one had been closed before its result was
  // reported.
  app::report_recovery_result(*editor, "k", {{"documentId", 999}, {"revision", 1}});
  EXPECT_EQ(editor->status_message, "The recovered document is no longer open");
  EXPECT_TRUE(editor->status_is_error);
}

// A run autosaves a modified document into the recovery folder and "crashes"; the next start
// finds it there and reopens it.
TEST(StartupRecovery, AutosavedDocumentComesBackAtTheNextStart) {
  const auto folder = startup_test::fresh_folder("recovery");
  {
    // The inner scope destroys the first editor and its services before the second run opens the
    // same folder.
    auto crashed = autosave_editor();
    crashed->services = app::build_services(folder, nullptr);
    set_preference(*crashed, "fileHandling.autosaveMinutes", 1);
    open_modified(*crashed, "lost work.png", "/photos/lost work.png");
    app::document_autosave_step(*crashed, 0);
    app::document_autosave_step(*crashed, kMinute);
    // The real worker writes in its own time, so this waits up to about five seconds. The steps
    // stay at one millisecond past the sweep, so they gather the report without starting another
    // sweep.
    for (int i = 0; i < 500 && crashed->autosave.autosaved_revisions.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      app::document_autosave_step(*crashed, kMinute + 1);
    }
    ASSERT_EQ(crashed->autosave.autosaved_revisions.size(), 1u) << crashed->status_message;
  }
  auto next = autosave_editor();
  next->services = app::build_services(folder, nullptr);
  // Without background jobs the recovery is finished when start_recovery_job returns, so the
  // checks can follow without polling.
  next->background_jobs = false;
  app::scan_recoverable_autosaves(*next);
  app::start_recovery_job(*next);
  ASSERT_EQ(next->engine.documents.size(), 1u) << next->status_message;
  EXPECT_EQ(next->engine.documents[0].state->name, "lost work.png");
  EXPECT_EQ(next->engine.documents[0].path, "/photos/lost work.png");
  EXPECT_EQ(next->status_message, "Recovered lost work.png");
}

} // namespace
