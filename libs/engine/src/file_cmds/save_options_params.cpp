/*
 * Gathers the save options from command params. A "quality" or "tiffLayers" of the wrong type is
 * ignored and leaves the default, while an unlisted "tgaBits" or "dpxBits" ends the parse with an
 * error.
 */
#include "engine/save_options_params.hpp"

#include "engine/save_bits_params.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace engine {

std::uint8_t dpx_codec_bits(std::uint8_t bits_per_sample) noexcept {
  switch (bits_per_sample) {
  case 8:
    return 0;
  case 10:
    return 1;
  case 12:
    return 2;
  case 16:
    return 3;
  // Other values pass through unchanged: 10 becomes 1, but 14 stays 14.
  default:
    return bits_per_sample;
  }
}

EngineResult<ParsedSaveOptions> parse_save_options(const nlohmann::json &params,
                                                   std::string_view command_id) {
  ParsedSaveOptions parsed;
  if (!params.is_object())
    return parsed;
  if (const auto q = params.find("quality"); q != params.end() && q->is_number())
    if (const double quality = q->get<double>(); std::isfinite(quality))
      parsed.quality = quality;
  if (const auto layers = params.find("tiffLayers"); layers != params.end() && layers->is_boolean())
    parsed.tiff_layers = layers->get<bool>();
  auto tga = param_tga_bits(params, command_id);
  if (!tga)
    return std::unexpected(std::move(tga.error()));
  // The inner optional is empty when the key was absent or null.
  parsed.tga_bits = *tga;
  auto dpx = param_dpx_bits(params, command_id);
  if (!dpx)
    return std::unexpected(std::move(dpx.error()));
  parsed.dpx_bits = *dpx;
  return parsed;
}

} // namespace engine
