/*
 * Drives `run_command` and the checks around it through an engine with a small document and a
 * table of test commands. The tests compare exact refusal texts, then look at what a run leaves
 * behind in the history, the command log and the engine's per-run fields. Many of them build a
 * second engine from the same table but without a document, to separate a refusal for lack of a
 * document from other failures. The busy tests start a slow job and cancel it at the end, because
 * the refusal only exists while that job is running.
 */
#include "engine_fixture.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using engine_test::EngineWithDocument;
using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

TEST(RunCommand, RefusalsComeWithTheirExactTexts) {
  EngineWithDocument s;
  engine::Engine empty = engine::engine_new(s.engine.commands);
  EXPECT_THAT(engine::run_command(s.engine, "test.nope", nullptr),
              HasErrorText("unknown command `test.nope`"));
  // Null counts as no parameters, as the successful call further down shows, but an array, even an
  // empty one, or a bare number is refused.
  EXPECT_THAT(engine::run_command(s.engine, "test.noop", json::array()),
              HasErrorText("invalid parameters for `test.noop`: params must be a JSON object"));
  EXPECT_THAT(engine::run_command(s.engine, "test.noop", 3),
              HasErrorText("invalid parameters for `test.noop`: params must be a JSON object"));
  EXPECT_THAT(
      engine::run_command(empty, "test.needsLayer", nullptr),
      HasErrorText("command `test.needsLayer` is not available right now: no document open"));
  // The table knows this id, so the answer is an unavailable command and not an unknown one.
  EXPECT_THAT(engine::run_command(s.engine, "test.missing", nullptr),
              HasErrorText("command `test.missing` is not available right now: this command is "
                           "not part of this build yet"));
  EXPECT_THAT(engine::run_command(s.engine, "test.noop", nullptr), HasValue());
  // No lookup by prefix, case or trailing space.
  for (const char *id : {"test", "Test.noop", "test.noop ", ""})
    EXPECT_THAT(engine::run_command(s.engine, id, nullptr),
                HasErrorText(fmt::format("unknown command `{}`", id)));
}

TEST(RunCommand, HandlerFaultIsAnErrorAndTheEngineStaysUsable) {
  EngineWithDocument s;
  EXPECT_THAT(engine::run_command(s.engine, "test.fault", json{{"coalesce", "x"}}),
              HasErrorText("`test.fault` failed with an internal error (logged); the document is "
                           "unchanged"));
  // The failed run was given a coalesce key, and none may remain: a leftover key, job scope or
  // channel target would carry over into the next command. The paint below then adds the only undo
  // step, so the fault itself recorded none.
  EXPECT_FALSE(s.engine.coalesce_key);
  EXPECT_FALSE(s.engine.job_scope);
  EXPECT_FALSE(s.engine.channel_target);
  EXPECT_THAT(engine::run_command(s.engine, "test.paint", nullptr), HasValue());
  EXPECT_EQ(s.entry().history.undo.size(), 1u);
}

TEST(RunCommand, UndeclaredKeysOfHideLayersAreRefused) {
  EngineWithDocument s;
  const std::uint64_t layer = s.entry().state->layers[0].id;
  // `coalesce` and `target` pass although the refusal below names only `layer` as expected; the
  // misspelt plural `layers` is what gets caught.
  EXPECT_THAT(engine::run_command(s.engine, "layer.hideLayers",
                                  json{{"layer", layer}, {"coalesce", "x"}, {"target", "mask"}}),
              HasValue());
  EXPECT_THAT(engine::run_command(s.engine, "layer.hideLayers", json{{"layers", json::array({3})}}),
              HasErrorText("invalid parameters for `layer.hideLayers`: unknown parameter `layers` "
                           "(expected: layer)"));
}

TEST(RunCommand, HiddenTargetLayerIsRefusedWithAPlainMessage) {
  EngineWithDocument s(2);
  doc::Document next = *s.entry().state;
  // Put the top layer inside a hidden group.
  doc::Layer group = doc::new_layer("Group", doc::GroupContent{});
  // Only the group is switched off here, not the layer inside it, so the refusal has to come from
  // looking at the parents of the target as well.
  group.visible = false;
  std::get<doc::GroupContent>(group.content).children.push_back(next.layers[1]);
  // The copy into the group and this id must both be taken before `pop_back`, which removes
  // `layers[1]` from the list.
  const std::uint64_t inner = next.layers[1].id;
  const std::uint64_t visible = next.layers[0].id;
  next.layers.pop_back();
  next.layers.push_back(std::move(group));
  engine::commit_document_state(s.engine, std::move(next), "Group", {false, inner});

  EXPECT_THAT(engine::run_command(s.engine, "paint.pencil", nullptr),
              HasErrorText("Could not complete your request because the target layer is hidden."));
  // Naming a visible layer replaces the hidden default target, so the same command now runs.
  EXPECT_THAT(engine::run_command(s.engine, "paint.pencil", json{{"layer", visible}}), HasValue());
  // A channel target is not checked.
  EXPECT_THAT(engine::run_command(s.engine, "paint.pencil", json{{"target", json{{"channel", 0}}}}),
              HasValue());
  EXPECT_FALSE(engine::check_target_layer_visible(s.engine, "test.paint", nullptr));
}

