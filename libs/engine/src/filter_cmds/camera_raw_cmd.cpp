/*
 * Turns the parameters of the camera raw command into a checked settings record. The command entry
 * calls camera_raw_command_params, which works on its own copy: it first lends the document's
 * gamma, then parses, and last checks the curves. The curve check comes after parsing because it
 * reads all four curve keys from the finished record, not from the caller's input. The first step
 * that fails decides the error, and the engine is only read along the way.
 */
#include "filter_cmds/camera_raw_cmd.hpp"

#include "engine/camera_raw_params.hpp"
#include "engine/profile_conversion.hpp"

#include "algo/point_curves.hpp"
#include "cms/tone_curve.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <string_view>
#include <vector>

namespace engine::filter_cmds {
namespace {

using json = nlohmann::json;

constexpr std::string_view command_id = "filter.cameraRaw";
constexpr std::array<std::string_view, 4> curve_keys = {"pointCurve", "pointCurveRed",
                                                        "pointCurveGreen", "pointCurveBlue"};

// Identity counts as gamma 1.0, and a parametric curve counts only as function type 0, the plain
// power form whose sole parameter is the exponent. Any other curve gives none, even one whose
// shape comes close to a power law.
std::optional<double> pure_gamma(const cms::ToneCurve &curve) {
  if (const auto *gamma = std::get_if<cms::curve::Gamma>(&curve))
    return gamma->gamma;
  if (std::holds_alternative<cms::curve::Identity>(curve))
    return 1.0;
  if (const auto *parametric = std::get_if<cms::curve::Parametric>(&curve))
    if (parametric->function_type == 0)
      return parametric->params[0];
  return std::nullopt;
}

// The read record's curves as points; the reader has already checked their shapes.
std::array<std::vector<algo::CurvePoint>, curve_keys.size()> curve_points(const json &record) {
  std::array<std::vector<algo::CurvePoint>, curve_keys.size()> out;
  for (std::size_t i = 0; i < curve_keys.size(); ++i)
    for (const json &point : record.at(curve_keys[i]))
      out[i].push_back({point[0].get<float>(), point[1].get<float>()});
  return out;
}

// Pairs each curve's points with its key, index by index, and turns a refusal into InvalidParams.
// curve_points reads with at(), which throws on a missing key, so the record must come from the
// parser with all four keys present.
EngineResult<void> check_curves(const json &record) {
  const auto points = curve_points(record);
  std::array<algo::NamedPointCurve, curve_keys.size()> curves;
  for (std::size_t i = 0; i < curve_keys.size(); ++i)
    curves[i] = {curve_keys[i], points[i]};
  if (auto checked = algo::check_point_curves(curves); !checked)
    return std::unexpected(
        EngineError::invalid_params(std::string(command_id), std::move(checked.error())));
  return {};
}

} // namespace

std::optional<double> document_encoding_gamma(const Engine &engine) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry || !entry->state)
    return std::nullopt;
  const auto profile = document_profile(engine.color_settings, *entry->state);
  if (!profile || !profile->rgb_trc)
    return std::nullopt;
  // The first channel sets the reference and each channel must match it exactly: 2.2, 2.2, 1.8
  // gives none, since one number could not describe all three.
  const std::optional<double> gamma = pure_gamma((*profile->rgb_trc)[0]);
  for (const cms::ToneCurve &curve : *profile->rgb_trc)
    if (!gamma || pure_gamma(curve) != gamma)
      return std::nullopt;
  // The loop has already returned if the gamma was empty, so it can be dereferenced here.
  if (!std::isfinite(*gamma) || *gamma <= 0.0)
    return std::nullopt;
  return std::round(*gamma * 10000.0) / 10000.0;
}

// A gamma given by the caller wins, because the document is asked only when the key is absent.
// Params that are not an object skip this step and reach the parser unchanged, since adding a key
// to them would throw.
EngineResult<json> camera_raw_command_params(const Engine &engine, const json &params) {
  json given = params;
  if (given.is_object() && !given.contains("encodingGamma"))
    if (const auto gamma = document_encoding_gamma(engine))
      given["encodingGamma"] = *gamma;
  auto record = parse_camera_raw_params(command_id, given);
  if (!record)
    return record;
  if (auto checked = check_curves(*record); !checked)
    return std::unexpected(checked.error());
  return record;
}

EngineResult<json> filter_camera_raw(Engine &engine, const json &params) {
  // The command road passes null for a command run without parameters: all defaults.
  const json given = params.is_null() ? json::object() : params;
  if (auto record = camera_raw_command_params(engine, given); !record)
    return std::unexpected(record.error());
  return std::unexpected(EngineError::unavailable(std::string(command_id),
                                                  "this command is not part of this build yet"));
}

} // namespace engine::filter_cmds
