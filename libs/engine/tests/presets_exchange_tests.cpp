// "edit.presets.exportImportPresets": what an export writes, what an import merges, every
// refusal with its text and nothing changed after one, and stored tips loaded into the export
// through the preset store's tip cache.

#include "engine/catalogue.hpp"
#include "engine/preset_store.hpp"
#include "engine/presets_startup.hpp"
#include "engine/run_command.hpp"

#include "preset_store/tile_json.hpp"
#include "presets/tool_presets.hpp"

#include "settings/brush_presets.hpp"

#include "preset_store_fixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using engine_tests::StoreFolder;
using nlohmann::json;

constexpr const char *kExchange = "edit.presets.exportImportPresets";

// Runs the record through the settings reader, so the tests hold brushes in the form the reader
// produces, not as typed here. Fields in `extra` overwrite the defaults, including the empty
// `brush`.
json exchange_brush(const std::string &name, json extra = json::object()) {
  json record = {{"name", name}, {"brush", json::object()}};
  record.update(extra);
  auto read = settings::deserialize_brush_presets(json::array({record}));
  // EXPECT rather than ASSERT, because the ASSERT macros return without a value and can not be
  // used in a function that returns one.
  EXPECT_TRUE(read) << read.error().text;
  return (*read)[0];
}

// The path is empty; `inverted` is what lets a test tell two shapes of the same name apart.
json exchange_shape(const std::string &name, bool inverted) {
  return {
      {"name", name},
      {"path", {{"subpaths", json::array()}, {"fill_rule", "NonZero"}, {"inverted", inverted}}}};
}

// `options` is not checked, so a test can pass something other than an object to provoke a
// refusal.
json exchange_tool(const std::string &name, const std::string &tool_id,
                   json options = json::object()) {
  return {{"name", name}, {"tool", tool_id}, {"options", std::move(options)}};
}

// An engine holding one user brush, one built-in brush, one custom shape and one tool preset
// besides the built-in tool presets.
engine::Engine exchange_engine() {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  engine::PresetState &presets = *engine.presets;
  // The list is set directly and no preset store is attached. Tests rely on the positions: the
  // built-in brush is at 0 and "Mine" at 1.
  presets.brushes.presets = engine::SharedJson(
      json::array({exchange_brush("Built In", {{"builtin", true}}),
                   exchange_brush("Mine", {{"group", "Set"}, {"folder", {"Inks"}}})}));
  presets.libraries.custom_shapes = doc::JsonValue(json::array({exchange_shape("Star", false)}));
  json tools = engine::builtin_tool_presets();
  // Added after the five built-in tool presets, so it sits at index 5 and the engine holds six.
  tools.push_back(exchange_tool("Big Brush", "brush", {{"brush", {{"size", 300.0}}}}));
  presets.libraries.tool_presets = doc::JsonValue(std::move(tools));
  return engine;
}

engine::EngineResult<json> exchange(engine::Engine &engine, json params) {
  return engine::execute_and_wait(engine, kExchange, std::move(params));
}

// On failure the error is recorded and null is returned, so the calling test goes on with no
// result to look at.
json exported(engine::Engine &engine, json params = json::object()) {
  auto result = exchange(engine, std::move(params));
  EXPECT_TRUE(result) << result.error().display();
  return result ? *result : json();
}

// Takes the three lists as they are, without checking them, so the refusal tests can build files
// with a single bad entry.
json exchange_file(json brushes, json shapes, json tools) {
  return {{"format", "lumivandre-presets"},
          {"version", 1},
          {"brushes", std::move(brushes)},
          {"customShapes", std::move(shapes)},
          {"toolPresets", std::move(tools)}};
}

TEST(PresetsExchange, ExportWritesTheChosenKinds) {
  struct Case {
    json params;
    std::size_t brushes, shapes, tools;
  };
  // Values of the wrong type act as if they were not given: "true" as text does not include the
  // built-ins, action 7 still exports, and `kinds` as plain text selects all three kinds. An empty
  // array, however, selects nothing, and unknown or non-text entries in it are ignored.
  const Case cases[] = {
      {json::object(), 1, 1, 1},
      {{{"includeBuiltins", true}}, 2, 1, 6},
      {{{"includeBuiltins", "true"}}, 1, 1, 1},
      {{{"action", 7}}, 1, 1, 1},
      {{{"kinds", json::array()}}, 0, 0, 0},
      {{{"kinds", {"tools", "swatches", 3}}}, 0, 0, 1},
      {{{"kinds", "brushes"}}, 1, 1, 1},
  };
  for (const Case &c : cases) {
    engine::Engine engine = exchange_engine();
    const json result = exported(engine, c.params);
    // The counts reported beside the data have to agree with the lists inside it, so both are
    // checked.
    EXPECT_EQ(result["brushes"], c.brushes) << c.params;
    EXPECT_EQ(result["customShapes"], c.shapes) << c.params;
    EXPECT_EQ(result["tools"], c.tools) << c.params;
    const json &data = result["data"];
    EXPECT_EQ(data["format"], "lumivandre-presets");
    EXPECT_EQ(data["version"], 1);
    EXPECT_EQ(data["brushes"].size(), c.brushes);
    EXPECT_EQ(data["toolPresets"].size(), c.tools);
  }
  engine::Engine engine = exchange_engine();
  // The built-in brush is left out by default, so "Mine" is first in the export although it is
  // second in the engine.
  const json mine = exported(engine)["data"]["brushes"][0];
  EXPECT_EQ(mine["group"], "Set");
  EXPECT_EQ(mine["folder"], json::array({"Inks"}));
  EXPECT_FALSE(mine["builtin"].get<bool>());
  EXPECT_FALSE(mine.contains("captures")); // the default is left out
}