TEST(RunCommand, MissingLayerErrorsGetTheLayerList) {
  EngineWithDocument s(2);
  auto result = engine::run_command(s.engine, "test.failLayer", nullptr);
  const auto &layers = s.entry().state->layers;
  // The list runs from the top layer down, the reverse of the storage order: `layers[1]` is named
  // first, then `layers[0]`.
  EXPECT_THAT(result,
              HasErrorText(fmt::format("no such layer 424242; the document's layers are {} "
                                       "\"Layer 2\", {} \"Layer 1\" (a `layer` param takes an id "
                                       "or a name)",
                                       layers[1].id, layers[0].id)));
  engine::Engine empty = engine::engine_new(s.engine.commands);
  // With no document there are no layers to list, so the handler's own text comes through
  // unchanged.
  EXPECT_THAT(engine::run_command(empty, "test.failLayer", nullptr),
              HasErrorText("no such layer LayerId(424242)"));
}

TEST(RunCommand, AdjustmentKindIsWrittenIntoTheParameters) {
  EngineWithDocument s;
  using engine_test::value_of;
  EXPECT_EQ(value_of(engine::run_command(s.engine, "image.adjustments.curves", nullptr)),
            (json{{"__kind", "curves"}}));
  // The kind belongs to the command id: a caller who sends `levels` to the curves command still
  // gets `curves`.
  EXPECT_EQ(value_of(engine::run_command(s.engine, "image.adjustments.curves",
                                         json{{"__kind", "levels"}})),
            (json{{"__kind", "curves"}}));
}

TEST(RunCommand, LayerParameterIsCheckedAsIfActiveAndThenRestored) {
  EngineWithDocument s(2);
  const std::uint64_t bottom = s.entry().state->layers[0].id;
  const std::uint64_t top = *s.entry().active_layer;
  // Without an active layer or a `layer` parameter the command has nothing to work on, which gives
  // the refusal that the named layer avoids below.
  s.entry().active_layer.reset();
  EXPECT_THAT(engine::run_command(s.engine, "layer.probe", nullptr),
              HasErrorText("command `layer.probe` is not available right now: no active layer"));
  // The check passes with the named layer, yet the handler sees the entry unchanged.
  s.entry().active_layer = top;
  EXPECT_TRUE(engine::check_command(s.engine, "layer.probe", json{{"layer", bottom}}));
  EXPECT_EQ(*s.entry().active_layer, top);
}

TEST(RunCommand, LastFilterRerunsTheNewestFilterWithoutItsLayer) {
  EngineWithDocument s(2);
  EXPECT_EQ(engine_test::value_of(engine::run_command(s.engine, "filter.lastFilter", nullptr)),
            json("no filter"));
  const std::uint64_t bottom = s.entry().state->layers[0].id;
  ASSERT_THAT(
      engine::run_command(s.engine, "filter.blur", json{{"layer", bottom}, {"rect", {0, 0, 4, 4}}}),
      HasValue());
  ASSERT_THAT(engine::run_command(s.engine, "filter.lastFilter", nullptr), HasValue());
  // Three runs give three entries. The rerun is logged under the filter's own id, not as
  // `filter.lastFilter`, and without `layer`, so repeating a filter is not tied to the layer it
  // was first used on; `rect` is kept.
  ASSERT_EQ(s.engine.command_log.size(), 3u);
  EXPECT_EQ(s.engine.command_log.back().id, "filter.blur");
  EXPECT_EQ(s.engine.command_log.back().params.json(), (json{{"rect", {0, 0, 4, 4}}}));
  EXPECT_EQ(s.engine.last_layer_edit->step_name, "Paint");
}

TEST(RunCommand, CommandHookRefusesBeforeAnythingRuns) {
  EngineWithDocument s;
  // The hook sees each id before the handler does: an error stops the run with that text, an empty
  // result lets it go on. The empty history and log below show that a refused command leaves no
  // trace in either.
  s.engine.command_hook = [](std::string_view id,
                             const json &) -> std::expected<void, engine::EngineError> {
    if (id == "test.paint")
      return std::unexpected(engine::EngineError::message("refused by the hook"));
    return {};
  };
  EXPECT_THAT(engine::run_command(s.engine, "test.paint", nullptr),
              HasErrorText("refused by the hook"));
  EXPECT_TRUE(s.entry().history.undo.empty());
  EXPECT_TRUE(s.engine.command_log.empty());
}

