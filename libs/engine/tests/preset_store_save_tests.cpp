// Saving the brush presets to the preset store: names of group and tip files, the tip file
// encoding, a round trip through a fresh load, incremental saves, removals, the index, and
// failures that keep the old files and are reported as warnings.

#include "engine/catalogue.hpp"
#include "engine/preset_store.hpp"
#include "engine/presets_startup.hpp"
#include "engine/run_command.hpp"

#include "preset_store/store_index.hpp"
#include "preset_store/store_names.hpp"
#include "preset_store/tile_json.hpp"
#include "preset_store/tip_file.hpp"
#include "preset_store/tip_loading.hpp"

#include "settings/brush_presets.hpp"

#include "preset_store_fixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using engine_tests::StoreFolder;
using nlohmann::json;

// Saves lists of brush presets into a temporary store folder, then checks the files, the warnings
// and what a fresh load gives back. The helpers build grey tiles and presets in the library's own
// form, and save_all writes them with a fixed list of built-ins. A save also edits the list it is
// given, turning inline bitmaps into stored references, so many tests save the same list again to
// see what is reused, removed or retried. File snapshots with write times show which files a save
// left alone. The last test attaches a store to an engine and lets commands trigger the saving.
paint::GrayTile save_tile(std::uint32_t width, std::uint32_t height,
                          std::vector<std::uint16_t> samples) {
  return {width, height, std::make_shared<const std::vector<std::uint16_t>>(std::move(samples))};
}

// Sample i is i times step, cut to 16 bits: with side 100 and step 7 the last one is 9999 * 7 =
// 69993, which wraps to 4457. Another step gives other content and so another tip file.
paint::GrayTile ramp_tile(std::uint32_t side, std::uint16_t step) {
  std::vector<std::uint16_t> samples(std::size_t{side} * side);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::uint16_t>(i * step);
  return save_tile(side, side, std::move(samples));
}

// A brush preset as the library holds it: read through the record reader, so that it compares
// equal with what a load gives back.
json save_preset(const std::string &name, const std::string &group, json brush = json::object()) {
  auto read = settings::deserialize_brush_presets(
      json::array({{{"name", name}, {"group", group}, {"brush", std::move(brush)}}}));
  EXPECT_TRUE(read) << read.error().text;
  return (*read)[0];
}

// The bitmap sits inline under "sampled"; a successful save replaces it with a "stored" reference.
json sampled_brush(const paint::GrayTile &tip) {
  return {{"tip", {{"sampled", settings::gray_tile_json(tip)}}}};
}

// The order matters: an index leaves its order list empty when the presets follow this sequence,
// and hidden built-ins are listed in it too.
const std::vector<std::string> kSaveBuiltins = {"Hard Round", "Soft Round", "Chalk"};

// The list is taken by reference because the save rewrites the bitmaps inside it.
void save_all(engine::PresetStore &store, json &presets) {
  engine::preset_store_save(store, presets, kSaveBuiltins);
}

// Every file of the store with its last write time: equal snapshots mean nothing was written.
std::map<std::string, std::filesystem::file_time_type> save_snapshot(const StoreFolder &folder) {
  std::map<std::string, std::filesystem::file_time_type> files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder.path()))
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), folder.path()).string()] =
          entry.last_write_time();
  return files;
}

// Counts tips and their previews alike, so one stored bitmap adds two. Folders are skipped, as a
// test may put one where a tip file belongs.
std::size_t tip_file_count(const StoreFolder &folder) {
  std::size_t count = 0;
  for (const auto &entry : std::filesystem::directory_iterator(folder.path() / "tips"))
    count += entry.is_regular_file() ? 1 : 0;
  return count;
}

