// The built-in brush presets: the table's order and groups, the base brush every row starts
// from, the generated tips, and the names list the preset store's index uses.

#include "settings/builtin_brushes.hpp"

#include "settings/brush_presets.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>

namespace {

using nlohmann::json;

// Builds the presets on the first call and hands out the same list afterwards, so the references
// that builtin() returns into it stay valid for the whole run.
const json &builtin_list() {
  static const json list = settings::default_brush_presets();
  return list;
}

// Scans the list in order and returns the first record with this name. The first match is the only
// one as long as names are unique, which FourGroupsInTableOrder checks.
const json &builtin(const std::string &name) {
  for (const json &preset : builtin_list())
    if (preset["name"] == name)
      return preset;
  // A static null gives the failing path something to return by reference; a local would be gone
  // before the caller used it.
  static const json none;
  ADD_FAILURE() << name;
  return none;
}

TEST(BuiltinBrushes, FourGroupsInTableOrder) {
  const json &list = builtin_list();
  // Fatal, because the loop and list[35] below index a const array, and nlohmann does not check
  // that index.
  ASSERT_EQ(list.size(), 36u);
  const std::pair<const char *, std::size_t> groups[] = {
      {"General", 12}, {"Dry Media", 8}, {"Wet Media", 6}, {"Special Effects", 10}};
  // Runs on across the groups instead of restarting, so each group must be one unbroken block:
  // General fills 0 to 11, Dry Media 12 to 19, Wet Media 20 to 25 and Special Effects 26 to 35.
  std::size_t at = 0;
  for (const auto &[group, count] : groups)
    for (std::size_t i = 0; i < count; ++i, ++at)
      EXPECT_EQ(list[at]["group"], group) << list[at]["name"];
  EXPECT_EQ(list[0]["name"], "Hard Round");
  EXPECT_EQ(list[35]["name"], "Dual Grain");
  EXPECT_EQ(builtin("Ink Wash Sponge")["group"], "Wet Media");
  EXPECT_EQ(builtin("Sponge Texture")["group"], "Special Effects");

  // The set drops repeats, so a size of 36 at the end proves that no two presets share a name.
  std::set<std::string> names;
  const auto listed = settings::builtin_brush_preset_names();
  ASSERT_EQ(listed.size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i]["name"], listed[i]);
    names.insert(listed[i]);
  }
  EXPECT_EQ(names.size(), 36u);
  // Building again gives the same records, tips and all.
  EXPECT_EQ(settings::default_brush_presets(), list);
}

TEST(BuiltinBrushes, EveryPresetIsAReadableBuiltin) {
  const json captures = {{"size", true}, {"toolSettings", true}, {"color", false}};
  // Reading the list must neither add defaults nor change a value: the built-in records already
  // have the form the reader produces.
  auto reread = settings::deserialize_brush_presets(builtin_list());
  ASSERT_TRUE(reread) << reread.error().text;
  EXPECT_EQ(*reread, builtin_list());
  for (const json &preset : builtin_list()) {
    EXPECT_TRUE(preset["builtin"].get<bool>());
    EXPECT_TRUE(preset["folder"].empty());
    EXPECT_EQ(preset["captures"], captures);
    // These two older-style flags stay off even in rows that use pen pressure; Charcoal, for one,
    // sets penPressure as its shapeDynamics size control.
    EXPECT_FALSE(preset["brush"]["pressureSize"].get<bool>()) << preset["name"];
    EXPECT_FALSE(preset["brush"]["pressureOpacity"].get<bool>()) << preset["name"];
  }
}

TEST(BuiltinBrushes, RowsChangeOnlyWhatTheyName) {
  const json &hard = builtin("Hard Round")["brush"];
  EXPECT_EQ(hard["size"], 30.0);
  // Values pass through float before being stored as double. For 0.25 that changes nothing, but
  // the 0.35f checked below widens to about 0.34999999, which is not equal to the double 0.35.
  EXPECT_EQ(hard["spacing"], static_cast<double>(0.25f));
  EXPECT_EQ(hard["tip"], "round");
  for (const char *section :
       {"shapeDynamics", "scattering", "texture", "dualBrush", "colorDynamics", "transfer", "pose"})
    EXPECT_FALSE(hard[section]["enabled"].get<bool>()) << section;
  // Smoothing is the exception among the sections: it is switched on in the base brush, with an
  // amount of 0.
  EXPECT_TRUE(hard["smoothing"]["enabled"].get<bool>());
  EXPECT_EQ(hard["smoothing"]["amount"], 0.0);

  const json &charcoal = builtin("Charcoal")["brush"];
  EXPECT_TRUE(charcoal["texture"]["enabled"].get<bool>());
  // The pattern is stored as a recipe of style, size and seed, not as pixels.
  EXPECT_EQ(charcoal["texture"]["pattern"],
            json::parse(R"({"procedural": {"style": "paper", "size": 128, "seed": 5}})"));
  EXPECT_EQ(charcoal["texture"]["mode"], "subtract");
  EXPECT_TRUE(charcoal["texture"]["invert"].get<bool>());
  EXPECT_EQ(charcoal["shapeDynamics"]["size"]["control"], "penPressure");
  EXPECT_EQ(charcoal["shapeDynamics"]["size"]["minimum"], 0.5);
  EXPECT_EQ(charcoal["shapeDynamics"]["angle"]["control"], "direction");
  EXPECT_EQ(builtin("Halftone Dots")["brush"]["texture"]["depth"], 1.0);
  EXPECT_EQ(builtin("Dry Bristle")["brush"]["transfer"]["flow"]["fadeSteps"], 400);
  EXPECT_EQ(builtin("Ink Pen")["brush"]["smoothing"]["amount"], static_cast<double>(0.35f));

  const json &dual = builtin("Dual Grain")["brush"];
  // The main tip stays the plain round one; the generated 48-wide tip belongs to the dual brush.
  EXPECT_EQ(dual["tip"], "round");
  EXPECT_TRUE(dual["noise"].get<bool>());
  EXPECT_EQ(dual["dualBrush"]["tip"]["sampled"]["width"], 48);
  EXPECT_EQ(dual["dualBrush"]["hardness"], 1.0);
  EXPECT_EQ(dual["dualBrush"]["mode"], "multiply");
  EXPECT_TRUE(dual["dualBrush"]["flip"].get<bool>());
}

TEST(BuiltinBrushes, FourteenTipsAreGenerated) {
  // Maps a preset's name to the width of its generated tip. Both the main and the dual tip are
  // looked at, and a generated tip is told from a named one such as "round" by being an object. A
  // preset with two generated tips would keep the dual one's width.
  std::map<std::string, int> sides;
  for (const json &preset : builtin_list()) {
    const json &brush = preset["brush"];
    for (const json *tip : {&brush["tip"], &brush["dualBrush"]["tip"]})
      if (tip->is_object())
        sides[preset["name"]] = (*tip)["sampled"]["width"].get<int>();
  }
  const std::map<std::string, int> expected = {
      {"Chalk", 64},          {"Charcoal", 64},    {"Pastel", 64},          {"Dry Bristle", 64},
      {"Rake", 64},           {"Oil Bristle", 64}, {"Ink Wash Sponge", 96}, {"Spatter", 64},
      {"Stipple", 64},        {"Foliage", 64},     {"Grass", 96},           {"Sparkle", 64},
      {"Sponge Texture", 64}, {"Dual Grain", 48}};
  // Comparing whole maps also catches a preset that gains a generated tip, not just one that loses
  // it or changes its width.
  EXPECT_EQ(sides, expected);
}

} // namespace
