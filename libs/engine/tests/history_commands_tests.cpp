/*
 * Tests the history operations by calling their functions directly: deleting and selecting states,
 * snapshots, new documents from a state, and the checks for when they are allowed. States are
 * numbered from 0, the opened document, and the numbering runs on through the redo list. Most
 * tests start from with_steps, which commits a known number of named steps, and compare the JSON
 * answer or the error as one string. The last test keeps a job running to show which operations
 * are refused meanwhile.
 */
#include "engine_fixture.hpp"

#include "engine/history_commands.hpp"
#include "engine/undo.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using engine_test::EngineWithDocument;
using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// A document with n painted steps: states 0 ("Open") to n.
EngineWithDocument with_steps(int n) {
  // State i carries the name "Step i". The strokes paint neighbouring single pixels, so no two
  // states have the same content.
  EngineWithDocument s;
  for (int i = 0; i < n; ++i) {
    // The current state is const and shared with the history, so each step starts from a copy.
    doc::Document next = *s.entry().state;
    engine_test::paint_into(next, *s.entry().active_layer, json{{"rect", {i, 0, i + 1, 1}}});
    engine::commit_document_state(s.engine, std::move(next), fmt::format("Step {}", i + 1));
  }
  return s;
}

// Turns success and failure into one string so that a table can hold both kinds of outcome.
// nlohmann::json sorts object keys, which is why "current" comes before "states" in the expected
// texts.
std::string text_of(const engine::EngineResult<json> &r) {
  return r ? r->dump() : r.error().display();
}

// Deleting a state also drops the states after it and makes the one before it current. Of states 0
// to 3, deleting 1 leaves only "Open"; with no `state` the current one, 3, is deleted.
TEST(HistoryCommands, DeleteState) {
  struct Case {
    json params;
    std::string answer;
  };
  const Case cases[] = {
      {json{{"state", 0}}, "invalid parameters for `history.deleteState`: the oldest state can't "
                           "be deleted"},
      {json{{"state", 3}}, R"({"current":"Step 2","states":3})"},
      {json::object(), R"({"current":"Step 2","states":3})"},
      {json{{"state", 2.5}}, R"({"current":"Step 2","states":3})"}, // rounds to 3
      {json{{"state", 1}}, R"({"current":"Open","states":1})"},
      {json{{"state", "2"}}, "invalid parameters for `history.deleteState`: `state` must be a "
                             "number"},
      {json{{"state", -1}}, "invalid parameters for `history.deleteState`: `state` = -1 is not a "
                            "state (0..=3)"},
  };
  for (const auto &c : cases) {
    // A new history for each row, since a successful deletion shortens it.
    auto s = with_steps(3);
    EXPECT_EQ(text_of(engine::history_delete_state(s.engine, c.params)), c.answer) << c.params;
  }
  auto s = with_steps(3);
  // State 3 comes after the deleted one and goes with it; it must not turn up in the redo list, or
  // a redo would bring back work built on a deleted state.
  ASSERT_THAT(engine::history_delete_state(s.engine, json{{"state", 2}}), HasValue());
  EXPECT_TRUE(s.entry().history.redo.empty());
  EXPECT_FALSE(engine::redo(s.engine));
}

// Selecting a state moves entries between the undo and redo lists and drops none of them, so going
// back to 1 and forward to 4 ends where it began.
TEST(HistoryCommands, SelectStateMovesWithoutMakingSteps) {
  auto s = with_steps(4);
  // An undo entry holds the state from before its step, so undo[1], the entry of "Step 2", holds
  // state 1.
  const engine::DocState at_one = s.entry().history.undo[1].state;
  EXPECT_EQ(text_of(engine::history_select_state(s.engine, json{{"state", 4}})),
            R"({"changed":false,"state":4})");
  EXPECT_EQ(text_of(engine::history_select_state(s.engine, json{{"state", 1}})),
            R"({"changed":true,"current":"Step 1","state":1})");
  EXPECT_EQ(s.entry().state, at_one);
  // The list covers "Open" and the steps still applied; the three undone steps are in the redo
  // list instead.
  EXPECT_EQ(engine::history_list(s.entry().history).size(), 2u);
  EXPECT_EQ(s.entry().history.redo.size(), 3u);
  // State 4 is now in the redo list, yet its number still works.
  EXPECT_EQ(text_of(engine::history_select_state(s.engine, json{{"state", 4}})),
            R"({"changed":true,"current":"Step 4","state":4})");
  EXPECT_TRUE(s.entry().history.redo.empty());
  EXPECT_EQ(text_of(engine::history_select_state(s.engine, json::object())),
            "invalid parameters for `history.selectState`: missing `state` (the History entry "
            "to return to, 0 = oldest)");
  EXPECT_EQ(text_of(engine::history_select_state(s.engine, json{{"state", 9}})),
            "invalid parameters for `history.selectState`: `state` = 9 is not a state (0..=4)");
}

