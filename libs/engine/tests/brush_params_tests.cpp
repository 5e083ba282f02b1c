// Brush settings as parameters: a partial object merged over a brush, the difference of two
// brushes, and the size and scatter checks, with their exact texts.

#include "brush_test_records.hpp"

#include "brush_cmds/brush_diff.hpp"
#include "brush_cmds/brush_merge.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {

using brush_test::brush_record;
using nlohmann::json;
using testing_support::HasErrorText;

// Merges a patch that should be accepted and returns the result, or a null json after recording
// the failure. "test.brush" stands in for a command name and appears only in error texts.
json merged_brush(const json &base, const json &patch) {
  auto merged = engine::brush_from_params(base, patch, "test.brush");
  EXPECT_TRUE(merged) << patch.dump() << ": " << (merged ? "" : merged.error().display());
  return merged ? *merged : json();
}

// Objects are merged key by key at every depth, and any other kind of value replaces what was
// there. A null in the patch is stored as a value; it does not delete the key as it would in a
// JSON Merge Patch.
TEST(MergeJson, MergesObjectsKeyByKeyAndReplacesEverythingElse) {
  struct Case {
    json target, patch, expected;
  };
  // In the first case "c" goes from 2 to 5 while its neighbour "d" keeps 3, and "e" is added
  // holding null. The last three cases change the kind of value, such as an object becoming a
  // number, and there nothing of the target survives.
  const Case cases[] = {
      {{{"a", 1}, {"b", {{"c", 2}, {"d", 3}}}},
       {{"b", {{"c", 5}}}, {"e", nullptr}},
       {{"a", 1}, {"b", {{"c", 5}, {"d", 3}}}, {"e", nullptr}}},
      // One key each, different keys: a tip or pattern changing kind is replaced whole.
      {{{"stored", {{"key", "k"}}}}, {{"sampled", 1}}, {{"sampled", 1}}},
      {{{"stored", {{"key", "k"}, {"width", 2}}}},
       {{"stored", {{"key", "j"}}}},
       {{"stored", {{"key", "j"}, {"width", 2}}}}},
      {{{"a", {{"x", 1}}}}, {{"a", 3}}, {{"a", 3}}},
      {{{"a", 1}}, json::array({1}), json::array({1})},
      {"round", {{"sampled", 1}}, {{"sampled", 1}}},
  };
  for (const Case &c : cases) {
    // The merge works in place, so it gets a copy and the failure message can still print the
    // original target.
    json target = c.target;
    engine::merge_json(target, c.patch);
    EXPECT_EQ(target, c.expected) << c.target.dump() << " + " << c.patch.dump();
  }
}

// An enabled dual brush keeps its proportion to the main size unless the patch gives it a size of
// its own.
TEST(BrushFromParams, TheDualBrushFollowsTheSizeUnlessGivenItsOwn) {
  struct Case {
    // The first three members describe the brush before the patch, and the last two its sizes
    // afterwards.
    bool dual_enabled;
    double size, dual_size;
    json patch;
    double expected_size, expected_dual;
  };
  // From 20 to 40 the ratio is 2, so a dual size of 10 becomes 20. Setting only the dual "count"
  // does not stop this. From 100 to 300 the dual size 4000 would reach 12000 and is held at 5000.
  // A size of 0 before or after gives no usable ratio, so the dual size stays at 10, as it does
  // for a disabled dual brush.
  const Case cases[] = {
      {true, 20, 10, {{"size", 40}}, 40, 20},
      {true, 20, 10, {{"size", 40}, {"dualBrush", {{"size", 15}}}}, 40, 15},
      {true, 20, 10, {{"size", 40}, {"dualBrush", {{"count", 2}}}}, 40, 20},
      {false, 20, 10, {{"size", 40}}, 40, 10},
      {true, 100, 4000, {{"size", 300}}, 300, 5000},
      {true, 0, 10, {{"size", 40}}, 40, 10},
      {true, 20, 10, {{"size", 0}}, 0, 10},
      {true, 20, 10, {{"hardness", 0.5}}, 20, 10},
  };
  for (const Case &c : cases) {
    const json base = brush_record(
        {{"size", c.size}, {"dualBrush", {{"enabled", c.dual_enabled}, {"size", c.dual_size}}}});
    const json merged = merged_brush(base, c.patch);
    EXPECT_EQ(merged["size"], c.expected_size) << c.patch.dump();
    EXPECT_EQ(merged["dualBrush"]["size"], c.expected_dual) << c.patch.dump();
  }
}

