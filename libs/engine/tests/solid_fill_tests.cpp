// The Solid Color fill colour: the three parameter forms with their exact refusals, and
// "layer.fill.solidColor.set" on a document: the stored colour, the step and its undo, the
// unchanged colour that adds no step, the stale-dialog, target and lock refusals.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"
#include "engine/history.hpp"
#include "engine/solid_color_param.hpp"
#include "engine/undo.hpp"

#include "color/mode_conversion.hpp"

#include "layer_cmds/solid_fill_commands.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using color::Color;
using color::ColorMode;
using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Checks how a fill colour travels from a JSON parameter to the stored document. The parser tests
// call parse_color_param directly with a current colour and a document mode, since both can shape
// the result. The command tests build a SolidFillSession, send parameters through the catalogue,
// then read the colour, history and state back from the active entry. States are held by shared
// pointer, so comparing two of them asks whether they are the same object, which is how the tests
// prove that undo is exact and that refusals leave the document alone.
constexpr const char *kSolidPrefix = "invalid parameters for `layer.fill.solidColor.set`: ";

// The parser puts this prefix on its own errors, even when called directly, so parser and command
// refusals can share this helper. Refusals without the prefix, such as those for locks or a
// missing active layer, are compared as plain text.
std::string solid_refusal(const char *message) { return std::string(kSolidPrefix) + message; }

// Stands in as the layer's current colour. Its alpha of 0.5 is given by none of the accepted
// inputs below, so a result with 0.5 shows that the alpha was inherited.
const Color half_red{ColorMode::Rgb, {1, 0, 0, 0}, 0.5f};

TEST(SolidColorParam, ReadsTextArrayAndStoredForms) {
  struct Case {
    json value;
    Color expected;
  };
  // A hex pair becomes its byte value divided by 255, so 80 is 128 / 255, about 0.502. That is
  // close to the inherited 0.5 but not equal to it, which keeps the two alpha sources apart.
  const float orange_g = 128.0f / 255.0f;
  // Six digits or three numbers leave alpha to the current colour; eight digits or a fourth number
  // set it, and an explicit 0 counts as given. Integers and fractions mix freely in an array. A
  // stored mode may be a plain name or an object with the name as its key and null as its value.
  const Case cases[] = {
      {"#ff8000", {ColorMode::Rgb, {1, orange_g, 0, 0}, 0.5f}},
      {"ff8000", {ColorMode::Rgb, {1, orange_g, 0, 0}, 0.5f}},
      {"#FF8000", {ColorMode::Rgb, {1, orange_g, 0, 0}, 0.5f}},
      {"#ff800080", {ColorMode::Rgb, {1, orange_g, 0, 0}, 128.0f / 255.0f}},
      {{1, 0, 0}, {ColorMode::Rgb, {1, 0, 0, 0}, 0.5f}},
      {{0, 1, 0, 0}, {ColorMode::Rgb, {0, 1, 0, 0}, 0.0f}},
      {{0.25, 0.5, 1.0, 1}, {ColorMode::Rgb, {0.25f, 0.5f, 1, 0}, 1.0f}},
      {json::parse(R"({"mode": "Lab", "c": [0.5, 0.25, 0.75, 0], "alpha": 1})"),
       {ColorMode::Lab, {0.5f, 0.25f, 0.75f, 0}, 1.0f}},
      {json::parse(R"({"mode": {"Cmyk": null}, "c": [0, 1, 0, 0.5], "alpha": 0.25})"),
       {ColorMode::Cmyk, {0, 1, 0, 0.5f}, 0.25f}},
  };
  for (const Case &c : cases)
    EXPECT_THAT(engine::parse_color_param(c.value, half_red, ColorMode::Rgb), HasValue(c.expected))
        << c.value.dump();
}

