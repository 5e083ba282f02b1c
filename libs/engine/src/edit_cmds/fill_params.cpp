/*
 * Reads optional command parameters one at a time on a common pattern: look the key up, return the
 * default when there is nothing to read, refuse a wrong type with the offending JSON in the
 * message, else convert. Nothing is written, so callers may read in whatever order their errors
 * should take precedence.
 */
#include "edit_cmds/fill_params.hpp"

#include "engine/blend_mode_param.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace engine::edit_cmds {

using nlohmann::json;

const json *param_member(const json &params, const char *key) {
  // Any JSON value other than an object counts as having no members. The pointer returned below
  // refers into `params` and is valid only while that object lives unchanged.
  if (!params.is_object())
    return nullptr;
  const auto it = params.find(key);
  return it == params.end() || it->is_null() ? nullptr : &*it;
}

EngineResult<color::BlendMode> param_blend_mode(std::string_view command, const json &params,
                                                std::string_view label) {
  const json *mode = param_member(params, "mode");
  if (!mode)
    return color::BlendMode::Normal;
  if (!mode->is_string())
    return std::unexpected(invalid_params_error(
        std::string(command),
        fmt::format("{} must be a blend mode name, not {}", label, mode->dump())));
  const std::string &name = mode->get_ref<const std::string &>();
  const auto parsed = parse_blend_mode(name);
  if (!parsed || *parsed == color::BlendMode::PassThrough)
    return std::unexpected(
        invalid_params_error(std::string(command), fmt::format("unknown blend mode `{}`", name)));
  return *parsed;
}

EngineResult<float> param_opacity(std::string_view command, const json &params) {
  const json *opacity = param_member(params, "opacity");
  if (!opacity)
    return 1.0f;
  if (!opacity->is_number())
    return std::unexpected(invalid_params_error(
        std::string(command),
        fmt::format("`opacity` must be a number 0..100, not {}", opacity->dump())));
  // Numbers out of range are clamped rather than refused: 150 gives 1.0, -5 gives 0.0 and 25 gives
  // 0.25.
  return static_cast<float>(std::clamp(opacity->get<double>(), 0.0, 100.0) / 100.0);
}

EngineResult<bool> param_bool(std::string_view command, const json &params, const char *key,
                              bool fallback) {
  const json *value = param_member(params, key);
  if (!value)
    return fallback;
  if (!value->is_boolean())
    return std::unexpected(
        invalid_params_error(std::string(command), fmt::format("`{}` must be true or false, not {}",
                                                               key, value->dump())));
  return value->get<bool>();
}

} // namespace engine::edit_cmds
