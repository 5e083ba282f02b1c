/*
 * Runs background jobs through their whole life: start, progress, cancellation, commit and the
 * record kept afterwards. Most tests use the slow test command, whose work is held back by a gate
 * until the test sets `release`, so the test decides what happens while a job is unfinished. A
 * started job stays in the engine's job list until finish_command or wait_for_jobs collects it,
 * and its result reaches the document only then. Code that changes a document between start and
 * collection therefore affects whether the result is applied.
 */
#include "engine_fixture.hpp"

#include "engine/undo.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using engine_test::EngineWithDocument;
using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Returns 0 when no job was started. Job ids begin at 1, so 0 cannot be mistaken for a real one.
// EXPECT is used because a fatal assertion cannot appear in a function that returns a value.
std::uint64_t start_slow(engine::Engine &engine, json params = nullptr) {
  auto outcome = engine::run_command(engine, "test.slow", std::move(params), true);
  EXPECT_THAT(outcome, HasValue());
  return outcome && outcome->job ? *outcome->job : 0;
}

// Gives up after 5000 sleeps of 1 ms and returns without reporting a failure, so the caller has to
// check the condition or its effects afterwards.
void wait_until(const std::function<bool()> &done) {
  for (int i = 0; i < 5000 && !done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(Jobs, CancelledMidWayLeavesTheDocumentUnchanged) {
  EngineWithDocument s;
  const engine::DocState before = s.entry().state;
  const std::uint64_t job = start_slow(s.engine);
  // Waits until the body has polled the gate several times, so the cancellation hits work in
  // progress and not a job that has yet to begin.
  wait_until([&] { return s.gate->polls > 3; });
  EXPECT_EQ(engine::all_job_statuses(s.engine).front().state, "running");
  EXPECT_FALSE(engine::undo(s.engine)); // the history does not move under a job
  EXPECT_TRUE(engine::cancel_job(s.engine, job));
  // A job can be cancelled once; the second request finds nothing left to cancel and returns
  // false.
  EXPECT_FALSE(engine::cancel_job(s.engine, job));
  s.gate->release = true; // a result sent now is never applied
  const auto notices = engine::wait_for_jobs(s.engine);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<engine::JobCancelled>(notices[0].result));
  EXPECT_EQ(s.entry().state, before);
  EXPECT_TRUE(s.entry().history.undo.empty());
  // The outcome stays on record after the notice was delivered, so asking by id still answers with
  // the cancellation.
  EXPECT_THAT(engine::finish_command(s.engine, job), HasErrorText("cancelled"));
}

TEST(Jobs, ResultCommitsAsAHistoryStepWithTheAfterCommandBookkeeping) {
  EngineWithDocument s;
  const std::uint64_t job = start_slow(s.engine, json{{"coalesce", "k"}});
  // The job is still listed because nothing has collected it; finish_command below waits for the
  // body, commits the result and removes it.
  EXPECT_EQ(s.engine.jobs.size(), 1u);
  s.gate->release = true;
  EXPECT_EQ(engine_test::value_of(engine::finish_command(s.engine, job)), json("slow done"));
  EXPECT_TRUE(s.engine.jobs.empty());
  EXPECT_EQ(engine::history_list(s.entry().history),
            (std::vector<std::string>{"Open", "Slow Paint"}));
  EXPECT_EQ(s.entry().coalesce_key, "k");
  // Starting and committing are two steps, yet the command is logged once.
  ASSERT_EQ(s.engine.command_log.size(), 1u);
  EXPECT_EQ(s.engine.command_log[0].id, "test.slow");
  EXPECT_EQ(engine_test::pixel_at(s.engine, 1, 1), (std::vector<float>{1, 0, 0, 1}));
  // Waiting again answers the recorded outcome without blocking.
  EXPECT_EQ(engine_test::value_of(engine::finish_command(s.engine, job)), json("slow done"));
  EXPECT_THAT(engine::finish_command(s.engine, 999), HasErrorText("no job 999"));
}

TEST(Jobs, ConcurrentJobsOnTwoDocumentsCommitToTheirOwnDocuments) {
  EngineWithDocument s;
  const std::uint64_t first = start_slow(s.engine);
  // The new document becomes active, so the second job works on it while the first still belongs
  // to document 0.
  engine::add_document(s.engine, engine_test::small_document(32, 32));
  const std::uint64_t second = start_slow(s.engine, json{{"rect", {4, 4, 6, 6}}});
  EXPECT_EQ(s.engine.jobs.size(), 2u);
  EXPECT_LT(first, second);
  s.gate->release = true;
  std::vector<engine::JobNotice> notices;
  // One call may deliver only part of the results, so the notices are gathered until both have
  // arrived.
  wait_until([&] {
    auto more = engine::wait_for_jobs(s.engine);
    notices.insert(notices.end(), more.begin(), more.end());
    return notices.size() == 2;
  });
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(s.engine.active_document, 1u); // the committing document did not stay active
  for (auto &entry : s.engine.documents)
    EXPECT_EQ(engine::history_list(entry.history),
              (std::vector<std::string>{"Open", "Slow Paint"}));
  // The rectangle covers 4 up to but not including 6 on both axes: pixel (5, 5) is painted and (7,
  // 7) is untouched.
  EXPECT_EQ(engine_test::pixel_at(s.engine, 5, 5), (std::vector<float>{1, 0, 0, 1}));
  EXPECT_EQ(engine_test::pixel_at(s.engine, 7, 7), (std::vector<float>{0, 0, 0, 0}));
}

TEST(Jobs, ResultIsDiscardedWhenTheDocumentChangedOrClosed) {
  EngineWithDocument s;
  const std::uint64_t job = start_slow(s.engine);
  // A document-changing command the busy rule lets through ("view." is exempt).
  doc::Document changed = *s.entry().state;
  changed.resolution_dpi = 300;
  // Commits directly and not through a command, which replaces the state the job started from. On
  // collection the job finds another state and must not overwrite it.
  engine::commit_document_state(s.engine, std::move(changed), "Resolution");
  const engine::DocState changed_state = s.entry().state;
  s.gate->release = true;
  EXPECT_THAT(engine::finish_command(s.engine, job),
              HasErrorText("`Slow work`: the document changed while it ran; the result was "
                           "discarded"));
  EXPECT_EQ(s.entry().state, changed_state);

  // Closes the gate again; otherwise the next job could finish before its document is closed.
  s.gate->release = false;
  const std::uint64_t second = start_slow(s.engine);
  engine::add_document(s.engine, engine_test::small_document());
  // Closing the document cancels its job; another document's jobs are not touched.
  const std::uint64_t other = start_slow(s.engine);
  ASSERT_TRUE(engine::close_document(s.engine, 0));
  EXPECT_THAT(engine::finish_command(s.engine, second), HasErrorText("cancelled"));
  ASSERT_EQ(s.engine.jobs.size(), 1u);
  EXPECT_EQ(s.engine.jobs[0].id, other);
  s.gate->release = true;
  EXPECT_THAT(engine::finish_command(s.engine, other), HasValue());
}

TEST(Jobs, FailuresOfStartingAndOfTheHandler) {
  EngineWithDocument s;
  // Sets by hand the flag that lets a job start in the background, so start_typed_job can be
  // called without a command around it.
  s.engine.job_scope = true;
  auto body = [](const engine::JobControl &) -> engine::EngineResult<int> { return 1; };
  auto commit = [](engine::Engine &, int) -> engine::EngineResult<json> { return json(1); };
  ASSERT_EQ(engine_test::value_of(
                engine::start_typed_job<int>(s.engine, {"One", "One", true}, body, commit)),
            (json{{"job", 1}}));
  // The first job still sits in `pending_job`, and one command may hold only one, so the second
  // start is refused. Resetting it below clears the way for the third call.
  EXPECT_THAT(engine::start_typed_job<int>(s.engine, {"Two", "Two", true}, body, commit),
              HasErrorText("`Two` started a second background job in one command"));
  s.engine.pending_job.reset();
  s.engine.job_scope = false;
  // Without a job scope the body and the commit run at once.
  EXPECT_EQ(engine_test::value_of(
                engine::start_typed_job<int>(s.engine, {"Three", "Three", true}, body, commit)),
            json(1));
  // Only the first start used an id; neither the refused job nor the one run at once took another.
  EXPECT_EQ(s.engine.next_job_id, 1u);
}

TEST(Jobs, ExecuteAndWaitRunsTheBodyInline) {
  EngineWithDocument s;
  // The gate must be open before the call: the body runs inside it, so no later line of this
  // thread could open it.
  s.gate->release = true;
  EXPECT_EQ(engine_test::value_of(engine::execute_and_wait(s.engine, "test.slow", nullptr)),
            json("slow done"));
  EXPECT_TRUE(s.engine.jobs.empty());
  EXPECT_EQ(s.engine.next_job_id, 0u);
}

// Fraction and message are handled separately. A lower fraction or NaN leaves 0.5 in place, but
// the message "Decoding" sent with the NaN is still taken; an empty message keeps the previous
// one, and 2.0 is cut to 1.0.
TEST(Jobs, ProgressNeverMovesBackwards) {
  engine::JobProgress progress;
  engine::report_job_progress(progress, 0.5f, "Reading");
  engine::report_job_progress(progress, 0.3f, "");
  engine::report_job_progress(progress, std::nanf(""), "Decoding");
  EXPECT_EQ(progress.fraction.load(), 0.5f);
  EXPECT_EQ(engine::job_progress_message(progress), "Decoding");
  engine::report_job_progress(progress, 2.0f, "");
  EXPECT_EQ(progress.fraction.load(), 1.0f);
  EXPECT_EQ(engine::job_progress_message(progress), "Decoding");
}

TEST(Jobs, SeventeenthFinishedJobDropsTheOldest) {
  EngineWithDocument s;
  s.gate->release = true;
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 17; ++i) {
    ids.push_back(start_slow(s.engine));
    // Each job is collected before the next one starts, which makes the order of finishing, and so
    // the oldest record, certain.
    EXPECT_THAT(engine::finish_command(s.engine, ids.back()), HasValue());
  }
  // Only 16 finished jobs are remembered. The 17th pushes out the first, whose id is then answered
  // like one that never existed.
  EXPECT_EQ(s.engine.recent_jobs.size(), 16u);
  EXPECT_THAT(engine::finish_command(s.engine, ids.front()),
              HasErrorText(fmt::format("no job {}", ids.front())));
  const auto statuses = engine::all_job_statuses(s.engine);
  EXPECT_EQ(statuses.back().id, ids.back());
  EXPECT_EQ(statuses.back().state, "done");
  EXPECT_EQ(statuses.back().progress, 1.0f);
}

