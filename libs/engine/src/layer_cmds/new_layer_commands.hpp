#pragma once
// New layers and groups: "layer.new.layer" (with its parameter reader, which the window's
// request check runs as well), "layer.new.group", the Background conversions, grouping the
// selected layers and dissolving a group. Each commits one named history step.

#include "engine/engine_error.hpp"

#include "color/blend_mode.hpp"
#include "doc/label_color.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace engine {
struct Engine;

struct NewLayerParams {
  std::optional<std::string> name;
  std::optional<float> neutral_grey; // the grey of "fillNeutral" for the mode
  float opacity = 1;
  bool clip_to_previous = false;
  bool below = false;
  doc::LabelColor label = doc::LabelColor::None;
  color::BlendMode mode = color::BlendMode::Normal;
};

[[nodiscard]] EngineResult<NewLayerParams> read_new_layer_params(const nlohmann::json &params);

// The grey a neutral fill takes in the mode, or none when the mode has no neutral colour.
std::optional<float> neutral_grey(color::BlendMode mode) noexcept;

// After a commit that added the layer: no redraw when the layer cannot change the composite.
void mark_neutral_new_layer(Engine &engine, std::uint64_t id);

} // namespace engine

namespace engine::layer_cmds {

EngineResult<nlohmann::json> new_layer(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> new_group(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> group_layers(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> ungroup_layers(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> layer_from_background(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> background_from_layer(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
