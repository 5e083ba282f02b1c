// The current brush through the catalogue: "tools.setBrush" (fields, presets, reset, locks,
// coalescing), "brush.get" and "brush.presets.setCurrent", all with no document open.

#include "brush_test_records.hpp"

#include "brush_cmds/current_brush.hpp"
#include "paint_cmds/stroke_params.hpp"

#include "engine/catalogue.hpp"
#include "engine/run_command.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using brush_test::brush_preset;
using brush_test::brush_record;
using nlohmann::json;
using testing_support::HasErrorText;

// An engine with no document whose preset list is `presets`.
engine::Engine brush_engine(json presets = json::array()) {
  // A fresh engine has no document, and the commands tested here work without one.
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  // The whole list is replaced, so a lookup by name sees only the presets the test passes in.
  engine.presets->brushes.presets = engine::SharedJson(std::move(presets));
  return engine;
}

// Runs a command that should succeed and returns its answer. The check is an EXPECT because the
// fatal ASSERT macros of GoogleTest work only in functions returning void. A failure is therefore
// recorded with the id and parameters, and the caller goes on with a null json.
json run_ok(engine::Engine &engine, const char *id, const json &params) {
  auto got = engine::execute_and_wait(engine, id, params);
  EXPECT_TRUE(got) << id << " " << params.dump() << ": " << (got ? "" : got.error().display());
  return got ? *got : json();
}

// Returns a copy, so a value taken before a command can be compared with the brush after it.
json current(const engine::Engine &engine) { return engine::current_brush(engine); }

// Adds the prefix that a refused "tools.setBrush" puts before the reason, so the cases spell out
// only the reason itself.
std::string set_brush_error(const std::string &text) {
  return "invalid parameters for `tools.setBrush`: " + text;
}

// One command run on one starting brush. `expected` is a partial object laid over the starting
// brush, so a case names only the fields that should differ or matter.
struct SetBrushCase {
  const char *name;
  json start;    // fields of the current brush before the command
  json params;   // of "tools.setBrush"
  json expected; // fields of the brush afterwards (ignored on error)
  // The complete error text; an empty string means the command must succeed.
  std::string error;
};

