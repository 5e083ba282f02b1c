// The quick fills through the catalogue: the parameters each one hands to "edit.fill" (colour
// at alpha 1, preserve transparency, opacity and contents dropped, mode and target kept), the
// hand-over to "type.setStyle" and "shape.edit" on type and shape layers (seen through
// recording stand-ins), availability, the refusals, and undo and redo.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"
#include "engine/undo.hpp"

#include "raster/region.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

using QuickBytes = std::array<int, 4>;

// What the stand-ins for "type.setStyle" and "shape.edit" were handed, by command id.
std::vector<std::pair<std::string, json>> &handed_over() {
  static std::vector<std::pair<std::string, json>> calls;
  return calls;
}

engine::CommandSpec recording_entry(const char *id) {
  engine::CommandSpec spec;
  spec.id = id;
  spec.title = id;
  spec.run = [name = std::string(id)](engine::Engine &,
                                      const json &params) -> engine::EngineResult<json> {
    handed_over().emplace_back(name, params);
    return json{{"recorded", name}};
  };
  return spec;
}

// The catalogue, optionally with recording stand-ins found before the real entries.
std::shared_ptr<const engine::CommandTable> quick_fill_table(bool stand_ins) {
  std::vector<engine::CommandSpec> entries;
  if (stand_ins) {
    entries.push_back(recording_entry("type.setStyle"));
    entries.push_back(recording_entry("shape.edit"));
  }
  for (engine::CommandSpec &spec : engine::build_catalogue())
    entries.push_back(std::move(spec));
  return engine::make_command_table(std::move(entries));
}

// A 4 x 4 document whose active pixel layer holds `under` everywhere; the foreground is half
// transparent red, the background half grey.
struct QuickFillSession {
  engine::Engine engine;
  std::uint64_t layer = 0;
  explicit QuickFillSession(std::array<float, 4> under = {0, 0, 1, 0.5f}, bool stand_ins = false)
      : engine(engine::engine_new(quick_fill_table(stand_ins))) {
    doc::Document document = engine_test::small_document(4, 4);
    layer = document.layers[0].id;
    raster::fill_rect(engine_test::surface_of(document.layers[0]), {0, 0, 4, 4},
                      std::vector<float>(under.begin(), under.end()));
    engine::add_document(engine, std::move(document));
    engine.foreground = {1, 0, 0, 0.5f};
    engine.background = {0.5f, 0.5f, 0.5f, 1};
  }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  QuickBytes at(int x, int y) {
    const doc::Layer &top = *doc::find_layer_by_id(entry().state->layers, layer);
    std::vector<float> values(4);
    raster::read_pixel_f32(engine_test::surface_of(top), x, y, values);
    QuickBytes out{};
    for (std::size_t i = 0; i < 4; ++i)
      out[i] = static_cast<int>(std::lround(values[i] * 255));
    return out;
  }
  // Makes the active layer a new top layer of the given content.
  void add_active(doc::LayerContent content) {
    doc::Document document = *entry().state;
    document.layers.push_back(doc::new_layer("Vector", std::move(content)));
    layer = document.layers.back().id;
    entry().state = std::make_shared<const doc::Document>(std::move(document));
    entry().active_layer = layer;
    entry().selected_layers = {layer};
  }
};

TEST(QuickFill, EachCommandFillsWithItsColourAndPreserveRule) {
  struct Case {
    const char *command;
    json params;
    QuickBytes pixel;
  };
  const Case cases[] = {
      // The half-transparent foreground fills at alpha 1.
      {"edit.fillForeground", json::object(), {255, 0, 0, 255}},
      {"edit.fillBackground", nullptr, {128, 128, 128, 255}},
      // Preserve transparency keeps the layer's alpha of 128.
      {"edit.fillForegroundPreserve", json::object(), {255, 0, 0, 128}},
      // The opacity and contents given are dropped: full strength, the engine colour.
      {"edit.fillBackgroundPreserve",
       {{"opacity", 50}, {"contents", "white"}, {"color", "#00ff00"}},
       {128, 128, 128, 128}},
      // The mode passes through: grey over half-transparent blue, half of it multiplied.
      {"edit.fillBackground", {{"mode", "multiply"}}, {63, 63, 128, 255}},
  };
  for (const Case &c : cases) {
    QuickFillSession s;
    EXPECT_THAT(engine::execute_and_wait(s.engine, c.command, c.params),
                HasValue(json{{"contents", "color"}}))
        << c.command << " " << c.params;
    EXPECT_EQ(s.at(1, 2), c.pixel) << c.command << " " << c.params;
    EXPECT_EQ(s.entry().history.current_name, "Fill") << c.command;
  }
}

TEST(QuickFill, FillFromHistoryTakesTheOldestStateAndUndoRedoGiveTheSameStates) {
  QuickFillSession s;
  ASSERT_THAT(engine::execute_and_wait(s.engine, "edit.fill", {{"contents", "white"}}), HasValue());
  const auto white = s.entry().state;
  ASSERT_THAT(engine::execute_and_wait(s.engine, "edit.fillHistory",
                                       {{"contents", "white"}, {"pattern", "x"}}),
              HasValue(json{{"contents", "history"}}));
  EXPECT_EQ(s.at(0, 0), (QuickBytes{0, 0, 255, 128}));
  const QuickBytes restored = s.at(3, 3);
  ASSERT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.entry().state, white);
  ASSERT_TRUE(engine::redo(s.engine));
  EXPECT_EQ(s.at(3, 3), restored);
}