TEST(CheckCommand, MessagesArePlainAndNothingChanges) {
  EngineWithDocument s;
  engine::Engine empty = engine::engine_new(s.engine.commands);
  // `check_command` gives the bare reason. `run_command` wraps the same reason, so "no document
  // open" becomes "command `test.needsLayer` is not available right now: no document open".
  EXPECT_THAT(engine::check_command(s.engine, "nope", nullptr),
              testing::Property(&engine::CheckResult::error, "unknown command `nope`"));
  EXPECT_THAT(engine::check_command(empty, "test.needsLayer", nullptr),
              testing::Property(&engine::CheckResult::error, "no document open"));
  EXPECT_TRUE(engine::can_run_command(s.engine, "test.needsLayer"));
  EXPECT_FALSE(engine::can_run_command(empty, "test.needsLayer"));
  EXPECT_EQ(s.entry().revision, 1u);
}

// One row of the busy test: `changes_document` is handed to `check_not_busy` as it stands, and
// `refused` is the expected outcome.
struct BusyCase {
  const char *id;
  bool changes_document;
  bool refused;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `BusyCase`. Failures then show the command id instead of raw bytes.
void PrintTo(const BusyCase &c, std::ostream *os) { *os << c.id; }

class BusyCheck : public testing::TestWithParam<BusyCase> {};

TEST_P(BusyCheck, WhileAJobRunsOnTheActiveDocument) {
  EngineWithDocument s;
  // The job has to be still running when the check is made; if it had finished, the refused rows
  // would fail.
  auto started = engine::run_command(s.engine, "test.slow", nullptr, true);
  ASSERT_THAT(started, HasValue());
  const auto result = engine::check_not_busy(s.engine, GetParam().id, GetParam().changes_document);
  if (GetParam().refused)
    EXPECT_EQ(result.error(), "\u201cSlow work\u201d is still running on this document; wait for "
                              "it to finish or cancel it (Esc)");
  else
    EXPECT_TRUE(result.has_value());
  engine::cancel_all_jobs(s.engine);
}

// Near misses guard against loose prefix matching: `view.zoomIn` is let through but `viewer.x` is
// not, and `brush.presets.load` is but `gradient.presetsX` is not. `layer.inspect` passes because
// its row says it does not change the document.
INSTANTIATE_TEST_SUITE_P(
    Ids, BusyCheck,
    testing::Values(BusyCase{"layer.new.layer", true, true}, BusyCase{"view.zoomIn", true, false},
                    BusyCase{"jobs.cancel", true, false}, BusyCase{"file.close", true, false},
                    BusyCase{"tools.setBrush", true, false},
                    BusyCase{"brush.presets.load", true, false},
                    BusyCase{"gradient.presetsX", true, true}, BusyCase{"viewer.x", true, true},
                    BusyCase{"edit.keyboardShortcuts", true, false},
                    BusyCase{"layer.inspect", false, false}));

TEST(RunCommand, BusyDocumentRefusesButAnotherDocumentRuns) {
  EngineWithDocument s;
  ASSERT_THAT(engine::run_command(s.engine, "test.slow", nullptr, true), HasValue());
  EXPECT_THAT(engine::run_command(s.engine, "test.paint", nullptr),
              HasErrorText("command `test.paint` is not available right now: \u201cSlow "
                           "work\u201d is still running on this document; wait for it to finish "
                           "or cancel it (Esc)"));
  // The new document becomes the active one, and the job belongs to the first, so the command
  // refused a moment ago now runs.
  engine::add_document(s.engine, engine_test::small_document());
  EXPECT_THAT(engine::run_command(s.engine, "test.paint", nullptr), HasValue());
  engine::cancel_all_jobs(s.engine);
}

} // namespace

namespace {

TEST(AfterCommand, LayerBasedSlicesFollowTheirLayers) {
  engine_test::EngineWithDocument s(2);
  doc::Document next = *s.entry().state;
  // The layer needs painted pixels, since the slice's rectangle is taken from its layer and is
  // expected not to be empty.
  raster::fill_rect(engine_test::surface_of(next.layers[1]), {10, 10, 20, 20},
                    std::vector<float>{1, 0, 0, 1});
  doc::Slice follows;
  follows.id = 1;
  follows.layer = next.layers[1].id;
  doc::Slice orphan;
  orphan.id = 2;
  // No layer of this document is meant to have this id. The slice that refers to it is dropped,
  // which takes the list from two entries to one.
  orphan.layer = 987654;
  next.slices.list = {follows, orphan};
  engine::commit_document_state(s.engine, std::move(next), "Slices");
  ASSERT_THAT(engine::run_command(s.engine, "test.noop", nullptr), testing_support::HasValue());
  const auto &list = s.entry().state->slices.list;
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, 1u);
  EXPECT_FALSE(list[0].rect.empty());
}

} // namespace