// Ids keep counting up and are not given out again: after snapshot 2 is deleted the next one is 3.
// A null name is treated like a missing one and gives the default.
TEST(HistoryCommands, SnapshotsKeepTheirIdsAndNames) {
  auto s = with_steps(1);
  EXPECT_EQ(text_of(engine::history_new_snapshot(s.engine, json::object())),
            R"({"name":"Snapshot 1","snapshot":1})");
  EXPECT_EQ(text_of(engine::history_new_snapshot(s.engine, json{{"name", nullptr}})),
            R"({"name":"Snapshot 2","snapshot":2})");
  EXPECT_EQ(text_of(engine::history_delete_snapshot(s.engine, json{{"snapshot", 2}})),
            R"({"snapshot":2,"snapshots":1})");
  EXPECT_EQ(text_of(engine::history_new_snapshot(s.engine, json{{"name", "  Kept  "}})),
            R"({"name":"Kept","snapshot":3})");
  EXPECT_EQ(s.entry().snapshots.front().state, s.entry().state); // shared, not copied

  // A name of spaces only is refused here, not replaced by the default name.
  const std::pair<json, std::string> refusals[] = {
      {json{{"name", "   "}}, "invalid parameters for `history.newSnapshot`: `name` must be a "
                              "non-empty string"},
      {json{{"from", "layers"}}, "invalid parameters for `history.newSnapshot`: `from` must be "
                                 "\"fullDocument\", \"mergedLayers\" or \"currentLayer\""},
  };
  for (const auto &[params, text] : refusals)
    EXPECT_EQ(text_of(engine::history_new_snapshot(s.engine, params)), text);
  // An id must be a non-negative JSON integer, so 2.0 and -1 fail on their form, before any
  // lookup. The well-formed 7 gets as far as "no snapshot 7".
  EXPECT_EQ(text_of(engine::history_delete_snapshot(s.engine, json{{"snapshot", 2.0}})),
            "invalid parameters for `history.deleteSnapshot`: `snapshot` must be a snapshot id");
  EXPECT_EQ(text_of(engine::history_delete_snapshot(s.engine, json{{"snapshot", -1}})),
            "invalid parameters for `history.deleteSnapshot`: `snapshot` must be a snapshot id");
  EXPECT_EQ(text_of(engine::history_rename_snapshot(s.engine, json{{"snapshot", 7}})),
            "invalid parameters for `history.renameSnapshot`: no snapshot 7");
  EXPECT_EQ(text_of(engine::history_rename_snapshot(s.engine, json{{"snapshot", 1}})),
            "invalid parameters for `history.renameSnapshot`: `name` is required");

  // With no active layer there is nothing for "currentLayer" to capture.
  s.entry().active_layer.reset();
  EXPECT_EQ(text_of(engine::history_new_snapshot(s.engine, json{{"from", "currentLayer"}})),
            "invalid parameters for `history.newSnapshot`: no active layer");
}

// Going back to a snapshot is a new step on top of the history, unlike selecting a state, so one
// undo returns to the state before it.
TEST(HistoryCommands, SelectSnapshotIsOneUndoableStep) {
  auto s = with_steps(1);
  ASSERT_THAT(engine::history_new_snapshot(s.engine, json{{"name", "Mark"}}), HasValue());
  const engine::DocState marked = s.entry().state;
  doc::Document next = *s.entry().state;
  next.layers.push_back(engine_test::pixel_layer("Extra"));
  // Read from the copy before it is moved into the commit.
  const std::uint64_t extra = next.layers.back().id;
  engine::commit_document_state(s.engine, std::move(next), "New Layer", {false, extra});
  const engine::DocState before = s.entry().state;
  ASSERT_THAT(engine::history_select_snapshot(s.engine, json{{"snapshot", 1}}), HasValue());
  EXPECT_EQ(s.entry().state->layers.size(), 1u);
  EXPECT_EQ(engine::history_list(s.entry().history).back(), "Mark");
  // The layer "Extra" does not exist in the snapshot, so the active layer has to change to one
  // that does.
  EXPECT_EQ(s.entry().active_layer, marked->layers[0].id);
  EXPECT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.entry().state, before);
}