TEST(SolidColorParam, RefusesWithExactTexts) {
  // The cases also pin the order of the checks. One leading # is dropped, so "##ff8000" still has
  // seven characters and fails on length. Length counts bytes: the two-byte accented letter makes
  // six with its four neighbours, so that text gets as far as the digit check. Colour digits are
  // checked before alpha digits, so "#gg0000zz" reports the colour. In the stored form 1e39 is a
  // valid double but exceeds the float range of about 3.4e38, so it is refused as not finite.
  const std::pair<json, const char *> refusals[] = {
      {"", "color must be #rrggbb or #rrggbbaa"},
      {"##ff8000", "color must be #rrggbb or #rrggbbaa"},
      {"#ff80", "color must be #rrggbb or #rrggbbaa"},
      {"#ff80001", "color must be #rrggbb or #rrggbbaa"},
      {"#gg0000", "invalid hexadecimal color"},
      {"ff\xc3\xa9"
       "00",
       "invalid hexadecimal color"},
      {"#ff0000zz", "invalid alpha"},
      {"#gg0000zz", "invalid hexadecimal color"},
      {{1, 0}, "color must be hexadecimal RGB, [r,g,b,a?], or a stored Color"},
      {{1, 0, 0, 1, 1}, "color must be hexadecimal RGB, [r,g,b,a?], or a stored Color"},
      {{1.5, 0, 0}, "RGB components must be finite numbers within 0..1"},
      {{"1", 0, 0}, "RGB components must be finite numbers within 0..1"},
      {{0, -0.1, 0}, "RGB components must be finite numbers within 0..1"},
      {{0, 0, 0, 2}, "alpha must be a finite number within 0..1"},
      {{0, 0, 0, nullptr}, "alpha must be a finite number within 0..1"},
      {nullptr, "color must be hexadecimal RGB, [r,g,b,a?], or a stored Color"},
      {true, "color must be hexadecimal RGB, [r,g,b,a?], or a stored Color"},
      {0.5, "color must be hexadecimal RGB, [r,g,b,a?], or a stored Color"},
      {json::parse(R"({"mode": "rgb", "c": [1, 0, 0, 0], "alpha": 1})"), "invalid stored Color"},
      {json::parse(R"({"mode": "Rgb", "c": [1, 0, 0], "alpha": 1})"), "invalid stored Color"},
      {json::object(), "invalid stored Color"},
      {json::parse(R"({"mode": "Rgb", "c": [1, 0, 0, 0], "alpha": 1.5})"),
       "color must be finite and alpha within 0..1"},
      {json::parse(R"({"mode": "Rgb", "c": [1e39, 0, 0, 0], "alpha": 1})"),
       "color must be finite and alpha within 0..1"},
  };
  for (const auto &[value, message] : refusals)
    EXPECT_THAT(engine::parse_color_param(value, half_red, ColorMode::Rgb),
                HasErrorText(solid_refusal(message)))
        << value.dump();
}

TEST(SolidColorParam, TextAndArraysTakeTheDocumentModeButAStoredColourKeepsItsOwn) {
  // Red is converted to a single grey channel because the document mode is Grayscale, while the
  // alpha still comes from half_red.
  const auto grey = engine::parse_color_param("#ff0000", half_red, ColorMode::Grayscale);
  ASSERT_THAT(grey, HasValue());
  EXPECT_EQ(grey->mode, ColorMode::Grayscale);
  EXPECT_FLOAT_EQ(grey->c[0], color::rgb_to_grey(1, 0, 0));
  EXPECT_EQ(grey->alpha, 0.5f);
  // The same red in stored form passes through unconverted, although the document mode is
  // Grayscale here too.
  const auto stored =
      engine::parse_color_param(json::parse(R"({"mode": "Rgb", "c": [1, 0, 0, 0], "alpha": 1})"),
                                half_red, ColorMode::Grayscale);
  EXPECT_THAT(stored, HasValue(Color{ColorMode::Rgb, {1, 0, 0, 0}, 1}));
}

// A pixel layer, a red Solid Color fill layer (active) and a gradient fill layer.
struct SolidFillSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  std::uint64_t pixels = 0, solid = 0, gradient = 0;

  // The locks go on the solid fill layer only, and the second argument sets its starting colour,
  // which matters to tests that depend on the current alpha.
  explicit SolidFillSession(doc::Locks locks = {}, Color red = {ColorMode::Rgb, {1, 0, 0, 0}, 1}) {
    doc::Document document = engine_test::small_document(8, 8, 1);
    doc::Layer fill = doc::new_layer("Color Fill 1", doc::FillContent{doc::SolidFill{red}});
    fill.locks = locks;
    document.layers.push_back(std::move(fill));
    document.layers.push_back(
        doc::new_layer("Gradient Fill 1", doc::FillContent{doc::GradientFill{}}));
    // The ids are read before the document is moved into the engine; afterwards the local document
    // can no longer be relied on.
    pixels = document.layers[0].id;
    solid = document.layers[1].id;
    gradient = document.layers[2].id;
    engine::add_document(engine, std::move(document));
    // Makes the solid fill the target of every command that names no layer.
    engine::active_entry(engine)->active_layer = solid;
  }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  // Looks the layer up in the current state on each call, so it follows undo and redo. It expects
  // the layer to exist and to hold a solid fill: the pointer isn't checked, and std::get throws on
  // another kind of content.
  Color stored() {
    const doc::Layer *layer = doc::find_layer_by_id(entry().state->layers, solid);
    return std::get<doc::SolidFill>(std::get<doc::FillContent>(layer->content).fill).color;
  }
  std::vector<std::string> steps() { return engine::history_list(entry().history); }
  engine::EngineResult<json> run(json params) {
    return engine::execute_and_wait(engine, "layer.fill.solidColor.set", std::move(params));
  }
};