TEST(PresetStoreNames, GroupFilesAreNamedBySlugAndHash) {
  // The hash is taken from the name as given and the readable part from a cleaned one. The empty
  // name and the three blanks both become "Ungrouped" but keep different hashes; in the last case
  // the outer blank goes, and the slash and the two-byte letter each become one underscore.
  const std::pair<std::string, std::string> cases[] = {
      {"", "Ungrouped-af1349b9.vmbrushes"},
      {"   ", "Ungrouped-a04ffcfc.vmbrushes"},
      {"My Brushes", "My Brushes-2e784c87.vmbrushes"},
      {" Special/FX \xc3\xbc", "Special_FX _-7a7f73bf.vmbrushes"},
  };
  for (const auto &[group, file] : cases)
    EXPECT_EQ(engine::group_file_name(group), file) << group;
  // The readable part stops at 48 characters, so 60 and 48 letters look the same there and only
  // the hash keeps the two groups in separate files.
  const std::string long_name = engine::group_file_name(std::string(60, 'x'));
  EXPECT_EQ(long_name.substr(0, 49), std::string(48, 'x') + "-");
  EXPECT_NE(long_name, engine::group_file_name(std::string(48, 'x')));
}

TEST(PresetStoreNames, TipsAreNamedAndEncodedByContent) {
  // The names are written out so that a change to the hash or to the hashed bytes fails here; a
  // store already on disk refers to its tips by such names.
  EXPECT_EQ(engine::tip_content_name(save_tile(1, 1, {0})), "ff746791a881d9cb569e786a9f6df7bf");
  EXPECT_EQ(engine::tip_content_name(save_tile(2, 1, {65535, 0})),
            "51bdecc728ed14876687f6013ff633a2");
  struct Case {
    paint::GrayTile tile;
    std::uint8_t depth;
  };
  // Eight bits are enough when each sample is a multiple of 257, as 0, 257 and 65535 = 255 * 257
  // are. A single sample of 1 would be lost that way, so the second tile needs 16 bits.
  const Case cases[] = {
      {save_tile(3, 1, {0, 257, 65535}), 8},
      {save_tile(3, 1, {0, 1, 65535}), 16},
      {ramp_tile(100, 7), 16}, // more samples than one chunk of the encoder
  };
  for (const Case &c : cases) {
    const std::vector<std::uint8_t> bytes = engine::encode_tip_file(c.tile);
    // Byte 6 of the file holds the sample depth.
    EXPECT_EQ(bytes[6], c.depth);
    const auto decoded = engine::decode_tip_file(bytes, engine::kFullTipSide);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded->samples, *c.tile.samples);
    // The name depends on the samples and not on the depth they were stored with, so a decoded tip
    // must give the same name again.
    EXPECT_EQ(engine::tip_content_name(*decoded), engine::tip_content_name(c.tile));
  }
}

TEST(PresetStoreSave, TheIndexIsPrettyPrinted) {
  const json index = {{"version", 1},
                      {"groups", {"a-1.vmbrushes", "b-2.vmbrushes"}},
                      {"hiddenBuiltins", json::array()},
                      {"order", {"x"}}};
  // nlohmann::json sorts its keys, which would put "groups" first, so the writer has to set this
  // order itself. An empty list stays on one line.
  EXPECT_EQ(engine::index_file_text(index), "{\n  \"version\": 1,\n  \"groups\": [\n    "
                                            "\"a-1.vmbrushes\",\n    \"b-2.vmbrushes\"\n  ],\n  "
                                            "\"hiddenBuiltins\": [],\n  \"order\": [\n    \"x\"\n  "
                                            "]\n}");
}