// The new document becomes the active one, which is why document 0 is activated again before each
// further copy.
TEST(HistoryCommands, NewDocumentFromAState) {
  auto s = with_steps(2);
  const std::uint64_t source_layer = s.entry().state->layers[0].id;
  EXPECT_EQ(text_of(engine::history_new_document(s.engine, json{{"state", 0}})),
            R"({"document":1,"name":"Open"})");
  // Layers get new ids in the new document, so an id does not point into both documents.
  EXPECT_NE(s.entry().state->layers[0].id, source_layer);
  EXPECT_EQ(engine::history_list(s.entry().history), (std::vector<std::string>{"Open"}));
  ASSERT_TRUE(engine::set_active_document(s.engine, 0));
  // A blank name falls back to the name of the state. A name with other characters is kept as
  // given, spaces included, as " a " shows below, whereas a snapshot name is trimmed.
  EXPECT_EQ(text_of(engine::history_new_document(s.engine, json{{"name", "   "}})),
            R"({"document":2,"name":"Step 2"})");
  ASSERT_TRUE(engine::set_active_document(s.engine, 0));
  EXPECT_EQ(text_of(engine::history_new_document(s.engine, json{{"name", " a "}})),
            R"({"document":3,"name":" a "})");
}

// Each check gives the reason why its operation is unavailable. The toggle undoes when there is
// nothing to redo and redoes otherwise, so calling it twice returns to the same state.
TEST(HistoryCommands, ChecksAndTheToggle) {
  EngineWithDocument s;
  EXPECT_EQ(engine::check_can_undo(s.engine).error(), "nothing to undo");
  EXPECT_EQ(engine::check_can_redo(s.engine).error(), "nothing to redo");
  EXPECT_EQ(engine::check_can_delete_state(s.engine).error(), "the oldest state can't be deleted");
  EXPECT_EQ(engine::check_can_select_state(s.engine).error(), "the history holds only one state");
  EXPECT_EQ(text_of(engine::toggle_last_state(s.engine, nullptr)), "false");
  auto t = with_steps(2);
  EXPECT_EQ(text_of(engine::toggle_last_state(t.engine, nullptr)), "true"); // undoes
  EXPECT_EQ(t.entry().history.redo.size(), 1u);
  EXPECT_EQ(text_of(engine::toggle_last_state(t.engine, nullptr)), "true"); // redoes
  EXPECT_TRUE(t.entry().history.redo.empty());
  // An engine with the same commands but no document: here the toggle gives an error, not the
  // "false" it answers when a document has no steps.
  engine::Engine empty = engine::engine_new(s.engine.commands);
  EXPECT_EQ(engine::check_can_select_state(empty).error(), "no document open");
  EXPECT_EQ(text_of(engine::toggle_last_state(empty, nullptr)), "no active document");
}

TEST(HistoryCommands, RefusedWhileAJobRunsOnTheDocument) {
  auto s = with_steps(2);
  ASSERT_THAT(engine::run_command(s.engine, "test.slow", nullptr, true), HasValue());
  // The undo command answers "false" without an error, while selecting a state explains the
  // refusal. State 2 is already current, so the busy check comes before the check for no change.
  EXPECT_EQ(text_of(engine::undo_command(s.engine, nullptr)), "false");
  EXPECT_EQ(text_of(engine::history_select_state(s.engine, json{{"state", 2}})),
            "the history can't move while a command is still running on this document");
  // Taking a snapshot is allowed during a job because it leaves the document as it is; going back
  // to one is not.
  ASSERT_THAT(engine::history_new_snapshot(s.engine, nullptr), HasValue());
  EXPECT_EQ(text_of(engine::history_select_snapshot(s.engine, json{{"snapshot", 1}})),
            "the document is busy with a background job");
  // Ends the slow command so that the test does not leave it running.
  engine::cancel_all_jobs(s.engine);
}

} // namespace
