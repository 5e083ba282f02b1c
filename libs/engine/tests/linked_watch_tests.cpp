/*
 * Checks how changed linked files lead to new renders of the layers that use them. Observations,
 * each a path with its layers and an optional stamp, are compared with the stamps remembered per
 * document, and a changed file gets its layers rendered and one undo step. Most tests pass made-up
 * observations straight to the update, while one reads real files through the start and poll pair.
 * A first pass has to record the stamps before a later one can find a change.
 */
#include "engine/linked_watch.hpp"

#include "engine/catalogue.hpp"
#include "engine/engine.hpp"
#include "engine/history.hpp"

#include "doc/layer_tree.hpp"
#include "engine_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The render callback captures `this`, so an instance must stay where it was built and not be
// copied or moved.
struct Watched {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  engine::LinkWatch watch;
  std::uint64_t document_id = 0;
  std::vector<std::uint64_t> renders;
  engine::RenderSmartObject render = [this](doc::Document &,
                                            std::uint64_t layer) -> engine::EngineResult<void> {
    renders.push_back(layer);
    // Layer id 999 is the one that fails. Other ids succeed without touching the document, so the
    // steps counted in the tests come from the update itself.
    if (layer == 999)
      return std::unexpected(engine::EngineError::message("unreadable"));
    return {};
  };

  Watched() {
    engine::add_document(engine, engine_test::small_document(4, 4, 1));
    document_id = engine::active_entry(engine)->state->id;
  }

  json update(std::vector<engine::LinkObservation> seen) {
    return *engine::update_modified_content(engine, watch, document_id, std::move(seen), render);
  }
  // Counts the steps of whichever document is active, not necessarily the one in `document_id`.
  std::size_t steps() { return engine::active_entry(engine)->history.undo.size(); }
};

// The stamp holds size first, then time; `nullopt` means the file wasn't found.
engine::LinkObservation seen(std::string path, std::vector<std::uint64_t> layers,
                             std::optional<engine::LinkStamp> stamp) {
  return {std::move(path), std::move(layers), stamp};
}

TEST(LinkedWatch, FirstSightingIsOnlyRemembered) {
  Watched w;
  EXPECT_EQ(w.update({seen("a.psb", {1}, engine::LinkStamp{10, 5})}),
            json({{"updated", json::array()}}));
  EXPECT_EQ(w.steps(), 0u);
  EXPECT_EQ(w.watch.stamps.size(), 1u);
}

TEST(LinkedWatch, SizeOrTimeChangesUpdateOneStepPerFile) {
  Watched w;
  w.update({seen("a", {1}, engine::LinkStamp{10, 5}), seen("b", {2, 3}, engine::LinkStamp{20, 5}),
            seen("c", {4}, engine::LinkStamp{30, 5})});
  // File a differs in time (5 to 6), b in size (20 to 21) and c not at all. Three layers are
  // updated but only two steps are added, because the two layers of b share one.
  const json answer = w.update({seen("a", {1}, engine::LinkStamp{10, 6}),
                                seen("b", {2, 3}, engine::LinkStamp{21, 5}),
                                seen("c", {4}, engine::LinkStamp{30, 5})});
  EXPECT_EQ(answer, json({{"updated", {1, 2, 3}}}));
  EXPECT_EQ(w.steps(), 2u);
  EXPECT_EQ(engine::active_entry(w.engine)->history.current_name, "Update Modified Content");
}

TEST(LinkedWatch, VanishedFileKeepsItsStampAndUnlinkedPathsAreForgotten) {
  Watched w;
  w.update({seen("a", {1}, engine::LinkStamp{10, 5}), seen("b", {2}, engine::LinkStamp{1, 1})});
  // A missing stamp doesn't count as a change, and the remembered 10, 5 stays as the value that
  // the next observations are measured against.
  EXPECT_EQ(w.update({seen("a", {1}, std::nullopt)}), json({{"updated", json::array()}}));
  EXPECT_EQ(w.watch.stamps.size(), 1u); // "b" is no longer linked
  // Restored unchanged: nothing to do; restored with a new time: one update.
  EXPECT_EQ(w.update({seen("a", {1}, engine::LinkStamp{10, 5})}),
            json({{"updated", json::array()}}));
  EXPECT_EQ(w.update({seen("a", {1}, engine::LinkStamp{10, 9})}), json({{"updated", {1}}}));
}