// Covers the merge order, the dual brush scaling, reset and the refusals in one table. A success
// must change exactly the expected fields, and a refusal must leave both the brush and its
// revision alone.
TEST(ToolsSetBrush, MergesFieldsDeeplyAndChecksTheResult) {
  // In "dual brush follows" the size doubles from 100 to 200, so the dual size goes from 50 to
  // 100. In "dual brush capped" the same ratio turns 3000 into 6000, which is held at 5000. A dual
  // size given in the parameters, 10, is taken as it is. Reset goes back to the defaults first and
  // then applies the other fields, so size returns to 20 while flow becomes 0.5. Only a boolean
  // true resets: the text "yes" is ignored without an error.
  const SetBrushCase cases[] = {
      {"empty", {{"size", 12}}, json::object(), {{"size", 12}}, ""},
      {"top level wins over brush",
       {},
       {{"size", 40}, {"brush", {{"size", 30}}}},
       {{"size", 40}},
       ""},
      {"nested merge",
       {{"shapeDynamics", {{"enabled", true}, {"size", {{"jitter", 0.25}}}}}},
       {{"brush", {{"shapeDynamics", {{"angle", {{"jitter", 0.5}}}}}}}},
       {{"shapeDynamics",
         {{"enabled", true}, {"size", {{"jitter", 0.25}}}, {"angle", {{"jitter", 0.5}}}}}},
       ""},
      {"dual brush follows",
       {{"size", 100}, {"dualBrush", {{"enabled", true}, {"size", 50}}}},
       {{"brush", {{"size", 200}}}},
       {{"size", 200}, {"dualBrush", {{"size", 100}}}},
       ""},
      {"dual brush given",
       {{"size", 100}, {"dualBrush", {{"enabled", true}, {"size", 50}}}},
       {{"brush", {{"size", 200}, {"dualBrush", {{"size", 10}}}}}},
       {{"size", 200}, {"dualBrush", {{"size", 10}}}},
       ""},
      {"dual brush capped",
       {{"size", 100}, {"dualBrush", {{"enabled", true}, {"size", 3000}}}},
       {{"size", 200}},
       {{"size", 200}, {"dualBrush", {{"size", 5000}}}},
       ""},
      {"unknown key", {{"size", 12}}, {{"wobble", 3}}, {{"size", 12}}, ""},
      {"coalesce is no field", {{"size", 12}}, {{"coalesce", "k"}}, {{"size", 12}}, ""},
      {"reset",
       {{"size", 12}, {"mode", "Multiply"}},
       {{"reset", true}, {"flow", 0.5}},
       {{"size", 20}, {"mode", "Normal"}, {"flow", 0.5}},
       ""},
      {"reset false ignored", {{"size", 12}}, {{"reset", "yes"}}, {{"size", 12}}, ""},
      {"too large",
       {},
       {{"size", 6000}},
       {},
       set_brush_error("brush size must be finite and at most 5000 px")},
      {"too large under brush",
       {},
       {{"brush", {{"size", 6000}}}},
       {},
       set_brush_error("brush size must be finite and at most 5000 px")},
      {"dual too large",
       {{"dualBrush", {{"enabled", true}}}},
       {{"dualBrush", {{"size", 5001}}}},
       {},
       set_brush_error("dual brush size must be finite and at most 5000 px")},
      {"scatter",
       {},
       {{"scattering", {{"enabled", true}, {"scatter", {{"jitter", 11}}}}}},
       {},
       set_brush_error("scatter amount 11 is out of range: it must be between 0 and 10 (1000 %)")},
      {"no preset",
       {},
       {{"preset", "Nothing"}},
       {},
       set_brush_error("no brush preset named `Nothing`")},
      {"stored tip without a store",
       {},
       {{"tip", brush_test::stored_tip("abc")}},
       {},
       set_brush_error("brush tip abc is not available: no preset store is attached")},
  };
  for (const SetBrushCase &c : cases) {
    engine::Engine engine = brush_engine();
    // With no store attached, the stored tip case must fail with the text that says so. The other
    // cases need no store.
    engine.presets->brushes.store.reset();
    // The brush is set directly, not by the command under test. The revision is read after this
    // line, so only the command's own change is counted.
    engine::set_current_brush(engine, brush_record(c.start));
    const json before = current(engine);
    const std::uint64_t revision = engine.brush.revision;
    auto got = engine::execute_and_wait(engine, "tools.setBrush", c.params);
    // A refused edit must be all or nothing: the brush is compared whole, and an unchanged
    // revision shows that no edit was announced.
    if (!c.error.empty()) {
      EXPECT_THAT(got, HasErrorText(c.error)) << c.name;
      EXPECT_EQ(current(engine), before) << c.name;
      EXPECT_EQ(engine.brush.revision, revision) << c.name;
      continue;
    }
    // A failure here ends the whole test, because `*got` below may only be read on success.
    ASSERT_TRUE(got) << c.name << ": " << got.error().display();
    // Starting from the full earlier brush means that fields the case does not mention are also
    // checked to be unchanged.
    json wanted = before;
    engine::merge_json(wanted, c.expected);
    EXPECT_EQ(current(engine), brush_record(wanted)) << c.name;
    // The command answers with the resulting brush in its written form, so a caller need not ask
    // for it again.
    EXPECT_EQ(*got, settings::brush_to_json(current(engine))) << c.name;
    // The revision moves by one for each accepted command, even when no field changes, as in
    // "empty" and "unknown key".
    EXPECT_EQ(engine.brush.revision, revision + 1) << c.name;
  }
}

// A value of the wrong type is refused while the merged brush is read, before any size or scatter
// check can apply.
TEST(ToolsSetBrush, AnInvalidValueNamesTheReadersMessage) {
  engine::Engine engine = brush_engine();
  auto got = engine::execute_and_wait(engine, "tools.setBrush", {{"size", "big"}});
  ASSERT_FALSE(got);
  // Only the beginning is compared, because the rest of the text is the reader's own wording.
  EXPECT_TRUE(got.error().display().starts_with(set_brush_error("invalid brush: ")))
      << got.error().display();
}