TEST(Jobs, HandlerThatFailsAfterStartingAJobDropsIt) {
  auto gate = std::make_shared<engine_test::SlowGate>();
  auto specs = engine_test::test_commands(gate);
  // This handler starts a job successfully and then returns an error itself. The job is only
  // pending at that point, so it has to be dropped together with the failed command; its commit
  // reports a test failure if it is ever called.
  specs.push_back({"test.startThenFail",
                   "",
                   {},
                   "{}",
                   {},
                   [](engine::Engine &engine, const json &) -> engine::EngineResult<json> {
                     auto started = engine::start_typed_job<int>(
                         engine, {"Doomed", "Doomed", true},
                         [](const engine::JobControl &) -> engine::EngineResult<int> { return 1; },
                         [](engine::Engine &, int) -> engine::EngineResult<json> {
                           ADD_FAILURE() << "a dropped job never commits";
                           return json(nullptr);
                         });
                     EXPECT_TRUE(started.has_value());
                     return std::unexpected(engine::EngineError::message("failed after start"));
                   },
                   {},
                   true});
  engine::Engine engine = engine::engine_new(engine::make_command_table(std::move(specs)));
  engine::add_document(engine, engine_test::small_document());
  EXPECT_THAT(engine::run_command(engine, "test.startThenFail", nullptr, true),
              HasErrorText("failed after start"));
  // Nothing may remain in either place, running or pending, and no notice may follow: the caller
  // has already received the handler's own error.
  EXPECT_TRUE(engine.jobs.empty());
  EXPECT_FALSE(engine.pending_job);
  EXPECT_TRUE(engine::wait_for_jobs(engine).empty());
}

} // namespace
