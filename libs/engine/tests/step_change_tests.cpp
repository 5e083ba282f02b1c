// Undo and redo through the change each history step remembers: the region and the tile
// register must come out exactly as comparing the two states would make them, whatever the
// order of commands, merges, renames and stale steps.

#include "engine_fixture.hpp"

#include "engine/undo.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using engine_test::EngineWithDocument;
using engine_test::paint;
using nlohmann::json;
using testing_support::HasValue;

// The register rebuilt from scratch over the held states.
engine::TileRegister rebuilt_register(const engine::History &history) {
  engine::TileRegister tiles;
  for (const auto &step : history.undo)
    engine::history_register_state(tiles, *step.state);
  for (const auto &step : history.redo)
    engine::history_register_state(tiles, *step.state);
  return tiles;
}

void expect_register_exact(const engine::History &history) {
  ASSERT_TRUE(history.tiles);
  const engine::TileRegister expected = rebuilt_register(history);
  EXPECT_EQ(history.tiles->bytes, expected.bytes);
  ASSERT_EQ(history.tiles->tiles.size(), expected.tiles.size());
  for (const auto &[id, entry] : expected.tiles) {
    const auto it = history.tiles->tiles.find(id);
    ASSERT_NE(it, history.tiles->tiles.end());
    EXPECT_EQ(it->second.holders, entry.holders);
    EXPECT_EQ(it->second.bytes, entry.bytes);
  }
}

// One undo or redo, checked against comparing the two states it steps between.
void step_and_check(EngineWithDocument &s, bool undoing) {
  const engine::DocState before = s.entry().state;
  ASSERT_TRUE(undoing ? engine::undo(s.engine) : engine::redo(s.engine));
  const engine::DocState &after = s.entry().state;
  const engine::ChangedRegion compared =
      undoing ? engine::region_between(*after, *before) : engine::region_between(*before, *after);
  EXPECT_EQ(s.entry().changed_region.known, compared.known);
  EXPECT_EQ(s.entry().changed_region.rect, compared.rect);
  if (s.entry().history.tiles)
    expect_register_exact(s.entry().history);
}

struct Walk {
  const char *name;
  std::uint64_t budget_mb;
};

class StepChangeWalk : public testing::TestWithParam<Walk> {};

TEST_P(StepChangeWalk, UndoAndRedoMatchComparingTheStates) {
  EngineWithDocument s(2, 1024, 512);
  s.engine.preferences.memory_usage_mb = GetParam().budget_mb;
  engine::apply_preferences(s.engine);
  ASSERT_THAT(engine::run_command(s.engine, "test.paint", paint(0, 0, 300, 40)), HasValue());
  ASSERT_THAT(engine::run_command(s.engine, "test.paint", paint(600, 300, 700, 400)), HasValue());
  // Two merged strokes: the step must lead to the merged state.
  json stroke = paint(10, 10, 20, 20, 0.5f);
  stroke["coalesce"] = "drag";
  ASSERT_THAT(engine::run_command(s.engine, "test.paint", stroke), HasValue());
  stroke["rect"] = {800, 0, 900, 20};
  ASSERT_THAT(engine::run_command(s.engine, "test.paint", stroke), HasValue());
  ASSERT_THAT(engine::run_command(s.engine, "test.paint", paint(0, 256, 1024, 512)), HasValue());
  ASSERT_EQ(s.entry().history.undo.size(), 4u);
  if (GetParam().budget_mb) {
    ASSERT_TRUE(s.entry().history.tiles) << "the trim builds the register once two steps exist";
  }

  for (const bool undoing :
       {true, true, true, false, true, true, false, false, false, true, false, false})
    step_and_check(s, undoing);
  EXPECT_TRUE(s.entry().history.redo.empty());
  EXPECT_FALSE(engine::redo(s.engine));
}

INSTANTIATE_TEST_SUITE_P(Budgets, StepChangeWalk,
                         testing::Values(Walk{"budget", 8192}, Walk{"no_budget", 0}),
                         [](const auto &walk) { return std::string(walk.param.name); });

TEST(StepChange, AStepRemembersOnlyTheTilesThatDiffer) {
  EngineWithDocument s(1, 2048, 1024);
  ASSERT_THAT(engine::run_command(s.engine, "test.paint", paint(0, 0, 2048, 1024)), HasValue());
  // Give every tile its own buffer, as a painted document would have.
  doc::Document own = *s.entry().state;
  for (auto &[key, tile] : engine_test::surface_of(own.layers[0]).tiles)
    tile = raster::Tile::try_allocate(tile->size());
  engine::commit_document_state(s.engine, std::move(own), "Own");
  ASSERT_THAT(engine::run_command(s.engine, "test.paint", paint(300, 300, 310, 310, 0.25f)),
              HasValue());

  const engine::HistoryStep &top = s.entry().history.undo.back();
  ASSERT_TRUE(top.change);
  EXPECT_TRUE(top.change->tiles_known);
  EXPECT_EQ(top.change->only_earlier.size(), 1u);
  EXPECT_EQ(top.change->only_later.size(), 1u);
  EXPECT_EQ(top.change->only_later[0].bytes, 256u * 256 * 4);
  EXPECT_TRUE(top.change->region.known);
  EXPECT_EQ(top.change->region.rect, (geom::IntRect{0, 0, 2048, 1024})); // the layer's bounds

  // Without a budget there is no register to keep, so no tiles are compared.
  s.engine.preferences.memory_usage_mb = 0;
  engine::apply_preferences(s.engine);
  ASSERT_THAT(engine::run_command(s.engine, "test.paint", paint(600, 300, 610, 310)), HasValue());
  EXPECT_FALSE(s.entry().history.undo.back().change->tiles_known);
  EXPECT_TRUE(s.entry().history.undo.back().change->region.known);
}

