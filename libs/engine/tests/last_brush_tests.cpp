// The current brush kept in the preferences' "lastBrush" and restored from it at start-up.

#include "brush_test_records.hpp"

#include "brush_cmds/current_brush.hpp"
#include "preset_store/tip_file.hpp"

#include "engine/catalogue.hpp"
#include "engine/last_brush.hpp"
#include "engine/preset_store.hpp"
#include "engine/run_command.hpp"

#include "settings/gray_tile_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using brush_test::brush_record;
using nlohmann::json;

// Checks that the current brush is written to the "lastBrush" preference after a command changes
// it, and that a new engine takes it up again. set_brush changes the brush through a command,
// last_brush_of reads what was kept, and the preferences revision shows whether anything was
// written. Large sampled tips get their own tests, because their pixels are left out of the
// preferences. The restore tests hand a preference record to a new engine and call
// restore_last_brush themselves.
engine::Engine last_brush_engine() { return engine::engine_new(engine::command_catalogue()); }

// The object check comes first because json::value throws on anything else. A record that is no
// object, or lacks the key, gives null.
json last_brush_of(const engine::Engine &engine) {
  const json &record = engine.preference_record.json();
  return record.is_object() ? record.value("lastBrush", json()) : json();
}

// A sampled tip of zero samples, `width` × `height`.
json blank_tip(int width, int height) {
  // Each sample takes two bytes, so 96 × 96 gives 18432 bytes and 120 × 80 gives 19200.
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 2;
  // The data is base64: three zero bytes become "AAAA", so 18432 bytes need 24576 characters. One
  // or two bytes left over add a padded group of four.
  std::string data(bytes / 3 * 4, 'A');
  if (bytes % 3 != 0)
    data += bytes % 3 == 1 ? "AA==" : "AAA=";
  return {{"sampled", {{"width", width}, {"height", height}, {"data", data}}}};
}

// A failed ASSERT here leaves just this helper; the calling test runs on.
void set_brush(engine::Engine &engine, const json &params) {
  auto done = engine::execute_and_wait(engine, "tools.setBrush", params);
  ASSERT_TRUE(done) << done.error().display();
}

TEST(LastBrush, EachCommandThatChangesTheBrushKeepsItOnce) {
  engine::Engine engine = last_brush_engine();
  const std::uint64_t untouched = engine.preferences_revision;
  (void)engine::execute_and_wait(engine, "brush.get", json::object());
  EXPECT_EQ(engine.preferences_revision, untouched) << "nothing changed the brush";

  set_brush(engine, {{"size", 42}});
  EXPECT_EQ(last_brush_of(engine),
            json({{"preset", nullptr},
                  {"brush", settings::brush_to_json(engine::current_brush(engine))}}));
  const std::uint64_t kept = engine.preferences_revision;
  EXPECT_GT(kept, untouched);
  // Setting the size it already has must not count as a change, or each repeated call would write
  // the preferences again.
  set_brush(engine, {{"size", 42}});
  EXPECT_EQ(engine.preferences_revision, kept) << "the same value is not written again";
}

TEST(LastBrush, ALargeSampledTipIsNotKeptUntilTheBrushCanBe) {
  engine::Engine engine = last_brush_engine();
  set_brush(engine, {{"tip", blank_tip(96, 96)}});
  EXPECT_EQ(last_brush_of(engine)["brush"]["tip"], blank_tip(96, 96));
  // The limit lies between the two tips: 96 × 96 is kept with its pixels and 120 × 80 is not.
  set_brush(engine, {{"tip", blank_tip(120, 80)}});
  EXPECT_EQ(last_brush_of(engine)["brush"]["tip"], blank_tip(96, 96)) << "the old value stays";
  engine::refresh_brush_state(engine);
  EXPECT_EQ(last_brush_of(engine)["brush"]["tip"], blank_tip(96, 96));
  // A round tip carries no samples, so the brush can be kept again and replaces the old value.
  set_brush(engine, {{"tip", "round"}});
  EXPECT_EQ(last_brush_of(engine)["brush"]["tip"], "round");
}

TEST(LastBrush, ALargeTipThePresetStoreHoldsIsKeptAsItsReference) {
  engine::Engine engine = last_brush_engine();
  auto store = std::make_shared<engine::PresetStore>(engine::StoreBackend("unused-store-folder"));
  const json tip = blank_tip(120, 80);
  const auto tile = settings::gray_tile_from_json(brush_record({{"tip", tip}})["tip"]["sampled"]);
  ASSERT_TRUE(tile);
  // The key comes from the tip's content, so the engine reaches the same key when it looks up the
  // same samples.
  const std::string key = engine::tip_content_name(*tile);
  // Entering the key is enough for the store to count as holding the tip; no tip file is written.
  store->tip_sizes[key] = 1;
  engine.presets->brushes.store = store;
  set_brush(engine, {{"tip", tip}});
  const json kept = last_brush_of(engine)["brush"]["tip"];
  EXPECT_EQ(kept["stored"]["key"], key);
  EXPECT_EQ(kept["stored"]["width"], 120);
  EXPECT_EQ(kept["stored"]["height"], 80);
  EXPECT_EQ(engine::current_brush(engine)["tip"], tip) << "the brush itself keeps its pixels";
}

TEST(LastBrush, RestoresAKeptBrushAndItsPresetName) {
  engine::Engine first = last_brush_engine();
  set_brush(first, {{"size", 64}, {"flow", 0.5}});
  // The preset is set directly and not through a command, so the revision must be raised and the
  // refresh called by hand.
  first.brush.preset = "Chalk";
  ++first.brush.revision;
  engine::refresh_brush_state(first);

  engine::Engine next = last_brush_engine();
  // Copying the record plays the part of a restart. It leaves the revision of the new engine as it
  // was.
  next.preference_record = first.preference_record;
  const std::uint64_t revision = next.preferences_revision;
  engine::restore_last_brush(next);
  EXPECT_EQ(engine::current_brush(next), engine::current_brush(first));
  EXPECT_EQ(next.brush.preset, "Chalk");
  engine::refresh_brush_state(next);
  EXPECT_EQ(next.preferences_revision, revision) << "the restored brush is not written back";
}

TEST(LastBrush, AValueThatDoesNotReadLeavesTheDefaultBrush) {
  // The values fail in turn as null, as a plain string, with a brush that is no object, with no
  // brush at all, with a size of the wrong type and with a size out of range. A preset name
  // without a readable brush is not taken up either.
  for (const json &kept :
       {json(nullptr), json("brush"), json{{"brush", "round"}}, json{{"preset", "x"}},
        json{{"brush", {{"size", "big"}}}}, json{{"brush", {{"size", 9000}}}}}) {
    engine::Engine engine = last_brush_engine();
    engine.preference_record = doc::JsonValue(json{{"lastBrush", kept}});
    engine::restore_last_brush(engine);
    EXPECT_EQ(engine::current_brush(engine), brush_record()) << kept.dump();
    EXPECT_EQ(engine.brush.preset, std::nullopt) << kept.dump();
  }
}

} // namespace
