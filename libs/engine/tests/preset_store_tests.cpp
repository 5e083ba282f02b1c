// Loading the preset store from folders the tests write: the index and the order of the group
// files, group files skipped with their reasons and remembered, tips through their stored
// previews or in full, the actions library, and handing the result to the engine.

#include "engine/action.hpp"
#include "engine/catalogue.hpp"
#include "engine/preset_store.hpp"
#include "engine/presets_startup.hpp"

#include "preset_store/tip_file.hpp"

#include "preset_store_fixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using engine_tests::StoreFolder;
using nlohmann::json;

// Least significant byte first, so 300 becomes 2c 01 00 00. The braces build the string from four
// chars, which keeps zero bytes that a C string would end at.
std::string le32(std::uint32_t v) {
  return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8 & 0xff),
          static_cast<char>(v >> 16 & 0xff), static_cast<char>(v >> 24 & 0xff)};
}

// A tip file of `depth` holding `payload` (the samples as stored) compressed.
std::string tip_bytes(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
                      const std::string &payload) {
  // `size` goes in as the room available, the worst case for this payload, and compress2
  // overwrites it with the length it really wrote.
  uLongf size = compressBound(static_cast<uLong>(payload.size()));
  std::string compressed(size, '\0');
  compress2(reinterpret_cast<Bytef *>(compressed.data()), &size,
            reinterpret_cast<const Bytef *>(payload.data()), static_cast<uLong>(payload.size()), 1);
  // Cuts the buffer back to the written length; without this the file would end in leftover zero
  // bytes after the zlib stream.
  compressed.resize(size);
  // The header is 15 bytes: six of magic, one of depth, then width and height of four each. The
  // compressed samples follow directly.
  return "VMTIP1" + std::string(1, static_cast<char>(depth)) + le32(width) + le32(height) +
         compressed;
}

// Depth 8 stores one byte per sample, so a 200 by 100 tip has a payload of 20000 bytes. The width
// is widened to size_t first so that the product is not computed in 32 bits.
std::string grey_tip(std::uint32_t width, std::uint32_t height, std::uint8_t value) {
  return tip_bytes(width, height, 8,
                   std::string(std::size_t{width} * height, static_cast<char>(value)));
}

// `tips` maps a place in the brush, such as "tip", "dualTip" or "texture", to the key of a tip
// file. A null `folder` leaves the field out altogether instead of writing null.
json stored_preset(const std::string &name, json tips = json::object(), json folder = json()) {
  json preset = {{"name", name}, {"brush", json::object()}, {"tips", std::move(tips)}};
  if (!folder.is_null())
    preset["folder"] = std::move(folder);
  return preset;
}

// `tips` describes tip files by key, with their size and preview. Left null, the field is absent
// and the loader has to learn about the tips from the files themselves.
std::string group_file(const std::string &group, json presets, json tips = json()) {
  json file = {{"format", "lumivandre-brush-group"},
               {"version", 1},
               {"group", group},
               {"presets", std::move(presets)}};
  if (!tips.is_null())
    file["tips"] = std::move(tips);
  return file.dump();
}

// Keeps the order of the loaded list, so comparing the result checks both which presets came
// through and in what order.
std::vector<std::string> preset_names(const engine::LoadedPresets &loaded) {
  std::vector<std::string> names;
  for (const json &preset : loaded.brushes.json())
    names.push_back(preset["name"].get<std::string>());
  return names;
}

TEST(PresetStoreLoad, AMissingFolderLoadsEmptyWithoutWarnings) {
  const auto loaded =
      engine::preset_store_load(engine::StoreBackend("/nonexistent/sorvanta/Presets"));
  EXPECT_TRUE(loaded.warnings.empty());
  EXPECT_TRUE(loaded.brushes.json().empty());
  EXPECT_TRUE(loaded.actions.json().empty());
  // A store object is handed over even when there is no folder, and its empty `last_index` records
  // that no index was read.
  ASSERT_TRUE(loaded.store);
  EXPECT_FALSE(loaded.store->last_index);
  EXPECT_FALSE(loaded.store->actions_unreadable);
}