TEST(PresetsExchange, AnExportImportsBackAsItself) {
  engine::Engine engine = exchange_engine();
  // Copies taken before the imports, to compare with afterwards. Names match and the contents are
  // the same, so replacing in place must leave both lists equal.
  const engine::PresetLibraries libraries = engine.presets->libraries;
  const engine::SharedJson brushes = engine.presets->brushes.presets;
  const json data = exported(engine)["data"];
  const std::uint64_t revision = engine.presets->brush_presets_revision;

  // `data` is accepted as an object and also as text holding the same JSON; both forms must give
  // the same result.
  for (const json &given : {data, json(data.dump())}) {
    const auto result = exchange(engine, {{"action", "import"}, {"data", given}});
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(*result, json::parse(R"({"brushes": 1, "customShapes": 1, "tools": 1})"));
    EXPECT_EQ(engine.presets->libraries, libraries);
    EXPECT_EQ(engine.presets->brushes.presets, brushes);
  }
  // Each import raises the revision by one, even though the presets come out equal to what they
  // were.
  EXPECT_EQ(engine.presets->brush_presets_revision, revision + 2);
}

TEST(PresetsExchange, ImportMergesByName) {
  engine::Engine engine = exchange_engine();
  json imported_brush = exchange_brush(
      "Mine", {{"builtin", true}, {"folder", {"", "   ", " Keep ", "x"}}, {"group", "Other"}});
  json folders = json::array();
  // Forty levels, of which the first 32 can be kept at most; the check further down expects
  // exactly 32.
  for (int i = 0; i < 40; ++i)
    folders.push_back("level " + std::to_string(i));
  // Each kind has one name the engine already holds and one new name. The tool preset's name is
  // padded with spaces and its tool is in capitals, to show that it still meets "Big Brush" of
  // tool "brush".
  const json file =
      exchange_file(json::array({imported_brush, exchange_brush("Deep", {{"folder", folders}})}),
                    json::array({exchange_shape("Star", true), exchange_shape("Moon", false)}),
                    json::array({exchange_tool("  Big Brush  ", "BRUSH", {{"flow", 1}}),
                                 exchange_tool("New", "eraser")}));
  const auto result = exchange(engine, {{"action", "import"}, {"data", file}});
  ASSERT_TRUE(result) << result.error().display();
  // The counts are of records taken from the file, not of additions: two brushes are reported
  // while the list grows from two to three.
  EXPECT_EQ(*result, json::parse(R"({"brushes": 2, "customShapes": 2, "tools": 2})"));

  const json &brushes = engine.presets->brushes.presets.json();
  ASSERT_EQ(brushes.size(), 3u);
  EXPECT_EQ(brushes[1]["group"], "Other"); // replaced in place, whole
  // Blank names are gone but " Keep " has its spaces, unlike a group file's folders, which the
  // store loader trims.
  EXPECT_EQ(brushes[1]["folder"], json::array({" Keep ", "x"}));
  EXPECT_TRUE(brushes[1]["builtin"].get<bool>());
  EXPECT_EQ(brushes[2]["folder"].size(), 32u);
  // Imported marked built-in, it is left out of a later export without built-ins.
  const json later = exported(engine, {{"kinds", {"brushes"}}})["data"]["brushes"];
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0]["name"], "Deep");

  const json &shapes = engine.presets->libraries.custom_shapes.json();
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_TRUE(shapes[0]["path"]["inverted"].get<bool>());
  const json &tools = engine.presets->libraries.tool_presets.json();
  ASSERT_EQ(tools.size(), 7u);
  // The name is stored trimmed, the tool as the file spells it, and the options are replaced
  // whole: the old brush size of 300 is not merged with the new flow.
  EXPECT_EQ(tools[5], exchange_tool("Big Brush", "BRUSH", {{"flow", 1}}));
  EXPECT_EQ(tools[6]["name"], "New");
}