TEST(PresetStoreSave, ASavedStoreLoadsBackEqual) {
  StoreFolder folder;
  // The same bitmap is used as the tip of "Grain" and as the dual brush tip of "Twin", in two
  // different groups.
  const paint::GrayTile shared = ramp_tile(120, 5);
  json texture = {
      {"texture",
       {{"enabled", true}, {"pattern", {{"tile", settings::gray_tile_json(ramp_tile(8, 300))}}}}}};
  json dual = {{"dualBrush", {{"tip", {{"sampled", settings::gray_tile_json(shared)}}}}}};
  json presets =
      json::array({save_preset("Hard Round", "General"), save_preset("Ink", "Mine"),
                   save_preset("Grain", "Mine", sampled_brush(shared)),
                   save_preset("Paper", "", texture), save_preset("Twin", "Other", dual)});
  presets[0]["builtin"] = true;
  presets[1]["folder"] = {"Pens", "Fine"};
  presets[1]["captures"]["color"] = true;

  engine::PresetStore store{engine::StoreBackend(folder.path())};
  save_all(store, presets);
  EXPECT_TRUE(store.warnings.empty()) << store.warnings[0];
  // Every bitmap is a stored reference now, and the shared tip has one file with one preview.
  EXPECT_TRUE(presets[2]["brush"]["tip"].contains("stored"));
  EXPECT_TRUE(presets[3]["brush"]["texture"]["pattern"].contains("stored"));
  // Two distinct bitmaps, the shared tip and the texture, each with a preview.
  EXPECT_EQ(tip_file_count(folder), 4u);
  EXPECT_TRUE(folder.has(engine::group_file_name("Mine")));
  EXPECT_TRUE(folder.has("Ungrouped-af1349b9.vmbrushes"));
  // "General" holds nothing but a built-in, so the group gets no file.
  EXPECT_FALSE(folder.has(engine::group_file_name("General")));

  const engine::LoadedPresets loaded = folder.load();
  EXPECT_TRUE(loaded.warnings.empty()) << loaded.warnings[0];
  json expected = presets;
  expected.erase(0); // built-ins are never written
  EXPECT_EQ(loaded.brushes.json(), expected);
  // The order still names "Hard Round" although its preset is in no group file; without that its
  // place among the user's presets would be lost.
  EXPECT_EQ(loaded.order,
            (std::vector<std::string>{"Hard Round", "Ink", "Grain", "Paper", "Twin"}));
  // These two built-ins were not in the saved list, which is how a removed built-in is recognised.
  EXPECT_EQ(loaded.hidden_builtins, (std::vector<std::string>{"Soft Round", "Chalk"}));
  // The loaded store knows what is on disk, so saving the same list again writes nothing.
  const auto before = save_snapshot(folder);
  // The save may edit its list, so it gets a copy.
  json again = presets;
  save_all(*loaded.store, again);
  EXPECT_TRUE(loaded.store->warnings.empty());
  EXPECT_EQ(save_snapshot(folder), before);
}

TEST(PresetStoreSave, RenamesAndDeletionsRemoveWhatNothingUses) {
  StoreFolder folder;
  const paint::GrayTile shared = ramp_tile(10, 300);
  // "A" and "B" share a tip across two groups, while "C" alone uses the second one.
  json presets = json::array({save_preset("A", "One", sampled_brush(shared)),
                              save_preset("B", "Two", sampled_brush(shared)),
                              save_preset("C", "Two", sampled_brush(ramp_tile(4, 9)))});
  engine::PresetStore store{engine::StoreBackend(folder.path())};
  save_all(store, presets);
  ASSERT_EQ(tip_file_count(folder), 4u); // two tips, two previews
  const auto tips_before = save_snapshot(folder);

  // Renaming a group: a new file, the old one gone, no tip written.
  for (json &preset : presets)
    if (preset["group"] == "One")
      preset["group"] = "Uno";
  save_all(store, presets);
  EXPECT_FALSE(folder.has(engine::group_file_name("One")));
  EXPECT_TRUE(folder.has(engine::group_file_name("Uno")));
  auto after = save_snapshot(folder);
  // Each tip file from before must still be there with its old write time; at() throws if one has
  // gone.
  for (const auto &[name, time] : tips_before) {
    if (name.starts_with("tips/")) {
      EXPECT_EQ(after.at(name), time) << name;
    }
  }

  // Deleting "C", the last user of its tip, removes that tip and its preview; the shared one
  // stays while "A" uses it.
  presets.erase(2);
  // Erased from the back: removing index 1 first would move "C" there and leave nothing at index
  // 2.
  presets.erase(1);
  save_all(store, presets);
  EXPECT_TRUE(store.warnings.empty()) << store.warnings[0];
  EXPECT_FALSE(folder.has(engine::group_file_name("Two")));
  EXPECT_EQ(tip_file_count(folder), 2u);
  // The store's own record of tip files must shrink together with the folder.
  EXPECT_EQ(store.tip_sizes.size(), 2u);
}

