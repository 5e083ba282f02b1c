// The preset libraries of the preferences document: the snapshot saved under "presets" and the
// member read back, whole members and named lists with their limits.

#include "engine/catalogue.hpp"
#include "engine/engine.hpp"
#include "engine/preset_library.hpp"
#include "engine/presets_startup.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using nlohmann::json;

// Reads JSON into an engine's preset library and compares the snapshot taken afterwards, so the
// tests see the normalised form and not the input. The small builders make document settings,
// named presets and swatch groups, and read_into joins the read and the snapshot for input that
// should raise no complaint. Because a test keeps one engine across several reads, a later read
// can show whether a member replaces the list in force or leaves it alone.
engine::Engine library_engine() { return engine::engine_new(engine::command_catalogue()); }

// The mode can be chosen because the older spelling "grayscale" is read as "gray"; the width
// serves to make settings distinct.
json document_settings(std::uint32_t width, const char *mode = "rgb") {
  return json{
      {"width", width}, {"height", 10},          {"resolution", 72}, {"mode", mode},
      {"depth", 8},     {"background", "white"}, {"unit", "px"},     {"resolutionUnit", "ppi"}};
}

json named(const std::string &name, const json &settings) {
  return json{{"name", name}, {"settings", settings}};
}

json swatch_group(const std::string &name, std::size_t count) {
  const json swatch = {{"name", "s"}, {"color", {{"model", "gray"}, {"values", 0.5}}}};
  return json{{"name", name}, {"items", json(std::vector<json>(count, swatch))}};
}

// Fails the test if any member is reported as unread, so it suits only input that reads or is
// skipped quietly. Inputs that should be reported call the reader directly.
json read_into(engine::Engine &engine, const json &presets) {
  EXPECT_TRUE(engine::deserialize_preset_library(engine, presets).empty()) << presets.dump();
  return engine::preset_library_snapshot(engine);
}

TEST(PresetLibrary, AnEmptyEngineWritesEveryList) {
  const engine::Engine engine = library_engine();
  const json snapshot = engine::preset_library_snapshot(engine);
  // The count is pinned, so a member added to the snapshot has to be added here and given its
  // empty form below.
  ASSERT_EQ(snapshot.size(), 12u);
  for (const auto &[key, value] : snapshot.items()) {
    if (key == "gradient")
      EXPECT_TRUE(value.is_null());
    else if (key == "layer_defaults")
      EXPECT_EQ(value, json::object());
    else
      EXPECT_EQ(value, json::array()) << key;
  }
}

TEST(PresetLibrary, OnlyAnObjectIsReadAndEachMemberByItself) {
  engine::Engine engine = library_engine();
  // A value that is not an object leaves the revision alone, whereas the empty object further down
  // counts as a read and raises it to 1.
  for (const json &ignored : {json::array(), json("text"), json()}) {
    EXPECT_TRUE(engine::deserialize_preset_library(engine, ignored).empty());
    EXPECT_EQ(engine.presets->presets_revision, 0u);
  }
  read_into(engine, json::object());
  EXPECT_EQ(engine.presets->presets_revision, 1u);

  const json groups = json::parse(R"([{"name": "Mine", "items": ["a", "b"]}])");
  // The bad entry in "brushes" raises no report, as read_into would fail if it did.
  json snapshot = read_into(engine, json{{"pattern_groups", groups},
                                         {"layer_defaults", {{"DropShadow", {{"size", 4}}}}},
                                         {"brushes", json::array({1})}});
  EXPECT_EQ(snapshot["pattern_groups"], groups);
  EXPECT_EQ(snapshot["layer_defaults"]["DropShadow"]["size"], 4);

  // A member that does not read keeps the library in force and is named; null keeps it quietly.
  const auto unread = engine::deserialize_preset_library(
      engine, json{{"pattern_groups", json::parse(R"([{"name": "NoItems"}])")},
                   {"layer_defaults", 3},
                   {"swatches", nullptr}});
  // The reader names the refused members; "swatches" is missing from the list because null means
  // no change.
  EXPECT_EQ(unread, (std::vector<std::string>{"pattern_groups", "layer_defaults"}));
  snapshot = engine::preset_library_snapshot(engine);
  EXPECT_EQ(snapshot["pattern_groups"], groups);
  EXPECT_EQ(snapshot["layer_defaults"]["DropShadow"]["size"], 4);
}