TEST(SolidColorSet, StoresTheColourAsOneStepThatUndoesExactly) {
  SolidFillSession s;
  // Keeping the pointer also keeps the old state alive, so a later match can't come from a new
  // object at a reused address.
  const engine::DocState before = s.entry().state;
  // Neither a layer nor an alpha is given: the reply names the active layer, and the alpha of 1 is
  // carried over from the red fill.
  EXPECT_THAT(s.run({{"color", "#00ff00"}}),
              HasValue(json{{"layer", s.solid},
                            {"color", json::parse(R"({"mode":"Rgb","c":[0,1,0,0],"alpha":1})")}}));
  EXPECT_EQ(s.stored(), (Color{ColorMode::Rgb, {0, 1, 0, 0}, 1}));
  EXPECT_EQ(s.steps().back(), "Solid Color");
  const engine::DocState after = s.entry().state;

  ASSERT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.entry().state, before);
  EXPECT_EQ(s.stored(), (Color{ColorMode::Rgb, {1, 0, 0, 0}, 1}));
  ASSERT_TRUE(engine::redo(s.engine));
  EXPECT_EQ(s.entry().state, after);
  EXPECT_EQ(s.stored(), (Color{ColorMode::Rgb, {0, 1, 0, 0}, 1}));
}

TEST(SolidColorSet, NamedLayerAndStoredColourKeepTheirMode) {
  SolidFillSession s;
  // With the pixel layer active, the command can succeed only if the named layer takes precedence.
  s.entry().active_layer = s.pixels;
  const json lab = json::parse(R"({"mode": "Lab", "c": [0.5, 0.5, 0.5, 0], "alpha": 0.25})");
  // Naming the document is accepted here because the id is that of the active one.
  const auto result =
      s.run({{"layer", s.solid}, {"document", s.entry().state->id}, {"color", lab}});
  ASSERT_THAT(result, HasValue());
  EXPECT_EQ((*result)["color"]["mode"], "Lab");
  EXPECT_EQ(s.stored(), (Color{ColorMode::Lab, {0.5f, 0.5f, 0.5f, 0}, 0.25f}));
}

TEST(SolidColorSet, TheSameColourAddsNoStepEvenOnALockedLayer) {
  doc::Locks all;
  // This lock would refuse a real change, so success below shows that the equal colour is
  // recognised before the locks are consulted.
  all.all = true;
  SolidFillSession s(all);
  const std::size_t steps = s.steps().size();
  const engine::DocState before = s.entry().state;
  const json red = json::parse(R"({"mode":"Rgb","c":[1,0,0,0],"alpha":1})");
  // Each form resolves to the stored red: the first two inherit its alpha of 1, the others state
  // it.
  for (const json &same : {json("#ff0000"), json{1, 0, 0}, json{1, 0, 0, 1}, red})
    EXPECT_THAT(s.run({{"color", same}}), HasValue(json{{"layer", s.solid}, {"color", red}}))
        << same.dump();
  EXPECT_EQ(s.steps().size(), steps);
  EXPECT_EQ(s.entry().state, before);
}