TEST(PresetStoreSave, AGroupThatFailsKeepsItsFileAndBitmaps) {
  StoreFolder folder;
  json presets = json::array({save_preset("Fine", "Good"), save_preset("Kept", "Bad")});
  engine::PresetStore store{engine::StoreBackend(folder.path())};
  save_all(store, presets);
  const std::string bad_file = engine::group_file_name("Bad");
  const std::string old_bytes = folder.read(bad_file);
  ASSERT_FALSE(old_bytes.empty());

  // An inline bitmap of 3 × 3 pixels holding 8 samples.
  json broken = presets[1];
  // The text decodes to 16 bytes: 20 characters give 15 and "AA==" gives one more. At two bytes a
  // sample that is 8 samples, where 3 × 3 pixels need 9.
  broken["brush"]["tip"] = {
      {"sampled", {{"width", 3}, {"height", 3}, {"data", std::string(20, 'A') + "AA=="}}}};
  presets[1] = broken;
  // "Good" changes in the same save, which shows that the failure of "Bad" does not hold back the
  // other group.
  presets.push_back(save_preset("New", "Good"));
  save_all(store, presets);
  ASSERT_EQ(store.warnings.size(), 1u);
  EXPECT_EQ(store.warnings[0],
            "Couldn't save brush presets `Bad`: preset `Kept` has an invalid tip");
  EXPECT_EQ(folder.read(bad_file), old_bytes);
  EXPECT_EQ(presets[1], broken);                      // the bitmap stays inline, to be tried again
  EXPECT_EQ(folder.load().brushes.json().size(), 3u); // Good's new preset and Bad's old one

  // A tip file that cannot be written (a folder stands at its name) fails its group the same
  // way, and the next save tries again.
  const paint::GrayTile tip = ramp_tile(6, 11);
  // The inner folder keeps the blocking one from being empty, so a plain remove cannot clear it
  // out of the way either.
  std::filesystem::create_directories(folder.path() /
                                      engine::tip_file_name(engine::tip_content_name(tip)) / "x");
  presets[1] = save_preset("Kept", "Bad", sampled_brush(tip));
  // Cleared by hand so that the count below covers this save alone.
  store.warnings.clear();
  save_all(store, presets);
  ASSERT_EQ(store.warnings.size(), 1u);
  EXPECT_TRUE(store.warnings[0].starts_with("Couldn't save brush presets `Bad`: tips/"))
      << store.warnings[0];
  EXPECT_EQ(folder.read(bad_file), old_bytes);
  // With the obstacle gone, the unchanged list must now save. That works only if the failed
  // attempt did not mark the group as saved.
  std::filesystem::remove_all(folder.path() / engine::tip_file_name(engine::tip_content_name(tip)));
  store.warnings.clear();
  save_all(store, presets);
  EXPECT_TRUE(store.warnings.empty()) << store.warnings[0];
  EXPECT_NE(folder.read(bad_file), old_bytes);
}