TEST(PresetLibrary, NamedPresetsKeepTheFirstOfEachName) {
  engine::Engine engine = library_engine();
  json many = json::array();
  for (std::uint32_t i = 0; i < 300; ++i)
    many.push_back(named("Preset " + std::to_string(i), document_settings(i + 1)));
  // All 300 names and widths differ, so only the limit of 256 can shorten the list.
  EXPECT_EQ(read_into(engine, json{{"documents", many}})["documents"].size(), 256u);

  // One of six survives. " Photo " is trimmed, "PHOTO" is the same name when case is ignored, 256
  // characters are too long, blanks trim to nothing, 5 is no preset, and "Print" has no usable
  // settings.
  const json documents = json::array(
      {named(" Photo ", document_settings(1, "grayscale")), named("PHOTO", document_settings(2)),
       named(std::string(256, 'x'), document_settings(3)), named("   ", document_settings(4)),
       json(5), named("Print", json::object())});
  const json kept = read_into(engine, json{{"documents", documents}})["documents"];
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["name"], "Photo");
  EXPECT_EQ(kept[0]["settings"]["mode"], "gray");

  // A value of the wrong type empties this list without a report, unlike pattern_groups, which
  // keeps what it had.
  EXPECT_EQ(read_into(engine, json{{"documents", "text"}})["documents"], json::array());
  read_into(engine, json{{"documents", json::array({named("A", document_settings(1))})}});
  // Null leaves the list alone, so "A" from the read before is still there.
  EXPECT_EQ(read_into(engine, json{{"documents", nullptr}})["documents"].size(), 1u);
}

TEST(PresetLibrary, RecentDocumentsKeepTwentyDistinctSettings) {
  engine::Engine engine = library_engine();
  // Both entries become "gray" with width 1 and count as one. With widths 2 to 29 that makes 29
  // distinct settings, of which the first 20 stay, widths 1 to 20.
  json recent = json::array({document_settings(1, "grayscale"), document_settings(1, "gray")});
  for (std::uint32_t i = 2; i < 30; ++i)
    recent.push_back(document_settings(i));
  const json kept = read_into(engine, json{{"recent_documents", recent}})["recent_documents"];
  ASSERT_EQ(kept.size(), 20u);
  EXPECT_EQ(kept[0]["mode"], "gray");
  EXPECT_EQ(kept[1]["width"], 2);
}

TEST(PresetLibrary, SwatchesAreClampedToTheLibraryLimits) {
  engine::Engine engine = library_engine();
  // The groups share one limit of 100000 swatches: the first takes 60000, the second gets the
  // remaining 40000 of its 50000, and the third stays as an empty group. The 300-character name is
  // cut to 255, not refused.
  const json big = json::array({swatch_group(std::string(300, 'n'), 60000),
                                swatch_group("second", 50000), swatch_group("third", 10)});
  const json swatches = read_into(engine, json{{"swatches", big}})["swatches"];
  ASSERT_EQ(swatches.size(), 3u);
  EXPECT_EQ(swatches[0]["items"].size(), 60000u);
  EXPECT_EQ(swatches[1]["items"].size(), 40000u);
  EXPECT_EQ(swatches[2]["items"].size(), 0u);
  EXPECT_EQ(swatches[0]["name"], std::string(255, 'n'));

  // Empty groups leave the swatch limit untouched, so this reaches the separate limit of 10000
  // groups.
  json groups = json::array();
  for (int i = 0; i < 10005; ++i)
    groups.push_back(swatch_group("g", 0));
  EXPECT_EQ(read_into(engine, json{{"swatches", groups}})["swatches"].size(), 10000u);
}

} // namespace
