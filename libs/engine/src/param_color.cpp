/*
 * Reads a colour parameter into four floats, from either a hex string or an array of numbers. A
 * missing key, a value of another type, bad hex or an array under three entries quietly gives the
 * caller's fallback. Only a number beyond float range is an error, raised under the command's id.
 */
#include "engine/param_color.hpp"

#include "base/hex.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace engine {
namespace {

using nlohmann::json;

// The range is tested before any cast, because converting a double beyond float range is
// undefined.
bool fits_float(double v) {
  return std::isfinite(v) && std::abs(v) <= static_cast<double>(std::numeric_limits<float>::max());
}

std::optional<Rgba> hex_color(std::string_view text) {
  while (text.starts_with('#'))
    text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8)
    return std::nullopt;
  Rgba out{0, 0, 0, 1};
  for (std::size_t i = 0; i < text.size() / 2; ++i) {
    const int hi = base::hex_digit_value(text[2 * i]);
    const int lo = base::hex_digit_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0)
      return std::nullopt;
    // Two digits make one byte scaled to 0..1: "80" is 8 * 16 + 0 = 128, about 0.502. Six digits
    // leave alpha at 1.
    out[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return out;
}

} // namespace

EngineResult<Rgba> param_color(std::string_view command, const json &params, std::string_view key,
                               const Rgba &fallback) {
  if (!params.is_object())
    return fallback;
  const auto it = params.find(key);
  if (it == params.end())
    return fallback;
  if (it->is_string())
    return hex_color(it->get_ref<const std::string &>()).value_or(fallback);
  if (!it->is_array() || it->size() < 3)
    return fallback;
  Rgba out{0, 0, 0, 1};
  for (std::size_t i = 0; i < 4 && i < it->size(); ++i) {
    const json &entry = (*it)[i];
    if (!entry.is_number()) {
      // A null or text entry counts as 0, alpha included; entries past the fourth are ignored.
      out[i] = 0;
      continue;
    }
    const double v = entry.get<double>();
    if (!fits_float(v))
      return std::unexpected(invalid_params_error(
          std::string(command), fmt::format("`{}` must fit a finite 32-bit number", key)));
    out[i] = static_cast<float>(v);
  }
  return out;
}

} // namespace engine