TEST(PresetStoreLoad, GroupFilesLoadInTheIndexOrderThenByName) {
  StoreFolder store;
  store.write("apple-1.vmbrushes", group_file("apple", json::array({stored_preset("a")})));
  store.write("Bravo-2.vmbrushes", group_file("Bravo", json::array({stored_preset("b")})));
  store.write("cherry-3.vmbrushes", group_file("cherry", json::array({stored_preset("c")})));
  store.write("notes.txt", "ignored");
  // Names are compared by byte, where capitals come before small letters: "Bravo-2" precedes
  // "apple-1", which gives b, a, c. The text file is passed over without a warning.
  EXPECT_EQ(preset_names(store.load()), (std::vector<std::string>{"b", "a", "c"}));

  // The index lists only cherry and a file that does not exist. Cherry comes first, the missing
  // name is ignored, and the two unlisted files follow in name order. Version 7 and the unknown
  // field raise no warning either.
  store.write("index.json", R"({"version": 7, "extra": 1,
      "groups": ["cherry-3.vmbrushes", "gone.vmbrushes"], "order": ["c", "a"]})");
  const auto indexed = store.load();
  EXPECT_TRUE(indexed.warnings.empty());
  EXPECT_EQ(preset_names(indexed), (std::vector<std::string>{"c", "b", "a"}));
  // The preset order is passed on as written, although it does not mention "b"; it does not affect
  // the order in which the files are loaded.
  EXPECT_EQ(indexed.order, (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(indexed.brushes.json()[0]["group"], "cherry");
  // Counts the group files that were loaded, so neither the absent "gone.vmbrushes" nor the text
  // file has an entry.
  EXPECT_EQ(indexed.store->saved_groups.size(), 3u);

  // A repeated field makes the whole index invalid instead of letting the last value win. The
  // groups still load, falling back to name order as if there were no index.
  store.write("index.json", R"({"groups": [], "groups": []})");
  const auto twice = store.load();
  ASSERT_EQ(twice.warnings.size(), 1u);
  EXPECT_TRUE(twice.warnings[0].starts_with(
      "brush presets: index.json skipped: duplicate field `groups` at line 1 column"))
      << twice.warnings[0];
  EXPECT_FALSE(twice.store->last_index);
  EXPECT_EQ(preset_names(twice), (std::vector<std::string>{"b", "a", "c"}));
}

TEST(PresetStoreLoad, ASkippedGroupFileIsReportedAndRemembered) {
  struct Case {
    const char *text;
    const char *reason;
  };
  const std::string good = group_file("", json::array({stored_preset("kept")}));
  // The array case gives five values in field order and then a sixth, and the expected reason
  // concerns that extra value, not the array form. The last text stops right after a field name,
  // so it ends before a value.
  const Case cases[] = {
      {R"({"format": "other", "version": 1, "group": "", "presets": []})",
       "unknown format `other`"},
      {R"({"format": "lumivandre-brush-group", "version": 2, "group": "", "presets": []})",
       "unsupported version 2"},
      {R"({"format": "lumivandre-brush-group", "version": 1, "group": ""})",
       "missing field `presets`"},
      {R"(["lumivandre-brush-group", 1, "", [], {}, 5])", "trailing characters"},
      {R"({"format": "lumivandre-brush-group", "version": 1, "group": "", "presets": [{"name": 3}]})",
       "invalid type"},
      {"{\"format\": ", "EOF while parsing"},
  };
  for (const Case &c : cases) {
    StoreFolder store;
    store.write("good-1.vmbrushes", good);
    // The name sorts after "good-1.vmbrushes", so the valid group is read first and the one
    // expected warning belongs to this file.
    store.write("zz-bad.vmbrushes", c.text);
    const auto loaded = store.load();
    ASSERT_EQ(loaded.warnings.size(), 1u) << c.text;
    const std::string prefix = "brush presets: zz-bad.vmbrushes skipped: ";
    EXPECT_TRUE(loaded.warnings[0].starts_with(prefix)) << loaded.warnings[0];
    EXPECT_NE(loaded.warnings[0].find(c.reason), std::string::npos) << loaded.warnings[0];
    EXPECT_EQ(preset_names(loaded), std::vector<std::string>{"kept"});
    // A skipped file is listed in `unreadable_groups` and not in `saved_groups`, so the store can
    // tell a file it could not read from one whose contents it knows.
    EXPECT_TRUE(loaded.store->unreadable_groups.contains("zz-bad.vmbrushes"));
    EXPECT_FALSE(loaded.store->saved_groups.contains("zz-bad.vmbrushes"));
  }
}

TEST(PresetStoreLoad, AGroupOverThePresetLimitIsSkipped) {
  StoreFolder store;
  json presets = json::array();
  // One preset more than the limit of 50000 named in the warning. The whole file is skipped; it is
  // not cut down to the limit.
  for (int i = 0; i < 50001; ++i)
    presets.push_back(json{{"name", "p"}, {"brush", json::object()}});
  store.write("big-1.vmbrushes", group_file("big", presets));
  const auto loaded = store.load();
  ASSERT_EQ(loaded.warnings.size(), 1u);
  EXPECT_EQ(loaded.warnings[0],
            "brush presets: big-1.vmbrushes skipped: 50001 presets (limit 50000)");
}

// Text no JSON reader should trust: each of the store's three files holding it is skipped with
// its reason, and the good group beside them still loads.
TEST(PresetStoreLoad, HostileTextInAnyStoreFileIsSkippedWithItsReason) {
  struct Case {
    std::string text;
    const char *reason;
  };
  // 1e999 lies beyond the range of a double, about 1.8e308, with either sign. The bytes ff fe can
  // not occur in UTF-8. The last text is cut off inside the string "b, because the raw literal
  // ends at the bracket and quote after it.
  const Case cases[] = {
      {R"({"version": 1e999})", "number out of range"},
      {R"({"version": -1e999})", "number out of range"},
      {R"({"version": )" + std::string(10000, '['), "recursion limit exceeded"},
      {"{\"version\": \"\xff\xfe\"}", "invalid unicode code point"},
      {R"({"version": 1, "groups": ["a", "b)", "EOF while parsing"},
  };
  const std::string good = group_file("", json::array({stored_preset("kept")}));
  for (const Case &c : cases) {
    StoreFolder store;
    store.write("good-1.vmbrushes", good);
    // All three files hold the same text, so the three readers must give the same reason for it.
    for (const char *name : {"index.json", "zz-bad.vmbrushes", "actions.json"})
      store.write(name, c.text);
    const auto loaded = store.load();
    ASSERT_EQ(loaded.warnings.size(), 3u) << c.reason;
    for (const std::string &warning : loaded.warnings)
      EXPECT_NE(warning.find(c.reason), std::string::npos) << warning;
    // Warnings come in reading order: the index, then the group files, then the actions. The count
    // is asserted beforehand because these lines index into the list.
    EXPECT_TRUE(loaded.warnings[0].starts_with("brush presets: index.json skipped: "));
    EXPECT_TRUE(loaded.warnings[1].starts_with("brush presets: zz-bad.vmbrushes skipped: "));
    EXPECT_TRUE(loaded.warnings[2].starts_with("actions: actions.json skipped: "));
    EXPECT_EQ(preset_names(loaded), std::vector<std::string>{"kept"});
  }
}

TEST(PresetStoreLoad, TipsComeThroughTheirPreviewsOrInFull) {
  StoreFolder store;
  store.write("tips/aaaa.vmtip", grey_tip(200, 100, 255));
  store.write("tips/aaaa-p.vmtip", grey_tip(96, 48, 255));
  store.write("tips/bbbb.vmtip", grey_tip(300, 30, 0));
  // No preset refers to this tip. It is here to show that the store still counts it among the tip
  // sizes.
  store.write("tips/unused.vmtip", grey_tip(1, 1, 0));
  // Only "aaaa" is described, with its preview named. "bbbb" is left out on purpose, so that one
  // group covers both ways of loading a tip.
  const json tips = {{"aaaa", {{"width", 200}, {"height", 100}, {"preview", "aaaa-p"}}}};
  store.write(
      "set-1.vmbrushes",
      group_file("set",
                 json::array({stored_preset("through preview", {{"tip", "aaaa"}}),
                              stored_preset("in full", {{"tip", "bbbb"}, {"dualTip", "aaaa"}},
                                            json::array({"  Outer ", "", "   ", "Inner"}))}),
                 tips));
  const auto loaded = store.load();
  // The streamed warning is evaluated only if the expectation fails, so the empty list is not
  // indexed on success.
  EXPECT_TRUE(loaded.warnings.empty()) << loaded.warnings[0];
  ASSERT_EQ(loaded.brushes.json().size(), 2u);
  // The loader turns the key from the preset's `tips` into a `stored` reference inside the brush,
  // holding the key, the full size and a preview instead of the full samples.
  const json &first = loaded.brushes.json()[0]["brush"]["tip"]["stored"];
  EXPECT_EQ(first["key"], "aaaa");
  EXPECT_EQ(first["width"], 200);
  EXPECT_EQ(first["preview"]["width"], 96);
  const json &second = loaded.brushes.json()[1];
  // With no description in the group file, the size 300 has to come from the tip file. The preview
  // is made from the full tip: blocks of 3 would give 100 px, wider than the 96 px of the stored
  // preview above, while 300 / 4 is 75.
  EXPECT_EQ(second["brush"]["tip"]["stored"]["width"], 300);
  EXPECT_EQ(second["brush"]["tip"]["stored"]["preview"]["width"], 75); // blocks of 4
  // The "dualTip" entry ends up under the brush's `dualBrush`, not beside its main tip.
  EXPECT_EQ(second["brush"]["dualBrush"]["tip"]["stored"]["key"], "aaaa");
  // Folder names are trimmed and the blank ones dropped, so four entries become two levels.
  EXPECT_EQ(second["folder"], json::parse(R"(["Outer", "Inner"])"));
  const engine::SavedGroup &saved = loaded.store->saved_groups.at("set-1.vmbrushes");
  EXPECT_TRUE(saved.rewrite); // "bbbb" has no description in the file
  // Tips are listed per use, each followed by its preview file if it has one, and repeats are
  // kept: the second preset adds "aaaa" and "aaaa-p" again.
  EXPECT_EQ(saved.tips, (std::vector<std::string>{"aaaa", "aaaa-p", "bbbb", "aaaa", "aaaa-p"}));
  EXPECT_EQ(loaded.store->tip_sizes.size(), 4u); // nothing was skipped: every listed tip counts
}

TEST(PresetStoreLoad, AGroupNeedingAMissingTipIsKeptOnDisk) {
  StoreFolder store;
  store.write("tips/good.vmtip", grey_tip(4, 4, 10));
  // Only the magic, without depth or size, so the file exists but its header is too short to read.
  store.write("tips/broken.vmtip", "VMTIP1");
  store.write("tips/orphan.vmtip", grey_tip(2, 2, 0));
  json presets = json::array();
  // Nine presets with a good tip and one without: a single missing tip is enough to hold back the
  // whole group.
  for (int i = 0; i < 9; ++i)
    presets.push_back(stored_preset("fine " + std::to_string(i), {{"tip", "good"}}));
  presets.push_back(stored_preset("lost", {{"texture", "missing"}}));
  store.write("mixed-1.vmbrushes", group_file("mixed", presets));
  store.write("other-2.vmbrushes",
              group_file("other", json::array({stored_preset("bad tip", {{"tip", "broken"}}),
                                               stored_preset("good tip", {{"tip", "good"}})})));
  const auto loaded = store.load();
  // The tip warnings come first, in the order the groups need them, followed by one warning for
  // each group. "missing" and "broken" in the texts are the tips' keys.
  EXPECT_EQ(loaded.warnings,
            (std::vector<std::string>{
                "brush presets: tip missing skipped: file missing",
                "brush presets: tip broken skipped: truncated tip header",
                "brush presets: mixed-1.vmbrushes skipped: 1 preset(s) have missing or "
                "unreadable tips",
                "brush presets: other-2.vmbrushes skipped: 1 preset(s) have missing or "
                "unreadable tips"}));
  // The presets with good tips are not loaded either. A group is taken whole or left on disk, and
  // its file name is remembered as unreadable.
  EXPECT_TRUE(loaded.brushes.json().empty());
  EXPECT_EQ(loaded.store->unreadable_groups,
            (std::set<std::string>{"mixed-1.vmbrushes", "other-2.vmbrushes"}));
  // With a group skipped, the tip sizes hold only what loaded groups use: none here, so no tip
  // is known to be free for removal.
  EXPECT_TRUE(loaded.store->tip_sizes.empty());
}

TEST(PresetStoreLoad, TheActionsLibraryIsReadBesideTheBrushes) {
  struct Case {
    const char *text; // null: no file
    std::size_t actions;
    const char *warning;
  };
  const Case cases[] = {
      {nullptr, 0, nullptr},
      {R"({"version": 1, "actions": [{"name": "Frame", "steps": [["image.flip", {}]]}]})", 1,
       nullptr},
      {R"({"version": 2, "actions": []})", 0,
       "actions: actions.json skipped: unsupported version 2"},
      {"{", 0, "actions: actions.json skipped: EOF while parsing"},
  };
  for (const Case &c : cases) {
    StoreFolder store;
    if (c.text != nullptr)
      store.write("actions.json", c.text);
    const auto loaded = store.load();
    EXPECT_EQ(loaded.actions.json().size(), c.actions);
    // The flag is set only when a file is there and can not be read. An absent library is a normal
    // empty one, without a warning.
    EXPECT_EQ(loaded.store->actions_unreadable, c.warning != nullptr);
    if (c.warning == nullptr) {
      EXPECT_TRUE(loaded.warnings.empty());
    } else {
      ASSERT_EQ(loaded.warnings.size(), 1u);
      EXPECT_TRUE(loaded.warnings[0].starts_with(c.warning)) << loaded.warnings[0];
    }
  }
}

TEST(PresetStoreLoad, TipFilesAreCheckedBeforeTheyAreDecoded) {
  struct Case {
    std::string bytes;
    std::uint32_t max_side;
    const char *error; // null: decodes
  };
  // Two 16-bit samples, low byte first: 01 00 is 1 and ff ff is 65535. The list of chars keeps the
  // zero byte.
  const std::string two_samples = {'\x01', '\x00', '\xff', '\xff'};
  // Most cases get a single thing wrong. The bad magic still has the full 15 bytes, so it passes
  // the length check, and 97 by 10 carries its correct 970 samples, so only the side is at fault.
  // 16384 by 16384 is within the allowed side but is refused for its area, before its empty
  // payload matters.
  const Case cases[] = {
      {"VMTIP", 96, "truncated tip header"},
      {"XXTIP1" + std::string(9, '\0'), 96, "not a Lumivandre tip"},
      {tip_bytes(0, 1, 8, ""), 96, "bad tip size 0\u00d71"},
      {tip_bytes(97, 10, 8, std::string(970, 'a')), 96, "bad tip size 97\u00d710"},
      {tip_bytes(16384, 16384, 8, ""), 16384, "tip too large (16384\u00d716384)"},
      {tip_bytes(1, 1, 12, "a"), 96, "unsupported tip depth 12"},
      {tip_bytes(2, 1, 8, "abc"), 96, "tip data has 3 bytes, expected 2"},
      {tip_bytes(2, 1, 8, "a"), 96, "tip data has 1 bytes, expected 2"},
      {"VMTIP1" + std::string(1, '\x08') + le32(1) + le32(1) + "garbage", 96, "tip data: "},
      {tip_bytes(2, 1, 16, two_samples), 96, nullptr},
  };
  for (const Case &c : cases) {
    const auto bytes =
        std::span(reinterpret_cast<const std::uint8_t *>(c.bytes.data()), c.bytes.size());
    const auto decoded = engine::decode_tip_file(bytes, c.max_side);
    if (c.error == nullptr) {
      ASSERT_TRUE(decoded) << decoded.error();
      EXPECT_EQ(*decoded->samples, (std::vector<std::uint16_t>{1, 65535}));
    } else {
      ASSERT_FALSE(decoded) << c.error;
      // Only the start is compared, because the case with garbage data ends in further detail that
      // the test leaves open.
      EXPECT_TRUE(decoded.error().starts_with(c.error)) << decoded.error();
    }
  }
  const std::string eight = grey_tip(1, 1, 3);
  const auto depth8 = engine::decode_tip_file(
      std::span(reinterpret_cast<const std::uint8_t *>(eight.data()), eight.size()), 96);
  ASSERT_TRUE(depth8);
  // 8-bit samples are widened by 257 so that the full range is covered: 255 * 257 is 65535, and 3
  // becomes 771.
  EXPECT_EQ((*depth8->samples)[0], 3 * 257);
}

TEST(PresetStoreLoad, TheEngineTakesTheLoadedPresets) {
  StoreFolder store;
  store.write("mine-1.vmbrushes",
              group_file("mine", json::array({stored_preset("Soft"), stored_preset("Hard")})));
  store.write("actions.json", R"({"version": 1, "actions": [{"name": "Frame", "steps": []}]})");
  // "Hard" is listed before "Soft", the reverse of the engine's own list below, so the final order
  // shows that the index was applied.
  store.write("index.json", R"({"order": ["Hard", "Soft"], "hiddenBuiltins": ["Chalk"]})");
  // Valid JSON without any of the group's fields, which gives the one warning expected after the
  // load.
  store.write("junk.vmbrushes", "{}");

  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  // These names differ from the loaded ones only in case, so each must be matched without regard
  // to it: "chalk" is hidden through "Chalk", "soft" is replaced by "Soft", and "HARD" wins over
  // "Hard". Two presets remain.
  engine.presets->brushes.presets = engine::SharedJson(json::parse(R"([
      {"name": "chalk", "builtin": true}, {"name": "soft", "builtin": true},
      {"name": "HARD", "builtin": false}])"));
  auto receiver = engine::spawn_preset_loader(store.path());
  std::optional<engine::LoadedPresets> loaded;
  // The result arrives through the receiver, which fills `loaded`. The assertion must hold before
  // the optional is dereferenced and moved from below.
  ASSERT_EQ(receiver.receive(loaded), engine::ReceiveStatus::Message);
  const auto warnings = engine::apply_loaded_brush_presets(engine, std::move(*loaded));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("brush presets: junk.vmbrushes skipped: missing field"));

  const json &list = engine.presets->brushes.presets.json();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["name"], "HARD"); // a user preset of the name stays
  EXPECT_EQ(list[1]["name"], "Soft"); // the loaded preset replaces the built-in
  EXPECT_FALSE(list[1]["builtin"].get<bool>());
  ASSERT_TRUE(engine.presets->brushes.store);
  // The engine takes over the store together with its list of unreadable files, so that knowledge
  // outlives the load.
  EXPECT_TRUE(engine.presets->brushes.store->unreadable_groups.contains("junk.vmbrushes"));
  EXPECT_EQ(engine.presets->brush_presets_revision, 1u);
  ASSERT_TRUE(engine.actions);
  EXPECT_EQ(engine.actions->size(), 1u);
}

} // namespace
