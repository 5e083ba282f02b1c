/*
 * Tests undo and redo at two levels: through the engine, with commands run on an open document,
 * and on a bare History record. A step stores the state from before it, undo trades that for the
 * current state, and redo trades back, so states are passed around as shared pointers and compared
 * by identity. The remaining tests cover merging of steps by coalesce text, the step limit, and
 * the memory budget, which counts tiles shared between states once.
 */
#include "engine_fixture.hpp"

#include "engine/undo.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using engine_test::EngineWithDocument;
using engine_test::paint;
using nlohmann::json;
using testing_support::HasValue;

// Builds a state whose memory use is known: a layer of 256 x 256 tiles, 65536 * 4 bytes each. The
// budget tests count distinct buffers, so the sharing left by fill_rect would make any number of
// tiles count as one.
engine::DocState state_with_tiles(int tiles) {
  doc::Document document = engine_test::small_document(256 * tiles, 256, 1);
  raster::fill_rect(engine_test::surface_of(document.layers[0]), {0, 0, 256 * tiles, 256},
                    std::vector<float>{1, 1, 1, 1});
  // fill_rect shares one solid tile; give every key its own buffer.
  auto &tiles_map = engine_test::surface_of(document.layers[0]).tiles;
  for (auto &[key, tile] : tiles_map)
    tile = raster::Tile::try_allocate(tile->size());
  return std::make_shared<const doc::Document>(std::move(document));
}

TEST(History, UndoAndRedoAcrossSeveralCommands) {
  EngineWithDocument s;
  const engine::DocState opened = s.entry().state;
  ASSERT_THAT(engine::run_command(s.engine, "test.paint", paint(0, 0, 4, 4)), HasValue());
  const engine::DocState first = s.entry().state;
  ASSERT_THAT(engine::run_command(s.engine, "test.paint", paint(8, 8, 12, 12)), HasValue());
  ASSERT_THAT(engine::run_command(s.engine, "test.paint", paint(20, 20, 24, 24)), HasValue());
  EXPECT_EQ(engine::history_list(s.entry().history),
            (std::vector<std::string>{"Open", "Paint", "Paint", "Paint"}));

  EXPECT_TRUE(engine::undo(s.engine));
  EXPECT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.entry().state, first); // the very state, not a copy
  // The point 9, 9 lies only in the second stroke, 8 to 12, so it is transparent after two undos
  // and red again after two redos.
  EXPECT_EQ(engine_test::pixel_at(s.engine, 9, 9), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.entry().state, opened);
  // Three strokes allow three undos; the fourth call reports false and leaves the redo list as it
  // is.
  EXPECT_FALSE(engine::undo(s.engine));
  EXPECT_EQ(s.entry().history.redo.size(), 3u);

  EXPECT_TRUE(engine::redo(s.engine));
  EXPECT_TRUE(engine::redo(s.engine));
  EXPECT_EQ(engine_test::pixel_at(s.engine, 9, 9), (std::vector<float>{1, 0, 0, 1}));
  // A new command empties the redo list.
  ASSERT_THAT(engine::run_command(s.engine, "test.paint", paint(30, 30, 31, 31)), HasValue());
  EXPECT_FALSE(engine::redo(s.engine));
  EXPECT_EQ(s.entry().revision, 10u);
}

// Undo restores the content and the canvas size but keeps the current document name, so a rename
// survives it.
TEST(History, UndoKeepsTheDocumentNameAndReportsTheRegion) {
  EngineWithDocument s;
  ASSERT_THAT(engine::run_command(s.engine, "test.paint", paint(10, 10, 20, 20)), HasValue());
  EXPECT_TRUE(s.entry().changed_region.known);
  EXPECT_EQ(s.entry().changed_region.rect, (geom::IntRect{0, 0, 64, 64})); // one tile, clipped
  doc::Document renamed = *s.entry().state;
  renamed.name = "Renamed";
  // A change of canvas size leaves the changed region unknown, in both directions: at the commit
  // and at the undo.
  renamed.size = {32, 32};
  engine::commit_document_state(s.engine, std::move(renamed), "Canvas Size");
  EXPECT_FALSE(s.entry().changed_region.known);
  EXPECT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.entry().state->name, "Renamed");
  EXPECT_FALSE(s.entry().changed_region.known); // the canvas size differs
}

