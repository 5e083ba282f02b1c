// The autosave threads: keys, one worker per document fed in order, the recovery record, and
// discarding with its files.

#include "autosave/autosave_channel.hpp"
#include "bundle_documents.hpp"
#include "bundle_test_support.hpp"
#include "format/autosave.hpp"
#include "format/open_bundle.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <pthread.h>

namespace {

namespace fs = std::filesystem;
using testing_support::HasValue;

TEST(Autosave, KeysKeepAsciiLettersDigitsAndHyphensOnly) {
  EXPECT_EQ(format::sanitize_recovery_key("doc-s1-42"), "doc-s1-42");
  EXPECT_EQ(format::sanitize_recovery_key("my doc \xC3\xA9-1"), "my_doc__-1");
  EXPECT_EQ(format::sanitize_recovery_key("a/../b\xF0\x9F\x98\x80."), "a____b__");
}

std::vector<format::AutosaveOutcome> outcomes_of(const format::AutosaveWorker &worker) {
  std::lock_guard lock(worker.outcomes->mutex);
  return worker.outcomes->list;
}

// A worker writes only the newest of the requests queued while it was busy, so tests that want
// every request written wait for each outcome before sending the next.
void wait_for_outcomes(const format::AutosaveWorker &worker, std::size_t count) {
  for (int i = 0; i < 2000 && outcomes_of(worker).size() < count; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

format::AutosaveRequest request_of(std::shared_ptr<const doc::Document> document,
                                   std::uint64_t revision) {
  return format::AutosaveRequest{"k", "sample", std::move(document), std::nullopt, 7, revision, {}};
}

TEST(Autosave, OneWorkerSavesEachRequestInOrderWithItsRecord) {
  format_test::ScratchDir dir;
  format::AutosaveService service{dir.path(), "s 1", {}, {}};
  auto document =
      std::make_shared<const doc::Document>(format_test::sample_document(color::SampleFormat::U8));
  ASSERT_TRUE(format::schedule_autosave(service, document, 1, std::nullopt));
  ASSERT_EQ(service.workers.size(), 1u);
  format::AutosaveWorker &worker = service.workers.begin()->second;
  wait_for_outcomes(worker, 1);
  ASSERT_TRUE(format::schedule_autosave(service, document, 2, "/home/u/pic.velmar"));
  const std::string key = fmt::format("doc-s_1-{}", document->id);
  EXPECT_EQ(worker.key, key);
  char name[16] = {};
  ASSERT_TRUE(worker.thread.has_value());
  ASSERT_EQ(::pthread_getname_np(worker.thread->native_handle(), name, sizeof name), 0);
  EXPECT_EQ(std::string(name), fmt::format("autosave-{}", key).substr(0, 15));

  format::stop_autosave_worker(worker); // waits for both requests
  const auto outcomes = outcomes_of(worker);
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].revision, 1u);
  EXPECT_EQ(outcomes[1].revision, 2u);
  EXPECT_FALSE(outcomes[0].error.has_value());
  EXPECT_TRUE(std::holds_alternative<format::SaveStats>(format::autosave_worker_status(worker)));

  const auto record =
      nlohmann::json::parse(format_test::read_bytes((dir.path() / (key + ".json")).string()));
  EXPECT_EQ(record["key"], key);
  EXPECT_EQ(record["document_name"], "sample.velmar");
  EXPECT_EQ(record["original_path"], "/home/u/pic.velmar");
  EXPECT_EQ(record["revision"], 2);
  EXPECT_GT(record["saved_at"].get<std::uint64_t>(), 1'700'000'000u);
  auto reopened = format::open_bundle(dir.path() / (key + ".velmar"));
  ASSERT_THAT(reopened, HasValue());
  EXPECT_EQ(reopened->layers.size(), 2u);

  EXPECT_EQ(format::send_autosave_request(worker, document, 3, std::nullopt),
            std::unexpected(std::string("autosave worker is stopped")));
}

TEST(Autosave, DiscardStopsTheWorkerAndDeletesItsFiles) {
  format_test::ScratchDir dir;
  format::AutosaveService service{dir.path(), "s", {}, {}};
  auto document =
      std::make_shared<const doc::Document>(format_test::sample_document(color::SampleFormat::U8));
  ASSERT_TRUE(format::schedule_autosave(service, document, 1, std::nullopt));
  EXPECT_TRUE(format::discard_autosave(service, document->id));
  EXPECT_TRUE(service.workers.empty());
  EXPECT_TRUE(fs::is_empty(dir.path()));
  // Never autosaved, no recovered key: nothing to do.
  EXPECT_TRUE(format::discard_autosave(service, 987654321));
  // A reopened document's old files go even though no worker ran in this session.
  fs::create_directories(dir.path() / "old-key.velmar" / "tiles");
  format_test::write_bytes((dir.path() / "old-key.json").string(), {1});
  service.recovered_keys.emplace(77, "old-key");
  EXPECT_TRUE(format::discard_autosave(service, 77));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Autosave, AFailedSaveIsReportedAndTheNextOneStillRuns) {
  format_test::ScratchDir dir;
  format::AutosaveService service{dir.path(), "s", {}, {}};
  doc::Document bad = format_test::sample_document(color::SampleFormat::U8);
  bad.resolution_dpi = std::numeric_limits<float>::infinity();
  auto broken = std::make_shared<const doc::Document>(bad);
  ASSERT_TRUE(format::schedule_autosave(service, broken, 1, std::nullopt));
  wait_for_outcomes(service.workers.begin()->second, 1);
  doc::Document good = bad;
  good.resolution_dpi = 72;
  ASSERT_TRUE(
      format::schedule_autosave(service, std::make_shared<const doc::Document>(good), 2, {}));
  format::AutosaveWorker &worker = service.workers.begin()->second;
  format::stop_autosave_worker(worker);
  const auto outcomes = outcomes_of(worker);
  ASSERT_EQ(outcomes.size(), 2u);
  ASSERT_TRUE(outcomes[0].error.has_value());
  EXPECT_NE(outcomes[0].error->find("NaN or infinite"), std::string::npos) << *outcomes[0].error;
  EXPECT_FALSE(outcomes[1].error.has_value());
}

TEST(Autosave, RequestsQueuedMeanwhileAreCoalescedToTheNewest) {
  format_test::ScratchDir dir;
  auto document =
      std::make_shared<const doc::Document>(format_test::sample_document(color::SampleFormat::U8));
  auto channel = std::make_shared<format::AutosaveChannel>();
  for (std::uint64_t revision : {1, 2, 3})
    ASSERT_TRUE(channel->send(request_of(document, revision)));
  channel->close(); // still written: the worker drains before it ends
  auto status = std::make_shared<format::AutosaveStatusSlot>();
  auto outcomes = std::make_shared<format::AutosaveOutcomes>();
  format::autosave_worker(channel, dir.path() / "k.velmar", dir.path() / "k.json", status,
                          outcomes);
  ASSERT_EQ(outcomes->list.size(), 1u);
  EXPECT_EQ(outcomes->list[0].revision, 3u);
  const auto record = nlohmann::json::parse(format_test::read_bytes(dir.file("k.json")));
  EXPECT_EQ(record["revision"], 3);
  EXPECT_EQ(record["saved_at"], 7);                     // when it was requested, not when written
  EXPECT_FALSE(channel->send(request_of(document, 4))); // the worker has ended
}

TEST(Autosave, ARecordThatCannotBeWrittenIsAnIoErrorAfterTheBundle) {
  format_test::ScratchDir dir;
  auto document =
      std::make_shared<const doc::Document>(format_test::sample_document(color::SampleFormat::U8));
  fs::create_directories(dir.path() / "k.json" / "inside"); // a folder where the record goes
  auto channel = std::make_shared<format::AutosaveChannel>();
  ASSERT_TRUE(channel->send(request_of(document, 1)));
  channel->close();
  auto status = std::make_shared<format::AutosaveStatusSlot>();
  auto outcomes = std::make_shared<format::AutosaveOutcomes>();
  format::autosave_worker(channel, dir.path() / "k.velmar", dir.path() / "k.json", status,
                          outcomes);
  ASSERT_EQ(outcomes->list.size(), 1u);
  ASSERT_TRUE(outcomes->list[0].error.has_value());
  EXPECT_EQ(outcomes->list[0].error->rfind("I/O: cannot save", 0), 0u) << *outcomes->list[0].error;
  const auto *error = std::get_if<format::BundleError>(&status->value);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->kind, format::BundleError::Kind::Io);
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "k.velmar" / "manifest.json"));
}

TEST(Autosave, AFailedBundleLeavesThePreviousRecord) {
  format_test::ScratchDir dir;
  doc::Document bad = format_test::sample_document(color::SampleFormat::U8);
  bad.resolution_dpi = std::numeric_limits<float>::quiet_NaN();
  auto channel = std::make_shared<format::AutosaveChannel>();
  ASSERT_TRUE(channel->send(request_of(std::make_shared<const doc::Document>(bad), 2)));
  channel->close();
  format_test::write_bytes(dir.file("k.json"), {'o', 'l', 'd'});
  auto status = std::make_shared<format::AutosaveStatusSlot>();
  auto outcomes = std::make_shared<format::AutosaveOutcomes>();
  format::autosave_worker(channel, dir.path() / "k.velmar", dir.path() / "k.json", status,
                          outcomes);
  EXPECT_EQ(format_test::read_bytes(dir.file("k.json")), (format_test::Bytes{'o', 'l', 'd'}));
  ASSERT_TRUE(outcomes->list.at(0).error.has_value());
}

} // namespace