// Tips and patterns carry bulky data that a caller seldom sends back. A patch that does not
// mention them must return them unchanged, in the main brush, the dual brush and the texture.
TEST(BrushFromParams, BitmapsNotNamedComeBackAsTheyWere) {
  const json base = brush_record(
      {{"tip", brush_test::sampled_tip()},
       {"dualBrush", {{"enabled", true}, {"tip", brush_test::stored_tip("dual")}}},
       {"texture", {{"enabled", true}, {"pattern", brush_test::stored_tip("grain")}}}});
  EXPECT_EQ(merged_brush(base, json::object()), base);
  json resized = merged_brush(base, {{"size", 30}});
  EXPECT_EQ(resized["size"], 30);
  // The dual brush is enabled and followed the new size, so both sizes are put back before the
  // rest is compared whole.
  resized["size"] = base["size"];
  resized["dualBrush"]["size"] = base["dualBrush"]["size"];
  EXPECT_EQ(resized, base);

  // The text "round" replaces the whole sampled object, since only two objects are merged.
  EXPECT_EQ(merged_brush(base, {{"tip", "round"}})["tip"], "round");
  const json rekeyed =
      merged_brush(base, {{"dualBrush", {{"tip", {{"stored", {{"key", "other"}}}}}}}});
  // The patch gave only a key, so matching a complete record shows that the other members of the
  // stored tip were kept.
  json expected = brush_test::stored_tip("other");
  EXPECT_EQ(rekeyed["dualBrush"]["tip"], expected);
  EXPECT_EQ(rekeyed["texture"], base["texture"]);
}

// The patch is merged first and the result is then read as a brush, so a bad value anywhere gives
// the same "invalid brush" prefix.
TEST(BrushFromParams, AValueTheReaderRefusesFailsAndChangesNothing) {
  const json base = brush_record({{"size", 12}});
  const json copy = base;
  // The last two patches are no objects: they replace the whole brush in the merge, and the reader
  // then refuses an array or a null.
  for (const json &patch : {json{{"size", "big"}}, json{{"tip", {{"painted", 1}}}},
                            json{{"mode", 3}}, json::array({1, 2}), json(nullptr)}) {
    auto merged = engine::brush_from_params(base, patch, "test.brush");
    ASSERT_FALSE(merged) << patch.dump();
    EXPECT_TRUE(merged.error().display().starts_with(
        "invalid parameters for `test.brush`: invalid brush: "))
        << merged.error().display();
  }
  EXPECT_EQ(base, copy);
  // Unknown keys are no error. They are dropped at the top level and inside a section, so the
  // result equals the base.
  EXPECT_EQ(merged_brush(base, {{"wobble", 3}, {"shapeDynamics", {{"nope", 1}}}}), base);
}

