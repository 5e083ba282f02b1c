#include "engine_fixture.hpp"

#include "engine/layer_params.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

TEST(LayerParams, IdsNamesAndRefusals) {
  engine_test::EngineWithDocument s(2);
  const std::uint64_t bottom = s.entry().state->layers[0].id;
  EXPECT_THAT(engine::param_layer_by_id_or_name(s.engine, json{{"layer", "layer 1"}}),
              HasValue(std::optional(bottom)));
  EXPECT_THAT(engine::param_layer_by_id_or_name(s.engine, json{{"layer", 12345}}),
              HasValue(std::optional<std::uint64_t>(12345)));
  EXPECT_THAT(engine::param_layer_by_id_or_name(s.engine, json::object()),
              HasValue(std::optional<std::uint64_t>()));
  EXPECT_THAT(engine::param_layer_by_id_or_name(s.engine, json{{"layer", -2}}),
              HasErrorText("layer id -2 is not a non-negative integer"));
  EXPECT_THAT(engine::param_layer_by_id_or_name(s.engine, json{{"layer", json::array()}}),
              HasErrorText("`layer` must be an id or a name, not array"));
  EXPECT_THAT(engine::param_layer_by_id_or_name(s.engine, json{{"layer", "Sky"}}),
              testing_support::HasErrorContaining("no layer named \"Sky\"; the document's layers "
                                                  "are "));
}

TEST(LayerParams, GuiRequestCheckRunsNothing) {
  engine_test::EngineWithDocument s(2);
  EXPECT_THAT(engine::check_gui_command_request(s.engine, "nope", nullptr),
              HasErrorText("unknown command `nope`"));
  EXPECT_THAT(engine::check_gui_command_request(s.engine, "layer.probe", json{{"layer", 777}}),
              HasErrorText("invalid parameters for `layer.probe`: no layer 777"));
  EXPECT_THAT(
      engine::check_gui_command_request(s.engine, "layer.probe", json{{"layer", "Layer 1"}}),
      HasValue());
  EXPECT_THAT(engine::check_gui_command_request(s.engine, "test.paint", nullptr), HasValue());
  EXPECT_TRUE(s.entry().history.undo.empty());
}

} // namespace
