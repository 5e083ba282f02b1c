// Layer comp records: defaults, round trips, errors and the check.

#include "record_test_support.hpp"
#include "records/layer_comp_specs.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using format::CompStateM;
using format::LayerCompM;
using format_test::check_at;
using format_test::fails_at;
using format_test::read_json_text;
using format_test::written_text;
using format_test::written_tree;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Only comment and states may be missing from a comp, and only layer is required in a state.
// Writing spells out what reading filled in: an empty comment, an empty states list, and null for
// each unset option.
TEST(FormatLayerCompRecords, DefaultsAndFullWriting) {
  auto comp = read_json_text<LayerCompM>(R"({"id": 3, "name": "A", "apply_visibility": false,
      "apply_position": false, "apply_appearance": false})");
  ASSERT_THAT(comp, HasValue());
  EXPECT_EQ(comp->comment, "");
  EXPECT_TRUE(comp->states.empty());
  EXPECT_EQ(written_text(*comp), R"({"id":3,"name":"A","comment":"","apply_visibility":false,)"
                                 R"("apply_position":false,"apply_appearance":false,"states":[]})");
  // The layer number is 4294967296, or 2 to the power of 32, one more than 32 bits can hold. It
  // must therefore be read as a 64-bit value, while the comp's own id is limited to u32, as
  // ReaderErrors shows.
  auto state = read_json_text<CompStateM>(R"({"layer": 4294967296})");
  ASSERT_THAT(state, HasValue(CompStateM{4294967296u, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(written_text(*state),
            R"({"layer":4294967296,"visible":null,"position":null,"appearance":null})");
}

// The first state sets all of its options and the second leaves position and appearance unset, so
// one comp covers both forms. The look holds an effect, which takes the round trip through the
// effect records too.
TEST(FormatLayerCompRecords, RoundTrip) {
  format::CompAppearanceM look{color::BlendMode::Screen, 0.5f, 0.25f, {}};
  look.effects.items = {doc::ColorOverlay{}};
  LayerCompM comp{7,
                  "Night",
                  "dark",
                  false,
                  true,
                  false,
                  {{1, true, std::pair{10, -20}, look}, {2, false, std::nullopt, std::nullopt}}};
  const nlohmann::json tree = written_tree(comp);
  EXPECT_THAT(format::codec::read_value<LayerCompM>(tree), HasValue(comp));
  // The position is a plain array of two integers, and a negative offset keeps its sign.
  EXPECT_EQ(tree["states"][0]["position"], nlohmann::json::parse("[10, -20]"));
}

// The cases go from the comp's own keys to those of a state and then to the appearance inside it.
TEST(FormatLayerCompRecords, ReaderErrors) {
  // The first text lacks two more flags besides id, but only id is named, so the reader reports
  // one missing field at a time. A position needs exactly two numbers, with different messages for
  // too few and too many. An appearance needs its effects even when the other three keys are
  // present, although a state may go without an appearance altogether.
  const std::pair<const char *, const char *> cases[] = {
      {R"({"name": "A", "apply_visibility": true})", "missing field `id`"},
      {R"({"id": 1, "name": "A", "apply_visibility": true, "apply_appearance": true})",
       "missing field `apply_position`"},
      {R"({"id": -1, "name": "A", "apply_visibility": true, "apply_position": true, "apply_appearance": true})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"id": 1, "name": "A", "apply_visibility": true, "apply_position": true, "apply_appearance": true,
           "states": [{"visible": true}]})",
       "missing field `layer`"},
      {R"({"id": 1, "name": "A", "apply_visibility": true, "apply_position": true, "apply_appearance": true,
           "states": [{"layer": 1, "position": [1]}]})",
       "invalid length 1, expected a tuple of size 2"},
      {R"({"id": 1, "name": "A", "apply_visibility": true, "apply_position": true, "apply_appearance": true,
           "states": [{"layer": 1, "position": [1, 2, 3]}]})",
       "invalid length 3, expected fewer elements in array"},
      {R"({"id": 1, "name": "A", "apply_visibility": true, "apply_position": true, "apply_appearance": true,
           "states": [{"layer": 1, "appearance": {"blend": "Normal", "opacity": 1, "fill_opacity": 1}}]})",
       "missing field `effects`"},
  };
  for (const auto &[text, error] : cases)
    EXPECT_THAT(read_json_text<LayerCompM>(text), HasErrorText(error)) << text;
}

// Uses two different prefixes to show that the path is built from whatever the caller passes, for
// a comp in the list as well as for the last document state.
TEST(FormatLayerCompRecords, NumberCheckPaths) {
  LayerCompM comp;
  // Four default states are made and only the last is given an appearance. The three in front have
  // none and pass, so the failure must be reported at index 3.
  comp.states.resize(4);
  comp.states[3].appearance = format::CompAppearanceM{};
  comp.states[3].appearance->opacity = NAN;
  EXPECT_EQ(check_at(comp, ".document.layer_comps[0]"),
            fails_at("document.layer_comps[0].states[3].appearance.opacity"));
  // The appearance's own opacity is checked before its effects, so it has to be finite again
  // before the path can lead down into the effect list.
  comp.states[3].appearance->opacity = 1;
  comp.states[3].appearance->effects.items = {
      doc::ColorOverlay{{true, color::BlendMode::Normal, INFINITY}, {}}};
  EXPECT_EQ(check_at(comp, ".document.last_document_state"),
            fails_at("document.last_document_state.states[3].appearance.effects.items[0]."
                     "ColorOverlay.common.opacity"));
}

} // namespace