// Preset names are looked up without regard to case, and the current preset is remembered as the
// caller wrote it, not as the list spells it.
TEST(ToolsSetBrush, PicksAPresetByNameKeepingTheCallersSpelling) {
  // The two names differ only in case, and the sizes 60 and 70 show which one was picked. "SOFT
  // round" matches neither exactly, so the first in list order wins.
  engine::Engine engine = brush_engine(json::array(
      {brush_preset("Soft Round", {{"size", 60}, {"hardness", 0}, {"color", {1, 0, 0, 1}}}),
       brush_preset("soft round", {{"size", 70}})}));
  // Blue differs from the red stored in the preset, so a colour taken over by mistake would show.
  engine.foreground = {0, 0, 1, 1};
  run_ok(engine, "tools.setBrush", {{"preset", "SOFT round"}});
  EXPECT_EQ(current(engine)["size"], 60);
  EXPECT_EQ(current(engine)["hardness"], 0);
  EXPECT_EQ(engine.brush.preset, "SOFT round");
  EXPECT_EQ(engine.foreground, (engine::Rgba{0, 0, 1, 1})) << "the preset captures no colour";

  // Reset wins over a preset given in the same command: the brush becomes the default one, not
  // size 70, and no preset name is kept.
  run_ok(engine, "tools.setBrush", {{"preset", "soft round"}, {"reset", true}});
  EXPECT_EQ(current(engine), brush_record());
  EXPECT_EQ(engine.brush.preset, std::nullopt);
}

// A preset's captures say which parts of it apply. Without "size" the current size stays, without
// "toolSettings" the opacity and blend mode stay, and with "color" the preset's colour becomes the
// foreground.
TEST(ToolsSetBrush, ThePresetsCapturesDecideWhatThePickChanges) {
  const json fields = {{"size", 80},
                       {"opacity", 0.25},
                       {"mode", "Multiply"},
                       {"color", {1, 0, 0, 1}},
                       {"dualBrush", {{"enabled", true}, {"size", 40}}}};
  engine::Engine engine = brush_engine(json::array(
      {brush_preset("Kept", fields, {{"size", false}, {"toolSettings", false}, {"color", true}})}));
  // Size and opacity differ from the preset's 80 and 0.25, so the source of each value can be told
  // afterwards.
  engine::set_current_brush(engine, brush_record({{"size", 20}, {"opacity", 0.5}}));
  run_ok(engine, "tools.setBrush", {{"preset", "kept"}});
  const json brush = current(engine);
  EXPECT_EQ(brush["size"], 20);
  // The dual brush comes from the preset, but its size is fitted to the size that was kept: 40 *
  // 20 / 80 = 10.
  EXPECT_EQ(brush["dualBrush"]["size"], 10) << "scaled by 20 / 80";
  EXPECT_EQ(brush["opacity"], 0.5);
  // The starting brush names no mode, so this is the default; the preset's "Multiply" counts as a
  // tool setting and is not taken.
  EXPECT_EQ(brush["mode"], "Normal");
  EXPECT_EQ(engine.foreground, (engine::Rgba{1, 0, 0, 1}));
}

// The locks of the current brush decide what a preset may replace. The locks stored in the preset
// itself have no say and are not copied.
TEST(ToolsSetBrush, LockedSectionsSurviveAPresetChange) {
  // The preset differs from the user's brush in each section checked below, so a section copied
  // despite its lock cannot pass unnoticed.
  engine::Engine engine = brush_engine(json::array(
      {brush_preset("Wet", {{"size", 90},
                            {"transfer", {{"enabled", true}, {"flow", {{"jitter", 0.75}}}}},
                            {"buildUp", true},
                            {"buildUpRate", 5},
                            {"smoothing", {{"amount", 0.9}}},
                            {"locks", {{"pose", true}}}})}));
  // Only "transfer" and "buildUp" are locked here, yet the build-up rate and the smoothing are
  // expected to stay as well.
  const json mine = brush_record({{"transfer", {{"enabled", true}, {"opacity", {{"jitter", 0.5}}}}},
                                  {"buildUp", false},
                                  {"buildUpRate", 33},
                                  {"smoothing", {{"amount", 0.1}}},
                                  {"locks", {{"transfer", true}, {"buildUp", true}}}});
  engine::set_current_brush(engine, mine);
  run_ok(engine, "tools.setBrush", {{"preset", "Wet"}});
  const json brush = current(engine);
  // Size belongs to no locked section, so it shows that the preset was really applied.
  EXPECT_EQ(brush["size"], 90);
  EXPECT_EQ(brush["transfer"], mine["transfer"]);
  EXPECT_EQ(brush["buildUp"], false);
  EXPECT_EQ(brush["buildUpRate"], 33);
  EXPECT_EQ(brush["smoothing"], mine["smoothing"]);
  EXPECT_EQ(brush["locks"], mine["locks"]) << "locks never come from the preset";
}