TEST(SolidColorSet, RefusesBadTargetsAndChangesNothing) {
  SolidFillSession s;
  const std::uint64_t this_document = s.entry().state->id;
  engine::add_document(s.engine, engine_test::small_document(8, 8, 1));
  // The first document is made active again so that the session's layer ids and entry() refer to
  // it.
  ASSERT_TRUE(engine::set_active_document(s.engine, 0));
  ASSERT_EQ(s.entry().state->id, this_document);
  const engine::DocState before = s.entry().state;
  const std::string not_solid = solid_refusal("the target must be a Solid Color Fill layer");
  const std::string bad_layer = solid_refusal("params must be an object and layer an unsigned id");
  // A layer id must be an unsigned JSON integer: 3.0 is refused although it is whole, and an
  // explicit null isn't treated as a missing layer. A document id of the wrong type gets the same
  // text as one that doesn't match.
  const std::pair<json, std::string> refusals[] = {
      {{{"layer", "3"}, {"color", "#000000"}}, bad_layer},
      {{{"layer", 3.0}, {"color", "#000000"}}, bad_layer},
      {{{"layer", -1}, {"color", "#000000"}}, bad_layer},
      {{{"layer", nullptr}, {"color", "#000000"}}, bad_layer},
      {{{"document", this_document + 1}, {"color", "#000000"}},
       solid_refusal("the target document is no longer active")},
      {{{"document", "1"}, {"color", "#000000"}},
       solid_refusal("the target document is no longer active")},
      {{{"layer", s.pixels}, {"color", "#000000"}}, not_solid},
      {{{"layer", s.gradient}, {"color", "#000000"}}, not_solid},
      {json::object(), solid_refusal("color is required")},
      {{{"color", "#ff00"}}, solid_refusal("color must be #rrggbb or #rrggbbaa")},
      {{{"color", {2, 0, 0}}}, solid_refusal("RGB components must be finite numbers within 0..1")},
  };
  for (const auto &[params, text] : refusals)
    EXPECT_THAT(s.run(params), HasErrorText(text)) << params.dump();
  // The command road adds the document's layer list to a missing layer.
  EXPECT_THAT(s.run({{"layer", 999999}, {"color", "#000000"}}),
              testing_support::HasErrorContaining("no such layer 999999"));
  // One check after the whole run is enough, because a stored change by any of the refused calls
  // would have replaced the state pointer.
  EXPECT_EQ(s.entry().state, before);
  EXPECT_TRUE(s.steps().empty() || s.steps().back() != "Solid Color");
}

TEST(SolidColorSet, ParamsThatAreNotAnObjectAreRefused) {
  SolidFillSession s;
  // These go straight to the command's function, so nothing the command road does to parameters
  // can affect the outcome.
  for (const json &params : {json::array(), json(nullptr), json("#ff0000")})
    EXPECT_THAT(engine::layer_cmds::set_solid_color_fill(s.engine, params),
                HasErrorText(solid_refusal("params must be an object and layer an unsigned id")))
        << params.dump();
}

TEST(SolidColorSet, WithoutALayerOrActiveLayerItSaysSo) {
  SolidFillSession s;
  // The session sets an active layer, so it has to be cleared to leave the command without a
  // target.
  s.entry().active_layer.reset();
  EXPECT_THAT(s.run({{"color", "#000000"}}), HasErrorText("no active layer"));
}

TEST(SolidColorSet, LocksRefuseAChangeAndTheTransparencyLockOnlyAnAlphaChange) {
  doc::Locks pixels;
  pixels.pixels = true;
  SolidFillSession locked(pixels);
  // The new blue inherits the alpha of 1, so it is the colour change alone that the pixel lock
  // refuses.
  EXPECT_THAT(locked.run({{"color", "#0000ff"}}),
              HasErrorText("Could not complete your request because the layer \"Color Fill 1\" "
                           "is locked"));

  doc::Locks transparency;
  transparency.transparency = true;
  SolidFillSession s(transparency, half_red);
  // The current alpha is 0.5, so 0.75 would change the transparency.
  EXPECT_THAT(s.run({{"color", {0, 0, 1, 0.75}}}),
              HasErrorText("the layer's transparency is locked"));
  // Without a fourth number the alpha stays at 0.5, and the transparency lock lets the new colour
  // through.
  EXPECT_THAT(s.run({{"color", {0, 0, 1}}}), HasValue());
  EXPECT_EQ(s.stored(), (Color{ColorMode::Rgb, {0, 0, 1, 0}, 0.5f}));
  // Giving an alpha is allowed when it equals the current one: the lock compares values, not
  // whether the parameter is present.
  EXPECT_THAT(s.run({{"color", {0, 1, 0, 0.5}}}), HasValue());
}

TEST(SolidColorSet, AGroupsLockCountsForTheLayerInside) {
  doc::Document document = engine_test::small_document(8, 8, 0);
  doc::GroupContent group;
  group.children.push_back(doc::new_layer(
      "Inner Fill", doc::FillContent{doc::SolidFill{{ColorMode::Rgb, {1, 1, 1, 0}, 1}}}));
  // The id is taken before the group is moved into its folder layer, and is needed because the
  // command must name the nested layer.
  const std::uint64_t inner = group.children[0].id;
  doc::Layer folder = doc::new_layer("Group 1", std::move(group));
  // Only the folder is locked; the inner fill has no lock of its own, yet the refusal names the
  // inner layer and not the group.
  folder.locks.all = true;
  document.layers.push_back(std::move(folder));
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  engine::add_document(engine, std::move(document));
  EXPECT_THAT(engine::execute_and_wait(engine, "layer.fill.solidColor.set",
                                       {{"layer", inner}, {"color", "#000000"}}),
              HasErrorText("Could not complete your request because the layer \"Inner Fill\" is "
                           "locked"));
}

} // namespace