TEST(StepChange, AStateReplacedOutsideTheHistoryIsComparedAndRememberedAgain) {
  EngineWithDocument s(1, 512, 512);
  ASSERT_THAT(engine::run_command(s.engine, "test.paint", paint(0, 0, 10, 10)), HasValue());
  ASSERT_THAT(engine::run_command(s.engine, "test.paint", paint(300, 300, 310, 310)), HasValue());
  // Someone swaps in a different current state without recording a step: the newest step's
  // change no longer leads to it.
  doc::Document swapped = *s.entry().state;
  engine_test::paint_into(swapped, *s.entry().active_layer,
                          json{{"rect", {400, 0, 410, 10}}, {"color", {0, 1, 0, 1}}});
  s.entry().state = std::make_shared<const doc::Document>(std::move(swapped));

  step_and_check(s, true);
  EXPECT_EQ(s.entry().changed_region.rect, (geom::IntRect{0, 0, 512, 512}));
  // The moved step now remembers the pair it was compared over.
  const engine::HistoryStep &moved = s.entry().history.redo.back();
  ASSERT_TRUE(moved.change);
  EXPECT_FALSE(moved.change->earlier.expired());
  EXPECT_EQ(moved.change->earlier.lock(), s.entry().state);
  EXPECT_EQ(moved.change->later.lock(), moved.state);
  step_and_check(s, false);
  step_and_check(s, true);
}

TEST(StepChange, RenamedStatesKeepTheirRememberedChanges) {
  EngineWithDocument s(1, 512, 512);
  ASSERT_THAT(engine::run_command(s.engine, "test.paint", paint(0, 0, 10, 10)), HasValue());
  ASSERT_THAT(engine::run_command(s.engine, "test.paint", paint(300, 300, 310, 310)), HasValue());
  doc::Document renamed = *s.entry().state;
  renamed.name = "Renamed";
  const engine::DocState before = s.entry().state;
  s.entry().state = std::make_shared<const doc::Document>(std::move(renamed));
  engine::history_current_replaced(s.entry().history, before, s.entry().state);
  EXPECT_EQ(s.entry().history.undo.back().change->later.lock(), s.entry().state);

  step_and_check(s, true); // the restored state gets the new name through a copy
  EXPECT_EQ(s.entry().state->name, "Renamed");
  // Both changes next to the renamed copy name it, so neither needs comparing again.
  EXPECT_EQ(s.entry().history.redo.back().change->earlier.lock(), s.entry().state);
  EXPECT_EQ(s.entry().history.undo.back().change->later.lock(), s.entry().state);
  step_and_check(s, true);
  step_and_check(s, false);
  step_and_check(s, false);
}

TEST(StepChange, ASliceFollowingItsLayerKeepsTheStepsChange) {
  EngineWithDocument s(1, 512, 512);
  doc::Document next = *s.entry().state;
  doc::Slice follows;
  follows.id = 1;
  follows.layer = next.layers[0].id;
  next.slices.list = {follows};
  engine::commit_document_state(s.engine, std::move(next), "Slices");
  ASSERT_THAT(engine::run_command(s.engine, "test.paint", paint(300, 300, 310, 310)), HasValue());
  // The bookkeeping gave the slice the layer's new bounds through a new state.
  ASSERT_EQ(s.entry().state->slices.list[0].rect, (geom::IntRect{300, 300, 310, 310}));
  EXPECT_EQ(s.entry().history.undo.back().change->later.lock(), s.entry().state);
  step_and_check(s, true);
  step_and_check(s, false);
}

TEST(StepChange, HistoryStepsWithoutAChangeStillStep) {
  // Steps recorded without a change (as other callers may push them) compare the states.
  engine::History history;
  history.budget_bytes = 1u << 30;
  EngineWithDocument s(1, 512, 256);
  const engine::DocState a = s.entry().state;
  ASSERT_THAT(engine::run_command(s.engine, "test.paint", paint(0, 0, 10, 10)), HasValue());
  const engine::DocState b = s.entry().state;
  ASSERT_THAT(engine::run_command(s.engine, "test.paint", paint(300, 0, 310, 10)), HasValue());
  const engine::DocState c = s.entry().state;
  engine::push_history_step(history, "A", a, {});
  engine::push_history_step(history, "B", b, {});
  engine::trim_history_to_budget(history, c, {});
  auto taken = engine::history_undo_step(history, c);
  ASSERT_TRUE(taken);
  EXPECT_FALSE(taken->region);
  expect_register_exact(history);
  taken = engine::history_redo_step(history, taken->state);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->state, c);
  expect_register_exact(history);
}

} // namespace
