/*
 * Applies partial brush settings to a base record and checks the ranges of a finished one. In
 * brush_from_params the bitmaps that the patch leaves alone are set aside, the rest is merged as
 * JSON and read back, and the bitmaps are then returned. Range checks are separate: a merged
 * record has not been through validate_brush_record.
 */
#include "brush_cmds/brush_merge.hpp"

#include "paint/brush.hpp"
#include "settings/brush_settings.hpp"
#include "settings/json_error.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace engine {
namespace {

using nlohmann::json;

constexpr float kMaxScatter = 10;

// A section of the patch that leaves out `key`: absent, or an object without it. A section
// that is not an object leaves the base's value in the merge.
bool leaves_out(const json &patch, const char *section, const char *key) {
  const auto it = patch.find(section);
  return it == patch.end() || (it->is_object() && !it->contains(key));
}

// The bitmaps a brush holds, set aside during a merge so that they never pass through it.
struct SetAside {
  std::optional<json> tip;
  std::optional<json> dual_tip;
  std::optional<json> pattern;
};

// Swaps each bitmap the patch does not mention for a small valid value, so the record can still be
// converted and read. A bitmap the patch does mention stays, since the merge has to work on it.
SetAside set_aside(json &brush, const json &patch) {
  SetAside kept;
  // A patch that is not an object is rejected later by brush_from_params, so nothing needs setting
  // aside.
  if (!patch.is_object())
    return kept;
  if (!patch.contains("tip"))
    kept.tip = std::exchange(brush["tip"], "round");
  if (leaves_out(patch, "dualBrush", "tip"))
    kept.dual_tip = std::exchange(brush["dualBrush"]["tip"], "round");
  if (leaves_out(patch, "texture", "pattern"))
    kept.pattern = std::exchange(brush["texture"]["pattern"], blank_brush_pattern());
  return kept;
}

// Only the bitmaps that were set aside are written; an empty one means that the merge result
// stands.
void put_back(json &brush, SetAside kept) {
  if (kept.tip)
    brush["tip"] = std::move(*kept.tip);
  if (kept.dual_tip)
    brush["dualBrush"]["tip"] = std::move(*kept.dual_tip);
  if (kept.pattern)
    brush["texture"]["pattern"] = std::move(*kept.pattern);
}

// A missing or non-numeric value becomes NaN, which the callers' range tests then turn down.
double number_at(const json &object, const char *key) {
  const auto it = object.is_object() ? object.find(key) : object.end();
  return it != object.end() && it->is_number() ? it->get<double>()
                                               : std::numeric_limits<double>::quiet_NaN();
}

bool flag_at(const json &object, const char *key) {
  const auto it = object.is_object() ? object.find(key) : object.end();
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Returns a shared null when the section is absent, so lookups can be chained without testing each
// level.
const json &section(const json &brush, const char *key) {
  static const json none;
  const auto it = brush.is_object() ? brush.find(key) : brush.end();
  return it == brush.end() ? none : *it;
}

// Both ends are included, and NaN fails both comparisons, so a missing amount is out of range.
bool in_scatter_range(double amount) { return amount >= 0 && amount <= kMaxScatter; }

EngineError check_failed(std::string_view command, std::string message) {
  return invalid_params_error(std::string(command), std::move(message));
}

} // namespace

const json &blank_brush_pattern() {
  static const json pattern = {{"procedural", {{"style", "paper"}, {"size", 128}, {"seed", 1}}}};
  return pattern;
}

void merge_json(json &target, const json &patch) {
  if (!target.is_object() || !patch.is_object()) {
    target = patch;
    return;
  }
  // Two one-key objects with different keys are taken as alternative forms, so the patch replaces
  // the target: "procedural" over "sampled" leaves only "procedural". A target holding a single
  // ordinary field would lose it the same way, so pass whole records.
  if (target.size() == 1 && patch.size() == 1 && target.begin().key() != patch.begin().key()) {
    target = patch;
    return;
  }
  for (const auto &[key, value] : patch.items()) {
    // Objects on both sides are merged; anything else is overwritten. A null in the patch is
    // stored as null and does not remove the key.
    const auto found = target.find(key);
    if (found != target.end() && found->is_object() && value.is_object())
      merge_json(*found, value);
    else
      target[key] = value;
  }
}

void scale_dual_brush(json &brush, double old_size, double new_size) {
  json &dual = brush["dualBrush"];
  const auto finite_positive = [](double v) { return std::isfinite(v) && v > 0; };
  // A dual brush that is switched off keeps its size, and so does one whose ratio would be
  // meaningless because a main size is missing, zero or negative.
  if (!flag_at(dual, "enabled") || !finite_positive(old_size) || !finite_positive(new_size))
    return;
  // The sizes are 32-bit fields of the record, so the product is too.
  const float scaled = static_cast<float>(new_size) / static_cast<float>(old_size) *
                       static_cast<float>(number_at(dual, "size"));
  // Going from 20 to 40 doubles a dual size of 10 to 20, up to the maximum. A missing dual size
  // gives NaN, which fails this test and leaves the record alone.
  if (scaled > 0)
    dual["size"] = static_cast<double>(std::min(scaled, paint::kMaxBrushSize));
}

EngineResult<json> brush_from_params(const json &base, const json &patch,
                                     std::string_view command) {
  json copy = base;
  // Has to come before the conversion to JSON, or the bitmaps would be written out and read back.
  SetAside kept = set_aside(copy, patch);
  json merged = settings::brush_to_json(copy);
  merge_json(merged, patch);
  // Partial settings are an object of fields; the reader's array form would read a list of
  // values as the record's first fields.
  auto read = patch.is_object()
                  ? settings::deserialize_brush_settings(merged)
                  : std::unexpected(settings::invalid_type(patch, "struct BrushSettings"));
  if (!read)
    return std::unexpected(
        invalid_params_error(std::string(command), "invalid brush: " + read.error().text));
  json result = std::move(*read);
  put_back(result, std::move(kept));
  // The dual brush follows the main size only when the patch sets the main size and not the dual
  // one. The old size is taken from the base, since the result already holds the new one.
  if (patch.is_object() && patch.contains("size") && leaves_out(patch, "dualBrush", "size"))
    scale_dual_brush(result, number_at(base, "size"), number_at(result, "size"));
  return result;
}

EngineResult<void> validate_brush_record(const json &brush, std::string_view command) {
  const double size = number_at(brush, "size");
  // The finite test is needed on its own: a missing size is NaN, and NaN compared with the maximum
  // is false.
  if (!std::isfinite(size) || size > paint::kMaxBrushSize)
    return std::unexpected(check_failed(
        command, fmt::format("brush size must be finite and at most {} px", paint::kMaxBrushSize)));
  const json &dual = section(brush, "dualBrush");
  const bool dual_on = flag_at(dual, "enabled");
  const double dual_size = number_at(dual, "size");
  // The limits of the dual brush apply only while it is enabled, so odd values in a disabled one
  // do not block the record.
  if (dual_on && (!std::isfinite(dual_size) || dual_size > paint::kMaxBrushSize))
    return std::unexpected(
        check_failed(command, fmt::format("dual brush size must be finite and at most {} px",
                                          paint::kMaxBrushSize)));
  const json &scattering = section(brush, "scattering");
  const double scatter = number_at(section(scattering, "scatter"), "jitter");
  // Likewise ignored while scattering is off. With it on, 10 passes and 10.5 is refused.
  if (flag_at(scattering, "enabled") && !in_scatter_range(scatter))
    return std::unexpected(check_failed(
        command, fmt::format("scatter amount {} is out of range: it must be between 0 and {} "
                             "(1000 %)",
                             static_cast<float>(scatter), kMaxScatter)));
  const double dual_scatter = number_at(dual, "scatter");
  if (dual_on && !in_scatter_range(dual_scatter))
    return std::unexpected(
        check_failed(command, fmt::format("dual brush scatter amount {} is out of range: it must "
                                          "be between 0 and {} (1000 %)",
                                          static_cast<float>(dual_scatter), kMaxScatter)));
  return {};
}

} // namespace engine