TEST(PresetStoreSave, AGroupFileHoldsAtMostSixteenMiB) {
  StoreFolder folder;
  const std::string file = engine::group_file_name("Big");
  json presets = json::array({save_preset("a", "Big")});
  engine::PresetStore store{engine::StoreBackend(folder.path())};
  save_all(store, presets);
  // The size with a one-letter name is the base for the sum below. Each further plain "a" adds
  // exactly one byte, since it needs no escaping in JSON.
  const std::uint64_t small = store.saved_groups.at(file).size;
  // The + 1 stands for the letter being replaced. If the small file had 200 bytes, the name would
  // have 16777017 letters, 16777016 more than before, and 200 + 16777016 = 16777216.
  const std::string name(16777216 - small + 1, 'a'); // the file becomes exactly 16 MiB
  presets[0]["name"] = name;
  save_all(store, presets);
  EXPECT_TRUE(store.warnings.empty());
  EXPECT_EQ(std::filesystem::file_size(folder.path() / file), 16777216u);
  // One byte more is refused, and the file that just fitted stays as it was.
  presets[0]["name"] = name + "a";
  save_all(store, presets);
  EXPECT_EQ(store.warnings, (std::vector<std::string>{"Couldn't save brush presets `Big`: the "
                                                      "group is too large to save (16 MB limit)"}));
  EXPECT_EQ(std::filesystem::file_size(folder.path() / file), 16777216u);
}

TEST(PresetStoreSave, AnUnreadableGroupFileIsNeverTouched) {
  StoreFolder folder;
  const std::string file = engine::group_file_name("Lost");
  folder.write(file, "not json");
  engine::LoadedPresets loaded = folder.load();
  // The load marks the file as unreadable, and the saves below rely on that mark to leave it
  // alone.
  ASSERT_TRUE(loaded.store->unreadable_groups.contains(file));
  json presets = json::array({save_preset("Again", "Lost"), save_preset("Other", "Fine")});
  // Two rounds, because a refused save must not clear the mark and let the next one overwrite the
  // file.
  for (int round = 0; round < 2; ++round) {
    loaded.store->warnings.clear();
    save_all(*loaded.store, presets);
    EXPECT_EQ(loaded.store->warnings,
              (std::vector<std::string>{"Couldn't save brush presets `Lost`: " + file +
                                        " could not be read, so it was left unchanged"}));
  }
  EXPECT_EQ(folder.read(file), "not json");
  // The index lists the group that was written and leaves out the one that could not be read.
  EXPECT_EQ(loaded.store->last_index->json()["groups"],
            json::array({engine::group_file_name("Fine")}));
}

TEST(PresetStoreSave, TheIndexNamesHiddenBuiltinsAndTheOrder) {
  struct Case {
    std::vector<std::pair<std::string, bool>> presets; // name, built-in
    bool written;
    json hidden;
    json order;
  };
  // The order is written only when it says something new: leaving out "Soft Round" hides it but
  // keeps the sequence, so the order stays empty, while swapping two built-ins or adding a user's
  // preset lists all names. In the last case the user's "soft round" takes the place of the
  // built-in, as names match without regard to case, so nothing is hidden.
  const Case cases[] = {
      {{{"Hard Round", true}, {"Soft Round", true}, {"Chalk", true}},
       false,
       json::array(),
       json::array()},
      {{}, true, {"Hard Round", "Soft Round", "Chalk"}, json::array()},
      {{{"Hard Round", true}, {"Chalk", true}}, true, {"Soft Round"}, json::array()},
      {{{"Soft Round", true}, {"Hard Round", true}, {"Chalk", true}},
       true,
       json::array(),
       {"Soft Round", "Hard Round", "Chalk"}},
      {{{"Hard Round", true}, {"soft round", false}, {"Chalk", true}},
       true,
       json::array(),
       {"Hard Round", "soft round", "Chalk"}},
  };
  for (const Case &c : cases) {
    StoreFolder folder;
    json presets = json::array();
    for (const auto &[name, builtin] : c.presets) {
      presets.push_back(save_preset(name, ""));
      presets.back()["builtin"] = builtin;
    }
    engine::PresetStore store{engine::StoreBackend(folder.path())};
    save_all(store, presets);
    EXPECT_EQ(folder.has("index.json"), c.written);
    // Even when no file is needed the store remembers the index, so that a later save has
    // something to compare with.
    ASSERT_TRUE(store.last_index);
    EXPECT_EQ(store.last_index->json()["hiddenBuiltins"], c.hidden);
    EXPECT_EQ(store.last_index->json()["order"], c.order);
  }
}

