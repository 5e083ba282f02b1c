/*
 * Checks the rules that turn a dialog's JSON form into a width, a body, field values and messages.
 * The tests pass literal values to free functions and compare what comes back, so no frame is
 * drawn, and they share no state and can run in any order. Where the expected text is a translated
 * caption or error, the test holds a LanguageScope for its whole length, because the comparison is
 * with the English wording.
 */
#include "editor_ui/dialog_bodies.hpp"
#include "editor_ui/dialog_forms.hpp"
#include "editor_ui/language.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ui {
namespace {

using nlohmann::json;

// Takes the input by value and overwrites its kind, viewport width and area width, so a caller can
// only vary the other members, such as fill_available. The one form serves as both form arguments
// of dialog_width.
DialogWidth width_of(DialogKind kind, const json &form, DialogWidthInput in = {}) {
  in.kind = kind;
  in.viewport_width = 1200;
  in.area_width = 900;
  return dialog_width(in, form, form);
}

TEST(DialogWidth, KindAndFormRules) {
  struct Case {
    DialogKind kind;
    json form;
    float min, max;
  };
  // Equal bounds pin the width. The systemInfo key takes About from its fixed 700 back to the 380
  // to 440 range of a plain form.
  const Case cases[] = {
      {DialogKind::Form, json::object(), 380, 440},
      {DialogKind::Message, json::object(), 380, 440},
      {DialogKind::NewDocument, json::object(), 800, 800},
      {DialogKind::About, json::object(), 700, 700},
      {DialogKind::About, {{"systemInfo", true}}, 380, 440},
      {DialogKind::LayerStyle, json::object(), 380, 600},
      {DialogKind::Form, {{"__compact", true}}, 0, 260},
      {DialogKind::Form, {{"__adjust", "curves"}}, 300, 300},
      {DialogKind::Form, {{"__colorPicker", true}}, 380, 600},
      {DialogKind::Form, {{"__web", true}}, 900, 900},
      {DialogKind::Form, {{"__print", true}}, 720, 720},
      {DialogKind::Form, {{"__duplicateLayer", true}}, 360, 360},
      {DialogKind::Form, {{"__prefsui", "shortcuts"}}, 460, 720},
      {DialogKind::Form, {{"__prefsui", "prefs"}}, 460, 1152},
      {DialogKind::Form, {{"__prefsui", "general"}}, 460, 460},
  };
  for (const Case &c : cases) {
    const DialogWidth w = width_of(c.kind, c.form);
    EXPECT_EQ(w.min_width, c.min) << c.form.dump();
    EXPECT_EQ(w.max_width, c.max) << c.form.dump();
  }
  // Filling lifts the plain form's maximum from 440 to the area width of 900 set in width_of, and
  // the area height becomes the minimum height.
  DialogWidthInput fill;
  fill.fill_available = true;
  fill.area_height = 500;
  EXPECT_EQ(width_of(DialogKind::Form, json::object(), fill).max_width, 900);
  EXPECT_EQ(width_of(DialogKind::Form, json::object(), fill).min_height, 500);
  // The fixed width beats the form's own key, which alone would give 360.
  DialogWidthInput fixed;
  fixed.fixed_488 = true;
  EXPECT_EQ(width_of(DialogKind::Form, {{"__duplicateLayer", true}}, fixed).min_width, 488);
}

TEST(DialogBody, FormKeysChooseTheBodyInTableOrder) {
  // Forms with two matching keys pin the precedence: guide layout before fill, fill before stroke.
  // The order written in a literal has no effect, since a json object sorts its keys. Both filter
  // rows carry __filter, so there the command text decides.
  const std::pair<json, FormBody> cases[] = {
      {{{"__fill", true}, {"__stroke", true}}, FormBody::Fill},
      {{{"__stroke", true}}, FormBody::Stroke},
      {{{"__guideLayout", 1}, {"__fill", true}}, FormBody::GuideLayout},
      {{{"__newLayer", true}}, FormBody::NewLayer},
      {{{"__rasterize", true}}, FormBody::Rasterize},
      {{{"__cropPresetDelete", true}}, FormBody::CropPreset},
      {{{"__print", true}}, FormBody::WebOrPrint},
      {{{"__command", "filter.blurGallery.irisBlur"}, {"__filter", true}}, FormBody::BlurGallery},
      {{{"__command", "filter.blur.gaussianBlur"}, {"__filter", true}}, FormBody::Filter},
      {{{"__newGuide", true}, {"__form", true}}, FormBody::NewGuide},
      {{{"__form", true}}, FormBody::GenericForm},
      {{{"plain", 1}}, FormBody::None},
  };
  for (const auto &[form, body] : cases)
    EXPECT_EQ(select_form_body(form), body) << form.dump();
  EXPECT_TRUE(is_refine_edge_command({{"__command", "select.refineEdge"}}));
  // The command must match exactly; a trailing space is enough to fail.
  EXPECT_FALSE(is_refine_edge_command({{"__command", "select.refineEdge "}}));
  EXPECT_TRUE(is_insert_stop_dialog({{"__insertStop", nullptr}})); // any value counts
}

TEST(DialogBody, TabCyclingWrapsBothWays) {
  const std::vector<unsigned> stops = {11, 22, 33};
  EXPECT_EQ(tab_cycle_target(stops, 22u, 1), 33u);
  EXPECT_EQ(tab_cycle_target(stops, 33u, 1), 11u);
  EXPECT_EQ(tab_cycle_target(stops, 11u, -1), 33u);
  // With no current stop, or one not in the list such as 99, a forward step lands on the first
  // stop and a backward step on the last.
  EXPECT_EQ(tab_cycle_target(stops, std::nullopt, 1), 11u);
  EXPECT_EQ(tab_cycle_target(stops, 99u, -1), 33u);
  // A zero step or an empty list gives no target.
  EXPECT_EQ(tab_cycle_target(stops, 22u, 0), std::nullopt);
  EXPECT_EQ(tab_cycle_target({}, 22u, 1), std::nullopt);
}

TEST(DialogFields, NewGuideDefaultsAndColourKeys) {
  // An unlisted colour and an orientation that is not text both fall back to the defaults.
  const NewGuideForm f = read_new_guide_form({{"color", "red"}, {"orientation", 5}});
  EXPECT_EQ(f.color, "cyan");
  EXPECT_EQ(f.orientation, "horizontal");
  EXPECT_EQ(f.position, "");
  EXPECT_EQ(read_new_guide_form({{"color", "lightBlue"}}).color, "lightBlue");
  // Reading and writing back repairs the form: the number 5 is replaced and the absent keys are
  // added.
  json form = {{"orientation", 5}};
  write_new_guide_form(form, read_new_guide_form(form));
  EXPECT_EQ(form, (json{{"orientation", "horizontal"}, {"position", ""}, {"color", "cyan"}}));
}

TEST(DialogFields, NumbersStrokeAndPatternFill) {
  EXPECT_EQ(form_number({{"w", 2}}, "w", 1), 2);
  EXPECT_EQ(form_number({{"w", 2.5}}, "w", 1), 2.5);
  // Text is not parsed as a number, so the fallback 1 comes back.
  EXPECT_EQ(form_number({{"w", "2"}}, "w", 1), 1);
  EXPECT_EQ(stroke_width_to_store(2.6), 3);
  // NaN and infinity give nothing to store; infinity is not clamped to the upper limit, although
  // 5000 is.
  EXPECT_EQ(stroke_width_to_store(std::nan("")), std::nullopt);
  EXPECT_EQ(clamped_to_store(5000, 1, 1000), 1000);
  EXPECT_EQ(clamped_to_store(-200, -180, 180), -180);
  EXPECT_EQ(clamped_to_store(INFINITY, 1, 1000), std::nullopt);
  EXPECT_EQ(stroke_location({{"location", 3}}), "center");
  EXPECT_EQ(stroke_location({{"location", "outside"}}), "outside");
  EXPECT_EQ(stroke_location(json::object()), "center");
}

TEST(DialogFields, NewLayerNeutralFill) {
  const LanguageScope english_only(english());
  EXPECT_TRUE(has_neutral_fill("Overlay"));
  EXPECT_TRUE(has_neutral_fill("Divide"));
  EXPECT_FALSE(has_neutral_fill("Hue"));
  EXPECT_FALSE(has_neutral_fill("HardMix"));
  // An unknown mode name gets the same answer as a mode without a neutral colour.
  EXPECT_FALSE(has_neutral_fill("Bogus"));
  EXPECT_EQ(neutral_fill_caption("Overlay"), "Fill with Overlay-neutral color (50% gray)");
  EXPECT_EQ(neutral_fill_caption("ColorBurn"), "Fill with Color Burn-neutral color (white)");
  EXPECT_EQ(neutral_fill_caption("Screen"), "Fill with Screen-neutral color (black)");
  EXPECT_EQ(neutral_fill_caption("Hue"), "(No neutral color exists for Hue mode.)");
}

TEST(DialogFields, DuplicateLayerDestination) {
  EXPECT_EQ(duplicate_destination_text({{"destination", 2}}), "2");
  // A floating-point value keeps its decimal part in the text, while a negative number or a
  // boolean becomes empty text.
  EXPECT_EQ(duplicate_destination_text({{"destination", 2.0}}), "2.0");
  EXPECT_EQ(duplicate_destination_text({{"destination", "new"}}), "new");
  EXPECT_EQ(duplicate_destination_text({{"destination", -1}}), "");
  EXPECT_EQ(duplicate_destination_text({{"destination", true}}), "");
  EXPECT_EQ(duplicate_destination_value("+1"), json(1));
  EXPECT_EQ(duplicate_destination_value("new"), json("new"));
  // The last entry has 23 digits, more than a 64-bit integer can hold.
  for (const char *bad : {"-1", "", "+", "-", "1x", "99999999999999999999999"})
    EXPECT_EQ(duplicate_destination_value(bad), std::nullopt) << bad;
}

TEST(DialogFields, PromptsAndPresets) {
  const LanguageScope english_only(english());
  EXPECT_EQ(rasterize_message(json::object()), "This layer must be rasterized before proceeding.");
  EXPECT_EQ(rasterize_message({{"message", "Rasterize the type layer?"}}),
            "Rasterize the type layer?");
  json stop = json::object();
  // An empty form gains both keys, so message and allowContinue are present afterwards.
  normalise_insert_stop_form(stop);
  EXPECT_EQ(stop, (json{{"message", ""}, {"allowContinue", false}}));
  const std::vector<std::string> taken = {"Soft Round"};
  // The name is trimmed before it is checked: blanks alone count as no name, and padding does not
  // hide a clash with a taken one.
  EXPECT_EQ(brush_preset_name_error({{"name", "   "}}, taken), "Enter a name for the brush preset");
  EXPECT_EQ(brush_preset_name_error({{"name", " Soft Round "}}, taken),
            "A brush preset with this name already exists");
  EXPECT_EQ(brush_preset_name_error({{"name", "Hard Round"}}, taken), std::nullopt);
}

} // namespace
} // namespace ui
