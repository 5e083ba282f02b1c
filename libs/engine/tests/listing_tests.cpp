// The command listing, the job commands and the pixel probe.

#include "engine/catalogue.hpp"
#include "engine/command_list.hpp"
#include "engine/job_commands.hpp"
#include "engine/probe.hpp"

#include "engine_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using nlohmann::json;

// Scans in order and returns a copy of the first entry with that id. An unknown id gives a null
// json, so a check on the result fails instead of passing by accident.
json element_for(const json &list, std::string_view id) {
  for (const json &element : list)
    if (element["id"] == id)
      return element;
  return nullptr;
}

TEST(CommandList, ListsEveryEntryWithItsAvailabilityWithoutADocument) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  const auto answer = engine::run_command(engine, "command.list", json::object());
  ASSERT_TRUE(answer) << answer.error().display();
  const json &list = answer->value.json();
  // The size and the two end ids pin the catalogue's length and order, so adding, removing or
  // moving an entry at either end has to be matched here.
  ASSERT_EQ(list.size(), 918u);
  EXPECT_EQ(list.front()["id"], "file.new");
  EXPECT_EQ(list.back()["id"], "actions.setColor");

  // Comparing the dumped text fixes the exact set of keys, so an entry without keywords must omit
  // that key. Objects keep their keys sorted, so the order written below doesn't matter.
  const json layer_list = element_for(list, "layer.list");
  EXPECT_EQ(layer_list.dump(), json({{"disabledReason", "no document open"},
                                     {"enabled", false},
                                     {"id", "layer.list"},
                                     {"label", "List Layers"},
                                     {"menu", json::array()},
                                     {"needsDocument", true},
                                     {"params", engine::find_command("layer.list")->signature},
                                     {"shortcut", nullptr}})
                                   .dump());
  const json file_new = element_for(list, "file.new");
  EXPECT_EQ(file_new["enabled"], true);
  EXPECT_EQ(file_new["disabledReason"], nullptr);
  EXPECT_EQ(file_new["needsDocument"], false);
  EXPECT_EQ(file_new["shortcut"], "Cmd+N");
  EXPECT_EQ(file_new["menu"], json::array({"File"}));
  // "no document" (the brush-source wording) counts as wanting a document too.
  EXPECT_EQ(element_for(list, "brush.defineFromSelection")["needsDocument"], true);
  // With no document open this entry still gives the clipboard as its reason, so the flag stays
  // false: it follows the reason reported, not whether a document is present.
  EXPECT_EQ(element_for(list, "edit.paste")["needsDocument"], false); // "the clipboard is empty"

  // Each contains() adds 0 or 1. The key is left out where there are no keywords, and one entry
  // alone carries it.
  std::size_t with_keywords = 0;
  for (const json &element : list)
    with_keywords += element.contains("keywords");
  EXPECT_EQ(with_keywords, 1u);
  EXPECT_TRUE(element_for(list, "select.rect").contains("keywords"));
}

TEST(CommandList, OtherReasonsDoNotAskForADocument) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  engine::add_document(engine, engine_test::small_document(8, 8, 1));
  // Builds the list directly instead of through command.list. A document is open now, so
  // layer.list becomes enabled while paste into is still refused for the empty clipboard.
  const json list = engine::command_list_value(engine, engine::all_commands());
  const json paste_into = element_for(list, "edit.pasteSpecial.pasteInto");
  EXPECT_EQ(paste_into["enabled"], false);
  EXPECT_EQ(paste_into["disabledReason"], "the clipboard is empty");
  EXPECT_EQ(paste_into["needsDocument"], false);
  EXPECT_EQ(element_for(list, "layer.list")["enabled"], true);
}

TEST(Catalogue, AnEntryWithoutHandlerIsUnavailableWhenRun) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  // With a document open, the refusal can't be put down to a missing document; it comes from the
  // entry having no handler.
  engine::add_document(engine, engine_test::small_document(8, 8, 1));
  const auto outcome = engine::run_command(engine, "filter.blur.gaussianBlur", json::object());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, engine::EngineError::Kind::Unavailable);
  EXPECT_NE(outcome.error().display().find("`filter.blur.gaussianBlur`"), std::string::npos);
}

TEST(Catalogue, HistoryEntriesRunThroughTheHistoryCommands) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  engine::add_document(engine, engine_test::small_document(8, 8, 1));
  // Both ids end in the same refusal, and the message quotes the id that was called. A freshly
  // added document has nothing to undo.
  for (const char *id : {"edit.undo", "history.undo"}) {
    const auto refused = engine::run_command(engine, id, json::object());
    ASSERT_FALSE(refused) << id;
    EXPECT_EQ(refused.error().display(),
              fmt::format("command `{}` is not available right now: nothing to undo", id));
  }
  // Only checks that a handler is attached; it isn't run.
  EXPECT_TRUE(engine::find_command("history.selectSnapshot")->run);
}

