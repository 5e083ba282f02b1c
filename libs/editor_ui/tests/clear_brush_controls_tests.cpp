/*
 * Checks which parts of a brush record a clear resets and which it leaves alone. Partial JSON goes
 * through the settings reader first, so both the defaults and the busy brush are complete records
 * that can be compared key by key. The main test clears the busy brush under several lock sets;
 * the others cover a fully locked brush, particular reset values, and inputs that must come back
 * unchanged.
 */
#include "editor_ui/clear_brush_controls.hpp"

#include "settings/brush_settings.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>

namespace ui {
namespace {

using nlohmann::json;

json read_brush(const json &partial) {
  auto read = settings::deserialize_brush_settings(partial);
  // A failed read marks the test as failed but does not stop it, so the next line falls back to
  // null instead of reading an empty result.
  EXPECT_TRUE(read.has_value());
  return read.value_or(json());
}

// A brush with every section, switch and other setting away from its default.
json busy_brush(const json &locks) {
  // Because these values differ from the defaults, a section the clear forgot cannot pass for one
  // that was reset. The sampled tips are single pixels, which keeps the record small.
  return read_brush({
      {"size", 80},
      {"tip", {{"sampled", {{"width", 1}, {"height", 1}, {"data", {0.5}}}}}},
      {"color", {1, 0, 0, 1}},
      {"shapeDynamics", {{"enabled", true}, {"size", {{"jitter", 0.5}, {"control", "fade"}}}}},
      {"scattering", {{"enabled", true}, {"count", 4}}},
      {"texture",
       {{"enabled", true},
        {"scale", 2},
        {"pattern", {{"procedural", {{"style", "dots"}, {"size", 64}, {"seed", 3}}}}}}},
      {"dualBrush",
       {{"enabled", true}, {"tip", {{"sampled", {{"width", 1}, {"height", 1}, {"data", {1}}}}}}}},
      {"colorDynamics", {{"enabled", true}, {"hueJitter", 0.25}}},
      {"transfer", {{"enabled", true}, {"flow", {{"control", "penPressure"}}}}},
      {"pose", {{"enabled", true}, {"tiltX", 30}}},
      {"noise", true},
      {"wetEdges", true},
      {"buildUp", true},
      {"buildUpRate", 55},
      {"smoothing", {{"enabled", false}, {"amount", 0.75}, {"pulledString", true}}},
      {"protectTexture", true},
      {"locks", locks},
      {"mixer", {{"wet", 0.9}}},
      {"seed", 7},
  });
}

TEST(ClearBrushControls, UnlockedSectionsTakeTheirDefaultsAndLockedOnesStay) {
  // Reading an empty object fills in every setting, which makes the reader the source of the
  // expected values.
  const json defaults = read_brush(json::object());
  // Keys a clear never touches.
  const std::set<std::string> untouched = {
      "size",         "hardness",        "spacing",   "spacingEnabled", "opacity", "flow",
      "pressureSize", "pressureOpacity", "color",     "background",     "erase",   "mode",
      "tip",          "angle",           "roundness", "flipX",          "flipY",   "aliased",
      "square",       "smoothing",       "locks",     "mixer",          "seed"};
  struct Case {
    json locks;
    std::set<std::string> kept; // besides the untouched keys
  };
  // A lock keeps the whole section of its name. The buildUp lock also keeps buildUpRate, which is
  // stored as a separate key beside it.
  const Case cases[] = {
      {json::object(), {}},
      // The smoothing flag keeps nothing more: smoothing is untouched either way.
      {{{"smoothing", true}}, {}},
      {{{"transfer", true}}, {"transfer"}},
      {{{"buildUp", true}}, {"buildUp", "buildUpRate"}},
      {{{"texture", true}, {"dualBrush", true}, {"noise", true}},
       {"texture", "dualBrush", "noise"}},
  };
  for (const Case &c : cases) {
    const json before = busy_brush(c.locks);
    const json after = clear_brush_controls(before);
    ASSERT_TRUE(after.is_object());
    // The loop below walks only the keys of the result, so a dropped key would go unnoticed
    // without this comparison of sizes.
    EXPECT_EQ(after.size(), before.size());
    for (const auto &[key, value] : after.items()) {
      // An untouched or locked key must equal the value before the clear, and any other key the
      // default. A key unknown to the chosen record makes at() throw, which also fails the test.
      const bool stays = untouched.contains(key) || c.kept.contains(key);
      EXPECT_EQ(value, stays ? before.at(key) : defaults.at(key))
          << "locks " << c.locks.dump() << ", key " << key;
    }
  }
}

TEST(ClearBrushControls, EverySectionLockedLeavesTheRecordEqual) {
  // Locks may also be given as a list of flags by position; twelve true values lock every section.
  json locks = json::array();
  for (int i = 0; i < 12; ++i)
    locks.push_back(true);
  const json brush = busy_brush(locks);
  EXPECT_EQ(clear_brush_controls(brush), brush);
}

TEST(ClearBrushControls, BuildUpGoesOffAtRateTwentyAndSmoothingStays) {
  const json after = clear_brush_controls(busy_brush(json::object()));
  // The busy brush had build-up on at rate 55, so both values must have changed. Its smoothing
  // settings, which also differ from the defaults, must not.
  EXPECT_EQ(after["buildUp"], false);
  EXPECT_EQ(after["buildUpRate"], 20.0);
  EXPECT_EQ(after["smoothing"]["amount"], 0.75);
  EXPECT_EQ(after["smoothing"]["pulledString"], true);
  EXPECT_EQ(after["smoothing"]["enabled"], false);
  // The texture's own pattern gives way to the default procedural one; the dual brush's sampled
  // tip to the round tip.
  EXPECT_EQ(after["texture"]["pattern"],
            json::parse(R"({"procedural": {"style": "paper", "size": 128, "seed": 1}})"));
  EXPECT_EQ(after["dualBrush"]["tip"], "round");
  // The reset reaches nested settings too: the size control was "fade" and goes back to "off",
  // with the default step count.
  EXPECT_EQ(after["shapeDynamics"]["size"]["fadeSteps"], 25);
  EXPECT_EQ(after["shapeDynamics"]["size"]["control"], "off");
}

TEST(ClearBrushControls, TheDefaultBrushAndNonRecordsComeBackAsTheyAre) {
  const json defaults = read_brush(json::object());
  // Clearing a brush that is already at its defaults changes nothing, even with no lock set.
  EXPECT_EQ(clear_brush_controls(defaults), defaults);
  // Null and arrays are handed back as they are, so a caller need not check the type first.
  EXPECT_EQ(clear_brush_controls(json()), json());
  EXPECT_EQ(clear_brush_controls(json::array({1, 2})), json::array({1, 2}));
}

} // namespace
} // namespace ui