// Steps merge only when the coalesce text is present and equal to that of the step just before.
// Three "drag" strokes make one step, "other" makes the second, and the two without a text add one
// each, which gives four.
TEST(History, SameCoalesceTextMergesIntoOneStep) {
  EngineWithDocument s;
  const engine::DocState opened = s.entry().state;
  auto stroke = [&](int x, const char *key) {
    json p = paint(x, 0, x + 1, 1);
    if (key)
      p["coalesce"] = key;
    return engine::run_command(s.engine, "test.paint", p);
  };
  ASSERT_THAT(stroke(0, "drag"), HasValue());
  ASSERT_THAT(stroke(1, "drag"), HasValue());
  ASSERT_THAT(stroke(2, "drag"), HasValue());
  EXPECT_EQ(s.entry().history.undo.size(), 1u);
  ASSERT_THAT(stroke(3, "other"), HasValue());
  ASSERT_THAT(stroke(4, nullptr), HasValue());
  ASSERT_THAT(stroke(5, nullptr), HasValue());
  EXPECT_EQ(s.entry().history.undo.size(), 4u);
  // An undo in between starts a new step even with the same text.
  ASSERT_THAT(stroke(6, "again"), HasValue());
  EXPECT_TRUE(engine::undo(s.engine));
  // Undoing the first "again" leaves four steps, and this stroke makes a fifth; had it merged, the
  // count would have stayed at four.
  ASSERT_THAT(stroke(7, "again"), HasValue());
  EXPECT_EQ(s.entry().history.undo.size(), 5u);
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(engine::undo(s.engine));
  // Five undos reach the opened state, so the merged step kept the state from before its first
  // stroke.
  EXPECT_EQ(s.entry().state, opened);
}

TEST(History, FirstCommandAfterOpeningAlwaysPushes) {
  EngineWithDocument s;
  // Plants a matching text while the undo list is empty. There is no step to merge into, and the
  // opened state would be lost if none were pushed.
  s.entry().coalesce_key = "drag";
  ASSERT_THAT(engine::run_command(s.engine, "test.paint", json{{"coalesce", "drag"}}), HasValue());
  EXPECT_EQ(s.entry().history.undo.size(), 1u);
}

// The limit is applied when a new step is pushed, not when redo moves a step back, so redoing
// can't throw away older steps.
TEST(History, StepLimitDropsOldestAndRedoIgnoresIt) {
  EngineWithDocument s;
  s.entry().history.limit = 1;
  for (int i = 0; i < 3; ++i)
    ASSERT_THAT(engine::run_command(s.engine, "test.paint", paint(i, 0, i + 1, 1)), HasValue());
  EXPECT_EQ(s.entry().history.undo.size(), 1u);
  EXPECT_TRUE(s.entry().history.redo.empty());

  // Raising the limit keeps the one remaining step, and two more strokes make three. After two
  // undos the lists hold one and two, so both redos go beyond the lowered limit of 1.
  s.entry().history.limit = 3;
  for (int i = 0; i < 2; ++i)
    ASSERT_THAT(engine::run_command(s.engine, "test.paint", paint(i, 2, i + 1, 3)), HasValue());
  EXPECT_TRUE(engine::undo(s.engine));
  EXPECT_TRUE(engine::undo(s.engine));
  s.entry().history.limit = 1;
  EXPECT_TRUE(engine::redo(s.engine));
  EXPECT_TRUE(engine::redo(s.engine));
  EXPECT_EQ(s.entry().history.undo.size(), 3u); // lowered limit waits for the next push
}

TEST(History, UndoWithNothingToUndoStillForgetsTheCoalesceText) {
  EngineWithDocument s;
  s.entry().coalesce_key = "x";
  EXPECT_FALSE(engine::undo(s.engine));
  // If the text stayed, the next command with the same text could merge across an undo request.
  EXPECT_FALSE(s.entry().coalesce_key);
  engine::Engine empty = engine::engine_new(s.engine.commands);
  EXPECT_FALSE(engine::undo(empty));
  EXPECT_FALSE(engine::redo(empty));
}