TEST(JobCommands, ListAndCancelWithoutJobs) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  EXPECT_EQ(engine_test::value_of(engine::execute_and_wait(engine, "jobs.list", {})),
            json({{"jobs", json::array()}}));
  // An empty object, a null job and null parameters all mean every job. With none running that is
  // a success with a count of 0, not an error.
  for (const json &params : {json::object(), json({{"job", nullptr}}), json()})
    EXPECT_EQ(engine_test::value_of(engine::run_jobs_cancel(engine, params)),
              json({{"cancelled", 0}}))
        << params;
  // The id must be a non-negative integer by type, not just by value: 1.0 is refused like "3", and
  // so is -1. Only a null job falls back to cancelling all.
  for (const json &bad :
       {json(-1), json(1.0), json("3"), json(true), json::array(), json::object()})
    EXPECT_EQ(engine_test::value_of(engine::run_jobs_cancel(engine, json{{"job", bad}})),
              json({{"error", "invalid parameters for `jobs.cancel`: `job` must be a job id"}}))
        << bad;
  // A well-formed id that matches no job gets its own error, distinct from a badly typed one.
  EXPECT_EQ(engine_test::value_of(engine::run_jobs_cancel(engine, json{{"job", 7}})),
            json({{"error", "no running job 7"}}));
}