// The command road refuses such parameters first; the handlers refuse them too when they are
// called directly, as other commands do.
TEST(QuickFill, ParametersThatAreNoObjectAreRefusedUnderTheirOwnId) {
  for (const char *command : {"edit.fillHistory", "edit.fillForeground", "edit.fillBackground"}) {
    QuickFillSession s;
    const engine::CommandSpec *spec = s.engine.commands->find(command);
    ASSERT_TRUE(spec && spec->run) << command;
    EXPECT_THAT(
        spec->run(s.engine, "state"),
        HasErrorText(fmt::format("invalid parameters for `{}`: expected an object", command)));
    EXPECT_EQ(s.entry().history.undo.size(), 0u) << command;
  }
}

TEST(QuickFill, TypeAndShapeLayersAreRecolouredThroughTheirCommands) {
  QuickFillSession type({0, 0, 1, 0.5f}, true);
  type.add_active(doc::TextContent{});
  handed_over().clear();
  ASSERT_THAT(engine::execute_and_wait(type.engine, "edit.fillForeground", json::object()),
              HasValue(json{{"recorded", "type.setStyle"}}));
  ASSERT_EQ(handed_over().size(), 1u);
  EXPECT_EQ(handed_over()[0].second, (json{{"layer", type.layer}, {"color", {1.0, 0.0, 0.0, 1}}}));

  QuickFillSession shape({0, 0, 1, 0.5f}, true);
  shape.add_active(doc::ShapeContent{});
  handed_over().clear();
  ASSERT_THAT(engine::execute_and_wait(shape.engine, "edit.fillForeground", json::object()),
              HasValue(json{{"recorded", "shape.edit"}}));
  ASSERT_THAT(engine::execute_and_wait(shape.engine, "edit.fillBackground", json::object()),
              HasValue());
  ASSERT_EQ(handed_over().size(), 2u);
  // Alpha 0.5 becomes a fourth pair, 0x80; the opaque background has none.
  EXPECT_EQ(handed_over()[0].second, (json{{"layer", shape.layer}, {"fill", "#ff000080"}}));
  EXPECT_EQ(handed_over()[1].second, (json{{"layer", shape.layer}, {"fill", "#808080"}}));
}

TEST(QuickFill, VectorLayersKeepTheCommandsAvailableAndTheirRefusalsStand) {
  QuickFillSession s;
  s.add_active(doc::TextContent{});
  EXPECT_TRUE(engine::check_command(s.engine, "edit.fillForeground", nullptr).has_value());
  EXPECT_FALSE(engine::check_command(s.engine, "edit.fill", nullptr).has_value());
  EXPECT_FALSE(engine::check_command(s.engine, "edit.fillHistory", nullptr).has_value());
  // No "type.setStyle" handler in this build.
  EXPECT_THAT(engine::execute_and_wait(s.engine, "edit.fillForeground", json::object()),
              HasErrorText("type.setStyle is unavailable"));
  // A mask target goes to Fill, which needs the mask.
  EXPECT_THAT(engine::execute_and_wait(s.engine, "edit.fillForeground", {{"target", "mask"}}),
              HasErrorText("command `edit.fillForeground` is not available right now: the "
                           "active layer has no layer mask"));
  {
    doc::Document document = *s.entry().state;
    doc::layer_by_index_path(document, s.layer)->locks.all = true;
    s.entry().state = std::make_shared<const doc::Document>(std::move(document));
  }
  EXPECT_THAT(engine::execute_and_wait(s.engine, "edit.fillBackground", json::object()),
              HasErrorText("Could not complete your request because the layer \"Vector\" is "
                           "locked"));

  QuickFillSession shape;
  shape.add_active(doc::ShapeContent{});
  EXPECT_THAT(engine::execute_and_wait(shape.engine, "edit.fillBackgroundPreserve", nullptr),
              HasErrorText("shape.edit is unavailable"));
}

TEST(QuickFill, AMaskTargetOnATypeLayerFillsTheMaskThroughFill) {
  QuickFillSession s;
  s.add_active(doc::TextContent{});
  {
    doc::Document document = *s.entry().state;
    doc::Mask mask;
    mask.surface = raster::new_surface(engine_test::rgba8_grey());
    doc::layer_by_index_path(document, s.layer)->mask = std::move(mask);
    s.entry().state = std::make_shared<const doc::Document>(std::move(document));
  }
  ASSERT_THAT(engine::execute_and_wait(s.engine, "edit.fillBackground", {{"target", "mask"}}),
              HasValue(json{{"contents", "color"}}));
  const doc::Layer &layer = *doc::find_layer_by_id(s.entry().state->layers, s.layer);
  std::vector<float> value(1);
  raster::read_pixel_f32(layer.mask->surface, 2, 2, value);
  // The background's luma, 0.5 grey.
  EXPECT_EQ(std::lround(value[0] * 255), 128);
}

TEST(QuickFill, WithoutFillInTheTableTheyAreUnavailable) {
  std::vector<engine::CommandSpec> entries;
  for (engine::CommandSpec &spec : engine::build_catalogue())
    if (spec.id != "edit.fill")
      entries.push_back(std::move(spec));
  engine::Engine engine = engine::engine_new(engine::make_command_table(std::move(entries)));
  engine::add_document(engine, engine_test::small_document(4, 4));
  EXPECT_EQ(engine::check_command(engine, "edit.fillHistory", nullptr),
            engine::CheckResult(std::unexpected(std::string("Fill is unavailable"))));
  EXPECT_EQ(engine::check_command(engine, "edit.fillForeground", nullptr),
            engine::CheckResult(std::unexpected(std::string("Fill is unavailable"))));
}

} // namespace