// Works on the record alone, where the caller passes in the current state and takes the returned
// one as the new current state.
TEST(HistorySteps, UndoRedoPopAndListOnTheRecord) {
  engine::History history;
  const auto a = state_with_tiles(1), b = state_with_tiles(1), c = state_with_tiles(1);
  EXPECT_FALSE(engine::history_undo_step(history, a));
  EXPECT_EQ(engine::history_list(history), (std::vector<std::string>{"Open"}));

  // The state passed is the one before the step, but the selection is the one after it: undoing
  // "Two" therefore returns state b with the selection given for "One".
  engine::push_history_step(history, "One", a, {std::uint64_t{1}, {1}});
  engine::push_history_step(history, "Two", b, {std::uint64_t{2}, {2}});
  auto taken = engine::history_undo_step(history, c);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->state, b);
  EXPECT_EQ(taken->selection.active, 1u);
  EXPECT_EQ(engine::history_list(history), (std::vector<std::string>{"Open", "One"}));
  // The state handed to the undo, c, comes back with the selection given for "Two".
  auto back = engine::history_redo_step(history, b);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->state, c);
  EXPECT_EQ(back->selection.active, 2u);

  EXPECT_TRUE(engine::history_undo_step(history, c));
  // The earlier undo took "Two" off, so this removes "One". It also empties the redo list, whose
  // steps followed on from the removed one.
  EXPECT_TRUE(engine::history_pop_last_step(history));
  EXPECT_TRUE(history.redo.empty());
  EXPECT_EQ(history.undo.size(), 0u);
  engine::push_history_step(history, "Three", a, {});
  EXPECT_TRUE(engine::history_undo_step(history, b));
  EXPECT_FALSE(engine::history_undo_step(history, a)); // nothing left; redo keeps one step
  // Reports false because there is no step to remove, but still clears the redo list.
  EXPECT_FALSE(engine::history_pop_last_step(history));
  EXPECT_TRUE(history.redo.empty());
}

// Steps are dropped from the oldest end until the distinct tiles of the history and the current
// state fit the budget.
TEST(HistoryBudget, SharedTilesCountOnceAndTheNewestStepSurvives) {
  engine::History history;
  history.budget_bytes = 3 * 65536 * 4; // three RGBA8 tiles
  const auto big = state_with_tiles(2);
  doc::Document changed = *big;
  // A second state sharing one of the two tiles.
  auto &tiles = engine_test::surface_of(changed.layers[0]).tiles;
  tiles.begin()->second = raster::Tile::try_allocate(65536 * 4);
  const auto sharing = std::make_shared<const doc::Document>(std::move(changed));

  engine::push_history_step(history, "A", big, {});
  engine::push_history_step(history, "B", sharing, {});
  const auto current = state_with_tiles(1);
  // State big has two tiles, sharing adds one and current one more, four in total. Dropping "A"
  // frees only the tile that sharing does not use, which leaves exactly three.
  EXPECT_EQ(engine::trim_history_to_budget(history, current, {}), 1u); // 2 + 1 + 1 new > 3
  ASSERT_TRUE(history.tiles);
  // The register counts what the history holds, the two tiles of sharing, and not the tile of the
  // current state.
  EXPECT_EQ(history.tiles->bytes, 2u * 65536 * 4);

  // One step alone over the budget is kept.
  history.budget_bytes = 1;
  EXPECT_EQ(engine::trim_history_to_budget(history, current, {}), 0u);
  // With two steps over the budget the older one can go, so "B" is dropped and only the single
  // tile of "C" stays counted.
  engine::push_history_step(history, "C", current, {});
  EXPECT_EQ(engine::trim_history_to_budget(history, state_with_tiles(1), {}), 1u);
  EXPECT_EQ(history.undo.size(), 1u);
  EXPECT_EQ(history.undo.back().state, current); // the newest step
  EXPECT_EQ(history.tiles->bytes, 65536u * 4);

  // Without a budget there is no accounting and nothing is dropped.
  history.budget_bytes = 0;
  engine::push_history_step(history, "D", current, {});
  EXPECT_FALSE(history.tiles);
  EXPECT_EQ(engine::trim_history_to_budget(history, current, {}), 0u);
}

// The running byte count must follow states as they move between the lists, without a full
// recount. The budget of 1 GiB is far above the tiles used, so nothing is dropped.
TEST(HistoryBudget, RegisterFollowsUndoAndRedo) {
  engine::History history;
  history.budget_bytes = 1u << 30;
  const auto a = state_with_tiles(1), b = state_with_tiles(2), c = state_with_tiles(1);
  engine::push_history_step(history, "A", a, {});
  engine::push_history_step(history, "B", b, {});
  engine::trim_history_to_budget(history, c, {});
  ASSERT_TRUE(history.tiles);
  EXPECT_EQ(history.tiles->bytes, 3u * 65536 * 4);
  // The two tiles of b are no longer held by the history and the one of c now is: 3 - 2 + 1 = 2.
  ASSERT_TRUE(engine::history_undo_step(history, c)); // b leaves, c joins
  EXPECT_EQ(history.tiles->bytes, 2u * 65536 * 4);
  // Counts the same states, a in the undo list and c in the redo list, from scratch to confirm the
  // running total.
  const std::vector<engine::DocState> held{a, c};
  EXPECT_EQ(history.tiles->bytes, engine::distinct_tile_bytes(held));
}

} // namespace
