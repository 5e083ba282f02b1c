// The control methods "batch" and "doc.exportLayers" as a client reaches them through the
// dispatcher.

#include "automation/automation_roots.hpp"
#include "automation/dispatch.hpp"
#include "automation/headless_session.hpp"
#include "mcp/batch.hpp"

#include "codecs/flat_image.hpp"
#include "codecs/save.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;

// Runs one call that is expected to succeed. The streamed message is evaluated only when the
// expectation fails, so error() is never asked of a successful result. After a failure the caller
// gets null JSON instead of a dereferenced error.
json dispatched(automation::HeadlessSession &session, const char *method, const char *params) {
  auto result = automation::dispatch(session, method, json::parse(params));
  EXPECT_TRUE(result) << method << " " << params << ": " << result.error().display();
  return result ? *result : json();
}

// Each entry costs its compact length and a separator byte; with escape counting its quotation
// marks and backslashes count twice, so it overflows sooner; a failed charge leaves the budget.
TEST(BatchMethod, EntriesAreChargedAgainstTheBudget) {
  const json entry = {{"ok", true},
                      {"result", "a\\b"}}; // {"ok":true,"result":"a\\b"}: 27 bytes, 8 to escape
  // The charge is 27 bytes plus 1 separator, so 28 of the 29 are spent and 1 is left.
  automation::ResponseBudget plain{29, false};
  EXPECT_TRUE(automation::charge_budget(plain, entry));
  EXPECT_EQ(plain.available, 1u);
  // One byte short: 28 are needed and 27 are available. The message names 26 because the
  // separator's byte is taken off the limit before it is reported.
  automation::ResponseBudget tight{27, false};
  EXPECT_THAT(automation::charge_budget(tight, entry),
              HasErrorText("response encoding failed: response exceeds 26 bytes"));
  // With escaping the same entry costs 27 + 8 + 1 = 36, so a budget that was enough for the plain
  // form is refused. The reported limit is again the budget less the separator, 28.
  automation::ResponseBudget escaped{29, true};
  EXPECT_THAT(automation::charge_budget(escaped, entry),
              HasErrorText("response exceeds 28 bytes once escaped"));
  EXPECT_EQ(escaped.available, 29u);
  // An exact fit is accepted: 36 available, 36 charged, nothing left.
  automation::ResponseBudget roomy{36, true};
  EXPECT_TRUE(automation::charge_budget(roomy, entry));
  EXPECT_EQ(roomy.available, 0u);
  // With nothing available there is not even room for the separator, and the charge must fail
  // rather than wrap around.
  automation::ResponseBudget empty{0, false};
  EXPECT_FALSE(automation::charge_budget(empty, entry));
}

TEST(BatchMethod, StepsEntriesAndStops) {
  auto session = automation::new_headless_session(automation::FileAccess::not_granted());
  // An empty list is a valid batch with nothing to do; only a missing `steps` is an error.
  EXPECT_EQ(dispatched(session, "batch", R"({"steps": []})"),
            json::parse(R"({"completed":0,"failed":0,"results":[]})"));
  EXPECT_THAT(automation::dispatch(session, "batch", json::object()),
              HasErrorText("batch needs `steps`"));
  // One step more than the maximum fails the call as a whole, with no entry per step.
  json many = {{"steps", json::array()}};
  for (int i = 0; i < 257; ++i)
    many["steps"].push_back({{"method", "methods"}});
  EXPECT_THAT(automation::dispatch(session, "batch", many),
              HasErrorText("batch contains 257 steps; maximum is 256"));

  // Each step tests a different path: a step that is not an object, a batch inside a batch, and a
  // `command` of the wrong type beside a usable `method`.
  const char *three = R"({"steps": [5, {"method": "batch", "params": {"steps": []}},
                                    {"command": 7, "method": "methods"}]})";
  // Without `stopOnError` the first failure ends the batch, so the two later steps leave no entry
  // in the results.
  const json stopped = dispatched(session, "batch", three);
  EXPECT_EQ(stopped["completed"], 0);
  EXPECT_EQ(stopped["failed"], 1);
  EXPECT_EQ(stopped["results"], json::parse(R"([{"error":"step 0 needs `command` or `method`",
                                                 "ok":false}])"));
  std::string all = three;
  // The last closing brace in the text is the one of the outer object, so the option lands beside
  // `steps` and not inside a step.
  all.insert(all.rfind('}'), R"(, "stopOnError": false)");
  const json every = dispatched(session, "batch", all.c_str());
  EXPECT_EQ(every["completed"], 1);
  EXPECT_EQ(every["failed"], 2);
  EXPECT_EQ(every["results"][1], json::parse(R"({"error":"nested batch","ok":false})"));
  // The numeric `command` does not spoil the third step: its `method` is used, and the result
  // lists as many names as the dispatcher knows.
  EXPECT_EQ(every["results"][2]["result"].size(), automation::method_names().size());
}

// A directory tree per process, so that test processes running at the same time do not share
// files. The picture lies in "in", and exports go beneath the parent directory.
struct ExportLayersFixture : ::testing::Test {
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("sorvanta-export-" + std::to_string(::getpid()));
  void SetUp() override {
    std::filesystem::create_directories(root / "in");
    // 4 x 3 pixels with 3 channels take 36 samples; the vector's length must follow any change to
    // the size or layout.
    auto image =
        codecs::new_flat_image(4, 3, codecs::ChannelLayout::Rgb,
                               {codecs::SampleType::U8, std::vector<std::uint8_t>(36, 90)});
    auto bytes = codecs::save_image(*image, codecs::ImageFormat::Png, {});
    // The stream is a temporary that closes at the end of the statement, so the PNG is complete on
    // disk before a test opens it.
    std::ofstream((root / "in" / "Poster.png").string(), std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));
  }
  void TearDown() override { std::filesystem::remove_all(root); }
};

TEST_F(ExportLayersFixture, WritesBeneathTheWriteRootAndNeverReplaces) {
  // The two roots differ on purpose: "Poster.png" is resolved beneath the read root "in", while
  // "out" is resolved beneath the write root above it.
  auto roots = automation::AutomationRoots::open((root / "in").string(), root.string());
  ASSERT_TRUE(roots) << roots.error().display();
  auto session = automation::new_headless_session(automation::FileAccess::rooted(
      std::make_shared<const automation::AutomationRoots>(std::move(*roots))));
  ASSERT_TRUE(automation::dispatch(session, "doc.open", json{{"path", "Poster.png"}}));
  EXPECT_THAT(automation::dispatch(session, "doc.exportLayers", json::object()),
              HasErrorText("doc.exportLayers needs `dir`"));
  // Nothing has created "out" before this call, so the export makes the folder itself. The
  // reported paths are relative to the write root.
  const json done = dispatched(session, "doc.exportLayers", R"({"dir": "out"})");
  EXPECT_EQ(done, json::parse(R"({"count":1,"files":["out/Poster_0000_Background.png"]})"));
  EXPECT_TRUE(std::filesystem::exists(root / "out" / "Poster_0000_Background.png"));
  // The same export would produce the same file name, and the existing file makes it fail instead
  // of being overwritten.
  auto again = automation::dispatch(session, "doc.exportLayers", json{{"dir", "out"}});
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().display().find("create export"), std::string::npos)
      << again.error().display();
  EXPECT_FALSE(automation::dispatch(session, "doc.exportLayers", json{{"dir", "../escape"}}));
}

} // namespace