TEST(PresetsExchange, RefusedImportsChangeNothing) {
  json many = json::array();
  for (int i = 0; i < 1001; ++i)
    many.push_back(exchange_tool("T" + std::to_string(i), "brush"));
  // Removes the last entry, leaving T0 to T999. The full list of 1001 is too long by itself; this
  // one is too long only together with what the engine holds.
  json thousand = many;
  thousand.erase(1000);
  // A valid brush and shape go along with each bad tool preset. If an import merged them before it
  // had checked the tools, the comparison with the earlier state would show it.
  const json brush = json::array({exchange_brush("Would Be Added")});
  const json shape = json::array({exchange_shape("Would Be Added", false)});
  struct Case {
    json params;
    const char *message;
  };
  // The order of the checks shows in the texts: a file lacking both a brush name and a format is
  // refused for the name, so the records are read before the format is judged. The two "Twice"
  // entries clash with each other, not with the engine, so a file is also checked against itself.
  const Case cases[] = {
      {{{"action", "Export"}}, "unknown action `Export` (export|import)"},
      {{{"action", "import"}}, "missing `data` (an exported preset file)"},
      {{{"action", "import"}, {"data", "{"}}, "not a preset file: "},
      {{{"action", "import"}, {"data", 5}}, "not a preset file: "},
      {{{"action", "import"}, {"data", {{"brushes", json::array({{{"brush", json::object()}}})}}}},
       "not a preset file: missing field `name`"},
      {{{"action", "import"}, {"data", json::object()}}, "not a preset file (format ``)"},
      {{{"action", "import"}, {"data", {{"format", "Lumivandre-presets"}}}},
       "not a preset file (format `Lumivandre-presets`)"},
      {{{"action", "import"}, {"data", exchange_file(brush, shape, many)}},
       "too many tool presets"},
      // The engine already holds six tool presets, so a thousand more cannot all be appended.
      {{{"action", "import"}, {"data", exchange_file(brush, shape, thousand)}},
       "too many tool presets"},
      {{{"action", "import"},
        {"data", exchange_file(brush, shape, {exchange_tool(" \t", "brush")})}},
       "the preset name is empty"},
      {{{"action", "import"},
        {"data", exchange_file(brush, shape, {exchange_tool(std::string(256, 'n'), "brush")})}},
       "preset names are at most 255 characters"},
      {{{"action", "import"}, {"data", exchange_file(brush, shape, {exchange_tool("A", "  ")})}},
       "tool presets require a non-empty tool and an options object"},
      {{{"action", "import"},
        {"data", exchange_file(brush, shape, {exchange_tool("A", "brush", 3)})}},
       "tool presets require a non-empty tool and an options object"},
      {{{"action", "import"},
        {"data", exchange_file(brush, shape, {exchange_tool("Big Brush", "eraser")})}},
       "a preset of that name belongs to another tool; rename it before importing"},
      {{{"action", "import"},
        {"data",
         exchange_file(brush, shape,
                       {exchange_tool("Twice", "brush"), exchange_tool("Twice", "pencil")})}},
       "a preset of that name belongs to another tool; rename it before importing"},
  };
  for (const Case &c : cases) {
    // A fresh engine for each case, so that one case can not affect the next.
    engine::Engine engine = exchange_engine();
    const engine::PresetState before = *engine.presets;
    const auto result = exchange(engine, c.params);
    ASSERT_FALSE(result) << c.params;
    // Compared by its start, since a parse failure adds its own detail after "not a preset file:
    // ".
    EXPECT_TRUE(result.error().display().starts_with(
        fmt::format("invalid parameters for `{}`: {}", kExchange, c.message)))
        << result.error().display();
    EXPECT_EQ(*engine.presets, before) << c.message;
  }
  // A thousand tool presets pass the document's own limit.
  engine::Engine engine = exchange_engine();
  // With the six held presets removed, 0 + 1000 fits, which shows that the refusal above was about
  // the total of 1006.
  engine.presets->libraries.tool_presets = doc::JsonValue(json::array());
  EXPECT_TRUE(
      exchange(engine, {{"action", "import"}, {"data", exchange_file(brush, shape, thousand)}}));
}

paint::GrayTile exchange_tile(std::uint32_t side) {
  std::vector<std::uint16_t> samples(std::size_t{side} * side);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::uint16_t>(i * 613);
  return {side, side, std::make_shared<const std::vector<std::uint16_t>>(std::move(samples))};
}

