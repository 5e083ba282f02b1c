#include "tools_cmds/brush_steps.hpp"

#include "brush_cmds/current_brush.hpp"
#include "tools_cmds/set_brush.hpp"

#include "paint/brush.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

using nlohmann::json;

constexpr double kSizeFactor = 1.25;
constexpr double kMinStepSize = 1;
constexpr double kQuarters = 4;
constexpr double kMaxTurn = 360;

double brush_number(const Engine &engine, const char *key, double fallback) {
  const json &brush = current_brush(engine);
  const auto it = brush.find(key);
  return it != brush.end() && it->is_number() ? it->get<double>() : fallback;
}

EngineResult<json> set_brush_field(Engine &engine, const char *key, double value) {
  json field = std::isfinite(value) ? json(value) : json();
  return tools_set_brush(engine, json{{"brush", {{key, std::move(field)}}}});
}

} // namespace

EngineResult<json> step_brush_size(Engine &engine, bool increase) {
  const double size = brush_number(engine, "size", 20);
  const double stepped = increase ? std::max(std::round(size * kSizeFactor), size + 1)
                                  : std::min(std::round(size / kSizeFactor), size - 1);
  return set_brush_field(engine, "size",
                         std::clamp(stepped, kMinStepSize, double(paint::kMaxBrushSize)));
}

EngineResult<json> step_brush_hardness(Engine &engine, bool increase) {
  const double quarter = std::round(brush_number(engine, "hardness", 1) * kQuarters);
  const double stepped = std::clamp(quarter + (increase ? 1 : -1), 0.0, kQuarters);
  return set_brush_field(engine, "hardness", stepped / kQuarters);
}

EngineResult<json> rotate_brush(Engine &engine, const json &params) {
  const auto it = params.is_object() ? params.find("degrees") : params.end();
  const bool valid = params.is_object() && it != params.end() && it->is_number() &&
                     std::isfinite(it->get<double>()) && std::abs(it->get<double>()) <= kMaxTurn;
  if (!valid)
    return std::unexpected(
        invalid_params_error("tools.rotateBrush", "`degrees` must be a number from -360 to 360"));
  double angle = std::fmod(it->get<double>() + brush_number(engine, "angle", 0), kMaxTurn);
  if (angle < 0)
    angle += kMaxTurn;
  if (angle > kMaxTurn / 2)
    angle -= kMaxTurn;
  return set_brush_field(engine, "angle", angle);
}

EngineResult<json> tools_decrease_brush_size(Engine &engine, const json &) {
  return step_brush_size(engine, false);
}

EngineResult<json> tools_increase_brush_size(Engine &engine, const json &) {
  return step_brush_size(engine, true);
}

EngineResult<json> tools_decrease_brush_hardness(Engine &engine, const json &) {
  return step_brush_hardness(engine, false);
}

EngineResult<json> tools_increase_brush_hardness(Engine &engine, const json &) {
  return step_brush_hardness(engine, true);
}

} // namespace engine