// The difference has the shape of a patch: nested sections hold only the members that changed,
// with values from the second brush.
TEST(BrushSettingsDiff, HoldsOnlyTheChangedKeysWithTheirNewValues) {
  // A tip with a bitmap and a set "square" make it visible if an unchanged field slips into the
  // result.
  const json a = brush_record({{"tip", brush_test::sampled_tip()}, {"square", true}});
  struct Case {
    json change;
    json expected;
  };
  const Case cases[] = {
      {json::object(), json::object()},
      {{{"size", 33}}, {{"size", 33}}},
      {{{"dualBrush", {{"count", 3}}}}, {{"dualBrush", {{"count", 3}}}}},
      {{{"shapeDynamics", {{"size", {{"jitter", 0.5}}}}}},
       {{"shapeDynamics", {{"size", {{"jitter", 0.5}}}}}}},
      // "square" is written only when set, and keys only the old brush has are not reported.
      {{{"square", false}}, json::object()},
      {{{"tip", "round"}}, {{"tip", "round"}}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(engine::brush_settings_diff(a, merged_brush(a, c.change)), c.expected)
        << c.change.dump();
  // In the other direction the tip changes from a plain name to an object, so it is reported
  // whole.
  EXPECT_EQ(engine::brush_settings_diff(merged_brush(a, {{"tip", "round"}}), a),
            json({{"tip", brush_test::sampled_tip()}}));
}

// The preview is only a picture of the stored tip, so a different one does not count as a change
// of brush.
TEST(BrushSettingsDiff, StoredTipsCompareByKeyAndSizeNotByPreview) {
  json a = brush_record({{"tip", brush_test::stored_tip("k")}});
  json b = a;
  b["tip"]["stored"]["preview"]["data"] = "AQABAA==";
  EXPECT_EQ(engine::brush_settings_diff(a, b), json::object());
  // Now the key differs as well, and the tip is reported with the new key.
  b["tip"]["stored"]["key"] = "j";
  EXPECT_EQ(engine::brush_settings_diff(a, b)["tip"]["stored"]["key"], "j");
}

// JSON has no way to write NaN, so the difference holds a real null in its place.
TEST(BrushSettingsDiff, ANonFiniteValueIsWrittenAsNull) {
  const json a = brush_record();
  json b = a;
  // Written straight into the record, because this test concerns the comparison and not the
  // reading of parameters.
  b["opacity"] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(engine::brush_settings_diff(a, b), json({{"opacity", nullptr}}));
}

// The checks stop at the first failure, so their order decides which text the caller sees.
TEST(ValidateBrushRecord, ChecksSizesAndScatterInOrder) {
  struct Case {
    json fields;
    const char *error; // null: passes
  };
  // There is no lower limit on size, so -4 passes. Sections that are switched off are not checked,
  // so a disabled dual brush may hold size 5001 and scatter 12. When both sizes are 6000, the main
  // brush is reported first.
  const Case cases[] = {
      {{{"size", 5000}}, nullptr},
      {{{"size", -4}}, nullptr},
      {{{"size", 6000}}, "brush size must be finite and at most 5000 px"},
      {{{"dualBrush", {{"enabled", true}, {"size", 5001}}}},
       "dual brush size must be finite and at most 5000 px"},
      {{{"dualBrush", {{"enabled", false}, {"size", 5001}, {"scatter", 12}}}}, nullptr},
      {{{"scattering", {{"enabled", true}, {"scatter", {{"jitter", 11.5}}}}}},
       "scatter amount 11.5 is out of range: it must be between 0 and 10 (1000 %)"},
      {{{"scattering", {{"enabled", false}, {"scatter", {{"jitter", 11.5}}}}}}, nullptr},
      {{{"dualBrush", {{"enabled", true}, {"scatter", -1}}}},
       "dual brush scatter amount -1 is out of range: it must be between 0 and 10 (1000 %)"},
      {{{"size", 6000}, {"dualBrush", {{"enabled", true}, {"size", 6000}}}},
       "brush size must be finite and at most 5000 px"},
  };
  for (const Case &c : cases) {
    json brush = brush_record(c.fields);
    const auto checked = engine::validate_brush_record(brush, "test.brush");
    if (c.error == nullptr)
      EXPECT_TRUE(checked) << c.fields.dump();
    else
      EXPECT_THAT(checked,
                  HasErrorText(std::string("invalid parameters for `test.brush`: ") + c.error))
          << c.fields.dump();
  }
  json nan_size = brush_record();
  // Comparisons with NaN are false, so a test for "larger than 5000" alone would let it through;
  // the check for a finite value is what refuses it.
  nan_size["size"] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(engine::validate_brush_record(nan_size, "test.brush"));
}

} // namespace