TEST(LinkedWatch, AFailedRenderSkipsOnlyThatFile) {
  Watched w;
  w.update(
      {seen("bad", {999}, engine::LinkStamp{1, 1}), seen("good", {5}, engine::LinkStamp{1, 1})});
  // Both files changed. The failed render is left out of the answer without making the call fail
  // or stopping the file after it, and it adds no step.
  EXPECT_EQ(w.update({seen("bad", {999}, engine::LinkStamp{2, 1}),
                      seen("good", {5}, engine::LinkStamp{2, 1})}),
            json({{"updated", {5}}}));
  EXPECT_EQ(w.steps(), 1u);
}

TEST(LinkedWatch, OtherActiveDocumentLeavesStampsUntouched) {
  Watched w;
  w.update({seen("a", {1}, engine::LinkStamp{10, 5})});
  // The added document becomes the active one, so the update for the first does nothing. It must
  // not record size 11 either, or the change from 10 would be lost once the first document is
  // active again.
  engine::add_document(w.engine, engine_test::small_document(4, 4, 0));
  EXPECT_EQ(w.update({seen("a", {1}, engine::LinkStamp{11, 5})}),
            json({{"updated", json::array()}}));
  ASSERT_TRUE(engine::set_active_document(w.engine, 0));
  EXPECT_EQ(w.update({seen("a", {1}, engine::LinkStamp{11, 5})}), json({{"updated", {1}}}));
}

TEST(LinkedWatch, ClosedDocumentsLoseTheirStamps) {
  Watched w;
  w.update({seen("a", {1}, engine::LinkStamp{10, 5})});
  const std::uint64_t first = w.document_id;
  engine::add_document(w.engine, engine_test::small_document(4, 4, 0));
  w.document_id = engine::active_entry(w.engine)->state->id;
  ASSERT_TRUE(engine::close_document(w.engine, 0));
  // Closing gets only the engine and not the watch, so the old stamps are dropped by this next
  // update, made for the remaining document.
  w.update({seen("x", {7}, engine::LinkStamp{1, 1})});
  for (const auto &[key, stamp] : w.watch.stamps)
    EXPECT_NE(key.first, first);
}

TEST(LinkedWatch, CheckThreadReadsFilesAndThePollUpdates) {
  const fs::path dir = fs::temp_directory_path() / "sorvanta_linked_watch_test";
  fs::create_directories(dir);
  const fs::path file = dir / "linked.psb";
  // The temporary stream is closed at the end of the statement, so the text is on file before the
  // check reads it.
  std::ofstream(file) << "one";
  Watched w;
  // Starts a check, then polls about once a millisecond for up to 2000 tries, as the poll returns
  // nothing until the result is in. On a timeout it returns a string that matches no expected
  // answer, so the test fails instead of hanging.
  const auto check = [&] {
    engine::start_link_watch(
        w.watch, {{"linked.psb", file, {42}}, {"gone.psb", std::nullopt, {43}}}, w.document_id);
    EXPECT_TRUE(w.watch.in_flight);
    for (int i = 0; i < 2000; ++i) {
      if (auto answer = engine::poll_link_watch(w.engine, w.watch, w.render))
        return **answer;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return json("timed out");
  };
  EXPECT_EQ(check(), json({{"updated", json::array()}}));
  EXPECT_FALSE(w.watch.in_flight);
  // Five bytes replace three, so the size differs even if both writes get the same file time.
  std::ofstream(file) << "three";
  EXPECT_EQ(check(), json({{"updated", {42}}}));
  fs::remove_all(dir);

  engine::start_link_watch(w.watch, {{"gone.psb", std::nullopt, {43}}}, w.document_id);
  EXPECT_FALSE(w.watch.in_flight); // nothing resolvable to check
}

TEST(LinkedWatch, StampOfMissingFileIsNone) {
  EXPECT_FALSE(engine::read_link_stamp("/nonexistent/sorvanta/linked.psb"));
}

} // namespace