TEST(PresetStoreSave, AnIndexThatCannotBeWrittenIsTriedAgain) {
  StoreFolder folder;
  // A folder that is not empty stands at the index's name, so the file cannot be put there.
  std::filesystem::create_directories(folder.path() / "index.json" / "x");
  json presets = json::array({save_preset("Mine", "")});
  engine::PresetStore store{engine::StoreBackend(folder.path())};
  save_all(store, presets);
  ASSERT_EQ(store.warnings.size(), 1u);
  EXPECT_TRUE(store.warnings[0].starts_with("Couldn't save the brush preset index: index.json: "))
      << store.warnings[0];
  // A failed write must leave no remembered index; otherwise the next save would find nothing
  // changed and skip it.
  EXPECT_FALSE(store.last_index);
  std::filesystem::remove_all(folder.path() / "index.json");
  store.warnings.clear();
  save_all(store, presets);
  EXPECT_TRUE(store.warnings.empty());
  EXPECT_TRUE(folder.has("index.json"));
}

TEST(PresetStoreSave, OnlyTipsTheStoreHoldsAreShared) {
  StoreFolder folder;
  const paint::GrayTile tip = ramp_tile(5, 1000);
  json presets = json::array({save_preset("Dab", "", sampled_brush(tip))});
  engine::PresetStore store{engine::StoreBackend(folder.path())};
  // The same tile as in the preset, but nothing has been saved yet, so there is no stored file to
  // refer to.
  EXPECT_FALSE(engine::share_stored_tip(store, tip));
  save_all(store, presets);
  const auto shared = engine::share_stored_tip(store, tip);
  ASSERT_TRUE(shared);
  // The reference handed out must equal the one the save put into the preset, so both point to the
  // same file.
  const json expected_tip = {{"stored", *shared}};
  EXPECT_EQ(presets[0]["brush"]["tip"], expected_tip);
  EXPECT_FALSE(engine::share_stored_tip(store, ramp_tile(5, 999)));
  // Three samples for a 2 × 2 tile do not fit its size, and such a tile gets no reference.
  EXPECT_FALSE(engine::share_stored_tip(store, save_tile(2, 2, {1, 2, 3})));
}

TEST(PresetStoreSave, TheEngineSavesAfterCommandsThatChangeTheBrushes) {
  StoreFolder folder;
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  // The pointer is shared with the engine so that the test can read the store's revision and
  // warnings while commands use it.
  auto store = std::make_shared<engine::PresetStore>(engine::StoreBackend(folder.path()));
  engine.presets->brushes.store = store;
  // The first command after the store is attached saves: the built-ins alone, in their order,
  // need no file at all.
  ASSERT_TRUE(engine::execute_and_wait(engine, "session.inspect", nullptr));
  // Equal revisions mean that the store has caught up with the brushes, even though nothing had to
  // be written.
  EXPECT_EQ(store->saved_revision, engine.presets->brush_presets_revision);
  EXPECT_FALSE(folder.has("index.json"));

  const json file = {{"format", "lumivandre-presets"},
                     {"brushes", json::array({save_preset("Imported", "Mine")})}};
  ASSERT_TRUE(engine::execute_and_wait(engine, "edit.presets.exportImportPresets",
                                       {{"action", "import"}, {"data", file}}));
  EXPECT_TRUE(folder.has(engine::group_file_name("Mine")));
  EXPECT_TRUE(folder.has("index.json"));
  // The import has been saved by now, and inspecting the session changes no brushes, so the next
  // command must leave the files and their write times as they are.
  const auto saved = save_snapshot(folder);
  ASSERT_TRUE(engine::execute_and_wait(engine, "session.inspect", nullptr));
  EXPECT_EQ(save_snapshot(folder), saved);
  EXPECT_TRUE(store->warnings.empty());
}

} // namespace