TEST(PresetsExchange, StoredTipsAreExportedInline) {
  const paint::GrayTile tip = exchange_tile(20);
  const json inline_tip = {{"sampled", settings::gray_tile_json(tip)}};
  StoreFolder folder;
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  json presets = json::array({exchange_brush("Dab", {{"brush", {{"tip", inline_tip}}}})});
  auto store = std::make_shared<engine::PresetStore>(engine::StoreBackend(folder.path()));
  // Saving writes the tip to its own file and changes `presets` in place: the inline `sampled` tip
  // becomes a `stored` reference. The assertion below makes sure of that, since the rest of the
  // test depends on it.
  engine::preset_store_save(*store, presets, {});
  ASSERT_TRUE(presets[0]["brush"]["tip"].contains("stored"));
  engine.presets->brushes.presets = engine::SharedJson(presets);

  // Without a store the stored tip cannot be had.
  const auto refused = exchange(engine, json::object());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(),
            fmt::format("invalid parameters for `{}`: brush preset `Dab`: brush tip {} is not "
                        "available: no preset store is attached",
                        kExchange, presets[0]["brush"]["tip"]["stored"]["key"].get<std::string>()));

  engine.presets->brushes.store = store;
  // The first round reads the tip file and the second finds the tip in memory. Both must give back
  // the inline tip exactly as it was before saving.
  for (int round = 0; round < 2; ++round) {
    const json data = exported(engine)["data"];
    EXPECT_EQ(data["brushes"][0]["brush"]["tip"], inline_tip);
  }
  EXPECT_EQ(store->tip_cache.entries.size(), 1u); // read once, then served from the cache
  // The cache counts samples at two bytes each: 20 by 20 is 800 bytes.
  EXPECT_EQ(store->tip_cache.bytes, 20u * 20u * 2u);
}

TEST(PresetsExchange, StoredTipLoadsAreChecked) {
  StoreFolder folder;
  json presets = json::array({exchange_brush(
      "Dab", {{"brush", {{"tip", {{"sampled", settings::gray_tile_json(exchange_tile(8))}}}}}})});
  engine::PresetStore store{engine::StoreBackend(folder.path())};
  engine::preset_store_save(store, presets, {});
  const json stored = presets[0]["brush"]["tip"]["stored"];
  const std::string key = stored["key"];
  // Keeps the real key and changes only the width, so the tip is found and then refused because
  // its size differs from the reference.
  json wrong_size = stored;
  wrong_size["width"] = 9;
  json unknown = stored;
  // A key that was never saved is reported as not in the store, a different error from that of a
  // known tip whose file has gone.
  unknown["key"] = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(engine::load_stored_tip(store, wrong_size).error(),
            fmt::format("brush tip {} is 8\u00d78 px, expected 9\u00d78", key));
  EXPECT_EQ(engine::load_stored_tip(store, unknown).error(),
            "brush tip 0123456789abcdef0123456789abcdef is not in the preset store");
  // Removed without the store being told, so the key is still known and the load fails at the
  // file. The refused load above must not have left the tip in the cache, or this one could
  // succeed without the file.
  std::filesystem::remove(folder.path() / "tips" / (key + ".vmtip"));
  EXPECT_EQ(engine::load_stored_tip(store, stored).error(),
            fmt::format("brush tip {}: tips/{}.vmtip: not found", key, key));
}

TEST(PresetsExchange, TheTipCacheDropsTheLeastRecentlyUsedTip) {
  StoreFolder folder;
  json presets = json::array();
  for (std::uint32_t side : {10u, 11u, 12u})
    presets.push_back(exchange_brush(
        "Dab " + std::to_string(side),
        {{"brush", {{"tip", {{"sampled", settings::gray_tile_json(exchange_tile(side))}}}}}}));
  engine::PresetStore store{engine::StoreBackend(folder.path())};
  engine::preset_store_save(store, presets, {});
  // The tips take 200, 242 and 288 bytes, 730 in all, and the budget is 729. Any two fit, so
  // loading the third has to push out exactly one.
  store.tip_cache.budget = (10 * 10 + 11 * 11 + 12 * 12) * 2 - 1; // not quite all three
  const auto stored = [&](std::size_t i) { return presets[i]["brush"]["tip"]["stored"]; };
  ASSERT_TRUE(engine::load_stored_tip(store, stored(0)));
  ASSERT_TRUE(engine::load_stored_tip(store, stored(1)));
  // This use makes the 11 px tip the oldest. If tips were dropped in the order they were loaded,
  // the 10 px tip would go instead and the check below would fail.
  ASSERT_TRUE(engine::load_stored_tip(store, stored(0))); // the 10 px tip is used again
  ASSERT_TRUE(engine::load_stored_tip(store, stored(2)));
  std::set<std::string> held;
  for (const auto &[key, entry] : store.tip_cache.entries)
    held.insert(key);
  EXPECT_EQ(held, (std::set<std::string>{stored(0)["key"], stored(2)["key"]}));
  // The dropped tip's bytes are taken off the total: 730 - 242 leaves 488.
  EXPECT_EQ(store.tip_cache.bytes, (10u * 10u + 12u * 12u) * 2u);
}

} // namespace