// Consecutive edits with the same "coalesce" text share one log record, rewritten to hold the
// difference between the brush before the run and the brush now.
TEST(ToolsSetBrush, ARunOfOneCoalesceTextLeavesOneLogRecordWithTheNetChange) {
  engine::Engine engine = brush_engine();
  run_ok(engine, "tools.setBrush", {{"brush", {{"size", 30}}}, {"coalesce", "drag"}});
  run_ok(engine, "tools.setBrush", {{"brush", {{"opacity", 0.5}}}, {"coalesce", "drag"}});
  // This size is given at the top level, but the record below still holds it under "brush".
  run_ok(engine, "tools.setBrush", {{"size", 35}, {"coalesce", "drag"}});
  ASSERT_EQ(engine.command_log.size(), 1u);
  // Size went to 30 and then 35, so only 35 remains, next to the opacity from the middle edit.
  EXPECT_EQ(engine.command_log[0].params.json(),
            json({{"brush", {{"size", 35}, {"opacity", 0.5}}}, {"coalesce", "drag"}}));

  // A different text starts a new record, which holds only what changed since the earlier run
  // ended.
  run_ok(engine, "tools.setBrush", {{"brush", {{"size", 36}}}, {"coalesce", "other"}});
  run_ok(engine, "tools.setBrush", {{"brush", {{"size", 37}}}, {"coalesce", "other"}});
  ASSERT_EQ(engine.command_log.size(), 2u);
  EXPECT_EQ(engine.command_log[1].params.json(),
            json({{"brush", {{"size", 37}}}, {"coalesce", "other"}}));

  // A command between two edits of one text ends the run: the next edit starts a new record.
  run_ok(engine, "tools.setBrush", {{"flow", 0.5}});
  run_ok(engine, "tools.setBrush", {{"brush", {{"size", 38}}}, {"coalesce", "other"}});
  run_ok(engine, "tools.setBrush", {{"brush", {{"size", 39}}}, {"coalesce", "other"}});
  // Two records from before, one for the flow edit and one for the new run make four. The text
  // "other" alone does not rejoin the record it had earlier.
  ASSERT_EQ(engine.command_log.size(), 4u);
  EXPECT_EQ(engine.command_log[3].params.json(),
            json({{"brush", {{"size", 39}}}, {"coalesce", "other"}}));
  EXPECT_EQ(current(engine)["size"], 39);
}

// A refused edit in the middle of a drag must neither add a log record nor close the open group,
// or one gesture would be split in two.
TEST(ToolsSetBrush, AFailedEditKeepsTheCoalesceGroup) {
  engine::Engine engine = brush_engine();
  run_ok(engine, "tools.setBrush", {{"size", 30}, {"coalesce", "drag"}});
  // 9000 is above the limit of 5000, so this edit is refused.
  EXPECT_FALSE(
      engine::execute_and_wait(engine, "tools.setBrush", {{"size", 9000}, {"coalesce", "drag"}}));
  run_ok(engine, "tools.setBrush", {{"size", 31}, {"coalesce", "drag"}});
  // The edits to 30 and 31 still share one record, and the refused 9000 leaves no trace in it.
  ASSERT_EQ(engine.command_log.size(), 1u);
  EXPECT_EQ(engine.command_log[0].params.json(),
            json({{"brush", {{"size", 31}}}, {"coalesce", "drag"}}));
}

// Reading the brush needs no document and writes no log record. A fresh engine answers with the
// default brush.
TEST(BrushGet, AnswersTheCurrentBrushWithNoDocumentOpen) {
  engine::Engine engine = brush_engine();
  EXPECT_EQ(run_ok(engine, "brush.get", json::object()), settings::brush_to_json(brush_record()));
  run_ok(engine, "tools.setBrush", {{"tip", brush_test::sampled_tip()}, {"square", true}});
  const json got = run_ok(engine, "brush.get", json::object());
  // The sampled tip comes back complete, with its bitmap data, not as a short summary.
  EXPECT_EQ(got["tip"], brush_test::sampled_tip());
  EXPECT_EQ(got["square"], true);
  EXPECT_EQ(engine.command_log.size(), 1u) << "brush.get is not logged";
}

