// Picking a preset over the current brush: locked sections survive, smoothing and the locks
// always follow the current brush, protect texture carries the pattern and scale.

#include "paint/preset_apply.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// A brush record with the sections the pick looks at, every value marked by `tag`.
json tagged_brush(double tag) {
  // The switches, the tip names and the seed are the same for every tag, so a test that needs to
  // see where one of them came from has to set it itself. The pattern data is the tag as text,
  // which makes two tags give two different patterns.
  return {{"size", tag},
          {"tip", "round"},
          {"shapeDynamics", {{"enabled", true}, {"tiltScale", tag}}},
          {"scattering", {{"enabled", true}, {"count", tag}}},
          {"texture",
           {{"enabled", true},
            {"pattern", {{"tile", {{"width", 1}, {"height", 1}, {"data", std::to_string(tag)}}}}},
            {"scale", tag},
            {"brightness", tag},
            {"depth", tag}}},
          {"dualBrush", {{"enabled", true}, {"size", tag}, {"tip", "round"}}},
          {"colorDynamics", {{"enabled", true}, {"hueJitter", tag}}},
          {"transfer", {{"enabled", true}, {"wetness", tag}}},
          {"pose", {{"enabled", true}, {"tiltX", tag}}},
          {"noise", false},
          {"wetEdges", false},
          {"buildUp", false},
          {"buildUpRate", tag},
          {"smoothing", {{"enabled", true}, {"amount", tag}}},
          {"protectTexture", false},
          {"locks", json::object()},
          {"mixer", {{"wet", tag}}},
          {"seed", 7}};
}

// The brush is taken by value, so the caller's record keeps its own locks.
json with_locks(json brush, std::initializer_list<const char *> locks) {
  for (const char *lock : locks)
    brush["locks"][lock] = true;
  return brush;
}

// One lock and the top-level keys it protects. buildUp guards two keys, while smoothing lists none
// because that section follows the current brush with or without a lock.
struct LockCase {
  const char *lock;
  std::vector<const char *> kept; // keys that come from the current brush
};

TEST(ApplyPreset, EachLockKeepsItsOwnSectionsOfTheCurrentBrush) {
  const json preset = tagged_brush(1);
  const LockCase cases[] = {
      {"shapeDynamics", {"shapeDynamics"}},
      {"scattering", {"scattering"}},
      {"texture", {"texture"}},
      {"dualBrush", {"dualBrush"}},
      {"colorDynamics", {"colorDynamics"}},
      {"transfer", {"transfer"}},
      {"pose", {"pose"}},
      {"noise", {"noise"}},
      {"wetEdges", {"wetEdges"}},
      {"buildUp", {"buildUp", "buildUpRate"}},
      {"protectTexture", {"protectTexture"}},
      {"smoothing", {}},
  };
  for (const LockCase &c : cases) {
    json current = with_locks(tagged_brush(2), {c.lock});
    // A string_view makes the comparisons below look at the characters; comparing the raw pointers
    // would not.
    const std::string_view lock = c.lock;
    // The preset has these three switched off, so turning them on here shows which side each
    // result came from.
    current["noise"] = current["wetEdges"] = current["buildUp"] = true;
    // Protect texture would carry the current pattern into the preset's texture; this table is
    // about the locks, so it is on only where its own lock is tested, with nothing to carry.
    current["protectTexture"] = lock == "protectTexture";
    current["texture"]["enabled"] = lock == "texture";
    const json result = paint::apply_preset_to_settings(preset, current);
    // The expectation starts as the whole preset and takes over only the kept keys, then smoothing
    // and locks in each case. Comparing complete records also catches a lock that holds back a
    // section it should not.
    json expected = preset;
    for (const char *key : c.kept)
      expected[key] = current[key];
    expected["smoothing"] = current["smoothing"];
    expected["locks"] = current["locks"];
    EXPECT_EQ(result, expected) << c.lock;
  }
}

TEST(ApplyPreset, WithoutLocksOnlySmoothingAndLocksFollowTheCurrentBrush) {
  // The preset carries locks of its own, to show that they neither protect anything nor reach the
  // result.
  json preset = with_locks(tagged_brush(1), {"texture", "pose"});
  const json current = tagged_brush(2);
  const json result = paint::apply_preset_to_settings(preset, current);
  preset["smoothing"] = current["smoothing"];
  preset["locks"] = json::object(); // the preset's own locks never come along
  EXPECT_EQ(result, preset);
}

TEST(ApplyPreset, ATextureLockKeepsADisabledTextureWhateverThePresetSays) {
  json current = with_locks(tagged_brush(2), {"texture"});
  current["texture"]["enabled"] = false;
  // Both mechanisms are on at once: the lock must win and keep the whole section, including its
  // disabled state, rather than letting protect texture merge only pattern and scale into the
  // preset's section.
  current["protectTexture"] = true;
  const json result = paint::apply_preset_to_settings(tagged_brush(1), current);
  EXPECT_EQ(result["texture"], current["texture"]);
}

TEST(ApplyPreset, ProtectTextureCarriesOnlyThePatternAndScaleIntoATexturedPreset) {
  json current = tagged_brush(2);
  current["protectTexture"] = true;
  const json textured = paint::apply_preset_to_settings(tagged_brush(1), current);
  // Brightness and depth stay at the preset's 1; just the pattern and the scale change to the
  // current brush's values.
  json expected = tagged_brush(1)["texture"];
  expected["pattern"] = current["texture"]["pattern"];
  // The record holds 2.0 and this is an integer, but the JSON library compares numbers by value
  // across the two types.
  expected["scale"] = 2;
  EXPECT_EQ(textured["texture"], expected);
  EXPECT_EQ(textured["protectTexture"], true);

  // With the preset's texture off there is nothing to protect: its section stays as it is, and the
  // protectTexture flag also comes from the preset instead of staying on.
  json plain = tagged_brush(1);
  plain["texture"]["enabled"] = false;
  const json untouched = paint::apply_preset_to_settings(plain, current);
  EXPECT_EQ(untouched["texture"], plain["texture"]);
  EXPECT_EQ(untouched["protectTexture"], false);
}

TEST(ApplyPreset, FindsTheFirstPresetByNameIgnoringAsciiCaseOnly) {
  const json presets = json::array({{{"name", "Soft ROUND"}, {"id", 1}},
                                    {{"name", "soft round"}, {"id", 2}},
                                    {{"name", "\xC3\x89paisse"}, {"id", 3}},
                                    {{"id", 4}}});
  // Entries 0 and 1 both match once case is ignored. The lower index wins, even though entry 1 is
  // spelled exactly like the query.
  EXPECT_EQ(paint::find_preset_by_name(presets, "soft round"), 0u);
  // The ASCII letters fold, while the two bytes of the accented capital match because they are
  // identical.
  EXPECT_EQ(paint::find_preset_by_name(presets, "\xC3\x89PAISSE"), 2u);
  // The lower-case accented letter has a different second byte, so it does not match. The last
  // entry has no name, and a search that finds nothing has to pass over it too.
  EXPECT_EQ(paint::find_preset_by_name(presets, "\xC3\xA9paisse"), std::nullopt);
  // A prefix is not enough; the whole name must match.
  EXPECT_EQ(paint::find_preset_by_name(presets, "soft roun"), std::nullopt);
  // A value that is not an array gives no match instead of an error.
  EXPECT_EQ(paint::find_preset_by_name(json::object(), "soft round"), std::nullopt);
}

} // namespace