// Polls at most 2000 times with a 1 ms sleep, so a job that never starts can't hang the test. It
// returns either way and reports nothing, leaving failure to the checks that follow.
void wait_until_started(const engine_test::SlowGate &gate) {
  for (int i = 0; i < 2000 && !gate.started; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(JobCommands, ListsAndCancelsARunningJob) {
  engine_test::EngineWithDocument s;
  // With true as the last argument the outcome carries a job id, which the rest of the test uses
  // to find the job.
  const auto started = engine::run_command(s.engine, "test.slow", json::object(), true);
  ASSERT_TRUE(started && started->job);
  wait_until_started(*s.gate);
  const std::uint64_t id = *started->job;

  // The listing is a copy, so the reference into it taken below keeps showing the running state
  // even after the cancel.
  const json listed = *engine::run_jobs_list(s.engine, {});
  ASSERT_EQ(listed["jobs"].size(), 1u);
  const json &job = listed["jobs"][0];
  EXPECT_EQ(job["id"], id);
  EXPECT_EQ(job["command"], "test.slow");
  EXPECT_EQ(job["state"], "running");
  EXPECT_EQ(job["document"], s.entry().state->id);
  // The error and result keys are absent while the job runs, not present as null.
  EXPECT_FALSE(job.contains("error"));
  EXPECT_FALSE(job.contains("result"));
  EXPECT_TRUE(job["elapsedMs"].is_number());

  EXPECT_EQ(engine_test::value_of(engine::run_jobs_cancel(s.engine, json{{"job", id}})),
            json({{"cancelled", 1}}));
  // A second cancel of the same id is an error, because a cancelled job no longer counts as
  // running.
  EXPECT_EQ(engine_test::value_of(engine::run_jobs_cancel(s.engine, json{{"job", id}})),
            json({{"error", fmt::format("no running job {}", id)}}));
  // The cancelled job is still listed, with its new state.
  const json after = *engine::run_jobs_list(s.engine, {});
  ASSERT_EQ(after["jobs"].size(), 1u);
  EXPECT_EQ(after["jobs"][0]["state"], "cancelled");
  // The gate is opened last, so the checks above see the job while it is still held.
  s.gate->release = true;
}

TEST(JobCommands, CancelAllCountsTheJobsItStopped) {
  engine_test::EngineWithDocument s;
  ASSERT_TRUE(engine::run_command(s.engine, "test.slow", json::object(), true));
  wait_until_started(*s.gate);
  EXPECT_EQ(engine_test::value_of(engine::run_jobs_cancel(s.engine, json::object())),
            json({{"cancelled", 1}}));
  // Cancelling empties the engine's own job table, although the test above shows that a cancelled
  // job can still appear in the listing.
  EXPECT_TRUE(s.engine.jobs.empty());
  s.gate->release = true;
}

// An unset document is written as null, while an unset result is left out. JSON has no infinity,
// so the elapsed time becomes null, and the float 0.3f widened to double prints as
// 0.30000001192092896.
TEST(JobStatusValue, OptionalKeysAndNonFiniteNumbers) {
  engine::JobStatus status;
  status.command = "file.print";
  status.state = "failed";
  status.error = "out of paper";
  status.elapsed_ms = std::numeric_limits<double>::infinity();
  status.progress = 0.3f;
  const json value = engine::job_status_value(status);
  EXPECT_EQ(
      value.dump(),
      R"({"command":"file.print","document":null,"elapsedMs":null,"error":"out of paper","id":0,"label":"","message":"","progress":0.30000001192092896,"state":"failed"})");
}

// Reports the rectangle it was asked for as the first samples, so the probe's coordinates show.
engine::CompositeRegion echo_region(std::vector<geom::IntRect> *asked) {
  // The lambda keeps the raw pointer, so the vector must outlive it. NaN in the fourth sample must
  // come out as null, and the fifth sample, 9, must not reach the answer.
  return [asked](const doc::Document &, const geom::IntRect &rect, int tile) {
    EXPECT_EQ(tile, 256);
    asked->push_back(rect);
    return std::vector<float>{static_cast<float>(rect.x0), static_cast<float>(rect.y0), 0.5f,
                              std::numeric_limits<float>::quiet_NaN(), 9.0f};
  };
}

struct ProbeCase {
  json params;
  json answer; // the pixel, or {"error": text}
};

// GoogleTest finds this by argument type and prints the parameters as JSON when a case fails,
// instead of raw bytes.
void PrintTo(const ProbeCase &c, std::ostream *os) { *os << c.params.dump(); }

class PixelProbe : public testing::TestWithParam<ProbeCase> {};

TEST_P(PixelProbe, ReadsTheRoundedCoordinates) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  engine::add_document(engine, engine_test::small_document(8, 8, 1));
  std::vector<geom::IntRect> asked;
  EXPECT_EQ(
      engine_test::value_of(engine::probe_pixel(engine, GetParam().params, echo_region(&asked))),
      GetParam().answer);
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Missing, non-numeric and infinite
// values count as 0. 2147483647 still fits, but the far edge of its one-pixel rectangle would not,
// and the answer is four zeros instead of the echo. Beyond 32 bits is an error, and x is reported
// first when both are out of range.
INSTANTIATE_TEST_SUITE_P(
    Coordinates, PixelProbe,
    testing::Values(
        ProbeCase{json::object(), json::array({0.0, 0.0, 0.5, nullptr})},
        ProbeCase{nullptr, json::array({0.0, 0.0, 0.5, nullptr})},
        ProbeCase{{{"x", 2.5}, {"y", -2.5}}, json::array({3.0, -3.0, 0.5, nullptr})},
        ProbeCase{{{"x", "7"}, {"y", 4}}, json::array({0.0, 4.0, 0.5, nullptr})},
        ProbeCase{{{"x", std::numeric_limits<double>::infinity()}},
                  json::array({0.0, 0.0, 0.5, nullptr})},
        ProbeCase{{{"x", 2147483647}}, json::array({0.0, 0.0, 0.0, 0.0})},
        ProbeCase{{{"x", 3000000000u}},
                  {{"error", "invalid parameters for `document.pixel`: x must fit in 32 bits"}}},
        ProbeCase{{{"x", -2147483649.0}, {"y", 1e12}},
                  {{"error", "invalid parameters for `document.pixel`: x must fit in 32 bits"}}},
        ProbeCase{{{"y", -3000000000}},
                  {{"error", "invalid parameters for `document.pixel`: y must fit in 32 bits"}}}));

TEST(PixelProbeDocument, NeedsAnActiveDocumentAndAsksForOnePixel) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  std::vector<geom::IntRect> asked;
  EXPECT_EQ(engine_test::value_of(engine::probe_pixel(engine, {}, echo_region(&asked))),
            json({{"error", "no active document"}}));
  // The document check comes before the callback, so nothing was composited.
  EXPECT_TRUE(asked.empty());
  engine::add_document(engine, engine_test::small_document(8, 8, 1));
  ASSERT_TRUE(engine::probe_pixel(engine, {{"x", 5}, {"y", 6}}, echo_region(&asked)));
  ASSERT_EQ(asked.size(), 1u);
  // The far edges are exclusive: pixel (5, 6) is the rectangle from (5, 6) to (6, 7).
  EXPECT_EQ(asked[0], (geom::IntRect{5, 6, 6, 7}));
}

TEST(PixelProbeDocument, ReadsThePaintedCompositeThroughTheCommand) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  doc::Document document = engine_test::small_document(8, 8, 1);
  engine_test::paint_into(document, document.layers[0].id,
                          {{"rect", {2, 2, 4, 4}}, {"color", {0, 0, 1, 1}}});
  engine::add_document(engine, std::move(document));
  // (3, 3) lies inside the painted rectangle and (6, 6) outside it, whether its last two numbers
  // are read as a corner or as a size.
  const auto inside = engine::execute_and_wait(engine, "document.pixel", {{"x", 3}, {"y", 3}});
  ASSERT_TRUE(inside) << inside.error().display();
  EXPECT_EQ(*inside, json::array({0.0, 0.0, 1.0, 1.0}));
  const auto outside = engine::execute_and_wait(engine, "document.pixel", {{"x", 6}, {"y", 6}});
  ASSERT_TRUE(outside);
  EXPECT_EQ((*outside)[3], 0.0);
}

} // namespace