// Sets only the name of the current preset; the brush fields stay as they are. The name is trimmed
// and must match a preset in the list, ignoring case.
TEST(BrushSetCurrent, RecordsTheNameAsGivenAndLeavesTheBrush) {
  engine::Engine engine = brush_engine(json::array({brush_preset("Chalk", {{"size", 44}})}));
  const std::uint64_t revision = engine.brush.revision;
  // The answer holds the trimmed text in the caller's case, "chalk", and not the stored "Chalk".
  EXPECT_EQ(run_ok(engine, "brush.presets.setCurrent", {{"name", "  chalk "}}),
            json({{"name", "chalk"}}));
  EXPECT_EQ(engine.brush.preset, "chalk");
  // The revision covers the preset name too, so it moves although no brush field changed.
  EXPECT_EQ(engine.brush.revision, revision + 1);
  EXPECT_EQ(current(engine), brush_record());

  // An absent, a blank and a non-text name all get the same error.
  for (const json &params : {json::object(), json{{"name", "  "}}, json{{"name", 3}}})
    EXPECT_THAT(engine::execute_and_wait(engine, "brush.presets.setCurrent", params),
                HasErrorText("invalid parameters for `brush.presets.setCurrent`: missing `name`"))
        << params.dump();
  EXPECT_THAT(engine::execute_and_wait(engine, "brush.presets.setCurrent", {{"name", "Ink"}}),
              HasErrorText("invalid parameters for `brush.presets.setCurrent`: no brush preset "
                           "named `Ink`"));
  // The earlier name and revision still stand after all the refusals above.
  EXPECT_EQ(engine.brush.preset, "chalk");
  EXPECT_EQ(engine.brush.revision, revision + 1);
}

// What "brush.get" answers can be sent back as "brush" without changing anything, and an edit that
// names no preset keeps the current preset's name.
TEST(BrushSetCurrent, ThenSetBrushWithThePresetRoundTripsThroughGet) {
  engine::Engine engine = brush_engine(json::array({brush_preset("Chalk", {{"size", 44}})}));
  run_ok(engine, "brush.presets.setCurrent", {{"name", "Chalk"}});
  // Naming the preset here loads its settings; the command before it recorded only the name, so
  // the size was not yet 44.
  run_ok(engine, "tools.setBrush", {{"preset", "Chalk"}});
  const json got = run_ok(engine, "brush.get", json::object());
  EXPECT_EQ(got["size"], 44);
  EXPECT_EQ(run_ok(engine, "tools.setBrush", {{"brush", got}}), got);
  EXPECT_EQ(engine.brush.preset, "Chalk");
}

// A stroke builds its own brush from its parameters: from the current brush when they name no
// preset, otherwise from the named one. The last argument is the command name that appears in
// errors.
TEST(StrokeBrush, StartsFromTheCurrentBrushOrThePresetItNames) {
  engine::Engine engine = brush_engine(json::array({brush_preset("Big", {{"size", 300}})}));
  run_ok(engine, "tools.setBrush", {{"size", 33}, {"hardness", 0.5}});
  const json points = {{"points", {{1, 2}}}};
  auto brush = engine::stroke_brush_from_params(engine, points, "paint.stroke");
  ASSERT_TRUE(brush) << brush.error().display();
  EXPECT_EQ(brush->size, 33);
  EXPECT_EQ(brush->hardness, 0.5);

  json with_preset = points;
  // The lower-case name finds "Big", so strokes look presets up ignoring case as well.
  with_preset["preset"] = "big";
  brush = engine::stroke_brush_from_params(engine, with_preset, "paint.stroke");
  ASSERT_TRUE(brush) << brush.error().display();
  EXPECT_EQ(brush->size, 300);
  EXPECT_EQ(current(engine)["size"], 33) << "a stroke never changes the current brush";

  // An unknown preset is an error; the stroke does not fall back to the current brush.
  with_preset["preset"] = "Tiny";
  EXPECT_THAT(engine::stroke_brush_from_params(engine, with_preset, "paint.stroke"),
              HasErrorText("invalid parameters for `paint.stroke`: no brush preset named `Tiny`"));
}

} // namespace
